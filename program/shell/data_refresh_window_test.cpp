// The database refresh from a test window off screen: Data Refresh hands the task to the stub
// downloader, whose download comes back through the main frame and shows the added records; the
// "no new data" message in both languages; a refresh asked for by a sibling program (kind 9625);
// a stopped server that leaves the open test as it was and says so in the status bar; a server
// that falls silent, whose wait the window shows, stops and survives; a test the database does
// not hold, said so; on a server of the test's own, a restarted server after which the next
// refresh offers the newer data.
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QToolButton>
#include <filesystem>

#include "common/file_utils.h"
#include "platform/base/codepage.h"
#include "platform/qt/status_progress.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/refresh/refresh_test_support.h"
#include "program/shell/child_frame.h"
#include "program/shell/handover_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "tests/support/private_db_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOpenTimeoutMs = 60000;

// The records a window's document holds: its record region over the record length, and the last
// record of its step index.
uint64_t Records(CChildFrame* child)
{
  const CKetrinDoc* doc = child->GetDocument();
  const uint64_t region = doc->OpenedRecordLength() / testrefresh::kRecordLength;
  const auto& steps = doc->m_pDataStatis->Steps();
  return steps.empty() || steps.back().endSeq != region ? 0 : region;
}

class RefreshWindowTest : public ::testing::Test {
protected:
  // The server the test seeds and refreshes from: the test command's.
  virtual testrefresh::Server ServerOfTest() { return testrefresh::Server(); }

  void SetUp() override
  {
    m_db = std::make_unique<testrefresh::SeededDb>(ServerOfTest());
    if (m_db->state == testrefresh::SeededDb::State::NoDatabase)
      GTEST_SKIP() << "KETRIN_TEST_DB_HOST/_PORT are not set: no test database";
    ASSERT_EQ(m_db->state, testrefresh::SeededDb::State::Seeded);
    server = m_db->server;
    schema = m_db->schema;
    ASSERT_TRUE(m_dir.Made());
    platform::uitest::EnsureApplication();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(m_dir.Path() + "settings"));
    fs::create_directories(m_dir.Path() + "data");
    CKetrinApp::Instance().SetDataDir(m_dir.Path() + "data/");
    ASSERT_TRUE(CKetrinApp::Instance().InitInstance({L"Ketrin"}));
    WriteSettings(server.port);
    m_file = m_dir.Path() + "03_7[0D0C0B0A].qdr";
    ASSERT_TRUE(testrefresh::WriteChannelFile(m_file, testrefresh::kShortRecords, server.host));
    ASSERT_TRUE(testrefresh::WriteChannelFile(m_dir.Path() + "long.qdr",
                                              testrefresh::kLongRecords, server.host));
    setenv("KETRIN_STUB_RECORD", (m_dir.Path() + "stub.txt").c_str(), 1);
    setenv("KETRIN_STUB_SOURCE", (m_dir.Path() + "long.qdr").c_str(), 1);

    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetMessageSink([this](const std::wstring& text, const std::wstring& caption) {
      m_messages.push_back(caption + L"|" + text);
    });
    platform::uitest::ShowWidget(*m_frame, 1000, 700);
  }
  void TearDown() override
  {
    m_frame.reset();
    CKetrinApp::Instance().SetLanguage(0);
  }

  void WriteSettings(uint32_t port)
  {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin");
    settings.beginGroup("DataRefresh");
    settings.setValue("DBUser", QString::fromStdString(server.user));
    settings.setValue("DBPassword", QString::fromStdString(server.password));
    settings.setValue("DBName", QString::fromStdString(schema));
    settings.setValue("DBPort", port);
    settings.setValue("Downloader", QByteArray(KETRIN_STUB_DOWNLOADER));
  }
  CChildFrame* OpenAndWait(const std::string& path)
  {
    EXPECT_TRUE(CKetrinApp::Instance().OpenDocumentFile(fs::path(path).wstring()));
    const bool opened = platform::uitest::WaitUntil(
        [&] { return m_frame->ChildFrames().size() == 1 && m_frame->OpeningCount() == 0; },
        kOpenTimeoutMs);
    EXPECT_TRUE(opened);
    return opened ? m_frame->ChildFrames()[0] : nullptr;
  }
  // Waits until the window's refresh (or channel switch) has ended and shown its outcome.
  static void WaitForRefresh(CChildFrame* child)
  {
    ASSERT_TRUE(platform::uitest::WaitUntil([&] { return !child->RefreshRunning(); },
                                            kOpenTimeoutMs));
  }
  void Refresh(CChildFrame* child)
  {
    m_frame->OnCommand(ID_DATA_REFRESH);
    WaitForRefresh(child);
  }
  // A refresh in English, then one in Chinese.
  void RefreshInBothLanguages(CChildFrame* child)
  {
    CKetrinApp::Instance().SetLanguage(1);
    Refresh(child);
    CKetrinApp::Instance().SetLanguage(0);
    Refresh(child);
  }
  // The stub downloader's file comes back as one item, as the downloader hands it over; the grown
  // file replaces the open one.
  void HandBackTheDownload()
  {
    const std::string temp = m_dir.Path() + "03_7[0D0C0B0A]_TempQdrFile.qdr";
    ASSERT_TRUE(testrefresh::WaitForFile(temp));
    m_frame->OnCopyData(handover::kKindCmdLineItems, fs::path(temp).wstring());
    ASSERT_TRUE(platform::uitest::WaitUntil(
        [&] {
          const auto frames = m_frame->ChildFrames();
          return frames.size() == 1 && m_frame->OpeningCount() == 0 &&
                 Records(frames[0]) == testrefresh::kLongRecords;
        },
        kOpenTimeoutMs));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(fs::file_size(m_file), fs::file_size(m_dir.Path() + "long.qdr"));
  }
  std::string LogText() const
  {
    std::string all;
    for (const auto& e : fs::directory_iterator(m_dir.Path() + "data/log"))
      all += testrefresh::ReadText(e.path().string());
    return all;
  }

  std::unique_ptr<testrefresh::SeededDb> m_db;
  testrefresh::Server server;
  std::string schema;
  testsupport::TempDir m_dir{"refreshwin"};
  std::string m_file;
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

