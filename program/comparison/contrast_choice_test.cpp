// The choice dialogs' rules over loaded files: cells of 20, 10 and 3 cycles of the four steps
// constant-current charge (type 1), rest (4), constant-current discharge (2), rest (4), and a
// cell of five cycles in which the third skips its first rest and the fourth rests twice before
// discharging.
#include "program/comparison/contrast_choice.h"

#include <gtest/gtest.h>

#include "common/win_format.h"
#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/comparison/contrast_choice_test_fixture.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

using namespace contrast_choice;
using Cycles = std::vector<uint32_t>;

// The values are row numbers in the fixture's list, so they must stay in the order in which SetUp
// adds the files.
enum ChoiceFile { k20Cycles, k10Cycles, k3Cycles, kReordered, kChoiceFiles };

// Writes the cell files once for the suite, then gives each test a fresh list with the four files
// loaded. A test may therefore change the choices of its items freely, while the files on disk are
// shared and must stay as written.
class ContrastChoiceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new testsupport::TempDir("contrast_choice");
    const std::string& d = s_dir->Path();
    ASSERT_TRUE(testsupport::WriteCycledCell(d + "c20.qdr", 20));
    ASSERT_TRUE(testsupport::WriteCycledCell(d + "c10.qdr", 10));
    ASSERT_TRUE(testsupport::WriteCycledCell(d + "c3.qdr", 3));
    // Each inner list is one cycle, its numbers picking from the four steps: 0 charge, 1 first
    // rest, 2 discharge, 3 second rest. The cycles have 4, 4, 3, 4 and 4 steps, so they start at
    // file steps 0, 4, 8, 11 and 15, and the last step is 18. The step numbers expected of this
    // cell below follow from these starts.
    ASSERT_TRUE(testsupport::WriteCellOfCycles(
        d + "reordered.qdr", {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 2, 3}, {0, 1, 3, 2}, {0, 1, 2, 3}}));
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }

  void SetUp() override
  {
    // The language is state of the whole process, and one test switches it to English midway, so
    // it is set again before each test.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    for (const char* name : {"c20.qdr", "c10.qdr", "c3.qdr", "reordered.qdr"}) {
      // A new file goes to the end of the list, which is why the row to load is the last one.
      ASSERT_TRUE(m_list.AddFile(platform::FsPathToWide(s_dir->Path() + name)));
      m_list.LoadItem(m_list.RowCount() - 1);
    }
    // The builds must have run before a test starts: the trees are made from the files'
    // statistics, and the loop below stops on a row that is not loaded.
    m_host.RunBuilds(m_list);
    for (int row = 0; row < m_list.RowCount(); ++row)
      ASSERT_EQ(m_list.Row(row).item->loaded, 1);
  }

  ContrastFileItem& Item(int file) { return *m_list.Row(file).item; }
  std::vector<ContrastFileItem*> Items(std::initializer_list<int> files)
  {
    std::vector<ContrastFileItem*> items;
    for (int f : files)
      items.push_back(&Item(f));
    return items;
  }
  // The tree is given a bare pointer; the list's item goes on holding the statistics.
  StepTree Tree(int file) { return StepTree(Item(file).statistics.get()); }

  static testsupport::TempDir* s_dir;
  // Declared before m_list, which takes its address: members are built in this order and destroyed
  // in reverse, so the host outlives the list.
  testsupport::ImmediateContrastHost m_host;
  ContrastFileList m_list{&m_host};
};

testsupport::TempDir* ContrastChoiceTest::s_dir = nullptr;

using contrasttest::ChoiceOf;
using Choice = contrasttest::FileChoice;

