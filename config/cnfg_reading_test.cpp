#include "config/cnfg_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "config/cnfg_settings.h"
#include "config/cnfg_test_file.h"
#include "logging/log_file.h"

namespace {

using cnfgtest::Defined;
using cnfgtest::FileXml;
using cnfgtest::GroupXml;
using cnfgtest::ItemXml;
using cnfgtest::SectionXml;

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CnfgReading : public ::testing::Test {
protected:
  void SetUp() override { CLogFile::GetInstance().SetLogName((m_dir.Path() + "T").c_str()); }
  void TearDown() override { CLogFile::GetInstance().Close(); }

  // The lines of every log file in the folder, in the order of their names: a test that runs
  // past midnight writes into the next day's file.
  std::string LogText() const
  {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
        files.insert(entry.path().string());
    }
    std::string text;
    for (const std::string& file : files)
      text += ReadAll(file);
    return text;
  }

  cnfgtest::TempDir m_dir;
};

TEST_F(CnfgReading, AGoodFileFillsTheRecordSilently)
{
  const std::string path = m_dir.Write(
      "VYKCnfg.xml",
      FileXml({SectionXml("CnfgVYKClnt",
                          {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV"))})})}));
  CCnfgSettings record;
  std::string err;
  EXPECT_TRUE(cnfg::ReadConfiguration(record, true, path, err));
  EXPECT_EQ(record.m_vcDataUnit[1], 0x101);
  EXPECT_EQ(LogText().find("加载配置文件失败"), std::string::npos);
}

TEST_F(CnfgReading, ABrokenFileGivesTheDefaultsAndOneWarning)
{
  const std::string path = m_dir.Write("VYKCnfg.xml", "<root><CnfgVYKClnt>");
  CCnfgSettings record;
  std::string err;
  EXPECT_FALSE(cnfg::ReadConfiguration(record, true, path, err));
  EXPECT_EQ(err, "打开文件: " + path + " 失败!");
  EXPECT_EQ(record.m_vcDataUnit[1], 0x100);
  EXPECT_EQ(record.m_nLogTime, 300);
  const std::string log = LogText();
  EXPECT_NE(log.find("警告] cnfg::ReadConfiguration: 加载配置文件失败, 保留出错之前读到的配置, "
                     "其余使用默认配置: " +
                     err + "\r\n"),
            std::string::npos)
      << log;

  // A missing file is the normal case: defaults, nothing logged.
  CCnfgSettings other;
  EXPECT_FALSE(cnfg::ReadConfiguration(other, true, m_dir.Path() + "none.xml", err));
  EXPECT_EQ(other.m_nLogTime, 300);
  EXPECT_EQ(LogText(), log);
}

// A file that fails part way keeps what it gave before the fault (here the voltage unit), and
// its warning says so rather than that the defaults are in force.
TEST_F(CnfgReading, AFileThatFailsPartWayKeepsWhatItGaveBeforeAndSaysSo)
{
  const std::string path = m_dir.Write(
      "VYKCnfg.xml",
      FileXml({SectionXml("CnfgVYKClnt",
                          {GroupXml("UnitSet", {ItemXml(Defined("Unit\\Volt", "mV")),
                                                ItemXml(Defined("Unit\\Curr", "no unit"))})})}));
  CCnfgSettings record;
  std::string err;
  EXPECT_FALSE(cnfg::ReadConfiguration(record, true, path, err));
  EXPECT_EQ(record.m_vcDataUnit[1], 0x101);
  EXPECT_EQ(record.m_vcDataUnit[2], 0x200);
  const std::string log = LogText();
  EXPECT_NE(log.find("加载配置文件失败, 保留出错之前读到的配置, 其余使用默认配置: " + err),
            std::string::npos)
      << log;
}

// A message too long for one log line (an invalid value of 200,000 bytes, which it quotes twice)
// is cut, so that the warning is still written.
TEST_F(CnfgReading, AFileRefusedForAHugeValueIsStillReported)
{
  const std::string value(200000, '1');
  const std::string path = m_dir.Write(
      "VYKCnfg.xml",
      FileXml({SectionXml("CnfgVYKClnt",
                          {GroupXml("VYKClient", {ItemXml(Defined("VYK\\SvrIP1", value))})})}));
  CCnfgSettings record;
  std::string err;
  EXPECT_FALSE(cnfg::ReadConfiguration(record, true, path, err));
  ASSERT_GT(err.size(), 2 * value.size());
  const std::string log = LogText();
  const std::string head =
      "警告] cnfg::ReadConfiguration: 加载配置文件失败, 保留出错之前读到的配置, 其余使用默认配置: ";
  const size_t at = log.find(head + err.substr(0, 1000));
  ASSERT_NE(at, std::string::npos) << log.substr(0, 2000);
  EXPECT_LT(log.size() - at, CLogFile::kBufferSize);
  EXPECT_EQ(log.substr(log.size() - 5), "...\r\n");
}

}  // namespace