TEST_F(RefreshWindowTest, NewerDataIsDownloadedAndTheWindowShowsTheAddedRecords)
{
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Records(child), testrefresh::kShortRecords);

  Refresh(child);
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::Downloading);
  EXPECT_TRUE(m_messages.empty());
  HandBackTheDownload();
  platform::uitest::ProcessEvents(100);
  EXPECT_FALSE(platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame),
                                                "refresh_after_download")
                   .empty());
}

// A download that the downloader left damaged (its last section cut short) still shows its
// whole records in the window, and says so, naming the file, as opening it would.
TEST_F(RefreshWindowTest, ADamagedDownloadIsReloadedWithTheWarningThatNamesTheFile)
{
  const std::string longFile = m_dir.Path() + "long.qdr";
  fs::resize_file(longFile, fs::file_size(longFile) - 1);
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(m_messages.empty());

  Refresh(child);
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::Downloading);
  HandBackTheDownload();
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(L"文件已损坏"), std::wstring::npos)
      << platform::WideToUtf8(m_messages[0]);
  EXPECT_NE(m_messages[0].find(fs::path(m_file).wstring()), std::wstring::npos)
      << platform::WideToUtf8(m_messages[0]);
}

TEST_F(RefreshWindowTest, EqualLengthsShowNoNewDataInBothLanguages)
{
  ASSERT_TRUE(m_db->SetRunningSerial(testrefresh::kShortRecords));
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  RefreshInBothLanguages(child);
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_EQ(m_messages[0], L" No new data, try again later!| No new data, try again later!");
  EXPECT_EQ(m_messages[1], L"已无新数据，请稍后重试!|已无新数据，请稍后重试!");

  // A sibling program's request to open and refresh the open file refreshes its window.
  m_frame->OnCopyData(handover::kKindRefreshFile2, fs::path(m_file).wstring());
  WaitForRefresh(child);
  ASSERT_EQ(m_messages.size(), 3u);
  EXPECT_EQ(m_messages[2], m_messages[1]);
  EXPECT_EQ(m_frame->ChildFrames().size(), 1u);
}