// Changes every choice in the copies, checks that the given files stay as they were, then writes
// back one field and checks that only this one arrived. The expected value starts from the state
// before and takes over just that field, so a stray write of another one fails the comparison.
TEST_F(ContrastChoiceTest, CopiesChangeNothingUntilWrittenBackAndThenOnlyTheirField)
{
  struct Case {
    const char* what;
    ChoiceField field;
  };
  const Case cases[] = {{"cycles", ChoiceField::kCycles},
                        {"range", ChoiceField::kRange},
                        {"steps", ChoiceField::kSteps}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ContrastFileItem*> given = Items({k20Cycles, k10Cycles, k3Cycles});
    std::vector<Choice> before;
    for (const ContrastFileItem* item : given)
      before.push_back(ChoiceOf(*item));
    // Counted before the copies exist. They show the same statistics without raising the count, so
    // the given files must keep the statistics alive while the copies are in use.
    const long owners = given[0]->statistics.use_count();
    WorkingCopies copies(given);
    // Picks and copies of every kind, as the dialogs make them.
    copies.Copy(0).cycles = {0, 5, 30};
    CopyCyclesToOthers(copies, 0);
    copies.Copy(0).firstCycle = 5;
    copies.Copy(0).lastCycle = 19;
    CopyRangeToOthers(copies, 0);
    copies.Copy(0).steps = {1, 2};
    CopyStepsToOthers(copies, 0);
    // Colours belong to none of the three fields, so this change must not reach a file in any
    // case.
    copies.Copy(1).colours = {1, 2, 3, 4};
    EXPECT_EQ(copies.Copy(0).statistics.get(), given[0]->statistics.get());
    EXPECT_EQ(given[0]->statistics.use_count(), owners) << "a copy does not own the statistics";
    for (size_t i = 0; i < given.size(); ++i)
      EXPECT_EQ(ChoiceOf(*given[i]), before[i]) << "Cancel: file " << i;

    copies.WriteBack(c.field);
    for (size_t i = 0; i < given.size(); ++i) {
      Choice expected = before[i];
      const ContrastFileItem& copy = copies.Copy(i);
      if (c.field == ChoiceField::kCycles)
        expected.cycles = copy.cycles;
      if (c.field == ChoiceField::kRange) {
        expected.firstCycle = copy.firstCycle;
        expected.lastCycle = copy.lastCycle;
      }
      if (c.field == ChoiceField::kSteps)
        expected.steps = copy.steps;
      EXPECT_EQ(ChoiceOf(*given[i]), expected) << "OK: file " << i;
      contrasttest::RestoreChoice(*given[i], before[i]);  // for the next case
    }
  }
}

// A copied list keeps just the indices below the other file's cycle count: of 0, 5 and 30, ten
// cycles keep 0 and 5, three keep 0. The shown file is not filtered, so its 30 stays although it
// has 20 cycles.
TEST_F(ContrastChoiceTest, CyclesCopyToTheFilesThatHaveThem)
{
  WorkingCopies copies(Items({k20Cycles, k10Cycles, k3Cycles}));
  copies.Copy(0).cycles = {0, 5, 30};
  CopyCyclesToOthers(copies, 0);
  EXPECT_EQ(copies.Copy(0).cycles, (Cycles{0, 5, 30})) << "the shown file keeps its list";
  EXPECT_EQ(copies.Copy(1).cycles, (Cycles{0, 5}));
  EXPECT_EQ(copies.Copy(2).cycles, (Cycles{0}));

  struct Case {
    Cycles shown;
    int32_t cycleCount;
    Cycles copied;
  };
  // {7, 2} with 8 cycles shows two rules: 7 is the last index that fits, and the list keeps its
  // order instead of being sorted.
  const Case cases[] = {
      {{0, 5, 30}, 20, {0, 5}}, {{0, 5, 30}, 3, {0}}, {{7, 2}, 8, {7, 2}}, {{0, 1}, 0, {}}};
  for (const Case& c : cases)
    EXPECT_EQ(CyclesFor(c.shown, c.cycleCount), c.copied) << c.cycleCount;
}

