// The program started beside a parameter profile, a layout file, a language file and a
// configuration that each nest 100,000 levels or carry 100,000 attributes behind markup that a
// reader beside the XML parser would lose track of: it starts on the defaults, writes no crash
// report, and its log names each refused file and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_beside.h"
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

using testsupport::ReadFileBytes;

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
      testsupport::PlaceProgram(KETRIN_EXE, dir.Path());
      const std::string text = form.before + *body + form.after;
      std::vector<std::string> files;
      for (const char* name : {kProfile, kLayout, kLanguage, kConfiguration})
        files.push_back(dir.Write(name, text));

      // All four refusals are logged during the start; then the program is ended from outside.
      const auto logged = [&] {
        const std::string log = testsupport::ProgramLogText(dir.Path());
        for (const std::string& file : files) {
          if (log.find(file + " (") == std::string::npos)
            return false;
        }
        return true;
      };
      // English, so that the language file is read.
      const testsupport::ProgramRun run =
          testsupport::RunProgramUntil(dir.Path(), {"-Lang", "1"}, logged);
      ASSERT_TRUE(run.started);
      EXPECT_FALSE(run.endedByItself) << "the program ended by itself, status " << run.status;
      EXPECT_TRUE(logged()) << testsupport::ProgramLogText(dir.Path());
      EXPECT_EQ(ReadFileBytes(files[0] + ".bak"), text);                  // kept, then replaced
      EXPECT_EQ(ReadFileBytes(files[0]).find("<a>"), std::string::npos);  // the default profile
      EXPECT_EQ(ReadFileBytes(files[1]), text);  // the layout file is not written unchanged
      const fs::path dumps = dir.Path() + "CrashDump";
      EXPECT_TRUE(!fs::exists(dumps) || fs::is_empty(dumps));
    }
  }
}

}  // namespace
