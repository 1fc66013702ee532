// The database refresh without a window: the channel list file, the file-head conditions, the
// download file name, and against the test database the task file handed to a stub downloader.
#include "program/refresh/data_refresh.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "platform/base/codepage.h"
#include "program/refresh/refresh_run.h"
#include "program/refresh/refresh_test_support.h"
#include "tests/support/log_text.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using refresh::ChlList;

VYK90::ChlIdentity Channel(uint32_t unitNuid, uint8_t chl, uint8_t aux = 0)
{
  VYK90::ChlIdentity id;
  id.DevType = 0x81;
  id.MidNuid = 0x01020304;
  id.MidDevID = 9;
  id.UnitNuid = unitNuid;
  id.UnitID = 1;
  id.PhyChlID = chl;
  id.ChlIDAuxChlIndex = aux;
  return id;
}

TEST(ChlListFile, CountsAreCheckedAgainstTheBytes)
{
  const VYK90::ChlIdentity a = Channel(10, 1), b = Channel(10, 2), c = Channel(11, 1);
  struct Case {
    const char* name;
    uint32_t count;
    std::vector<VYK90::ChlIdentity> written;
    std::string folder;
    size_t cut;  // bytes taken off the end
    size_t expectedEntries;
    std::string expectedFolder;
  } cases[] = {
      {"whole list and folder", 3, {a, b, c}, "D:\\QDR", 0, 3, "D:\\QDR"},
      {"empty entry does not count", 3, {a, VYK90::ChlIdentity{}, c}, "", 0, 2, ""},
      {"folder without its zero byte", 2, {a, b}, "abc", 1, 2, "abc"},
      {"count beyond the bytes", 1000, {a, b}, "", 0, 2, ""},
      {"half an entry", 2, {a, b}, "", 11, 1, ""},
      {"no count", 0, {}, "", 4, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = testrefresh::ChlListBytes(c.count, c.written, c.folder);
    bytes.resize(bytes.size() - c.cut);
    const ChlList list = refresh::ParseChlList(bytes.data(), bytes.size());
    EXPECT_EQ(list.entries.size(), c.expectedEntries) << c.name;
    EXPECT_EQ(list.folder, c.expectedFolder) << c.name;
  }
  // A list longer than the bytes looked at keeps only what lies within them.
  std::vector<VYK90::ChlIdentity> many(4000, a);
  std::vector<uint8_t> big = testrefresh::ChlListBytes(4000, many, "");
  EXPECT_EQ(refresh::ParseChlList(big.data(), big.size()).entries.size(),
            (refresh::kChlListMaxBytes - 4) / refresh::kChlListEntryBytes);

  const testsupport::TempDir dir("chllist");
  const std::string path = dir.Path() + refresh::kChlListFile;
  EXPECT_FALSE(refresh::ReadChlList(path).has_value());
  testrefresh::WriteChlList(path, {a, b, c}, "/data/qdr");
  const auto read = refresh::ReadChlList(path);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->entries.size(), 3u);
  EXPECT_EQ(read->entries[1], b);
  EXPECT_EQ(read->folder, "/data/qdr");
}

TEST(ChlListFile, NeighboursOfTheCurrentChannel)
{
  ChlList list;
  list.entries = {Channel(10, 1), Channel(10, 2, 1), Channel(10, 2), Channel(11, 1)};
  struct Case {
    VYK90::ChlIdentity current;
    int step;
    std::optional<size_t> expected;
  } cases[] = {
      {Channel(10, 2), 1, 3},   // the main channel, not its auxiliary entry
      {Channel(10, 2), -1, 1},  // the previous entry, whatever it is
      {Channel(10, 1), -1, std::nullopt},
      {Channel(11, 1), 1, std::nullopt},
      {Channel(12, 1), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refresh::NeighbourIndex(list, c.current, c.step), c.expected)
        << c.current.UnitNuid << "/" << int(c.current.PhyChlID) << " step " << c.step;
  }
}

TEST(RefreshHead, ConditionsOfRefreshAndChannelSwitch)
{
  struct Case {
    uint16_t format;
    uint16_t version;
    uint64_t region;
    uint64_t devicePos;
    bool refresh;
    bool switchable;
  } cases[] = {
      {130, 12, 720, 1024, true, true},    {130, 4, 720, 1024, true, false},
      {130, 3, 720, 1024, false, false},   {130, 2, 720, 1024, false, true},
      {129, 12, 720, 1024, false, false},  {130, 12, 756, 1024, false, true},
      {130, 12, 720, ~0ull, false, true},
  };
  for (const Case& c : cases) {
    VYK90::st_QDR_HeadInfo_9022 head;
    head.QdrVer = c.format;
    head.VerSWJ = c.version;
    head.RecordDataSeg.Len = c.region;
    head.DevInfoSeg.Pos = c.devicePos;
    EXPECT_EQ(refresh::HeadAllowsRefresh(head, 720), c.refresh) << c.format << "/" << c.version;
    EXPECT_EQ(refresh::HeadAllowsChannelSwitch(head), c.switchable) << c.format << "/" << c.version;
  }
}

