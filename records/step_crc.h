// CRC-32 helpers of the step codecs over the project's Crc32 (common/crc32.h): lengths are
// 64-bit here and checked against what Crc32 accepts, and a section's checksum is taken with
// its 4-byte CRC field counted as zero bytes without writing the section.
#pragma once

#include <cstdint>
#include <optional>

namespace VYK90::step_detail {

// CRC-32 of `length` bytes (0 for a length of 0); empty when the length is beyond what a
// checksum can be taken over (2 GiB).
std::optional<uint32_t> StepCrc32(const uint8_t* data, uint64_t length);

// CRC-32 of `length` bytes in which the four bytes at `fieldOffset` count as zeros; empty when
// the field does not lie inside the bytes or the length is beyond 2 GiB.
std::optional<uint32_t> StepCrc32ZeroField(const uint8_t* data, uint64_t length,
                                           uint64_t fieldOffset);

}  // namespace VYK90::step_detail
