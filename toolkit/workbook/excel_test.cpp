// The spreadsheet client: sheet management, the save path rules and a workbook with every
// operation the reports use, read back by a standard reader (openpyxl).
#include "toolkit/workbook/excel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "toolkit/workbook/excel_export.h"
#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/workbook_test_support.h"

namespace NS_ZEQ {
namespace {

using workbooktest::Has;
using workbooktest::Utf8;
using workbooktest::Wide;

std::string SheetNames(const CExcel& x)
{
  std::string names;
  for (int i = 1; i <= x.GetSheetCount(); ++i) {
    for (wchar_t c : x.GetSheet(i)->Name())
      names += c < 0x80 ? static_cast<char>(c) : '?';
    names += i < x.GetSheetCount() ? "|" : "";
  }
  return names;
}

class ScriptedPrompt : public IExcelPrompt {
public:
  std::vector<bool> answers;
  std::vector<std::wstring> asked;
  std::vector<std::wstring> errors;
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override
  {
    asked.push_back(text + L"|" + caption);
    const bool a = answers.empty() ? false : answers.front();
    if (!answers.empty())
      answers.erase(answers.begin());
    return a;
  }
  void ShowError(const std::wstring& text, const std::wstring&) override { errors.push_back(text); }
};

bool FileHolds(const std::string& path, const std::string& content)
{
  std::ifstream in(path, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return got == content;
}

TEST(Excel, SheetOperationsFollowTheSpreadsheetRules)
{
  CExcel x;
  ASSERT_EQ(x.CreateOneBlankBook(L"Record"), 1);
  EXPECT_EQ(SheetNames(x), "Record");
  EXPECT_EQ(x.InsertSheet(0, L"A", 1), 1);  // index 0 adds after the last sheet
  EXPECT_EQ(x.InsertSheet(2, L"B", 1), 1);  // before the last sheet
  EXPECT_EQ(SheetNames(x), "Record|B|A");
  EXPECT_EQ(x.GetActiveSheet()->Name(), L"B");
  EXPECT_EQ(x.AddSheet(nullptr), 1);  // "sheet" + the count before adding
  EXPECT_EQ(SheetNames(x), "Record|B|A|sheet3");
  EXPECT_EQ(x.DeleteSheet(0), 0);
  EXPECT_EQ(x.ActivateSheet(0), 0);
  EXPECT_EQ(x.ActivateSheet(5), 0);
  EXPECT_EQ(x.DeleteSheetByName(L""), 0);
  EXPECT_EQ(x.DeleteSheetByName(L"b"), 1);  // names compare without case
  EXPECT_EQ(SheetNames(x), "Record|A|sheet3");
  EXPECT_EQ(x.RenameSheet(2, L"Record"), 0);  // taken
  EXPECT_EQ(x.RenameSheet(2, L"bad/name"), 0);
  EXPECT_EQ(x.RenameSheet(2, L"Cycle"), 1);
  EXPECT_EQ(x.ActivateSheetByName(L"cycle"), 1);
  EXPECT_EQ(x.GetActiveSheet(), x.GetSheet(2));
  EXPECT_EQ(x.DeleteSheet(1), 1);
  EXPECT_EQ(x.DeleteSheet(1), 1);
  EXPECT_EQ(x.DeleteSheet(1), 0);  // never the only sheet
  EXPECT_EQ(x.GetSheetCount(), 1);
}

TEST(Excel, RangeArgumentsOutsideTheSheetAreRefused)
{
  CExcel x;
  EXPECT_EQ(x.SetColumnWidth(nullptr, 1, 2, 10), 0);
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  CWorksheet* s = x.GetActiveSheet();
  EXPECT_EQ(x.SetRowHeight(s, 0, 2, 10), 0);
  EXPECT_EQ(x.SetInteriorColour(s, 1, 1, 16385, 1, 0), 0);
  EXPECT_FALSE(x.GetRangeByAddress(s, L"B0").IsValid());
  EXPECT_FALSE(x.GetRangeByAddress(s, L"XFE1").IsValid());
  const CExcelRange r = x.GetRangeByAddress(s, L"d9:B2");
  ASSERT_TRUE(r.IsValid());
  EXPECT_EQ(r.cells.firstCol, 2u);
  EXPECT_EQ(r.cells.lastRow, 9u);
  EXPECT_EQ(x.SetRowHeight(s, 3, 4, 30), 1);
  EXPECT_FLOAT_EQ(x.GetRowHeight(s, 4), 30);
  EXPECT_FLOAT_EQ(x.GetRowHeight(s, 5), 15);
  EXPECT_EQ(x.SetColumnWidth(s, 2, 2, 20), 1);
  EXPECT_FLOAT_EQ(x.GetColumnWidth(s, 2), 20);
  float px = 0, py = 0;
  ASSERT_EQ(x.AddScatterChart(s, CScatterChart(), 1, 1), 1);
  ASSERT_EQ(x.PlaceShapeAtCell(s, 1, 3, 5, px, py), 1);
  EXPECT_FLOAT_EQ(px, 48 + 108.75);        // 64 px + 145 px
  EXPECT_FLOAT_EQ(py, 15 + 15 + 30 + 30);  // 20 + 20 + 40 + 40 px
  EXPECT_EQ(x.PlaceShapeAtCell(s, 2, 3, 5, px, py), 0);
}

TEST(Excel, NewNamePutsNewBeforeTheFileNamesExtension)
{
  EXPECT_EQ(AlternativeSavePath(L"D:\\out\\r.xlsx"), L"D:\\out\\r_New.xlsx");
  EXPECT_EQ(AlternativeSavePath(L"/data/v1.2/report"), L"/data/v1.2/report_New");
  EXPECT_EQ(AlternativeSavePath(L"/data/v1.2/r.x.xlsx"), L"/data/v1.2/r.x_New.xlsx");
}

TEST(Excel, SaveAsOverAnExistingFileAsksFirst)
{
  const workbooktest::ScopedFolder folder("ask");
  const std::string& dir = folder.path;
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/r.xlsx";
  {
    std::ofstream(path) << "old";
  }
  ScriptedPrompt prompt;
  CExcel x;
  x.m_pPrompt = &prompt;
  x.m_nLanguage = CExcel::kLanguageEnglish;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);

  prompt.answers = {false, false};  // keep the file, and no copy either
  EXPECT_FALSE(x.SaveAs(Wide(path).c_str()));
  EXPECT_TRUE(FileHolds(path, "old"));

  prompt.asked.clear();
  prompt.answers = {false, true};  // keep the file, save as r_New.xlsx
  EXPECT_TRUE(x.SaveAs(Wide(path).c_str()));
  ASSERT_EQ(prompt.asked.size(), 2u);
  EXPECT_EQ(prompt.asked[0], L"File is exist.Do you cover it?|Tip");
  EXPECT_EQ(prompt.asked[1], L"File Save As" + Wide(dir) + L"/r_New.xlsx|");
  EXPECT_TRUE(FileHolds(path, "old"));
  EXPECT_TRUE(Has(workbooktest::DumpWorkbook(dir + "/r_New.xlsx"), "sheets S"));

  prompt.answers = {true};  // replace
  EXPECT_TRUE(x.SaveAs(Wide(path).c_str()));
  EXPECT_TRUE(Has(workbooktest::DumpWorkbook(path), "sheets S"));

  x.m_bAskOverwrite = 0;  // no question at all
  prompt.asked.clear();
  EXPECT_TRUE(x.SaveAs(Wide(path).c_str()));
  EXPECT_TRUE(prompt.asked.empty());

  CExcel silent;  // no prompt anywhere: an existing file is never replaced unasked
  ASSERT_EQ(silent.CreateOneBlankBook(L"T"), 1);
  EXPECT_FALSE(silent.SaveAs(Wide(path).c_str()));
  EXPECT_TRUE(Has(workbooktest::DumpWorkbook(path), "sheets S"));
}

TEST(Excel, AFailedSaveReportsFailureAndLeavesNoFile)
{
  const workbooktest::ScopedFolder folder("fail");
  const std::string& dir = folder.path;
  ASSERT_FALSE(dir.empty());
  ScriptedPrompt prompt;
  CExcel x;
  x.m_pPrompt = &prompt;
  ASSERT_EQ(x.CreateOneBlankBook(L"S"), 1);
  // A folder that is not there: the user is told, naming the file.
  EXPECT_FALSE(x.SaveAs(Wide(dir + "/missing/r.xlsx").c_str()));
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_NE(prompt.errors[0].find(Wide(dir + "/missing/r.xlsx")), std::wstring::npos);
  EXPECT_FALSE(x.Save());  // never saved: no path of its own
  EXPECT_EQ(prompt.errors.size(), 1u);

  // A folder that cannot take the file (not writable; root writes into it all the same): the user
  // is told, and no file, no temporary is left behind.
  const std::string locked = dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(x.SaveAs(Wide(locked + "/r.xlsx").c_str()));
    ASSERT_EQ(prompt.errors.size(), 2u);
    EXPECT_NE(prompt.errors[1].find(Wide(locked + "/r.xlsx")), std::wstring::npos);
  }
  EXPECT_EQ(testsupport::RunCommand("ls -A '" + dir + "' '" + locked + "'"),
            dir + ":\nlocked\n\n" + locked + ":\n");
}

TEST(Excel, AFullDiskFailsTheSaveAndLeavesNoFile)
{
  // In a child process whose files may not grow past a limit, as on a full disk: a package
  // larger than the limit, and rows whose sheet data passes the limit while their package does
  // not (the library's temporary sheet file is cut short and zipped without a word; its read-back
  // runs on a thread of its own).
  const struct {
    int rows;
    rlim_t limit;
  } cases[] = {{2000, 16 * 1024}, {250000, 5 * 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const workbooktest::ScopedFolder folder("full");
    const std::string& dir = folder.path;
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/r.xlsx";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      CExcelExport x;
      x.CreateOneBlankBook(L"S");
      for (int i = 0; i < c.rows; ++i)
        x.AddRow((std::to_string(i * 7919 % 10007) + "\t" + std::to_string(i % 7)).c_str());
      x.FlushBlock();
      _exit(x.SaveAs(Wide(path).c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save claimed success";
    EXPECT_EQ(testsupport::RunCommand("ls -A '" + dir + "'"), "");
  }
}

}  // namespace
}  // namespace NS_ZEQ
