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

// What a burst left kept goes back to the system down to a given amount, the largest first.
TEST(PopulatedAllocatorTest, KeptMappingsAreGivenBackDownToWhatIsAsked)
{
  const size_t base = VYK90::RetainedPopulatedBytes();
  const size_t sizes[] = {804000, 804000, 76000, 5u << 20};
  std::vector<void*> buffers;
  for (size_t n : sizes)
    buffers.push_back(VYK90::AllocatePopulated(n));
  for (size_t i = 0; i < buffers.size(); ++i)
    VYK90::FreePopulated(buffers[i], sizes[i]);
  const size_t all = VYK90::RetainedPopulatedBytes();
  ASSERT_GE(all, size_t{5u << 20});
  EXPECT_GE(VYK90::TrimRetainedPopulated(all - 1), size_t{5u << 20});  // the largest goes first
  EXPECT_LT(VYK90::RetainedPopulatedBytes(), all);
  VYK90::TrimRetainedPopulated(base);
  EXPECT_LE(VYK90::RetainedPopulatedBytes(), base);
  EXPECT_EQ(VYK90::TrimRetainedPopulated(base), 0u);
}

// Memory made ready ahead is cut into the mappings that no kept one fits, whole pages each, until
// a request no longer fits its rest; a piece of it is kept when freed like any mapping.
TEST(PopulatedAllocatorTest, ReadyMemoryServesRequestsUntilItRunsShort)
{
  constexpr size_t kPage = 4096;
  constexpr size_t kReady = 64 * kPage;
  constexpr size_t kShort = 7 * kPage + 1, kLong = 20 * kPage, kTooLong = 65 * kPage;
  // What earlier tests of the process left behind would answer requests or count as waiting
  // memory: the rest of their ready memory is used up page by page, and every kept mapping goes.
  std::vector<void*> leftover;
  while (VYK90::ReadyPopulatedBytes() >= kPage)
    leftover.push_back(VYK90::AllocatePopulated(kPage));
  for (void* p : leftover)
    VYK90::FreePopulated(p, kPage);
  VYK90::TrimRetainedPopulated(0);
  ASSERT_EQ(VYK90::RetainedPopulatedBytes(), 0u);
  ASSERT_EQ(VYK90::ReadyPopulatedBytes(), 0u);
  ASSERT_EQ(VYK90::ReservePopulated(kReady, 3), kReady);
  EXPECT_EQ(VYK90::ReservePopulated(kReady, 3), 0u) << "enough waits already";
  struct Case {
    size_t bytes;
    size_t readyTaken;  // pages taken from the ready memory
  };
  const Case cases[] = {{kShort, 8 * kPage}, {kLong, kLong}, {kTooLong, 0}, {kShort, 8 * kPage}};
  std::vector<std::pair<uint8_t*, size_t>> buffers;
  for (const Case& c : cases) {
    const size_t ready = VYK90::ReadyPopulatedBytes();
    auto* p = static_cast<uint8_t*>(VYK90::AllocatePopulated(c.bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ready - VYK90::ReadyPopulatedBytes(), c.readyTaken) << c.bytes;
    std::memset(p, 0x5A, c.bytes);
    buffers.emplace_back(p, c.bytes);
  }
  EXPECT_EQ(buffers[1].first, buffers[0].first + 8 * kPage) << "cut one after another";
  VYK90::FreePopulated(buffers[1].first, kLong);
  EXPECT_EQ(VYK90::AllocatePopulated(kLong), buffers[1].first) << "a freed piece is kept";
  for (const auto& [p, n] : buffers)
    VYK90::FreePopulated(p, n);
}

}  // namespace