TEST(ContrastChoiceCycles, ListChecksSaveAscendingAndRangePickRefusesBackwards)
{
  // The checks cover 10 cycles, so 40 has no place and is lost. Reading the flags back by position
  // is what turns 9, 2, 5 into ascending order.
  EXPECT_EQ(CheckedCycles(CycleChecks({9, 2, 5, 40}, 10)), (Cycles{2, 5, 9}));

  struct Case {
    int from;
    int to;
    bool taken;
    std::vector<uint8_t> checks;
  };
  const std::vector<uint8_t> start = {1, 0, 1, 0, 1, 0};
  // Both ends count from 0 and are included. An accepted range replaces the checks instead of
  // adding to them: 1..3 also clears the flags at 0 and 4 that were set at the start.
  const Case cases[] = {
      {4, 2, false, start},  // "From:" on cycle 5, "to:" on cycle 3: the message, no change
      {1, 3, true, {0, 1, 1, 1, 0, 0}},
      {2, 2, true, {0, 0, 1, 0, 0, 0}},
      {0, 5, true, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> checks = start;
    EXPECT_EQ(PickRange(checks, c.from, c.to), c.taken) << c.from << ".." << c.to;
    EXPECT_EQ(checks, c.checks) << c.from << ".." << c.to;
  }
  // The argument picks the language; one without a text gives an empty string, not one of the
  // other two texts.
  EXPECT_EQ(BackwardsRangeText(0), L"起始循环不能大于结束循环");
  EXPECT_EQ(BackwardsRangeText(1), L"Start-cycle can't be larger than end-cycle");
  EXPECT_EQ(BackwardsRangeText(2), L"");
}

TEST_F(ContrastChoiceTest, RangesAreCheckedAndClippedToEachFile)
{
  struct Clip {
    CycleRange range;
    int32_t cycleCount;
    CycleRange clipped;
  };
  // The last cycle is lowered to the file's last index, while a first cycle the file does not have
  // goes to 0. So 5..20 becomes 5..9 in ten cycles, but 0..2 in three, where cycle 5 does not
  // exist.
  const Clip clips[] = {
      {{5, 20}, 10, {5, 9}}, {{5, 20}, 3, {0, 2}}, {{5, 20}, 21, {5, 20}}, {{2, 2}, 1, {0, 0}}};
  for (const Clip& c : clips)
    EXPECT_EQ(ClipRange(c.range, c.cycleCount), c.clipped) << c.cycleCount;

  struct Check {
    CycleRange range;
    RangeCheck result;
  };
  // The bounds come before the order: {20, 2} is backwards too, yet it is reported as beyond the
  // 20 cycles, whose last index is 19.
  const Check checks[] = {{{0, 19}, RangeCheck::kAccepted},
                          {{4, 2}, RangeCheck::kBackwards},
                          {{4, 20}, RangeCheck::kBeyondCycles},
                          {{20, 2}, RangeCheck::kBeyondCycles}};
  for (const Check& c : checks)
    EXPECT_EQ(CheckRange(c.range, 20), c.result) << c.range.first << ".." << c.range.last;

  WorkingCopies copies(Items({k20Cycles, k10Cycles, k3Cycles}));
  copies.Copy(0).firstCycle = 5;
  copies.Copy(0).lastCycle = 19;
  CopyRangeToOthers(copies, 0);
  EXPECT_EQ((CycleRange{copies.Copy(1).firstCycle, copies.Copy(1).lastCycle}), (CycleRange{5, 9}));
  EXPECT_EQ((CycleRange{copies.Copy(2).firstCycle, copies.Copy(2).lastCycle}), (CycleRange{0, 2}));

  // A copy, so the list's own item keeps its range.
  ContrastFileItem whole = Item(k10Cycles);
  whole.firstCycle = -1;
  whole.lastCycle = 4;
  EXPECT_EQ(ShownRange(whole, 10), (CycleRange{0, 9})) << "a range of -1 shows the whole test";
  // The last cycle 4 was ignored while the first was -1; it counts again once the first is a real
  // index.
  whole.firstCycle = 2;
  EXPECT_EQ(ShownRange(whole, 10), (CycleRange{2, 4}));
  EXPECT_EQ(ChosenRange(-1, 3, 10), (CycleRange{0, 9}));
  // A backwards pick is passed on unchanged, which leaves it to CheckRange to refuse it.
  EXPECT_EQ(ChosenRange(4, 2, 10), (CycleRange{4, 2}));
  EXPECT_EQ(CheckRange(ChosenRange(-1, -1, 0), 0), RangeCheck::kBeyondCycles)
      << "a file without cycles: refused without a message";
}

TEST_F(ContrastChoiceTest, TreeShowsTheFileAndSavesItsStepsAscending)
{
  StepTree tree = Tree(kReordered);
  ASSERT_EQ(tree.Size(), 5u);
  const size_t sizes[] = {4, 4, 3, 4, 4};
  for (size_t g = 0; g < tree.Size(); ++g)
    EXPECT_EQ(tree.Groups()[g].types.size(), sizes[g]) << g;
  EXPECT_EQ(tree.HeaderText(0), L"Cycle 1     Step Count=4");
  EXPECT_EQ(tree.HeaderText(2), L"Cycle 3     Step Count=3");
  // Calls count from 0, texts from 1. The third cycle starts at step 8, so its second step is
  // index 9 and reads 10. In the same way the third step of the fourth cycle is 11 + 2 = 13 and
  // reads 14; it is a rest because that cycle rests twice.
  EXPECT_EQ(tree.StepText(2, 1), L"10 恒流放电") << "the step's number in the file";
  EXPECT_EQ(tree.PositionText(2, 1), L"2 恒流放电") << "its position in the cycle";
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  EXPECT_EQ(tree.StepText(3, 2), L"14 Rest");
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);

  // Steps 0, 5 and 12 lie in the first, second and fourth cycle, so just these headers come on.
  // The last step is 18, which leaves no place for 99.
  tree.Show({12, 0, 5, 99});
  EXPECT_EQ(tree.Chosen(), (Cycles{0, 5, 12})) << "ascending, a step the file lacks left out";
  const bool headers[] = {true, true, false, true, false};
  for (size_t g = 0; g < tree.Size(); ++g)
    EXPECT_EQ(tree.Header(g), headers[g]) << g;
}

