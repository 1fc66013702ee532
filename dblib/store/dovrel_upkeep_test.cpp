// The timer upkeep with a fake clock, the table optimisation queue and the registration rows.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <thread>

#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/query/table_names.h"
#include "dblib/store/store_test_fixture.h"
#include "tests/support/tcp_proxy.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

using storetest::ServiceTest;
using storetest::TestService;

struct Posted {
  uint64_t ping = 0, commit = 0, idle = 0;
};

Posted Sum(const DovrelContext& s, int from, int to)
{
  Posted p;
  for (int i = from; i < to; ++i) {
    const CThreadListHandle* w = s.Worker(i);
    p.ping += w->PostedCount(UM_PING_DB);
    p.commit += w->PostedCount(UM_TIMER_COMMIT);
    p.idle += w->PostedCount(UM_FREE_IDLECHL_DFBLOCK);
  }
  return p;
}

// One timer call at each clock, with the totals posted to every worker and the flushes after it.
struct TimerStep {
  int64_t clock;
  uint64_t commits, idles, pings;
  int flushes;
};

void RunTimer(TestService& s, std::initializer_list<TimerStep> steps)
{
  for (const TimerStep& st : steps) {
    s.clock = st.clock;
    s.OnTimer();
    const Posted all = Sum(s, 0, 17);
    EXPECT_EQ(all.commit, st.commits) << st.clock;
    EXPECT_EQ(all.idle, st.idles) << st.clock;
    EXPECT_EQ(all.ping, st.pings) << st.clock;
    EXPECT_EQ(s.flushes, st.flushes) << st.clock;
  }
}

TEST_F(ServiceTest, TheTimerRunsEachJobWhenItsIntervalHasPassed)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);  // the first pass: every interval job
  Posted dfWorkers = Sum(*s, 0, 16);
  Posted blobWorker = Sum(*s, 16, 17);
  EXPECT_EQ(dfWorkers.ping, 16u);
  EXPECT_EQ(dfWorkers.commit, 16u);
  EXPECT_EQ(dfWorkers.idle, 16u);
  EXPECT_EQ(blobWorker.ping, 1u);
  EXPECT_EQ(blobWorker.commit + blobWorker.idle, 0u);
  EXPECT_EQ(s->flushes, 1);

  RunTimer(*s, {
      {1700000001, 16, 16, 17, 1},  // one second later: nothing is due
      {1700000005, 16, 16, 17, 2},  // the flush is due again
      {1700000010, 32, 16, 17, 3},  // and the commit
      {1700000090, 48, 32, 17, 4},  // and the idle blocks
      {1700025200, 64, 48, 34, 5},  // and the connection check
  });
  // Every 60th call of the process saves the channels' last data.
  const int before = s->lastDataSaves;
  for (int i = 0; i < 60; ++i)
    s->OnTimer();
  EXPECT_EQ(s->lastDataSaves - before, 1);
}

// UnInit commits and flushes once, as the service stops; a further UnInit (a host may call it
// more than once) finds the service stopped and runs no upkeep job again.
TEST_F(ServiceTest, ASecondUnInitRunsNoTimerJob)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const int atStart = s->flushes;
  EXPECT_TRUE(s->Close());
  const int atStop = s->flushes;
  EXPECT_GT(atStop, atStart);
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(s->flushes, atStop);
  EXPECT_EQ(s->Mode(), 1);
}

// A clock set back (by hand, or corrected after running fast) does not hold the upkeep until it
// has caught up with the last run: every job runs at once and its interval counts from then.
TEST_F(ServiceTest, TheTimerGoesOnAfterTheClockWentBack)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);  // the first pass at 1700000000: every job
  RunTimer(*s, {
      {1700000000 - 3600, 32, 32, 34, 2},  // an hour back: each job runs once more
      {1700000000 - 3599, 32, 32, 34, 2},  // a second later nothing is due
      {1700000000 - 3590, 48, 32, 34, 3},  // the flush and the commit count from the new time
      {1700000000 - 3510, 64, 48, 34, 4},  // and the idle blocks
  });
}

