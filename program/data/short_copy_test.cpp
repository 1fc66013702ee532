#include "program/data/short_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace short_copy_test {

// Every length from none to past the longest piece, at every offset within a piece: the bytes
// copied are the source's, and not one byte before or after the range is written.
TEST(ShortCopy, CopiesExactlyTheRangeAtEveryLengthAndOffset)
{
  constexpr size_t kGuard = 24;
  std::vector<uint8_t> from(128);
  std::iota(from.begin(), from.end(), uint8_t{1});
  for (size_t n = 0; n <= 72; ++n) {
    for (size_t offset = 0; offset < 16; ++offset) {
      std::vector<uint8_t> to(kGuard + offset + n + kGuard, 0xEE);
      CopyShort(to.data() + kGuard + offset, from.data() + offset, n);
      for (size_t i = 0; i < to.size(); ++i) {
        const bool inside = i >= kGuard + offset && i < kGuard + offset + n;
        const uint8_t want = inside ? from[i - kGuard] : uint8_t{0xEE};
        ASSERT_EQ(to[i], want) << "length " << n << " offset " << offset << " byte " << i;
      }
    }
  }
}

// Every length from none to past the longest piece, at every offset within a piece: two equal
// ranges compare equal, and a range that differs in any one byte (the first, the last, one in
// the middle of a piece) does not; bytes just outside the ranges are never weighed.
TEST(ShortCopy, ComparesExactlyTheRangeAtEveryLengthAndOffset)
{
  std::vector<uint8_t> a(128);
  std::iota(a.begin(), a.end(), uint8_t{1});
  for (size_t n = 0; n <= 72; ++n) {
    for (size_t offset = 0; offset < 16; ++offset) {
      std::vector<uint8_t> b = a;
      // Outside the range the two differ.
      if (offset > 0)
        b[offset - 1] ^= 0x5A;
      b[offset + n] ^= 0x5A;
      ASSERT_TRUE(EqualShort(a.data() + offset, b.data() + offset, n))
          << "length " << n << " offset " << offset;
      for (size_t at = 0; at < n; ++at) {
        std::vector<uint8_t> c = b;
        c[offset + at] ^= 0x01;
        ASSERT_FALSE(EqualShort(a.data() + offset, c.data() + offset, n))
            << "length " << n << " offset " << offset << " byte " << at;
      }
    }
  }
}

}  // namespace short_copy_test
