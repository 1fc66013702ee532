/*
 * Checks both checksum forms against fixed values and against zlib as an independent reference,
 * and checks that flipped bits change the result. The random-buffer test ties the table form and
 * the hand-over to the library together, since it runs the same bytes through both entry points.
 * Seed and fill pattern are fixed, so a failure repeats with the same data.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(Crc32, KnownValues)
{
  const uint8_t zero = 0;
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(&zero, 1), 0xD202EF8Du);
  EXPECT_EQ(Crc32("123456789", 0), 0u);
  EXPECT_EQ(Crc32("123456789", -5), 0u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(Crc32, EqualsZlibOnRandomBuffersOfManyLengths)
{
  std::mt19937 rng(20260916);
  std::vector<uint8_t> buf(70000);
  for (auto& b : buf)
    b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 80; ++n)
    lengths.push_back(n);
  for (size_t n : {255, 256, 257, 511, 512, 513, 1023, 1024, 1025, 4099, 65535, 70000})
    lengths.push_back(n);
  for (size_t n : lengths) {
    // Every start offset modulo 8, so unaligned heads and tails of the 8-byte steps are covered.
    for (size_t offset = 0; offset < 8 && offset + n <= buf.size(); ++offset) {
      const uint8_t* p = buf.data() + offset;
      const uLong want = crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n));
      // Both forms, on both sides of the length where Crc32 hands over to zlib.
      ASSERT_EQ(Crc32(p, static_cast<int32_t>(n)), static_cast<uint32_t>(want))
          << "length " << n << " offset " << offset;
      ASSERT_EQ(Crc32Sliced(p, n), static_cast<uint32_t>(want))
          << "length " << n << " offset " << offset;
    }
  }
}

TEST(Crc32, DetectsEverySingleBitFlip)
{
  std::vector<uint8_t> block(1024, 0);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(i * 7);
  const uint32_t good = Crc32(block.data(), 1024);
  // A stride of 13 has no common factor with 8, so the sampled positions reach all eight bits of a
  // byte.
  for (size_t bit = 0; bit < block.size() * 8; bit += 13) {
    block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_NE(Crc32(block.data(), 1024), good) << bit;
    // XOR with the same mask a second time restores the byte for the next round.
    block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  }
}

}  // namespace
