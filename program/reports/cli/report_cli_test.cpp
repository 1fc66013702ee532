#include "program/reports/cli/report_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/qt/draw_context.h"
#include "program/comparison/contrast_file_list.h"
#include "program/comparison/contrast_groups.h"
#include "program/comparisonview/contrast_picture_renderer.h"
#include "program/curveview/chart_picture_renderer.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/reports/contrast_report.h"
#include "program/reports/formation_report.h"
#include "program/reports/formation_report_test_fixture.h"
#include "program/reports/report_test_fixture.h"
#include "program/settings/curve_group.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/run_command.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"
#include "toolkit/workbook/workbook_test_support.h"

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

TEST_F(ReportCli, WrongArgumentsAreNamedBeforeTheUsage)
{
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{}, "no --kind"},
      {{"--kind", "general", "--fmt", "doc", "a", "b"}, "--fmt doc: not txt, xlsx or pdf"},
      {{"--kind", "custom", "--settings", "p", "--fmt", "txt", "a", "b"}, "--fmt txt: the custom"},
      {{"--kind", "custom", "a", "b"}, "--kind custom needs --settings"},
      {{"--kind", "general", "--fmt", "txt", "a"}, "no DIR after a"},
      {{"--kind", "general", "--fmt", "txt", "a", "b", "c"}, "c: one FILE and one DIR only"},
      {{"--kind", "general", "--fmt", "txt", "--fmt", "pdf", "a", "b"}, "--fmt is given twice"},
      {{"--kind", "general", "--detail", "--fmt", "xlsx", "a", "b"}, "--detail is the layered"},
      {{"--kind", "layer", "--fmt", "txt", "a", "b"}, "--fmt txt: the layer report"},
      {{"--kind", "formation", "--fmt", "txt", "a", "b"}, "--fmt txt: the formation report"},
      {{"--kind", "formation", "--fmt", "pdf", "--lang", "fr", "a", "b"}, "--lang fr: only en"},
      {{"--kind", "layer", "--detail", "--detail", "--fmt", "xlsx", "a", "b"}, "--detail is given"},
      {{"--kind", "bogus", "--fmt", "txt", "a", "b"}, "--kind bogus: no such report"},
      {{"--kind", "general", "--fmt", "txt", "--verbose", "a", "b"}, "--verbose: no such option"},
      {{"--kind", "general", "--fmt", "txt", "--open", "1", "a", "b"}, "--open is the visual"},
      {{"--kind", "general", "--fmt"}, "--fmt needs a value"},
      {{"--kind", "general", "--fmt", "txt", m_file, ""}, "an empty DIR"},
      {{"--kind", "contrast", m_file, "", m_dir.Path()}, "an empty FILE"},
      // The visual report's values are read against the file's grid.
      {{"--kind", "visual", "--fmt", "txt", "--open", "99999999999999999999", m_file, m_dir.Path()},
       "--open 99999999999999999999: not a level 0 to 2"},
      {{"--kind", "visual", "--fmt", "txt", "--show", "0:1,99999", m_file, m_dir.Path()},
       "--show 0:1,99999: not LAYER:POS"},
      {{"--kind", "contrast", "--fmt", "txt", "a", "b"}, "--fmt txt: the comparison report"},
      {{"--kind", "contrast", "--cycles", "1-99999999999999999999", "a", "b"}, "--cycles 1-9999"},
      {{"--kind", "contrast", "--detail", "a", "b"}, "--detail: no such option for the comp"},
      {{"--kind", "contrast", "a"}, "no DIR after a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(m_err.str().find(std::string("reportcli: ") + c.named), std::string::npos)
        << m_err.str();
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(m_out.str().rfind("usage: reportcli", 0), 0u) << m_out.str();
  EXPECT_EQ(Run({"--kind", "general", "--fmt", "txt", m_dir.Path() + "none.qdr", m_dir.Path()}), 1);
}

// The cells of the first line of a text report that starts with `start` (code page 936 bytes).
std::vector<std::string> LineCells(const std::string& text, const std::string& start)
{
  const size_t at = text.find("\r\n" + start);
  std::vector<std::string> cells;
  if (at == std::string::npos)
    return cells;
  const std::string line = text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
  for (size_t from = 0;;) {
    const size_t tab = line.find("\t\t", from);
    cells.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos)
      return cells;
    from = tab + 2;
  }
}

TEST_F(ReportCli, GeneralTextShowsCapacitiesInTheWindowsUnits)
{
  // A 2 Ah cell: each cycle charges 1 A for 7,200 s (7,200,000 mA·s stored) and holds 2 Ah,
  // shown in mAh as a test window opens a file without a layout of its own.
  reporttest::ReportFixtureDesc desc;
  desc.secondsPerRecord = 2400;
  ASSERT_TRUE(reporttest::WriteReportFixture(m_file, desc));
  ASSERT_EQ(RunGeneral("txt"), 0) << m_err.str();
  const std::string text = ReadAll(m_dir.Path() + "cell.txt");
  for (const char* cycle : {"1\t", "2\t"}) {
    const std::vector<std::string> cells = LineCells(text, cycle);
    ASSERT_GT(cells.size(), 10u) << cycle;
    EXPECT_EQ(cells[4], "2000.000000") << cycle;  // constant-current charge capacity, mAh
    EXPECT_EQ(cells[7], "2000.000000") << cycle;  // total charge capacity, mAh
  }
}

