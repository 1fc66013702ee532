#include "program/shell/ketrin_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/cnfg_settings.h"
#include "config/cnfg_test_file.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/shell/child_frame.h"
#include "program/shell/main_frame.h"
#include "tests/support/log_text.h"
#include "tests/support/watched_syncs.h"

namespace {

TEST(KetrinAppArguments, ShellOpenNeedsTheExactLowerCaseExtension)
{
  EXPECT_TRUE(shell::IsShellOpenFile(L"/d/a.qdr"));
  EXPECT_FALSE(shell::IsShellOpenFile(L"/d/A.QDR"));
  EXPECT_FALSE(shell::IsShellOpenFile(L"/d/a.qdrx"));
  EXPECT_FALSE(shell::IsShellOpenFile(L"qdr"));
}

TEST(KetrinAppArguments, NotifyWindowAndLanguage)
{
  EXPECT_EQ(shell::ParseNotifyWindowArg(L"\"hwnd=1234\""), 1234u);
  EXPECT_EQ(shell::ParseNotifyWindowArg(L"hwnd="), std::nullopt);
  EXPECT_EQ(shell::ParseNotifyWindowArg(L"hwnd=12x"), std::nullopt);
  EXPECT_EQ(shell::ParseNotifyWindowArg(L"hwnd=99999999999999999999"), std::nullopt);

  using Args = std::vector<std::wstring>;
  EXPECT_EQ(shell::ParseLanguageArgs(Args{L"k", L"-Lang", L"0"}), 0);
  EXPECT_EQ(shell::ParseLanguageArgs(Args{L"k", L"-Lang", L"en"}), 1);
  EXPECT_EQ(shell::ParseLanguageArgs(Args{L"k", L"a.qdr", L"-Lang"}), std::nullopt);
  EXPECT_EQ(shell::ParseLanguageArgs(Args{L"k", L"-Lang"}), std::nullopt);
  EXPECT_EQ(shell::ParseLanguageArgs(Args{L"k", L"-lang", L"1"}), std::nullopt);
}

TEST(KetrinAppArguments, EachArgumentIsKnownByItsFormWhereverItStands)
{
  using Items = std::vector<std::wstring>;
  struct Case {
    const char* what;
    Items items;
    Items files;
    std::optional<uintptr_t> window;
  };
  const Case cases[] = {
      {"three files", {L"a.qdr", L"b.qdr", L"c.qdr"}, {L"a.qdr", L"b.qdr", L"c.qdr"}, {}},
      {"window first", {L"hwnd=12", L"a.qdr", L"b.qdr"}, {L"a.qdr", L"b.qdr"}, 12},
      {"window between files", {L"a.qdr", L"\"hwnd=7\"", L"b.qdr"}, {L"a.qdr", L"b.qdr"}, 7},
      {"window without a number", {L"a.qdr", L"hwnd="}, {L"a.qdr"}, {}},
      {"language and its value", {L"-Lang", L"0", L"a.qdr"}, {L"a.qdr"}, {}},
      {"language last", {L"a.qdr", L"-Lang"}, {L"a.qdr"}, {}},
      {"a name that merely holds hwnd", {L"/d/hwnd=3.qdr"}, {L"/d/hwnd=3.qdr"}, {}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const shell::ArgumentItems got = shell::ClassifyArguments(c.items);
    EXPECT_EQ(got.files, c.files) << c.what;
    EXPECT_EQ(got.notifyWindow, c.window) << c.what;
  }
  EXPECT_EQ(shell::ClassifyArguments({L"-Lang", L"0", L"a.qdr"}).language, 0);
  EXPECT_EQ(shell::ClassifyArguments({L"a.qdr", L"-Lang", L"en", L"-Lang", L"0"}).language, 1);
  EXPECT_EQ(shell::ClassifyArguments({L"a.qdr", L"-Lang"}).language, std::nullopt);
}

TEST(KetrinAppArguments, FilesAreMadeAbsoluteAgainstTheStartsFolderAndTheRestStays)
{
  using Items = std::vector<std::wstring>;
  const struct {
    Items items;
    Items expected;
  } cases[] = {
      {{L"rel/path.qdr"}, {L"/tmp/w/rel/path.qdr"}},
      {{L"./a.qdr", L"../b.qdr"}, {L"/tmp/w/a.qdr", L"/tmp/b.qdr"}},
      {{L"/abs/c.qdr"}, {L"/abs/c.qdr"}},
      {{L"-Lang", L"1", L"x.qdr", L"hwnd=5"}, {L"-Lang", L"1", L"/tmp/w/x.qdr", L"hwnd=5"}},
      {{std::wstring(L"d") + wchar_t(0xDCB2) + L".qdr"},
       {std::wstring(L"/tmp/w/d") + wchar_t(0xDCB2) + L".qdr"}},  // a byte that is no UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::WithAbsoluteFiles(c.items, "/tmp/w"), c.expected) << c.items.size();
}

TEST(KetrinAppArguments, TemporaryDownloadNames)
{
  EXPECT_TRUE(shell::IsTempDownloadPath(L"/d/a_TempQdrFile.qdr"));
  EXPECT_FALSE(shell::IsTempDownloadPath(L"_TempQdrFile.qdr")) << "at the first character";
  EXPECT_EQ(shell::FinalPathOfTemp(L"/d/a_TempQdrFile.qdr"), L"/d/a.qdr");
  // Undecodable bytes of a path survive the way to the file system and back.
  EXPECT_EQ(shell::FsPath(std::wstring(L"/d/") + wchar_t(0xDCB5) + L"é.qdr"),
            "/d/\xB5\xC3\xA9.qdr");
}

TEST(KetrinAppDownload, RenameReplacesTheFinalFileAndAFailureKeepsIt)
{
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ketrin_app_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path temp = dir / "t_TempQdrFile.qdr";
  const std::filesystem::path final = dir / "t.qdr";
  std::ofstream(final) << "old";
  std::ofstream(temp) << "new";
  CKetrinApp& app = CKetrinApp::Instance();
  EXPECT_EQ(app.DoPreAction(temp.wstring()), final.wstring());
  EXPECT_FALSE(std::filesystem::exists(temp));
  std::ifstream in(final);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  // The temporary file is gone now: the rename fails and the final file stays as it is.
  EXPECT_EQ(app.DoPreAction(temp.wstring()), L"");
  EXPECT_TRUE(std::filesystem::exists(final));
  // A folder under the final name: the download stays under its temporary name, and the message
  // says why.
  const std::string logDir = (dir / "log").string() + "/";
  std::filesystem::create_directories(logDir);
  CLogFile::GetInstance().SetLogName((logDir + "T").c_str());
  std::filesystem::remove(final);
  std::filesystem::create_directories(final / "inside");
  std::ofstream(temp) << "new";
  ASSERT_EQ(app.m_pMainFrame, nullptr) << "the message goes to the log";
  EXPECT_EQ(app.DoPreAction(temp.wstring()), L"");
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_TRUE(std::filesystem::is_directory(final / "inside"));
  // A download the disk does not take whole (its sync refused) does not replace the test's file.
  std::filesystem::remove_all(final);
  std::ofstream(final) << "old";
  testsupport::WatchedSyncs refusing;
  refusing.onSync = [](const std::string&) { return ENOSPC; };
  EXPECT_EQ(app.DoPreAction(temp.wstring(), refusing), L"");
  EXPECT_TRUE(std::filesystem::exists(temp));
  std::ifstream kept(final);
  kept >> text;
  EXPECT_EQ(text, "old");
  const std::string log = testsupport::TakeLogText(logDir, logDir + "T");
  EXPECT_NE(log.find(platform::Utf8ToGbk("文件重命名失败\"" + final.string() + "\"\r\n已有同名的文件夹")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(platform::Utf8ToGbk("文件重命名失败\"" + final.string() + "\"\r\n磁盘空间不足")),
            std::string::npos)
      << log;
  std::filesystem::remove_all(dir);
}

// A data folder named in code page 936 bytes ("报/", as the test system's Windows machines name
// folders): the program starts with its parameter profile made there, byte for byte.
TEST(KetrinAppStart, ADataFolderNamedInCodePage936BytesHoldsTheProfile)
{
  const testsupport::TempDir dir("start_gbk_folder");
  ASSERT_TRUE(dir.Made());
  const std::string folder = dir.Path() + "o\xB1\xA8/";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  app.SetDataDir(folder);
  app.SetConfigurationFile(dir.Path() + "missing.xml");
  ASSERT_TRUE(app.InitInstance({L"Ketrin"})) << platform::WideToUtf8(app.StartFailure());
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + shell::kProfileFile));
}

// The start-up reads the client section of the shared configuration file: its language is the
// program's, unless the command line says otherwise.
TEST(KetrinAppStart, TheLanguageIsTheClientSectionsUnlessTheCommandLineSaysOtherwise)
{
  const testsupport::TempDir dir("start_language");
  ASSERT_TRUE(dir.Made());
  const std::string cnfg = dir.Write(
      "VYKCnfg.xml",
      cnfgtest::FileXml({cnfgtest::SectionXml(
          "CnfgVYKClnt",
          {cnfgtest::GroupXml("VYKClient",
                              {cnfgtest::ItemXml(cnfgtest::Defined("VYK\\Language", "1"))})})}));
  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  app.SetDataDir(dir.Path());
  app.SetConfigurationFile(cnfg);
  const struct {
    std::vector<std::wstring> args;
    int language;
  } cases[] = {
      {{L"Ketrin"}, 1},
      {{L"Ketrin", L"-Lang", L"0"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    ASSERT_TRUE(app.InitInstance(c.args));
    EXPECT_EQ(CCnfgSettings::GetInstance().m_nLanguage, c.language);
    EXPECT_EQ(app.Language(), c.language);
  }

  // A configuration file that does not read gives the defaults, and the user is told which file
  // and why, once the window stands; a missing one is no news.
  dir.Write("VYKCnfg.xml", "<root><CnfgVYKClnt>");
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));
  EXPECT_EQ(app.Language(), 0);
  const std::wstring notice = app.ConfigurationNotice();
  EXPECT_NE(notice.find(L"共享配置文件无法读取"), std::wstring::npos);
  EXPECT_NE(notice.find(platform::Utf8ToWide(cnfg)), std::wstring::npos);
  EXPECT_NE(notice.find(L"不是有效的 XML"), std::wstring::npos) << platform::WideToUtf8(notice);
  EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
  EXPECT_TRUE(app.ConfigurationNotice().empty()) << "shown once";
  // An item refused for a value of a megabyte: the box names the file and the item, and quotes
  // no more of the loader's message than a box can show.
  const CCnfgItem huge = cnfgtest::Defined("VYK\\Language", std::string(1 << 20, 'x'));
  dir.Write("VYKCnfg.xml",
            cnfgtest::FileXml({cnfgtest::SectionXml(
                "CnfgVYKClnt", {cnfgtest::GroupXml("VYKClient", {cnfgtest::ItemXml(huge)})})}));
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));
  const std::wstring refused = app.ConfigurationNotice();
  EXPECT_NE(refused.find(platform::Utf8ToWide(cnfg)), std::wstring::npos);
  EXPECT_NE(refused.find(L"VYK\\Language"), std::wstring::npos);
  EXPECT_LT(refused.size(), 1200u);
  EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
  // A file refused at an item after the language: the language read before it holds, and the
  // box says so in that language instead of promising the default one.
  dir.Write(
      "VYKCnfg.xml",
      cnfgtest::FileXml({cnfgtest::SectionXml(
          "CnfgVYKClnt",
          {cnfgtest::GroupXml(
              "VYKClient", {cnfgtest::ItemXml(cnfgtest::Defined("VYK\\Language", "1")),
                            cnfgtest::ItemXml(cnfgtest::Defined("VYK\\SvrIP1", "999.1.1.1"))})})}));
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));
  EXPECT_EQ(app.Language(), 1);
  const std::wstring partly = app.ConfigurationNotice();
  EXPECT_NE(partly.find(L"VYK\\SvrIP1"), std::wstring::npos) << platform::WideToUtf8(partly);
  EXPECT_NE(partly.find(L"(language English)"), std::wstring::npos) << platform::WideToUtf8(partly);
  EXPECT_EQ(partly.find(L"Chinese"), std::wstring::npos) << platform::WideToUtf8(partly);
  EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
  app.SetConfigurationFile(dir.Path() + "missing.xml");
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));
  EXPECT_TRUE(app.ConfigurationNotice().empty());

  app.SetConfigurationFile(std::string());
  app.SetLanguage(0);
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
}

