// The program started beside a parameter profile and a layout file that would exhaust the XML
// reader's stack: it starts on the defaults and its log says which file was refused and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