TEST_F(ReportCli, ADamagedFileIsReportedAndWrittenWithTheRecordsItKeeps)
{
  // The last record cut short: the program's warning on standard error, 17 records written.
  reporttest::ReportFixtureDesc desc;
  desc.aux = 2;
  desc.regionLast = true;
  ASSERT_TRUE(reporttest::WriteReportFixture(m_file, desc));
  std::filesystem::resize_file(m_file, std::filesystem::file_size(m_file) - 10);
  ASSERT_EQ(RunGeneral("txt"), 0) << m_err.str();
  EXPECT_NE(m_err.str().find(Utf8(u8"警告: 文件已损坏")), std::string::npos) << m_err.str();
  EXPECT_NE(m_err.str().find("17"), std::string::npos) << m_err.str();
  const std::string text = ReadAll(m_dir.Path() + "cell.txt");
  EXPECT_FALSE(LineCells(text, "\t\t\t\t17\t").empty());
  EXPECT_TRUE(LineCells(text, "\t\t\t\t18\t").empty());

  // A test that has written no record yet (its region starts at the file's end) is refused as
  // a file without records, not as a region past the end.
  uint64_t regionAt = 0;  // the head's u64 at byte 82
  {
    std::ifstream head(m_file, std::ios::binary);
    head.seekg(82);
    head.read(reinterpret_cast<char*>(&regionAt), sizeof regionAt);
  }
  ASSERT_GT(regionAt, 1024u);
  std::filesystem::resize_file(m_file, regionAt);
  EXPECT_EQ(RunGeneral("txt"), 1);
  EXPECT_NE(m_err.str().find(Utf8(u8"文件中没有完整的记录数据")), std::string::npos) << m_err.str();
  EXPECT_EQ(m_err.str().find(Utf8(u8"超出文件末尾")), std::string::npos) << m_err.str();

  // A file that does not open says why.
  std::ofstream(m_dir.Path() + "bad.qdr") << "not a test";
  EXPECT_EQ(Run({"--kind", "general", "--fmt", "txt", m_dir.Path() + "bad.qdr", m_dir.Path()}), 1);
  EXPECT_NE(m_err.str().find("cannot open"), std::string::npos);
  EXPECT_GT(m_err.str().find('\n'), m_err.str().find(": ", m_err.str().find("bad.qdr")) + 3)
      << m_err.str();
  // A pipe is named as the settings readers name it (no writer ever comes: not waited on).
  const std::string pipe = m_dir.Path() + "pipe.qdr";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Run({"--kind", "general", "--fmt", "txt", pipe, m_dir.Path()}), 1);
  EXPECT_NE(m_err.str().find("pipe.qdr: " + Utf8(u8"不是普通文件")), std::string::npos)
      << m_err.str();
}

// A test-data file and a report folder named in code page 936 bytes, as the test system's
// Windows machines name them ("电池.qdr" in "报表/"), which are no UTF-8: the file opens and the
// report takes the file's name, byte for byte, in that folder.
TEST_F(ReportCli, NamesInCodePage936BytesAreReadAndWrittenByteForByte)
{
  const std::string file = m_dir.Path() + "\xB5\xE7\xB3\xD8.qdr";
  const std::string folder = m_dir.Path() + "\xB1\xA8\xB1\xED";
  std::filesystem::rename(m_file, file);
  std::filesystem::create_directory(folder);
  for (const char* kind : {"general", "visual"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Run({"--kind", kind, "--fmt", "txt", file, folder}), 0) << m_err.str();
    const std::string report = folder + "/\xB5\xE7\xB3\xD8.txt";
    EXPECT_TRUE(std::filesystem::is_regular_file(report)) << m_out.str();
    std::filesystem::remove(report);
  }
  // A workbook already there under such a name is kept when the questions are answered No, and
  // the export fails without naming a write error that never happened.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Run({"--kind", "layer", "--fmt", "xlsx", file, folder}), run) << m_err.str();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/\xB5\xE7\xB3\xD8.xlsx"));
  }
  EXPECT_NE(m_err.str().find("-> No"), std::string::npos) << m_err.str();
  EXPECT_EQ(m_err.str().find(Utf8(u8"导出失败")), std::string::npos) << m_err.str();
}

// A file named from the folder reportcli runs in: the PDF's information block names the test-data
// file by its full path, as the program's window does.
TEST_F(ReportCli, APdfNamesTheTestDataFileByItsFullPath)
{
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.Path());
  const int result = Run({"--kind", "visual", "--fmt", "pdf", "./cell.qdr", "."});
  std::filesystem::current_path(before);
  ASSERT_EQ(result, 0) << m_err.str();
  const std::string text = testsupport::RunCommand(
      "pdftotext -enc UTF-8 " + m_dir.Path() +
      "cell.pdf - | /usr/bin/python3 -c \"import sys,unicodedata; "
      "sys.stdout.write(unicodedata.normalize('NFKC', sys.stdin.read()))\"");
  EXPECT_NE(text.find(Utf8(u8"检测数据文件名:") + m_dir.Path() + "cell.qdr"), std::string::npos)
      << text;
}

