/*
 * Exercises CGridDataAccess: the fold tree it builds, the column ids, labels and units it hands
 * out, and the row texts it passes on. Apart from the last test, which opens a written fixture
 * file, the models run without a cache: MakeStatistics supplies an index of cycles and steps,
 * MakeTable a variable table with known ids. The tree tests follow the order a view needs: range,
 * BuildFoldingTree, then GetRootLayer. Lazy building is checked by putting a second model, whose
 * nodes were all made beforehand, through the same calls. Statistics, table and context are not
 * owned by the model, so each test declares them before it.
 */
#include "program/grid/grid_data_access.h"

#include <gtest/gtest.h>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_units.h"
#include "program/settings/view_layout.h"
#include "records/var_info.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/step_index_statistics.h"
#include "tests/support/temp_dir.h"

namespace {

using NS_ZEQ_LIST::ColumnLists;
using NS_ZEQ_LIST::ColumnTitles;

// Statistics whose index holds cycles of steps of the given record counts.
std::unique_ptr<CDataStatistics> MakeStatistics(const std::vector<std::vector<uint32_t>>& cycles)
{
  // An inner list is one cycle and each number in it the record count of one step: {{1, 2, 5}} is
  // a single cycle of three steps with 8 records together.
  return testsupport::StatisticsOfSteps(cycles);
}

// Main variables "Cell" (V), "Flags" (a single blank) and "Force" (kN, a unit the grid does not
// know), then auxiliary channels: (voltage, temperature, pressure) names, empty for absent.
struct Aux {
  // An absent value is an empty string and not a null pointer, since MakeTable reads the first
  // character to decide.
  const char* v;
  const char* t;
  const char* p;
};
// A channel's place k (from 0) fixes its ids, whichever of its values are present: voltage
// 0x01700048 + 3k, temperature one higher, pressure 0x0140004A + 3k. For {{"", "TT1", ""}, {"V2",
// "T2", "P2"}} that gives TT1 0x01700049, V2 0x0170004B, T2 0x0170004C and P2 0x0140004D. The
// label tests spell these numbers out, so a change here has to be carried over there.
VYK90::VarInfoTable MakeTable(std::initializer_list<Aux> channels)
{
  VYK90::VarInfoTable table;
  table.columns.push_back({0x02700100, testsupport::FixtureVarInfo(0x02700100, "Cell", "V")});
  table.columns.push_back({0x02400101, testsupport::FixtureVarInfo(0x02400101, "Flags", " ")});
  table.columns.push_back({0x02700102, testsupport::FixtureVarInfo(0x02700102, "Force", "kN")});
  uint32_t k = 0;
  for (const Aux& c : channels) {
    VYK90::AuxVarGroup g;
    g.groupNo = k + 1;
    // An absent value leaves its slot as the group was constructed; the model has to recognise
    // such a slot and give it no column.
    if (*c.v)
      g.slots[VYK90::AuxVarGroup::kVoltageSlot] =
          testsupport::FixtureVarInfo(0x01700048 + 3 * k, c.v, "V");
    if (*c.t)
      g.slots[VYK90::AuxVarGroup::kTemperatureSlot] =
          testsupport::FixtureVarInfo(0x01700049 + 3 * k, c.t, "℃");
    if (*c.p)
      g.slots[kAuxPressureSlot] = testsupport::FixtureVarInfo(0x0140004A + 3 * k, c.p, "kPa");
    table.groups.push_back(g);
    ++k;
  }
  return table;
}

// The tree as text: C cycle, S step, F record fold; "+" folded; "[n]" leaf rows; children in
// parentheses.
std::string Shape(const FoldNode* node)
{
  std::string s;
  // The list is tested before the count because a node of leaf rows has a count but no child list.
  for (int32_t i = 0; node->children && i < node->count; ++i) {
    const FoldNode* c = node->children[i];
    if (!s.empty())
      s += ' ';
    // The root is level 0 and is not printed itself, so the letters start with its children: level
    // 1 gives C, 2 gives S and 3 gives F.
    s += "?CSF"[c->level];
    if (c->folded)
      s += '+';
    // A step of 2 records has only a count and prints as S[2]. The fold of a last record has
    // neither list nor count and prints as a bare F.
    if (c->children)
      s += "(" + Shape(c) + ")";
    else if (c->count > 0)
      s += "[" + std::to_string(c->count) + "]";
  }
  return s;
}

TEST(GridDataAccess, TreeShapeOfEveryShowMode)
{
  // One cycle covers the three kinds of step: 1 and 2 records stay leaf rows, while 5 records get
  // two record folds, the first holding the 5 - 2 = 3 middle records.
  auto stats = MakeStatistics({{1, 2, 5}});
  // In mode 2 the rows are 1 cycle, 3 steps, 1 + 2 leaf rows, 2 record folds and 3 middle records,
  // 12 in all. In mode 3 the folded steps hide what lies beneath them, leaving 1 + 3 = 4, although
  // the shape still lists the hidden nodes.
  const struct {
    int mode;
    const char* shape;
    int visibleRows;
  } cases[] = {
      {kShowCycles, "C", 1},
      {kShowSteps, "C(S S S)", 4},
      {kShowRecords, "C(S[1] S[2] S(F[3] F))", 12},
      {kShowAllLayers, "C(S+[1] S+[2] S+(F+[3] F+))", 4},
  };
  for (const auto& c : cases) {
    GridContext context;
    context.showMode = c.mode;
    CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), &context);
    ASSERT_EQ(access.BuildFoldingTree(), 1);
    NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
    ASSERT_EQ(access.GetRootLayer(&layer), 1) << c.mode;
    // Shape follows each child pointer, so the cycle slots must be filled first, which Tree()
    // does. It is called after the layer took the tree, and the visible rows checked below must
    // not change through it.
    const FoldNode* root = access.Tree();
    EXPECT_EQ(Shape(root), c.shape) << c.mode;
    EXPECT_EQ(layer->GetVisibleRowCount(), c.visibleRows) << c.mode;
    // Node data: the statistics entries, then 0 and 1 for the record folds.
    const FoldNode* cycle = root->children[0];
    EXPECT_EQ(reinterpret_cast<const CycleStatRecord*>(cycle->data), &stats->Cycles()[0]);
    // Only from mode 2 on does a step have record folds. Child 2 is the 5-record step, and as this
    // is the test's first cycle it is also entry 2 of the statistics' steps.
    if (c.mode >= kShowRecords) {
      const FoldNode* step = cycle->children[2];
      EXPECT_EQ(reinterpret_cast<const StepStatRecord*>(step->data), &stats->Steps()[2]);
      EXPECT_EQ(step->children[0]->data, 0u);
      EXPECT_EQ(step->children[1]->data, 1u);
    }
  }
}

