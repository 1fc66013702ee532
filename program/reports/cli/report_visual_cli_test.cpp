// reportcli --kind visual over the report fixture (2 cycles of steps of 4, 2 and 3 records, two
// auxiliary channels): steps open with their middle records folded, and columns shown in
// another order than their list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "program/reports/cli/report_cli.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace visual_cli_test {

std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VisualReportCli : public ::testing::Test {
protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);  // the record times are shown in local time
    tzset();
    ASSERT_TRUE(reporttest::WriteReportFixture(m_file, 2));
  }

  // The visual report with cycle columns 2, 0, 1, step columns 3, 0, 1 and record columns 11
  // (the record time), 0, 1, 2 shown, in that order, and the steps opened.
  int Run(const char* format, std::vector<std::string> more = {})
  {
    std::vector<std::string> args = {"--kind", "visual", "--fmt", format, "--open", "1",
                                     "--show", "0:2,0,1", "--show", "1:3,0,1",
                                     "--show", "2:11,0,1,2"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(m_file);
    args.push_back(m_dir.Path());
    m_out.str("");
    m_err.str("");
    return RunReportCli(args, m_out, m_err);
  }

  testsupport::TempDir m_dir{"visualcli"};
  std::string m_file = m_dir.Path() + "cell.qdr";
  std::ostringstream m_out, m_err;
};

TEST_F(VisualReportCli, TextEqualsTheGoldenInColumnListOrder)
{
  ASSERT_EQ(Run("txt"), 0) << m_err.str();
  EXPECT_EQ(FileBytes(m_dir.Path() + "cell.txt"),
            FileBytes(KETRIN_REPORTS_TESTDATA "/visual_cell_aux2.txt"));
}

TEST_F(VisualReportCli, WorkbookAndPdfFollowTheDisplayOrder)
{
  ASSERT_EQ(Run("xlsx"), 0) << m_err.str();
  ASSERT_EQ(Run("pdf"), 0) << m_err.str();
  // Rows 1 and 3 of the workbook, then the 4-point texts of the PDF as pdftotext reads them:
  // each band's upper line (even display positions), then its lower line (odd ones).
  const std::string script = m_dir.Write("check.py", R"py(import sys,subprocess,re,unicodedata
import openpyxl
ws=openpyxl.load_workbook(sys.argv[1]+'.xlsx')['Sheet1']
print([c.value for c in ws[1]][:3], [c.value for c in ws[3]][2:6], ws['C6'].value)
out=subprocess.run(['pdftotext','-bbox',sys.argv[1]+'.pdf','-'],capture_output=True,text=True).stdout
w=re.findall(r'yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<',out)
print(' '.join(unicodedata.normalize('NFKC',t) for y0,y1,t in w if float(y1)-float(y0)<5)[:60])
)py");
  EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + script + " " + m_dir.Path() + "cell 2>&1"),
            reinterpret_cast<const char*>(
                u8"['时间戳', '循环序号', '产品条码'] ['系统实时时间', '数据序号', '工步号', '工步类型'] "
                u8"2021-09-16 08:00:00.000\n"
                u8"时间戳 产品条码 循环序号 工步时间 工步 ID 循环 ID 系统实时时间 工步号 数据序号 工步类型 "
                u8"2021-09-\n"));
}

TEST_F(VisualReportCli, BadGridOptionsShowTheUsage)
{
  const std::vector<std::vector<std::string>> cases = {
      {"--open", "3"}, {"--open", "x"}, {"--show", "3:0"}, {"--show", "0:24"}, {"--show", "1"},
      {"--show", "0:1,,2"},
  };
  for (const auto& more : cases) {
    EXPECT_EQ(Run("txt", more), 2) << more[1];
    EXPECT_NE(m_err.str().find("usage"), std::string::npos);
  }
  std::vector<std::string> general = {"--kind", "general", "--fmt", "txt", "--open", "1",
                                      m_file, m_dir.Path()};
  EXPECT_EQ(RunReportCli(general, m_out, m_err), 2);
}

}  // namespace visual_cli_test