// Two sibling requests to open and refresh files that are not open yet: each file's window
// refreshes once it has opened, the first as well as the second.
TEST_F(RefreshWindowTest, EveryFileASiblingAsksToOpenAndRefreshIsRefreshedOnceOpen)
{
  ASSERT_TRUE(m_db->SetRunningSerial(testrefresh::kShortRecords));
  const std::string second = m_dir.Path() + "03_7[0D0C0B0A] copy.qdr";
  fs::copy_file(m_file, second);
  m_frame->OnCopyData(handover::kKindRefreshFile2, fs::path(m_file).wstring());
  m_frame->OnCopyData(handover::kKindRefreshFile, fs::path(second).wstring());
  ASSERT_TRUE(platform::uitest::WaitUntil(
      [&] { return m_frame->ChildFrames().size() == 2 && m_frame->OpeningCount() == 0; },
      kOpenTimeoutMs));
  for (CChildFrame* child : m_frame->ChildFrames())
    WaitForRefresh(child);
  ASSERT_EQ(m_messages.size(), 2u);
  for (const std::wstring& message : m_messages)
    EXPECT_EQ(message, L"已无新数据，请稍后重试!|已无新数据，请稍后重试!");
}

// Newer data whose task file cannot be written (a folder stands at its name): the window says
// so in both languages, and no downloader is started.
TEST_F(RefreshWindowTest, ATaskFileThatCannotBeWrittenIsSaidAndNothingIsStarted)
{
  const std::string task = m_dir.Path() + "data/VYK9-16909060-1-3_7.xml";
  ASSERT_TRUE(fs::create_directory(task));
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  RefreshInBothLanguages(child);
  EXPECT_EQ(child->LastRefresh().download, refresh::DownloadResult::SaveFailed);
  const std::wstring path = fs::path(task).wstring();
  EXPECT_EQ(m_messages,
            (std::vector<std::wstring>{
                L"Data Refresh|The download task could not be written; nothing was downloaded: " +
                    path,
                L"数据刷新|无法写入下载任务文件, 未下载: " + path}));
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
  EXPECT_TRUE(fs::is_directory(task));
}

TEST_F(RefreshWindowTest, AStoppedServerLogsAndLeavesTheOpenTestAsItWas)
{
  const uint32_t closed = testrefresh::ClosedPort();
  WriteSettings(closed);
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  const std::string bytes = testrefresh::ReadText(m_file);
  Refresh(child);
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::BindFailed);
  EXPECT_EQ(child->RefreshLink().Get(), nullptr);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(m_frame->ChildFrames().size(), 1u);
  EXPECT_EQ(Records(child), testrefresh::kShortRecords);
  EXPECT_EQ(testrefresh::ReadText(m_file), bytes);
  const std::string log = LogText();
  EXPECT_NE(log.find(platform::Utf8ToGbk("打开数据库失败, Host: " + server.host)),
            std::string::npos);
  EXPECT_EQ(log.find(server.password), std::string::npos);
  // The status bar says that the server cannot be reached at the port of the settings.
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            L"数据刷新: 无法连接数据库服务器 " + platform::Utf8ToWide(server.host) + L" (端口 " +
                std::to_wstring(closed) + L")");
}

// A DBPort setting that is no port reaches nothing: not the default port in its place, nor the
// port of its low 16 bits (the test database's own port 65536 higher). The status bar says so.
TEST_F(RefreshWindowTest, APortSettingThatIsNoPortIsSaidAndNothingConnects)
{
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  const std::string bytes = testrefresh::ReadText(m_file);
  const struct {
    QString port;
    int language;
    std::wstring status;
  } cases[] = {
      {QString::number(server.port + 65536), 0,
       L"数据刷新: 设置 DataRefresh/DBPort 不是 1 到 65535 的端口, 未连接数据库服务器"},
      {"33o7", 1,
       L"Data Refresh: the setting DBPort of the group DataRefresh is no port from 1 to 65535; "
       L"nothing was sent to the database server."},
  };
  for (const auto& c : cases) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin")
        .setValue("DataRefresh/DBPort", c.port);
    CKetrinApp::Instance().SetLanguage(c.language);
    Refresh(child);
    EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::BadPort) << c.port.toStdString();
    EXPECT_EQ(child->RefreshLink().Get(), nullptr);
    EXPECT_EQ(m_frame->StatusMessage().toStdWString(), c.status);
  }
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
  EXPECT_EQ(Records(child), testrefresh::kShortRecords);
  EXPECT_EQ(testrefresh::ReadText(m_file), bytes);
}

