#include "program/reports/general_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reports;

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring Wide(const std::string& utf8)
{
  return platform::Utf8ToWide(utf8);
}

// Runs a python script over a file and gives what it prints.
std::string Python(const testsupport::TempDir& dir, const std::string& script,
                   const std::string& file)
{
  const std::string path = dir.Write("check.py", script);
  return testsupport::RunCommand("/usr/bin/python3 " + path + " '" + file + "' 2>&1");
}

// Rows of a made-up layout: one cycle, one step and one record whose cells read "c<k>",
// "s<k>" and "r<k>", under titles "C<k>", "S<k>" and "R<k>".
class WideRows : public IReportRows {
public:
  WideRows(size_t stepCells, size_t recordCells)
  {
    const size_t counts[3] = {24, stepCells, recordCells};
    const wchar_t* names[3] = {L"c", L"s", L"r"};
    for (int layer = 0; layer < 3; ++layer) {
      for (size_t k = 0; k < counts[layer]; ++k) {
        m_cells[layer].push_back(names[layer] + std::to_wstring(k));
        m_titles[layer].push_back(std::wstring(1, wchar_t(std::towupper(names[layer][0]))) +
                                  std::to_wstring(k));
      }
    }
  }
  const Texts& Titles(int layer) const override { return m_titles[layer]; }
  uint64_t RowCount() const override { return 3; }
  bool Walk(const Visit& visit) override
  {
    for (int layer = 0; layer < 3; ++layer)
      if (!visit(layer, m_cells[layer]))
        return false;
    return true;
  }

private:
  Texts m_titles[3];
  Texts m_cells[3];
};

using reporttest::CountingPrompt;
using reporttest::StoppingSink;

TEST(GeneralReportSheets, RowsOfMoreCellsGoOnInFurtherSheetsOf250)
{
  const struct {
    size_t cells;
    size_t sheets;
  } cases[] = {{8, 1}, {225, 1}, {226, 2}, {475, 2}, {476, 3}, {1225, 5}, {1226, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(SheetsForCells(c.cells), c.sheets) << c.cells;
  EXPECT_EQ(SheetWindow(0), (std::pair<size_t, size_t>{0, 225}));
  EXPECT_EQ(SheetWindow(1), (std::pair<size_t, size_t>{225, 475}));
  EXPECT_EQ(SheetWindow(5), (std::pair<size_t, size_t>{1225, 1475}));
}

TEST(GeneralReportSheets, WideLayoutsSpreadEveryCellOverTheSheets)
{
  testsupport::TempDir dir("general");
  // n variable columns and g auxiliary channels (voltage and temperature each): a step row has
  // n + 31 + 4g cells, a record row n + 8 + 2g. The printout: the sheets, then per further
  // sheet its step title in B2, its first and last step cells of row 5 and its first record
  // cell in C6.
  const struct {
    int n;
    int g;
    const char* printed;
  } cases[] = {
      {200, 0, "Sheet1 Sheet2\ns225 s230 None\n"},
      {0, 48, "Sheet1\n"},
      {0, 49, "Sheet1 Sheet2\ns225 s226 None\n"},
      {0, 53, "Sheet1 Sheet2\ns225 s242 None\n"},  // 4g + 10 < 225 would lose s225-s242
      {0, 54, "Sheet1 Sheet2\ns225 s246 None\n"},
      {0, 117, "Sheet1 Sheet2 Sheet3\ns225 s474 r225\ns475 s498 None\n"},
  };
  const std::string script =
      "import openpyxl,sys\n"
      "wb=openpyxl.load_workbook(sys.argv[1])\n"
      "print(' '.join(wb.sheetnames))\n"
      "for ws in wb.worksheets[1:]:\n"
      "  row=[c.value for c in ws[5] if c.value is not None]\n"
      "  assert ws['B2'].value=='S'+row[0][1:] and ws['A4'].fill.fgColor.rgb=='FFFFC8FF'\n"
      "  print(row[0], row[-1], ws['C6'].value)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g);
    WideRows rows(size_t(c.n + 31 + 4 * c.g), size_t(c.n + 8 + 2 * c.g));
    CReportGeneral writer;
    writer.SetPaths(L"", Wide(dir.Path()), L"wide.xlsx");
    ASSERT_TRUE(writer.Run(rows, {}));
    EXPECT_EQ(Python(dir, script, dir.Path() + "wide.xlsx"), c.printed);
    std::filesystem::remove(dir.Path() + "wide.xlsx");
  }
}

TEST(GeneralReportPdf, NoOutputPathFailsTheExport)
{
  testsupport::TempDir dir("generalpdf");
  const struct {
    std::wstring folder;
    int errors;  // the box "导出基本信息失败" without a folder; the tables are still drawn
  } cases[] = {{L"", 1}, {Wide(dir.Path()) + L"missing", 0}};
  for (const auto& c : cases) {
    WideRows rows(31, 8);
    CountingPrompt prompt(true);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nFormat = kFormatPdf;
    writer.SetPaths(L"", c.folder, L"r.pdf");
    EXPECT_FALSE(writer.Run(rows, {}));
    EXPECT_EQ(prompt.errors, c.errors);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The report fixture opened as the export dialog finds it.
class GeneralReport : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, 2));
    ASSERT_TRUE(m_cache.Open(Wide(m_file)));
    m_statistics = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_statistics->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_statistics.get(), &m_context);
  }

  testsupport::TempDir m_dir{"general"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
};