TEST_F(ContrastChoiceTest, KindPicksSetAndClearOnlyTheirSteps)
{
  StepTree tree = Tree(kReordered);
  const Cycles start = {1, 2, 9, 10, 15};
  struct Case {
    StepKind kind;
    Cycles checked;  // after the kind's box was checked
    Cycles cleared;  // after it was unchecked again
  };
  // Type 1 opens every cycle: steps 0, 4, 8, 11, 15; type 2: steps 2, 6, 9, 14, 17.
  const Case cases[] = {
      {StepKind::kCcCharge, {0, 1, 2, 4, 8, 9, 10, 11, 15}, {1, 2, 9, 10}},
      {StepKind::kCharge, {0, 1, 2, 4, 8, 9, 10, 11, 15}, {1, 2, 9, 10}},
      {StepKind::kCcDischarge, {1, 2, 6, 9, 10, 14, 15, 17}, {1, 10, 15}},
      {StepKind::kDischarge, {1, 2, 6, 9, 10, 14, 15, 17}, {1, 10, 15}},
  };
  for (const Case& c : cases) {
    tree.Show(start);
    tree.PickKind(c.kind, true);
    EXPECT_EQ(tree.Chosen(), c.checked);
    // Unchecking is not an undo: step 15 was chosen before the charge kind was picked and is
    // cleared with the others of its type, as are 2 and 9 for discharge. The constant-current and
    // the general kinds agree here because the cell has no other charge or discharge.
    tree.PickKind(c.kind, false);
    EXPECT_EQ(tree.Chosen(), c.cleared) << "unchecked, exactly the kind's steps are cleared";
  }
  tree.CheckAll(true);
  // 4 + 4 + 3 + 4 + 4 steps.
  EXPECT_EQ(tree.Chosen().size(), 19u);
  tree.CheckAll(false);
  EXPECT_TRUE(tree.Chosen().empty());
  for (size_t g = 0; g < tree.Size(); ++g)
    EXPECT_FALSE(tree.Header(g));
}

