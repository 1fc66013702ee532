// The program started beside a parameter profile, a layout file, a language file and a
// configuration that each nest 100,000 levels or carry 100,000 attributes behind markup that a
// reader beside the XML parser would lose track of: it starts on the defaults, writes no crash
// report, and its log names each refused file and why.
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
#include "tests/support/repeat_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Repeat;

// The names the program looks for beside itself (and in its data folder, which is the same
// folder here).
constexpr const char* kProfile = "ketrin_param.r5.xml";
constexpr const char* kLayout = "KETRIN_CUSTOMCFG.xml";
constexpr const char* kLanguage = "VYKLang.xml";
constexpr const char* kConfiguration = "VYKCnfg.xml";

std::string ReadBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every log file under the folder, as UTF-8.
std::string LogText(const std::string& folder)
{
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().parent_path().filename() == "log")
      text += platform::GbkToUtf8(ReadBytes(entry.path()));
  }
  return text;
}

std::vector<std::string> Environment(const std::string& dir)
{
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + dir + "run");
  env.push_back("XDG_CONFIG_HOME=" + dir + "config");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  return env;
}

TEST(KetrinStart, BesideDeepAndWideSettingsFilesOfEveryFormItStartsOnTheDefaults)
{
  const std::string deep = Repeat("<a>", 100000) + Repeat("</a>", 100000);
  const std::string wide = [] {
    std::string text = "<w";
    for (int i = 0; i < 100000; ++i)
      text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/>";
  }();
  const struct {
    const char* name;
    std::string before, after;
  } forms[] = {
      {"reference, ';' far ahead", "<r>&#x", ";</r>"},
      {"instruction holding '>'", "<r><?pi v=\">\" > ?>", "</r>"},
      {"comment hiding markup", "<r><!-- <x> \" -->", "</r>"},
      {"CDATA hiding markup", "<r><![CDATA[ <x> ' ]]>", "</r>"},
  };
  for (const auto& form : forms) {
    for (const std::string* body : {&deep, &wide}) {
      SCOPED_TRACE(std::string(form.name) + (body == &deep ? ", deep" : ", wide"));
      const testsupport::TempDir dir("hostile_xml_start");
      ASSERT_TRUE(dir.Made());
      const fs::path built(KETRIN_EXE);
      for (const char* name : {"Ketrin", "libDovrel.so"}) {
        std::error_code ec;
        fs::create_hard_link(built.parent_path() / name, dir.Path() + name, ec);
        if (ec)
          fs::copy_file(built.parent_path() / name, dir.Path() + name);
      }
      const std::string text = form.before + *body + form.after;
      std::vector<std::string> files;
      for (const char* name : {kProfile, kLayout, kLanguage, kConfiguration})
        files.push_back(dir.Write(name, text));
      fs::create_directories(dir.Path() + "run");
      fs::permissions(dir.Path() + "run", fs::perms::owner_all);

      std::vector<std::string> env = Environment(dir.Path());
      std::vector<char*> envp;
      for (std::string& e : env)
        envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string program = dir.Path() + "Ketrin";
      std::string lang = "-Lang", english = "1";  // English, so that the language file is read
      char* argv[] = {program.data(), lang.data(), english.data(), nullptr};
      pid_t pid = 0;
      ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

      // All four refusals are logged during the start; then the program is ended from outside.
      const auto logged = [&] {
        const std::string log = LogText(dir.Path());
        for (size_t i = 0; i < files.size(); ++i) {
          if (log.find(files[i] + " (") == std::string::npos)
            return false;
        }
        return true;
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
      EXPECT_TRUE(logged()) << LogText(dir.Path());
      EXPECT_EQ(ReadBytes(files[0] + ".bak"), text);                      // kept, then replaced
      EXPECT_EQ(ReadBytes(files[0]).find("<a>"), std::string::npos);  // the default profile
      EXPECT_EQ(ReadBytes(files[1]), text);  // the layout file is not written unchanged
      const fs::path dumps = dir.Path() + "CrashDump";
      EXPECT_TRUE(!fs::exists(dumps) || fs::is_empty(dumps));
    }
  }
}

}  // namespace
