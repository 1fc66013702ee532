/*
 * Converts between a ByteBlock and its stored form, a little-endian length word followed by the
 * bytes. DecodeSteps goes through Read, so a section is parsed only after its length has passed
 * the bounds checks.
 */
#include "dblib/support/byte_block.h"

#include <cstring>
#include <memory>

#include "records/step_section.h"

namespace VYK90 {

namespace {

constexpr uint32_t kLengthSize = 4;

uint32_t ReadU32(const uint8_t* p)
{
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t ByteBlock::Write(uint8_t* out) const
{
  const uint32_t stored = buffer ? length : 0;
  out[0] = static_cast<uint8_t>(length);
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = static_cast<uint8_t>(length >> 16);
  out[3] = static_cast<uint8_t>(length >> 24);
  if (!buffer)
    return kLengthSize;
  std::memcpy(out + kLengthSize, buffer, stored);
  return kLengthSize + stored;
}

uint32_t ByteBlock::Read(const uint8_t* src, uint64_t stored, uint32_t cap)
{
  if (!src || stored < kLengthSize)
    return 0;
  length = ReadU32(src);
  // L is compared with what remains after the length word, because L + 4 could wrap in 32 bits.
  // With 12 bytes stored, L = 8 passes this bound and L = 9 fails.
  if (!buffer || length > cap || length > capacity || length > stored - kLengthSize)
    return 0;
  if (length)
    std::memcpy(buffer, src + kLengthSize, length);
  return kLengthSize + length;
}

uint32_t ByteBlock::DecodeSteps(const uint8_t* src, uint64_t stored, uint32_t cap)
{
  const uint32_t consumed = Read(src, stored, cap);
  if (!consumed)
    return 0;
  auto steps = std::make_unique<StepSection9022>();
  return steps->Read(buffer, length) ? consumed : 0;
}

}  // namespace VYK90
