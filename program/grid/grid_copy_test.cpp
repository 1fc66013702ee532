// The copy text over the grid fixture: two marked step columns over every step of the range, and
// selected rows of two layers under one title line; cells end in TAB, lines in CR LF.
#include "program/grid/grid_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/grid/opened_fixture_test.h"
#include "tests/support/procedural_test_file.h"

namespace gridview {
namespace {

class GridCopyTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_file.Open());
    m_source = GridRowSource::FromCache(m_cache, *m_stats);
    ASSERT_NE(m_source, nullptr);
    m_reader = std::make_unique<CGridRowReader>(m_source);
    m_input.reader = m_reader.get();
    m_input.index = m_stats->Index().get();
    m_input.table = m_source->table;
    m_input.layout = &m_layout;
    m_input.firstCycle = 0;
    m_input.lastCycle = 2;
  }
  // The texts of a row as a second reader gives them.
  CGridRowReader::Texts Texts(int layer, uint32_t item)
  {
    CGridRowReader reader(m_source);
    CGridRowReader::Texts texts(RowColumnCount(layer, m_source->table));
    if (layer == 0)
      reader.ReadCycleLayerData(item, texts, m_layout, {});
    else if (layer == 1)
      reader.ReadStepLayerData(item, texts, m_layout, {});
    else
      reader.ReadRecordLayerData(item, 0, texts, m_layout, {}, nullptr);
    return texts;
  }

  OpenedGridFixture m_file{"grid_copy"};
  CDataCache& m_cache = m_file.cache;
  std::unique_ptr<CDataStatistics>& m_stats = m_file.stats;
  std::shared_ptr<const GridRowSource> m_source;
  std::unique_ptr<CGridRowReader> m_reader;
  const LayoutSettings m_layout{ViewLayout{}};
  GridCopyInput m_input;
};

TEST_F(GridCopyTest, MarkedStepColumnsOverEveryStepOfTheRange)
{
  const std::vector<CopyColumn> marked{{L"Step", 1}, {L"Capacity", 8}};
  std::wstring expected = L"Step\tCapacity\t\r\n";
  for (uint32_t s = 0; s < m_stats->Steps().size(); ++s) {
    const auto texts = Texts(1, s);
    expected += texts[1] + L"\t" + texts[8] + L"\t\r\n";
  }
  EXPECT_EQ(CopyColumnsText(m_input, 1, marked), expected);

  // The range limits the rows; a column without a text position yields no cell.
  m_input.firstCycle = m_input.lastCycle = 1;
  const std::wstring one = CopyColumnsText(m_input, 0, {{L"C", 0}, {L"none", -1}});
  EXPECT_EQ(one, L"C\tnone\t\r\n" + Texts(0, 1)[0] + L"\t\r\n");
  // Record layer: one line per record of the cycle's steps.
  const std::wstring records = CopyColumnsText(m_input, 2, {{L"R", 0}});
  size_t lines = 0;
  for (size_t at = records.find(L"\r\n"); at != std::wstring::npos;
       at = records.find(L"\r\n", at + 1))
    ++lines;
  uint32_t expectedLines = 1;
  const CycleStatRecord& cycle = m_stats->Cycles()[1];
  for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s)
    expectedLines += m_stats->Steps()[s].endPos - m_stats->Steps()[s].startPos + 1;
  EXPECT_EQ(lines, expectedLines);
  EXPECT_TRUE(CopyColumnsText(m_input, 3, {{L"R", 0}}).empty());
}

TEST_F(GridCopyTest, MarkedRecordColumnsHoldTheTextsOfWholeRows)
{
  // A fixed column and the last main variable, in the order marked; the record rows of a cycle.
  const int last = 8 + static_cast<int>(m_source->table->columns.size()) - 1;
  ASSERT_GT(last, 8);
  ASSERT_FALSE(Texts(2, 0)[static_cast<size_t>(last)].empty());
  m_input.firstCycle = m_input.lastCycle = 1;
  const std::vector<CopyColumn> marked{{L"V", last}, {L"Time", 3}};
  std::wstring expected = L"V\tTime\t\r\n";
  const CycleStatRecord& cycle = m_stats->Cycles()[1];
  for (uint32_t s = cycle.firstStep; s <= cycle.lastStep; ++s)
    for (uint32_t p = m_stats->Steps()[s].startPos; p <= m_stats->Steps()[s].endPos; ++p) {
      const auto texts = Texts(2, p);
      expected += texts[static_cast<size_t>(last)] + L"\t" + texts[3] + L"\t\r\n";
    }
  EXPECT_EQ(CopyColumnsText(m_input, 2, marked), expected);
}

