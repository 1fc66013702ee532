// Report file names, the report task list and its XML, the task file name and the command lines.
#include "program/grid/handover_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <tinyxml.h>

#include <filesystem>

#include "common/conversions.h"
#include "language/type_names.h"
#include "program/grid/handover_test_fixture.h"

namespace {

using handovertest::HandoverTest;
using handovertest::MakeSource;
using handovertest::SetField;

// Fixes the ids that the expected names are built from: device 7, unit 3 and test 12, with the
// channel printed as at least two digits behind the unit, so channel 5 reads 7-305-12.
TaskS TaskOf(uint8_t channel)
{
  TaskS task;
  task.MidDevID = 7;
  task.UnitID = 3;
  task.PhyChlID = channel;
  task.TestID = 12;
  task.MidNuid = 0x01020304;
  task.UnitNuid = 0x0A0B0C0D;
  return task;
}

void ExpectAttributes(const TiXmlElement* e,
                      const std::vector<std::pair<const char*, std::string>>& attributes)
{
  for (const auto& [name, value] : attributes) {
    // Attribute returns null for an absent name, and a std::string must not be built from null;
    // "(missing)" then shows up in the failure. Attributes outside the list are not noticed.
    const char* text = e->Attribute(name);
    EXPECT_EQ(text ? std::string(text) : "(missing)", value) << name;
  }
}

TEST(HandoverKeys, CleanValuesStayOneNameComponent)
{
  // The row "a/../../b" shows the counting: three separators and two ".." pairs each give one '_',
  // hence five between a and b.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"../x", "__x"},
      {"a/../../b", "a_____b"},
      {"a\\b", "a_b"},
      {"\"q\"<>:|?*", "_q_______"},
      {std::string("\x01x\x1F\x7F", 4), "_x__"},
      {"...", "_."},
      {"v1.2", "v1.2"},
      {"测试", "测试"},
      {"\x81\x5C\x81\x7C", "\x81\x5C\x81\x7C"},  // trail bytes '\' and '|' of whole characters
      {"\x81", "_"},                             // a lead byte without its trail
      {"\xFF\x80", "__"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handover::CleanKeyValue(c.in), c.out) << c.in;
}

TEST(HandoverKeys, ExportNamesExpandTheirPatterns)
{
  struct Case {
    // The first row has no separator at its end and gets a '\' before the default name; the second
    // brings its own '/'. Channel 123 shows that two digits are the least width and not a limit.
    std::string pattern, creator;
    uint8_t channel;
    std::string expected;
    handover::ExportNameResult result = handover::ExportNameResult::kOk;
  } cases[] = {
      {"/base/rep", "", 5, "/base/rep\\TestName-7-305-12.xls"},
      {"/base/rep/", "", 5, "/base/rep/TestName-7-305-12.xls"},
      {"D:\\rep\\", "", 5, "D:\\rep\\TestName-7-305-12.xls"},
      {"/base/%User%_%Batch%_%StepName%_%Model%.xls", "", 5, "/base/User_Batch_StepName_Model.xls"},
      {"/base/r.xlsx", "", 5, "/base/r.xlsx"},
      {"/base/%Chl%.xls", "", 123, "/base/123.xls"},
      {"/base/%MidNuid%_%UnitNuid%.xls", "", 5, "/base/04030201_0D0C0B0A.xls"},
      {"/base/%Barcode%%TaryBarcode%%TestId%.xls", "", 5, "/base/BarcodeTaryBarcode12.xls"},
      {"/base/%User%/a.xls", "../x", 5, "/base/__x/a.xls"},
      {"/base/%User%/a.xls", "a/../../b", 5, "/base/a_____b/a.xls"},
      {"/base/%User%%User%.xls", "\"q\"\x01", 5, "/base/_q___q__.xls"},
      {"/base/%User%.xls", "..", 5, "/base/_.xls"},
      {"/base/%User%.xls", "测试", 5, "/base/测试.xls"},
      {"/base/r/%Model%/../../../x.xls", "", 5, "/base/r/Model/../../../x.xls",
       handover::ExportNameResult::kOutsideBase},
  };
  for (const Case& c : cases) {
    // A new record for each row; its empty texts give the fallback words, such as TestName and
    // Batch.
    VYK90::TestInfo test;
    SetField(test.creator, c.creator);
    std::string path;
    EXPECT_EQ(handover::ExpandExportPattern(test, c.pattern, TaskOf(c.channel), path), c.result)
        << c.pattern;
    // Checked for the refused row too: path holds the expanded text even when the result is
    // kOutsideBase.
    EXPECT_EQ(path, c.expected) << c.pattern;
  }
}

TEST(HandoverKeys, TextsDateAndTimeOfTheTest)
{
  VYK90::TestInfo test;
  SetField(test.creator, "Ann");
  SetField(test.batch, "B7");
  SetField(test.description, "Cycle");
  // Writes the step name at the offset from which ReportPathKeys reads it. The four bytes bring no
  // zero, so the end of the text depends on the bytes after it being zero in a new TestInfo.
  char* stepName = reinterpret_cast<char*>(&test) + 104;
  std::memcpy(stepName, "Plan", 4);
  SetField(test.battery_model, "LFP");
  // The extra 999 microseconds must vanish in the division to whole seconds.
  test.bgn_time = 1630742400ull * 1000000 + 999;
  const time_t seconds = 1630742400;
  // The expected date and time come from the same local conversion as the code's, so the test does
  // not depend on the machine's time zone.
  struct tm local {};
  ASSERT_NE(localtime_r(&seconds, &local), nullptr);
  const std::string expected =
      "/r/Ann_B7_Cycle_Plan_LFP_" +
      FormatStr("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + "_" +
      FormatStr("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec) + ".xls";
  std::string path;
  ASSERT_EQ(handover::ExpandExportPattern(
                test, "/r/%User%_%Batch%_%TestName%_%StepName%_%Model%_%Date%_%Time%.xls",
                TaskOf(5), path),
            handover::ExportNameResult::kOk);
  EXPECT_EQ(path, expected);

  const auto keys = handover::ReportPathKeys(test, TaskOf(5));
  ASSERT_EQ(keys.size(), 15u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(HandoverTest, BuildExportFileNameCreatesTheFolder)
{
  VYK90::TestInfo test;
  // Both ".." pairs and both separators become '_', so the model is a single folder name, "____M",
  // below reports.
  SetField(test.battery_model, "../../M");
  std::string path;
  ASSERT_EQ(handover::BuildExportFileName(test, m_dir + "reports/%Model%/", TaskOf(5), path),
            handover::ExportNameResult::kOk);
  EXPECT_EQ(path, m_dir + "reports/____M/TestName-7-305-12.xls");
  EXPECT_TRUE(std::filesystem::is_directory(m_dir + "reports/____M"));
  EXPECT_FALSE(std::filesystem::exists(m_dir + "M"));
}

TEST_F(HandoverTest, ReportTaskListAndItsXml)
{
  handover::ChannelSource source = MakeSource();
  VYK90::ChlInfoS record;
  handover::FillChannelRecord(source, handover::kReportRecordFlags, record);
  handover::ReportTaskInput input;
  // No separator at the end, so the default name is joined with a '\' that then closes SaveAs,
  // while Dir keeps the pattern as given.
  input.pattern = m_dir + "rep";
  input.password = "s3cret";
  input.now = "2026-12-16 12:00:00";
  input.nowUs = 1800000000ull * 1000000;

  // The first row is an unfinished test without a server and falls back to nowUs and the loopback
  // address; the second keeps its own values.
  struct Case {
    uint64_t endTime;
    std::string server;
    uint64_t expectedEnd;
    std::string expectedServer;
  } cases[] = {
      {0, "", input.nowUs, "127.0.0.1"},
      {1630746000ull * 1000000, "10.0.0.9", 1630746000ull * 1000000, "10.0.0.9"},
  };
  for (const Case& c : cases) {
    // One record serves both rows, so each row has to set the end time and the server address
    // anew.
    record.test_info.end_time = c.endTime;
    SetField(record.test_info.server_addr, c.server);
    TasksS tasks;
    ASSERT_EQ(handover::FillReportTasks(record, input, tasks), handover::ExportNameResult::kOk);
    ASSERT_EQ(tasks.TaskList.size(), 1u);
    EXPECT_EQ(tasks.TaskList[0].EndTestTime, c.expectedEnd);
    TiXmlDocument doc;
    std::string error;
    ASSERT_TRUE(BuildTaskDocument(tasks, doc, error)) << error;
    const TiXmlElement* list = doc.FirstChildElement("root")->FirstChildElement("Tasks");
    ASSERT_NE(list, nullptr);
    // DBUser, DBPort and DBName come from constants in FillReportTasks and not from the record or
    // the input.
    ExpectAttributes(list, {
                               {"User", ""},
                               {"Time", "2026-12-16 12:00:00"},
                               {"Dir", input.pattern},
                               {"DBServerAddr", c.expectedServer},
                               {"DBUser", "VykClient"},
                               {"DBPassWord", "s3cret"},
                               {"DBPort", "3307"},
                               {"DBName", "vyk63"},
                               {"Hwnd", "0"},
                               {"ChlCount", "1"},
                               {"CmdFrProc", "0"},
                           });
    const TiXmlElement* task = list->FirstChildElement("Task");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->NextSiblingElement("Task"), nullptr);
    // ShowUI, ExportType, ReportExport and DataSN are not set by FillReportTasks, so their zeros
    // do not come from the record.
    ExpectAttributes(task, {
                               {"DevType", "7"},
                               {"MidDevID", "7"},
                               {"MidNuid", std::to_string(0x01020304)},
                               {"UnitNuid", std::to_string(0x0A0B0C0D)},
                               {"UnitID", "3"},
                               {"PhyChlID", "5"},
                               {"ChlIDRow", "4"},
                               {"ChlIDCol", "6"},
                               {"ChlIDAuxChlIndex", "0"},
                               {"TestID", "12"},
                               {"BgnTestTime", TimeMsToStr(record.test_info.bgn_time)},
                               {"EndTestTime", TimeMsToStr(c.expectedEnd)},
                               {"SaveAs", m_dir + "rep\\"},
                               {"Name", "TestName-7-305-12.xls"},
                               {"ShowUI", "0"},
                               {"ExportType", "0"},
                               {"ReportExport", "0"},
                               {"DataSN", "0"},
                           });
  }
}

TEST_F(HandoverTest, TaskFileNameAndFolder)
{
  TaskS task = TaskOf(5);
  task.DevType = 7;
  task.MidNuid = 258;
  EXPECT_EQ(handover::TaskFileName(task), DevTypeToStr(7) + "-258-3-5_12.xml");
  // Both ids now get their top bit set, and the name must show them unsigned, as 4294967294 and
  // 4294967295.
  task.MidNuid = 0xFFFFFFFEu;
  task.TestID = -1;
  EXPECT_EQ(handover::TaskFileName(task), DevTypeToStr(7) + "-4294967294-3-5_4294967295.xml");

  task.SaveAs = m_dir + "a/b";
  // The '\' closes the returned text, yet the folder on disk is a/b, because paths are read with
  // either separator.
  EXPECT_EQ(handover::TaskFileFolder(task, "/prog/"), m_dir + "a/b\\");
  EXPECT_TRUE(std::filesystem::is_directory(m_dir + "a/b"));
  // Without SaveAs the program folder is returned at once and nothing is created or looked up, so
  // "/prog/" need not exist.
  task.SaveAs.clear();
  EXPECT_EQ(handover::TaskFileFolder(task, "/prog/"), "/prog/");
  // A folder that cannot be made gives the program folder.
  const std::string file = m_temp.Write("plain", "x");
  // A plain file cannot hold a folder, so sub cannot be created below it.
  task.SaveAs = file + "/sub/";
  EXPECT_EQ(handover::TaskFileFolder(task, "/prog/"), "/prog/");
}

TEST(HandoverCommandLine, ArgumentsOfBothSiblings)
{
  // The id 0x80000001 is 2147483649, above the signed 32-bit range, and minus 4294967296 it reads
  // -2147483647.
  EXPECT_EQ(handover::BrennowArguments(0x80000001ull, 1, "Brennow_Map_FromDA"),
            (std::vector<std::string>{"-HWND", "-2147483647", "-MapName", "Brennow_Map_FromDA",
                                      "-ShowMode", "2", "-Mode", "3", "-Lang", "1"}));
  EXPECT_EQ(handover::WindowIdText(65536), "65536");
  const auto sorvane = handover::SorvaneArguments("/r/a b.xml", 0);
  EXPECT_EQ(sorvane, (std::vector<std::string>{"/r/a b.xml", "-Mode", "1", "-Lang", "0"}));
  // The blank in the path puts quotes around that argument alone, and the line starts with a blank
  // because each argument is preceded by one.
  EXPECT_EQ(handover::ArgumentsText(sorvane), " \"/r/a b.xml\" -Mode 1 -Lang 0");
}

}  // namespace