// A date table that could not be made (here the device log's table of the present period,
// missing while another session holds the server's global read lock, which the service does not
// wait for) is made at the next call, not an interval later.
TEST_F(ServiceTest, DateTablesThatCouldNotBeMadeAreMadeAtTheNextCall)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);  // the first pass makes the date tables of the periods around now
  const std::string table =
      "vyk902_vyk_log_h" + DovrelSchema::CTableNames(s->SplitPeriod())
                               .FormatTimeSuffix(uint64_t(std::time(nullptr)) * 1000000);
  ASSERT_TRUE(Tables().count(table)) << table;
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("drop table {}").Name(table), false));
  ASSERT_TRUE(s->GetDBConnect()->ExeNoRs(SqlStatement("set session lock_wait_timeout=0"), false));
  CMainConnect locker;
  ASSERT_TRUE(OpenOther(locker)) << locker.LastError();
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("flush tables with read lock"), false));
  s->clock += 28800;
  s->OnTimer();
  ASSERT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false));
  EXPECT_FALSE(Tables().count(table));
  s->clock += 10;
  s->OnTimer();
  EXPECT_TRUE(Tables().count(table)) << table;
}

TEST_F(ServiceTest, TheTimerOutsideServiceModeWritesItsCodeOnly)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 2), 1);
  s->OnTimer();
  EXPECT_EQ(s->flushes, 0);
  EXPECT_EQ(s->lastDataSaves, 0);
  s.reset();
  EXPECT_NE(LogText().find("调用模式无效, 只支持客户端与服务器模式调用 1"), std::string::npos);
}

TEST_F(ServiceTest, TheOptimisationQueueKeepsWhatFailedAndRefusesWhatIsNoName)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  EXPECT_TRUE(s->CallOptimizeTable());  // empty queue
  EXPECT_FALSE(s->AddOptimizeTableName({}));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("create table y (a int) engine=myisam"), false));
  // A table dropped after it was queued fails, before or after one that is optimised: the call
  // says so, and only the missing one stays queued.
  for (const auto& queue : {std::vector<std::string>{"aaa_missing", "vyk902_mid"},
                            std::vector<std::string>{"vyk902_mid", "aaa_missing"}}) {
    ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from vyk902_optimize_table"), false));
    ASSERT_TRUE(s->AddOptimizeTableName(queue));
    ASSERT_TRUE(s->AddOptimizeTableName({"aaa_missing"}));  // queued once
    EXPECT_FALSE(s->CallOptimizeTable()) << queue[0];
    EXPECT_EQ(Rows("select optimize_table_name, execute_result from vyk902_optimize_table"),
              std::vector<std::string>{"aaa_missing|0"});
  }
  ASSERT_TRUE(s->AddOptimizeTableName({"vyk902_mid"}));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from vyk902_optimize_table "
                                        "where optimize_table_name='aaa_missing'"),
                           false));
  EXPECT_TRUE(s->CallOptimizeTable());

  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from vyk902_optimize_table"), false));
  const std::string hostile = "x; drop table y";
  ASSERT_TRUE(s->AddOptimizeTableName({hostile, "it's"}));
  EXPECT_FALSE(s->CallOptimizeTable());
  EXPECT_EQ(Rows("select optimize_table_name from vyk902_optimize_table order by 1"),
            (std::vector<std::string>{"it's", hostile}));
  EXPECT_TRUE(Tables().count("y"));

  EXPECT_TRUE(s->OptimizeTable("vyk902_chl"));
  EXPECT_FALSE(s->OptimizeTable(nullptr));
  EXPECT_FALSE(s->OptimizeTable("vyk902_chl`; drop table y; --"));
  EXPECT_TRUE(s->FlushDBMemFragmentAndMemBuf());
}

// How long the server has been running the optimisation of `table` on some session, in whole
// seconds of its own clock (-1 while none runs it).
int OptimizeRunningFor(CMainConnect& watcher, const std::string& table)
{
  CRecordSet rs;
  SqlStatement sql(
      "select time from information_schema.processlist "
      "where command='Query' and info like ?");
  sql.Text("optimize table `" + table + "`%");
  if (!watcher.ExeQuery(sql, rs) || !rs.FetchRow())
    return -1;
  return rs.GetInt(0);
}