// The tree of the whole test bound twice: lazily, and with every node made and built before the
// layer takes it.
struct LazyAndWhole {
  // EXPECT is used here because gtest's ASSERT macros return from the enclosing function and
  // cannot be used in a constructor.
  LazyAndWhole(CDataStatistics* stats, const GridContext* context)
      : lazy(GridFileLayout{}, nullptr, stats, context),
        whole(GridFileLayout{}, nullptr, stats, context)
  {
    EXPECT_EQ(lazy.BuildFoldingTree(), 1);
    EXPECT_EQ(whole.BuildFoldingTree(), 1);
    // Called for its side effect of making the nodes. The lazy model must not get this call, or
    // the tests would compare two fully built trees.
    whole.Tree();
    EXPECT_EQ(lazy.GetRootLayer(&lazyLayer), 1);
    EXPECT_EQ(whole.GetRootLayer(&wholeLayer), 1);
  }

  // Both models read the same statistics, so the node data, which are addresses of statistics
  // entries, can be compared for equality.
  CGridDataAccess lazy, whole;
  NS_ZEQ_LIST::IFoldingLayer* lazyLayer = nullptr;
  NS_ZEQ_LIST::IFoldingLayer* wholeLayer = nullptr;
};

TEST(GridDataAccess, CyclesAreBoundUnmadeWithTheRowsOfTheirWholeTree)
{
  // Steps of 1, 2, 3 and 100 records: leaf rows, and record folds of 1 and of 98; then a long
  // test.
  std::vector<std::vector<uint32_t>> longTest;
  // The first step runs through 1, 2 and 3 records and the last through 3 to 52, so the row counts
  // differ between neighbouring cycles and a sum that is off by one cycle shows up.
  for (uint32_t c = 0; c < 9000; ++c)
    longTest.push_back({1 + c % 3, 2, 3 + c % 50});
  for (const auto& cycles :
       {std::vector<std::vector<uint32_t>>{{1, 2, 3}, {100}, {3, 1}, {2, 2, 100, 1}, {1}},
        longTest}) {
    SCOPED_TRACE(cycles.size());
    auto stats = MakeStatistics(cycles);
    for (int mode : {kShowCycles, kShowSteps, kShowRecords, kShowAllLayers}) {
      GridContext context;
      context.showMode = mode;
      LazyAndWhole bound(stats.get(), &context);
      CGridDataAccess& lazy = bound.lazy;
      NS_ZEQ_LIST::IFoldingLayer* lazyLayer = bound.lazyLayer;
      NS_ZEQ_LIST::IFoldingLayer* wholeLayer = bound.wholeLayer;
      // Bound: no cycle made yet, and the counts of the whole tree.
      const FoldNode* root = lazy.GetRoot();
      // The root comes from GetRoot() and not from Tree(), which would fill the very slots this
      // loop expects to be null.
      for (int32_t c = 0; c < root->count; ++c)
        EXPECT_EQ(root->children[c], nullptr) << mode << " cycle " << c;
      EXPECT_EQ(lazyLayer->GetVisibleRowCount(), wholeLayer->GetVisibleRowCount()) << mode;
      EXPECT_EQ(lazyLayer->GetTotalRowCount(), wholeLayer->GetTotalRowCount()) << mode;
      // The rows from the third cycle's make the cycles shown (the third alone but in mode 0,
      // which shows the cycles' rows only) and build the third, and read as the whole tree's.
      NS_ZEQ_LIST::FoldPath third;
      ASSERT_EQ(lazyLayer->GetLayerItemPath(kCycleLayer, 2, third), 1);
      const int first = lazyLayer->PathToRow(third);
      ASSERT_EQ(first, wholeLayer->PathToRow(third));
      std::vector<FoldRowInfo> lazyRows, wholeRows;
      // The last row is included, so this page has three rows. In the short test the third cycle
      // is {3, 1}; in modes 1 and 3 its own row and its two steps fill the page exactly, and the
      // fourth cycle must stay unmade.
      lazyLayer->GetRowsInfo(first, first + 2, lazyRows);
      wholeLayer->GetRowsInfo(first, first + 2, wholeRows);
      ASSERT_EQ(lazyRows.size(), wholeRows.size());
      for (size_t i = 0; i < lazyRows.size(); ++i) {
        EXPECT_EQ(lazyRows[i].data, wholeRows[i].data) << mode << " row " << i;
        EXPECT_EQ(lazyRows[i].state, wholeRows[i].state) << mode << " row " << i;
        EXPECT_EQ(lazyRows[i].layer, wholeRows[i].layer) << mode << " row " << i;
      }
      // In mode 0 a cycle is one row, so rows 2 to 4 are cycles 2 to 4. In the other modes the
      // page stays inside cycle 2.
      const int32_t lastShown = mode == kShowCycles ? 4 : 2;
      for (int32_t c = 0; c < root->count; ++c) {
        const FoldNode* cycle = root->children[c];
        EXPECT_EQ(cycle != nullptr, c >= 2 && c <= lastShown) << mode << " cycle " << c;
        // Making a cycle's node and building its children are separate steps: a made cycle has a
        // child list only once its steps were needed, and in mode 0 it has none at all.
        EXPECT_EQ(cycle && cycle->children, c == 2 && mode != kShowCycles)
            << mode << " cycle " << c;
      }
      // The answers have to agree although cycles 0 and 1, which lie before this row, are still
      // unmade in the lazy tree.
      EXPECT_EQ(lazyLayer->GetAbsoluteRow(first + 1), wholeLayer->GetAbsoluteRow(first + 1));
    }
  }
}

