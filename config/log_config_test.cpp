// The log's configuration reload, driven by a fake clock over a configuration file of the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/cnfg_test_file.h"
#include "config/log_reload.h"
#include "logging/log_file.h"
#include "logging/log_settings.h"
#include "logging/log_test_fixture.h"

namespace {

using cnfgtest::Defined;
using cnfgtest::FileXml;
using cnfgtest::GroupXml;
using cnfgtest::ItemXml;
using cnfgtest::SectionXml;
using logtest::FakeClock;

// The reload source of the tests: a file path and a service flag they set.
struct TestSource {
  static inline std::string path;
  static inline bool service = true;
  static std::string Path() { return path; }
  static bool Service() { return service; }
};

class LogConfigTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_saved = cnfg::GetLogReloadSource();
    TestSource::path = m_dir.Path() + "VYKCnfg.xml";
    TestSource::service = true;
    cnfg::SetLogReloadSource({&TestSource::Path, &TestSource::Service});
    cnfg::InstallLogReload();
    FakeClock::Reset();
    FakeClock::seconds = 1000000;
    m_log.SetClock(FakeClock::Clock());
  }

  void TearDown() override
  {
    m_log.Close();
    cnfg::SetLogReloadSource(m_saved);
    logging::SetLogSettingsReader(nullptr);
  }

  // Writes the configuration file: the service log's hint switch and interval, and the client
  // log's hint switch.
  void WriteConfig(const std::string& srvcHit, const std::string& srvcTime,
                   const std::string& clientHit = "0")
  {
    CCnfgItem time = Defined("SrvcLogFile\\Time", srvcTime, true);
    time.Min = 0;  // the file's own range lets any interval through to the log's check
    time.Max = 100000;
    CCnfgItem clientTime = Defined("LogFile\\Time", srvcTime);
    clientTime.Min = 0;
    clientTime.Max = 100000;
    m_dir.Write(
        "VYKCnfg.xml",
        FileXml(
            {SectionXml("CnfgVYKClnt",
                        {GroupXml("ClientLog", {ItemXml(Defined("LogFile\\WriteHit", clientHit)),
                                                ItemXml(clientTime)})}),
             SectionXml(
                 "CnfgVYKSrvc",
                 {GroupXml("ServerLog", {ItemXml(Defined("SrvcLogFile\\WriteHit", srvcHit, true)),
                                         ItemXml(time)})})}));
  }

  void Name() { m_log.SetLogName((m_dir.Path() + "KETRIN").c_str()); }

  // Texts of the lines written so far.
  std::vector<std::string> Texts()
  {
    const platform::LocalTime& t = FakeClock::now;
    char date[32];
    std::snprintf(date, sizeof date, "%04hu%02hu%02hu_%u.log", t.year, t.month, t.day,
                  platform::ProcessId());
    std::vector<std::string> texts;
    const std::string file = m_dir.Path() + "KETRIN" + date;
    if (!std::filesystem::exists(file))
      return texts;
    for (const std::string& line : logtest::ReadLines(file))
      texts.push_back(logtest::ParseLine(line).text);
    return texts;
  }

  // Writes a hint line and tells whether it reached the file.
  bool HintWritten(const std::string& text)
  {
    m_log.WriteLog(0, 0, "%s", text.c_str());
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  static std::string Announce(const char* when, int hit, unsigned interval)
  {
    return FormatStr(
        "CLogFile::LoadLogCnfg: %s: WriteHit = %d, WriteWarn = 1, WriteError = 1, "
        "WriteHighest = 1, WriteTrace = 0, WriteVerboseDF = 0, WriteVerboseRT = 0, "
        "ConfIntervalTime = %u",
        when, hit, interval);
  }

  cnfgtest::TempDir m_dir;
  cnfg::LogReloadSource m_saved{};
  CLogFile m_log;
};

TEST_F(LogConfigTest, AChangedSwitchTakesEffectAtTheNextLoadAndIsAnnounced)
{
  WriteConfig("0", "120");
  Name();  // first load: interval 120, nothing announced
  EXPECT_FALSE(HintWritten("h1"));

  WriteConfig("1", "120");
  FakeClock::seconds += 119;
  EXPECT_FALSE(HintWritten("h2"));  // not yet reloaded
  FakeClock::seconds += 1;
  EXPECT_TRUE(HintWritten("h3"));

  const std::vector<std::string> expected = {Announce("加载日志配置之前", 0, 120),
                                             Announce("加载日志配置之后", 1, 120), "h3"};
  EXPECT_EQ(Texts(), expected);
}

