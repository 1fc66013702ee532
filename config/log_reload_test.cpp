/*
 * Runs ReadLogSettings over configuration files in a temporary folder, then swaps the source that
 * tells a reload where its file lies. The file text comes from LogFile, whose hit, error and time
 * values differ from the defaults, so that a value taken from the file can be told from a default
 * that was kept.
 */
#include "config/log_reload.h"

#include <gtest/gtest.h>

#include "config/cnfg_test_file.h"

namespace {

using cnfgtest::Defined;
using cnfgtest::FileXml;
using cnfgtest::GroupXml;
using cnfgtest::ItemXml;
using cnfgtest::SectionXml;

// Both arguments go to the service keys alone; the client keys stay at hit "1" and time "900",
// which are not the defaults either.
std::string LogFile(const std::string& hit, const std::string& time)
{
  CCnfgItem trace = Defined("SrvcLogFile\\WriteHit", "1", true);
  // Renaming a finished WriteHit item puts a complete entry with the value "1" under the trace
  // key.
  trace.Path = "SrvcLogFile\\WriteTrace";
  return FileXml(
      {SectionXml("CnfgVYKClnt",
                  {GroupXml("ClientLog", {ItemXml(Defined("LogFile\\WriteHit", "1")),
                                          ItemXml(Defined("LogFile\\Time", "900"))})}),
       SectionXml("CnfgVYKSrvc",
                  {GroupXml("ServerLog", {ItemXml(Defined("SrvcLogFile\\WriteHit", hit, true)),
                                          ItemXml(Defined("SrvcLogFile\\WriteError", "0", true)),
                                          ItemXml(Defined("SrvcLogFile\\Time", time, true)),
                                          ItemXml(trace)})})});
}

// The file has no warn or highest key, so those two show the defaults beside values that were
// read.
TEST(LogReload, ServiceKeysFollowTheFile)
{
  cnfgtest::TempDir dir;
  const std::string path = dir.Write("VYKCnfg.xml", LogFile("1", "120"));
  const cnfg::LogSettings s = cnfg::ReadLogSettings(path, true);
  EXPECT_TRUE(s.Loaded) << s.Error;
  EXPECT_TRUE(s.WriteHit);
  EXPECT_TRUE(s.WriteWarn);
  EXPECT_FALSE(s.WriteError);
  EXPECT_TRUE(s.WriteHighest);
  EXPECT_FALSE(s.WriteTrace);  // a "1" under the trace key has no effect
  EXPECT_FALSE(s.WriteVerboseDF);
  EXPECT_FALSE(s.WriteVerboseRT);
  EXPECT_EQ(s.Time, 120);
}

// The time tells the three origins apart: 120 would be the service section, 900 the client
// section, 300 is the default.
TEST(LogReload, ClientKeysAlwaysGiveTheDefaults)
{
  cnfgtest::TempDir dir;
  const std::string path = dir.Write("VYKCnfg.xml", LogFile("1", "120"));
  const cnfg::LogSettings s = cnfg::ReadLogSettings(path, false);
  EXPECT_TRUE(s.Loaded);
  EXPECT_FALSE(s.WriteHit);  // the client section is never read by the log
  EXPECT_TRUE(s.WriteWarn);
  EXPECT_TRUE(s.WriteError);
  EXPECT_TRUE(s.WriteHighest);
  EXPECT_EQ(s.Time, 300);
}

// Nothing is written to the folder, so opening the file fails; the settings must still be usable.
TEST(LogReload, AFileThatDoesNotLoadGivesTheDefaultsAndItsMessage)
{
  cnfgtest::TempDir dir;
  const cnfg::LogSettings s = cnfg::ReadLogSettings(dir.Path() + "VYKCnfg.xml", true);
  EXPECT_FALSE(s.Loaded);
  EXPECT_EQ(s.Error, "打开文件: " + dir.Path() + "VYKCnfg.xml 失败!");
  EXPECT_FALSE(s.WriteHit);
  EXPECT_TRUE(s.WriteWarn);
  EXPECT_EQ(s.Time, 300);
}

TEST(LogReload, SourceCanBeReplaced)
{
  // The source is shared by the whole process, so it is put back below for the tests that follow.
  const cnfg::LogReloadSource saved = cnfg::GetLogReloadSource();
  EXPECT_EQ(saved.ConfigPath, cnfg::DefaultLogReloadSource().ConfigPath);
  cnfg::SetLogReloadSource({+[] { return std::string("/x/VYKCnfg.xml"); }, +[] { return true; }});
  EXPECT_EQ(cnfg::GetLogReloadSource().ConfigPath(), "/x/VYKCnfg.xml");
  EXPECT_TRUE(cnfg::GetLogReloadSource().ServerPresent());
  cnfg::SetLogReloadSource(saved);
  const std::string defaultPath = cnfg::DefaultLogReloadSource().ConfigPath();
  // 12 is the length of "/VYKCnfg.xml"; the folder before it depends on where the test program
  // lies.
  EXPECT_EQ(defaultPath.substr(defaultPath.size() - 12), "/VYKCnfg.xml");
}

}  // namespace