// A server that stops answering without closing its connections (the proxy falls silent) would
// keep a library call waiting for minutes: the window stays free, its status bar names the server
// it waits for, and the bar's Cancel stops the refresh, saying so; nothing is handed over, and the
// next refresh binds anew. A window whose refresh waits closes at once.
TEST_F(RefreshWindowTest, ASilentServerLeavesTheWindowFreeAndItsRefreshCanBeStopped)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  WriteSettings(proxy.Port());
  ASSERT_TRUE(m_db->SetRunningSerial(testrefresh::kShortRecords));
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  Refresh(child);
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::NoNewData);
  ASSERT_NE(child->RefreshLink().Get(), nullptr);
  ASSERT_EQ(m_messages.size(), 1u);  // its "no new data"

  // The database would now offer newer data, but the server is silent.
  ASSERT_TRUE(m_db->SetRunningSerial(testrefresh::kLongRecords));
  proxy.SetSilent(true);
  m_frame->OnCommand(ID_DATA_REFRESH);
  ASSERT_TRUE(child->RefreshRunning());
  platform::StatusProgress* progress = m_frame->Progress();
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return progress->HasEntries(); }, kOpenTimeoutMs));
  EXPECT_TRUE(progress->CancelButton()->isVisible());
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(), refresh::WaitingText(0, server.host));
  // Another refresh is not started meanwhile; the window paints.
  m_frame->OnCommand(ID_DATA_REFRESH);
  EXPECT_TRUE(child->RefreshRunning());
  EXPECT_FALSE(platform::uitest::SaveScreenshot(platform::uitest::Grab(*m_frame),
                                                "refresh_waiting_for_a_silent_server")
                   .empty());

  progress->CancelShown();
  EXPECT_FALSE(child->RefreshRunning());
  EXPECT_FALSE(progress->HasEntries());
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::Stopped);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(), refresh::StoppedText(0, server.host));
  EXPECT_EQ(child->RefreshLink().Get(), nullptr);
  // The server speaks again: the stopped refresh gets its answer and hands nothing over (the stub
  // downloader would leave its file); the next refresh binds anew and downloads.
  proxy.SetSilent(false);
  Refresh(child);
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(m_messages.size(), 1u);
  HandBackTheDownload();
  child = m_frame->ChildFrames().at(0);

  proxy.SetSilent(true);
  m_frame->OnCommand(ID_DATA_REFRESH);
  ASSERT_TRUE(child->RefreshRunning());
  child->parentWidget()->close();
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return m_frame->ChildFrames().empty(); },
                                          kOpenTimeoutMs));
  EXPECT_FALSE(progress->HasEntries());
  EXPECT_TRUE(m_frame->StatusMessage().isEmpty());
  EXPECT_EQ(m_messages.size(), 1u);
}

// A file whose test the database does not hold (a channel without its tables there, or a schema
// of the settings that holds none of the library's tables): the status bar says so, naming the
// server, schema, unit, channel and test; nothing is handed over.
TEST_F(RefreshWindowTest, ATestTheDatabaseDoesNotHoldIsSaidInTheStatusBar)
{
  const std::string other = m_dir.Path() + "05_7.qdr";
  ASSERT_TRUE(testrefresh::WriteChannelFile(other, testrefresh::kShortRecords, server.host, 5));
  CChildFrame* child = OpenAndWait(other);
  ASSERT_NE(child, nullptr);
  Refresh(child);
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::LengthUnknown);
  const std::wstring host = platform::Utf8ToWide(server.host);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            L"数据刷新: 数据库服务器 " + host + L" 的数据库 " + platform::Utf8ToWide(schema) +
                L" 中没有单元 1 通道 5 测试 7 的明细数据, 未下载");
  CKetrinApp::Instance().SetLanguage(1);
  Refresh(child);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            L"Data Refresh: the database " + platform::Utf8ToWide(schema) + L" on " + host +
                L" holds no detail data of test 7 of unit 1, channel 5; nothing was downloaded.");

  // The seeded channel's file with a schema of the settings that is not the seeded one.
  const std::string empty = schema + "_other";
  ASSERT_TRUE(m_db->Run("CREATE DATABASE `" + empty + "`"));
  QSettings(QSettings::IniFormat, QSettings::UserScope, "tarvox", "Ketrin")
      .setValue("DataRefresh/DBName", QString::fromStdString(empty));
  child->parentWidget()->close();
  ASSERT_TRUE(platform::uitest::WaitUntil([&] { return m_frame->ChildFrames().empty(); },
                                          kOpenTimeoutMs));
  CChildFrame* seeded = OpenAndWait(m_file);
  ASSERT_NE(seeded, nullptr);
  Refresh(seeded);
  m_db->Run("DROP DATABASE `" + empty + "`");
  EXPECT_EQ(seeded->LastRefresh().result, refresh::RefreshResult::LengthUnknown);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            L"Data Refresh: the database " + platform::Utf8ToWide(empty) + L" on " + host +
                L" holds no detail data of test 7 of unit 1, channel 3; nothing was downloaded.");
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
}