TEST(RefreshTexts, LanguageIdsMessagesAndServer)
{
  EXPECT_EQ(refresh::GetLanguageIdForMessages(1), 1033u);
  EXPECT_EQ(refresh::GetLanguageIdForMessages(0), 2052u);
  EXPECT_EQ(refresh::NoNewDataText(1), L" No new data, try again later!");
  EXPECT_EQ(refresh::NoNewDataText(0), L"已无新数据，请稍后重试!");

  VYK90::TestInfo test;
  std::strcpy(test.server_addr, "10.0.0.7");
  EXPECT_EQ(refresh::ServerOfTest(test), "10.0.0.7");
  test.server_addr[0] = 0;
  const std::string local = refresh::GetLocalHostAddress();
  EXPECT_EQ(refresh::ServerOfTest(test), local);
  if (!local.empty()) {
    EXPECT_TRUE(std::regex_match(local, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << local;
  }
}

TEST(RefreshServer, TheLoginGoesOnlyToTheConfiguredServer)
{
  const std::string local = refresh::GetLocalHostAddress();
  struct Case {
    std::string configured, named;
    bool allowed;
  } cases[] = {
      {"", "127.0.0.1", true},          {"", "localhost", true},
      {"", "10.9.8.7", false},          {"", "", false},
      {"", "evil.example", false},      {"db.lab", "DB.Lab", true},
      {"db.lab", "db.lab.evil", false}, {"10.0.0.7", "127.0.0.1", false},
      {"10.0.0.7", "10.0.0.7", true},
  };
  for (const Case& c : cases) {
    refresh::RefreshSettings settings;
    settings.server = c.configured;
    EXPECT_EQ(refresh::ServerAllowed(c.named, settings), c.allowed)
        << "'" << c.configured << "' / '" << c.named << "'";
  }
  if (!local.empty()) {
    EXPECT_TRUE(refresh::ServerAllowed(local, refresh::RefreshSettings{}));
  }

  // A file that names another server is refused before anything connects or is written.
  const testsupport::TempDir dir("refused");
  ASSERT_TRUE(dir.Made());
  const std::string file = dir.Path() + "03_7.qdr";
  ASSERT_TRUE(testrefresh::WriteChannelFile(file, testrefresh::kShortRecords, "10.9.8.7"));
  refresh::RefreshSettings settings;
  settings.taskDir = dir.Path();
  settings.password = "secret-of-ours";
  refresh::CRefreshLink link;
  const refresh::RefreshOutcome out = refresh::DataRefresh(
      testrefresh::SourceOf(file, testrefresh::kShortRecords, "10.9.8.7"), link, settings);
  EXPECT_EQ(out.result, refresh::RefreshResult::ServerRefused);
  EXPECT_EQ(out.server, "10.9.8.7");
  EXPECT_EQ(link.Get(), nullptr);
  const std::string list = dir.Path() + refresh::kChlListFile;
  testrefresh::WriteChlList(list, {Channel(0x0a0b0c0d, 3), Channel(0x0a0b0c0d, 4)}, "");
  EXPECT_EQ(refresh::ChangeChannel(
                1, list, testrefresh::SourceOf(file, testrefresh::kShortRecords, "10.9.8.7"), link,
                settings)
                .result,
            refresh::SwitchResult::ServerRefused);
  EXPECT_EQ(link.Get(), nullptr);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    files += e.path().extension() == ".xml" ? 1 : 0;
  EXPECT_EQ(files, 0u);

  EXPECT_EQ(refresh::RefusedServerText(1, "10.9.8.7"),
            L"Data Refresh: the file names the database server 10.9.8.7, which is not the "
            L"configured server; nothing was sent to it.");
  EXPECT_EQ(refresh::RefusedServerText(0, "10.9.8.7"),
            L"数据刷新: 文件指定的数据库服务器 10.9.8.7 不是设置的服务器, 未连接");
  EXPECT_EQ(refresh::UnreachableText(1, "db.lab", 3308),
            L"Data Refresh: the database server db.lab cannot be reached at port 3308.");
  EXPECT_EQ(refresh::UnreachableText(0, "db.lab", 3308),
            L"数据刷新: 无法连接数据库服务器 db.lab (端口 3308)");
}

TEST(DataFileName, KeysDefaultsAndTheDownloadFolder)
{
  const testsupport::TempDir dir("dataname");
  TaskS task;
  task.PhyChlID = 3;
  task.TestID = 7;
  task.UnitNuid = 0x0a0b0c0d;
  task.MidNuid = 0x01020304;
  task.MidDevID = 9;
  task.UnitID = 1;
  TasksS tasks;
  // Without ".qdr" the default name goes into the folder.
  tasks.Dir = dir.Path().substr(0, dir.Path().size() - 1);
  EXPECT_EQ(refresh::BuildDataFileName(tasks, task, nullptr),
            dir.Path() + "03_7[0D0C0B0A].qdr");
  // A folder is a folder whatever its name holds: only a name pattern's last part names the file.
  for (const char* folder : {"run.qdr/", "run.qdr\\", "run.qdr/cell 7", "old.qdr.d/2024"}) {
    tasks.Dir = dir.Path() + folder;
    std::string expected = tasks.Dir;
    if (expected.back() != '/' && expected.back() != '\\')
      expected += '/';
    EXPECT_EQ(refresh::BuildDataFileName(tasks, task, nullptr), expected + "03_7[0D0C0B0A].qdr")
        << folder;
  }
  // Without the library every text key keeps its default; the folders are created.
  tasks.Dir = dir.Path() + "%Batch%\\%TestName%-%DevId%-%UnitId%%Chl%-%MidNuid%.qdr";
  EXPECT_EQ(refresh::BuildDataFileName(tasks, task, nullptr),
            dir.Path() + "Batch\\TestName-9-103-04030201.qdr");
  EXPECT_TRUE(fs::is_directory(dir.Path() + "Batch"));
  // A pattern whose fixed part leads out of its folder is refused.
  tasks.Dir = dir.Path() + "%Batch%/../../x.qdr";
  EXPECT_FALSE(refresh::BuildDataFileName(tasks, task, nullptr).has_value());
  // A name longer than a file name may be is cut before its extension.
  tasks.Dir = dir.Path() + std::string(300, 'n') + "-%Batch%.qdr";
  EXPECT_EQ(refresh::BuildDataFileName(tasks, task, nullptr),
            dir.Path() + std::string(kMaxNameComponentBytes - 4, 'n') + ".qdr");

  struct Clean {
    std::string in, out;
  } cleans[] = {{"B1", "B1"},         {"../../etc", "______etc"}, {"a/b\\c", "a_b_c"},
                {"x:y*?\"<>|", "x_y______"}, {"v1.2", "v1.2"},   {"..", "__"},
                {std::string("t\x01\x7f"), "t__"}};
  for (const Clean& c : cleans)
    EXPECT_EQ(refresh::CleanNameValue(c.in), c.out) << c.in;
}

// Against the test database, with the seeded channel of the library's reader tests.
// A task file is named by its channel and test, so a second refresh of a test writes the file
// the first downloader was started with; the file stays while any downloader started with it
// runs, and goes with the last.
TEST(RefreshDownloader, ATaskFileGoesWhenTheLastDownloaderStartedWithItEnds)
{
  testsupport::TempDir dir("task_users");
  const std::string task = dir.Path() + "task.xml";
  std::ofstream(task) << "task";
  // A downloader that runs until the test removes its hold file, and then says it has ended.
  const std::string downloader = dir.Path() + "downloader.sh";
  std::ofstream(downloader) << "#!/bin/sh\nwhile [ -e \"$1\" ]; do sleep 0.02; done\n: > \"$1.ended\"\n";
  ASSERT_EQ(::chmod(downloader.c_str(), 0700), 0);
  const std::string hold[2] = {dir.Path() + "hold1", dir.Path() + "hold2"};
  std::string error;
  for (const std::string& h : hold) {
    std::ofstream(h) << "";
    ASSERT_TRUE(refresh::StartDetached(downloader, h, error, task)) << error;
  }
  auto waitFor = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  // The first ends while the second runs: the file stays.
  fs::remove(hold[0]);
  ASSERT_TRUE(waitFor([&] { return fs::exists(hold[0] + ".ended"); }));
  for (int i = 0; i < 25; ++i) {  // half a second for the end to be taken in
    ASSERT_TRUE(fs::exists(task)) << "the file went while a downloader still used it";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The last one ends: the file goes.
  fs::remove(hold[1]);
  EXPECT_TRUE(waitFor([&] { return !fs::exists(task); }))
      << "the file stayed after its last downloader ended";
}

// A downloader that is missing or no program leaves no task file behind: it holds the password.
TEST(RefreshDownloader, ATaskFileGoesAtOnceWhenItsDownloaderCannotStart)
{
  testsupport::TempDir dir("task_unstarted");
  const std::string task = dir.Path() + "task.xml";
  const std::string notProgram = dir.Path() + "downloader";
  std::ofstream(notProgram) << "#!/bin/sh\n";  // mode 0644: not executable
  for (const std::string& program : {dir.Path() + "missing", notProgram}) {
    std::ofstream(task) << "task";
    std::string error;
    EXPECT_FALSE(refresh::StartDetached(program, task, error, task)) << program;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(task)) << program;
  }
}

class RefreshDbTest : public ::testing::Test {
protected:
  static constexpr uint32_t kMidNuid = 0x01020304;
  static constexpr uint32_t kUnitNuid = 0x0a0b0c0d;

  void SetUp() override
  {
    if (m_db.state == testrefresh::SeededDb::State::NoDatabase)
      GTEST_SKIP() << "KETRIN_TEST_DB_HOST/_PORT are not set: no test database";
    ASSERT_EQ(m_db.state, testrefresh::SeededDb::State::Seeded);
    ASSERT_TRUE(m_dir.Made());
    m_settings = testrefresh::Settings(server, schema, m_dir.Path());
    m_file = m_dir.Path() + "03_7[0D0C0B0A].qdr";
    ASSERT_TRUE(testrefresh::WriteChannelFile(m_file, testrefresh::kShortRecords, server.host));
    m_source = testrefresh::SourceOf(m_file, testrefresh::kShortRecords, server.host);
    setenv("KETRIN_STUB_RECORD", (m_dir.Path() + "stub.txt").c_str(), 1);
    setenv("KETRIN_STUB_SOURCE", (m_dir.Path() + "long.qdr").c_str(), 1);
    ASSERT_TRUE(testrefresh::WriteChannelFile(m_dir.Path() + "long.qdr",
                                              testrefresh::kLongRecords, server.host));
  }

  // The file of channel 2 of the seeded unit, whose source `channelTwo` gets, and the channel
  // list `list` of channel 2 and the seeded channel 3 after it, with no folder text.
  void WriteChannelTwoAndList()
  {
    const std::string path = m_dir.Path() + "02_7.qdr";
    ASSERT_TRUE(testrefresh::WriteChannelFile(path, testrefresh::kShortRecords, server.host, 2));
    channelTwo = testrefresh::SourceOf(path, testrefresh::kShortRecords, server.host, 2);
    seededThree.ChlIDRow = 2;
    seededThree.ChlIDCol = 4;
    list = m_dir.Path() + refresh::kChlListFile;
    testrefresh::WriteChlList(list, {Channel(kUnitNuid, 2), seededThree}, "");
  }

  testrefresh::SeededDb m_db;
  const testrefresh::Server& server = m_db.server;
  const std::string& schema = m_db.schema;
  testsupport::TempDir m_dir{"refreshdb"};
  refresh::RefreshSettings m_settings;
  std::string m_file;
  refresh::RefreshSource m_source;
  refresh::CRefreshLink m_link;
  refresh::RefreshSource channelTwo;
  VYK90::ChlIdentity seededThree = Channel(kUnitNuid, 3);
  std::string list;
};

// The task file as the downloader gets it; the values that differ between runs are named.
constexpr const char* kGoldenTask =
    R"(<?xml version="1.0" encoding="GB2312" ?>
<root>
    <Tasks VerSWJ="12" VerSWJStr="9.1.4.5.20210916.R5" User="admin" Time="{TIME}" Dir="{DIR}" DBServerAddr="{HOST}" DBUser="{USER}" DBPassWord="{PASSWORD}" DBPort="{PORT}" DBName="{SCHEMA}" Hwnd="0" ChlCount="1" CmdFrProc="1">
        <Task VerSWJ="12" VerSWJStr="9.1.4.5.20210916.R5" ShowUI="0" ExportType="4" ReportExport="0" LastUnfinished="0" OpenQdr="1" SaveAs="{DIR}" Name="03_7[0D0C0B0A].qdr" MidDevID="9" DevType="129" MidNuid="16909060" UnitNuid="168496141" UnitID="1" PhyChlID="3" ChlIDRow="2" ChlIDCol="4" ChlIDAuxChlIndex="0" TestID="7" DataSN="0" BgnTestTime="{BGN}" EndTestTime="{END}" IsChlOrAuxChl="0" DwndData="Invid" CurrDowdPre="0" WriteLen="0" FileLen="0" strLastTable="" State="Invid" AuxChlCount="1" AuxChlIndex1="1" HasDF="0" HasDFPath="" SubDlwnType="0" SubBgnDataSN="1" SubEndDataSN="5000" SubBgnTime="0" SubEndTime="0" />
    </Tasks>
</root>
)";

TEST_F(RefreshDbTest, NewerDataGivesTheTaskFileAndStartsTheDownloader)
{
  const refresh::RefreshOutcome out = refresh::DataRefresh(m_source, m_link, m_settings);
  ASSERT_EQ(out.result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(out.taskPath, m_dir.Path() + "VYK9-16909060-1-3_7.xml");
  EXPECT_EQ(m_link.Server(), server.host);

  // The task file carries the password: made 0600 (its copy keeps the mode) and removed once the
  // downloader has ended.
  std::string text = testrefresh::SeenTask(out.taskPath);
  struct stat st {};
  ASSERT_EQ(::stat((out.taskPath + ".seen").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(testrefresh::WaitForNoFile(out.taskPath));
  text = std::regex_replace(text, std::regex(R"(Time="\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")"),
                            "Time=\"{TIME}\"");
  std::string golden = kGoldenTask;
  const std::pair<std::string, std::string> values[] = {
      {"{DIR}", m_dir.Path()},           {"{HOST}", server.host},
      {"{USER}", server.user},           {"{PASSWORD}", server.password},
      {"{PORT}", std::to_string(server.port)}, {"{SCHEMA}", schema},
      {"{BGN}", TimeMsToStr(testrefresh::kBgnTime)},
      {"{END}", TimeMsToStr(testrefresh::kBgnTime + 5000000)}};  // the running test's end
  for (const auto& [key, value] : values)
    for (size_t at = golden.find(key); at != std::string::npos; at = golden.find(key, at))
      golden.replace(at, key.size(), value);
  EXPECT_EQ(text, golden);

  // The stub got the task file as its one argument and left the longer file for the hand-back.
  const std::string temp = m_dir.Path() + "03_7[0D0C0B0A]_TempQdrFile.qdr";
  ASSERT_TRUE(testrefresh::WaitForFile(temp));
  EXPECT_EQ(testrefresh::ReadText(m_dir.Path() + "stub.txt"),
            std::string(KETRIN_STUB_DOWNLOADER) + "\n" + out.taskPath + "\n\n");
  EXPECT_EQ(fs::file_size(temp), fs::file_size(m_dir.Path() + "long.qdr"));

  // A second refresh against the same server keeps the library object.
  IDovrel* first = m_link.Get();
  refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(m_link.Get(), first);
}

// The program's folder (where task files go) named in characters code page 936 has not: the task
// file is written there, handed to the downloader and removed once the downloader has ended.
TEST_F(RefreshDbTest, ATaskFolderNamedOutsideCodePage936TakesTheTaskFile)
{
  m_settings.taskDir = m_dir.Path() + reinterpret_cast<const char*>(u8"Größe 시험😀/");
  fs::create_directory(m_settings.taskDir);
  const refresh::RefreshOutcome out = refresh::DataRefresh(m_source, m_link, m_settings);
  ASSERT_EQ(out.result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(out.taskPath, m_settings.taskDir + "VYK9-16909060-1-3_7.xml");
  EXPECT_FALSE(testrefresh::SeenTask(out.taskPath).empty());
  EXPECT_TRUE(testrefresh::WaitForNoFile(out.taskPath));
}

// A file in a folder whose name code page 936 cannot hold: the task file could not name the
// downloads' folder, so the refresh is refused as such; no task file is written, no downloader
// started and no folder made.
TEST_F(RefreshDbTest, AFileInAFolderNamedOutsideCodePage936IsRefusedWithoutATask)
{
  const std::string folder = m_dir.Path() + reinterpret_cast<const char*>(u8"Größe 시험😀");
  fs::create_directory(folder);
  const std::string file = folder + "/03_7[0D0C0B0A].qdr";
  fs::copy_file(m_file, file);
  const refresh::RefreshOutcome out = refresh::DataRefresh(
      testrefresh::SourceOf(file, testrefresh::kShortRecords, server.host), m_link, m_settings);
  EXPECT_EQ(out.result, refresh::RefreshResult::DownloadFailed);
  EXPECT_EQ(out.download, refresh::DownloadResult::TaskRefused);
  EXPECT_FALSE(fs::exists(out.taskPath));
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(m_dir.Path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"03_7[0D0C0B0A].qdr",
                                             reinterpret_cast<const char*>(u8"Größe 시험😀"),
                                             "long.qdr"}));
}

// A task file that cannot be written starts no downloader, and the log, to which the window's
// message points, says why.
TEST_F(RefreshDbTest, ATaskFileThatCannotBeWrittenIsLoggedWithItsReason)
{
  const std::string logDir = m_dir.Path() + "log/";
  fs::create_directory(logDir);
  CLogFile::GetInstance().SetLogName((logDir + "T").c_str());
  std::ofstream(m_dir.Path() + "not_a_folder") << "x";
  m_settings.taskDir = m_dir.Path() + "not_a_folder/";
  const refresh::RefreshOutcome out = refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(out.download, refresh::DownloadResult::SaveFailed);
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
  const std::string log = testsupport::TakeLogText(logDir, logDir + "T");
  const std::string line = platform::Utf8ToGbk("保存 XML 失败: " + m_settings.taskDir);
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find(std::strerror(ENOTDIR), at), std::string::npos) << log.substr(at);
}

TEST_F(RefreshDbTest, EqualLengthsSayNoNewDataAndOneRecordMoreDownloads)
{
  ASSERT_TRUE(m_db.SetRunningSerial(testrefresh::kShortRecords));
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::NoNewData);
  ASSERT_TRUE(m_db.SetRunningSerial(testrefresh::kShortRecords + 1));
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::Downloading);
  // A missing downloader is said, and the task file, which holds the password, does not stay
  // (it goes once the downloader the refresh before started with it has ended).
  m_settings.downloader = m_dir.Path() + "no-such-downloader";
  const refresh::RefreshOutcome out = refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(out.result, refresh::RefreshResult::DownloadFailed);
  EXPECT_EQ(out.download, refresh::DownloadResult::DownloaderMissing);
  ASSERT_FALSE(out.taskPath.empty());
  EXPECT_TRUE(testrefresh::WaitForNoFile(out.taskPath));
  // With no downloader running, it goes at once.
  const refresh::RefreshOutcome again = refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(again.download, refresh::DownloadResult::DownloaderMissing);
  EXPECT_FALSE(fs::exists(again.taskPath));
}