TEST_F(ReportCli, TextEqualsTheGoldenAndIsNotReplacedUnasked)
{
  ASSERT_EQ(RunGeneral("txt"), 0) << m_err.str();
  const std::string text = ReadAll(m_dir.Path() + "cell.txt");
  EXPECT_EQ(text, ReadAll(KETRIN_REPORTS_TESTDATA "/cell_aux2.txt"));
  // The question is answered No: the export fails and the file stays, in every form.
  for (const char* format : {"txt", "xlsx", "pdf"}) {
    SCOPED_TRACE(format);
    const std::string path = m_dir.Path() + "cell." + format;
    if (std::string(format) != "txt") {
      ASSERT_EQ(RunGeneral(format), 0) << m_err.str();
    }
    const std::string written = ReadAll(path);
    EXPECT_EQ(RunGeneral(format), 1);
    EXPECT_NE(m_err.str().find("-> No"), std::string::npos);
    EXPECT_EQ(ReadAll(path), written);
  }
  EXPECT_EQ(ReadAll(m_dir.Path() + "cell.txt"), text);
}

// The output line naming the written report is the command's output: one that cannot be written
// (a full disk, a closed output) fails the command, naming the report, which stays whole.
TEST_F(ReportCli, AnOutputLineThatCannotBeWrittenFailsTheCommand)
{
  std::ostream broken(nullptr);
  m_err.str("");
  EXPECT_EQ(RunReportCli({"--kind", "general", "--fmt", "txt", m_file, m_dir.Path()}, broken,
                         m_err),
            1);
  const std::string path = m_dir.Path() + "cell.txt";
  EXPECT_NE(m_err.str().find("reportcli: the report was written to " + path +
                             ", but the output could not be written"),
            std::string::npos)
      << m_err.str();
  EXPECT_EQ(ReadAll(path), ReadAll(KETRIN_REPORTS_TESTDATA "/cell_aux2.txt"));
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

namespace {

// The custom report over the fixture with the unit scheme A / mV and the auxiliary and curve
// parts off, read back by openpyxl.
class CustomReportCli : public ReportCli {
protected:
  // `switches`: further elements of the sheet switches.
  int RunCustom(const std::string& switches, const std::string& format = "")
  {
    m_settingsText =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter>"
        "<UnitParams><UnitA value=\"1\" /><UnitV value=\"0\" /></UnitParams>"
        "<Report><CustomReport><ReportProperty><bReportAux value=\"0\" />"
        "<bReportCurve value=\"0\" />" +
        switches + "</ReportProperty></CustomReport></Report></KetrinParameter></params>\n";
    const std::string settings = m_dir.Write("param.xml", m_settingsText);
    std::vector<std::string> args = {"--kind", "custom", "--settings", settings};
    if (!format.empty())
      args.insert(args.end(), {"--fmt", format});
    args.insert(args.end(), {m_file, m_dir.Path()});
    return Run(args);
  }
  std::string Python(const std::string& script)
  {
    const std::string path = m_dir.Write("check.py", "import openpyxl,sys\n"
                                                     "wb=openpyxl.load_workbook(sys.argv[1])\n" +
                                                         script);
    return testsupport::RunCommand("/usr/bin/python3 " + path + " " + m_dir.Path() +
                                   "cell.xlsx 2>&1");
  }

  std::string m_settingsText;  // what RunCustom wrote as the settings file
};

TEST_F(CustomReportCli, TheSettingsFileIsOnlyRead)
{
  ASSERT_EQ(RunCustom(""), 0) << m_err.str();
  std::ifstream in(m_dir.Path() + "param.xml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), m_settingsText);
}

// A profile whose report chose no curve groups draws the groups of the curve view (the default
// group of voltage and current over time when the profile stores none), as the program's export
// dialog does; it is not a curve that could not be drawn.
TEST_F(CustomReportCli, AProfileWithoutChosenCurvesDrawsTheCurveViewsGroup)
{
  const std::string settings = m_dir.Write(
      "groups.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter><Report>"
      "<CustomReport><ReportProperty><bReportAux value=\"0\" /><bReportRecord value=\"0\" />"
      "</ReportProperty></CustomReport></Report></KetrinParameter></params>\n");
  // The program itself, with its off-screen application to draw the picture.
  const std::string said = testsupport::RunCommand(
      std::string("QT_QPA_PLATFORM=offscreen " KETRIN_REPORTCLI " --kind custom --settings ") +
      settings + " " + m_file + " " + m_dir.Path() + " 2>&1; echo exit=$?");
  EXPECT_NE(said.find("exit=0"), std::string::npos) << said;
  EXPECT_EQ(said.find(Utf8(u8"导出曲线失败")), std::string::npos) << said;
  const std::string out = Python(
      "import zipfile\n"
      "c=wb['curve']\n"
      "print(c['A1'].value)\n"
      "print(len([n for n in zipfile.ZipFile(sys.argv[1]).namelist() "
      "if n.startswith('xl/media/')]))\n");
  EXPECT_EQ(out, Utf8(u8"时间--电压&&电流\n1\n"));
}

TEST_F(CustomReportCli, ASettingsFileThatDoesNotOpenIsNamedWithItsCause)
{
  const std::string pipe = m_dir.Path() + "pipe.xml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // no writer ever comes: refused, not waited on
  const std::pair<std::string, const char8_t*> cases[] = {
      {m_dir.Path() + "none.xml", u8"文件不存在"},
      {pipe, u8"不是普通文件"},
      {m_dir.Write("half.xml", "<params><KetrinParameter>"), u8"不是有效的 XML"},
      {m_dir.Write("other.xml", "<other/>"), u8"no <params> element"},
  };
  for (const auto& [path, cause] : cases) {
    EXPECT_EQ(Run({"--kind", "custom", "--settings", path, m_file, m_dir.Path()}), 1);
    EXPECT_NE(m_err.str().find("cannot read " + path + ": " + Utf8(cause)), std::string::npos)
        << m_err.str();
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.xlsx"));
}

TEST_F(CustomReportCli, WorkbookHoldsTheChosenSheetsInOrder)
{
  ASSERT_EQ(RunCustom(""), 0) << m_err.str();
  const std::string out = Python(
      "print(wb.sheetnames, wb.active.title)\n"
      "u=wb['Unit']\n"
      "print(u['A1'].value, [c.value for c in u[3]][:4])\n"
      "print([c.value for c in u[9]][:9])\n"
      "t=wb['test']\n"
      "for r in (2,3,4,5): print([c.value for c in t[r]][:9])\n"
      "for n in ('cycle','step','record'):\n"
      "  s=wb[n]; h=s['A1']\n"
      "  print(n, s.freeze_panes, h.value, h.font.b, h.font.name, h.font.sz, h.fill.fgColor.rgb,"
      " s.max_row, s.max_column)\n"
      "print([c.value for c in wb['record'][2]][:3], wb['record']['A11'].value)\n");
  // Unit: the file name, the device and channel, the unit row of A / mV; test: three items to a
  // row, "-" for the cycle count, the zero ranges of the fixture's device; heads bold 宋体 11 on
  // RGB(200,255,255), panes frozen at A2; 2 cycles, 6 steps (31 + 4 + 2 x 2 x 2 texts), 18
  // records (8 + 4 + 4 texts and the cycle number), the first of cycle 2 in row 11.
  EXPECT_EQ(out, Utf8(u8"['Unit', 'test', 'cycle', 'step', 'record'] Unit\n"
                      u8"cell.xlsx ['设备', '#00001234', '通道', 2]\n"
                      u8"['A', 'mV', 'Ah', 'Ah/kg', 'mWh', 'mWh/g', 'mΩ', '℃', '自动']\n"
                      u8"['测试信息', None, None, None, None, None, None, None, None]\n"
                      u8"['起始工步', 1, None, '电池批号', 'REP-01', None, '循环总数', '-', None]\n"
                      u8"['创建者', 'report', None, '备注信息', 'test', None, '电压量程', '0.00V', None]\n"
                      u8"['电流量程', '+0.000/-0.000mA', None, '启动时间', '2021-09-16 08:00:00.000', "
                      u8"None, '电池条码 ', None, None]\n"
                      u8"cycle A2 循环序号 True 宋体 11.0 FFC8FFFF 3 24\n"
                      u8"step A2 循环 ID True 宋体 11.0 FFC8FFFF 7 43\n"
                      u8"record A2 循环序号 True 宋体 11.0 FFC8FFFF 19 17\n"
                      u8"[1, 1, 1] 2\n"))
      << m_err.str();
}

// Whether every number and time a workbook holds in the sheets named (a prefix each) reads back
// whole from the PDF of the same report: each figure at least as often among the PDF's words
// (numbers compared as numbers). Prints the figures looked for and those missing.
constexpr char kWholeFiguresScript[] = R"py(import sys,re,subprocess,unicodedata,openpyxl
from collections import Counter
pdf,xlsx,sheets=sys.argv[1],sys.argv[2],sys.argv[3].split(',')
text=unicodedata.normalize('NFKC',subprocess.run(['pdftotext','-raw',pdf,'-'],capture_output=True,text=True).stdout)
fig=re.compile(r'^[-+]?[0-9][0-9.:_/eE+-]*$')
def norm(t):
  try: return repr(float(t))
  except ValueError: return t
words=Counter(norm(w) for w in text.split() if fig.match(w))
want=Counter()
for ws in openpyxl.load_workbook(xlsx,read_only=True).worksheets:
  if not any(ws.title.startswith(s) for s in sheets): continue
  for row in list(ws.iter_rows(values_only=True))[1:]:
    for v in row:
      if isinstance(v,bool) or v is None: continue
      if isinstance(v,(int,float)): want[repr(float(v))]+=1
      else:
        for w in str(v).split():
          if fig.match(w): want[norm(w)]+=1
missing=want-words
print(sum(want.values())>100, sorted(missing.items())[:8])
)py";

TEST_F(CustomReportCli, PdfFormsShowEveryNumberAndTimeWhole)
{
  // A file of long values (a record every 22,222 s: hours-long step times, capacities of many
  // digits) with two auxiliary channels: the custom PDF with every column and the visual PDF
  // show every figure of their workbooks whole, none cut.
  reporttest::ReportFixtureDesc desc;
  desc.aux = 2;
  desc.secondsPerRecord = 22222;
  ASSERT_TRUE(reporttest::WriteReportFixture(m_file, desc));
  const std::string script = m_dir.Write("whole.py", kWholeFiguresScript);
  const auto missing = [&](const std::string& sheets) {
    return testsupport::RunCommand("/usr/bin/python3 " + script + " " + m_dir.Path() + "cell.pdf " +
                                   m_dir.Path() + "cell.xlsx " + sheets + " 2>&1");
  };
  ASSERT_EQ(RunCustom("", "pdf"), 0) << m_err.str();
  ASSERT_EQ(RunCustom(""), 0) << m_err.str();
  EXPECT_EQ(missing("cycle,step,record"), "True []\n");
  std::filesystem::remove(m_dir.Path() + "cell.pdf");
  std::filesystem::remove(m_dir.Path() + "cell.xlsx");
  ASSERT_EQ(Run({"--kind", "visual", "--fmt", "pdf", m_file, m_dir.Path()}), 0) << m_err.str();
  ASSERT_EQ(Run({"--kind", "visual", "--fmt", "xlsx", m_file, m_dir.Path()}), 0) << m_err.str();
  EXPECT_EQ(missing("Sheet"), "True []\n");
}

TEST_F(CustomReportCli, ThePdfFormHoldsTheChosenSections)
{
  ASSERT_EQ(RunCustom("", "pdf"), 0) << m_err.str();
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.xlsx"));
  const std::string text = testsupport::RunCommand("pdftotext -enc UTF-8 " + m_dir.Path() +
                                                   "cell.pdf - 2>&1");
  EXPECT_NE(text.find(Utf8(u8"单位方案清单")), std::string::npos) << text;
  EXPECT_NE(text.find(Utf8(u8"测试信息")), std::string::npos) << text;
  EXPECT_EQ(RunCustom("", "txt"), 2) << "the custom report has no text form";
}

TEST_F(CustomReportCli, NothingChosenWritesNoFile)
{
  // Every part off: no file and a failed export; a missing profile is an error of its own.
  EXPECT_EQ(RunCustom("<bReportUnit value=\"0\" /><bReportTest value=\"0\" />"
                      "<bReportCycle value=\"0\" /><bReportStep value=\"0\" />"
                      "<bReportRecord value=\"0\" />"),
            1);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.xlsx"));
  EXPECT_EQ(Run({"--kind", "custom", "--settings", m_dir.Path() + "none.xml", m_file, m_dir.Path()}),
            1);
  EXPECT_EQ(Run({"--kind", "custom", m_file, m_dir.Path()}), 2);
}

TEST_F(CustomReportCli, TheProgramDrawsTheCurvePicturesOffScreen)
{
  // The program itself (its own off-screen application): the curve sheet holds the picture of
  // the chosen group, 648 x 648, drawn with more than one colour.
  std::vector<CurveGroup> groups(1);
  groups[0].name = L"Voltage";
  groups[0].xType = 1;
  groups[0].yTypes[0] = 3;
  groups[0].items[0].resize(1);
  groups[0].items[0][0].color = 0x0000FF;
  const std::string settings = m_dir.Write(
      "curves.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter><Report>"
      "<CustomReport><ReportProperty><bReportUnit value=\"0\" /><bReportTest value=\"0\" />"
      "<bReportCycle value=\"0\" /><bReportStep value=\"0\" /><bReportRecord value=\"0\" />"
      "<bReportAux value=\"0\" /><bReportCurve value=\"1\" /></ReportProperty>"
      "<CustomCurve><strGroupsName value=\"" + platform::WideToUtf8(CurveGroupsToString(groups)) +
      "\" /></CustomCurve></CustomReport></Report></KetrinParameter></params>\n");
  const std::string out = testsupport::RunCommand(
      std::string("QT_QPA_PLATFORM=offscreen " KETRIN_REPORTCLI " --kind custom --settings ") +
      settings + " " + m_file + " " + m_dir.Path() + " 2>&1");
  EXPECT_NE(out.find("cell.xlsx"), std::string::npos) << out;
  const std::string check = m_dir.Write(
      "png.py",
      "import zipfile,struct,sys,zlib\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "for m in sorted(n for n in z.namelist() if n.startswith('xl/media/')):\n"
      "  b=z.read(m); print(struct.unpack('>II', b[16:24]), len(b) > 2000)\n");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + check + " " + m_dir.Path() + "cell.xlsx"),
            "(648, 648) True\n");
}

}  // namespace

