// The DCIR pair marks: three rows make one pair, the same pair again removes it, an overlapping
// pair is ignored, one wholly after or before is added, and only record rows count.
#include "program/grid/grid_dcir_marks.h"

#include <gtest/gtest.h>

namespace gridview {
namespace {

using NS_ZEQ_LIST::FoldPath;

const FoldPath kA{0, 0, 0};
const FoldPath kB{0, 0, 0, 5};
const FoldPath kC{0, 0, 1};
const FoldPath kD{0, 1, 0};
const FoldPath kE{0, 1, 1};
const FoldPath kF{1, 0, 0};
const FoldPath kG{1, 0, 1};

TEST(GridDcirMarks, MarkingAddsRemovesAndIgnoresPairs)
{
  struct Case {
    const char* what;
    DcirMarks before;
    std::vector<FoldPath> selected;
    MarkDcirResult result;
    DcirMarks after;
  };
  const Case cases[] = {
      {"three rows keep the first two", {}, {kC, kA, kB}, MarkDcirResult::kMarked, {kA, kB}},
      {"the same pair again removes it", {kA, kB}, {kA, kB}, MarkDcirResult::kMarked, {}},
      {"a pair sharing one row takes the old pair away",
       {kA, kC},
       {kC, kD},
       MarkDcirResult::kMarked,
       {}},
      {"an overlapping pair is ignored", {kA, kD}, {kB, kE}, MarkDcirResult::kMarked, {kA, kD}},
      {"wholly after is appended", {kA, kB}, {kF, kG}, MarkDcirResult::kMarked, {kA, kB, kF, kG}},
      {"wholly before goes in front",
       {kF, kG},
       {kA, kB},
       MarkDcirResult::kMarked,
       {kA, kB, kF, kG}},
      {"a cycle row among them is skipped", {}, {{0}, kA, kB}, MarkDcirResult::kMarked, {kA, kB}},
      {"a step row leaves one record", {kF, kG}, {{0, 1}, kA}, MarkDcirResult::kTooFew, {kF, kG}},
      {"one row does nothing", {}, {kA}, MarkDcirResult::kNothing, {}},
  };
  for (const Case& c : cases) {
    DcirMarks marks = c.before;
    EXPECT_EQ(MarkDcir(marks, c.selected), c.result) << c.what;
    EXPECT_EQ(marks, c.after) << c.what;
  }
}

TEST(GridDcirMarks, MergeKeepsPairsApartAndSorted)
{
  // Between two kept pairs: a fresh pair that touches neither is merged in order.
  DcirMarks marks{kA, kB, kF, kG};
  MergeDcirMarks(marks, {kD, kE});
  EXPECT_EQ(marks, (DcirMarks{kA, kB, kD, kE, kF, kG}));
  // One pair removed, one overlapping ignored in the same merge.
  const FoldPath insideDE{0, 1, 0, 3};
  MergeDcirMarks(marks, {kA, kB, kC, insideDE});
  EXPECT_EQ(marks, (DcirMarks{kD, kE, kF, kG}));

  EXPECT_TRUE(PairsShareEndpoint(kA, kB, kB, kC));
  EXPECT_FALSE(PairsShareEndpoint(kA, kB, kC, kD));
  EXPECT_TRUE(PairsOverlap(kA, kD, kB, kC));
  EXPECT_FALSE(PairsOverlap(kA, kB, kC, kD));
  EXPECT_EQ(TooFewDcirRowsText(0), L"选择的记录行数至少有2行");
  EXPECT_EQ(TooFewDcirRowsText(1), L"Must select 2 lines at least");
}

}  // namespace
}  // namespace gridview