TEST_F(RefreshDbTest, ATaskFileInAFolderNamedInChineseGoesLikeAnyOther)
{
  // The data folder's name is not its GBK bytes on the file system: the file is still removed
  // once its downloader has ended, or at once without a downloader.
  const std::string folder = m_dir.Path() + reinterpret_cast<const char*>(u8"任务数据") + "/";
  ASSERT_TRUE(fs::create_directory(folder));
  m_settings.taskDir = folder;
  const refresh::RefreshOutcome out = refresh::DataRefresh(m_source, m_link, m_settings);
  ASSERT_EQ(out.result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(out.taskPath, folder + "VYK9-16909060-1-3_7.xml");
  EXPECT_FALSE(testrefresh::SeenTask(out.taskPath).empty());  // the downloader read it there
  EXPECT_TRUE(testrefresh::WaitForNoFile(out.taskPath));
  m_settings.downloader = m_dir.Path() + "no-such-downloader";
  const refresh::RefreshOutcome missing = refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(missing.download, refresh::DownloadResult::DownloaderMissing);
  EXPECT_FALSE(fs::exists(missing.taskPath));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), {}),
            std::vector<fs::path>{folder + "VYK9-16909060-1-3_7.xml.seen"});
}

TEST_F(RefreshDbTest, AFileChangedOnDiskOrWithoutTestRecordIsNotRefreshed)
{
  refresh::RefreshSource changed = m_source;
  changed.openedRegionLength += 36;
  EXPECT_EQ(refresh::DataRefresh(changed, m_link, m_settings).result,
            refresh::RefreshResult::NotRefreshable);
  refresh::RefreshSource bare = m_source;
  bare.hasStepInfo = false;
  EXPECT_EQ(refresh::DataRefresh(bare, m_link, m_settings).result,
            refresh::RefreshResult::NoTestInfo);
  EXPECT_EQ(m_link.Get(), nullptr);
}

