#include "program/reports/cli/report_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "program/reports/report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf8(const char8_t* s)
{
  return reinterpret_cast<const char*>(s);
}

class ReportCli : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);  // the record times are shown in local time
    tzset();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, 2));
  }

  int Run(const std::vector<std::string>& args)
  {
    m_out.str("");
    m_err.str("");
    return RunReportCli(args, m_out, m_err);
  }
  int RunGeneral(const char* format) { return Run({"--kind", "general", "--fmt", format, m_file, m_dir.Path()}); }

  testsupport::TempDir m_dir{"reportcli"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  std::ostringstream m_out, m_err;
};

TEST_F(ReportCli, WrongArgumentsShowTheUsage)
{
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--kind", "general", "--fmt", "doc", "a", "b"},
      {"--kind", "custom", "--fmt", "txt", "a", "b"},
      {"--kind", "general", "--fmt", "txt", "a"},
      {"--kind", "general", "--fmt", "txt", "--fmt", "pdf", "a", "b"},
      {"--kind", "general", "--detail", "--fmt", "xlsx", "a", "b"},
      {"--kind", "layer", "--fmt", "txt", "a", "b"},
      {"--kind", "layer", "--detail", "--detail", "--fmt", "xlsx", "a", "b"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(Run({"--kind", "general", "--fmt", "txt", m_dir.Path() + "none.qdr", m_dir.Path()}), 1);
}

TEST_F(ReportCli, TextEqualsTheGoldenAndIsNotReplacedUnasked)
{
  ASSERT_EQ(RunGeneral("txt"), 0) << m_err.str();
  const std::string text = ReadAll(m_dir.Path() + "cell.txt");
  EXPECT_EQ(text, ReadAll(KETRIN_REPORTS_TESTDATA "/cell_aux2.txt"));
  // The question is answered No: the export fails and the file stays.
  EXPECT_EQ(RunGeneral("txt"), 1);
  EXPECT_NE(m_err.str().find("-> No"), std::string::npos);
  EXPECT_EQ(ReadAll(m_dir.Path() + "cell.txt"), text);
}

TEST_F(ReportCli, WorkbookReadsBackInAStandardReader)
{
  ASSERT_EQ(RunGeneral("xlsx"), 0) << m_err.str();
  // Heads in rows 1-3 from A, B and C; a cycle row in A4, its step in B5, the first record in C6;
  // fills of cycle and step rows; panes frozen at A4; numbers as numbers; the record time with
  // "_" (record cell 11 is column N of a record row). 29 rows: 3 heads, 2 cycles, 6 steps, 18
  // records; 44 columns: a step row's 1 + 31 + 4 + 2 x 2 x 2 cells.
  const std::string script =
      "import openpyxl,sys\n"
      "ws=openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
      "print(ws.freeze_panes)\n"
      "print(ws['A1'].value, ws['B2'].value, ws['C3'].value, ws['A2'].value, ws['B3'].value)\n"
      "print(repr(ws['A4'].value), repr(ws['B5'].value), repr(ws['C6'].value))\n"
      "print(ws['A4'].fill.fgColor.rgb, ws['B5'].fill.fgColor.rgb, ws['C6'].fill.fill_type)\n"
      "print(ws['N6'].value, ws['H6'].value, type(ws['H6'].value).__name__)\n"
      "print(ws.max_row, ws.max_column, ws['A1'].font.b)\n";
  const std::string scriptPath = m_dir.Write("check.py", script);
  const std::string out =
      testsupport::RunCommand("/usr/bin/python3 " + scriptPath + " " + m_dir.Path() + "cell.xlsx 2>&1");
  EXPECT_EQ(out, Utf8(u8"A4\n"
                      u8"循环序号 循环 ID 数据序号 None None\n"
                      u8"1 1 1\n"
                      u8"FFFFC8FF FFC8FFFF None\n"
                      u8"2021-09-16_08:00:00.000 3.6 float\n"
                      u8"29 44 True\n"));
}

TEST_F(ReportCli, PdfShowsExportTimeHeadingAndDevice)
{
  ASSERT_EQ(RunGeneral("pdf"), 0) << m_err.str();
  const std::string text = testsupport::RunCommand(
      "pdftotext -enc UTF-8 " + m_dir.Path() +
      "cell.pdf - | /usr/bin/python3 -c \"import sys,unicodedata; "
      "sys.stdout.write(unicodedata.normalize('NFKC', sys.stdin.read()))\"");
  for (const char8_t* wanted : {u8"导出时间:", u8"cell.pdf", u8"设备: 00001234", u8"通道:2",
                                u8"2021-09-16_08:00:00.000", u8"数据序号"})
    EXPECT_NE(text.find(Utf8(wanted)), std::string::npos) << Utf8(wanted) << "\n" << text;
}

TEST_F(ReportCli, LayeredWorkbookAndPdf)
{
  const struct {
    const char* format;
    bool detail;
    const char* printed;
  } cases[] = {
      {"xlsx", false, "Info Cycle_00001234_1_2 Statis_00001234_1_2\n"},
      {"xlsx", true,
       "Info Cycle_00001234_1_2 Statis_00001234_1_2 Detail_00001234_1_2 DetailVOl00001234_1_2 "
       "DetailTemp00001234_1_2\n"},
      {"pdf", true, "设备: 00001234 循环层_00001234_1_2 详细数据_00001234_1_2\n"},
  };
  const std::string script = R"py(import sys,subprocess,unicodedata,re
if sys.argv[1].endswith('.xlsx'):
  import openpyxl
  print(' '.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))
else:
  text=unicodedata.normalize('NFKC',subprocess.run(['pdftotext',sys.argv[1],'-'],capture_output=True,text=True).stdout)
  print(' '.join(re.findall(r'设备: \w+|循环层_\w+|详细数据_\w+', text)))
)py";
  const std::string scriptPath = m_dir.Write("check.py", script);
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--kind", "layer", "--fmt", c.format, m_file, m_dir.Path()};
    if (c.detail)
      args.push_back("--detail");
    ASSERT_EQ(Run(args), 0) << m_err.str();
    const std::string out = m_dir.Path() + "cell." + c.format;
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + scriptPath + " " + out + " 2>&1"),
              c.printed);
    std::filesystem::remove(out);
  }
}

}  // namespace