TEST_F(GeneralReport, RefusesNullAccessAndUnknownFormat)
{
  CReportGeneral writer;
  writer.SetPaths(L"", Wide(m_dir.Path()), L"r.txt");
  writer.m_nFormat = kFormatText;
  EXPECT_FALSE(writer.DoReport(nullptr, nullptr, nullptr));
  writer.m_nFormat = 3;
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "r.txt"));
}

TEST_F(GeneralReport, AFullDiskFailsTheTextForm)
{
  std::filesystem::create_symlink("/dev/full", m_dir.Path() + "full.txt");
  CountingPrompt prompt(true);  // "replace the existing file?" Yes
  CReportGeneral writer;
  writer.SetOwnerWnd(&prompt);
  writer.m_nFormat = kFormatText;
  writer.SetPaths(L"", Wide(m_dir.Path()), L"full.txt");
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(prompt.questions, 1);
}

TEST_F(GeneralReport, AStopKeepsExactlyTheRowsBeforeIt)
{
  // Rows of the walk: cycle 1, its charge step, then its records at 08:00:00, 08:00:30, ...
  // A stop set at the 5th step (the third record) keeps five rows under the heads.
  constexpr int kStopAt = 5;
  const std::string kept = "2021-09-16_08:01:00.000";
  const std::string lost = "2021-09-16_08:01:30.000";
  const struct {
    ReportFormat format;
    const char* name;
  } forms[] = {{kFormatText, "stop.txt"}, {kFormatWorkbook, "stop.xlsx"}, {kFormatPdf, "stop.pdf"}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    CReportGeneral writer;
    StoppingSink sink(writer, kStopAt);
    writer.m_pProgressWnd = &sink;
    writer.m_nFormat = f.format;
    writer.SetPaths(L"", Wide(m_dir.Path()), Wide(f.name));
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    const std::string path = m_dir.Path() + f.name;
    std::string text;
    if (f.format == kFormatText) {
      text = ReadAll(path);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + kStopAt);
      for (char& ch : text)
        ch = ch == ' ' ? '_' : ch;
    } else if (f.format == kFormatWorkbook) {
      text = Python(m_dir,
                    "import openpyxl,sys\n"
                    "ws=openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                    "print(ws.max_row)\n"
                    "print([c.value for c in ws['N']])\n",
                    path);
      EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(3 + kStopAt));
    } else {
      text = testsupport::RunCommand("pdftotext -enc UTF-8 '" + path +
                                     "' - | /usr/bin/python3 -c \"import sys,unicodedata; "
                                     "sys.stdout.write(unicodedata.normalize('NFKC', "
                                     "sys.stdin.read()))\"");
    }
    EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_EQ(text.find(lost), std::string::npos) << text;
  }
}

