#include "platform/base/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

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
    platform::MakeSmallPagesReady(block.data() + 1, block.size() - 1);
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
  platform::MakeSmallPagesReady(nullptr, 1 << 20);
}

constexpr uintptr_t kPage = 4096;

// The pages that lie wholly inside data .. data + bytes.
size_t WholePages(const uint8_t* data, size_t bytes)
{
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  return end > first ? (end - first) / kPage : 0;
}

// How many of those are present, as the system tells.
size_t PresentPages(const uint8_t* data, size_t bytes)
{
  const size_t pages = WholePages(data, bytes);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  std::vector<unsigned char> present(pages);
  if (pages == 0 || mincore(reinterpret_cast<void*>(first), pages * kPage, present.data()) != 0)
    return 0;
  return static_cast<size_t>(
      std::count_if(present.begin(), present.end(), [](unsigned char p) { return p & 1; }));
}

// Fresh memory made ready on small pages, in pieces and from any start inside a page, is there
// and zero, and its bytes are the writer's: those written before the call stay as they were.
// So it is where the memory was advised large pages after all.
TEST(LargePagesTest, SmallPagesMadeReadyAreZeroAndKeepWhatWasWritten)
{
  constexpr size_t kPiece = size_t{64} << 10;
  for (const bool small : {true, false}) {
    for (const size_t bytes : {size_t{16} << 10, kPiece + 1, (size_t{5} << 20) + 777}) {
      SCOPED_TRACE(small);
      // From the system (zero), advised large pages, here kept on small ones.
      platform::LargeBlock fresh(std::max(bytes + 4096, platform::kLargeBlockMinimum));
      if (small)
        platform::AdviseSmallPages(fresh.get(), fresh.size());
      uint8_t* const data = fresh.get() + 123;  // not on a page start
      // A byte in the second piece, or the last one.
      const size_t written = std::min(bytes - 1, kPiece + 5);
      data[0] = 0x11;  // in a page the call shares with what lies before
      data[written] = 0x22;
      // (How many pages the two writes made present is not asked: a system may back a write of
      // fresh memory with a run of several pages at once.)
      platform::MakeSmallPagesReady(data, bytes);
      EXPECT_EQ(PresentPages(data, bytes), WholePages(data, bytes)) << bytes;
      EXPECT_EQ(data[0], 0x11) << bytes;
      EXPECT_EQ(data[written], 0x22) << bytes;
      EXPECT_EQ(std::count(data, data + bytes, uint8_t{0}), static_cast<ptrdiff_t>(bytes - 2))
          << bytes;
      std::fill(data, data + bytes, uint8_t{0x5A});
      EXPECT_EQ(data[bytes - 1], 0x5A) << bytes;
    }
  }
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