TEST_F(RefreshDbTest, AStoppedServerFailsTheBindingAndTouchesNothing)
{
  const std::string before = testrefresh::ReadText(m_file);
  m_settings.port = testrefresh::ClosedPort();
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::BindFailed);
  EXPECT_EQ(m_link.Get(), nullptr);
  EXPECT_TRUE(m_link.Server().empty());
  EXPECT_EQ(testrefresh::ReadText(m_file), before);
  // The next refresh tries again.
  m_settings.port = server.port;
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::Downloading);
}

// A port setting outside 1 to 65535 would reach another port (the library keeps the low 16 bits)
// while the task file names the setting: nothing is bound and nothing is handed over, by a refresh
// or by a switch to the next channel (channel 2's file, the seeded channel 3 next in the list).
TEST_F(RefreshDbTest, APortOutsideTheRangeOfPortsIsRefusedBeforeAnythingConnects)
{
  WriteChannelTwoAndList();
  for (const uint32_t port : {0u, server.port + 65536u, 4294967295u}) {
    m_settings.port = port;
    EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
              refresh::RefreshResult::BadPort)
        << port;
    EXPECT_EQ(refresh::ChangeChannel(1, list, channelTwo, m_link, m_settings).result,
              refresh::SwitchResult::BadPort)
        << port;
    EXPECT_EQ(m_link.Get(), nullptr) << port;
  }
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
}

