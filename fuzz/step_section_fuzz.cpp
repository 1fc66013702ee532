// Fuzz target of the version-9022 step-section reader (and through it the step-list and step
// codecs). Each input is read three ways:
//   1. as it is: the reader must not crash and must never write its input;
//   2. with the block CRC-32s and the section CRC-32 made to agree, so that mutations reach
//      the code behind the checksums;
//   3. as a bare packed step list; a list that reads and packs must read back and pack to the
//      same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "records/step_info.h"
#include "records/step_section.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at)
{
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void Put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v)
{
  std::memcpy(b.data() + at, &v, 4);
}

uint32_t Crc(const uint8_t* p, uint64_t n)
{
  return Crc32(p, static_cast<int32_t>(n));
}

// Rewrites the CRC-32s of the described ranges and of the section where they can be located;
// leaves the bytes alone where the head or directory does not make sense.
void FixChecksums(std::vector<uint8_t>& b)
{
  const uint64_t size = b.size();
  if (size < 64 || size > (1u << 30))
    return;
  const uint32_t n = Get32(b, 8);
  if (n > 10 || 64 + 16ull * n > size)
    return;
  uint64_t sectionLength = 64 + 16ull * n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t off = Get32(b, 64 + 16ull * i + 4);
    const uint64_t len = Get32(b, 64 + 16ull * i + 8);
    if (off + len > size)
      return;
    sectionLength += len;
  }
  if (sectionLength > size)
    return;
  if (n > 5) {
    const uint64_t block = Get32(b, 64 + 16 * 5 + 4);
    if (block + 4 <= size) {
      const uint64_t count = Get32(b, block);
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t d = block + 16 + 32 * i;
        if (d + 32 > size)
          break;
        const uint64_t off = Get32(b, d + 4);
        const uint64_t len = Get32(b, d + 8);
        if (off + len > size)
          continue;
        Put32(b, d + 28, Crc(b.data() + off, len));
      }
    }
  }
  Put32(b, 12, 0);
  Put32(b, 12, Crc(b.data(), sectionLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::vector<uint8_t> input(data, data + size);

  {
    std::vector<uint8_t> bytes = input;
    VYK90::StepSection9022 section;
    section.Read(bytes.data(), bytes.size());
    if (bytes != input)
      std::abort();  // the reader wrote its input
  }
  {
    std::vector<uint8_t> bytes = input;
    FixChecksums(bytes);
    const std::vector<uint8_t> fixed = bytes;
    VYK90::StepSection9022 section;
    section.Read(bytes.data(), bytes.size());
    if (bytes != fixed)
      std::abort();
  }
  {
    VYK90::NewStepInfo list;
    if (list.Unpack(input.data(), input.size()) != 0) {
      // A list that packs must read back and pack to the same bytes again. (The first packed
      // form may differ from the input: older versions, presence markers the mask leaves out.)
      VYK90::ByteWriter first;
      if (list.PackTo(first)) {
        const std::vector<uint8_t> packed = first.Take();
        VYK90::NewStepInfo again;
        if (again.Unpack(packed.data(), packed.size()) != packed.size())
          std::abort();
        VYK90::ByteWriter second;
        if (!again.PackTo(second) || second.Bytes() != packed)
          std::abort();
      }
    }
  }
  return 0;
}