TEST(GridDataAccess, LevelFoldsMakeNoCycleAndCountTheRowsOfTheIndex)
{
  // Pulse cycles of 5-record steps and a short rest step of 1 to 3 records.
  std::vector<std::vector<uint32_t>> cycles;
  for (uint32_t c = 0; c < 3000; ++c)
    cycles.push_back({5, 5, 1 + c % 3, 5, 5});
  // The sums by number: 3000 cycles have 15000 steps. A cycle holds 20 records in its long steps
  // and 1, 2 or 3 in the short one, 66000 in all. With the record folds folded it shows 4 * 2 rows
  // for the long steps and 1, 2 or 2 for the short one, 29000 in all.
  int64_t steps = 0, records = 0, shortRows = 0;
  for (const auto& cycle : cycles) {
    for (uint32_t n : cycle) {
      ++steps;
      records += n;
      shortRows += std::min<uint32_t>(n, 2);  // 2 record folds, or the 1 or 2 records
    }
  }
  const int64_t n = static_cast<int64_t>(cycles.size());
  auto stats = MakeStatistics(cycles);
  // The folds act one after another on the same tree, so the order of the entries matters: opening
  // the steps in the sixth gives the short rows only because the second left the record folds
  // folded. The first must give 3000 + 15000 + 66000 = 84000 rows in mode 3 too, where the steps
  // start folded, so opening the record layer has to open the steps above it.
  const struct {
    int layer;
    int folded;
    int64_t rows;
  } folds[] = {
      {kRecordLayer, 0, n + steps + records},    // every record shown
      {kRecordLayer, 1, n + steps + shortRows},  // the middle records folded
      {kStepLayer, 1, n + steps},
      {kCycleLayer, 1, n},
      {kCycleLayer, 0, n + steps},  // the steps stay folded
      {kStepLayer, 0, n + steps + shortRows},
      {kRecordLayer, 0, n + steps + records},
  };
  for (int mode : {kShowRecords, kShowAllLayers}) {
    SCOPED_TRACE(mode);
    GridContext context;
    context.showMode = mode;
    LazyAndWhole bound(stats.get(), &context);
    NS_ZEQ_LIST::IFoldingLayer* lazyLayer = bound.lazyLayer;
    NS_ZEQ_LIST::IFoldingLayer* wholeLayer = bound.wholeLayer;
    const FoldNode* root = bound.lazy.GetRoot();
    // Counts the filled slots of the lazy tree's root; the pointer is taken once and stays good
    // while the layer keeps this tree.
    auto madeCycles = [root] {
      int made = 0;
      for (int32_t c = 0; c < root->count; ++c)
        made += root->children[c] != nullptr;
      return made;
    };
    for (const auto& fold : folds) {
      SCOPED_TRACE(testing::Message() << fold.layer << "," << fold.folded);
      EXPECT_EQ(lazyLayer->SetLevelFolded(fold.layer, fold.folded), 1);
      wholeLayer->SetLevelFolded(fold.layer, fold.folded);
      // A level fold has to get by with the sums over the index. One that made nodes would still
      // give the right row counts, so only this check notices it.
      EXPECT_EQ(madeCycles(), 0);
      EXPECT_EQ(lazyLayer->GetVisibleRowCount(), fold.rows);
      EXPECT_EQ(wholeLayer->GetVisibleRowCount(), fold.rows);
    }
    // 84000 again: a long step has 2 folds and 3 middle records, which makes as many rows as it
    // has records.
    EXPECT_EQ(lazyLayer->GetTotalRowCount(), n + steps + records);
    // The cycles made after the level folds show their folds; a cycle folded by itself keeps
    // its fold through a level fold of the steps.
    auto samePage = [&](int first) {
      std::vector<FoldRowInfo> lazyRows, wholeRows;
      // Asks for 41 rows, both ends included. A failing ASSERT leaves only this lambda, and the
      // test goes on after the call.
      ASSERT_EQ(lazyLayer->GetRowsInfo(first, first + 40, lazyRows), 1);
      ASSERT_EQ(wholeLayer->GetRowsInfo(first, first + 40, wholeRows), 1);
      for (size_t i = 0; i < lazyRows.size(); ++i) {
        EXPECT_EQ(lazyRows[i].data, wholeRows[i].data) << first << " row " << i;
        EXPECT_EQ(lazyRows[i].state, wholeRows[i].state) << first << " row " << i;
        EXPECT_EQ(lazyRows[i].layer, wholeRows[i].layer) << first << " row " << i;
      }
    };
    samePage(lazyLayer->GetVisibleRowCount() / 2);
    // A fully open cycle takes 1 + 5 + 21 to 23 rows, that is 27 to 29, so a page of 41 rows
    // touches at most three cycles; the limit of 10 leaves room but still catches a page that
    // makes the whole test.
    EXPECT_LT(madeCycles(), 10);
    // The path {7} is the eighth cycle. With everything open, cycles 0 to 6 take 7 * 26 rows and
    // 13 more for the records of their short steps, so its row is 195.
    const int cycleRow = lazyLayer->PathToRow({7});
    ASSERT_EQ(cycleRow, wholeLayer->PathToRow({7}));
    ASSERT_EQ(lazyLayer->SetRowFolded(cycleRow, 1), 1);
    ASSERT_EQ(wholeLayer->SetRowFolded(cycleRow, 1), 1);
    lazyLayer->SetLevelFolded(kStepLayer, 1);
    wholeLayer->SetLevelFolded(kStepLayer, 1);
    // Cycle 7 is still folded and hides its 5 steps: 18000 - 5 = 17995.
    EXPECT_EQ(lazyLayer->GetVisibleRowCount(), n + steps - 5);
    EXPECT_EQ(lazyLayer->GetFoldedAtPath({7}), 1);
    samePage(0);
  }
}