TEST_F(RefreshDbTest, ALostServerIsReopenedOrBoundAnewAndSaidSo)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  m_settings.port = proxy.Port();
  ASSERT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::Downloading);
  IDovrel* bound = m_link.Get();

  // Every session cut (a restarted server, a cut network): the library reopens its session.
  proxy.CutAll();
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::Downloading);
  EXPECT_EQ(m_link.Get(), bound);

  // The server cannot be reached: the refresh says so and lets the library go.
  proxy.SetRefusing(true);
  proxy.CutAll();
  const refresh::RefreshOutcome lost = refresh::DataRefresh(m_source, m_link, m_settings);
  EXPECT_EQ(lost.result, refresh::RefreshResult::Unreachable);
  EXPECT_EQ(lost.server, server.host);
  EXPECT_EQ(m_link.Get(), nullptr);
  // Nor can a binding be made while it stays away; once it is back, the next refresh binds.
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::BindFailed);
  proxy.SetRefusing(false);
  EXPECT_EQ(refresh::DataRefresh(m_source, m_link, m_settings).result,
            refresh::RefreshResult::Downloading);
  EXPECT_NE(m_link.Get(), nullptr);
}

// A refresh on a thread of its own, stopped while the server is silent, makes nothing once the
// server has answered: no task file, no downloader; unstopped, the same refresh hands its task
// over and can no longer be stopped.
TEST_F(RefreshDbTest, ARefreshStoppedWhileTheServerIsSilentHandsNothingOver)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  m_settings.port = proxy.Port();
  auto link = std::make_shared<refresh::CRefreshLink>();
  ASSERT_EQ(link->BindServer(server.host, m_settings, "test"), refresh::CRefreshLink::Bind::Ready);
  auto ended = [](const refresh::RefreshRun& run) {
    const auto until = std::chrono::steady_clock::now() + testrefresh::kFileWait;
    while (!run.Ended() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return run.Ended();
  };
  const std::string task = m_dir.Path() + "VYK9-16909060-1-3_7.xml";

  proxy.SetSilent(true);
  const auto stopped = refresh::RefreshRun::StartRefresh(m_source, m_settings, link);
  EXPECT_TRUE(stopped->Stop());
  proxy.SetSilent(false);
  ASSERT_TRUE(ended(*stopped));
  EXPECT_EQ(stopped->Refresh().result, refresh::RefreshResult::Stopped);
  EXPECT_FALSE(fs::exists(task));
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));

  const auto whole = refresh::RefreshRun::StartRefresh(m_source, m_settings, link);
  ASSERT_TRUE(ended(*whole));
  EXPECT_FALSE(whole->Stop());
  EXPECT_EQ(whole->Refresh().result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(whole->Refresh().taskPath, task);
  EXPECT_FALSE(testrefresh::SeenTask(task).empty());
}