namespace {

// The formation report over the formation fixture, with small solid pictures for its charts.
class FormationReportCli : public ReportCli {
protected:
  void SetUp() override
  {
    ReportCli::SetUp();
    ASSERT_TRUE(formationtest::WriteFormationFixture(m_file, formationtest::FormationDesc()));
  }
  int RunFormation(const std::vector<std::string>& options)
  {
    std::vector<std::string> args = {"--kind", "formation"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {m_file, m_dir.Path()});
    m_out.str("");
    m_err.str("");
    return RunReportCli(args, m_out, m_err, [](CDataCache&, CDataStatistics&) {
      return std::make_unique<formationtest::FakePictures>(workbooktest::MakePng(380, 380));
    });
  }
};

TEST_F(FormationReportCli, APdfWithPicturesOnAFullDiskSaysSo)
{
  // Writes past a few KiB fail (as on a full disk) while the pictures' streams are compressed
  // into the file: the cause is the disk's, and no file is left.
  const std::string out = testsupport::RunCommand(
      "sh -c 'trap \"\" XFSZ; ulimit -f 8; QT_QPA_PLATFORM=offscreen " KETRIN_REPORTCLI
      " --kind formation --fmt pdf " + m_file + " " + m_dir.Path() + " 2>&1; echo rc=$?'");
  EXPECT_NE(out.find(Utf8(u8"导出失败：磁盘空间不足")), std::string::npos) << out;
  EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.pdf"));
  for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
    EXPECT_EQ(e.path().extension(), ".qdr") << e.path();
}

TEST_F(FormationReportCli, WorkbookAndPdfInBothLanguagesTextNever)
{
  const std::string script = R"py(import sys,subprocess,zipfile,unicodedata
path=sys.argv[1]
if path.endswith('.xlsx'):
  import openpyxl
  wb=openpyxl.load_workbook(path); ws=wb.worksheets[0]
  z=zipfile.ZipFile(path)
  pictures=sum(z.read(n).decode().count('<xdr:pic>') for n in z.namelist() if n.startswith('xl/drawings/drawing'))
  print(wb.sheetnames, ws['A1'].value, ws['C2'].value, ws['D2'].value, ws['B33'].value, pictures)
else:
  info=subprocess.run(['pdfinfo',path],capture_output=True,text=True).stdout
  images=subprocess.run(['pdfimages','-list',path],capture_output=True,text=True).stdout
  text=unicodedata.normalize('NFKC',subprocess.run(['pdftotext',path,'-'],capture_output=True,text=True).stdout)
  print([l.split()[1] for l in info.splitlines() if l.startswith('Pages')], len(images.splitlines()) - 2, 'P/N0012' in text)
)py";
  const std::string scriptPath = m_dir.Write("check.py", script);
  const struct {
    std::vector<std::string> options;
    const char* file;
    const char8_t* printed;
  } cases[] = {
      {{"--fmt", "xlsx"}, "cell.xlsx", u8"['化成报表'] 化成报表 电池批号: 0012 *** 2\n"},
      {{"--fmt", "xlsx", "--lang", "en"}, "cell.xlsx", u8"['化成报表'] None P/N 0012 *** 2\n"},
      {{"--fmt", "pdf", "--lang", "en"}, "cell.pdf", u8"['2'] 2 True\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RunFormation(c.options), 0) << m_err.str();
    const std::string out = m_dir.Path() + c.file;
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + scriptPath + " " + out + " 2>&1"),
              Utf8(c.printed));
    std::filesystem::remove(out);
  }
  EXPECT_EQ(RunFormation({"--fmt", "txt"}), 2);  // the formation report has no text form
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.txt"));
  EXPECT_EQ(RunFormation({"--fmt", "xlsx", "--lang", "fr"}), 2);
  EXPECT_EQ(Run({"--kind", "general", "--fmt", "xlsx", "--lang", "en", m_file, m_dir.Path()}), 2);
  // Without pictures (no maker, no application to draw them) the report fails and writes nothing.
  EXPECT_EQ(Run({"--kind", "formation", "--fmt", "xlsx", m_file, m_dir.Path()}), 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell.xlsx"));
}

