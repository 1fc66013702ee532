// The allocator of the live-data buffers: buffers of the sizes the live data asks for are writable
// over their whole length and never overlap, and a freed buffer is handed back for the next
// request of its size.
#include "dblib/support/populated_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(PopulatedAllocatorTest, BuffersAreWholeAndApartAndAFreedOneComesBack)
{
  // Sizes of a pool allocation, channel caches of short and long records, the smallest mapped
  // size and a large one.
  const size_t sizes[] = {155200, 76000, 804000, 64 * 1024, 804000, 5u << 20, 76000};
  std::vector<std::pair<uint8_t*, size_t>> buffers;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    auto* p = static_cast<uint8_t*>(VYK90::AllocatePopulated(sizes[i]));
    ASSERT_NE(p, nullptr);
    std::memset(p, static_cast<int>(i + 1), sizes[i]);
    buffers.emplace_back(p, sizes[i]);
  }
  for (size_t i = 0; i < buffers.size(); ++i) {
    const auto [p, n] = buffers[i];
    EXPECT_EQ(p[0], i + 1) << i;
    EXPECT_EQ(p[n - 1], i + 1) << i;
    for (size_t j = 0; j < buffers.size(); ++j)
      EXPECT_TRUE(j == i || p + n <= buffers[j].first || buffers[j].first + buffers[j].second <= p)
          << i << " overlaps " << j;
  }
  const size_t kept = VYK90::RetainedPopulatedBytes();
  VYK90::FreePopulated(buffers[2].first, 804000);
  EXPECT_EQ(VYK90::RetainedPopulatedBytes(), kept + 804000);
  EXPECT_EQ(VYK90::AllocatePopulated(804000), buffers[2].first);
  for (const auto& [p, n] : buffers)
    VYK90::FreePopulated(p, n);
}

}  // namespace