// The program's exit while a refresh waits for a silent server (its window closed, so the run is
// stopped): once the server answered, the run's thread would go on inside the library and the
// refresh while the process's static objects are destroyed, so the process ends with its code and
// runs no exit handler. A run that has ended leaves the ordinary exit, which runs them. The exit is
// the child process's.
TEST_F(RefreshDbTest, TheExitWhileARefreshWaitsRunsNoStaticDestructors)
{
#if defined(__SANITIZE_THREAD__)
  // The child is forked from a process that runs threads (the proxy's, the library's) and then
  // starts the refresh's own, which ThreadSanitizer does not support.
  GTEST_SKIP() << "a forked child that starts threads cannot run under ThreadSanitizer";
#endif
  ASSERT_TRUE(m_db.SetRunningSerial(testrefresh::kShortRecords));  // no new data: nothing started
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  m_settings.port = proxy.Port();
  static int s_handlerPipe = -1;  // the child's exit handler says through it that it ran
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "waiting for a silent server" : "ended");
    auto link = std::make_shared<refresh::CRefreshLink>();
    ASSERT_EQ(link->BindServer(server.host, m_settings, "test"),
              refresh::CRefreshLink::Bind::Ready);
    proxy.SetSilent(silent);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      s_handlerPipe = fds[1];
      std::atexit([] { (void)!::write(s_handlerPipe, "x", 1); });
      auto run = refresh::RefreshRun::StartRefresh(m_source, m_settings, std::move(link));
      if (silent)
        run->Stop();  // as its window does when it closes
      while (!silent && !run->Ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      run.reset();
      refresh::RefreshRun::ExitProcess(5);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char seen = 0;
    const ssize_t got = ::read(fds[0], &seen, 1);
    ::close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(got, silent ? 0 : 1);
    proxy.SetSilent(false);
  }
}

