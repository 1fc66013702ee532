#include "platform/base/large_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace large_pages_test {

// The hints change how memory is backed, never what it holds: blocks of every size, aligned or
// not, keep their bytes, and a reserve keeps the elements already there.
TEST(LargePagesTest, HintsKeepTheContents)
{
  for (size_t bytes : {size_t{100}, size_t{20000}, size_t{70000}, (size_t{5} << 20) + 123}) {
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

// A large block comes zero from the system, starts on a large page, and all of its bytes can be
// written; a small one comes from the allocator. Moving the block hands its bytes on.
TEST(LargePagesTest, LargeBlocksAreZeroAlignedAndWhole)
{
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  for (size_t bytes : {size_t{0}, size_t{4000}, platform::kLargeBlockMinimum,
                       (size_t{5} << 20) + 123, size_t{4} << 20}) {
    platform::LargeBlock block(bytes);
    ASSERT_NE(block.get(), nullptr) << bytes;
    EXPECT_EQ(block.size(), bytes);
    if (bytes >= platform::kLargeBlockMinimum) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kLargePage, 0u) << bytes;
      EXPECT_TRUE(std::all_of(block.get(), block.get() + bytes, [](uint8_t b) { return b == 0; }))
          << bytes;
    }
    std::fill(block.get(), block.get() + bytes, uint8_t{0x5A});
    platform::LargeBlock moved(std::move(block));
    EXPECT_EQ(block.get(), nullptr);
    if (bytes > 0) {
      EXPECT_EQ(moved.get()[bytes - 1], 0x5A) << bytes;
    }
  }
}

}  // namespace large_pages_test
