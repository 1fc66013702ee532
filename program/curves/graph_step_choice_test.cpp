/*
 * Exercises the check-list, step and file-text rules on small hand-made values, with no window.
 * The cases sit mostly at the edges: ranges one past the end, counts of zero and below, step
 * numbers without a row, and paths whose dots are in a folder name or absent.
 */
#include "program/curves/graph_step_choice.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

std::vector<uint32_t> Range(uint32_t first, uint32_t count)
{
  std::vector<uint32_t> v(count);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(GraphStepChoice, RangeSelectAllAndReverse)
{
  std::vector<bool> checks(8, false);
  // Rows 0 and 7 start checked so that the range 2 to 4 also has to clear rows outside it.
  checks[0] = checks[7] = true;
  ASSERT_TRUE(ApplyCycleRange(checks, 2, 4));  // cycles 3 to 5
  EXPECT_EQ(CheckedRows(checks), (std::vector<uint32_t>{2, 3, 4}));
  const std::vector<bool> before = checks;
  EXPECT_FALSE(ApplyCycleRange(checks, 5, 4));
  EXPECT_FALSE(ApplyCycleRange(checks, -1, 2));
  // With 8 rows the last valid index is 7, so 8 is refused; the comparison with before shows that
  // no refusal wrote anything.
  EXPECT_FALSE(ApplyCycleRange(checks, 0, 8));
  EXPECT_EQ(checks, before);
  CheckAllRows(checks);
  ReverseRows(checks);
  EXPECT_TRUE(CheckedRows(checks).empty());
  std::vector<bool> none;
  EXPECT_FALSE(ApplyCycleRange(none, 0, 0));
}

TEST(GraphStepChoice, ChosenCyclesBetweenFiles)
{
  const std::vector<uint32_t> all = Range(0, 100);
  EXPECT_EQ(CyclesWithin(all, 40), Range(0, 40));
  // 39 is the last index below a count of 40, so 40 itself is dropped.
  EXPECT_EQ(CyclesWithin({3, 39, 40, 99}, 40), (std::vector<uint32_t>{3, 39}));
  EXPECT_TRUE(CyclesWithin(all, 0).empty());
  EXPECT_TRUE(CyclesWithin(all, -5).empty());
  const std::vector<bool> checks = ChecksOfChosen({1, 3, 9}, 5);
  EXPECT_EQ(checks, (std::vector<bool>{false, true, false, true, false}));
}

TEST(GraphStepChoice, StepChecksReachEveryEntryOfTheirRow)
{
  // Each entry starts opposite to its row's check, or at 1 where it has no row, so a missed or
  // stray write shows. Two entries share step number 1 and both must follow row 0.
  GraphStepChoices choices = {{0, L"CC", 1}, {1, L"Rest", 2}, {0, L"CC again", 1},
                              {1, L"beyond", 9}, {1, L"none", 0}};
  StoreStepChecks(choices, {true, false});
  EXPECT_EQ(choices[0].chosen, 1);
  EXPECT_EQ(choices[1].chosen, 0);
  EXPECT_EQ(choices[2].chosen, 1);
  EXPECT_EQ(choices[3].chosen, 1) << "no row 9: unchanged";
  EXPECT_EQ(choices[4].chosen, 1) << "step number 0 has no row";
}

TEST(GraphStepChoice, FileSelectorText)
{
  ContrastFileItem file;
  file.cycleCount = 100;
  StepIndexData data;
  // Seven empty steps are enough, since only their number reaches the text.
  data.steps.resize(7);
  file.statistics = std::make_shared<CDataStatistics>(nullptr);
  file.statistics->ShareIndex(std::make_shared<const StepIndex>(std::move(data)));
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/data/run.1/cell A.qdr", L"(Cycles=100, Steps=7) cell A"},
      {L"D:\\tests\\cell.b.qdr", L"(Cycles=100, Steps=7) cell.b"},
      {L"/data/run.1/cell", L"(Cycles=100, Steps=7) "},
      {L"cell", L"(Cycles=100, Steps=7) "},
  };
  for (const auto& [path, text] : cases) {
    file.path = path;
    EXPECT_EQ(StepChoiceFileText(file), text);
  }
  EXPECT_EQ(ContrastFileItem{}.StepListSize(), 0u);
}

}  // namespace
