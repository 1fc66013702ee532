#include "program/reports/report_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/base/codepage.h"
#include "program/reports/report_output.h"
#include "program/reports/report_test_fixture.h"
#include "program/reports/report_texts.h"
#include "program/reports/workbook_continuation.h"
#include "tests/support/program_beside.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reports;

// Keeps every position the stepper reports.
struct RecordingSink : IReportProgressSink {
  void OnProgress(int position, int range) override
  {
    positions.push_back(position);
    lastRange = range;
  }
  std::vector<int> positions;
  int lastRange = -1;
};

TEST(ReportProgress, RangeIntervalAndEnd)
{
  const struct {
    int total;
    int range;
    int interval;
  } cases[] = {{250, 100, 3}, {40, 40, 1}, {100, 100, 1}, {101, 100, 2}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    RecordingSink sink;
    CReportProgress progress;
    progress.m_pCtrl = &sink;
    progress.Reset();
    progress.m_nTotal = c.total;
    for (int i = 0; i < c.total; ++i)
      progress.Step();
    EXPECT_EQ(progress.m_nRange, c.range);
    EXPECT_EQ(progress.m_nInterval, c.interval);
    ASSERT_EQ(sink.positions.size(), size_t(c.total) + 1);  // the reset, then every item
    EXPECT_EQ(sink.positions.back(), c.range);               // full at the end
    // Before the last item the bar stands one step up every `interval` items.
    for (int k = 1; k < c.total; ++k)
      ASSERT_EQ(sink.positions[size_t(k)], k / c.interval) << "item " << k;
  }
}

TEST(ReportProgress, WithoutSinkNothingAndItemsAfterTheFirstStepChangeNothing)
{
  CReportProgress silent;
  silent.m_nTotal = 10;
  EXPECT_EQ(silent.Step(), 0);
  EXPECT_TRUE(silent.m_bFirst);

  RecordingSink sink;
  CReportProgress progress;
  progress.m_pCtrl = &sink;
  progress.m_nTotal = 250;
  progress.Step();
  progress.m_nTotal += 1000;
  EXPECT_EQ(progress.m_nRange, 100);
  EXPECT_EQ(progress.m_nInterval, 3);
}

TEST(ReportTime, LocalTimeText)
{
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatReportTime(1709647629), L"2024-03-05 14:07:09");
  EXPECT_EQ(FormatReportTime(0), L"1970-01-01 00:00:00");
}

TEST(WorkbookContinuation, NextPathTakesTheFileNamesCounterOnly)
{
  const struct {
    const wchar_t* path;
    const wchar_t* next;
  } cases[] = {
      {L"/out/report.xlsx", L"/out/report_1.xlsx"},
      {L"/out/report_1.xlsx", L"/out/report_2.xlsx"},
      {L"/out/cell_A.xlsx", L"/out/cell_1.xlsx"},
      {L"/out/cell_9x.xlsx", L"/out/cell_10.xlsx"},
      {L"/out/my_folder/report.xlsx", L"/out/my_folder/report_1.xlsx"},
      {L"C:\\a_3\\b.c\\report", L"C:\\a_3\\b.c\\report_1.xlsx"},
      {L"/out/a_b_7.xlsx", L"/out/a_b_8.xlsx"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContinuationPath(c.path), c.next) << c.path;
}

TEST(ReportTexts, CurrentAndVoltage)
{
  const struct {
    bool current;
    double value;
    int unit;
    const wchar_t* text;
  } cases[] = {
      {true, 1234.5678, 0, L"1234.56"},   {true, 1234.5678, 1, L"1.23456"},
      {true, 0.5, 0, L"0.500000"},        {true, 0.5, 1, L"0.000500000"},
      {true, 123456.7, 0, L"123456"},     {true, 1234567, 0, L"1234567"},
      {true, -12.5, 0, L"-12.5000"},      {true, 0, 0, L"0.000000"},
      {true, 0, 1, L"0.000000"},          {false, 3.65, 1, L"3.65000"},
      {false, 3.65, 0, L"3650.00"},
      // Unit boundaries and signs: a negative reading keeps its sign; noise a hair below 0 that
      // the decimals round to zero reads as zero.
      {true, -1000, 1, L"-1.00000"},      {true, 999999.5, 0, L"999999"},
      {true, 0.0004, 1, L"0.000000400"},  {true, -1e-7, 0, L"0.000000"},
      {true, -4e-7, 1, L"0.000000000"},   {true, -6e-7, 1, L"-0.000000001"},
      {false, -0.000004, 1, L"0.00000"},  {false, -0.000004, 0, L"0.00"},
      {false, -0.0051, 0, L"-5.10"},      {false, 0.9999999, 0, L"1000.00"},
  };
  for (const auto& c : cases) {
    std::wstring out;
    const std::wstring& result = c.current ? FormatCurrentText(c.value, out, c.unit)
                                           : FormatVoltageText(c.value, out, c.unit);
    EXPECT_EQ(out, c.text) << c.value << " unit " << c.unit;
    EXPECT_EQ(&result, &out);
  }
}

TEST(ReportTexts, PathAndCellHelpers)
{
  std::wstring path = L"/out/result.txt";
  TrimTxtExtension(path);
  EXPECT_EQ(path, L"/out/result");
  path = L"/out/result.xlsx";
  TrimTxtExtension(path);
  EXPECT_EQ(path, L"/out/result.xlsx");
  std::wstring cell = L"2024-01-02 03:04:05 x";
  EXPECT_EQ(ReplaceBlanksWithUnderscores(cell), 2);
  EXPECT_EQ(cell, L"2024-01-02_03:04:05_x");
}

// A workbook that cannot be saved (no folder, a folder in the file's place) gets one box, which
// names the file and the cause; no "access denied" box comes before it.
TEST(ReportWorkbookSave, AFailedSaveIsToldOnceWithItsCause)
{
  const testsupport::TempDir dir("report_save");
  std::filesystem::create_directories(dir.Path() + "taken.xlsx");
  const struct {
    const char* name;
    const wchar_t* cause;
  } cases[] = {{"missing/r.xlsx", L"文件夹不存在"}, {"taken.xlsx", L"已有同名的文件夹"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reporttest::CountingPrompt prompt(true);
    NS_ZEQ::CExcel excel;
    excel.m_pPrompt = &prompt;
    ASSERT_EQ(excel.CreateOneBlankBook(L"S"), 1);
    const std::string path = dir.Path() + c.name;
    const std::wstring wide(path.begin(), path.end());
    EXPECT_FALSE(SaveReportWorkbook(excel, wide, "test"));
    EXPECT_EQ(prompt.errors, 1);
    EXPECT_NE(prompt.lastError.find(wide), std::wstring::npos);
    EXPECT_NE(prompt.lastError.find(c.cause), std::wstring::npos);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "taken.xlsx"));
}

// A workbook that cannot hold what was written into it (a row wider than a sheet, a text longer
// than a cell holds) is not saved, over a file already there too (the user said Yes to replacing
// it): the file stays, and the failure is told.
TEST(ReportWorkbookSave, AWorkbookThatCannotHoldItsRowsIsToldAndReplacesNothing)
{
  const testsupport::TempDir dir("report_incomplete");
  const std::string path = dir.Path() + "r.xlsx";
  const std::wstring wide(path.begin(), path.end());
  const std::string rows[] = {std::string(NS_ZEQ::kMaxColumns, '\t'),  // a field too many
                              "x\t" + std::string(32768, 'a')};
  for (const std::string& row : rows) {
    std::ofstream(path) << "earlier";
    reporttest::CountingPrompt prompt(true);
    NS_ZEQ::CExcelExport excel;
    excel.m_pPrompt = &prompt;
    ASSERT_EQ(excel.CreateOneBlankBook(L"S"), 1);
    excel.AddRow(row.c_str());
    excel.FlushBlock();
    EXPECT_FALSE(SaveReportWorkbook(excel, wide, "test"));
    EXPECT_EQ(prompt.errors, 1);
    EXPECT_NE(prompt.lastError.find(wide), std::wstring::npos);
    EXPECT_NE(prompt.lastError.find(L"导出失败"), std::wstring::npos);
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == "earlier");
  }
}