// A node and everything beneath it as text: level, fold flag, count, data, then the children.
std::string Whole(const FoldNode& node)
{
  // The data of cycles and steps are addresses of statistics entries, so two texts can match only
  // when both trees were built from the same index.
  std::string s = std::to_string(node.level) + (node.folded ? "+" : "") + "#" +
                  std::to_string(node.count) + "@" + std::to_string(node.data);
  // Each child must have been made, as the loop follows the pointers unchecked. That holds for the
  // nodes of Tree() and for a cycle handed out by ForEachCycle.
  if (node.children) {
    s += "(";
    for (int32_t i = 0; i < node.count; ++i)
      s += (i ? " " : "") + Whole(*node.children[i]);
    s += ")";
  }
  return s;
}

// The cycles visited one at a time are the cycles of the whole tree, in every show mode, over a
// range of the test, before and after the layer took the tree.
TEST(GridDataAccess, CyclesVisitedOneAtATimeAreThoseOfTheWholeTree)
{
  auto stats = MakeStatistics({{1, 2, 3}, {100}, {3, 1}, {2, 2, 100, 1}, {1}, {4, 4}});
  for (int mode : {kShowCycles, kShowSteps, kShowRecords, kShowAllLayers}) {
    for (const auto& [first, last] : {std::pair{0, -1}, std::pair{2, 4}}) {
      SCOPED_TRACE(testing::Message() << mode << " from " << first);
      GridContext context;
      context.showMode = mode;
      CGridDataAccess whole(GridFileLayout{}, nullptr, stats.get(), &context);
      CGridDataAccess visited(GridFileLayout{}, nullptr, stats.get(), &context);
      for (CGridDataAccess* access : {&whole, &visited}) {
        access->SetCycleRange(first, last);
        ASSERT_EQ(access->BuildFoldingTree(), 1);
      }
      const FoldNode* root = whole.Tree();
      std::vector<std::string> expected;
      for (int32_t i = 0; i < root->count; ++i)
        expected.push_back(Whole(*root->children[i]));
      // The first round visits the tree while the model still holds it, the second after
      // GetRootLayer handed it to the layer. ForEachCycle has to find it in both places and leave
      // it fit for another pass.
      for (bool bound : {false, true}) {
        NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
        if (bound) {
          ASSERT_EQ(visited.GetRootLayer(&layer), 1);
        }
        std::vector<std::string> got;
        const int32_t cycles = visited.ForEachCycle([&](const FoldNode& cycle, int32_t index) {
          // Checked before the push, when the size of the list is the number of cycles visited so
          // far. The index counts from 0 in the root's list, even when the range starts at cycle
          // 2.
          EXPECT_EQ(index, static_cast<int32_t>(got.size()));
          got.push_back(Whole(cycle));
        });
        EXPECT_EQ(cycles, root->count);
        EXPECT_EQ(got, expected) << bound;
      }
    }
  }
  CGridDataAccess unbuilt(GridFileLayout{}, nullptr, stats.get(), nullptr);
  // Without a tree the visitor must not be called at all; a call would fail the test by itself.
  EXPECT_EQ(unbuilt.ForEachCycle([](const FoldNode&, int32_t) { ADD_FAILURE(); }), -1);
}

TEST(GridDataAccess, CycleRanges)
{
  auto stats = MakeStatistics({{1}, {1}, {1}, {1}});
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), nullptr);
  EXPECT_EQ(access.FirstCycle(), 0);  // construction: the whole test
  EXPECT_EQ(access.LastCycle(), 3);
  // The test has cycles 0 to 3. Reversed ends are swapped before they are limited: {3, -1} becomes
  // -1 to 3 and then 0 to 3, not 3 to 3. In {1, 10} only the last is cut, to 3.
  const struct {
    int32_t first, last, wantFirst, wantLast;
  } cases[] = {
      {-1, -1, 0, 3}, {2, 1, 1, 2}, {-5, 2, 0, 2}, {1, 10, 1, 3},
      {3, -1, 0, 3},  {0, 0, 0, 0}, {6, 7, 6, 3},  // a first cycle beyond the test is kept; the
                                                   // tree is then empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(access.SetCycleRange(c.first, c.last), 1);
    EXPECT_EQ(access.FirstCycle(), c.wantFirst) << c.first << "," << c.last;
    EXPECT_EQ(access.LastCycle(), c.wantLast) << c.first << "," << c.last;
  }
  access.SetCycleRange(1, 2);
  access.BuildFoldingTree();
  EXPECT_EQ(access.Tree()->count, 2);
  // The root's list starts at the range, so child 0 is the test's cycle 1; the index in its entry
  // is that of the whole test.
  EXPECT_EQ(reinterpret_cast<const CycleStatRecord*>(access.Tree()->children[0]->data)->index, 1u);
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  // The layer has to take this tree of two cycles first, so that there is something for it to keep
  // when it refuses the empty one.
  ASSERT_EQ(access.GetRootLayer(&layer), 1);
  // Leaves first 6 and last 3. Building still succeeds and gives a root with no children; only
  // binding it fails.
  access.SetCycleRange(6, 7);
  EXPECT_EQ(access.BuildFoldingTree(), 1);
  EXPECT_EQ(access.Tree()->count, 0);
  EXPECT_EQ(access.GetRootLayer(&layer), 0);
  // The layer refused the empty tree and keeps the one it took, which is still alive.
  EXPECT_EQ(layer->GetVisibleRowCount(), 4);  // two cycles of one (folded) step
}

