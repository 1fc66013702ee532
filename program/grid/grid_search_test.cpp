// The search mapping over the grid fixture: record number, test time, step and cycle, the first
// record found as position 0, and the filtered copy's mark.
#include "program/grid/grid_search.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_navigation.h"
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

// A time between two steps, after one step's last record and before the next step's first,
// finds the nearer of the two records.
TEST_F(GridSearchTest, ATimeBetweenTwoStepsFindsTheNearerRecord)
{
  const StepStatRecord& before = m_stats->Steps()[1];
  const StepStatRecord& after = m_stats->Steps()[2];
  ASSERT_EQ(before.endPos + 1, after.startPos);
  const auto timeAt = RecordTimesOf(m_cache.GetRecordFile());
  const uint64_t last = timeAt(before.endPos).value();
  const uint64_t next = timeAt(after.startPos).value();
  ASSERT_EQ(next - last, 1000000u) << "a record a second";
  EXPECT_EQ(Find(SearchBy::kTestTime, static_cast<int64_t>(last / 1000) + 300), before.endPos);
  EXPECT_EQ(Find(SearchBy::kTestTime, static_cast<int64_t>(last / 1000) + 700), after.startPos);
}

// What the record-number and time edits read: a number with its sign, or nothing for a text
// that names none; a number past 64 bits still lies after the last record.
TEST(SearchNumberTest, TypedTextsReadAsNumbersOrAsNone)
{
  const struct {
    const wchar_t* text;
    std::optional<int64_t> number;
  } cases[] = {
      {L"2", 2},
      {L"  17 ", 17},
      {L"+5", 5},
      {L"-3", -3},
      {L"0", 0},
      {L"9223372036854775807", INT64_MAX},
      {L"99999999999999999999999", INT64_MAX},
      {L"-99999999999999999999999", INT64_MIN},
      {L"", std::nullopt},
      {L"   ", std::nullopt},
      {L"-", std::nullopt},
      {L"abc", std::nullopt},
      {L"12abc", std::nullopt},
      {L"1.5", std::nullopt},
      {L"1 2", std::nullopt},
      {L"\xFF11\xFF12", std::nullopt},  // full-width digits
      {L"一", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseSearchNumber(c.text), c.number) << platform::WideToUtf8(c.text);
  EXPECT_EQ(BadSearchNumberText(0), L"请输入有效的数值!");
  EXPECT_EQ(BadSearchNumberText(1), L"Please enter a valid value!");
}

TEST(SearchNumberTest, AHugeTypedNumberFindsTheLastRecord)
{
  testsupport::GridFixtureFacts facts;
  OpenedGridFixture file{"grid_search_huge"};
  ASSERT_TRUE(file.Open(&facts));
  const uint32_t last = static_cast<uint32_t>(facts.readableRecords - 1);
  for (const wchar_t* text : {L"99999999999999999999", L"4294967296"})
    EXPECT_EQ(FindSearchPosition(*file.stats, {SearchBy::kRecordNumber, *ParseSearchNumber(text)}),
              last)
        << platform::WideToUtf8(text);
  EXPECT_EQ(FindSearchPosition(*file.stats,
                               {SearchBy::kTestTime, *ParseSearchNumber(L"99999999999999999999")}),
            last);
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