// Next Channel with a channel list whose folder text gives the download a name outside that
// folder: nothing is handed over, the window stays, and the status bar says why.
TEST_F(RefreshWindowTest, ANextChannelWhoseDownloadNameLeavesItsFolderIsSaid)
{
  const std::string two = m_dir.Path() + "02_7.qdr";
  ASSERT_TRUE(testrefresh::WriteChannelFile(two, testrefresh::kShortRecords, server.host, 2));
  // The program reads the list from its own folder; it goes again whatever the outcome.
  const std::string list = NativePath(GetModuleDirA()) + refresh::kChlListFile;
  const std::unique_ptr<const std::string, void (*)(const std::string*)> remove(
      &list, [](const std::string* path) { fs::remove(*path); });
  testrefresh::WriteChlList(
      list, {testrefresh::SeededUnitChannel(2), testrefresh::SeededUnitChannel(3)}, "%Batch%");
  CChildFrame* child = OpenAndWait(two);
  ASSERT_NE(child, nullptr);
  CKetrinApp::Instance().SetLanguage(1);
  m_frame->OnCommand(ID_NEXT_CHANNEL);
  WaitForRefresh(child);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            L"Data Refresh: the download folder %Batch% gives a file name outside that folder; "
            L"nothing was downloaded.");
  EXPECT_EQ(m_frame->ChildFrames().size(), 1u);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(fs::exists(m_dir.Path() + "stub.txt"));
}

// On a server of the test's own, which the test restarts.
class RefreshRestartTest : public RefreshWindowTest {
protected:
  static void SetUpTestSuite()
  {
    s_suite.Begin(testrefresh::Server().Present());
    s_server = s_suite.Server();
  }
  static void TearDownTestSuite() { s_suite.End(); }
  testrefresh::Server ServerOfTest() override
  {
    if (!s_server || !s_suite.Started())
      return testrefresh::Server("", "", "", 0);
    return testrefresh::Server(s_server->Host(), s_server->User(), s_server->Password(),
                               s_server->Port());
  }
  void SetUp() override
  {
    if (s_server) {
      ASSERT_TRUE(s_suite.Started()) << s_server->Error();
    }
    RefreshWindowTest::SetUp();
  }

  static testsupport::SuiteDbServer s_suite;
  static testsupport::PrivateDbServer* s_server;
};

testsupport::SuiteDbServer RefreshRestartTest::s_suite;
testsupport::PrivateDbServer* RefreshRestartTest::s_server = nullptr;

TEST_F(RefreshRestartTest, AfterARestartTheNextRefreshOffersTheNewerData)
{
  CChildFrame* child = OpenAndWait(m_file);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(m_db->SetRunningSerial(testrefresh::kShortRecords));
  Refresh(child);
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::NoNewData);
  const IDovrel* bound = child->RefreshLink().Get();

  // The server restarts (its running-test table, a memory table, comes back empty) while the
  // finished test grew: the same binding reads it on a fresh session.
  s_server->Stop();
  ASSERT_TRUE(s_server->Start()) << s_server->Error();
  ASSERT_TRUE(m_db->SetFinishedSerial(testrefresh::kLongRecords));
  Refresh(child);
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::Downloading);
  EXPECT_EQ(child->RefreshLink().Get(), bound);
  EXPECT_TRUE(m_frame->StatusMessage().isEmpty());
  HandBackTheDownload();

  // A server that stays away is said in the status bar; once back, the next refresh binds anew.
  child = m_frame->ChildFrames().at(0);
  Refresh(child);  // the window of the grown file binds
  ASSERT_EQ(child->LastRefresh().result, refresh::RefreshResult::NoNewData);
  s_server->Stop();
  Refresh(child);
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::Unreachable);
  EXPECT_EQ(child->RefreshLink().Get(), nullptr);
  EXPECT_EQ(m_frame->StatusMessage().toStdWString(),
            refresh::UnreachableText(0, server.host, server.port));
  ASSERT_TRUE(s_server->Start()) << s_server->Error();
  ASSERT_TRUE(m_db->SetFinishedSerial(testrefresh::kLongRecords + 1));
  Refresh(child);
  EXPECT_EQ(child->LastRefresh().result, refresh::RefreshResult::Downloading);
  EXPECT_TRUE(m_frame->StatusMessage().isEmpty());
}

}  // namespace