TEST_F(LogConfigTest, AnIntervalOutsideItsBoundsIsIgnored)
{
  const struct {
    const char* time;
    int64_t interval;  // the interval in force afterwards
  } cases[] = {
      {"59", 300}, {"60", 60}, {"28801", 60}, {"28800", 28800}};  // a refused value keeps the last
  for (const auto& c : cases) {
    m_log.Close();
    FakeClock::seconds = 1000000;
    WriteConfig("0", c.time);
    Name();
    WriteConfig("1", c.time);
    FakeClock::seconds += c.interval - 1;
    EXPECT_FALSE(HintWritten(std::string("early ") + c.time)) << c.time;
    FakeClock::seconds += 1;
    EXPECT_TRUE(HintWritten(std::string("due ") + c.time)) << c.time;
  }
}

TEST_F(LogConfigTest, TheFirstLoadAnnouncesNothingAndAClockSetBackWaits)
{
  WriteConfig("1", "120");
  Name();
  EXPECT_TRUE(HintWritten("first"));
  EXPECT_EQ(Texts(), std::vector<std::string>{"first"});  // no before/after lines

  WriteConfig("0", "120");
  FakeClock::seconds -= 10;  // set back: no reload until the interval has passed again
  EXPECT_TRUE(HintWritten("back"));
  FakeClock::seconds += 10 + 119;
  EXPECT_TRUE(HintWritten("still"));
  FakeClock::seconds += 1;
  EXPECT_FALSE(HintWritten("off"));

  // After Close the next load counts as the first again.
  m_log.Close();
  WriteConfig("1", "120");
  Name();
  EXPECT_TRUE(HintWritten("again"));
  const auto texts = Texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) {
                            return t.find("加载日志配置之后") != std::string::npos;
                          }),
            1);
}

TEST_F(LogConfigTest, ClientModeReadsOnlyTheDefaults)
{
  TestSource::service = false;
  WriteConfig("1", "120", "1");
  Name();
  EXPECT_FALSE(HintWritten("client"));
  FakeClock::seconds += 300;
  EXPECT_FALSE(HintWritten("client later"));
  EXPECT_TRUE(Texts().empty());

  // A client's file has no service section, nor need it: the log's reload has nothing of the
  // file to use, and so nothing to warn of.
  m_dir.Write(
      "VYKCnfg.xml",
      FileXml({SectionXml("CnfgVYKClnt",
                          {GroupXml("ClientLog", {ItemXml(Defined("LogFile\\WriteHit", "1"))})})}));
  FakeClock::seconds += 300;
  m_log.WriteLog(2, 0, "%s", "e1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"e1"});
}

TEST_F(LogConfigTest, ABrokenFileIsReportedOnceAndAMissingOneNotAtAll)
{
  Name();  // no file: the defaults, silently
  FakeClock::seconds += 300;
  m_log.WriteLog(2, 0, "%s", "e1");
  EXPECT_EQ(Texts(), std::vector<std::string>{"e1"});

  // A file without the service section.
  m_dir.Write("VYKCnfg.xml", FileXml({SectionXml("CnfgVYKClnt", {})}));
  const std::string warning =
      "CLogFile::LoadLogCnfg: 加载配置文件失败, 保留出错之前读到的配置, 其余使用默认配置: "
      "从文件: " +
      m_dir.Path() + "VYKCnfg.xml加载配置失败, 无节点: CnfgVYKSrvc";
  FakeClock::seconds += 300;
  m_log.WriteLog(2, 0, "%s", "e2");
  FakeClock::seconds += 300;
  m_log.WriteLog(2, 0, "%s", "e3");  // the same problem again: not repeated
  EXPECT_EQ(Texts(), (std::vector<std::string>{"e1", warning, "e2", "e3"}));
  const platform::LocalTime& t = FakeClock::now;
  const auto lines = logtest::ReadLines(
      m_dir.Path() + "KETRIN" +
      FormatStr("%04hu%02hu%02hu_%u.log", t.year, t.month, t.day, platform::ProcessId()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(logtest::ParseLine(lines[1]).level, "警告");
}

}  // namespace

// Every 1024th counted CheckLevel call reloads a due configuration: the library counts levels 0,
// 3 and those outside 0..6; the program every level but 4.
TEST_F(LogConfigTest, CheckLevelCountsCallsByTheDeliverablesRule)
{
  const struct {
    CLogFile::CountingRule rule;
    int level;
    bool reloads;
  } cases[] = {
      {CLogFile::CountingRule::Library, 2, false}, {CLogFile::CountingRule::Library, 3, true},
      {CLogFile::CountingRule::Library, 7, true},  {CLogFile::CountingRule::Program, 2, true},
      {CLogFile::CountingRule::Program, 4, false}, {CLogFile::CountingRule::Program, 0, true}};
  for (const auto& c : cases) {
    m_log.Close();
    m_log.SetCountingRule(c.rule);
    WriteConfig("0", "120");
    Name();
    WriteConfig("1", "120");
    FakeClock::seconds += 120;
    for (int i = 0; i < 1024; ++i)
      m_log.CheckLevel(c.level);
    EXPECT_EQ(m_log.CheckLevel(0), c.reloads) << static_cast<int>(c.rule) << " level " << c.level;
  }
}