TEST_F(FormationReportCli, ChartsDrawnByTheRendererWithAnApplication)
{
  int argc = 1;
  char name[] = "reportcli";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_EQ(Run({"--kind", "formation", "--fmt", "xlsx", m_file, m_dir.Path()}), 0) << m_err.str();
  // The two pictures as the sheet holds them, copied beside the build's screenshots to look at.
  // The folder is the screenshots' own: KETRIN_SCREENSHOT_DIR, else screenshots/ here.
  const std::string script = R"py(import os,sys,zipfile
z=zipfile.ZipFile(sys.argv[1])
shots=os.environ.get('KETRIN_SCREENSHOT_DIR') or 'screenshots'
os.makedirs(shots, exist_ok=True)
for k, n in enumerate(sorted(n for n in z.namelist() if n.startswith('xl/media/'))):
  data=z.read(n)
  open(os.path.join(shots, 'formation_chart_%d.png' % (k + 1)), 'wb').write(data)
  print(n, int.from_bytes(data[16:20], 'big'), int.from_bytes(data[20:24], 'big'))
)py";
  const std::string scriptPath = m_dir.Write("check.py", script);
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + scriptPath + " " + m_dir.Path() +
                                    "cell.xlsx 2>&1"),
            "xl/media/image1.png 380 380\nxl/media/image2.png 380 380\n");

  // Their axes are titled with their units, as a freshly opened test window titles them (a fresh
  // profile: mA and V): each is the picture drawn over the test with those units.
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(m_file)));
  CDataStatistics statistics(&cache);
  ASSERT_EQ(statistics.Create(), 1);
  CUnitScheme fresh;
  fresh.m_nUnitV = 1;
  CChartPictureRenderer renderer(ChartPictureSetupOf(&cache, &statistics, &fresh,
                                                     platform::FromQFont(QGuiApplication::font())));
  const CurveGroup time = reports::FormationTimeChart();
  const CurveGroup charts[2] = {time, reports::FormationCapacityChart(time)};
  const std::atomic<bool> go{false};
  for (int k = 0; k < 2; ++k) {
    reports::ChartPicture picture;
    ASSERT_TRUE(renderer.DrawPrintedGroup(charts[k], 380, 380, go, picture));
    std::ofstream(m_dir.Path() + "expected" + std::to_string(k + 1) + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.png.data()),
               static_cast<std::streamsize>(picture.png.size()));
  }
  const std::string same = m_dir.Write("same.py", R"py(import sys,zipfile
z=zipfile.ZipFile(sys.argv[1] + 'cell.xlsx')
for k in (1, 2):
  print(k, z.read('xl/media/image%d.png' % k) == open(sys.argv[1] + 'expected%d.png' % k, 'rb').read())
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + same + " " + m_dir.Path() + " 2>&1"),
            "1 True\n2 True\n");
}

}  // namespace

