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
#include "platform/base/file_io.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/run_command.h"
#include "tests/support/small_tmpfs.h"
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
    int errors;  // without a folder the box "导出基本信息失败"; a missing one is named
  } cases[] = {{L"", 1}, {Wide(dir.Path()) + L"missing", 1}};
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
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, Fixture()));
    ASSERT_TRUE(m_cache.Open(Wide(m_file)));
    m_statistics = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_statistics->Create(), 1);
    m_access = std::make_unique<CGridDataAccess>(&m_cache, m_statistics.get(), &m_context);
  }
  // The fixture file: two auxiliary channels.
  virtual reporttest::ReportFixtureDesc Fixture() const
  {
    reporttest::ReportFixtureDesc desc;
    desc.aux = 2;
    return desc;
  }

  testsupport::TempDir m_dir{"general"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_statistics;
  const GridContext m_context;
  std::unique_ptr<CGridDataAccess> m_access;
};

// A barcode from the file that holds a TAB and line breaks.
class BarcodeGeneralReport : public GeneralReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc = GeneralReport::Fixture();
    desc.barcode = "AB\tCD\r\nEF";
    return desc;
  }
};

// The barcode stays in its cell of the cycle rows: the text file keeps its lines and each cycle
// line its 24 cells, the workbook its rows.
TEST_F(BarcodeGeneralReport, TheBarcodeStaysInItsCellOfTheTextAndTheWorkbook)
{
  for (int format : {kFormatText, kFormatWorkbook}) {
    SCOPED_TRACE(format);
    CReportGeneral writer;
    writer.m_nFormat = format;
    const std::string name = format == kFormatText ? "rows.txt" : "rows.xlsx";
    writer.SetPaths(L"", Wide(m_dir.Path()), Wide(name));
    ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
    if (format == kFormatText) {
      const std::string text = ReadAll(m_dir.Path() + name);
      std::vector<std::string> lines;
      for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
      ASSERT_EQ(lines.size(), 3u + 2 + 6 + 18);
      // Line 4 is the first cycle row: 24 cells, each ended by two TABs.
      EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), '\t'), 2 * 24);
      EXPECT_EQ(lines[3].substr(0, 14), "1\t\tAB CD  EF\t\t");
    } else {
      // Row 4 is the first cycle row, row 5 its first step; B4 the barcode, X4 the last cell.
      EXPECT_EQ(Python(m_dir,
                       "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                       "print(ws.max_row, repr(ws['B4'].value), ws['X4'].value is None,"
                       " ws['Y4'].value, ws['A5'].value, ws['B5'].value)\n",
                       m_dir.Path() + name),
                "29 'AB CD  EF' False None None 1\n");
    }
  }
}

// A scanned barcode that begins with zeros, as many cells' labels do.
class ZeroBarcodeGeneralReport : public GeneralReport {
protected:
  reporttest::ReportFixtureDesc Fixture() const override
  {
    reporttest::ReportFixtureDesc desc = GeneralReport::Fixture();
    desc.barcode = "0012300";
    return desc;
  }
};

// The barcode of the cycle rows is a code, not a number: the workbook keeps its leading zeros,
// while the cycle number beside it and the step row's cycle id below it stay numbers.
TEST_F(ZeroBarcodeGeneralReport, TheWorkbookKeepsTheBarcodesLeadingZeros)
{
  CReportGeneral writer;
  writer.m_nFormat = kFormatWorkbook;
  writer.SetPaths(L"", Wide(m_dir.Path()), L"zeros.xlsx");
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(Python(m_dir,
                   "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                   "print(repr(ws['A4'].value), repr(ws['B4'].value), repr(ws['B5'].value))\n",
                   m_dir.Path() + "zeros.xlsx"),
            "1 '0012300' 1\n");
}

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

constexpr struct {
  ReportFormat format;
  const char* name;
} kForms[] = {{kFormatText, "r.txt"}, {kFormatWorkbook, "r.xlsx"}, {kFormatPdf, "r.pdf"}};

