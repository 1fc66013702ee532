// The search mapping over the grid fixture: record number, test time, step and cycle, the first
// record found as position 0, and the filtered copy's mark.
#include "program/grid/grid_search.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/opened_fixture_test.h"

namespace gridview {
namespace {

class GridSearchTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_file.Open()); }
  std::optional<uint32_t> Find(SearchBy by, int64_t value)
  {
    return FindSearchPosition(*m_stats, {by, value});
  }

  OpenedGridFixture m_file{"grid_search"};
  CDataCache& m_cache = m_file.cache;
  std::unique_ptr<CDataStatistics>& m_stats = m_file.stats;
};

TEST_F(GridSearchTest, EachConditionFindsItsRecord)
{
  const auto& steps = m_stats->Steps();
  EXPECT_EQ(Find(SearchBy::kRecordNumber, 0), 0u) << "0 counts as 1: the first record";
  EXPECT_EQ(Find(SearchBy::kRecordNumber, 1), 0u);
  EXPECT_EQ(Find(SearchBy::kRecordNumber, 2), 1u);
  EXPECT_EQ(Find(SearchBy::kTestTime, 0), steps.front().startPos);
  const StepStatRecord& last = steps.back();
  EXPECT_EQ(Find(SearchBy::kTestTime, 5400000), last.endPos) << "90 minutes: after the end";
  // 18,446,744,073,709,552 ms is 2^64 + 384 microseconds: after the end too, not 384 us.
  EXPECT_EQ(Find(SearchBy::kTestTime, 18446744073709552), last.endPos);
  EXPECT_EQ(Find(SearchBy::kTestTime, INT64_MAX), last.endPos);
  // A time inside the tenth step finds a record of that step.
  const StepStatRecord& tenth = steps[9];
  const auto inside = Find(SearchBy::kTestTime, static_cast<int64_t>(tenth.startTime / 1000) + 1);
  ASSERT_TRUE(inside);
  EXPECT_GE(*inside, tenth.startPos);
  EXPECT_LE(*inside, tenth.endPos);
  EXPECT_EQ(Find(SearchBy::kStep, 7), steps[7].startPos);
  EXPECT_EQ(Find(SearchBy::kCycle, 1), steps[m_stats->Cycles()[1].firstStep].startPos);
  EXPECT_FALSE(Find(SearchBy::kStep, static_cast<int64_t>(steps.size())));
  EXPECT_FALSE(Find(SearchBy::kCycle, 3));
  EXPECT_FALSE(Find(SearchBy::kNone, 1));
}

TEST_F(GridSearchTest, FilteredCopiesAreKnownByTheirHead)
{
  const uint8_t* head = m_cache.Adapter()->GetQdrFile()->GetHead();
  ASSERT_NE(head, nullptr);
  EXPECT_FALSE(IsFilteredCopy(head));
  std::array<uint8_t, 1024> copy{};
  std::copy(head, head + copy.size(), copy.begin());
  for (size_t i = 0; i < 8; ++i)
    copy[kFilterMarkOffset + i] = 0;
  EXPECT_TRUE(IsFilteredCopy(copy.data()));
  EXPECT_EQ(FilteredSearchText(), L"过滤的文件无法使用定位功能!");
  EXPECT_EQ(FilteredSearchCaption(), L"错误!");
}

}  // namespace
}  // namespace gridview
