// The comparison table's rows, cell texts, headers and the maps between rows and curves, over the
// three-cycle cell (1,000 mAh charged and 950 mAh discharged a cycle).
#include "program/comparison/contrast_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "program/comparison/contrast_param.h"
#include "program/curves/contrast_file_item.h"
#include "program/data/data_cache.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

using Cells = std::vector<std::wstring>;

// The suite writes, opens and indexes one cell file once, and the tests lay their own items over
// that shared index. The three pointers are static because the suite's set-up runs before any
// fixture object exists.
class ContrastTableTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_dir = new testsupport::TempDir("contrast_table");
    const std::string path = s_dir->Path() + "three.qdr";
    // A failed assertion ends the set-up here; the pointers not yet assigned stay null, which the
    // deletes in TearDownTestSuite accept.
    ASSERT_TRUE(testsupport::WriteThreeCycleCell(path));
    s_cache = new CDataCache();
    ASSERT_TRUE(s_cache->Open(platform::FsPathToWide(path)));
    s_statistics = new CDataStatistics(s_cache);
    ASSERT_EQ(s_statistics->Create(), 1);
  }
  static void TearDownTestSuite()
  {
    // The reverse of the order of creation: the statistics were built over the cache, and the
    // cache opened a file inside the temporary directory.
    delete s_statistics;
    delete s_cache;
    delete s_dir;
  }
  // The language is a program-wide setting and the step type names expected below are Chinese, so
  // every test starts from Chinese whatever ran before it.
  void SetUp() override { MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh); }

  // An included item over the three-cycle file (sharing its index, not owning it).
  static std::unique_ptr<ContrastFileItem> Item(const wchar_t* name, std::vector<uint32_t> cycles)
  {
    auto item = std::make_unique<ContrastFileItem>();
    item->include = 1;
    item->loaded = 1;
    item->name = name;
    // The empty deleter leaves the object to TearDownTestSuite; with the default one, the first
    // item to go would free the index under the later tests.
    item->statistics = std::shared_ptr<CDataStatistics>(s_statistics, [](CDataStatistics*) {});
    item->cycleCount = 3;
    item->firstCycle = 0;
    item->lastCycle = 2;
    item->cycles = std::move(cycles);
    // Every item gets these steps whatever its cycles, so an item without cycles still has detail
    // rows in the step comparison.
    item->steps = {0, 2, 5};
    return item;
  }

  // Keeps the texts only, so that a whole table compares with a literal without its item pointers
  // and entries.
  static std::vector<Cells> CellsOf(const ContrastTable& table)
  {
    std::vector<Cells> cells;
    for (const ContrastTableRow& r : table.rows)
      cells.push_back(r.cells);
    return cells;
  }

  static testsupport::TempDir* s_dir;
  static CDataCache* s_cache;
  static CDataStatistics* s_statistics;
};

testsupport::TempDir* ContrastTableTest::s_dir = nullptr;
CDataCache* ContrastTableTest::s_cache = nullptr;
CDataStatistics* ContrastTableTest::s_statistics = nullptr;

TEST_F(ContrastTableTest, CapacitiesComeFromTheCycleRecordsInTheShownUnit)
{
  struct Case {
    uint32_t cycle;
    bool ampere;
    const wchar_t* charge;
    const wchar_t* discharge;
  };
  // The file holds cycles 0 to 2; index 3 is the first past them. The same 950 mAh reads 950.00000
  // with five decimals or, divided by 1,000 for Ah, 0.950000 with six.
  const Case cases[] = {
      {0, false, L"1000.00000", L"950.00000"},
      {2, false, L"1000.00000", L"950.00000"},
      {0, true, L"1.000000", L"0.950000"},
      {3, false, L"0.00000", L"0.00000"},  // no such cycle: 1e-07 mA·s
      {7, true, L"0.000000", L"0.000000"},
  };
  for (const Case& c : cases) {
    const ContrastTableUnits units{c.ampere};
    EXPECT_EQ(CycleCapacityText(s_statistics, c.cycle, true, units), c.charge) << c.cycle;
    EXPECT_EQ(CycleCapacityText(s_statistics, c.cycle, false, units), c.discharge) << c.cycle;
  }
  // The empty braces mean the default unit, mAh, hence five decimals as for cycle 3 above.
  EXPECT_EQ(CycleCapacityText(nullptr, 0, true, {}), L"0.00000");
}