TEST_F(GeneralReport, AFailedWriteSaysWhyAndLeavesNoFile)
{
  platform::MemoryFiles files;
  files.FailAt(platform::FileOp::kWrite, 1, true);
  CountingPrompt prompt(true);
  CReportGeneral writer;
  writer.SetOwnerWnd(&prompt);
  writer.m_pFiles = &files;
  writer.m_nFormat = kFormatText;
  writer.SetPaths(L"", Wide(m_dir.Path()), L"full.txt");
  EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
  EXPECT_EQ(prompt.errors, 1);
  EXPECT_NE(prompt.lastError.find(L"导出失败："), std::wstring::npos);
  EXPECT_TRUE(files.Paths().empty());

  // A file where the folder should be: every form says so before it writes a row.
  const std::string notFolder = m_dir.Path() + "plain";
  std::ofstream(notFolder) << "x";
  for (const auto& f : kForms) {
    CountingPrompt said(true);
    CReportGeneral form;
    form.SetOwnerWnd(&said);
    form.m_nFormat = f.format;
    form.SetPaths(L"", Wide(notFolder), Wide(f.name));
    EXPECT_FALSE(form.DoReport(m_access.get(), nullptr, nullptr)) << f.name;
    EXPECT_NE(said.lastError.find(L"路径不是文件夹"), std::wstring::npos) << f.name;
  }
  // A folder where the file should be: named as such (not asked about as a file to replace),
  // and left as it was.
  for (const auto& f : kForms) {
    std::filesystem::create_directories(m_dir.Path() + f.name + "/inside");
    CountingPrompt said(true);
    CReportGeneral form;
    form.SetOwnerWnd(&said);
    form.m_nFormat = f.format;
    form.SetPaths(L"", Wide(m_dir.Path()), Wide(f.name));
    EXPECT_FALSE(form.DoReport(m_access.get(), nullptr, nullptr)) << f.name;
    EXPECT_EQ(said.errors, 1) << f.name;
    EXPECT_EQ(said.questions, 0) << f.name;
    EXPECT_NE(said.lastError.find(L"已有同名的文件夹"), std::wstring::npos) << f.name;
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path() + f.name + "/inside")) << f.name;
  }
}

// A Chinese name of 80 characters is 240 bytes and fits a folder that takes names of 255 bytes;
// its hidden temporary name beside it would not, unshortened. Every form writes the file under
// that name; a name of 90 characters (270 bytes) is refused before a row, saying so.
TEST_F(GeneralReport, ALongChineseNameThatTheFolderTakesIsWritten)
{
  std::wstring fits(80, L'电');
  std::wstring tooLong(90, L'电');
  for (const auto& f : kForms) {
    SCOPED_TRACE(f.name);
    const std::wstring extension = Wide(f.name).substr(1);  // ".txt", ".xlsx", ".pdf"
    CountingPrompt prompt(true);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nFormat = f.format;
    writer.SetPaths(L"", Wide(m_dir.Path()), fits + extension);
    EXPECT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr))
        << platform::WideToUtf8(prompt.lastError);
    EXPECT_GT(std::filesystem::file_size(m_dir.Path() + platform::WideToUtf8(fits + extension)),
              0u);

    CountingPrompt refused(true);
    CReportGeneral longer;
    longer.SetOwnerWnd(&refused);
    longer.m_nFormat = f.format;
    longer.SetPaths(L"", Wide(m_dir.Path()), tooLong + extension);
    EXPECT_FALSE(longer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_NE(refused.lastError.find(L"文件名太长"), std::wstring::npos)
        << platform::WideToUtf8(refused.lastError);
  }
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()),
            "cell.qdr " + platform::WideToUtf8(fits) + ".pdf " + platform::WideToUtf8(fits) +
                ".txt " + platform::WideToUtf8(fits) + ".xlsx ");
}