// Two exports of one workbook name, both begun while the name was free: the one that saves
// second finds the other's file there and neither replaces it nor asks; it fails saying so.
TEST(ReportWorkbookSave, AFileWrittenUnderAFreeNameDuringTheSaveIsNotReplaced)
{
  const testsupport::TempDir dir("report_taken");
  const std::string path = dir.Path() + "r.xlsx";
  const std::wstring wide(path.begin(), path.end());
  reporttest::CountingPrompt prompt(true);
  CContinuedExcel excel;
  excel.m_pPrompt = &prompt;
  ASSERT_EQ(excel.CreateOneBlankBook(L"S"), 1);
  excel.m_strPath = wide;
  excel.m_saveOptions.beforePlacing = [&] { std::ofstream(path) << "other"; };
  EXPECT_FALSE(excel.SaveReport());
  EXPECT_TRUE(testsupport::ReadFileBytes(path) == "other")
      << "the other export's file was replaced";
  EXPECT_EQ(prompt.questions, 0);
  EXPECT_EQ(prompt.errors, 1);
  EXPECT_NE(prompt.lastError.find(wide), std::wstring::npos);
  EXPECT_NE(prompt.lastError.find(L"导出期间已有同名文件写入"), std::wstring::npos)
      << platform::WideToUtf8(prompt.lastError);
  EXPECT_EQ(reporttest::FolderNames(dir.Path()), "r.xlsx ");
}

// A continued export whose first workbook replaced the user's file (Yes to replacing it) and
// whose last one then fails: the first workbook goes and the user's file is back under its name.
TEST(WorkbookContinuation, AFailedExportPutsBackTheFileItsFirstWorkbookReplaced)
{
  const testsupport::TempDir dir("continued_fail");
  const std::string first = dir.Path() + "report.xlsx";
  std::ofstream(first) << "old";
  reporttest::CountingPrompt prompt(true);  // go on in a new workbook; replace report.xlsx
  CContinuedExcel excel;
  excel.m_pPrompt = &prompt;
  ASSERT_EQ(excel.CreateOneBlankBook(L"S"), 1);
  excel.m_strPath = std::wstring(first.begin(), first.end());
  for (int i = 1; i < kSheetsPerWorkbook; ++i)
    excel.AddNewSheet(nullptr);
  ASSERT_TRUE(excel.m_bContinued);
  EXPECT_EQ(prompt.questions, 2);
  EXPECT_TRUE(testsupport::ReadFileBytes(first) != "old") << "the full workbook stands there";
  // The last workbook's name is taken by another export while it saves.
  const std::string last = dir.Path() + "report_1.xlsx";
  excel.m_saveOptions.beforePlacing = [&] { std::ofstream(last) << "other"; };
  EXPECT_FALSE(excel.SaveReport());
  EXPECT_TRUE(testsupport::ReadFileBytes(first) == "old") << "the user's file is gone";
  EXPECT_TRUE(testsupport::ReadFileBytes(last) == "other");
  EXPECT_EQ(reporttest::FolderNames(dir.Path()), "report.xlsx report_1.xlsx ");
}

}  // namespace
