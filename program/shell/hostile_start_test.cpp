// The program started beside a parameter profile and a layout file that would exhaust the XML
// reader's stack: it starts on the defaults and its log says which file was refused and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/shell/ketrin_app.h"
#include "tests/support/program_beside.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFileBytes;

TEST(KetrinStart, DeepProfileAndLayoutFileGiveTheDefaultsAndTheLogSaysWhy)
{
  const testsupport::TempDir dir("hostile_start");
  ASSERT_TRUE(dir.Made());
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string profile = dir.Write(shell::kProfileFile, "<params>" + deep);
  const std::string layout = dir.Write(CKetrinParameter::kCustomCfgFile, "<root>" + deep);

  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  app.SetDataDir(dir.Path());
  ASSERT_TRUE(app.InitInstance({L"Ketrin"}));

  EXPECT_TRUE(app.Profile().IsOpen());
  EXPECT_EQ(ReadFileBytes(profile + ".bak"), "<params>" + deep);  // kept, then replaced
  EXPECT_EQ(ReadFileBytes(profile).find("<a>"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(layout), "<root>" + deep);  // not written while nothing changed

  const std::string log = testsupport::ProgramLogText(dir.Path());
  EXPECT_NE(log.find(profile + " (元素嵌套过深)"), std::string::npos) << log;
  EXPECT_NE(log.find(layout + " (元素嵌套过深)"), std::string::npos) << log;
}

// The main window's message boxes, as the application hands them over.
class MessageFrame : public IShellFrame {
public:
  void ShowMessage(const std::wstring& text, const std::wstring&) override
  {
    shown.push_back(text);
  }
  void PostMessageText(const std::wstring& text) override { shown.push_back(text); }
  bool OpenDocument(const std::wstring&) override { return false; }
  bool HoldsDocuments() const override { return false; }
  std::vector<std::wstring> shown;
};

// A parameter profile that is there but does not read starts the program on the defaults, and the
// user is told so once the window stands, with the file, the cause and the kept copy, in the
// program's language; a missing profile (a first start) and a good one are made or read quietly.
TEST(KetrinStart, AnUnreadableProfileIsToldWithItsCauseAndItsCopy)
{
  struct Case {
    const char* content;   // null: no file
    const wchar_t* cause;  // null: nothing told
  };
  const Case cases[] = {
      {"<params><UnitParams><TimeType value=\"4\"", L"不是有效的 XML"},
      {"<?xml version=\"1.0\"?>\n<settings/>", L"没有根元素 params"},
      {nullptr, nullptr},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<params></params>", nullptr},
  };
  platform::uitest::EnsureApplication();
  CKetrinApp& app = CKetrinApp::Instance();
  for (const Case& c : cases) {
    const testsupport::TempDir dir("profile_notice");
    ASSERT_TRUE(dir.Made());
    const std::string profile = dir.Path() + shell::kProfileFile;
    if (c.content != nullptr)
      dir.Write(shell::kProfileFile, c.content);
    app.SetDataDir(dir.Path());
    ASSERT_TRUE(app.InitInstance({L"Ketrin", L"-Lang", L"0"}));
    MessageFrame frame;
    app.m_pMainFrame = &frame;
    EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
    app.m_pMainFrame = nullptr;
    if (c.cause == nullptr) {
      EXPECT_TRUE(frame.shown.empty()) << (c.content ? c.content : "(none)");
      continue;
    }
    ASSERT_EQ(frame.shown.size(), 1u) << c.content;
    const std::wstring& text = frame.shown[0];
    const std::wstring wide(profile.begin(), profile.end());
    EXPECT_NE(text.find(c.cause), std::wstring::npos) << c.content;
    EXPECT_NE(text.find(L"默认设置"), std::wstring::npos);
    EXPECT_NE(text.find(wide + L".bak"), std::wstring::npos);
    EXPECT_EQ(ReadFileBytes(profile + ".bak"), c.content);
    // Told once, not at every later opening.
    app.m_pMainFrame = &frame;
    EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
    app.m_pMainFrame = nullptr;
    EXPECT_EQ(frame.shown.size(), 1u);
  }

  // A profile that no one may write is read, and the user is told that this run's changes are not
  // kept; the file stays as it was when the program ends.
  {
    const testsupport::TempDir dir("profile_notice_ro");
    ASSERT_TRUE(dir.Made());
    const std::string kept =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<params><KetrinParameter><UnitParams>"
        "<TimeType value=\"4\"/></UnitParams></KetrinParameter></params>";
    const std::string profile = dir.Write(shell::kProfileFile, kept);
    fs::permissions(profile, fs::perms::owner_read | fs::perms::group_read);
    app.SetDataDir(dir.Path());
    ASSERT_TRUE(app.InitInstance({L"Ketrin", L"-Lang", L"0"}));
    EXPECT_EQ(app.Units().m_nTimeType, 4);
    MessageFrame frame;
    app.m_pMainFrame = &frame;
    EXPECT_TRUE(app.OpenStartFiles({L"Ketrin"}));
    app.m_pMainFrame = nullptr;
    ASSERT_EQ(frame.shown.size(), 1u);
    EXPECT_NE(frame.shown[0].find(L"参数配置文件只读"), std::wstring::npos);
    EXPECT_NE(frame.shown[0].find(std::wstring(profile.begin(), profile.end())),
              std::wstring::npos);
    app.Units().m_nTimeType = 2;
    app.Units().Save();
    EXPECT_FALSE(app.Profile().Close());
    EXPECT_EQ(ReadFileBytes(profile), kept);
    fs::permissions(profile, fs::perms::owner_write, fs::perm_options::add);
  }

  // A profile that cannot be written when the program ends (its folder gone) is told then.
  {
    auto dir = std::make_unique<testsupport::TempDir>("profile_exit");
    ASSERT_TRUE(dir->Made());
    const std::wstring folder = platform::Utf8ToWide(dir->Path());
    app.SetDataDir(dir->Path());
    ASSERT_TRUE(app.InitInstance({L"Ketrin", L"-Lang", L"0"}));
    dir.reset();
    MessageFrame frame;
    app.m_pMainFrame = &frame;
    app.ExitInstance();
    app.m_pMainFrame = nullptr;
    ASSERT_EQ(frame.shown.size(), 1u);
    EXPECT_NE(frame.shown[0].find(L"参数配置文件保存失败"), std::wstring::npos);
    EXPECT_NE(frame.shown[0].find(folder), std::wstring::npos);
  }

  // A profile that can neither be read nor made (a folder in its place): the start is refused
  // with a reason that names it, and nothing is left beside it.
  {
    const testsupport::TempDir dir("profile_none");
    ASSERT_TRUE(dir.Made());
    const std::string profile = dir.Path() + shell::kProfileFile;
    fs::create_directory(profile);
    app.SetDataDir(dir.Path());
    EXPECT_FALSE(app.InitInstance({L"Ketrin", L"-Lang", L"0"}));
    EXPECT_NE(app.StartFailure().find(L"程序无法启动"), std::wstring::npos);
    EXPECT_NE(app.StartFailure().find(platform::Utf8ToWide(profile)), std::wstring::npos);
    EXPECT_TRUE(fs::is_directory(profile));
    std::error_code ec;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.Path(), ec))
      entries += e.path().filename().string().rfind(shell::kProfileFile, 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "no temporary file or copy beside it";
  }

  // In English.
  const testsupport::TempDir dir("profile_notice_en");
  ASSERT_TRUE(dir.Made());
  dir.Write(shell::kProfileFile, "<params");
  app.SetDataDir(dir.Path());
  ASSERT_TRUE(app.InitInstance({L"Ketrin", L"-Lang", L"1"}));
  EXPECT_NE(app.ProfileNotice().find(L"The parameter profile could not be read (it is not "
                                     L"well-formed XML)"),
            std::wstring::npos);
  EXPECT_NE(app.ProfileNotice().find(L"The old file was kept as: "), std::wstring::npos);
  app.InitInstance({L"Ketrin", L"-Lang", L"0"});
  EXPECT_TRUE(app.StartFailure().empty());
}