namespace {

// The comparison report of three cells by the program itself (its own off-screen application):
// one picture of the comparison's default group, the table of the cycles chosen by --cycles, and
// the records of those cycles of each file; the PDF form holds the same table.
class ContrastReportCli : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (int i = 0; i < 3; ++i) {
      m_files.push_back(m_dir.Path() + "cell" + std::to_string(i) + ".qdr");
      ASSERT_TRUE(testsupport::WriteCycledCell(m_files.back(), 3 + i));
    }
  }
  std::string Run(const std::string& options)
  {
    std::string command =
        std::string("QT_QPA_PLATFORM=offscreen TZ=UTC " KETRIN_REPORTCLI " --kind contrast ") +
        options;
    for (const std::string& file : m_files)
      command += " " + file;
    return testsupport::RunCommand(command + " " + m_dir.Path() + " 2>&1");
  }

  testsupport::TempDir m_dir{"reportcli_contrast"};
  std::vector<std::string> m_files;
};

TEST_F(ContrastReportCli, WorkbookAndPdfOfThreeFiles)
{
  EXPECT_NE(Run("--cycles 2-3").find("cell0_contrast.xlsx"), std::string::npos);
  const std::string script = m_dir.Write(
      "read.py",
      "import openpyxl,sys,zipfile\n"
      "wb=openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames)\n"
      "print([[c for c in r if c is not None] for r in "
      "wb['Contrast'].iter_rows(values_only=True)])\n"
      "print([[r[3] for r in ws.iter_rows(min_row=2,values_only=True)].count(c) for ws in "
      "wb.worksheets[3:] for c in (1,2,3,4,5)])\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "print(len([n for n in z.namelist() if n.startswith('xl/media/')]))\n");
  // Cycles 2 and 3 of each file (of its three, four and five cycles): 141 records a cycle (the
  // records of its four steps with their end records).
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " " + m_dir.Path() +
                                    "cell0_contrast.xlsx 2>&1"),
            Utf8(u8"['Info', 'Contrast', 'Curve', 'Record1_00000000_0_0', "
                 u8"'Record2_00000000_0_0', 'Record3_00000000_0_0']\n"
                 u8"[['文件', '循环序号', '充电容量/mAh', '放电容量/mAh', '充电比容量/mAh/g', "
                 u8"'放电比容量/mAh/g'], ['cell0'], ['2', '1000.00000', '950.00000'], ['3', "
                 u8"'1000.00000', '950.00000'], ['cell1'], ['2', '1000.00000', '950.00000'], ['3', "
                 u8"'1000.00000', '950.00000'], ['cell2'], ['2', '1000.00000', '950.00000'], ['3', "
                 u8"'1000.00000', '950.00000']]\n"
                 u8"[0, 141, 141, 0, 0, 0, 141, 141, 0, 0, 0, 141, 141, 0, 0]\n"
                 u8"1\n"));

  EXPECT_NE(Run("--fmt pdf").find("cell0_contrast.pdf"), std::string::npos);
  const std::string pdf = testsupport::RunCommand(
      "/usr/bin/python3 -c \"import subprocess,sys,unicodedata;print(unicodedata.normalize("
      "'NFKC',subprocess.run(['pdftotext','-raw',sys.argv[1],'-'],capture_output=True,"
      "text=True).stdout))\" " +
      m_dir.Path() + "cell0_contrast.pdf");
  for (const char* words : {"cell0_contrast.pdf", "1000.00000 950.00000", "记录_cell2"})
    EXPECT_NE(pdf.find(Utf8(reinterpret_cast<const char8_t*>(words))), std::string::npos) << words;
  for (const char* bad : {"3-2", "0-2", "2", "-2", "2-", "1-99999999999999999999", "a-b", "1-2-3"})
    EXPECT_NE(Run(std::string("--cycles ") + bad).find("usage:"), std::string::npos) << bad;
  EXPECT_NE(Run("--fmt txt").find("usage:"), std::string::npos);
}