// The step type at the position in the reference cycle decides: each cycle with the same type at
// that position has its step chosen and is counted. At position 1 the third cycle drops out
// because it discharges there, which leaves 1, 5, 12 and 16. Position 4 does not exist in the
// reference cycle, so nothing is chosen.
TEST_F(ContrastChoiceTest, SameStepPickCountsTheCyclesWhoseStepThereMatches)
{
  struct Case {
    ChoiceFile file;
    size_t position;
    int count;
    Cycles chosen;
  };
  // The reordered cell's reference cycle is cycle index 1, whose 4th step is a rest: the third
  // cycle has three steps only and the fourth discharges there.
  const Case cases[] = {
      {kReordered, 3, 3, {3, 7, 18}},     {kReordered, 0, 5, {0, 4, 8, 11, 15}},
      {kReordered, 1, 4, {1, 5, 12, 16}}, {kReordered, 4, 0, {}},
      {k3Cycles, 3, 3, {3, 7, 11}},
  };
  for (const Case& c : cases) {
    StepTree tree = Tree(c.file);
    EXPECT_EQ(tree.PickSameStep(c.position), c.count) << c.position;
    EXPECT_EQ(tree.Chosen(), c.chosen) << c.position;
  }
  EXPECT_EQ(NS_ZEQ::FormatW(kSameStepResult, 3), L"选取成功, 有 3 个循环满足条件");

  struct Reference {
    size_t cycles;
    size_t reference;
  };
  // From three cycles on the second one is the reference; with one or two it is the first.
  for (const Reference r : {Reference{1, 0}, Reference{2, 0}, Reference{3, 1}, Reference{20, 1}})
    EXPECT_EQ(ReferenceCycle(r.cycles), r.reference) << r.cycles;
}

TEST_F(ContrastChoiceTest, HeaderAndStepClicksFollowTheirRules)
{
  struct Case {
    const char* what;
    Cycles before;  // steps of the first cycle (0 to 3) checked
    bool header;    // the header's new state
    Cycles after;
  };
  const Case cases[] = {
      {"on with none checked checks all", {}, true, {0, 1, 2, 3}},
      {"on with some checked leaves them", {1}, true, {1}},
      {"off with all checked clears all", {0, 1, 2, 3}, false, {}},
      {"off with some checked leaves them", {0, 2}, false, {0, 2}},
  };
  StepTree tree = Tree(k3Cycles);
  for (const Case& c : cases) {
    tree.Show(c.before);
    tree.HeaderClicked(0, c.header);
    EXPECT_EQ(tree.Chosen(), c.after) << c.what;
    // The header takes the clicked state even where the steps stay as they are, so it can be off
    // while steps 0 and 2 are still checked.
    EXPECT_EQ(tree.Header(0), c.header) << c.what;
  }
  // The last case left steps 0 and 2 checked; they would turn up in the choices expected below.
  tree.Show({});
  tree.StepClicked(1, 2, true);
  EXPECT_TRUE(tree.Header(1));
  // This was the only checked step of its cycle, so the header goes off with it.
  tree.StepClicked(1, 2, false);
  EXPECT_FALSE(tree.Header(1));
  // The third cycle starts at step 8, so position 1 is step 9.
  tree.PickStep(2, 1);
  EXPECT_EQ(tree.Chosen(), (Cycles{9}));
  // The header was off after the click above, so its being on comes from this pick.
  tree.PickStep(1, -1);
  EXPECT_TRUE(tree.Header(1)) << "with no step chosen only the header";
  EXPECT_EQ(tree.Chosen(), (Cycles{9}));
}

TEST_F(ContrastChoiceTest, StepsCopyByCycleAndPositionWithoutTheMissingOnes)
{
  WorkingCopies copies(Items({kReordered, k3Cycles, k20Cycles}));
  // Rests: the 4th steps of cycles 1, 2 and 5, the 3rd of cycle 3 and the 2nd of cycle 4. The
  // other cells discharge at the 3rd step of cycle 3: no rest there to take.
  copies.Copy(0).steps = {3, 7, 10, 12, 18};
  // A step travels as cycle and position, not as its number in the file. Step 12 is position 1 of
  // the fourth cycle, which starts at 11 here but at 12 in the 20-cycle cell, so it arrives there
  // as 13; 18 becomes 19 in the same way.
  CopyStepsToOthers(copies, 0);
  EXPECT_EQ(copies.Copy(1).steps, (Cycles{3, 7})) << "three cycles: 4, 5 left out";
  EXPECT_EQ(copies.Copy(2).steps, (Cycles{3, 7, 13, 19}));

  // Discharges: the 3rd steps of cycles 1, 3 and 4 of the 20-cycle cell; the cell of other step
  // orders rests at the 3rd step of its cycles 3 and 4.
  WorkingCopies back(Items({k20Cycles, kReordered}));
  back.Copy(0).steps = {2, 10, 14};
  CopyStepsToOthers(back, 0);
  EXPECT_EQ(back.Copy(1).steps, (Cycles{2}));
}

}  // namespace
