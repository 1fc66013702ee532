// The program started beside a parameter profile and a layout file that would exhaust the XML
// reader's stack: it starts on the defaults and its log says which file was refused and why.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/shell/ketrin_app.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every log file of the folder, as UTF-8.
std::string LogText(const std::string& folder)
{
  std::string text;
  for (const auto& entry : fs::directory_iterator(folder))
    text += platform::GbkToUtf8(ReadBytes(entry.path().string()));
  return text;
}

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
  EXPECT_EQ(ReadBytes(profile + ".bak"), "<params>" + deep);  // kept, then replaced
  EXPECT_EQ(ReadBytes(profile).find("<a>"), std::string::npos);
  EXPECT_EQ(ReadBytes(layout), "<root>" + deep);  // not written while nothing changed

  const std::string log = LogText(dir.Path() + "log/");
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
  const fs::path built(KETRIN_EXE);
  for (const char* name : {"Ketrin", "libDovrel.so"}) {
    std::error_code ec;
    fs::create_hard_link(built.parent_path() / name, dir.Path() + name, ec);
    if (ec)
      fs::copy_file(built.parent_path() / name, dir.Path() + name);
  }
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  const std::string profile = dir.Write(shell::kProfileFile, "<params>" + deep);
  const std::string layout = dir.Write(CKetrinParameter::kCustomCfgFile, "<root>" + deep);
  fs::create_directories(dir.Path() + "run");
  fs::permissions(dir.Path() + "run", fs::perms::owner_all);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + dir.Path() + "run");
  env.push_back("XDG_CONFIG_HOME=" + dir.Path() + "config");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = dir.Path() + "Ketrin";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // Both refusals are logged during the start; then the program is ended from outside.
  const auto logged = [&] {
    if (!fs::is_directory(dir.Path() + "log"))
      return false;
    const std::string log = LogText(dir.Path() + "log/");
    return log.find(profile + " (元素嵌套过深)") != std::string::npos &&
           log.find(layout + " (元素嵌套过深)") != std::string::npos;
  };
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 600 && !logged() && !ended; ++waited) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    ::usleep(100000);
  }
  EXPECT_FALSE(ended) << "the program ended by itself, status " << status;
  if (!ended) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(logged()) << LogText(dir.Path() + "log/");
  EXPECT_EQ(ReadBytes(profile + ".bak"), "<params>" + deep);
  EXPECT_EQ(ReadBytes(profile).find("<a>"), std::string::npos);
  const fs::path dumps = dir.Path() + "CrashDump";
  EXPECT_TRUE(!fs::exists(dumps) || fs::is_empty(dumps));
}
#endif

}  // namespace