TEST_F(ContrastReportCli, AnOutputLineThatCannotBeWrittenFailsTheCommand)
{
  // The workbook is written; the line naming it goes to a full device.
  std::filesystem::create_directory(m_dir.Path() + "x");
  std::string command = "QT_QPA_PLATFORM=offscreen TZ=UTC " KETRIN_REPORTCLI " --kind contrast";
  for (const std::string& file : m_files)
    command += " " + file;
  const std::string said =
      testsupport::RunCommand(command + " " + m_dir.Path() + "x 2>&1 >/dev/full; echo exit=$?");
  EXPECT_NE(said.find("but the output could not be written: No space left on device"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("exit=1"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() + "x/cell0_contrast.xlsx"));
}

TEST_F(ContrastReportCli, PicturesTitleTheirRulersWithTheirUnits)
{
  // The picture of the comparison's default group, its rulers titled as the comparison window
  // titles them, with the units of a fresh profile (the X ruler "时间(h:m:s:ms)"; the legends
  // keep the bare column names, as every composed picture of the window does): it is the picture
  // of a renderer of those units, not that of a renderer of none.
  ASSERT_NE(Run("").find("cell0_contrast.xlsx"), std::string::npos);
  int argc = 1;
  char name[] = "reportcli";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);  // the renderer's window is a widget
  testsupport::ImmediateContrastHost host;
  ContrastFileList list(&host);
  for (const std::string& file : m_files) {
    ASSERT_TRUE(list.AddFile(platform::Utf8ToWide(file)));
    list.SetCheck(list.RowCount() - 1, true);
    host.RunBuilds(list);
  }
  list.SetMode(kContrastCycles);
  std::vector<CurveGroup> groups;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(ContrastStartGroups(L""), groups));
  ASSERT_FALSE(groups.empty());
  CUnitScheme fresh;
  fresh.m_nUnitV = 1;
  const std::atomic<bool> go{false};
  for (CUnitScheme* units : {&fresh, static_cast<CUnitScheme*>(nullptr)}) {
    CContrastPictureRenderer renderer(ContrastWndServices{nullptr, units});
    reports::ChartPicture picture;
    ASSERT_TRUE(renderer.DrawGroup(list.Param(), groups.front(), reports::kContrastPictureWidth,
                                   reports::kContrastPictureHeight, go, picture));
    std::ofstream(m_dir.Path() + (units ? "units.png" : "none.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.png.data()),
               static_cast<std::streamsize>(picture.png.size()));
  }
  const std::string same = m_dir.Write("same.py", R"py(import sys,zipfile
z=zipfile.ZipFile(sys.argv[1] + 'cell0_contrast.xlsx')
image = z.read('xl/media/image1.png')
print([image == open(sys.argv[1] + n, 'rb').read() for n in ('units.png', 'none.png')])
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + same + " " + m_dir.Path() + " 2>&1"),
            "[True, False]\n");
}

TEST_F(ContrastReportCli, ADamagedFileIsWarnedOfOnceAndCyclesNoFileHoldsAreRefused)
{
  // cell1's record region reaches 50 bytes past its records.
  ASSERT_TRUE(testsupport::LengthenRecordRegion(m_files[1], 50));
  const std::string out = Run("");
  EXPECT_NE(out.find("cell0_contrast.xlsx"), std::string::npos) << out;
  const std::string warning = Utf8(u8"警告: 文件已损坏");
  const size_t at = out.find(warning);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(warning, at + 1), std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(line.find(Utf8(u8"文件: ") + m_files[1]), std::string::npos) << line;

  // Cycles 9 to 12: the files have 3, 4 and 5. Nothing is written.
  std::filesystem::remove(m_dir.Path() + "cell0_contrast.xlsx");
  const std::string none = Run("--cycles 9-12");
  EXPECT_NE(none.find("reportcli: --cycles 9-12: no file has any of these cycles"),
            std::string::npos)
      << none;
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "cell0_contrast.xlsx"));
}

}  // namespace