// The start-up's own lines about the shared configuration file go into the program's log file,
// as in a fresh process whose log has no name yet.
TEST(KetrinAppStart, ConfigurationWarningsGoIntoTheProgramsLogFile)
{
  const testsupport::TempDir dir("start_log");
  ASSERT_TRUE(dir.Made());
  const std::string cnfg = dir.Write("VYKCnfg.xml", "<root><CnfgVYKClnt>");
  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  app.SetDataDir(dir.Path());
  app.SetConfigurationFile(cnfg);
  CLogFile::GetInstance().Close();  // unnamed, as before the first start-up
  ASSERT_TRUE(app.InitInstance({L"Ketrin", L"-Lang", L"0"}));
  CLogFile::GetInstance().Close();  // every line on disk
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "log")) {
    if (e.path().filename().string().rfind("KETRIN", 0) != 0)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("cnfg::ReadConfiguration: "), std::string::npos) << text;
  EXPECT_NE(text.find(platform::Utf8ToGbk(cnfg)), std::string::npos) << text;
  EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
  app.SetConfigurationFile(std::string());
}

TEST(MainFrameHelpers, ValueScaleAndCurvePaneWidth)
{
  EXPECT_EQ(GetValueScale(130, 5.0f), 1.0);
  EXPECT_EQ(GetValueScale(19, 5000.0f), 1.0);
  EXPECT_EQ(GetValueScale(7, 9.99f), 10000.0);
  EXPECT_EQ(GetValueScale(7, 10.0f), 1000.0);
  EXPECT_EQ(GetValueScale(7, 999.0f), 100.0);
  EXPECT_EQ(GetValueScale(7, 1000.0f), 10.0);
  EXPECT_EQ(GetValueScale(7, std::nanf("")), 10.0);

  EXPECT_EQ(CChildFrame::CurveWidthFor(50, 1000), 500);
  EXPECT_EQ(CChildFrame::CurveWidthFor(0, 1000), 1);
  EXPECT_EQ(CChildFrame::CurveWidthFor(33, 1001), 330);
  EXPECT_EQ(ToolTipText(57601, 1), L"Open QDR File");
  EXPECT_EQ(ToolTipText(57601, 0), L"打开文件");
  EXPECT_EQ(ToolTipText(12345, 0), L"");
}

}  // namespace
