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

}  // namespace short_copy_test