TEST(GridDataAccess, TestWithoutCyclesHasAnEmptyTree)
{
  auto stats = MakeStatistics({});
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), nullptr);
  EXPECT_EQ(access.FirstCycle(), 0);
  // Last lies one below first, which makes the length last - first + 1 zero without a special
  // case.
  EXPECT_EQ(access.LastCycle(), -1);
  access.SetCycleRange(-1, -1);
  EXPECT_EQ(access.BuildFoldingTree(), 1);
  EXPECT_EQ(access.Tree()->count, 0);
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  EXPECT_EQ(access.GetRootLayer(&layer), 0);
}

TEST(GridDataAccess, RowTextsGoThroughTheRowReader)
{
  auto stats = MakeStatistics({{1}});
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), nullptr);
  std::vector<FoldRowInfo> rows(2);
  EXPECT_EQ(access.GetRowTexts(0, rows), 0);  // no reader yet
  // The reader writes the first row's number into each row, so the checks below show that the row
  // number, the vector itself and the return value all pass through unchanged.
  access.SetRowTextReader([](CGridDataAccess&, int first, std::vector<FoldRowInfo>& page) {
    for (FoldRowInfo& r : page)
      r.texts = {std::to_wstring(first)};
    return 1;
  });
  EXPECT_EQ(access.GetRowTexts(7, rows), 1);
  EXPECT_EQ(rows[1].texts, std::vector<std::wstring>{L"7"});
}

TEST(GridDataAccess, TreeKeepsItsIndexWhenTheStatisticsMoveOn)
{
  auto stats = MakeStatistics({{3, 3}});
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), nullptr);
  access.BuildFoldingTree();
  const FoldNode* cycle = access.Tree()->children[0];
  const auto* entry = reinterpret_cast<const CycleStatRecord*>(cycle->data);
  // Swaps in an empty index, which makes the statistics drop their reference to the one the entry
  // lies in.
  stats->ShareIndex(std::make_shared<const StepIndex>(StepIndexData{}));
  EXPECT_EQ(entry->steps.size(), 2u);  // still alive: the tree holds its index
}

TEST(GridDataAccess, ColumnCountsAndDefaultIds)
{
  const VYK90::VarInfoTable table = MakeTable({{"V1", "T1", ""}, {"V2", "T2", ""}});
  auto stats = MakeStatistics({{1}});
  CGridDataAccess access(GridFileLayout{&table, 400}, nullptr, stats.get(), nullptr);
  std::vector<int> counts;
  ASSERT_EQ(access.GetLayerColumnCounts(counts), 1);
  // Three main variables, and two channels with a voltage and a temperature each, so 4 auxiliary
  // values. A step column list has a start and an end for each: 31 + 3 + 8 = 42; a record list has
  // 8 + 3 + 4 = 15.
  const int m = 3;
  EXPECT_EQ(counts, (std::vector<int>{24, 31 + m + 8, 8 + m + 4, 8 + m + 4}));

  // Key 7 belongs to no layer. It shows that a refused call changes nothing and that a successful
  // one replaces only keys 0 to 3.
  ColumnLists lists{{7, {1u, 2u}}};
  EXPECT_FALSE(access.GetDefaultColumnIds(lists, 3));
  EXPECT_EQ(lists, (ColumnLists{{7, {1u, 2u}}}));
  ASSERT_TRUE(access.GetDefaultColumnIds(lists, 4));
  EXPECT_EQ(lists.at(7), (std::vector<uint32_t>{1u, 2u}));  // other keys stay
  for (int layer = 0; layer < 4; ++layer)
    EXPECT_EQ(lists.at(layer).size(), size_t(counts[layer]));
  EXPECT_EQ(lists[0].front(), 0x0D400003u);
  EXPECT_EQ(lists[0].back(), 0x0D400025u);
  EXPECT_EQ(lists[1][2], 0x0E000002u);
  // The ids from 31 on are dealt out over the values that are present: the missing pressures take
  // none, so four values use 31 to 38 without a gap. The record layer below uses the variables'
  // own ids instead.
  EXPECT_EQ(
      std::vector<uint32_t>(lists[1].begin() + 31, lists[1].end()),
      (std::vector<uint32_t>{0x02700100, 0x02400101, 0x02700102, 31, 32, 33, 34, 35, 36, 37, 38}));
  EXPECT_EQ(std::vector<uint32_t>(lists[2].begin() + 8, lists[2].end()),
            (std::vector<uint32_t>{0x02700100, 0x02400101, 0x02700102, 0x01700048, 0x01700049,
                                   0x0170004B, 0x0170004C}));
  EXPECT_EQ(lists[3], lists[2]);

  CGridDataAccess noTable(GridFileLayout{nullptr, 400}, nullptr, stats.get(), nullptr);
  counts = {5};
  EXPECT_EQ(noTable.GetLayerColumnCounts(counts), 0);
  EXPECT_EQ(counts, std::vector<int>{5});
  EXPECT_FALSE(noTable.GetDefaultColumnIds(lists, 4));
  EXPECT_EQ(noTable.VarPartLength(), 364);
  EXPECT_EQ(noTable.VarPart().size(), 364u);
  // A record of 36 bytes is just the fixed part, which leaves 36 - 36 = 0 bytes to copy.
  CGridDataAccess shortRecord(GridFileLayout{nullptr, 36}, nullptr, stats.get(), nullptr);
  EXPECT_TRUE(shortRecord.VarPart().empty());
}

