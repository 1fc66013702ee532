// Moving through a test without windows: the fold toggles as one table, show modes and time
// formats that do nothing twice, the cycle range, locating a record by time over the grid fixture
// (first record, exact time, halfway, the middle part of a 100-record step, before the first
// step), show end and the centring of a located row.
#include "program/grid/grid_navigation.h"

#include <gtest/gtest.h>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_view_ids.h"
#include "program/grid/opened_fixture_test.h"

namespace gridview {
namespace {

using NS_ZEQ_LIST::FoldPath;

TEST(GridNavigation, FoldTogglesFollowOneStateTable)
{
  struct Case {
    FoldToggles before;
    unsigned command;
    std::vector<LevelFold> ops;
    FoldToggles after;
  };
  const unsigned cycle = Id(GridCommand::kToggleCycleLevel);
  const unsigned step = Id(GridCommand::kToggleStepLevel);
  const unsigned record = Id(GridCommand::kToggleRecordLevel);
  const Case cases[] = {
      // Cycle toggle: folds what is open below first, then flips the cycle level.
      {{true, false, false}, cycle, {{0, true}}, {false, false, false}},
      {{false, false, false}, cycle, {{0, false}}, {true, false, false}},
      {{true, true, true}, cycle, {{2, true}, {1, true}, {0, true}}, {false, false, false}},
      // Step toggle: opens the cycles first; folding steps folds records first.
      {{false, false, false}, step, {{0, false}, {1, false}}, {true, true, false}},
      {{true, true, true}, step, {{2, true}, {1, true}}, {true, false, false}},
      {{true, true, false}, step, {{1, true}}, {true, false, false}},
      // Record toggle: opens steps and cycles after flipping the records.
      {{false, false, false}, record, {{2, false}, {1, false}, {0, false}}, {true, true, true}},
      {{true, true, true}, record, {{2, true}}, {true, true, false}},
      {{true, false, false}, 45000, {}, {true, false, false}},
  };
  for (const Case& c : cases) {
    FoldToggles t = c.before;
    EXPECT_EQ(ToggleFoldLevels(c.command, t), c.ops) << c.command;
    EXPECT_EQ(t, c.after) << c.command;
  }
  EXPECT_EQ(FoldMenuLevel(45001), (LevelFold{0, true}));
  EXPECT_EQ(FoldMenuLevel(45003), (LevelFold{2, true}));
  EXPECT_EQ(FoldMenuLevel(45005), (LevelFold{1, false}));
  EXPECT_FALSE(FoldMenuLevel(45007));
}

TEST(GridNavigation, ShowModesAndTimeFormatsDoNothingTwice)
{
  const auto steps = ShowModeCommandChange(Id(GridCommand::kShowStepOnly), 3);
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->showMode, 1);
  EXPECT_EQ(steps->toggles, (FoldToggles{true, false, false}));
  EXPECT_EQ(steps->checkedCommand, Id(GridCommand::kShowStepOnly));
  EXPECT_FALSE(ShowModeCommandChange(Id(GridCommand::kShowStepOnly), 1)) << "twice";
  EXPECT_EQ(ShowModeCommandChange(Id(GridCommand::kShowRecordOnly), 3)->toggles,
            (FoldToggles{true, true, true}));
  EXPECT_EQ(ShowModeCommandChange(Id(GridCommand::kShowCycleOnly), 3)->toggles,
            (FoldToggles{false, false, false}));
  // The reset view always rebuilds, checking "all layers".
  const auto reset = ShowModeCommandChange(Id(GridCommand::kResetView), 3);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->showMode, 3);
  EXPECT_EQ(reset->checkedCommand, Id(GridCommand::kShowAll));
  EXPECT_FALSE(ShowModeCommandChange(Id(GridCommand::kCopy), 0));

  EXPECT_EQ(TimeFormatChange(Id(GridCommand::kTimeSecond), 0), 4);
  EXPECT_FALSE(TimeFormatChange(Id(GridCommand::kTimeSecond), 4));
  EXPECT_FALSE(TimeFormatChange(Id(GridCommand::kTimeMicrosecond) + 1, 0));
}

TEST(GridNavigation, CycleRangeIsLimitedToTheTest)
{
  EXPECT_EQ(LimitCycleRange(5, 2, 10), (CycleRange{0, 2}));
  EXPECT_EQ(LimitCycleRange(1, 50, 10), (CycleRange{1, 9})) << "last index past the end";
  EXPECT_EQ(LimitCycleRange(3, 3, 10), (CycleRange{3, 3}));
  EXPECT_EQ(LimitCycleRange(0, -1, 4), (CycleRange{0, 3}));
  EXPECT_FALSE(LimitCycleRange(0, 2, 0));
}

TEST(GridNavigation, CentringKeepsTheRowInTheMiddleAndThePageFull)
{
  // 20 rows a page (height 300, rows of 15): e = 9.
  EXPECT_EQ(CentredFirstRow(300, 15, 1000, 5), 0);
  EXPECT_EQ(CentredFirstRow(300, 15, 1000, 9), 0);
  EXPECT_EQ(CentredFirstRow(300, 15, 1000, 10), 1);
  EXPECT_EQ(CentredFirstRow(300, 15, 1000, 500), 491);
  EXPECT_EQ(CentredFirstRow(300, 15, 1000, 995), 980);
  EXPECT_EQ(CentredFirstRow(300, 15, 12, 11), 0) << "fewer rows than a page";
}

class GridLocateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_file.Open(&m_facts));
    m_times = RecordTimesOf(m_cache.GetRecordFile());
  }
  const StepIndex& Index() { return *m_stats->Index(); }
  uint64_t TimeOf(uint32_t position) { return m_times(position).value(); }
  RecordLocation Locate(uint64_t time, int32_t first = 0, int32_t last = 2)
  {
    return LocateRecordByTime(Index(), time, first, last, m_times);
  }

  OpenedGridFixture m_file{"grid_locate"};
  testsupport::GridFixtureFacts m_facts;
  CDataCache& m_cache = m_file.cache;
  std::unique_ptr<CDataStatistics>& m_stats = m_file.stats;
  RecordTimeReader m_times;
};

TEST_F(GridLocateTest, FindsFirstExactAndHalfwayRecords)
{
  const StepStatRecord& first = Index().Steps()[0];
  ASSERT_EQ(first.RecordCount(), 100u);
  RecordLocation at = Locate(TimeOf(first.startPos));
  ASSERT_EQ(at.status, LocateStatus::kFound);
  EXPECT_EQ(at.position, first.startPos);
  EXPECT_EQ(at.path, (FoldPath{0, 0, 0})) << "the first record row, middle part closed";
  EXPECT_FALSE(at.inMiddlePart);

  // A step of three records: the exact time of its last record.
  const StepStatRecord& third = Index().Steps()[1];
  ASSERT_EQ(third.RecordCount(), 3u);
  at = Locate(TimeOf(third.endPos));
  EXPECT_EQ(at.position, third.endPos);
  EXPECT_EQ(at.path, (FoldPath{0, 1, 1}));

  // Halfway between two neighbours: the later one.
  const uint32_t p = first.startPos + 60;
  ASSERT_EQ((TimeOf(p + 1) - TimeOf(p)) % 2, 0u);
  at = Locate(TimeOf(p) + (TimeOf(p + 1) - TimeOf(p)) / 2);
  EXPECT_EQ(at.position, p + 1);
  at = Locate(TimeOf(p) + 1);
  EXPECT_EQ(at.position, p) << "nearer to the earlier record";
}

TEST_F(GridLocateTest, MiddleOfALongStepOpensItsMiddlePart)
{
  const StepStatRecord& first = Index().Steps()[0];
  const uint32_t p = first.startPos + 50;
  const RecordLocation at = Locate(TimeOf(p));
  ASSERT_EQ(at.status, LocateStatus::kFound);
  EXPECT_TRUE(at.inMiddlePart);
  EXPECT_EQ(at.unfold, (FoldPath{0, 0, 0}));
  EXPECT_EQ(at.path, (FoldPath{0, 0, 0, 49}));
}

TEST_F(GridLocateTest, FailuresAreCleanAndShowEndTakesTheRecordBeforeTheLast)
{
  // Before the first step: no step holds the key.
  StepIndexData late;
  late.steps.resize(1);
  late.steps[0].startTime = 1000;
  late.steps[0].endPos = 2;  // three records
  late.cycles.resize(1);
  late.cycles[0].steps = CycleSteps(0, 1);
  EXPECT_EQ(LocateRecordByTime(StepIndex(std::move(late)), 999, 0, 0, m_times).status,
            LocateStatus::kInvalidPosition);
  // A cycle outside the range.
  const StepStatRecord& later = Index().Steps()[7];
  EXPECT_EQ(Locate(TimeOf(later.startPos), 0, 0).status, LocateStatus::kOutsideRange);
  const RecordLocation inRange = Locate(TimeOf(later.startPos), 1, 2);
  EXPECT_EQ(inRange.path.front(), 0) << "the path counts from the range's first cycle";
  // A file without steps.
  EXPECT_EQ(LocateRecordByTime(StepIndex(StepIndexData{}), 5, 0, 0, m_times).status,
            LocateStatus::kInvalidPosition);

  const CycleStatRecord* last = Index().GetCycle(2);
  ASSERT_NE(last, nullptr);
  const StepStatRecord& lastStep = Index().Steps()[last->steps.back()];
  EXPECT_EQ(ShowEndPosition(Index(), 2), lastStep.endPos - 1);
  EXPECT_FALSE(ShowEndPosition(Index(), 3));
  EXPECT_FALSE(ShowEndPosition(Index(), -1));

  EXPECT_EQ(InvalidPositionText(0), L"定位的记录位置无效");
  EXPECT_EQ(InvalidPositionText(1), L"Invalidate record position!");
  EXPECT_EQ(OutsideRangeText(0), L"定位的记录位置不在当前的循环范围之内");
  EXPECT_EQ(OutsideRangeText(1), L"Position of the record is not at the range of cycles");
}

}  // namespace
}  // namespace gridview