// A small file system of its own, in a child process of any user (a mount namespace of its own):
// a full one and a read-only one (root may write anywhere else).
// A workbook's temporary folder (TMPDIR) that takes no file is named as such, with its cause,
// before the export does its work; the output folder, which is fine, is not blamed.
TEST_F(GeneralReport, ATemporaryFolderThatTakesNoFileIsNamed)
{
  const std::string out = m_dir.Path() + "out";
  std::filesystem::create_directories(out);
  const auto workbook = [&](const std::string& temp, const wchar_t* cause) {
    SCOPED_TRACE(temp);
    const char* kept = std::getenv("TMPDIR");
    const std::string previous = kept ? kept : "";
    setenv("TMPDIR", temp.c_str(), 1);
    CountingPrompt prompt(true);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nFormat = kFormatWorkbook;
    writer.SetPaths(L"", Wide(out), L"r.xlsx");
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    if (kept)
      setenv("TMPDIR", previous.c_str(), 1);
    else
      unsetenv("TMPDIR");
    EXPECT_NE(prompt.lastError.find(L"导出失败：临时文件夹不可用：" + Wide(temp) + L"（" + cause +
                                    L"）"),
              std::wstring::npos)
        << platform::WideToUtf8(prompt.lastError);
    EXPECT_EQ(prompt.errors, 1) << "one box, with the cause";
    EXPECT_EQ(reporttest::FolderNames(out), "");
    return ::testing::Test::HasFailure() ? 1 : 0;
  };
  const std::string file = m_dir.Path() + "a-file";
  std::ofstream(file) << "x";
  workbook(m_dir.Path() + "none", L"文件夹不存在");
  workbook(file, L"路径不是文件夹");
  const std::string readOnly = m_dir.Path() + "read-only";
  std::filesystem::create_directories(readOnly);
  const int code = testsupport::RunWithRefusingFolder(
      readOnly, testsupport::RefusingFolder::kReadOnly, [] {},
      [&] { return workbook(readOnly, L"没有写入此文件夹的权限"); });
  EXPECT_NE(code, testsupport::kFolderNotPrepared) << "the folder could not be made read-only";
  EXPECT_EQ(code, 0);
}