TEST_F(ContrastTableTest, RowsFollowTheIncludedFilesAndTheMode)
{
  // The excluded item stands between the two included ones, so the expected tables show both that
  // it takes no row and that the fill goes on past it.
  auto three = Item(L"three", {0, 2, 5});
  auto empty = Item(L"empty", {});
  auto left = Item(L"left out", {0});
  left->include = 0;
  empty->firstCycle = 1;
  CContrastParam param;
  param.items = {three.get(), left.get(), empty.get()};

  param.mode = kContrastCycles;
  std::optional<ContrastTable> table = FillContrastTable(param, {});
  ASSERT_TRUE(table);
  // Indexes are shown plus one. Cycle 5 is listed although the file has three cycles: it keeps its
  // row, shown as 6, with zero capacities.
  EXPECT_EQ(CellsOf(*table), (std::vector<Cells>{
                                 {L"three", L"", L"", L"", L"", L""},
                                 {L"", L"1", L"1000.00000", L"950.00000", L"", L""},
                                 {L"", L"3", L"1000.00000", L"950.00000", L"", L""},
                                 {L"", L"6", L"0.00000", L"0.00000", L"", L""},
                                 {L"empty", L"", L"", L"", L"", L""},
                             }));

  param.mode = kContrastSteps;  // steps 0 and 2 of cycle 1, step 5 (a rest) of cycle 2
  table = FillContrastTable(param, {});
  ASSERT_TRUE(table);
  // Row 0 is the file row, so the steps sit in rows 1 to 3. The step number counts through the
  // file and does not restart with a cycle: step 5 shows as 6 although it belongs to cycle 2.
  EXPECT_EQ(CellsOf(*table)[1], (Cells{L"", L"1", L"1", L"恒流充电"}));
  EXPECT_EQ(CellsOf(*table)[2], (Cells{L"", L"1", L"3", L"恒流放电"}));
  EXPECT_EQ(CellsOf(*table)[3], (Cells{L"", L"2", L"6", L"搁置"}));
  // Two included files with one file row and three step rows each: 2 * (1 + 3) = 8.
  EXPECT_EQ(table->rows.size(), 8u);

  param.mode = kContrastWhole;
  table = FillContrastTable(param, {});
  ASSERT_TRUE(table);
  EXPECT_EQ(CellsOf(*table), (std::vector<Cells>{
                                 {L"three", L"", L""},
                                 {L"", L"1", L"3"},
                                 {L"empty", L"", L""},
                                 {L"", L"2", L"3"},
                             }));

  param.mode = 3;
  // An unknown mode gives no table at all, while a known mode without files gives a table with no
  // rows; callers can tell the two apart.
  EXPECT_FALSE(FillContrastTable(param, {}));
  param.items.clear();
  param.mode = kContrastCycles;
  EXPECT_TRUE(FillContrastTable(param, {})->rows.empty());
  EXPECT_EQ(ContrastStepTypeText(4), L"搁置");
  EXPECT_EQ(ContrastStepTypeText(200), L"200");
}