// The server goes away after it told the length and while the task's queries run (the finished
// test's table is made slow to read, and the proxy cuts every session and refuses new ones while
// such a read waits): the task would be made of stand-ins, so none is written and no downloader
// started; the refresh says the server cannot be reached and lets the binding go.
TEST_F(RefreshDbTest, AServerLostWhileTheTaskIsAskedForHandsNothingOver)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  m_settings.port = proxy.Port();
  const std::string table = "`" + m_db.testTable + "`", kept = "`" + m_db.testTable + "_kept`";
  ASSERT_TRUE(m_db.Run("rename table " + table + " to " + kept));
  ASSERT_TRUE(m_db.Run("create view " + table + " as select * from " + kept +
                       " where sleep(2) = 0"));
  auto link = std::make_shared<refresh::CRefreshLink>();
  const auto run = refresh::RefreshRun::StartRefresh(m_source, m_settings, link);
  const auto until = std::chrono::steady_clock::now() + testrefresh::kFileWait;
  while (m_db.Value("select count(*) from information_schema.processlist where db = '" + schema +
                    "' and state = 'User sleep'") == "0" &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  proxy.SetRefusing(true);
  proxy.CutAll();
  while (!run->Ended() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(run->Ended());
  EXPECT_EQ(run->Refresh().result, refresh::RefreshResult::Unreachable);
  EXPECT_EQ(run->Refresh().download, refresh::DownloadResult::ServerLost);
  EXPECT_EQ(link->Get(), nullptr);
  EXPECT_FALSE(fs::exists(m_dir.Path() + "VYK9-16909060-1-3_7.xml"));
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
}

TEST_F(RefreshDbTest, DatabaseTextsStayInsideTheDownloadFolder)
{
  const std::string table = "`" + m_db.testTable + "`";
  ASSERT_TRUE(m_db.Run("update " + table + " set batch='B1', stepname='T9' where test_id=7"));
  TaskS task;
  task.DevType = 0x81;
  task.MidDevID = 9;
  task.MidNuid = kMidNuid;
  task.UnitNuid = kUnitNuid;
  task.UnitID = 1;
  task.PhyChlID = 3;
  task.TestID = 7;
  task.BgnTestTime = testrefresh::kBgnTime;
  IDovrel* library = nullptr;
  ASSERT_EQ(m_link.BindServer(server.host, m_settings, "test"), refresh::CRefreshLink::Bind::Ready);
  library = m_link.Get();
  TasksS tasks;
  tasks.Dir = m_dir.Path() + "Data\\%Batch%\\%TestName%.qdr";
  EXPECT_EQ(refresh::BuildDataFileName(tasks, task, library),
            m_dir.Path() + "Data\\B1\\T9.qdr");
  EXPECT_TRUE(fs::is_directory(m_dir.Path() + "Data/B1"));

  ASSERT_TRUE(m_db.Run("update " + table +
                  " set batch='..', stepname='../../../tmp/evil\\\\x' where test_id=7"));
  const auto hostile = refresh::BuildDataFileName(tasks, task, library);
  ASSERT_TRUE(hostile.has_value());
  EXPECT_EQ(*hostile, m_dir.Path() + "Data\\__\\_________tmp_evil_x.qdr");
  const fs::path normal = fs::path(NativePath(*hostile)).lexically_normal();
  EXPECT_EQ(normal.string().rfind(m_dir.Path() + "Data/", 0), 0u) << normal;
}

// A login changed in the settings since the last refresh (here the port, where no server
// listens) is the one the next refresh binds with, not the session of the one before.
TEST_F(RefreshDbTest, ALoginChangedSinceTheLastBindIsTheOneTheNextBindUses)
{
  ASSERT_EQ(m_link.BindServer(server.host, m_settings, "test"), refresh::CRefreshLink::Bind::Ready);
  refresh::RefreshSettings moved = m_settings;
  moved.port = 1;
  EXPECT_EQ(m_link.BindServer(server.host, moved, "test"), refresh::CRefreshLink::Bind::InitFailed);
  EXPECT_EQ(m_link.Get(), nullptr);
  EXPECT_EQ(m_link.BindServer(server.host, m_settings, "test"), refresh::CRefreshLink::Bind::Ready);
  EXPECT_EQ(m_link.Server(), server.host);
}

TEST_F(RefreshDbTest, NextAndPreviousChannelMoveThroughTheChannelList)
{
  // The open file is channel 2 of the seeded unit; the list holds it and the seeded channel 3.
  WriteChannelTwoAndList();
  const refresh::RefreshSource& source = channelTwo;
  const VYK90::ChlIdentity two = Channel(kUnitNuid, 2), three = seededThree;
  fs::create_directories(m_dir.Path() + "lists");
  testrefresh::WriteChlList(list, {two, three}, m_dir.Path() + "lists");

  EXPECT_EQ(refresh::ChangeChannel(-1, list, source, m_link, m_settings).result,
            refresh::SwitchResult::Nothing);
  const refresh::SwitchOutcome next = refresh::ChangeChannel(1, list, source, m_link, m_settings);
  ASSERT_EQ(next.result, refresh::SwitchResult::Downloading);
  const std::string task = testrefresh::SeenTask(next.taskPath);
  EXPECT_NE(task.find("PhyChlID=\"3\""), std::string::npos) << task;
  EXPECT_NE(task.find("TestID=\"7\""), std::string::npos);
  EXPECT_NE(task.find("SaveAs=\"" + m_dir.Path() + "lists/\""), std::string::npos) << task;
  // On the seeded channel, the last entry, Next does nothing.
  EXPECT_EQ(refresh::ChangeChannel(1, list, m_source, m_link, m_settings).result,
            refresh::SwitchResult::Nothing);
  // Without a folder in the list the download goes beside the open file.
  testrefresh::WriteChlList(list, {two, three}, "");
  fs::remove(next.taskPath + ".seen");  // the same task file name comes again
  const refresh::SwitchOutcome beside = refresh::ChangeChannel(1, list, source, m_link, m_settings);
  EXPECT_NE(testrefresh::SeenTask(beside.taskPath).find("SaveAs=\"" + m_dir.Path() + "\""),
            std::string::npos);
  // A list of one entry, or none, does nothing.
  testrefresh::WriteChlList(list, {two}, "");
  EXPECT_EQ(refresh::ChangeChannel(1, list, source, m_link, m_settings).result,
            refresh::SwitchResult::Nothing);
  EXPECT_EQ(refresh::ChangeChannel(1, m_dir.Path() + "none", source, m_link, m_settings).result,
            refresh::SwitchResult::Nothing);
  // A file of software version 4 cannot switch: the frame closes.
  testrefresh::SetSoftwareVersion(m_dir.Path() + "02_7.qdr", 4);
  testrefresh::WriteChlList(list, {two, three}, "");
  EXPECT_EQ(refresh::ChangeChannel(1, list, source, m_link, m_settings).result,
            refresh::SwitchResult::CloseFrame);
}

TEST_F(RefreshDbTest, ANeighbourWithoutATestStartsNoDownloadAndKeepsTheFrame)
{
  // Channel 4 of the seeded unit has its tables but no test in either of them (a channel's test
  // tables are named after it: the seeded ones end in "_3").
  std::string tests = m_db.testTable, running = m_db.memTable;
  ASSERT_EQ(tests.back(), '3');
  ASSERT_EQ(running.back(), '3');
  tests.back() = '4';
  running.back() = '4';
  ASSERT_TRUE(m_db.Run("create table `" + tests + "` like `" + m_db.testTable + "`"));
  ASSERT_TRUE(m_db.Run("create table `" + running + "` like `" + m_db.memTable + "`"));
  VYK90::ChlIdentity three = Channel(kUnitNuid, 3), four = Channel(kUnitNuid, 4);
  three.ChlIDRow = four.ChlIDRow = 2;
  three.ChlIDCol = 4;
  four.ChlIDCol = 5;
  const std::string list = m_dir.Path() + refresh::kChlListFile;
  testrefresh::WriteChlList(list, {three, four}, "");

  const refresh::SwitchOutcome next = refresh::ChangeChannel(1, list, m_source, m_link, m_settings);
  EXPECT_EQ(next.result, refresh::SwitchResult::NoRecentTest);
  EXPECT_EQ(refresh::NoRecentTestText(1, next.server, "vyk63", next.target),
            L"The database vyk63 on " + platform::Utf8ToWide(server.host) +
                L" holds no test of unit 1, channel 4; nothing was downloaded.");
  EXPECT_TRUE(next.taskPath.empty());
  EXPECT_FALSE(fs::exists(m_dir.Path() + "VYK9-16909060-1-4_0.xml"));
}

// A folder text of the channel list from which the download's file name would not lie within a
// folder of its own hands nothing over, and the log and the status bar say why.
TEST_F(RefreshDbTest, AListFolderGivingANameOutsideItStartsNoDownloadAndSaysWhy)
{
  const std::string logDir = m_dir.Path() + "log/";
  fs::create_directory(logDir);
  CLogFile::GetInstance().SetLogName((logDir + "T").c_str());
  WriteChannelTwoAndList();
  for (const std::string folder : {"%Batch%", "run.qdr"}) {
    testrefresh::WriteChlList(list, {Channel(kUnitNuid, 2), seededThree}, folder);
    const refresh::SwitchOutcome next =
        refresh::ChangeChannel(1, list, channelTwo, m_link, m_settings);
    EXPECT_EQ(next.result, refresh::SwitchResult::DownloadFailed) << folder;
    EXPECT_EQ(next.download, refresh::DownloadResult::NoTask) << folder;
    EXPECT_EQ(next.folder, folder);
    EXPECT_TRUE(next.taskPath.empty());
  }
  EXPECT_FALSE(fs::exists(m_dir.Path() + "VYK9-16909060-1-3_7.xml"));
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
  const std::string log = testsupport::TakeLogText(logDir, logDir + "T");
  for (const char* folder : {"%Batch%", "run.qdr"})
    EXPECT_NE(log.find(platform::Utf8ToGbk(std::string("不在下载文件夹 ") + folder + " 之内")),
              std::string::npos)
        << log;
  EXPECT_EQ(refresh::NameOutsideFolderText(1, "%Batch%"),
            L"Data Refresh: the download folder %Batch% gives a file name outside that folder; "
            L"nothing was downloaded.");
  EXPECT_EQ(refresh::NameOutsideFolderText(0, "run.qdr"),
            L"数据刷新: 下载文件夹 run.qdr 生成的文件名不在该文件夹之内, 未下载");
}

}  // namespace