TEST_F(GeneralReport, AFullDiskOrAReadOnlyFolderSaysWhyAndKeepsTheOldFile)
{
  using testsupport::RefusingFolder;
  const struct {
    const char* name;
    RefusingFolder kind;
    const wchar_t* reason;
  } cases[] = {{"full", RefusingFolder::kFull, L"磁盘空间不足"},
               {"read-only", RefusingFolder::kReadOnly, L"没有写入此文件夹的权限"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mount = m_dir.Path() + c.name;
    std::filesystem::create_directories(mount);
    const auto writeOld = [&] {
      for (const auto& f : kForms)
        std::ofstream(mount + "/" + f.name) << "old";
    };
    const int code = testsupport::RunWithRefusingFolder(mount, c.kind, writeOld, [&] {
      for (const auto& f : kForms) {
        SCOPED_TRACE(f.name);
        CountingPrompt prompt(true);  // "replace the existing file?" Yes
        CReportGeneral writer;
        writer.SetOwnerWnd(&prompt);
        writer.m_nFormat = f.format;
        writer.SetPaths(L"", Wide(mount), Wide(f.name));
        EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
        EXPECT_NE(prompt.lastError.find(c.reason), std::wstring::npos)
            << platform::WideToUtf8(prompt.lastError);
        EXPECT_EQ(prompt.errors, 1) << "one box, with the cause";
        EXPECT_EQ(ReadAll(mount + "/" + f.name), "old");
      }
      EXPECT_EQ(reporttest::FolderNames(mount), c.kind == RefusingFolder::kFull
                                                    ? "filler r.pdf r.txt r.xlsx "
                                                    : "r.pdf r.txt r.xlsx ");
      // The child's failures were printed where they happened; the code carries them over.
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_NE(code, testsupport::kFolderNotPrepared)
        << "the small folder could not be filled or made read-only";
    EXPECT_EQ(code, 0);
  }
}

// A backslash of the name ends a folder where the form is written (sub\r.txt goes to
// sub/r.txt): the file it would replace there is asked about, and No leaves it as it was.
TEST_F(GeneralReport, ANameThatEndsAFolderAsksBeforeItReplacesTheFileThere)
{
  std::filesystem::create_directories(m_dir.Path() + "sub");
  for (const auto& f : kForms) {
    if (f.format == kFormatPdf)
      continue;  // the export dialog refuses a taken name before a PDF starts
    SCOPED_TRACE(f.name);
    const std::string path = m_dir.Path() + "sub/" + f.name;
    std::ofstream(path) << "old";
    CountingPrompt prompt(false);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nFormat = f.format;
    writer.SetPaths(L"", Wide(m_dir.Path()), L"sub\\" + Wide(f.name));
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_GE(prompt.questions, 1);
    EXPECT_TRUE(ReadAll(path) == "old") << "the file there was replaced";
  }
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path() + "sub"), "r.txt r.xlsx ");
}

// Writes a file under a name at the first progress step: another export of that name (another
// test window's, another user's) that ends while this one runs.
struct NameTakingSink : reports::IReportProgressSink {
  explicit NameTakingSink(std::string path) : m_path(std::move(path)) {}
  void OnProgress(int, int) override
  {
    if (!std::filesystem::exists(m_path))
      std::ofstream(m_path) << "other";
  }
  std::string m_path;
};

TEST_F(GeneralReport, ANameAnotherExportTookMeanwhileIsNotReplaced)
{
  // The name was free when the export began and was never asked about: the file that came
  // under it meanwhile stays, the export fails saying so and leaves no file of its own.
  for (const auto& f : kForms) {
    if (f.format == kFormatWorkbook)
      continue;  // the workbook writer saves through its own temporary file
    SCOPED_TRACE(f.name);
    const std::string path = m_dir.Path() + f.name;
    CountingPrompt prompt(true);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    NameTakingSink sink(path);
    writer.m_pProgressWnd = &sink;
    writer.m_nFormat = f.format;
    writer.SetPaths(L"", Wide(m_dir.Path()), Wide(f.name));
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    EXPECT_TRUE(ReadAll(path) == "other") << "the other export's file was replaced";
    EXPECT_NE(prompt.lastError.find(L"导出期间已有同名文件写入"), std::wstring::npos)
        << platform::WideToUtf8(prompt.lastError);
    std::filesystem::remove(path);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
  }
}

TEST_F(GeneralReport, AStopOrAFileCutShortLeavesNoFileAndTheOldOneStands)
{
  // A stop half way (the 13th of the 26 rows): no form writes a file, the file already there
  // stays, nothing is said. The test system cutting the file to its first two records after the
  // first cycle and step rows (before a record was read) ends every form at the third record in
  // the same way (no rows of empty cells, no "done"), and that is said once, naming the file and
  // that record.
  constexpr int kStopAt = 13;
  const std::string whole = ReadAll(m_file);
  const uint64_t cut = reporttest::SizeKeeping(*m_access, 2);
  for (const bool cutShort : {false, true}) {
    for (const auto& f : kForms) {
      SCOPED_TRACE(std::string(f.name) + (cutShort ? " cut short" : " stopped"));
      const std::string path = m_dir.Path() + f.name;
      std::ofstream(path) << "old";
      CountingPrompt prompt(true);
      CReportGeneral writer;
      writer.SetOwnerWnd(&prompt);
      StoppingSink stopping(writer, kStopAt);
      reporttest::CuttingSink cutting(m_file, cut, 2);
      writer.m_pProgressWnd = cutShort ? static_cast<IReportProgressSink*>(&cutting) : &stopping;
      writer.m_nFormat = f.format;
      writer.SetPaths(L"", Wide(m_dir.Path()), Wide(f.name));
      EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
      if (cutShort)
        reporttest::ExpectToldCutShort(prompt, m_file, 3);
      else
        EXPECT_EQ(prompt.errors, 0);
      EXPECT_EQ(ReadAll(path), "old");
      std::filesystem::remove(path);
      EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
      std::ofstream(m_file, std::ios::binary | std::ios::trunc) << whole;
    }
  }
}

// A continued workbook's name holds the user's file: whether the user keeps it (No to replacing
// it, Yes to the other name) or lets the first workbook replace it (Yes), it is there as it was
// when the export then stops; only the workbook the export wrote goes.
TEST_F(GeneralReport, AStoppedContinuationLeavesTheUsersFileAsItWas)
{
  struct ScriptedPrompt : NS_ZEQ::IExcelPrompt {
    explicit ScriptedPrompt(std::vector<bool> a) : answers(std::move(a)) {}
    bool AskYesNo(const std::wstring& text, const std::wstring&) override
    {
      asked.push_back(text);
      return asked.size() <= answers.size() && answers[asked.size() - 1];
    }
    void ShowError(const std::wstring&, const std::wstring&) override { ++errors; }
    std::vector<bool> answers;
    std::vector<std::wstring> asked;
    int errors = 0;
  };
  const struct {
    const char* name;
    std::vector<bool> answers;  // go on in a new workbook, replace report.xlsx, the other name
  } cases[] = {{"kept under the other name", {true, false, true}}, {"replaced", {true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = m_dir.Path() + "report.xlsx";
    std::ofstream(kept) << "old";
    ScriptedPrompt prompt(c.answers);
    CReportGeneral writer;
    writer.SetOwnerWnd(&prompt);
    writer.m_nSheetRows = 4;        // the heads and one row: the 26 rows fill 26 sheets
    StoppingSink sink(writer, 20);  // after the first workbook is left behind at the 11th sheet
    writer.m_pProgressWnd = &sink;
    writer.SetPaths(L"", Wide(m_dir.Path()), L"report.xlsx");
    EXPECT_FALSE(writer.DoReport(m_access.get(), nullptr, nullptr));
    ASSERT_EQ(prompt.asked.size(), c.answers.size());
    if (c.answers.size() == 3) {
      EXPECT_NE(prompt.asked[2].find(L"report_New.xlsx"), std::wstring::npos);
    }
    EXPECT_TRUE(ReadAll(kept) == "old") << "the user's file is gone";
    EXPECT_EQ(prompt.errors, 0);
    std::filesystem::remove(kept);
    EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
  }
}

TEST_F(GeneralReport, PdfCellsStayOnThePageAndOffTheirNeighbours)
{
  // The fixture's step rows hold 60 cells: they go on in further bands. No word runs past the page
  // frame (x 565.3) and no two words of a line overlap; the record times stand whole.
  CReportGeneral writer;
  writer.m_nFormat = kFormatPdf;
  writer.SetPaths(L"", Wide(m_dir.Path()), L"wide.pdf");
  ASSERT_TRUE(writer.DoReport(m_access.get(), nullptr, nullptr));
  const std::string script = R"py(import sys,subprocess,re,unicodedata
out=subprocess.run(['pdftotext','-bbox',sys.argv[1],'-'],capture_output=True,text=True).stdout
out=unicodedata.normalize('NFKC',out)
pages=out.split('<page ')[1:]
past=overlaps=0
for p in pages:
  words=[(float(a),float(b),float(c),w) for a,b,c,w in re.findall(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<',p)]
  past+=sum(1 for x0,y,x1,w in words if x1>565.3)
  lines={}
  for x0,y,x1,w in words: lines.setdefault(round(y),[]).append((x0,x1))
  for ws in lines.values():
    ws.sort()
    overlaps+=sum(1 for a,b in zip(ws,ws[1:]) if a[1]>b[0]+0.01)
print(len(pages)>1, past, overlaps, out.count('2021-09-16_08:00:30.000'))
)py";
  EXPECT_EQ(Python(m_dir, script, m_dir.Path() + "wide.pdf"), "True 0 0 1\n");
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
    // Every sheet that stays in its workbook has its head's formats, the 11th and 22nd of an
    // answer No too: bold titles, the panes frozen at A4, the columns 13 wide.
    if (!c.yes) {
      EXPECT_EQ(Python(dir,
                       "import openpyxl,sys\n"
                       "wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "print([n for n in wb.sheetnames if not (wb[n]['A1'].font.b and"
                       " wb[n].freeze_panes == 'A4' and wb[n].column_dimensions['B'].width > 13)])\n",
                       dir.Path() + "report.xlsx"),
                "[]\n");
    }
  }
}

}  // namespace

namespace {

// The text form over other files: the cells of each row follow the file's layout, and the walk
// takes every readable record.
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

TEST_F(GeneralReport, AFullTemporaryFolderHalfWayFailsSayingSoAndLeavesNoFile)
{
  const testsupport::TempDir tmpfs("tmpfs");
  EXPECT_EQ(reporttest::ExportOnFullTempFolder(
                tmpfs.Path(),
                [&](IReportProgressSink& sink, reporttest::CountingPrompt& prompt) {
                  CReportGeneral writer;
                  writer.SetOwnerWnd(&prompt);
                  writer.m_pProgressWnd = &sink;
                  writer.m_Progress.m_pCtrl = &sink;
                  writer.m_nFormat = kFormatWorkbook;
                  writer.SetPaths(L"", Wide(m_dir.Path()), L"full.xlsx");
                  return writer.DoReport(m_access.get(), nullptr, nullptr);
                }),
            0);
  EXPECT_EQ(reporttest::FolderNames(m_dir.Path()), "cell.qdr ");
}

}  // namespace
