/*
 * Checks the writing of a task list: the names of states and download kinds, the record defaults,
 * the XML document built from a list, its saving to disk and the reporting of texts that cannot be
 * written. One fixed two-channel list feeds most of the file tests. It is built into a TinyXML
 * document, saved and compared with a golden file, and other readers then take the values back
 * out. The fixture pins the time zone, since the expected time texts are in UTC. Texts are held as
 * code page 936 bytes, while Python's output is compared as UTF-8.
 */
#include "program/settings/task_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <tinyxml.h>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "program/settings/settings_test_support.h"

namespace {

using settingstest::Gbk;
using settingstest::PythonXml;
using settingstest::ReadFile;

// Found beside this source through __FILE__, so the source tree must still be present when the
// test runs.
const std::string kGoldenTask =
    (std::filesystem::path(__FILE__).parent_path() / "testdata/task_file_two_channels.xml")
        .string();

// A hostile text: both quotes, markup characters, a character reference that must stay literal,
// a backslash and a code page 936 character whose second byte is 0x5C ('\').
std::string HostileText()
{
  // If the ampersand of "&#x41;" were written bare, a parser would read that piece back as "A" and
  // the comparison would fail.
  return "a\"b'c<d>e&f&#x41;g\\h" + Gbk(u8"乗") + Gbk(u8"电池");
}

// Gives two lower-case digits per byte, the form that Python's bytes.hex() prints, so the two can
// be compared as text.
std::string Hex(const std::string& bytes)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Read as unsigned char, 0x81 gives the digit indexes 8 and 1; as a negative char its shift
  // would index before the table.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Runs its tests under TZ=UTC0 and puts the previous setting back afterwards, because the
// environment belongs to the whole process and would leak into later tests.
class TaskFileTest : public settingstest::SettingsTest {
protected:
  void SetUp() override
  {
    SettingsTest::SetUp();
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    m_oldTz = m_hadTz ? tz : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the new TZ at once, since not every conversion function has to
    // reread it.
    tzset();
  }
  void TearDown() override
  {
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    SettingsTest::TearDown();
  }

  // Builds the list's document and saves it; false when either step fails.
  bool Write(const TasksS& tasks, const std::string& path, std::string& error)
  {
    TiXmlDocument doc;
    // The && keeps a document that failed to build from being saved.
    return BuildTaskDocument(tasks, doc, error) && SaveTaskFile(doc, path, error);
  }