TEST_F(ContrastTableTest, HeadersFollowLanguageAndUnit)
{
  struct Case {
    uint8_t mode;
    bool english;
    bool ampere;
    std::vector<std::wstring> headers;
  };
  // The ampere flag is also set for modes without capacity columns, where it must change nothing.
  // In the specific-capacity headers both parts change, mAh/g to Ah/kg, which leaves the number
  // the same.
  const Case cases[] = {
      {kContrastCycles,
       false,
       false,
       {L"文件", L"循环序号", L"充电容量/mAh", L"放电容量/mAh", L"充电比容量/mAh/g",
        L"放电比容量/mAh/g"}},
      {kContrastCycles,
       true,
       true,
       {L"File", L"Index", L"ChargeCap/Ah", L"DischargeCap/Ah", L"ChargeCmpCap/Ah/kg",
        L"DischargeCmpCap/Ah/kg"}},
      {kContrastSteps, true, true, {L"File", L"Index", L"Step Index", L"Step Type"}},
      {kContrastSteps, false, false, {L"文件", L"循环序号", L"工步序号", L"工步类型"}},
      {kContrastWhole, true, false, {L"File", L"Start Cycle", L"End Cycle"}},
      {kContrastWhole, false, true, {L"文件", L"起始循环", L"结束循环"}},
      {7, false, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContrastTableHeaders(c.mode, c.english, {c.ampere}), c.headers)
        << int(c.mode) << " " << c.english << " " << c.ampere;
}

TEST_F(ContrastTableTest, RowsMapToCurvesAndCurvesToRows)
{
  auto first = Item(L"first", {0, 1, 2, 4});
  auto second = Item(L"second", {1, 2});
  // The second file reads an index of its own (a statistics object of the same cache).
  CDataStatistics otherStatistics(s_cache);
  // A curve finds its file by the statistics pointer, and the first match wins; with the shared
  // index the second file could not be reached from a curve.
  second->statistics = std::shared_ptr<CDataStatistics>(&otherStatistics, [](CDataStatistics*) {});
  CContrastParam param;
  param.items = {first.get(), second.get()};
  param.mode = kContrastCycles;
  const ContrastTable cycles = *FillContrastTable(param, {});

  // Clicks: rows 0-4 are the first file, 5-7 the second.
  struct Click {
    int row;
    const ContrastFileItem* item;
    int64_t index;
  };
  // The index is the value in the file's list, not the place in it: row 4 is the fourth entry and
  // gives cycle 4, row 7 is the second entry and gives cycle 2. A file row gives -1, all curves.
  for (const Click& c : {Click{0, first.get(), -1}, Click{4, first.get(), 4},
                         Click{5, second.get(), -1}, Click{7, second.get(), 2}}) {
    const std::optional<ContrastCurveTarget> target = ContrastRowTarget(cycles, c.row);
    ASSERT_TRUE(target) << c.row;
    EXPECT_EQ(target->item, c.item) << c.row;
    EXPECT_EQ(target->index, c.index) << c.row;
  }
  // The table has (1 + 4) + (1 + 2) = 8 rows, so 8 and -1 lie just outside either end.
  EXPECT_FALSE(ContrastRowTarget(cycles, 8));
  EXPECT_FALSE(ContrastRowTarget(cycles, -1));

  // Curves clicked: a listed cycle selects its row, an unlisted one the first detail row.
  EXPECT_EQ(ContrastRowOfCurve(cycles, s_statistics, 2), 3);
  EXPECT_EQ(ContrastRowOfCurve(cycles, s_statistics, 3), 1);
  EXPECT_EQ(ContrastRowOfCurve(cycles, &otherStatistics, 2), 7);
  EXPECT_EQ(ContrastRowOfCurve(cycles, nullptr, 0), -1);

  param.mode = kContrastWhole;
  const ContrastTable whole = *FillContrastTable(param, {});
  // Each file takes two rows here, so the range row of the second file is row 3.
  EXPECT_EQ(ContrastRowTarget(whole, 1)->index, ContrastCurveTarget::kAllCurves);
  EXPECT_EQ(ContrastRowOfCurve(whole, &otherStatistics, 0), 3);
}

TEST_F(ContrastTableTest, HideOtherCurvesKeepsTheSelectedCyclesDownToTheLastSelectedFile)
{
  // Rows of the cycle table: 0 to 5 are the first file, 6 to 8 the second, 9 and 10 the third.
  auto first = Item(L"first", {0, 1, 2, 3, 4});
  auto second = Item(L"second", {0, 1});
  auto third = Item(L"third", {0});
  CContrastParam param;
  param.items = {first.get(), second.get(), third.get()};
  param.mode = kContrastCycles;
  const ContrastTable table = *FillContrastTable(param, {});

  // The 2nd and 4th cycle rows of the first file: the files below keep their curves.
  std::vector<ContrastShowStep> plan = HideOtherCurvesPlan(table, {4, 2});
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].item, first.get());
  // The selection was given as 4, 2, yet the cycles come in row order: row 2 holds cycle 1 and row
  // 4 holds cycle 3.
  EXPECT_EQ(plan[0].cycles, (std::vector<uint32_t>{1, 3}));

  // A selection into the second file: the first shows all (no selected cycle), the second one.
  plan = HideOtherCurvesPlan(table, {8, 6});
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_TRUE(plan[0].cycles.empty());
  EXPECT_EQ(plan[1].item, second.get());
  // Row 6 is the second file's own row and adds no cycle; row 8 adds cycle 1.
  EXPECT_EQ(plan[1].cycles, (std::vector<uint32_t>{1}));

  EXPECT_TRUE(HideOtherCurvesPlan(table, {}).empty());
  param.mode = kContrastSteps;
  // Row 1 exists in the step table too, so the plan is empty because of the mode and not because
  // of the row.
  EXPECT_TRUE(HideOtherCurvesPlan(*FillContrastTable(param, {}), {1}).empty());
}

}  // namespace