// The context points at the layout member beside it, so a fixture has to be used where it was
// made: a copy's context would still point at the first one's layout.
struct LabelFixture {
  VYK90::VarInfoTable table = MakeTable({{"", "TT1", ""}, {"V2", "T2", "P2"}});
  std::unique_ptr<CDataStatistics> stats = MakeStatistics({{1}});
  ViewLayout layout;
  GridContext context;
  LabelFixture()
  {
    // The third value of a setting is the unit choice, counted within the column's kind: 0 is mV
    // or mAh, 1 is V or Ah, 3 is minutes.
    layout.cycleColumns.push_back({0x0D400025, 1, 3, 2, 80});  // platform time in minutes
    layout.cycleColumns.push_back({0x0D400004, 1, 1, 2, 80});  // CC capacity in Ah
    layout.stepColumns.push_back({0x0E400009, 1, 0, 2, 80});
    layout.stepColumns.push_back({0x02700100, 1, 1, 2, 80});  // a main variable in V
    layout.recordColumns.push_back({0x01700024, 1, 0, 2, 80});  // voltage in mV
    // 0x0170004B, the voltage of the second channel (V2).
    layout.recordColumns.push_back({0x01700048 + 3, 1, 0, 2, 80});
    layout.recordColumns.push_back({0x02700100, 1, 0, 2, 80});
    context.language = 1;
    context.layout = &layout;
  }
};

TEST(GridDataAccess, LabelsCarryTheLayoutsUnits)
{
  LabelFixture f;
  CGridDataAccess access(GridFileLayout{&f.table, 400}, nullptr, f.stats.get(), &f.context);
  ColumnTitles cycle, step, record;
  ASSERT_EQ(access.GetRowText(0, cycle, 0), 1);
  ASSERT_EQ(access.GetRowText(1, step, 0), 1);
  ASSERT_EQ(access.GetRowText(2, record, 0), 1);
  // An entry with a null text only notes the column; its label is checked by its ending further
  // down, or for having no unit.
  const std::pair<uint32_t, const wchar_t*> cycleCases[] = {
      {0x0D400025, L"PlatformTime(min)"},
      {0x0D400004, L"CC Capacity(Ah)"},
      {0x0D400005, nullptr},  // no setting: the fallback unit
      {0x0D400006, nullptr},
      {0x0D400001, nullptr},
  };
  EXPECT_EQ(cycle.at(0x0D400025), cycleCases[0].second);
  EXPECT_EQ(cycle.at(0x0D400004), cycleCases[1].second);
  EXPECT_EQ(cycle.at(0x0D400005).substr(cycle.at(0x0D400005).size() - 5), L"(mAS)");
  EXPECT_EQ(cycle.at(0x0D400006).substr(cycle.at(0x0D400006).size() - 3), L"(%)");
  EXPECT_EQ(cycle.at(0x0D400001).find(L'('), std::wstring::npos);
  EXPECT_EQ(cycle.count(27), 1u);          // the small ids
  EXPECT_EQ(cycle.count(0x02700100), 1u);  // main variables in every layer

  EXPECT_EQ(step.at(0x0E400009).substr(step.at(0x0E400009).size() - 5), L"(mAh)");
  // A main variable's step column names the unit of its own choice, not the record column's.
  EXPECT_EQ(step.at(0x02700100), L"Cell(V)");
  // The ids follow the values present: TT1 has 31 and 32, V2 33 and 34, T2 35 and 36, P2 37 and
  // 38. So 39 must be missing.
  const std::pair<uint32_t, const wchar_t*> stepCases[] = {
      {31, L"TT1(Start Temperature)"}, {32, L"TT1(End Temperature)"}, {33, L"V2(Start Voltage)"},
      {36, L"T2(End Temperature)"},    {37, L"P2(Start Pressure)"},   {38, L"P2(End Pressure)"},
  };
  for (const auto& [id, text] : stepCases)
    EXPECT_EQ(step.at(id), text) << id;
  EXPECT_EQ(step.count(39), 0u);

  // Cell is in mV here and in V in the step layer, since each layer looks up its own settings.
  // Flags has a blank as its unit and gets no parentheses; Force keeps kN, which the grid has no
  // kind for.
  const std::pair<uint32_t, const wchar_t*> recordCases[] = {
      {0x01700024, L"Voltage(mV)"}, {0x02700100, L"Cell(mV)"}, {0x02400101, L"Flags"},
      {0x02700102, L"Force(kN)"},   {0x01700049, L"TT1(℃)"},   {0x0170004B, L"V2(mV)"},
      {0x0140004D, L"P2(kPa)"},
  };
  for (const auto& [id, text] : recordCases)
    EXPECT_EQ(record.at(id), text) << std::hex << id;
  EXPECT_EQ(record.count(31), 0u);

  // The step time and the test time name the time format their cells are printed in, not the
  // layout's unit choice.
  f.layout.stepColumns.push_back({0x0E400007, 1, 5, 2, 80});
  f.layout.recordColumns.push_back({0x01500012, 1, 5, 2, 80});
  // Choice 5 was set for both columns above and must show nowhere in their labels. Time type 9
  // lies outside 0 to 6 and reads like the automatic one.
  for (const auto& [timeType, unit] : {std::pair{0, L"(h:m:s:ms:us)"}, std::pair{4, L"(sec)"},
                                       std::pair{6, L"(us)"}, std::pair{9, L"(h:m:s:ms:us)"}}) {
    f.context.timeType = timeType;
    ColumnTitles steps, records;
    access.GetRowText(1, steps, 0);
    access.GetRowText(2, records, 0);
    EXPECT_EQ(steps.at(0x0E400007), std::wstring(L"StepTime") + unit) << timeType;
    EXPECT_TRUE(records.at(0x01500012).ends_with(unit)) << timeType;
    // So does the platform time without a unit choice of its own, never "(ms)".
    const ViewLayout* kept = f.context.layout;
    // Without a layout the platform time loses its choice of minutes. The layout is put back at
    // once, so that the next round's step and record labels again have a choice to ignore.
    f.context.layout = nullptr;
    ColumnTitles cycles;
    access.GetRowText(0, cycles, 0);
    f.context.layout = kept;
    EXPECT_EQ(cycles.at(0x0D400025), std::wstring(L"PlatformTime") + unit) << timeType;
  }
  f.context.timeType = 0;

  ColumnTitles none;
  EXPECT_EQ(access.GetRowText(4, none, 0), 0);
  EXPECT_TRUE(none.empty());
  // Existing entries stay.
  ColumnTitles kept{{0x01700024, L"mine"}};
  // The reports and the view may have put their own text in the map before the call, which adds
  // labels but replaces none.
  access.GetRowText(2, kept, 0);
  EXPECT_EQ(kept.at(0x01700024), L"mine");
}