// An optimisation that the server works on for longer than the sessions' read time-out (here a
// table held by another session: the server waits for it, as it works through a large table,
// without sending a byte) is waited for while the server shows it still running: it succeeds and
// leaves the queue. A server that stops answering during it still ends the call after the time-out
// (and the time the look at the server takes), naming the time-out, and the name stays queued with
// the names after it, which are not tried on a server that cannot be reached.
TEST_F(ServiceTest, AnOptimisationLongerThanTheReadTimeOutIsWaitedForWhileTheServerRunsIt)
{
  constexpr unsigned kSeconds = 2;
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("create table big (a int) engine=myisam"), false));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("insert into big values (1), (2), (3)"), false));
  for (const char* table : {"c1", "c2"})
    ASSERT_TRUE(
        conn.ExeNoRs(SqlStatement("create table {} (a int) engine=myisam").Name(table), false));
  CreateFixedTable(DovrelSchema::kOptimizeTable);
  CMainConnect holder;
  CMainConnect watcher;
  ASSERT_TRUE(OpenOther(holder) && OpenOther(watcher)) << holder.LastError();
  // Waits until the optimisation has run past the time-out on the server (or the call ended);
  // gives up after a minute.
  std::atomic<bool> called{false};
  auto waitPastTimeOut = [&] {
    for (int i = 0; i < 600 && !called && OptimizeRunningFor(watcher, "big") <= int{kSeconds}; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };

  {
    dbtest::ShortTimeouts shortTimeouts(kSeconds);
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 2), 1);
    ASSERT_TRUE(s->AddOptimizeTableName({"big"}));
    ASSERT_TRUE(holder.ExeNoRs(SqlStatement("lock tables big write"), false));
    std::thread releaser([&] {
      waitPastTimeOut();
      EXPECT_TRUE(holder.ExeNoRs(SqlStatement("unlock tables"), false)) << holder.LastError();
    });
    EXPECT_TRUE(s->CallOptimizeTable());
    called = true;
    releaser.join();
    EXPECT_TRUE(Rows("select optimize_table_name from vyk902_optimize_table").empty());
    EXPECT_EQ(LogText().find("read time-out"), std::string::npos);
  }

  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  dbtest::ShortTimeouts shortTimeouts(kSeconds);
  auto s = MakeService();
  ASSERT_EQ(s->Open(DovrelContext::kVersionText, "127.0.0.1", server.user.c_str(),
                    server.password.c_str(), schema.c_str(), proxy.Port(), 2),
            1);
  ASSERT_TRUE(s->AddOptimizeTableName({"big", "c1", "c2"}));
  ASSERT_TRUE(holder.ExeNoRs(SqlStatement("lock tables big write"), false));
  called = false;
  std::thread silencer([&] {
    waitPastTimeOut();
    proxy.SetSilent(true);
  });
  EXPECT_FALSE(s->CallOptimizeTable());
  called = true;
  silencer.join();
  EXPECT_TRUE(holder.ExeNoRs(SqlStatement("unlock tables"), false)) << holder.LastError();
  // The names after it are not tried on a server that cannot be reached: they stay queued.
  EXPECT_EQ(Rows("select optimize_table_name from vyk902_optimize_table order by 1"),
            (std::vector<std::string>{"big", "c1", "c2"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("the server sent nothing for 2 s (read time-out)"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "CDovrel::OptimizeTable, 执行 SQL 语句失败"), 1u) << log;
  EXPECT_NE(log.find("CDovrel::CallOptimizeTable: 数据库连接失败, 其余 2 个表留待下次优化"),
            std::string::npos)
      << log;
}

// Texts that must reach the server byte for byte: a quote, a backslash, a code page 936
// character whose second byte is 0x5C, and a text that fills its column.
TEST_F(ServiceTest, VersionRowsKeepOneRowAndHostileTextsByteExact)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 2), 1);
  CreateFixedTable(DovrelSchema::kDBVer);
  const std::string texts[] = {"9.1'4", "a\\b", "\x81\x5C\xB1\xED", std::string(64, 'v')};
  uint32_t nuid = 0xFFFFFFFE;
  uint32_t value = 7;
  for (const std::string& text : texts) {
    ASSERT_TRUE(s->SaveDBVer(value++, text, nuid));
    EXPECT_EQ(Rows("select hex(db_ver), srvc_nuid, srvc_name from vyk902_dbver"),
              std::vector<std::string>{[&] {
                std::string hex;
                char b[3];
                for (unsigned char c : text) {
                  std::snprintf(b, sizeof b, "%02X", c);
                  hex += b;
                }
                return hex + "|4294967294|_-2";
              }()});
  }
  // A service row of its own: an existing version value takes the new NUID and name and keeps
  // its version text.
  ASSERT_TRUE(s->UpdateSrvcDBVer(100, "srvA", 5));
  ASSERT_TRUE(s->UpdateSrvcDBVer(100, "srv'B\\", 6));
  EXPECT_EQ(Rows("select db_ver_value, srvc_nuid, srvc_name from vyk902_dbver order by 1"),
            (std::vector<std::string>{"10|4294967294|_-2", "100|6|srv'B\\"}));

  // A text with a zero byte inside, or one byte over its column (also when that byte is a blank,
  // which the server would cut without a word), is refused whole with a line naming the column
  // and its limit; the rows stay as they were.
  dbtest::LogCapture log;
  const std::string rows = "select db_ver_value, srvc_nuid, srvc_name from vyk902_dbver order by 1";
  const std::vector<std::string> before = Rows(rows);
  EXPECT_FALSE(s->SaveDBVer(11, std::string("9.1\0tail", 8), nuid));
  EXPECT_FALSE(s->SaveDBVer(12, std::string(64, 'v') + " ", nuid));
  EXPECT_FALSE(s->UpdateSrvcDBVer(100, std::string("sr\0v", 4), 7));
  EXPECT_FALSE(s->UpdateSrvcDBVer(100, std::string(16, 's') + " ", 8));
  EXPECT_EQ(Rows(rows), before);
  const std::string text = log.Text();
  EXPECT_NE(text.find("vyk902_dbver.db_ver, 65"), std::string::npos) << text;
  EXPECT_NE(text.find("vyk902_dbver.srvc_name, 17"), std::string::npos) << text;
  EXPECT_EQ(text.find("tail"), std::string::npos) << text;
}