  // Kept beside the text because an unset TZ and an empty one are different settings, and TearDown
  // must restore the right one.
  bool m_hadTz = false;
  std::string m_oldTz;
};

// A list of two channels as the database refresh and the report export fill them: the first a
// partial download, the second a finished report task with three auxiliary channels.
TasksS TwoChannelList()
{
  TasksS list;
  list.User = "admin";
  list.Time = "2026-12-16 08:00:00";
  list.Dir = "D:\\QdrData\\";
  list.DBServerAddr = "192.168.1.5";
  list.DBUser = kTaskDBUser;
  list.DBPassWord = "pw-for-tests";
  list.DBPort = kTaskDBPort;
  list.DBName = kTaskDBName;
  list.CmdFrProc = 1;

  TaskS a;
  a.ExportType = 4;
  a.OpenQdr = 1;
  a.SaveAs = "D:\\QdrData\\" + Gbk(u8"批次1") + "\\";
  a.Name = "01_1001[0501A8C0].qdr";
  a.DevType = 3;
  a.MidDevID = 2;
  a.MidNuid = 258;
  a.UnitNuid = 0xC0A80105;  // above the signed range: written negative
  a.UnitID = 1;
  a.PhyChlID = 1;
  a.ChlIDRow = 1;
  a.ChlIDCol = 1;
  a.TestID = 1001;
  a.BgnTestTime = 1631750400123000;  // 2021-09-16 00:00:00.123 UTC
  // One hour and 333 ms after the start: 01:00:00.456 UTC.
  a.EndTestTime = 1631754000456000;
  a.SubDlwnType = 1;
  a.SubBgnDataSN = 501;
  a.SubEndDataSN = 1410065407;

  TaskS b;
  b.ExportType = 3;
  b.SaveAs = "/data/report/";
  b.Name = Gbk(u8"电芯-2-12-1002.xls");
  b.DevType = 3;
  b.MidDevID = 2;
  b.MidNuid = 258;
  b.UnitID = 12;
  b.PhyChlID = 2;
  b.TestID = 1002;
  // BgnTestTime is left at its default here, which the Python check expects as the text 0000-00-00
  // 00:00:00.000.
  b.EndTestTime = 1631757600000000;
  // Three entries give AuxChlCount 3. The attribute names count from 1, so AuxChlIndex3 holds the
  // 9.
  b.AuxChlIndexes = {5, 7, 9};
  b.CurrDowdPre = 100;
  b.WriteLen = 4096;
  b.FileLen = 8192;
  b.State = kTaskFinished;
  b.DwndData = kDownloadDFInfo;
  b.strLastTable = "vyk90_df_1002";
  b.HasDF = 1;
  b.HasDFPath = "/data/df.bin";

  list.TaskList = {a, b};
  return list;
}

TEST(TaskNames, EveryStateAndDownloadKind)
{
  // The last three rows probe just outside the known values. Cut to one byte, 256 would pass for 0
  // and -1 for 255, so they also show that the whole number is compared.
  const std::pair<int32_t, const char*> states[] = {
      {0, "Invid"},    {1, "Start"},        {2, "Stop"},     {3, "Cancel"},
      {4, "Fail"},     {5, "CurrDownload"}, {6, "Continue"}, {7, "Unfinish"},
      {255, "Finish"}, {8, "无效值"},       {-1, "无效值"},  {256, "无效值"}};
  for (const auto& [value, name] : states)
    EXPECT_STREQ(TaskStateToStr(value), name) << value;
  EXPECT_EQ(std::string(TaskStateToStr(8)), Gbk(u8"无效值"));  // code page 936 bytes

  // The index is the kind value; 16 is a hole between two named kinds and reads like 0.
  const char* kinds[] = {"Invid",        "DevInfo",     "TestInfo",    "StepInfo",
                         "RTInfo",       "LogInfo",     "StepEndInfo", "StepEndVoltInfo",
                         "OpenVoltInfo", "DcrInfo",     "CycleStack",  "BoxPicInfo",
                         "LogExInfo",    "DFInfo",      "AuxDFInfo",   "CalPosInfo",
                         "Invid",        "ChlImageInfo"};  // 0 .. 17
  for (int32_t value = 0; value < 18; ++value)
    EXPECT_STREQ(DownloadKindToStr(value), kinds[value]) << value;
  const std::pair<int32_t, const char*> ends[] = {
      {254, "Error"}, {255, "Finish"}, {18, "Invid"}, {253, "Invid"}, {-1, "Invid"}};
  for (const auto& [value, name] : ends)
    EXPECT_STREQ(DownloadKindToStr(value), name) << value;
}

TEST(TaskRecords, Defaults)
{
  const TaskS t;
  EXPECT_EQ(t.ExportType, 0);
  EXPECT_EQ(t.ChlIdLength, 12);
  EXPECT_TRUE(t.SaveAs.empty() && t.Name.empty() && t.AuxChlIndexes.empty());
  EXPECT_EQ(t.State, kTaskInvalid);
  EXPECT_EQ(t.DwndData, kDownloadInvalid);

  const TasksS list;
  EXPECT_EQ(list.Dir, GetModuleDirA() + "QdrData");
  EXPECT_TRUE(list.TaskList.empty());
  EXPECT_TRUE(list.DBPassWord.empty() && list.User.empty());
  EXPECT_EQ(list.CmdFrProc, 0);
  EXPECT_EQ(list.Hwnd, 0);
  EXPECT_EQ(list.Reserved1, 30);
}

TEST_F(TaskFileTest, TwoChannelsMatchTheGoldenFileAndAStandardParser)
{
  const std::string path = PathOf("task.xml");
  std::string error;
  ASSERT_TRUE(Write(TwoChannelList(), path, error)) << error;
  const std::string written = ReadFile(path);
  // The comparison covers every byte, attribute order included, so an intended change of the
  // format needs a new golden file.
  EXPECT_EQ(written, ReadFile(kGoldenTask));

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits as well. The file carries
  // DBPassWord, and mode 0600 leaves it to its owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Compares the declared ChlCount with the real number of children. The None expected for the
  // first task shows that an auxiliary index that does not exist gets no attribute at all.
  const std::string out = PythonXml(path,
                                    "t=r.find('Tasks')\n"
                                    "p(list(t.attrib)[:3], t.get('ChlCount'), len(t))\n"
                                    "for k in t: p(k.get('Name'), k.get('UnitNuid'),"
                                    " k.get('AuxChlCount'), k.get('AuxChlIndex3'),"
                                    " k.get('BgnTestTime'), k.get('State'))",
                                    "gbk");
  // The UnitNuid 0xC0A80105 is 3232235781; less 4294967296 that is the -1062731515 expected here.
  const char8_t* expected =
      u8"['VerSWJ', 'VerSWJStr', 'User'] 2 2\n"
      u8"01_1001[0501A8C0].qdr -1062731515 0 None 2021-09-16 00:00:00.123 Invid\n"
      u8"电芯-2-12-1002.xls 0 3 9 0000-00-00 00:00:00.000 Finish";
  EXPECT_EQ(out, reinterpret_cast<const char*>(expected));  // Python prints UTF-8
}

TEST_F(TaskFileTest, EmptyListWritesTasksWithoutChildren)
{
  TasksS list;
  TiXmlDocument doc;
  std::string error;
  ASSERT_TRUE(BuildTaskDocument(list, doc, error));
  const TiXmlElement* tasks = doc.FirstChildElement("root")->FirstChildElement("Tasks");
  ASSERT_NE(tasks, nullptr);
  // FirstChild would also find a text or comment node, so this asks for a truly empty element.
  EXPECT_EQ(tasks->FirstChild(), nullptr);
  EXPECT_STREQ(tasks->Attribute("ChlCount"), "0");
  EXPECT_STREQ(tasks->Attribute("CmdFrProc"), "0");
}

TEST_F(TaskFileTest, HostileTextsSurviveTheWrittenFile)
{
  TasksS list = TwoChannelList();
  list.TaskList[0].Name = HostileText();
  list.DBPassWord = "p\"w&<'" + Gbk(u8"乗");
  const std::string path = PathOf("hostile.xml");
  std::string error;
  ASSERT_TRUE(Write(list, path, error)) << error;

  // The 0x5C trail byte stands unescaped beside its lead byte.
  EXPECT_NE(ReadFile(path).find("\x81\x5C"), std::string::npos);

  // TinyXML is asked first and its values are compared byte for byte; Python then decodes the same
  // file as GBK on its own.
  TiXmlDocument back;
  ASSERT_TRUE(back.LoadFile(path.c_str()));
  const TiXmlElement* tasks = back.FirstChildElement("root")->FirstChildElement("Tasks");
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(std::string(tasks->FirstChildElement("Task")->Attribute("Name")), HostileText());
  EXPECT_EQ(std::string(tasks->Attribute("DBPassWord")), list.DBPassWord);

  // Hex digits keep quotes, markup and non-ASCII characters out of the printed output, so only the
  // bytes themselves are compared.
  const std::string out = PythonXml(path,
                                    "t=r.find('Tasks')\n"
                                    "p(t.find('Task').get('Name').encode('gbk').hex())\n"
                                    "p(t.get('DBPassWord').encode('gbk').hex())",
                                    "gbk");
  EXPECT_EQ(out, Hex(HostileText()) + "\n" + Hex(list.DBPassWord));
}

TEST(TaskFileText, WhatCodePage936AndXmlCanCarry)
{
  // The two characters 电池 take four bytes, so three of them end in a lone lead byte. 0x22 is no
  // valid trail byte; taking it for one would swallow the quote that closes an attribute. The
  // literal "a\x01" is split before "b" because b would otherwise count as a further hex digit.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII", true},
      {Gbk(u8"电池批次") + "\t\r\n", true},
      {Gbk(u8"乗"), true},
      {"\x81", false},                      // a lead byte without its trail byte
      {Gbk(u8"电池").substr(0, 3), false},  // a field cut inside a character
      {"\x81\x22", false},                  // a lead byte before a quote
      {"\xFF\xFF", false},
      {"a\x01"
       "b",
       false},                          // a control character XML 1.0 cannot carry
      {std::string("a\0b", 3), false},  // a NUL would cut the attribute
  };
  for (const auto& [text, ok] : cases)
    EXPECT_EQ(IsTaskFileText(text), ok) << Hex(text);
}