TEST_F(GridCopyTest, RowsOfTwoLayersTakeTheFirstRowsTitles)
{
  LayerCopyColumns columns;
  columns[0] = {{L"Cycle", 0}, {L"Charge", 1}};
  columns[1] = {{L"Step", 1}};
  columns[2] = {{L"Record", 0}, {L"Voltage", 3}};
  const StepStatRecord& step = m_stats->Steps()[1];
  const StepStatRecord& first = m_stats->Steps()[0];
  // Selected out of order: the step row, a middle record, the cycle row, a bad path.
  const std::wstring text = CopyRowsText(m_input, {{0, 1}, {0, 0, 0, 4}, {0}, {9, 9}}, columns);
  const auto cycleTexts = Texts(0, 0);
  const auto stepTexts = Texts(1, step.index);
  const auto recordTexts = Texts(2, first.startPos + 5);
  EXPECT_EQ(text, L"Cycle\tCharge\t\r\n" + cycleTexts[0] + L"\t" + cycleTexts[1] + L"\t\r\n" +
                      recordTexts[0] + L"\t" + recordTexts[3] + L"\t\r\n" + stepTexts[1] +
                      L"\t\r\n");
  // A first record path (depth 3) and nothing selected.
  EXPECT_EQ(CopyRowsText(m_input, {{0, 1, 1}}, columns), L"Record\tVoltage\t\r\n" +
                                                             Texts(2, step.endPos)[0] + L"\t" +
                                                             Texts(2, step.endPos)[3] + L"\t\r\n");
  EXPECT_TRUE(CopyRowsText(m_input, {}, columns).empty());
}

// A barcode the file holds with a TAB and a line break, and a title (a variable's name from the
// file) with a TAB: each stays one cell, in the clipboard's bytes as in the wide text, so that
// the line keeps its cells and the text its lines.
TEST_F(GridCopyTest, AFileTextWithATabOrLineBreakStaysInItsCell)
{
  auto source = std::make_shared<GridRowSource>(*m_source);
  source->barcode = L"AB\tCD\r\nEF";
  GridCopyJob job;
  job.source = source;
  job.lastCycle = 1;
  job.layer = 0;
  job.marked = {{L"Barcode", 1}, {L"T\t1", 0}};
  const std::wstring expected = L"Barcode\tT 1\t\r\nAB CD  EF\t1\t\r\nAB CD  EF\t2\t\r\n";
  EXPECT_EQ(CopyJobText(job), expected);
  EXPECT_EQ(RunCopyJob(job), platform::WideToGbk(expected));
  // Row mode: the selected cycle row with all the columns of its layer.
  job.marked.clear();
  job.paths = {{1}};
  job.columns[0] = {{L"Cycle", 0}, {L"Barcode", 1}};
  EXPECT_EQ(CopyJobText(job), L"Cycle\tBarcode\t\r\n2\tAB CD  EF\t\r\n");
}

// A job over every cycle of a file of a few progress reports of records.
class GridCopyJobTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(file.Written());
    ASSERT_TRUE(cache.Open(platform::Utf8ToWide(file.Path())));
    stats = std::make_unique<CDataStatistics>(&cache);
    ASSERT_EQ(stats->Create(), 1);
    job.source = GridRowSource::FromCache(cache, *stats);
    ASSERT_NE(job.source, nullptr);
    job.lastCycle = static_cast<int32_t>(stats->Cycles().size()) - 1;
  }

  static constexpr uint64_t records = 3 * kCopyProgressRows + 100;
  testsupport::ProceduralFile file{"grid_copy_job", {records, 12, true}};
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
  GridCopyJob job;
};