// A version row that the server refuses (here a trigger of the test's own) fails the call and
// leaves the row that was stored, where the table had been emptied first.
TEST_F(ServiceTest, ARefusedVersionRowKeepsTheStoredRow)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 2), 1);
  CreateFixedTable(DovrelSchema::kDBVer);
  uint32_t nuid = 3;
  ASSERT_TRUE(s->SaveDBVer(20, "9.1.4", nuid));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("create trigger refuse_ver before insert on vyk902_dbver "
                                        "for each row if new.db_ver_value = 21 then "
                                        "signal sqlstate '45000' set message_text = 'refused'; "
                                        "end if"),
                           false))
      << conn.LastError();
  const std::string rows = "select db_ver_value, db_ver, srvc_nuid, srvc_name from vyk902_dbver";
  EXPECT_FALSE(s->SaveDBVer(21, "9.1.5", nuid));
  EXPECT_EQ(Rows(rows), std::vector<std::string>{"20|9.1.4|3|_3"});
  ASSERT_TRUE(s->SaveDBVer(22, "9.1.6", nuid));
  EXPECT_EQ(Rows(rows), std::vector<std::string>{"22|9.1.6|3|_3"});
}

TEST_F(ServiceTest, UpgradeRowsAreAddedOnEveryCall)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 2), 1);
  CreateFixedTable(DovrelSchema::kDevUpgrade);
  VYK90::MidInfoS mid;
  mid.mid_nuid = 0x01020304;
  mid.mid_dev_type = 0x81;
  std::memcpy(mid.mid_sn, "SN'\\0123456789AB", 16);  // fills the field: no terminator
  std::memcpy(mid.mid_dev_name,
              "\x81\x5C"
              "dev",
              5);
  VYK90::UnitInfoS unit;
  unit.body.MidNuid = 0x01020304;
  unit.body.unit_nuid = 0xA0B0C0D0;
  unit.body.unit_id = 9;
  ASSERT_TRUE(s->SaveUpgradeDev(mid, unit, true));
  ASSERT_TRUE(s->SaveUpgradeDev(mid, unit, false));
  ASSERT_TRUE(s->SaveUpgradeDev(mid, unit, false));
  EXPECT_EQ(Rows("select mid_sn, hex(mid_dev_name) from vyk902_dev_upgrade where unit_nuid=0 "
                 "or unit_nuid is null"),
            std::vector<std::string>{"SN'\\0123456789AB|815C646576"});
  EXPECT_EQ(Rows("select count(*), max(unit_id) from vyk902_dev_upgrade where "
                 "unit_nuid=2695938256"),
            std::vector<std::string>{"2|9"});
}

}  // namespace
