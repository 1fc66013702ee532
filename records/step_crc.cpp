/*
 * Guards Crc32, whose length is a signed 32-bit number, by giving an empty result for a length
 * that would not fit.
 */
#include "records/step_crc.h"

#include <cstring>
#include <limits>
#include <vector>

#include "common/crc32.h"

namespace VYK90::step_detail {

std::optional<uint32_t> StepCrc32(const uint8_t* data, uint64_t length)
{
  if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  return Crc32(data, static_cast<int32_t>(length));
}

std::optional<uint32_t> StepCrc32ZeroField(const uint8_t* data, uint64_t length,
                                           uint64_t fieldOffset)
{
  // The length < 4 test must precede the subtraction, which would wrap for shorter input; with 10
  // bytes the last accepted offset is 6.
  if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || length < 4 ||
      fieldOffset > length - 4) {
    return std::nullopt;
  }
  // The section may be read-only (another program's shared memory): checksum a copy.
  std::vector<uint8_t> copy(data, data + length);
  std::memset(copy.data() + fieldOffset, 0, 4);
  return Crc32(copy.data(), static_cast<int32_t>(length));
}

}  // namespace VYK90::step_detail