TEST(GridDataAccess, LanguageSwitchRenamesLaterLabelsAndTitles)
{
  LabelFixture f;
  CGridDataAccess access(GridFileLayout{&f.table, 400}, nullptr, f.stats.get(), &f.context);
  ColumnTitles en, zh;
  access.GetRowText(1, en, 0);
  const std::vector<std::wstring> titlesEn = access.GetLayerTitles(1);
  // The same model is asked again with no rebuild: language is read from the context at each call.
  // Maps filled earlier keep their old texts.
  f.context.language = 0;
  access.GetRowText(1, zh, 0);
  const std::vector<std::wstring> titlesZh = access.GetLayerTitles(1);
  EXPECT_EQ(zh.at(33), L"V2(起始电压)");
  for (uint32_t id : {0x0E400000u, 0x0E400007u, 31u})
    EXPECT_NE(en.at(id), zh.at(id)) << std::hex << id;
  ASSERT_EQ(titlesEn.size(), titlesZh.size());
  EXPECT_NE(titlesEn[0], titlesZh[0]);
}

TEST(GridDataAccess, ReportTitlesFollowTheDefaultOrder)
{
  LabelFixture f;
  CGridDataAccess access(GridFileLayout{&f.table, 400}, nullptr, f.stats.get(), &f.context);
  const std::vector<std::wstring> cycle = access.GetLayerTitles(0);
  ASSERT_EQ(cycle.size(), 24u);
  EXPECT_EQ(cycle[4], L"CC Capacity");
  const std::vector<std::wstring> step = access.GetLayerTitles(1);
  ASSERT_EQ(step.size(), 31u + 3u + 8u);
  // After the 31 fixed columns come Cell, Flags and Force at 31 to 33. The auxiliary ranges
  // therefore start at 34, and a range's place here is its column id plus 3: V2's start, id 33, is
  // at 36.
  EXPECT_EQ(step[31], L"Cell");
  // Every range is named after its own value, as the grid's labels are: a temperature never
  // after the channel's voltage, and channel 1, which has no voltage, after its temperature.
  const std::pair<size_t, const wchar_t*> ranges[] = {
      {34, L"TT1(Start Temperature)"}, {35, L"TT1(End Temperature)"},
      {36, L"V2(Start Voltage)"},      {38, L"T2(Start Temperature)"},
      {39, L"T2(End Temperature)"},    {40, L"P2(Start Pressure)"},
  };
  for (const auto& [at, title] : ranges)
    EXPECT_EQ(step[at], title) << at;
  const std::vector<std::wstring> record = access.GetLayerTitles(2);
  ASSERT_EQ(record.size(), 8u + 3u + 4u);
  // The record layer has one title per auxiliary value: 8 fixed, 3 main variables at 8 to 10, then
  // TT1, V2, T2 and P2 at 11 to 14.
  EXPECT_EQ(record[11], L"TT1");
  EXPECT_EQ(record[14], L"P2");
  EXPECT_TRUE(access.GetLayerTitles(4).empty());
}

TEST(GridDataAccess, TwoFilesAreNamedEachByItsOwnLayout)
{
  const VYK90::VarInfoTable a = MakeTable({{"VA", "TA", ""}});
  const VYK90::VarInfoTable b = MakeTable({{"", "TB", ""}, {"VB", "", ""}});
  auto stats = MakeStatistics({{1}});
  GridContext context;
  context.language = 1;
  // Both models exist before any label is asked for, so names taken from a shared table would come
  // out the same for both.
  CGridDataAccess first(GridFileLayout{&a, 400}, nullptr, stats.get(), &context);
  CGridDataAccess second(GridFileLayout{&b, 400}, nullptr, stats.get(), &context);
  ColumnTitles ta, tb;
  first.GetRowText(1, ta, 0);
  second.GetRowText(1, tb, 0);
  EXPECT_EQ(ta.at(31), L"VA(Start Voltage)");
  EXPECT_EQ(tb.at(31), L"TB(Start Temperature)");
  // In the second file the first channel has only a temperature, which takes 31 and 32; the
  // voltage of the next channel follows at 33.
  EXPECT_EQ(tb.at(33), L"VB(Start Voltage)");
  EXPECT_EQ(first.GetLayerTitles(2).back(), L"TA");
  EXPECT_EQ(second.GetLayerTitles(2).back(), L"VB");
}

