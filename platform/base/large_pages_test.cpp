#include "platform/base/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace large_pages_test {

// The hints change how memory is backed, never what it holds: blocks of every size, aligned or
// not, keep their bytes, and a reserve keeps the elements already there.
TEST(LargePagesTest, HintsKeepTheContents)
{
  for (size_t bytes : {size_t{100}, size_t{70000}, (size_t{5} << 20) + 123}) {
    std::vector<uint8_t> block(bytes);
    std::iota(block.begin(), block.end(), uint8_t{1});
    const std::vector<uint8_t> before = block;
    platform::MakePagesReady(block.data() + 1, block.size() - 1);
    platform::AdviseLargePages(block.data(), block.size());
    EXPECT_EQ(block, before) << bytes;
  }
  std::vector<uint64_t> values(1000);
  std::iota(values.begin(), values.end(), uint64_t{7});
  platform::ReserveLarge(values, size_t{1} << 20);
  ASSERT_EQ(values.size(), 1000u);
  EXPECT_GE(values.capacity(), size_t{1} << 20);
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(values[i], i + 7);
  values.resize(size_t{1} << 20, 5);
  EXPECT_EQ(values.back(), 5u);
  platform::MakePagesReady(nullptr, 1 << 20);  // nothing to do
}

}  // namespace large_pages_test