// A copy job as the window's worker runs it: the clipboard's bytes of the same text the grid's
// copy makes, the progress of every row over the rows of the job, and a stop that leaves nothing.
TEST_F(GridCopyJobTest, GivesTheClipboardBytesOfTheCopyAndStopsWhenAsked)
{
  CGridRowReader reader(job.source);
  const GridCopyInput input = InputOfJob(job, reader);

  struct Case {
    const char* what;
    int layer;
    std::vector<CopyColumn> marked;
    std::vector<NS_ZEQ_LIST::FoldPath> paths;
    uint64_t rows;
  };
  const Case cases[] = {
      {"record columns, titles in Chinese", 2, {{L"电压(V)", 3}, {L"电流", 4}}, {}, records},
      {"step columns", 1, {{L"工步", 1}}, {}, stats->Steps().size()},
      {"selected rows", -1, {}, {{0}, {0, 1}, {0, 1, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    job.layer = c.layer;
    job.marked = c.marked;
    job.paths = c.paths;
    job.columns[0] = {{L"循环", 0}};
    job.columns[1] = {{L"工步", 1}};
    job.columns[2] = {{L"Record", 0}, {L"Voltage", 3}};
    const std::wstring wide = c.marked.empty() ? CopyRowsText(input, c.paths, job.columns)
                                               : CopyColumnsText(input, c.layer, c.marked);
    ASSERT_GT(wide.size(), 20u);
    EXPECT_EQ(CopyJobText(job), wide);
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    const std::optional<std::string> gbk = RunCopyJob(job, [&](uint64_t done, uint64_t total) {
      reports.emplace_back(done, total);
      return true;
    });
    ASSERT_TRUE(gbk.has_value());
    EXPECT_TRUE(*gbk == platform::WideToGbk(wide));
    for (size_t k = 0; k < reports.size(); ++k)
      EXPECT_EQ(reports[k], std::make_pair((k + 1) * kCopyProgressRows, c.rows));
    EXPECT_EQ(reports.size(), c.rows / kCopyProgressRows);
  }

  // Stopped at its second report: no text at all.
  job.layer = 2;
  job.marked = cases[0].marked;
  uint64_t asked = 0;
  EXPECT_FALSE(RunCopyJob(job, [&](uint64_t, uint64_t) { return ++asked < 2; }).has_value());
  EXPECT_EQ(asked, 2u);
}

// The clipboard text has a bound: a copy whose text fits it is made whole, one whose text would
// pass it by a byte ends without a text and says it was too large (column and row mode alike),
// where the copy of every column of a long test grew until the memory ran out and the program
// ended.
TEST_F(GridCopyJobTest, ATextPastTheBoundEndsTheCopyWithoutText)
{
  struct Case {
    const char* what;
    int layer;
    std::vector<CopyColumn> marked;
    std::vector<NS_ZEQ_LIST::FoldPath> paths;
  };
  const Case cases[] = {
      {"record columns", 2, {{L"电压(V)", 3}, {L"电流", 4}}, {}},
      {"selected rows", -1, {}, {{0}, {0, 1}, {0, 1, 0}}},
  };
  job.columns[0] = {{L"循环", 0}};
  job.columns[1] = {{L"工步", 1}};
  job.columns[2] = {{L"Record", 0}, {L"Voltage", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    job.layer = c.layer;
    job.marked = c.marked;
    job.paths = c.paths;
    job.maxBytes = kMaxCopyBytes;
    bool tooLarge = true;
    const std::optional<std::string> whole = RunCopyJob(job, {}, &tooLarge);
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(tooLarge);
    ASSERT_GT(whole->size(), 20u);
    const struct {
      uint64_t limit;
      bool made;
    } bounds[] = {{whole->size(), true}, {whole->size() - 1, false}, {10, false}};
    for (const auto& b : bounds) {
      SCOPED_TRACE(b.limit);
      job.maxBytes = b.limit;
      tooLarge = !b.made;
      const std::optional<std::string> text = RunCopyJob(
          job, [](uint64_t, uint64_t) { return true; }, &tooLarge);
      EXPECT_EQ(text.has_value(), b.made);
      if (text) {
        EXPECT_TRUE(*text == *whole);
      }
      EXPECT_EQ(tooLarge, !b.made);
    }
  }
}

TEST_F(GridCopyJobTest, AFileCutShortDuringTheCopyGivesNoText)
{
  // The test system cuts the file to its first 5,000 records at the copy's first report (4,096
  // records read): the copy of a record column gives no text, where it gave the rows after the
  // cut as lines of empty cells, and the file tells that it lost records (the window says so and
  // loads it again). A row copy of a record past the cut gives none either.
  job.layer = 2;
  job.marked = {{L"电压(V)", 3}, {L"电流", 4}};
  const RecordFile& region = *job.source->records;
  const uint64_t cut = region.RegionStart() + 5000 * uint64_t{region.RecordLength()};
  EXPECT_FALSE(RunCopyJob(job, [&](uint64_t done, uint64_t) {
                 if (done == kCopyProgressRows)
                   std::filesystem::resize_file(file.Path(), cut);
                 return true;
               }).has_value());
  EXPECT_TRUE(region.LostRecords());

  // The last record of the first step that starts past the cut, selected as a row.
  const auto& steps = stats->Steps();
  const auto past = std::find_if(steps.begin(), steps.end(),
                                 [](const StepStatRecord& s) { return s.startPos > 5000; });
  ASSERT_NE(past, steps.end());
  const unsigned cycle = stats->Index()->FindCycleOfStep(past->index);
  job.marked.clear();
  job.columns[2] = {{L"Record", 0}, {L"Voltage", 3}};
  job.paths = {{static_cast<int>(cycle),
                static_cast<int>(past->index - stats->Cycles()[cycle].firstStep), 1}};
  EXPECT_EQ(CopyJobText(job), L"");
  EXPECT_FALSE(RunCopyJob(job).has_value());
}

}  // namespace
}  // namespace gridview