TEST(GridDataAccess, UnitKindsAndTexts)
{
  LabelFixture f;
  CGridDataAccess access(GridFileLayout{&f.table, 400}, nullptr, f.stats.get(), &f.context);
  // A column without a unit kind can still have a text, such as % or a variable's own kN, whatever
  // the choice. The time text brings its own parentheses. A pressure has no text as a step column
  // (37) but keeps kPa as a record column.
  const struct {
    uint32_t id;
    int layer;
    uint8_t choice;
    int kind;
    const wchar_t* text;
  } cases[] = {
      {0x0D400001, 0, 3, kUnitTime, L"(min)"},
      {0x0D400024, 0, 1, kUnitNone, L"%"},
      {0x0D400023, 0, 1, kUnitSpecificCapacity, L"Ah"},
      {0x0D400000, 0, 1, kUnitNone, L""},
      {0x0E40001E, 1, 0, kUnitNone, L"%"},
      {0x0E400009, 1, 0, kUnitSpecificCapacity, L"mAh"},
      {0x0E40000B, 1, 1, kUnitSpecificEnergy, L"Wh"},
      {0x0E400016, 1, 1, kUnitResistance, L"Ω"},
      {0x02700100, 1, 0, kUnitVoltage, L"mV"},
      {0x02700102, 2, 0, kUnitNone, L"kN"},  // unknown unit: the variable's own text
      {0x02400101, 2, 0, kUnitNone, L""},
      {31, 1, 1, kUnitTemperature, L"℉"},
      {33, 1, 1, kUnitVoltage, L"V"},
      {37, 1, 1, kUnitNone, L""},
      {39, 1, 1, kUnitNone, L""},
      {0x01700049, 2, 0, kUnitTemperature, L"℃"},
      {0x0170004B, 2, 0, kUnitVoltage, L"mV"},
      {0x0140004D, 2, 0, kUnitNone, L"kPa"},
      {0x01700048, 2, 0, kUnitNone, L""},  // absent sub-record
      {0x01700024, 2, 1, kUnitVoltage, L"V"},
      {0x0F400010, 3, 1, kUnitNone, L""},  // other layers
  };
  for (const auto& c : cases) {
    EXPECT_EQ(access.GetColumnUnitKind(c.id, c.layer), c.kind)
        << std::hex << c.id << " " << c.layer;
    EXPECT_EQ(access.GetColumnUnitText(c.id, c.layer, c.choice), c.text) << std::hex << c.id;
  }
}

// A variable that the file describes in a unit of its own kind other than the kind's fallback
// (millivolts, milliampere-hours) is printed as stored while its column chooses no unit: its
// label and its unit in the settings name that unit, and a unit chosen names the chosen one.
TEST(GridDataAccess, AVariableWithoutAUnitChoiceNamesItsOwnUnit)
{
  VYK90::VarInfoTable table;
  table.columns.push_back({0x02700110, testsupport::FixtureVarInfo(0x02700110, "Cell", "mV")});
  table.columns.push_back({0x02800111, testsupport::FixtureVarInfo(0x02800111, "Charge", "mAh")});
  auto stats = MakeStatistics({{1}});
  ViewLayout layout;
  // Choice 0xFF means none chosen. Charge has a setting without a choice and Cell has no setting
  // at all; both have to fall back to the variable's own unit.
  layout.recordColumns.push_back({0x02800111, 1, 0xFF, -1, 100});
  GridContext context;
  context.language = 1;
  context.layout = &layout;
  CGridDataAccess access(GridFileLayout{&table, 400}, nullptr, stats.get(), &context);
  for (int layer : {1, 2}) {
    ColumnTitles titles;
    ASSERT_EQ(access.GetRowText(layer, titles, 0), 1);
    EXPECT_EQ(titles.at(0x02700110), L"Cell(mV)") << layer;
    EXPECT_EQ(titles.at(0x02800111), L"Charge(mAh)") << layer;
    EXPECT_EQ(access.GetColumnUnitText(0x02700110, layer, 0xFF), L"mV") << layer;
    EXPECT_EQ(access.GetColumnUnitText(0x02800111, layer, 0xFF), L"mAh") << layer;
    EXPECT_EQ(access.GetColumnUnitText(0x02700110, layer, 1), L"V") << layer;
    EXPECT_EQ(access.GetColumnUnitText(0x02800111, layer, 2), L"mAS") << layer;
  }
  // Added to the layout while the model is in use; the next GetRowText sees it, as the settings
  // are looked up at each call.
  layout.recordColumns.push_back({0x02700110, 1, 1, -1, 100});
  ColumnTitles titles;
  access.GetRowText(2, titles, 0);
  EXPECT_EQ(titles.at(0x02700110), L"Cell(V)");
}

TEST(GridDataAccess, OverTheFixtureFile)
{
  testsupport::TempDir dir("grid_access");
  // The path is widened character by character below, which keeps it intact only while it is plain
  // ASCII.
  const std::string path = dir.Path() + "grid.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(path));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(path.begin(), path.end())));
  CDataStatistics stats(&cache);
  // The statistics must be filled before the model is made, because its constructor takes the
  // whole test as the range.
  ASSERT_EQ(stats.Create(), 1);
  GridContext context;
  context.language = 1;
  CGridDataAccess access(&cache, &stats, &context);
  ASSERT_NE(access.Table(), nullptr);
  std::vector<int> counts;
  ASSERT_EQ(access.GetLayerColumnCounts(counts), 1);
  // The file has 24 main variables and 3 auxiliary values: 31 + 24 + 2 * 3 = 61 step columns and 8
  // + 24 + 3 = 35 record columns.
  EXPECT_EQ(counts, (std::vector<int>{24, 31 + 24 + 6, 8 + 24 + 3, 8 + 24 + 3}));
  ASSERT_EQ(access.BuildFoldingTree(), 1);
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  ASSERT_EQ(access.GetRootLayer(&layer), 1);
  EXPECT_EQ(access.Tree()->count, 3);
  // The 3 cycles are open and their 18 steps folded, as the default show mode makes them, so no
  // record row counts.
  EXPECT_EQ(layer->GetVisibleRowCount(), 3 + 18);
  ColumnTitles record;
  access.GetRowText(2, record, 0);
  EXPECT_EQ(record.at(testsupport::kGridFixtureTypedVars[7]), L"T7(V)");
  EXPECT_EQ(record.at(testsupport::kGridFixtureTypedVars[4]), L"T4");
}

}  // namespace