#ifdef KETRIN_EXE
// The program itself, started from a folder of its own (linked there, so that the files beside
// it are these): it refuses both files, starts on the defaults, writes no crash report, and its
// log says why.
TEST(KetrinStart, TheProgramBesideADeepProfileAndLayoutFileStartsOnTheDefaults)
{
  const testsupport::TempDir dir("hostile_program");
  ASSERT_TRUE(dir.Made());
  testsupport::PlaceProgram(KETRIN_EXE, dir.Path());
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string profile = dir.Write(shell::kProfileFile, "<params>" + deep);
  const std::string layout = dir.Write(CKetrinParameter::kCustomCfgFile, "<root>" + deep);

  // Both refusals are logged during the start; then the program is ended from outside.
  const auto logged = [&] {
    const std::string log = testsupport::ProgramLogText(dir.Path());
    return log.find(profile + " (元素嵌套过深)") != std::string::npos &&
           log.find(layout + " (元素嵌套过深)") != std::string::npos;
  };
  const testsupport::ProgramRun run = testsupport::RunProgramUntil(dir.Path(), {}, logged);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.endedByItself) << "the program ended by itself, status " << run.status;
  EXPECT_TRUE(logged()) << testsupport::ProgramLogText(dir.Path());
  EXPECT_EQ(ReadFileBytes(profile + ".bak"), "<params>" + deep);
  EXPECT_EQ(ReadFileBytes(profile).find("<a>"), std::string::npos);
  const fs::path dumps = dir.Path() + "CrashDump";
  EXPECT_TRUE(!fs::exists(dumps) || fs::is_empty(dumps));
}
#endif

}  // namespace
