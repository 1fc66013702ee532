// The library's log follows the level switches of the shared configuration file, as the
// program's does: once an object names the log, its reloads read the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "config/cnfg_test_file.h"
#include "config/log_reload.h"
#include "dblib/core/dovrel_context.h"
#include "logging/log_file.h"
#include "logging/log_settings.h"
#include "tests/support/library_log_text.h"

namespace {

struct ServerFile {
  static inline std::string path;
  static std::string Path() { return path; }
  static bool Present() { return true; }
};

// A service section whose hint switch is as given.
std::string ServiceFile(const char* hint)
{
  return cnfgtest::FileXml({cnfgtest::SectionXml(
      "CnfgVYKSrvc",
      {cnfgtest::GroupXml("ServerLog", {cnfgtest::ItemXml(cnfgtest::Defined("SrvcLogFile\\WriteHit",
                                                                            hint, true))})})});
}

TEST(DovrelLog, FollowsTheServiceSwitchesOfTheConfigurationFile)
{
  cnfgtest::TempDir dir;
  ServerFile::path = dir.Write("VYKCnfg.xml", ServiceFile("1"));
  const cnfg::LogReloadSource savedSource = cnfg::GetLogReloadSource();
  const logging::LogSettingsReader savedReader = logging::GetLogSettingsReader();
  cnfg::SetLogReloadSource({&ServerFile::Path, &ServerFile::Present});
  logging::SetLogSettingsReader(nullptr);  // a library that has read no configuration yet
  CLogFile& log = CLogFile::GetInstance();
  log.Close();  // the next naming is the log's first load

  {
    DovrelContext context;
    EXPECT_EQ(context.Open("not the version", "localhost", "u", "p", "db", 3307, 2), -1);
  }
  const std::string hint = "hint of process " + std::to_string(getpid());
  log.WriteLog(logging::kHit, 110, "%s", hint.c_str());
  log.Close();
  EXPECT_NE(testsupport::LibraryLogText().find(hint), std::string::npos);

  // The hint switch off again for the tests after this one.
  dir.Write("VYKCnfg.xml", ServiceFile("0"));
  log.WriteLog(logging::kHit, 110, "%s", "not written");
  log.Close();
  cnfg::SetLogReloadSource(savedSource);
  logging::SetLogSettingsReader(savedReader);
}

}  // namespace