TEST(TaskFileText, UnwritableTextIsReportedAndNothingIsWritten)
{
  TasksS list = TwoChannelList();
  list.DBPassWord = "secret\x01";
  list.TaskList[1].Name = "\xB5\xE7\xB3";  // cut inside its second character
  TiXmlDocument doc;
  std::string error;
  EXPECT_FALSE(BuildTaskDocument(list, doc, error));
  // Both fields are reported by one call, so the build does not stop at the first. Tasks are
  // counted from 1, which makes TaskList[1] "Task 2".
  EXPECT_NE(error.find("DBPassWord"), std::string::npos);
  EXPECT_NE(error.find("Task 2 Name"), std::string::npos);
  EXPECT_EQ(error.find("secret"), std::string::npos);  // fields are named, never shown
  EXPECT_EQ(list.UnwritableTexts(), (std::vector<std::string>{"DBPassWord", "Task 2 Name"}));
  // The template stays for a caller that saves anyway; no task reaches it.
  const TiXmlElement* root = doc.FirstChildElement("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FirstChild(), nullptr);
}

TEST(TaskFileText, MissingNodes)
{
  std::string error;
  EXPECT_FALSE(TasksS().ToXml(nullptr, error));
  EXPECT_EQ(error, Gbk(u8"pTasks 为 NULL"));
  EXPECT_FALSE(TaskS().ToXml(nullptr, error));
  EXPECT_EQ(error, Gbk(u8"pTask 为 NULL"));
}

TEST_F(TaskFileTest, SaveReplacesAFileWithMode0600AndLeavesNoTemporaryFile)
{
  const std::string path = PathOf("task.xml");
  settingstest::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // With no umask and an old file of mode 0644, neither the environment nor the replaced file can
  // supply the 0600 expected below.
  const mode_t oldMask = umask(0);
  std::string error;
  const bool ok = Write(TwoChannelList(), path, error);
  // Put back before the assertion, which may leave the test early; the umask holds for the whole
  // process.
  umask(oldMask);
  ASSERT_TRUE(ok) << error;

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(path), ReadFile(kGoldenTask));
  // An entry named "log" is left out of the count; a leftover temporary file would raise it to 2.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir))
    entries += entry.path().filename() != "log";
  EXPECT_EQ(entries, 1u);
}

TEST_F(TaskFileTest, SaveIntoAMissingFolderFails)
{
  const std::string path = PathOf("missing/task.xml");
  std::string error;
  EXPECT_FALSE(Write(TwoChannelList(), path, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("pw-for-tests"), std::string::npos);
  // Saving must not create the parent folder on its own.
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

}  // namespace