TEST_F(GeneralReport, FullSheetsContinueAndTheEleventhAsksOnce)
{
  // Four rows a sheet: the heads and one row. The 26 rows of the fixture fill 26 sheets.
  const struct {
    bool yes;
    std::vector<std::pair<const char*, int>> sheets;  // workbook and its sheet count
  } cases[] = {
      {true, {{"report.xlsx", 11}, {"report_1.xlsx", 11}, {"report_2.xlsx", 6}}},
      {false, {{"report.xlsx", 26}}},
  };
  const std::string script =
      "import openpyxl,sys\n"
      "wb=openpyxl.load_workbook(sys.argv[1])\n"
      "ws=wb.worksheets[-1]\n"
      "print(len(wb.sheetnames), ws['A1'].value, ws['A4'].value)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yes);
    testsupport::TempDir dir("continued");
    ContinuationAnswer answer;  // the application's, for the program run
    for (int run = 0; run < 2; ++run) {
      CountingPrompt prompt(c.yes);
      CReportGeneral writer;
      writer.SetOwnerWnd(&prompt);
      writer.m_pContinuation = &answer;
      writer.m_nSheetRows = 4;
      writer.SetPaths(L"", Wide(dir.Path()), L"report.xlsx");
      for (const auto& [name, sheets] : c.sheets)
        std::filesystem::remove(dir.Path() + name);
      ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
      EXPECT_EQ(prompt.questions, run == 0 ? 1 : 0);  // the answer stands for the program run
      for (size_t k = 0; k < c.sheets.size(); ++k) {
        const std::string out = Python(dir, script, dir.Path() + c.sheets[k].first);
        EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(c.sheets[k].second)) << out;
        // A workbook left behind ends in the note sheet naming its continuation.
        if (k + 1 < c.sheets.size()) {
          EXPECT_NE(out.find(c.sheets[k + 1].first), std::string::npos) << out;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The text form over other files: the cells of each row follow the file's layout, and the walk
// takes every readable record (the grid fixture's region ends in half a record).
TEST(GeneralReportText, RowsFollowTheLayoutOfTheFile)
{
  setenv("TZ", "UTC", 1);
  tzset();
  testsupport::TempDir dir("generaltext");
  const std::string file = dir.Path() + "test.qdr";
  const struct {
    int aux;  // -1: the grid fixture
    size_t lines;
    size_t stepCells;
    size_t recordCells;
  } cases[] = {
      {0, 3 + 2 + 6 + 18, 4 + 31, 4 + 8},
      {2, 3 + 2 + 6 + 18, 4 + 31 + 4 * 2, 4 + 8 + 2 * 2},
      {12, 3 + 2 + 6 + 18, 4 + 31 + 4 * 12, 4 + 8 + 2 * 12},
      {-1, 3 + 3 + 18 + 139, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aux);
    ASSERT_TRUE(c.aux < 0 ? testsupport::WriteGridFixture(file)
                          : reporttest::WriteReportFixture(file, c.aux));
    CDataCache cache;
    ASSERT_TRUE(cache.Open(Wide(file)));
    CDataStatistics statistics(&cache);
    ASSERT_EQ(statistics.Create(), 1);
    const GridContext context;
    CGridDataAccess access(&cache, &statistics, &context);
    CReportGeneral writer;
    writer.m_nFormat = kFormatText;
    writer.SetPaths(L"", Wide(dir.Path()), L"rows.txt");
    ASSERT_TRUE(writer.DoReport(&access, nullptr, nullptr));
    const std::string text = ReadAll(dir.Path() + "rows.txt");
    std::filesystem::remove(dir.Path() + "rows.txt");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(lines.size(), c.lines);
    if (c.aux < 0)
      continue;
    // Line 5 is the first step row ("\t\t" then cells each ended by two TABs but the second),
    // line 6 its first record ("\t\t\t\t" then cells each ended by two TABs).
    const auto cells = [](const std::string& line, size_t indent) {
      return (std::count(line.begin(), line.end(), '\t') - indent + 1) / 2;
    };
    EXPECT_EQ(cells(lines[4], 2), c.stepCells);
    EXPECT_EQ(cells(lines[5], 4), c.recordCells);
  }
}

}  // namespace
