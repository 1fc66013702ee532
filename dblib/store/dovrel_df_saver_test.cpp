// Live detail data on the test server: SaveDF through the workers into blob rows and their
// bookkeeping, the timer's flush, composite and status rows, last data, calibration rows, and
// a connection cut through a loopback proxy.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "dblib/core/dastrel_data_map.h"
#include "dblib/core/worker_thread.h"
#include "dblib/query/table_names.h"
#include "dblib/store/df_journal.h"
#include "dblib/store/dovrel_df_saver.h"
#include "dblib/store/original_forms.h"
#include "dblib/store/store_test_fixture.h"
#include "platform/base/shared_memory.h"
#include "tests/support/private_db_server.h"
#include "tests/support/soon.h"
#include "tests/support/tcp_proxy.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

using storetest::TestService;

constexpr uint32_t kMidNuid = 0x100;
constexpr uint8_t kDevType = 0x82;

// A record of the 36-byte head layout: kind, step id and type, test id at 4, serial at 8, the
// record time at 12 (seconds) and 16 (sub-second); `length` data bytes that depend on the serial.
VYK90::ChlDFBuf Record(uint8_t kind, uint32_t test, uint32_t sn, uint16_t length)
{
  VYK90::ChlDFBuf r;
  std::memset(&r, 0, sizeof r);
  r.fixed.Kind = kind;
  r.fixed.StepID = 1;
  r.fixed.StepType = 2;
  r.fixed.TestID = test;
  r.fixed.DataSN = sn;
  r.fixed.Words[0] = 1700000000 + sn;
  r.fixed.Words[1] = 500000;
  r.block.length = length;
  for (uint16_t i = 0; i < length; ++i)
    r.block.data[i] = static_cast<uint8_t>(sn * 7 + i);
  return r;
}

VYK90::ChlDFList List(uint32_t unitNuid, uint8_t phy)
{
  VYK90::ChlDFList list;
  list.DevType = kDevType;
  list.UnitID = 1;
  list.PhyChlID = phy;
  list.MidDevID = 1;
  list.MidNuid = kMidNuid;
  list.UnitNuid = unitNuid;
  return list;
}

VYK90::ChlDFList Records(uint32_t unitNuid, uint8_t phy, uint32_t test, uint32_t firstSn,
                         uint32_t count, uint16_t length, uint8_t kind = 'U')
{
  VYK90::ChlDFList list = List(unitNuid, phy);
  for (uint32_t k = 0; k < count; ++k)
    list.items.push_back(Record(kind, test, firstSn + k, length));
  return list;
}

std::string Stored(const VYK90::ChlDFBuf& r)
{
  std::string out(reinterpret_cast<const char*>(&r.fixed), sizeof r.fixed);
  out.append(reinterpret_cast<const char*>(r.block.data), r.block.length);
  return out;
}

VYK90::ChlTestIdS Chl(uint32_t unitNuid, uint8_t phy)
{
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, kDevType, 1, kMidNuid, unitNuid, 1, phy, 0, 0, 0);
  return chl;
}

using testsupport::kSoon;
using testsupport::Soon;

class SaveTest : public storetest::ServiceTest {
protected:
  void SetUp() override
  {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    parts.makeSaver = &MakeDovrelSaver;
  }
  std::string Table(uint32_t unitNuid, const char* base)
  {
    return DovrelSchema::CTableNames().GetRealTableName(Chl(unitNuid, 1), base, 0);
  }
  void CreateUnitTables(uint32_t unitNuid)
  {
    using namespace DovrelSchema;
    for (const char* base :
         {kDataDFBlob, kDataComprehensive, kTestInfo, kTestInfoMemory, kTestInfoBackUpdate})
      ASSERT_TRUE(
          conn.ExeNoRs(CreateTableStatement(*FindTable(base), Table(unitNuid, base)), false))
          << conn.LastError();
  }
  // The blob rows of a test in serial order: "min|max|count|len".
  std::vector<std::string> BlobRows(uint32_t unitNuid, uint32_t test,
                                    const std::string& suffix = "")
  {
    return Rows("select test_datasn_min, test_datasn_max, test_record_count, test_len from " +
                Table(unitNuid, DovrelSchema::kDataDFBlob) + suffix +
                " where chltest_uid=" + std::to_string(test) + " order by test_datasn_min");
  }
  std::string BlobBytes(uint32_t unitNuid, uint32_t test)
  {
    std::string all;
    for (const std::string& row :
         Rows("select test_data from " + Table(unitNuid, DovrelSchema::kDataDFBlob) +
              " where chltest_uid=" + std::to_string(test) + " order by test_datasn_min"))
      all += row;
    return all;
  }
  // The rows of `query` once they equal `expected`, or as they stand after kSoon: bookkeeping
  // rows follow their blob rows on threads of their own.
  std::vector<std::string> RowsSoon(const std::string& query,
                                    const std::vector<std::string>& expected)
  {
    std::vector<std::string> rows = Rows(query);
    Soon([&] { return (rows = Rows(query)) == expected; });
    return rows;
  }
  // A fresh start stores the journaled rows of channels 1 and 2 of `unit` (tests firstTest + 1
  // and + 2, records 1 to 1,500 in rows of 1,000 and 500) byte for byte with their bookkeeping,
  // leaves the journal empty, and then takes new data (the replayed rows no longer count in the
  // pool's budget).
  void ExpectTheNextStartStoresTheJournal(uint32_t unit, int firstTest,
                                          const std::string (&expected)[2])
  {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 1), 1);
    const std::string table = Table(unit, DovrelSchema::kDataDFBlob);
    const std::vector<std::string> rows = {"1|1000|1000|136", "1001|1500|500|136"};
    for (uint8_t phy = 1; phy <= 2; ++phy)
      EXPECT_EQ(RowsSoon("select test_datasn_min, test_datasn_max, test_record_count, test_len "
                         "from " +
                             table + " where chltest_uid=" + std::to_string(firstTest + phy) +
                             " order by test_datasn_min",
                         rows),
                rows)
          << int{phy};
    const std::vector<std::string> last = {"1|1500", "2|1500"};
    EXPECT_EQ(RowsSoon("select chl_phyid, test_datasn from " +
                           Table(unit, DovrelSchema::kTestInfoMemory) +
                           " where data_type=1 order by chl_phyid",
                       last),
              last);
    const VYK90::ChlDFList more = Records(unit, 1, firstTest + 1, 1501, 10, 100);
    std::string added;
    for (const VYK90::ChlDFBuf& r : more.items)
      added += Stored(r);
    EXPECT_TRUE(s->SaveDF(more, 0, true)) << LogText();
    s->Close();
    const std::vector<std::string> next = {"1|1000", "1001|1500", "1501|1509", "1510|1510"};
    EXPECT_EQ(Rows("select test_datasn_min, test_datasn_max from " + table + " where chltest_uid=" +
                   std::to_string(firstTest + 1) + " order by test_datasn_min"),
              next);
    for (uint8_t phy = 1; phy <= 2; ++phy)
      EXPECT_TRUE(BlobBytes(unit, firstTest + phy) == expected[phy - 1] + (phy == 1 ? added : ""))
          << int{phy};
    EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
    EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
  }
  // Stores `rows` as the row count of the detail-data family `family`.
  void SetFamilyRows(const std::string& family, uint64_t rows)
  {
    ASSERT_TRUE(conn.ExeNoRs(SqlStatement("insert into vyk902_df_record_update set "
                                          "df_table_name=?, record_count=?")
                                 .Text(family)
                                 .Value(rows),
                             false))
        << conn.LastError();
  }
  // Holds the last-data table write-locked on `locker`, a session of its own.
  void LockLastDataTable(CMainConnect& locker)
  {
    ASSERT_TRUE(OpenOther(locker)) << locker.LastError();
    ASSERT_TRUE(locker.ExeNoRs(
        SqlStatement("lock tables {} write").Name(DovrelSchema::kChlLastDataDF), false))
        << locker.LastError();
  }
  // The sessions of the schema whose statement waits for the lock of the last-data table.
  size_t SessionsWaitingOnTheLastDataTable()
  {
    const std::vector<std::string> rows =
        Rows("select count(*) from information_schema.processlist where db='" + schema +
             "' and state like '%table%lock%' and info like '%" + DovrelSchema::kChlLastDataDF +
             "%'");
    return rows.empty() ? 0 : std::stoul(rows[0]);
  }
  // Starts `s` as a service whose connections go through `proxy`.
  int InitThrough(DovrelContext& s, const testsupport::TcpProxy& proxy)
  {
    return s.Open(DovrelContext::kVersionText, "127.0.0.1", server.user.c_str(),
                  server.password.c_str(), schema.c_str(), proxy.Port(), 1);
  }
  // A service started through `proxy`, which it starts first; null when either fails.
  std::unique_ptr<TestService> StartThrough(testsupport::TcpProxy& proxy)
  {
    auto s = MakeService();
    return proxy.Start() && InitThrough(*s, proxy) == 1 ? std::move(s) : nullptr;
  }
  // A service started through `proxy` with the tables of `unit`, whose server is then cut away
  // (the proxy takes no connection until its refusal ends); null when the start fails.
  std::unique_ptr<TestService> StartAndCut(testsupport::TcpProxy& proxy, uint32_t unit)
  {
    std::unique_ptr<TestService> s = StartThrough(proxy);
    if (!s)
      return nullptr;
    CreateUnitTables(unit);
    proxy.SetRefusing(true);
    proxy.CutAll();
    return s;
  }
  // Hands channels 1 and 2 of `unit` records 1 to 1,500 of tests 61 and 62 (`expected` gets
  // their bytes) while another session holds the unit's bookkeeping tables locked, waits until
  // each channel's first row of 1,000 is stored, then cuts the server away and stops the service
  // (its journal in `journal` when given): `closed` is the stop's result, which must come within
  // 5 s. Then the sessions the service left waiting on the server are ended and the tables
  // unlocked, so that nothing of theirs is written afterwards.
  void StopWhileBookkeepingWaits(uint32_t unit, platform::FileSystem* journal,
                                 std::string (&expected)[2], bool& closed)
  {
    using namespace DovrelSchema;
    CreateUnitTables(unit);
    CMainConnect locker;
    ASSERT_TRUE(OpenOther(locker)) << locker.LastError();
    {
      auto proxy =
          std::make_unique<testsupport::TcpProxy>(server.host, static_cast<uint16_t>(server.port));
      ASSERT_TRUE(proxy->Start());
      auto s = MakeService();  // the store wait of 30 s
      if (journal)
        s->SetJournalFiles(*journal);
      ASSERT_EQ(InitThrough(*s, *proxy), 1);
      ASSERT_TRUE(locker.ExeNoRs(SqlStatement("lock tables {} write, {} write, {} write, {} write")
                                     .Name(Table(unit, kTestInfo))
                                     .Name(Table(unit, kTestInfoMemory))
                                     .Name(Table(unit, kTestInfoBackUpdate))
                                     .Name(kDFRecordUpdate),
                                 false))
          << locker.LastError();
      for (uint8_t phy = 1; phy <= 2; ++phy) {
        VYK90::ChlDFList list = Records(unit, phy, 60 + phy, 1, 1500, 100);
        ASSERT_TRUE(s->SaveDF(list, 0, false));
        for (const VYK90::ChlDFBuf& r : list.items)
          expected[phy - 1] += Stored(r);
      }
      // Each channel's full cache of 1,000 records is stored at once; its bookkeeping waits.
      const std::vector<std::string> firsts = {"61|1000", "62|1000"};
      ASSERT_EQ(RowsSoon("select chltest_uid, test_datasn_max from " +
                             Table(unit, kDataDFBlob) + " order by 1",
                         firsts),
                firsts);
      // A row is seen here before the server's answer reaches the service; cut before it and the
      // service rightly keeps the row as not stored. The cut waits until both rows are known
      // stored (each channel's last stored record is noted then).
      ASSERT_TRUE(Soon([&] {
        for (uint8_t phy = 1; phy <= 2; ++phy) {
          VYK90::ChlPos last;
          if (!s->GetChlDFCacheInfo(Chl(unit, phy), last) || last.fixed.DataSN != 1000)
            return false;
        }
        return true;
      }));
      proxy.reset();  // every session cut, and nothing listens on its port any more
      const auto start = std::chrono::steady_clock::now();
      closed = s->Close();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    const std::string own = Rows("select connection_id()").at(0);
    const std::string other = dbtest::QueryRows(locker, "select connection_id()").at(0);
    ASSERT_TRUE(Soon([&] {
      const std::vector<std::string> left =
          Rows("select id from information_schema.processlist where db='" + schema +
               "' and id not in (" + own + ", " + other + ")");
      for (const std::string& id : left)
        conn.ExeNoRs(SqlStatement("kill " + std::to_string(std::stoull(id))), false);
      return left.empty();
    }));
    ASSERT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false)) << locker.LastError();
  }
  // Waits until no worker has a message queued or in hand (a message being handled counts until
  // its handler returned). The posted counts before and after a round that found every worker
  // idle are equal, so that no worker handed another one work during the round.
  static void WaitIdle(DovrelContext& s)
  {
    const auto posted = [&s] {
      uint64_t n = 0;
      for (int w = 0; w < DovrelContext::kWorkerCount; ++w)
        for (int32_t type = 0; type < CThreadWinList::kTypeCount; ++type)
          n += s.Worker(w)->PostedCount(type);
      return n;
    };
    const auto idle = [&s] {
      for (int w = 0; w < DovrelContext::kWorkerCount; ++w)
        for (int32_t type = 0; type < CThreadWinList::kTypeCount; ++type)
          if (s.Worker(w)->Outstanding(type) != 0)
            return false;
      return true;
    };
    EXPECT_TRUE(Soon([&] {
      const uint64_t before = posted();
      return idle() && posted() == before;
    })) << "the workers are still busy";
  }
};

TEST_F(SaveTest, SixtyFourChannelsArriveAsBlobRowsOfAThousandRecords)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const uint32_t units[] = {0x10, 0x11, 0x12, 0x13};
  for (uint32_t unit : units)
    CreateUnitTables(unit);
  std::map<std::pair<uint32_t, uint8_t>, std::string> expected;
  for (uint32_t first = 1; first <= 2500; first += 100)
    for (uint32_t unit : units)
      for (uint8_t phy = 1; phy <= 16; ++phy) {
        VYK90::ChlDFList list = Records(unit, phy, 40 + phy, first, 100, 40);
        for (const VYK90::ChlDFBuf& r : list.items)
          expected[{unit, phy}] += Stored(r);
        ASSERT_TRUE(s->SaveDF(list, 0, false));
      }
  // Channel 3 of unit NUID 0x10 is handled by worker 3.
  EXPECT_GT(s->Worker(3)->PostedCount(UM_SAVE_DF), 0u);
  s->Close();

  for (uint32_t unit : units)
    for (uint8_t phy = 1; phy <= 16; ++phy) {
      EXPECT_EQ(
          BlobRows(unit, 40 + phy),
          (std::vector<std::string>{"1|1000|1000|76", "1001|2000|1000|76", "2001|2500|500|76"}))
          << unit << "/" << int{phy};
      EXPECT_TRUE((BlobBytes(unit, 40 + phy) == expected[{unit, phy}])) << unit << "/" << int{phy};
    }
  EXPECT_EQ(Rows("select record_count from vyk902_df_record_update where df_table_name='" +
                 Table(0x10, DovrelSchema::kDataDFBlob) + "'"),
            std::vector<std::string>{"48"});
  // The running-test table names the channel's test, its last serial and the split 0.
  EXPECT_EQ(Rows("select test_id, test_datasn, split_count from " +
                 Table(0x12, DovrelSchema::kTestInfoMemory) + " where chl_phyid=5 and data_type=1"),
            std::vector<std::string>{"45|2500|0"});
}

// The auxiliary records of a channel ('e', shorter here, each of its main record's serial
// number) share the main records' rows: every record of a row takes the length of its longest,
// the shorter ones ending in zeros, and rows are cut at a thousand records as ever.
TEST_F(SaveTest, RecordsOfTwoLengthsShareTheRowsAtTheLongerLength)
{
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(0x91);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  VYK90::ChlDFList mixed = List(0x91, 1);
  std::string expected;
  for (uint32_t sn = 1; sn <= 600; ++sn)
    for (const auto& [kind, length] : {std::pair<uint8_t, uint16_t>{'e', 12}, {'U', 40}}) {
      mixed.items.push_back(Record(kind, 6, sn, length));
      expected += Stored(mixed.items.back()) + std::string(40 - length, '\0');
    }
  ASSERT_TRUE(s->SaveDF(mixed, 0, false));
  s->Close();
  EXPECT_EQ(BlobRows(0x91, 6),
            (std::vector<std::string>{"1|500|1000|76", "501|600|200|76"}));
  EXPECT_TRUE(BlobBytes(0x91, 6) == expected);
  EXPECT_EQ(Rows("select record_count from vyk902_df_record_update"),
            std::vector<std::string>{"2"});
}

TEST_F(SaveTest, AFamilyNearItsLimitGoesOnInTheSplitTableMadeAhead)
{
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(0x20);
  const std::string family = Table(0x20, DovrelSchema::kDataDFBlob);
  ASSERT_NO_FATAL_FAILURE(SetFamilyRows(family, 99998));
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  // One list of 3,000 records goes to the worker in chunks of at most 1,499.
  ASSERT_TRUE(s->SaveDF(Records(0x20, 2, 9, 1, 3000, 20), 0, false));
  EXPECT_EQ(s->Worker((2 + 0x20) & 15)->PostedCount(UM_SAVE_DF), 3u);
  s->Close();
  EXPECT_EQ(BlobRows(0x20, 9), (std::vector<std::string>{"1|1000|1000|56", "1001|2000|1000|56"}));
  EXPECT_EQ(BlobRows(0x20, 9, "_1"), (std::vector<std::string>{"2001|3000|1000|56"}));
  EXPECT_EQ(
      Rows("select record_count from vyk902_df_record_update where df_table_name='" + family + "'"),
      std::vector<std::string>{"100001"});
}

TEST_F(SaveTest, TheBookkeepingOfManyCutsKeepsEachChannelsRows)
{
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(0x40);
  CreateUnitTables(0x41);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  // Channel 1 goes from test 7 to test 8: two series of the same channel in one run.
  ASSERT_TRUE(s->SaveDF(Records(0x40, 1, 7, 1, 5, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x40, 1, 8, 1, 3, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x40, 2, 7, 1, 4, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x41, 1, 7, 1, 6, 8), 0, false));
  // The finished-test table of unit 0x41 is gone: its backup row stays open.
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("drop table {}").Name(Table(0x41, DovrelSchema::kTestInfo)),
                           false));
  s->Close();

  const std::string pick = "select chl_phyid, test_id, data_type, test_datasn, split_count from ";
  const std::string order = " order by chl_phyid, test_id, data_type";
  const std::vector<std::string> both = {"1|7|0|5|0", "1|7|1|5|0", "1|8|0|3|0",
                                         "1|8|1|3|0", "2|7|0|4|0", "2|7|1|4|0"};
  EXPECT_EQ(Rows(pick + Table(0x40, DovrelSchema::kTestInfo) + order), both);
  EXPECT_EQ(Rows(pick + Table(0x40, DovrelSchema::kTestInfoMemory) + order), both);
  EXPECT_EQ(Rows(pick + Table(0x40, DovrelSchema::kTestInfoBackUpdate) + order), both);
  const std::string flags = "select chl_phyid, test_id, bgn_update_flag, end_update_flag from ";
  EXPECT_EQ(Rows(flags + Table(0x40, DovrelSchema::kTestInfoBackUpdate) +
                 " where data_type=1 order by chl_phyid, test_id"),
            (std::vector<std::string>{"1|7|1|1", "1|8|1|1", "2|7|1|1"}));
  EXPECT_EQ(Rows(flags + Table(0x41, DovrelSchema::kTestInfoBackUpdate) + " where data_type=1"),
            std::vector<std::string>{"1|7|1|0"});
  EXPECT_EQ(Rows("select df_table_name, record_count from vyk902_df_record_update order by 1"),
            (std::vector<std::string>{Table(0x40, DovrelSchema::kDataDFBlob) + "|3",
                                      Table(0x41, DovrelSchema::kDataDFBlob) + "|1"}));
}

// A full cache goes to the blob table at once, without waiting for the channel's next record; a
// series that ends right after such a cut (another test follows, or the stop) still gets its
// closing rows: the finished-test rows with its last serial and the backup row marked complete.
TEST_F(SaveTest, AFullCacheIsCutAtOnceAndItsSeriesStillCloses)
{
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(0x42);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  ASSERT_TRUE(s->SaveDF(Records(0x42, 1, 7, 1, 2000, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x42, 2, 7, 1, 2000, 8), 0, false));
  const std::vector<std::string> two = {"1|1000|1000|44", "1001|2000|1000|44"};
  EXPECT_EQ(RowsSoon("select test_datasn_min, test_datasn_max, test_record_count, test_len from " +
                         Table(0x42, DovrelSchema::kDataDFBlob) +
                         " where chltest_uid=7 and "
                         "test_datasn_min in (1, 1001) order by test_datasn_min limit 2",
                     two),
            two);
  ASSERT_TRUE(s->SaveDF(Records(0x42, 1, 8, 1, 3, 8), 0, false));  // channel 1's test 7 ends
  s->Close();                                                      // and channel 2's

  const std::string pick = "select chl_phyid, test_id, data_type, test_datasn from ";
  const std::string order = " order by chl_phyid, test_id, data_type";
  const std::vector<std::string> last = {"1|7|0|2000", "1|7|1|2000", "1|8|0|3",
                                         "1|8|1|3",    "2|7|0|2000", "2|7|1|2000"};
  EXPECT_EQ(Rows(pick + Table(0x42, DovrelSchema::kTestInfo) + order), last);
  EXPECT_EQ(Rows(pick + Table(0x42, DovrelSchema::kTestInfoMemory) + order), last);
  EXPECT_EQ(Rows("select chl_phyid, test_id, bgn_update_flag, end_update_flag from " +
                 Table(0x42, DovrelSchema::kTestInfoBackUpdate) +
                 " where data_type=1 order by chl_phyid, test_id"),
            (std::vector<std::string>{"1|7|1|1", "1|8|1|1", "2|7|1|1"}));
  EXPECT_EQ(Rows("select record_count from vyk902_df_record_update"),
            std::vector<std::string>{"5"});
}

// A later series of a channel's test reopens its completed backup row (split row only) and moves
// every row on; with the finished-test table gone, the backup row stays open.
TEST_F(SaveTest, ALaterSeriesReopensTheBackupRowOfItsTest)
{
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(0x40);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  ASSERT_TRUE(s->SaveDF(Records(0x40, 1, 7, 1, 5, 8), 0, false));
  WaitIdle(*s);
  s->clock += 31;
  s->Worker((1 + 0x40) & 15)->Post(new CMessage(UM_TIMER_COMMIT, nullptr));
  WaitIdle(*s);
  const std::string backup = Table(0x40, DovrelSchema::kTestInfoBackUpdate);
  const std::string pick = "select data_type, test_datasn, bgn_update_flag, end_update_flag from " +
                           backup + " order by data_type";
  const std::vector<std::string> closed = {"0|5|0|0", "1|5|1|1"};
  ASSERT_EQ(RowsSoon(pick, closed), closed);

  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("drop table {}").Name(Table(0x40, DovrelSchema::kTestInfo)),
                           false));
  ASSERT_TRUE(s->SaveDF(Records(0x40, 1, 7, 6, 3, 8), 0, false));
  s->Close();
  EXPECT_EQ(Rows(pick), (std::vector<std::string>{"0|8|0|0", "1|8|1|0"}));
  EXPECT_EQ(Rows("select data_type, test_datasn, split_count from " +
                 Table(0x40, DovrelSchema::kTestInfoMemory) + " order by data_type"),
            (std::vector<std::string>{"0|8|0", "1|8|0"}));
  EXPECT_EQ(BlobRows(0x40, 7), (std::vector<std::string>{"1|5|5|44", "6|8|3|44"}));
}

TEST_F(SaveTest, TheTimerWritesACacheOnlyAfterThirtySeconds)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CreateUnitTables(0x30);
  ASSERT_TRUE(s->SaveDF(Records(0x30, 4, 3, 1, 10, 8), 0, false));
  WaitIdle(*s);
  // Slot 124 hands the queued records to the downloader's block: 40 bytes each, the head first.
  const std::string blockName = "ketrin_dovrel_test_" + std::to_string(getpid());
  platform::SharedBlock peer;
  ASSERT_EQ(platform::SharedBlock::CreateOrOpen(blockName, kDastrelMapSize, peer),
            platform::SharedBlockResult::kOk);
  s->SetDastrelMapName(blockName);
  uint32_t first = 0, last = 0, length = 0;
  EXPECT_TRUE(s->GetChlDFCache(Chl(0x30, 4), 3, first, last, length));
  EXPECT_EQ(std::make_tuple(first, last, length), std::make_tuple(1u, 10u, 400u));
  const VYK90::ChlDFBuf tenth = Record('U', 3, 10, 8);
  EXPECT_EQ(std::memcmp(peer.Data() + 360, &tenth.fixed, 36), 0);
  EXPECT_EQ(peer.Data()[396] | peer.Data()[397] | peer.Data()[398] | peer.Data()[399], 0);
  EXPECT_EQ(peer.Data()[400], 0);
  platform::RemoveSharedBlock(blockName);
  // Another test id, or a channel no worker holds, writes nothing.
  EXPECT_TRUE(s->GetChlDFCache(Chl(0x30, 4), 2, first, last, length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(s->GetChlDFCache(Chl(0x30, 5), 3, first, last, length));

  CThreadListHandle* worker = s->Worker((4 + 0x30) & 15);
  s->clock += 25;
  worker->Post(new CMessage(UM_TIMER_COMMIT, nullptr));
  WaitIdle(*s);
  EXPECT_TRUE(BlobRows(0x30, 3).empty());
  s->clock += 6;
  worker->Post(new CMessage(UM_TIMER_COMMIT, nullptr));
  WaitIdle(*s);
  EXPECT_EQ(BlobRows(0x30, 3), std::vector<std::string>{"1|10|10|44"});
  // A forced batch of one record writes the records before it and keeps that one.
  ASSERT_TRUE(s->SaveDF(Records(0x30, 4, 3, 11, 5, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x30, 4, 3, 16, 1, 8), 0, true));
  WaitIdle(*s);
  EXPECT_EQ(BlobRows(0x30, 3), (std::vector<std::string>{"1|10|10|44", "11|15|5|44"}));
  EXPECT_TRUE(s->GetChlDFCache(Chl(0x30, 4), 3, first, last, length));
  EXPECT_EQ(std::make_tuple(first, last, length), std::make_tuple(16u, 16u, 40u));
  // A record whose length word passes the block is refused with the whole batch.
  VYK90::ChlDFList bad = Records(0x30, 4, 3, 17, 2, 8);
  bad.items[1].block.length = 769;
  EXPECT_FALSE(s->SaveDF(bad, 0, false));
  // The blob writer put the channel's last record into the last-record cache.
  VYK90::ChlLastRecord entry;
  ASSERT_TRUE(s->GetChlDFCacheInfo(Chl(0x30, 4), 3, entry));
  EXPECT_EQ(entry.record.fixed.DataSN, 15u);
  EXPECT_EQ(entry.record.length, 8);
}

TEST_F(SaveTest, CompositeAndStatusRecordsBecomeRowsOnce)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CreateUnitTables(0x40);
  VYK90::ChlDFList w = Records(0x40, 1, 6, 3, 1, 12, 'W');
  ASSERT_TRUE(s->SaveDF(w, 0, false));
  VYK90::ChlDFList x = Records(0x40, 1, 6, 3, 1, 12, 'X');
  x.items[0].block.data[0] ^= 0xFF;
  ASSERT_TRUE(s->SaveDF(x, 0, false));
  VYK90::ChlDFList hw = Records(0x40, 1, 6, 4, 1, 4, 0xAA);
  hw.items[0].fixed.Words[2] = 1600000000;
  hw.items[0].fixed.Words[3] = 2000;
  ASSERT_TRUE(s->SaveDF(hw, 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x40, 1, 6, 5, 1, 16, 'l'), 0, false));
  WaitIdle(*s);

  const std::string comp = Table(0x40, DovrelSchema::kDataComprehensive);
  // Each expectation waits for its rows, wherever they are written.
  const auto expectRows = [&](const std::string& query, const std::vector<std::string>& rows) {
    EXPECT_EQ(RowsSoon(query, rows), rows) << query;
  };
  expectRows("select data_type, test_datasn, test_len, test_time from " + comp +
                 " where data_type in (87, 88) order by data_type",
             {"87|3|48|1700000003000500", "88|3|48|1700000003000500"});
  expectRows("select test_data from " + comp + " where data_type=88", {Stored(w.items[0])});
  expectRows("select test_atime from " + comp + " where data_type=170", {"1600000000000002"});
  expectRows("select test_id, test_datasn, test_len from vyk902_chl_last_data_df where "
             "data_type=108",
             {"6|5|52"});
  // The status cache hands out a copy of the record's bytes.
  VYK90::DFBlock mine{};
  VYK90::ChlPos out;
  out.block = &mine;
  ASSERT_TRUE(s->GetChlDFBlockCache(Chl(0x40, 1), out));
  EXPECT_EQ(out.fixed.DataSN, 5u);
  EXPECT_EQ(mine.length, 16);
  EXPECT_EQ(mine.data[1], static_cast<uint8_t>(5 * 7 + 1));
}

// A channel's status row of the last-data table holds its newest status whole, the record's
// bytes as well as its test and serial number, and a new service's status cache takes it from
// there: a charge step's status followed by a discharge step's.
TEST_F(SaveTest, TheLastStatusRowHoldsTheNewestStatusRecordWhole)
{
  constexpr uint32_t kUnit = 0x84;
  CreateUnitTables(kUnit);
  VYK90::ChlDFList charge = Records(kUnit, 1, 6, 5, 1, 16, 'l');
  charge.items[0].fixed.Words[2] = std::bit_cast<uint32_t>(500.0f);  // mA
  charge.items[0].fixed.Words[3] = std::bit_cast<uint32_t>(3.65f);   // V
  VYK90::ChlDFList discharge = Records(kUnit, 1, 6, 9, 1, 24, 'l');
  discharge.items[0].fixed.StepID = 3;
  discharge.items[0].fixed.StepType = 3;
  discharge.items[0].fixed.Words[2] = std::bit_cast<uint32_t>(-500.0f);
  discharge.items[0].fixed.Words[3] = std::bit_cast<uint32_t>(3.20f);
  {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 1), 1);
    ASSERT_TRUE(s->SaveDF(charge, 0, false));
    WaitIdle(*s);
    ASSERT_TRUE(s->SaveDF(discharge, 0, false));
    WaitIdle(*s);
    s->Close();
  }
  const std::string unit = std::to_string(kUnit);
  EXPECT_EQ(Rows("select test_id, test_datasn, test_len from vyk902_chl_last_data_df where "
                 "data_type=108 and unit_nuid=" + unit),
            std::vector<std::string>{"6|9|60"});
  EXPECT_EQ(Rows("select test_data from vyk902_chl_last_data_df where data_type=108 and "
                 "unit_nuid=" + unit),
            std::vector<std::string>{Stored(discharge.items[0])});

  auto again = MakeService();
  ASSERT_EQ(Init(*again, 1), 1);
  ASSERT_TRUE(again->GetData_ChlLastState());
  VYK90::DFBlock mine{};
  VYK90::ChlPos out;
  out.block = &mine;
  ASSERT_TRUE(again->GetChlDFBlockCache(Chl(kUnit, 1), out));
  EXPECT_EQ(out.fixed.DataSN, 9u);
  EXPECT_EQ(out.fixed.StepID, 3);
  EXPECT_EQ(std::bit_cast<float>(out.fixed.Words[3]), 3.20f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine.data), mine.length),
            std::string(reinterpret_cast<const char*>(discharge.items[0].block.data), 24));

  // The row written through the channel's state and last record takes that record's bytes too.
  VYK90::ChlDFBuf stateRec = Record('l', 6, 12, 6);
  VYK90::ChlDFBuf lastRec = Record('U', 6, 13, 10);
  VYK90::ChlPos state{stateRec.fixed, &stateRec.block};
  VYK90::ChlPos last{lastRec.fixed, &lastRec.block};
  ASSERT_TRUE(again->SaveChlStateAndChlLastData(Chl(kUnit, 1), state, last));
  EXPECT_EQ(Rows("select test_datasn, test_len, test_data from vyk902_chl_last_data_df where "
                 "data_type=108 and unit_nuid=" + unit),
            std::vector<std::string>{"13|46|" + Stored(lastRec)});
}

// Composite records (a test's end among them) and the composite copy of a status record that
// arrive while the server is away are kept, and the next commit pass once it is back stores them;
// those still kept when the service stops with the server away are named as lost, and the stop
// says so by its result.
TEST_F(SaveTest, CompositeRowsOfAnOutageAreStoredOnceTheServerIsBack)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  const std::unique_ptr<TestService> s = StartAndCut(proxy, 0x44);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->SaveDF(Records(0x44, 1, 6, 3, 1, 12, 'j'), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x44, 1, 6, 4, 1, 12, 'l'), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x44, 2, 7, 5, 1, 12, 'W'), 0, false));
  WaitIdle(*s);
  const std::string comp = "select data_type, chltest_uid, test_datasn from " +
                           Table(0x44, DovrelSchema::kDataComprehensive) + " order by 1";
  EXPECT_TRUE(Rows(comp).empty());

  proxy.SetRefusing(false);
  s->clock += 10;
  s->OnTimer();
  const std::vector<std::string> rows = {"87|7|5", "88|7|5", "106|6|3", "108|6|4"};
  EXPECT_EQ(RowsSoon(comp, rows), rows);
  WaitIdle(*s);

  proxy.SetRefusing(true);
  proxy.CutAll();
  ASSERT_TRUE(s->SaveDF(Records(0x44, 1, 6, 9, 1, 12, 'm'), 0, false));
  WaitIdle(*s);
  EXPECT_FALSE(s->Close());
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "连接已恢复, 暂存综合数据已全部保存"), 1u) << log;
  EXPECT_EQ(Count(log, "服务停止, 综合数据未能保存: 表: " +
                           Table(0x44, DovrelSchema::kDataComprehensive)),
            1u)
      << log;
  EXPECT_NE(log.find("测试编号: 6, 数据序号: 9, 数据类型: 109"), std::string::npos) << log;
}

// A status record that finds no server keeps its last-data row with the composite rows, as slot
// 183 keeps its two rows: they are stored once the server takes a row again, and a later status
// of a channel stored before its kept row stays.
TEST_F(SaveTest, TheLastDataRowsOfAnOutageAreStoredOnceTheServerIsBack)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  const std::unique_ptr<TestService> s = StartAndCut(proxy, 0x45);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->SaveDF(Records(0x45, 1, 6, 4, 1, 12, 'l'), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x45, 2, 7, 9, 1, 12, 'l'), 0, false));
  VYK90::ChlDFBuf stateRec = Record('l', 11, 20, 6);
  VYK90::ChlDFBuf lastRec = Record('U', 11, 21, 10);
  VYK90::ChlPos state{stateRec.fixed, &stateRec.block};
  VYK90::ChlPos last{lastRec.fixed, &lastRec.block};
  EXPECT_TRUE(s->SaveChlStateAndChlLastData(Chl(0x45, 3), state, last));
  WaitIdle(*s);
  const std::string lastData =
      "select chl_phyid, test_id, test_datasn from vyk902_chl_last_data_df where data_type=108 "
      "order by chl_phyid";
  EXPECT_TRUE(Rows(lastData).empty());

  proxy.SetRefusing(false);
  ASSERT_TRUE(s->SaveDF(Records(0x45, 1, 6, 5, 1, 12, 'l'), 0, false));
  const std::vector<std::string> rows = {"1|6|5", "2|7|9", "3|11|21"};
  EXPECT_EQ(RowsSoon(lastData, rows), rows);
  EXPECT_EQ(Rows("select test_data from vyk902_chl_last_data_df where chl_phyid=3"),
            std::vector<std::string>{Stored(lastRec)});
  const std::vector<std::string> comp = {"6|4", "6|5", "7|9", "11|20"};
  EXPECT_EQ(RowsSoon("select chltest_uid, test_datasn from " +
                         Table(0x45, DovrelSchema::kDataComprehensive) + " order by 1, 2",
                     comp),
            comp);
  EXPECT_TRUE(s->Close());
}

// A batch whose channel lies outside the address range (unit id 1 to 250, physical channel 1 to
// 16) is refused whole with a line naming the channel: its rows could never be stored (the
// per-channel table of device type 0x81 for channel 0 does not exist), and kept they would be
// tried, journaled and replayed at every start.
TEST_F(SaveTest, ABatchOfAChannelOutsideTheAddressRangeIsRefused)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const struct {
    uint8_t unitId, phy;
  } cases[] = {{0, 1}, {251, 1}, {1, 0}, {1, 17}};
  for (const auto& c : cases) {
    VYK90::ChlDFList list = Records(0x46, c.phy, 6, 1, 10, 12);
    list.DevType = 0x81;
    list.UnitID = c.unitId;
    EXPECT_FALSE(s->SaveDF(list, 0, true)) << int{c.unitId} << "-" << int{c.phy};
  }
  VYK90::ChlDFList status = Records(0x46, 0, 6, 1, 1, 12, 'l');
  EXPECT_FALSE(s->SaveDF(status, 0, false));
  EXPECT_TRUE(s->Close());
  EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
  EXPECT_EQ(Count(LogText(), "通道地址无效"), 5u) << LogText();
}

TEST_F(SaveTest, LastDataOfSlot78AndTheCacheWriteOfSlot112)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CreateUnitTables(0x50);
  const VYK90::ChlTestIdS chl = Chl(0x50, 2);
  VYK90::ChlDFBuf stateRec = Record('l', 11, 20, 6);
  VYK90::ChlDFBuf lastRec = Record('U', 11, 21, 10);
  VYK90::ChlPos state{stateRec.fixed, &stateRec.block};
  VYK90::ChlPos last{lastRec.fixed, &lastRec.block};
  EXPECT_TRUE(s->SaveChlStateAndChlLastData(chl, state, last));
  EXPECT_FALSE(s->SaveChlStateAndChlLastData(chl, state, last));  // serial not above the cache
  EXPECT_EQ(Rows("select test_id, test_datasn, test_len, data_type from vyk902_chl_last_data_df"),
            std::vector<std::string>{"11|21|46|108"});
  EXPECT_EQ(Rows("select count(*) from " + Table(0x50, DovrelSchema::kDataComprehensive)),
            std::vector<std::string>{"1"});

  EXPECT_TRUE(
      s->DovrelContext::SaveChlLastDF({}));  // the fixture's service counts the timer's calls
  EXPECT_EQ(Rows("select test_id, test_datasn, test_len, data_type from vyk902_chl_last_data_df "
                 "where data_type=85"),
            std::vector<std::string>{"11|21|46|85"});
  EXPECT_EQ(Rows("select test_data from vyk902_chl_last_data_df where data_type=85"),
            std::vector<std::string>{Stored(lastRec)});

  // Another service object loads both caches back from those rows.
  auto other = MakeService();
  ASSERT_EQ(Init(*other, 1), 1);
  ASSERT_TRUE(other->GetData_ChlLastDF());
  ASSERT_TRUE(other->GetData_ChlLastState());
  VYK90::DFBlock mine{};
  VYK90::ChlPos out;
  out.block = &mine;
  ASSERT_TRUE(other->GetChlDFCacheInfo(chl, out));
  EXPECT_EQ(out.fixed.DataSN, 21u);
  EXPECT_EQ(mine.length, 10);
  EXPECT_EQ(mine.data[0], lastRec.block.data[0]);
  ASSERT_TRUE(other->GetChlDFBlockCache(chl, out));
  EXPECT_EQ(out.fixed.TestID, 11u);
}

// The list form of slot 78 writes, for each channel the caches hold both records of, the
// last-data row of those records (the status record's serial and time, the last record's bytes);
// a channel without them is passed over.
TEST_F(SaveTest, TheListFormOfSlot78WritesTheLastDataRowOfTheCachedRecords)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CreateUnitTables(0x50);
  VYK90::ChlDFBuf stateRec = Record('l', 11, 20, 6);
  VYK90::ChlDFBuf lastRec = Record('U', 11, 21, 10);
  VYK90::ChlPos state{stateRec.fixed, &stateRec.block};
  VYK90::ChlPos last{lastRec.fixed, &lastRec.block};
  ASSERT_TRUE(s->SaveChlStateAndChlLastData(Chl(0x50, 2), state, last));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from vyk902_chl_last_data_df"), false));
  VYK90::ChlInfoS held, empty;
  held.DevType = empty.DevType = kDevType;
  held.MidNuid = empty.MidNuid = kMidNuid;
  held.UnitNuid = empty.UnitNuid = 0x50;
  held.UnitID = empty.UnitID = 1;
  held.PhyChlID = 2;
  empty.PhyChlID = 3;
  EXPECT_TRUE(DovrelStore::SaveChlStateAndChlLastData(*s, {held, empty}));
  const uint64_t stateTime = uint64_t{stateRec.fixed.Words[0]} * 1000000 + 500;
  EXPECT_EQ(Rows("select chl_phyid, test_id, test_datasn, test_time, data_type from "
                 "vyk902_chl_last_data_df"),
            std::vector<std::string>{"2|11|21|" + std::to_string(stateTime) + "|108"});
  EXPECT_EQ(Rows("select test_data from vyk902_chl_last_data_df"),
            std::vector<std::string>{Stored(lastRec)});
}

TEST_F(SaveTest, CalibrationRowsPerChannelAndMode)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const VYK90::ChlTestIdS chl = Chl(0x60, 7);
  uint64_t times[16];
  for (int k = 0; k < 16; ++k)
    times[k] = 1000 + k;
  const std::string a(300, 'a'), b(5, 'b');
  auto bytes = [](const std::string& t) { return reinterpret_cast<const uint8_t*>(t.data()); };
  EXPECT_TRUE(s->SaveChlCaliData(chl, 1, 111, times, bytes(a), 300));
  times[15] = 77;
  EXPECT_TRUE(s->SaveChlCaliData(chl, 1, 222, times, bytes(b), 5));
  EXPECT_TRUE(s->SaveChlCaliData(chl, 2, 333, times, bytes(a), 300));
  EXPECT_EQ(Rows("select cali_mode, cali_atime, cali_datalen, cali_data, dv_range4_time, "
                 "cc_range1_time from vyk902_dev_cali order by cali_mode"),
            (std::vector<std::string>{"1|222|5|bbbbb|77|1000", "2|333|300|" + a + "|77|1000"}));
  // The form that carries data alone replaces the data of mode 2 and keeps its times; a mode
  // without a row gets zero times.
  EXPECT_TRUE(s->SaveChlCaliData(chl.UnitNuid, chl.PhyChlID, 2, bytes(b), 5));
  EXPECT_TRUE(s->SaveChlCaliData(chl.UnitNuid, chl.PhyChlID, 4, bytes(b), 5));
  EXPECT_EQ(Rows("select cali_mode, cali_atime, cali_datalen, cali_data, dv_range4_time, "
                 "cc_range1_time from vyk902_dev_cali where cali_mode in (2, 4) order by "
                 "cali_mode"),
            (std::vector<std::string>{"2|333|5|bbbbb|77|1000", "4|0|5|bbbbb|0|0"}));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from vyk902_dev_cali where cali_mode=4"), false));
  const std::string big(65536, 'x');
  EXPECT_FALSE(s->SaveChlCaliData(chl, 3, 1, times, bytes(big), 65536));
  VYK90::ChlTestIdS noUnit = chl;
  noUnit.UnitNuid = 0;
  EXPECT_FALSE(s->SaveChlCaliData(noUnit, 3, 0, times, bytes(b), 5));
  EXPECT_EQ(Rows("select count(*) from vyk902_dev_cali"), std::vector<std::string>{"2"});
  s->Close();
  EXPECT_EQ(Count(LogText(), "校准数据过长"), 1u);
  EXPECT_EQ(Count(LogText(), "0x00000000-7, 校准时间: 0000-00-00 00:00:00.000"), 1u);

  auto client = MakeService();
  ASSERT_EQ(Init(*client, 2), 1);
  EXPECT_FALSE(client->SaveChlCaliData(chl, 1, 1, times, bytes(b), 5));
}

TEST_F(SaveTest, ACutConnectionLosesNoRecord)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  auto s = MakeService();
  ASSERT_EQ(InitThrough(*s, proxy), 1);
  // Two units, so that a round has rows of two tables for the two blob writers.
  CreateUnitTables(0x70);
  CreateUnitTables(0x72);
  auto unitOf = [](uint8_t phy) { return phy <= 2 ? 0x70u : 0x72u; };
  std::string expected[4];
  auto send = [&](uint32_t first, uint32_t count) {
    for (uint8_t phy = 1; phy <= 4; ++phy) {
      VYK90::ChlDFList list = Records(unitOf(phy), phy, 30 + phy, first, count, 24);
      for (const VYK90::ChlDFBuf& r : list.items)
        expected[phy - 1] += Stored(r);
      ASSERT_TRUE(s->SaveDF(list, 0, false));
    }
  };
  send(1, 1500);  // one blob row per channel on its way
  proxy.SetRefusing(true);
  proxy.CutAll();
  send(1501, 1500);  // more rows while the server cannot be reached
  WaitIdle(*s);
  proxy.SetRefusing(false);
  send(3001, 1000);  // the next row finds the connection again and writes what was kept
  s->Close();

  for (uint8_t phy = 1; phy <= 4; ++phy) {
    EXPECT_EQ(BlobRows(unitOf(phy), 30 + phy),
              (std::vector<std::string>{"1|1000|1000|60", "1001|2000|1000|60", "2001|3000|1000|60",
                                        "3001|4000|1000|60"}))
        << int{phy};
    EXPECT_TRUE(BlobBytes(unitOf(phy), 30 + phy) == expected[phy - 1]) << int{phy};
  }
  // The bookkeeping of the kept rows followed them: the last serial of each channel and each
  // unit's eight rows.
  for (const uint32_t unit : {0x70u, 0x72u}) {
    const std::string first = std::to_string(unit == 0x70u ? 1 : 3);
    const std::string second = std::to_string(unit == 0x70u ? 2 : 4);
    EXPECT_EQ(
        Rows("select chl_phyid, test_datasn from " + Table(unit, DovrelSchema::kTestInfoMemory) +
             " where data_type=1 order by chl_phyid"),
        (std::vector<std::string>{first + "|4000", second + "|4000"}));
    EXPECT_EQ(Rows("select record_count from vyk902_df_record_update where df_table_name='" +
                   Table(unit, DovrelSchema::kDataDFBlob) + "'"),
              std::vector<std::string>{"8"});
  }
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "分表记录未能保存"), 0u);
  EXPECT_EQ(Count(log, "分表记录暂存待重试"), Count(log, "暂存分表记录已全部保存"));
  EXPECT_GE(Count(log, "数据库连接断开, 数据暂存待重试"), 1u);
  EXPECT_GE(Count(log, "连接已恢复, 暂存数据已全部保存"), 1u);
  EXPECT_EQ(Count(log, "数据未能保存"), 0u);
}

// The helper blob writers connect at the start (and are tried again when a round holds rows of
// several tables); while they cannot connect, worker 16 writes every row itself, and later rounds
// share them out.
TEST_F(SaveTest, WhileTheHelperWritersCannotConnectWorker16WritesEveryRow)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  auto s = MakeService();
  proxy.RefuseAfter(1 + DovrelContext::kWorkerCount);  // the main and the workers' connections
  ASSERT_EQ(InitThrough(*s, proxy), 1);
  ASSERT_EQ(proxy.ForwardedCount(), 1u + DovrelContext::kWorkerCount);
  const uint32_t units[] = {0x74, 0x75, 0x76, 0x77};
  std::map<uint32_t, std::string> expected;
  for (const uint32_t unit : units)
    CreateUnitTables(unit);
  auto send = [&](uint32_t first, uint32_t count) {
    for (const uint32_t unit : units) {
      VYK90::ChlDFList list = Records(unit, 1, 20, first, count, 16);
      for (const VYK90::ChlDFBuf& r : list.items)
        expected[unit] += Stored(r);
      ASSERT_TRUE(s->SaveDF(list, 0, false));
    }
  };
  // The service's own connections stay open; every new one is closed at once.
  send(1, 1500);  // a full cache of each channel is cut
  WaitIdle(*s);
  const uint64_t forwarded = proxy.ForwardedCount();
  proxy.SetRefusing(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next try of a connection
  send(1501, 500);
  s->Close();  // cuts the second rows

  for (const uint32_t unit : units) {
    EXPECT_EQ(BlobRows(unit, 20), (std::vector<std::string>{"1|1000|1000|52", "1001|2000|1000|52"}))
        << unit;
    EXPECT_TRUE(BlobBytes(unit, 20) == expected[unit]) << unit;
    EXPECT_EQ(Rows("select test_datasn from " + Table(unit, DovrelSchema::kTestInfoMemory) +
                   " where data_type=1"),
              std::vector<std::string>{"2000"})
        << unit;
  }
  EXPECT_GT(proxy.ForwardedCount(), forwarded);  // connections made once they could be
  EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
  EXPECT_EQ(Count(LogText(), "分表记录未能保存"), 0u);
}

TEST_F(SaveTest, UnInitJournalsWhatItCouldNotStore)
{
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  auto s = MakeService();
  s->SetStoreWaitMs(300);
  ASSERT_EQ(InitThrough(*s, proxy), 1);
  CreateUnitTables(0x71);
  proxy.SetRefusing(true);
  proxy.CutAll();
  s->SetDFPoolCap(1);  // the first allocation is always made; kept rows pass this cap
  ASSERT_TRUE(s->SaveDF(Records(0x71, 1, 5, 1, 20, 8), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(0x71, 1, 5, 21, 1, 8), 0, true));  // cuts the 20 records
  WaitIdle(*s);
  EXPECT_EQ(s->WaitingRecords(), 20u);
  // The caller keeps what is refused. A refusal that repeats with every call is written once, and
  // then with the count of the calls refused since, at most every ten seconds. The service's
  // clock (set before Open, read by its workers) is moved on by the test alone.
  for (int call = 0; call < 40; ++call)
    EXPECT_FALSE(s->SaveDF(Records(0x71, 1, 5, 22, 1, 8), 0, false));
  s->clock += 11;
  EXPECT_FALSE(s->SaveDF(Records(0x71, 1, 5, 22, 1, 8), 0, false));
  s->Close();
  EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
  EXPECT_EQ(Count(LogText(), "服务停止, 数据写入暂存文件"), 1u);
  EXPECT_EQ(Count(LogText(), "暂存数据已达上限"), 2u);
  EXPECT_EQ(Count(LogText(), "拒绝本批数据, 此前又拒绝 39 批"), 1u);
  // The channel's journal holds both rows, in order, with their bytes.
  std::vector<DfJournal::Entry> kept;
  std::string why;
  ASSERT_TRUE(DfJournal::ReadFile(DfJournal::FileOf(s->JournalDir(), Chl(0x71, 1)), kept, why))
      << why;
  ASSERT_EQ(kept.size(), 2u);
  std::string bytes;
  for (uint32_t sn = 1; sn <= 21; ++sn)
    bytes += Stored(Record('U', 5, sn, 8));
  EXPECT_EQ(std::to_string(kept[0].firstSn) + "-" + std::to_string(kept[0].lastSn) + " " +
                std::to_string(kept[1].firstSn) + "-" + std::to_string(kept[1].lastSn),
            "1-20 21-21");
  EXPECT_TRUE(std::string(kept[0].records.begin(), kept[0].records.end()) +
                  std::string(kept[1].records.begin(), kept[1].records.end()) ==
              bytes);
}

// A row the server refuses while the connection stands (its table renamed away for two seconds)
// is kept and tried again on the retry timer, not on arriving data: once the table is back,
// every record is stored byte for byte before UnInit, and none is logged as lost.
TEST_F(SaveTest, RowsRefusedWhileTheirTableIsAwayAreStoredOnceItIsBack)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CreateUnitTables(0x78);
  const std::string table = Table(0x78, DovrelSchema::kDataDFBlob);
  std::string expected[4];
  auto send = [&](uint32_t first, uint32_t count, bool force) {
    for (uint8_t phy = 1; phy <= 4; ++phy) {
      VYK90::ChlDFList list = Records(0x78, phy, 40 + phy, first, count, 48);
      while (!s->SaveDF(list, 0, force))  // a full budget: the caller keeps its records
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const VYK90::ChlDFBuf& r : list.items)
        expected[phy - 1] += Stored(r);
    }
  };
  send(1, 1100, false);  // each channel's first row is stored
  const std::vector<std::string> firsts(4, "1000");
  ASSERT_EQ(RowsSoon("select test_datasn_max from " + table, firsts), firsts);
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table).Name(table + "_away"), false))
      << conn.LastError();
  const auto away = std::chrono::steady_clock::now();
  for (uint32_t first = 1101; first <= 3000; first += 100) {
    send(first, 100, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  send(3001, 1, true);  // a forced record cuts the third rows
  Soon([&] { return s->WaitingRecords() >= 8000u; });
  EXPECT_EQ(s->WaitingRecords(), 8000u);  // two rows of 1,000 records a channel wait
  std::this_thread::sleep_until(away + std::chrono::seconds(2));
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table + "_away").Name(table), false))
      << conn.LastError();

  const std::vector<std::string> three = {"1|1000|1000|84", "1001|2000|1000|84",
                                          "2001|3000|1000|84"};
  for (uint8_t phy = 1; phy <= 4; ++phy)
    EXPECT_EQ(RowsSoon("select test_datasn_min, test_datasn_max, test_record_count, test_len "
                       "from " +
                           table + " where chltest_uid=" + std::to_string(40 + phy) +
                           " order by test_datasn_min",
                       three),
              three)
        << int{phy};
  Soon([&] { return s->WaitingRecords() == 0; });
  EXPECT_EQ(s->WaitingRecords(), 0u);
  s->Close();
  for (uint8_t phy = 1; phy <= 4; ++phy) {
    EXPECT_EQ(BlobRows(0x78, 40 + phy).size(), 4u) << int{phy};
    EXPECT_TRUE(BlobBytes(0x78, 40 + phy) == expected[phy - 1]) << int{phy};
  }
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "数据未能保存"), 0u);
  EXPECT_EQ(Count(log, "服务器拒绝数据行, 暂存待重试"), Count(log, "被拒绝的数据行已全部保存"));
  EXPECT_GE(Count(log, "服务器拒绝数据行, 暂存待重试"), 1u);
  // The memory of the rows kept while the table was away went back once they were stored.
  EXPECT_GE(Count(log, "暂存期间占用的内存已释放"), 1u) << log;
}

// Rows still refused at UnInit go to the journal, one file per channel; the next start stores
// them before new data and removes the files, with their bookkeeping.
TEST_F(SaveTest, RowsStillRefusedAtUnInitAreStoredAtTheNextStart)
{
  CreateUnitTables(0x79);
  const std::string table = Table(0x79, DovrelSchema::kDataDFBlob);
  std::string expected[2];
  {
    auto s = MakeService();  // the store wait of 30 s: the stop does not wait for refused rows
    ASSERT_EQ(Init(*s, 1), 1);
    ASSERT_TRUE(conn.ExeNoRs(
        SqlStatement("rename table {} to {}").Name(table).Name(table + "_away"), false))
        << conn.LastError();
    for (uint8_t phy = 1; phy <= 2; ++phy) {
      VYK90::ChlDFList list = Records(0x79, phy, 50 + phy, 1, 1500, 100);
      ASSERT_TRUE(s->SaveDF(list, 0, false));
      for (const VYK90::ChlDFBuf& r : list.items)
        expected[phy - 1] += Stored(r);
    }
    // The first rows are refused; the caches' rows are cut and refused as well. Nothing more can
    // be stored, so the stop journals them at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(s->Close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_EQ(DfJournal::ListFiles(dir + "df_journal/").size(), 2u);
  EXPECT_EQ(Count(LogText(), "服务停止, 数据写入暂存文件"), 2u);
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table + "_away").Name(table), false))
      << conn.LastError();

  ExpectTheNextStartStoresTheJournal(0x79, 50, expected);
  EXPECT_EQ(Count(LogText(), "重放暂存文件"), 2u);
  EXPECT_EQ(Count(LogText(), "文件已删除"), 2u);
}

// A series whose last cut was a full cache closes with a bookkeeping item of no records of its
// own. When the stop journals that cut's refused row, the closing bookkeeping waits for it in the
// journal: the test tables never claim records that are not stored.
TEST_F(SaveTest, AClosingBookkeepingIsJournaledBehindItsRefusedRow)
{
  CreateUnitTables(0x7D);
  const std::string table = Table(0x7D, DovrelSchema::kDataDFBlob);
  const std::string memory = Table(0x7D, DovrelSchema::kTestInfoMemory);
  const std::string backup = Table(0x7D, DovrelSchema::kTestInfoBackUpdate);
  std::string expected;
  {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 1), 1);
    ASSERT_TRUE(conn.ExeNoRs(
        SqlStatement("rename table {} to {}").Name(table).Name(table + "_away"), false))
        << conn.LastError();
    VYK90::ChlDFList list = Records(0x7D, 1, 71, 1, 2000, 100);  // two full caches
    ASSERT_TRUE(s->SaveDF(list, 0, false));
    for (const VYK90::ChlDFBuf& r : list.items)
      expected += Stored(r);
    EXPECT_TRUE(s->Close());
  }
  EXPECT_EQ(DfJournal::ListFiles(dir + "df_journal/").size(), 1u);
  EXPECT_EQ(Rows("select chl_phyid, test_datasn from " + memory + " where data_type=1"),
            std::vector<std::string>{});
  EXPECT_EQ(Rows("select test_datasn from " + backup), std::vector<std::string>{});
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table + "_away").Name(table), false))
      << conn.LastError();

  // The next start stores the rows, then the series' bookkeeping.
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const std::vector<std::string> last = {"1|2000"};
  EXPECT_EQ(RowsSoon("select chl_phyid, test_datasn from " + memory + " where data_type=1", last),
            last);
  s->Close();
  EXPECT_TRUE(BlobBytes(0x7D, 71) == expected);
  EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
  EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
}

// The stop writes the kept rows of several tables with the helper writers. A round in which one
// writer's session turns out lost while another stores its rows is not a refusal: the stop goes
// on, and the lost writer's rows are stored on a fresh session rather than journaled (as after a
// server that was killed and started again while rows waited).
TEST_F(SaveTest, AStopGoesOnAfterARoundThatStoredRowsBesideALostSession)
{
  constexpr uint32_t kUnits[] = {0x7E, 0x7F};
  for (const uint32_t unit : kUnits)
    CreateUnitTables(unit);
  auto rename = [&](const char* from, const char* to) {
    for (const uint32_t unit : kUnits) {
      const std::string table = Table(unit, DovrelSchema::kDataDFBlob);
      ASSERT_TRUE(conn.ExeNoRs(
          SqlStatement("rename table {} to {}").Name(table + from).Name(table + to), false))
          << conn.LastError();
    }
  };
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  // Rows of both tables are refused and kept; their next try is soon a second or more away. The
  // rows of 0x7F come first: their table is the one a helper takes (a share follows the table's
  // name), so that the row in front is the one whose writer lost its session.
  rename("", "_away");
  std::string expected[2];
  for (size_t u : {1, 0}) {
    VYK90::ChlDFList list = Records(kUnits[u], 1, 81, 1, 1000, 100);
    ASSERT_TRUE(s->SaveDF(list, 0, false));
    for (const VYK90::ChlDFBuf& r : list.items)
      expected[u] += Stored(r);
  }
  ASSERT_TRUE(Soon([&] { return s->Saver()->PendingRecords() == 2000; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  // Every session but the blob writer's own ends; the helper writers have not noticed it when the
  // stop begins.
  const unsigned long writer = s->Worker(CThreadListHandle::kBlobWorker)->Connection()->ThreadId();
  CRecordSet rs;
  ASSERT_TRUE(conn.ExeQuery(SqlStatement("select id from information_schema.processlist where "
                                         "db=? and id<>connection_id() and id<>?")
                                .Text(schema)
                                .Value(static_cast<uint64_t>(writer)),
                            rs));
  std::vector<uint64_t> ids;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
    ids.push_back(rs.GetUInt(0));
  ASSERT_FALSE(ids.empty());
  for (const uint64_t id : ids)
    conn.ExeNoRs(SqlStatement("KILL CONNECTION ?").Value(id), false);
  rename("_away", "");

  EXPECT_TRUE(s->Close());
  EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
  for (size_t u = 0; u < 2; ++u)
    EXPECT_TRUE(BlobBytes(kUnits[u], 81) == expected[u]) << u;
}

// A port that takes connections and never answers on them, as a server host that went silent: a
// client's connect waits until its own time runs out.
class SilentPort {
public:
  explicit SilentPort(uint16_t port)
  {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    m_listening = bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                  listen(m_socket, kBacklog) == 0;
  }
  ~SilentPort() { close(m_socket); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  bool Listening() const { return m_listening; }

private:
  static constexpr int kBacklog = 64;  // every connection of a service is taken, none answered
  int m_socket = -1;
  bool m_listening = false;
};

// The server goes away for good before the host stops: its port refuses every connection, or
// takes them and never answers. The stop does not wait out its store wait for a server that cannot
// be reached: it journals every row it holds at once, and the next start stores them all.
TEST_F(SaveTest, AStopWithTheServerUnreachableJournalsAtOnceAndTheNextStartStoresIt)
{
  struct Case {
    const char* outage;
    uint32_t unit;
    bool silent;
  } cases[] = {{"connections refused", 0x7A, false}, {"connections never answered", 0x7D, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outage);
    CreateUnitTables(c.unit);
    std::string expected[2];
    {
      auto proxy =
          std::make_unique<testsupport::TcpProxy>(server.host, static_cast<uint16_t>(server.port));
      ASSERT_TRUE(proxy->Start());
      const uint16_t port = proxy->Port();
      auto s = MakeService();  // the store wait of 30 s
      ASSERT_EQ(InitThrough(*s, *proxy), 1);
      proxy.reset();  // every session cut, and nothing listens on its port any more
      std::unique_ptr<SilentPort> silent;
      if (c.silent) {
        silent = std::make_unique<SilentPort>(port);
        ASSERT_TRUE(silent->Listening());
      }
      for (uint8_t phy = 1; phy <= 2; ++phy) {
        VYK90::ChlDFList list = Records(c.unit, phy, 60 + phy, 1, 1500, 100);
        ASSERT_TRUE(s->SaveDF(list, 0, false));
        for (const VYK90::ChlDFBuf& r : list.items)
          expected[phy - 1] += Stored(r);
      }
      const auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(s->Close());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(DfJournal::ListFiles(dir + "df_journal/").size(), 2u);
    EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
    EXPECT_EQ(Count(LogText(), "分表记录未能保存"), 0u);

    ExpectTheNextStartStoresTheJournal(c.unit, 60, expected);
  }
}

// The server stops answering while the service runs, its sessions left open (a stopped server
// process, a hung host): a row on its way to the server waits no longer than the session's read
// time-out, which the log names, and is kept as for a lost connection; or, with the time-outs of
// the library, the stop gives up the waits at once. The stop journals every row held and the next
// start stores them all.
TEST_F(SaveTest, AServerThatStopsAnsweringKeepsItsRowsForTheJournal)
{
  struct Case {
    const char* what;
    uint32_t unit;
    unsigned ioSeconds;  // 0: the library's own time-outs
  } cases[] = {{"time-outs of 5 s", 0x7B, 5}, {"the stop gives the waits up", 0x7C, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<dbtest::ShortTimeouts> timeouts;
    if (c.ioSeconds)
      timeouts.emplace(c.ioSeconds);
    CreateUnitTables(c.unit);
    std::string expected[2];
    {
      testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
      const std::unique_ptr<TestService> s = StartThrough(proxy);
      ASSERT_TRUE(s);
      proxy.SetSilent(true);
      for (uint8_t phy = 1; phy <= 2; ++phy) {
        VYK90::ChlDFList list = Records(c.unit, phy, 60 + phy, 1, 1500, 100);
        ASSERT_TRUE(s->SaveDF(list, 0, false));
        for (const VYK90::ChlDFBuf& r : list.items)
          expected[phy - 1] += Stored(r);
      }
      if (c.ioSeconds) {
        EXPECT_TRUE(Soon([&] {
          const std::string log = LogText();
          return log.find("[2013] the server sent nothing for 5 s (read time-out)") !=
                     std::string::npos &&
                 log.find("数据库连接断开, 数据暂存待重试") != std::string::npos;
        })) << LogText();
      }
      EXPECT_TRUE(s->Close());
    }
    EXPECT_EQ(DfJournal::ListFiles(dir + "df_journal/").size(), 2u);
    EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
    ExpectTheNextStartStoresTheJournal(c.unit, 60, expected);
  }
}

// While the server takes no statement and sends nothing, the blob writer waits on its first row
// and the channels' full caches queue up behind it: those rows count in the pool's budget, so that
// SaveDF refuses batches (the host keeps them) instead of holding ever more rows in memory, and
// every record it took is stored once the server answers again (from the journal of the stop).
TEST_F(SaveTest, RowsQueuedBehindASilentServerCountInThePoolBudget)
{
  constexpr uint32_t kUnit = 0x7D;
  constexpr uint64_t kCap = 2ull << 20;
  constexpr uint32_t kBatch = 1000;  // a batch fills a cache, which goes to the blob writer at once
  constexpr uint16_t kLength = 700;
  constexpr uint8_t kChannels = 4;
  CreateUnitTables(kUnit);
  uint32_t taken[kChannels] = {};
  bool refused = false;
  {
    testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
    const std::unique_ptr<TestService> s = StartThrough(proxy);
    ASSERT_TRUE(s);
    s->SetDFPoolCap(kCap);
    proxy.SetSilent(true);
    for (int round = 0; round < 16 && !refused; ++round)
      for (uint8_t phy = 1; phy <= kChannels && !refused; ++phy) {
        refused = !s->SaveDF(Records(kUnit, phy, 80 + phy, 1 + taken[phy - 1], kBatch, kLength),
                             0, false);
        if (!refused)
          taken[phy - 1] += kBatch;
      }
    EXPECT_TRUE(s->Close());
  }
  EXPECT_TRUE(refused);
  // Taken at most: the budget, the channels' caches and the batch that went above the budget.
  uint64_t takenBytes = 0;
  for (uint32_t n : taken)
    takenBytes += uint64_t{n} * (sizeof(VYK90::DfFixed9022) + kLength);
  EXPECT_LE(takenBytes, kCap + (kChannels + 1) * uint64_t{kBatch} *
                                   (sizeof(VYK90::DfFixed9022) + kLength));
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  s->Close();
  for (uint8_t phy = 1; phy <= kChannels; ++phy)
    EXPECT_EQ(Rows("select count(*), coalesce(sum(test_record_count), 0), "
                   "coalesce(max(test_datasn_max), 0) from " +
                   Table(kUnit, DovrelSchema::kDataDFBlob) +
                   " where chltest_uid=" + std::to_string(80 + phy)),
              std::vector<std::string>{std::to_string(taken[phy - 1] / kBatch) + "|" +
                                       std::to_string(taken[phy - 1]) + "|" +
                                       std::to_string(taken[phy - 1])})
        << int{phy};
  EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
}

// A blob row whose table another session holds locked keeps the blob writer in its statement: the
// stop gives that statement up after the store wait instead of waiting for the lock, journals the
// row, and the next start stores it, once.
TEST_F(SaveTest, AStopGivesUpARowWhoseTableAnotherSessionHoldsLocked)
{
  constexpr uint32_t kUnit = 0x7E;
  CreateUnitTables(kUnit);
  CMainConnect locker;
  ASSERT_TRUE(OpenOther(locker)) << locker.LastError();
  std::string expected;
  std::atomic<bool> closed{false};
  bool closedWhileLocked = false;
  {
    auto s = MakeService();
    s->SetStoreWaitMs(2000);
    ASSERT_EQ(Init(*s, 1), 1);
    ASSERT_TRUE(locker.ExeNoRs(
        SqlStatement("lock tables {} write").Name(Table(kUnit, DovrelSchema::kDataDFBlob)), false))
        << locker.LastError();
    VYK90::ChlDFList list = Records(kUnit, 1, 85, 1, 1000, 100);
    for (const VYK90::ChlDFBuf& r : list.items)
      expected += Stored(r);
    ASSERT_TRUE(s->SaveDF(list, 0, false));
    std::thread closer([&] {
      s->Close();
      closed = true;
    });
    closedWhileLocked = Soon([&] { return closed.load(); });
    EXPECT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false)) << locker.LastError();
    closer.join();
  }
  EXPECT_TRUE(closedWhileLocked);
  EXPECT_EQ(DfJournal::ListFiles(dir + "df_journal/").size(), 1u);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  s->Close();
  EXPECT_EQ(BlobRows(kUnit, 85), std::vector<std::string>{"1|1000|1000|136"});
  EXPECT_TRUE(BlobBytes(kUnit, 85) == expected);
  EXPECT_EQ(Count(LogText(), "数据未能保存"), 0u);
}

// Reloading the channels' last records (slot 118) and last status records (slot 80) reads the
// last-data table, which another session may hold locked. Meanwhile the blob writer, which notes
// each stored row's last record, goes on storing, and the caches answer their readers (slots 79
// and 113); an entry written while a reload reads stays after it.
TEST_F(SaveTest, AReloadOfTheChannelCachesDoesNotHoldUpTheirWritersAndReaders)
{
  constexpr uint32_t kUnit = 0x7F;
  CreateUnitTables(kUnit);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CMainConnect locker;
  ASSERT_NO_FATAL_FAILURE(LockLastDataTable(locker));
  std::atomic<int> reloaded{0};
  std::thread lastRecords([&] { reloaded += s->GetData_ChlLastDF() ? 1 : 0; });
  std::thread lastStates([&] { reloaded += s->GetData_ChlLastState() ? 1 : 0; });
  // One of them waits in the server, the other for the main connection.
  const bool oneWaits = Soon([&] { return SessionsWaitingOnTheLastDataTable() == 1; });

  ASSERT_TRUE(s->SaveDF(Records(kUnit, 1, 90, 1, 3000, 20), 0, false));
  const std::vector<std::string> rows = {"1|1000|1000|56", "1001|2000|1000|56",
                                         "2001|3000|1000|56"};
  const bool stored =
      RowsSoon("select test_datasn_min, test_datasn_max, test_record_count, test_len from " +
                   Table(kUnit, DovrelSchema::kDataDFBlob) +
                   " where chltest_uid=90 order by test_datasn_min",
               rows) == rows;
  std::atomic<bool> answered{false};
  std::thread reader([&] {
    VYK90::ChlPos pos;
    s->GetChlDFBlockCache(Chl(kUnit, 1), pos);
    s->GetChlDFCacheInfo(Chl(kUnit, 1), pos);
    answered = true;
  });
  const bool readersAnswered = Soon([&] { return answered.load(); });
  EXPECT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false)) << locker.LastError();
  lastRecords.join();
  lastStates.join();
  reader.join();
  EXPECT_TRUE(oneWaits);
  EXPECT_TRUE(stored);
  EXPECT_TRUE(readersAnswered);
  EXPECT_EQ(reloaded.load(), 2);
  VYK90::ChlPos last;
  ASSERT_TRUE(Soon([&] {
    return s->GetChlDFCacheInfo(Chl(kUnit, 1), last) && last.fixed.DataSN == 3000;
  }));
  s->Close();
}

// A split table made ahead for a family near its limit is made on the cutting worker's own
// connection: while the host's statement on the main connection waits (here on a table another
// session holds locked), that family's rows and every other channel's go on being stored.
TEST_F(SaveTest, ASplitTableMadeAheadDoesNotWaitForTheMainConnection)
{
  constexpr uint32_t kNearLimit = 0xB0, kOther = 0xB2;
  CreateFixedTable(DovrelSchema::kDFRecordUpdate);
  CreateUnitTables(kNearLimit);
  CreateUnitTables(kOther);
  const std::string family = Table(kNearLimit, DovrelSchema::kDataDFBlob);
  ASSERT_NO_FATAL_FAILURE(SetFamilyRows(family, 99949));
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  CMainConnect locker;
  ASSERT_NO_FATAL_FAILURE(LockLastDataTable(locker));
  std::thread host([&] { s->GetData_ChlLastDF(); });  // holds the main connection meanwhile
  const bool hostWaits = Soon([&] { return SessionsWaitingOnTheLastDataTable() == 1; });

  // The 99,950th row of the family: the next split table is made ahead.
  ASSERT_TRUE(s->SaveDF(Records(kNearLimit, 1, 95, 1, 1000, 20), 0, false));
  ASSERT_TRUE(s->SaveDF(Records(kOther, 1, 96, 1, 1000, 20), 0, false));
  const std::vector<std::string> row = {"1|1000|1000|56"};
  const bool nearStored = RowsSoon("select test_datasn_min, test_datasn_max, test_record_count, "
                                   "test_len from " + family + " where chltest_uid=95",
                                   row) == row;
  const bool otherStored = RowsSoon("select test_datasn_min, test_datasn_max, "
                                    "test_record_count, test_len from " +
                                        Table(kOther, DovrelSchema::kDataDFBlob) +
                                        " where chltest_uid=96",
                                    row) == row;
  EXPECT_TRUE(locker.ExeNoRs(SqlStatement("unlock tables"), false)) << locker.LastError();
  host.join();
  EXPECT_TRUE(hostWaits);
  EXPECT_TRUE(nearStored);
  EXPECT_TRUE(otherStored);
  EXPECT_EQ(Tables().count(family + "_1"), 1u);
  s->Close();
}

// The server goes away while the bookkeeping of stored rows is still to be written (another
// session holds its tables locked, so that it waits on the server): the stop journals that
// bookkeeping with the rows it still holds and returns within seconds, and the next start writes
// it without storing those rows again (a stored row deleted in between stays deleted). The rows
// and the bookkeeping equal what was handed in: each channel's records 1 to 1,500 of its test in
// rows of 1,000 and 500, its last serial 1,500, and four rows in the unit's family. When the
// journal cannot be written, the stop names the rows and the bookkeeping lost and returns false.
TEST_F(SaveTest, BookkeepingLeftAtAStopWithTheServerGoneIsWrittenAtTheNextStart)
{
  using namespace DovrelSchema;
  const uint32_t recordSize = DfJournal::kHeadSize + 100;
  const size_t firstRow = size_t{1000} * recordSize;
  {
    SCOPED_TRACE("the journal cannot be written");
    platform::MemoryFiles files;
    files.FailAt(platform::FileOp::kMakeFolder, 1, true);
    std::string expected[2];
    bool closed = true;
    StopWhileBookkeepingWaits(0x7F, &files, expected, closed);
    EXPECT_FALSE(closed);
    const std::string log = LogText();
    for (const char* lost : {"分表记录未能保存: 表: ", "数据未能保存: 表: "})
      EXPECT_EQ(Count(log, lost), 2u) << lost << "\n" << log;
    EXPECT_EQ(Count(log, "数据序号: 1-1000\r\n"), 2u) << log;  // the stored rows' bookkeeping
  }
  const uint32_t unit = 0x7E;
  const std::string blob = Table(unit, kDataDFBlob);
  const std::string before = LogText();
  std::string expected[2];
  bool closed = false;
  StopWhileBookkeepingWaits(unit, nullptr, expected, closed);
  EXPECT_TRUE(closed);
  const std::string log = LogText().substr(before.size());
  EXPECT_EQ(Count(log, "未能保存"), 0u) << log;
  EXPECT_EQ(Count(log, "已保存行的分表记录写入暂存文件"), 2u) << log;
  // Each channel's journal: the bookkeeping of its stored row, from its first step and without
  // records, then the row that was not stored.
  for (uint8_t phy = 1; phy <= 2; ++phy) {
    std::vector<DfJournal::Entry> kept;
    std::string why;
    ASSERT_TRUE(DfJournal::ReadFile(DfJournal::FileOf(dir + "df_journal/", Chl(unit, phy)), kept,
                                    why))
        << why;
    ASSERT_EQ(kept.size(), 2u) << int{phy};
    EXPECT_EQ(kept[0].booksLeft, DfJournal::BookStep::kFirst);
    EXPECT_EQ(std::to_string(kept[0].firstSn) + "-" + std::to_string(kept[0].lastSn) + " " +
                  std::to_string(kept[0].records.size()),
              "1-1000 0");
    EXPECT_EQ(kept[1].booksLeft, DfJournal::BookStep::kNone);
    EXPECT_TRUE(std::string(kept[1].records.begin(), kept[1].records.end()) ==
                expected[phy - 1].substr(firstRow))
        << int{phy};
  }
  EXPECT_EQ(Rows("select count(*) from " + Table(unit, kTestInfoMemory)),
            std::vector<std::string>{"0"});
  for (uint8_t phy = 1; phy <= 2; ++phy)
    EXPECT_TRUE(BlobBytes(unit, 60 + phy) == expected[phy - 1].substr(0, firstRow)) << int{phy};
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from {} where test_datasn_min=1").Name(blob), false))
      << conn.LastError();

  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const std::string pick = "select chl_phyid, test_id, data_type, test_datasn, split_count from ";
  const std::string order = " order by chl_phyid, test_id, data_type";
  const std::vector<std::string> last = {"1|61|0|1500|0", "1|61|1|1500|0", "2|62|0|1500|0",
                                         "2|62|1|1500|0"};
  EXPECT_EQ(RowsSoon(pick + Table(unit, kTestInfoBackUpdate) + order, last), last);
  s->Close();
  EXPECT_EQ(Rows(pick + Table(unit, kTestInfo) + order), last);
  EXPECT_EQ(Rows(pick + Table(unit, kTestInfoMemory) + order), last);
  EXPECT_EQ(Rows("select chl_phyid, test_id, bgn_update_flag, end_update_flag from " +
                 Table(unit, kTestInfoBackUpdate) + " where data_type=1 order by chl_phyid"),
            (std::vector<std::string>{"1|61|1|1", "2|62|1|1"}));
  EXPECT_EQ(Rows("select record_count from vyk902_df_record_update where df_table_name='" + blob +
                 "'"),
            std::vector<std::string>{"4"});
  for (uint8_t phy = 1; phy <= 2; ++phy) {
    EXPECT_EQ(BlobRows(unit, 60 + phy), std::vector<std::string>{"1001|1500|500|136"}) << int{phy};
    EXPECT_TRUE(BlobBytes(unit, 60 + phy) == expected[phy - 1].substr(firstRow)) << int{phy};
  }
  EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
  EXPECT_EQ(Count(LogText().substr(before.size()), "未能保存"), 0u);
}

// Rows that can be neither stored nor journaled are lost: the stop says so by its result, and the
// log names each row.
TEST_F(SaveTest, AStopThatCannotWriteTheJournalReportsTheLostRecords)
{
  CreateUnitTables(0x7A);
  const std::string table = Table(0x7A, DovrelSchema::kDataDFBlob);
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  WriteFile("df_journal", "a file where the journal folder would be");
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table).Name(table + "_away"), false))
      << conn.LastError();
  ASSERT_TRUE(s->SaveDF(Records(0x7A, 1, 60, 1, 1200, 100), 0, false));
  EXPECT_FALSE(s->Close());
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "暂存文件写入失败"), 1u);
  EXPECT_NE(log.find("数据序号: 1-1000, 记录数: 1000"), std::string::npos) << log;
  EXPECT_NE(log.find("数据序号: 1001-1200, 记录数: 200"), std::string::npos) << log;
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table + "_away").Name(table), false));
}

// The journal goes through the context's file system. A folder that cannot be made loses the
// rows, and the stop says so with the reason. A folder that cannot be flushed after the file took
// its name keeps them: the file is whole, the stop succeeds, and the log says that its durability
// is not confirmed, with the reason.
TEST_F(SaveTest, AJournalFolderFaultIsReportedAsWhatItCosts)
{
  const struct {
    platform::FileOp op;
    const char* line;
    bool lost;
  } cases[] = {
      {platform::FileOp::kMakeFolder, "暂存文件写入失败", true},
      {platform::FileOp::kSyncFolder, "暂存文件已写入, 但未能确认其保存到磁盘", false},
  };
  CreateUnitTables(0x7C);
  const std::string table = Table(0x7C, DovrelSchema::kDataDFBlob);
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table).Name(table + "_away"), false))
      << conn.LastError();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    platform::MemoryFiles files;
    files.FailAt(c.op, 1, true);
    const std::string before = LogText();
    auto s = MakeService();
    s->SetJournalFiles(files);
    ASSERT_EQ(Init(*s, 1), 1);
    ASSERT_TRUE(s->SaveDF(Records(0x7C, 1, 60, 1, 200, 100), 0, false));
    EXPECT_EQ(s->Close(), !c.lost);
    const std::string log = LogText().substr(before.size());
    EXPECT_EQ(Count(log, c.line), 1u) << log;
    EXPECT_EQ(Count(log, "原因: cannot "), 1u) << log;
    EXPECT_EQ(Count(log, "(errno "), 1u) << log;
    EXPECT_EQ(Count(log, "数据未能保存"), c.lost ? 1u : 0u) << log;
    EXPECT_GE(files.Calls(c.op), 1);
    std::vector<DfJournal::Entry> kept;
    std::string why;
    const bool read =
        DfJournal::ReadFile(DfJournal::FileOf(s->JournalDir(), Chl(0x7C, 1)), kept, why, files);
    EXPECT_EQ(read, !c.lost) << why;
    if (!c.lost) {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].firstSn, 1u);
      EXPECT_EQ(kept[0].lastSn, 200u);
      EXPECT_EQ(kept[0].records.size(), size_t{200} * (DfJournal::kHeadSize + 100));
    }
  }
  ASSERT_TRUE(
      conn.ExeNoRs(SqlStatement("rename table {} to {}").Name(table + "_away").Name(table), false));
}

// A family's row count is taken at each cut, but the rows of its channels reach the bookkeeping
// in any order: from several workers at once, or here a journal file after another (channel 1's
// rows were the family's first and fourth, channel 2's its second and third). The count kept is
// the highest, whatever came last.
TEST_F(SaveTest, TheFamilysRowCountKeepsItsHighestWhateverOrderItsRowsArrive)
{
  CreateUnitTables(0x7B);
  std::vector<std::string> paths = {DfJournal::FileOf(dir + "df_journal/", Chl(0x7B, 1)),
                                    DfJournal::FileOf(dir + "df_journal/", Chl(0x7B, 2))};
  std::sort(paths.begin(), paths.end());  // the order of the replay
  const uint64_t familyRows[2][2] = {{1, 4}, {2, 3}};
  std::filesystem::create_directories(dir + "df_journal");
  for (uint8_t phy = 1; phy <= 2; ++phy) {
    const VYK90::ChlTestIdS chl = Chl(0x7B, phy);
    const size_t file = paths[0] == DfJournal::FileOf(dir + "df_journal/", chl) ? 0 : 1;
    std::vector<DfJournal::Entry> entries(2);
    for (uint32_t k = 0; k < 2; ++k) {
      DfJournal::Entry& e = entries[k];
      e.table = Table(0x7B, DovrelSchema::kDataDFBlob);
      e.chl = chl;
      e.testId = 60 + phy;
      e.firstSn = 2 * k + 1;
      e.lastSn = 2 * k + 2;
      e.count = 2;
      e.dataLength = 8;
      e.timeUs = 1700000000000000;
      e.hasBooks = true;
      e.split.chl = {chl.MidDevID, chl.MidNuid,  chl.UnitNuid, chl.DevType,         chl.UnitID,
                     chl.PhyChlID, chl.ChlIDRow, chl.ChlIDCol, chl.ChlIDAuxChlIndex};
      e.split.test_id = e.testId;
      e.split.last_datasn = e.lastSn;
      e.familyRows = familyRows[file][k];
      for (uint32_t sn = e.firstSn; sn <= e.lastSn; ++sn) {
        const std::string bytes = Stored(Record('U', e.testId, sn, 8));
        e.records.insert(e.records.end(), bytes.begin(), bytes.end());
      }
    }
    std::string why;
    ASSERT_TRUE(DfJournal::WriteFile(paths[file], entries, why)) << why;
  }
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const std::vector<std::string> last = {"1|4", "2|4"};
  EXPECT_EQ(
      RowsSoon("select chl_phyid, test_datasn from " + Table(0x7B, DovrelSchema::kTestInfoMemory) +
                   " where data_type=1 order by chl_phyid",
               last),
      last);
  s->Close();
  EXPECT_EQ(Rows("select record_count from vyk902_df_record_update where df_table_name='" +
                 Table(0x7B, DovrelSchema::kDataDFBlob) + "'"),
            std::vector<std::string>{"4"});
  EXPECT_TRUE(DfJournal::ListFiles(dir + "df_journal/").empty());
}

// A damaged journal is not deleted: it is moved aside whole and the log says why; its intact
// rows before the damage are stored, the rest is not replayed.
TEST_F(SaveTest, ADamagedJournalsIntactRowsAreStoredAndTheFileKeptAside)
{
  CreateUnitTables(0x7C);
  const VYK90::ChlTestIdS chl = Chl(0x7C, 1);
  std::filesystem::create_directories(dir + "df_journal");
  const std::string path = DfJournal::FileOf(dir + "df_journal/", chl);
  std::vector<DfJournal::Entry> entries(3);
  for (uint32_t k = 0; k < entries.size(); ++k) {
    DfJournal::Entry& e = entries[k];
    e.table = Table(0x7C, DovrelSchema::kDataDFBlob);
    e.chl = chl;
    e.testId = 70;
    e.firstSn = 2 * k + 1;
    e.lastSn = 2 * k + 2;
    e.count = 2;
    e.dataLength = 8;
    e.timeUs = 1700000000000000;
    for (uint32_t sn = e.firstSn; sn <= e.lastSn; ++sn) {
      const std::string bytes = Stored(Record('U', e.testId, sn, 8));
      e.records.insert(e.records.end(), bytes.begin(), bytes.end());
    }
  }
  std::vector<uint8_t> bytes = DfJournal::Encode(entries);
  const size_t third = DfJournal::Encode({entries[0], entries[1]}).size();
  bytes[third + 10] ^= 0x5A;  // the third entry's checksum no longer holds
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  const std::vector<std::string> rows = {"1|2", "3|4"};
  EXPECT_EQ(RowsSoon("select test_datasn_min, test_datasn_max from " + entries[0].table +
                         " where chltest_uid=70 order by test_datasn_min",
                     rows),
            rows);
  s->Close();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
  EXPECT_NE(LogText().find("暂存文件损坏, 已移至: " + path +
                           ".damaged, 原因: checksum mismatch at byte " + std::to_string(third) +
                           ", 损坏处之前的完好行数: 2"),
            std::string::npos)
      << LogText();
  // Damage before the first entry keeps nothing back.
  std::vector<uint8_t> cut = DfJournal::Encode({});
  cut.push_back(0x7F);
  std::vector<DfJournal::Entry> none;
  std::string why;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  EXPECT_FALSE(DfJournal::ReadFile(path, none, why));
  EXPECT_EQ(why, "bad entry length at byte 8");
  EXPECT_TRUE(none.empty());
}

// The running-test table of a unit is a memory table, which fills up: the split rows of the
// unit's test table, through which the readers find a test's detail data, are written all the
// same, and the refusal is logged.
TEST_F(SaveTest, AFullRunningTestTableKeepsNoSplitRowOutOfTheTestTable)
{
  constexpr uint32_t kUnit = 0x83;
  CreateUnitTables(kUnit);
  const std::string memory = Table(kUnit, DovrelSchema::kTestInfoMemory);
  // The table made small and filled up with rows of another channel.
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("set session max_heap_table_size=16384"), false));
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("alter table {} engine=memory").Name(memory), false))
      << conn.LastError();
  for (uint32_t test = 1;; ++test) {
    ASSERT_LT(test, 100000u);
    if (!conn.ExeNoRs(
            SqlStatement("insert into {} set chl_phyid=9, test_id=?").Name(memory).Value(test),
            false))
      break;
  }
  ASSERT_NE(conn.LastError().find("is full"), std::string::npos) << conn.LastError();
  {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 1), 1);
    for (uint8_t phy = 1; phy <= 2; ++phy)
      ASSERT_TRUE(s->SaveDF(Records(kUnit, phy, 80 + phy, 1, 1500, 100), 0, false));
    s->Close();
  }
  for (uint8_t phy = 1; phy <= 2; ++phy)
    EXPECT_EQ(BlobRows(kUnit, 80 + phy),
              (std::vector<std::string>{"1|1000|1000|136", "1001|1500|500|136"}))
        << int{phy};
  EXPECT_EQ(Rows("select chl_phyid, test_id, data_type, split_count, test_datasn from " +
                 Table(kUnit, DovrelSchema::kTestInfo) + " order by 1, 3"),
            (std::vector<std::string>{"1|81|0|0|1500", "1|81|1|0|1500", "2|82|0|0|1500",
                                      "2|82|1|0|1500"}));
  EXPECT_GT(Count(LogText(), "执行 SQL 语句失败 37"), 0u);
  EXPECT_EQ(Rows("select count(*) from " + memory + " where chl_phyid<>9"),
            std::vector<std::string>{"0"});
}

// A server of the suite's own, whose max_allowed_packet a test may lower (the shared server of the
// test command serves other tests at the same time): the fixture's schema and the services'
// sessions are on it.
class SmallPacketTest : public SaveTest {
protected:
  static void SetUpTestSuite() { s_suite.Begin(dbtest::ServerSettings::FromEnv().Present()); }
  static void TearDownTestSuite() { s_suite.End(); }
  void SetUp() override
  {
    testsupport::PrivateDbServer* own = s_suite.Server();
    if (!own)
      GTEST_SKIP() << "no test database or no MariaDB server programs";
    ASSERT_TRUE(s_suite.Started()) << own->Error();
    const std::pair<const char*, std::string> settings[] = {
        {"KETRIN_TEST_DB_HOST", own->Host()},
        {"KETRIN_TEST_DB_PORT", std::to_string(own->Port())},
        {"KETRIN_TEST_DB_USER", own->User()},
        {"KETRIN_TEST_DB_PASSWORD", own->Password()}};
    std::vector<std::pair<const char*, std::optional<std::string>>> before;
    for (const auto& [name, value] : settings) {
      const char* was = std::getenv(name);
      before.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      setenv(name, value.c_str(), 1);
    }
    SaveTest::SetUp();
    for (const auto& [name, was] : before) {
      if (was)
        setenv(name, was->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  static testsupport::SuiteDbServer s_suite;
};
testsupport::SuiteDbServer SmallPacketTest::s_suite;

// A row larger than the server takes in one packet is refused at every try. It is set aside at
// its first refusal, named in the log with the reason and the file, in a file of the journal's
// format that no start replays, and the rows behind it (of its channel and of its table) are
// stored while the service runs. A journal of an earlier stop that holds such a row is emptied
// the same way at the next start, rather than kept and replayed at every start.
TEST_F(SmallPacketTest, ARowLargerThanTheServerTakesIsSetAsideAndTheRowsBehindItGoOn)
{
  CreateUnitTables(0x7E);
  const std::string table = Table(0x7E, DovrelSchema::kDataDFBlob);
  const std::string folder = dir + "df_journal/";
  // Channel 3's full row of test 83 waits in the journal of a stop before.
  std::string journaled;
  {
    DfJournal::Entry e;
    e.table = table;
    e.chl = Chl(0x7E, 3);
    e.testId = 83;
    e.firstSn = 1;
    e.lastSn = 1000;
    e.count = 1000;
    e.dataLength = 100;
    e.timeUs = 1700000000000000;
    for (uint32_t sn = 1; sn <= 1000; ++sn)
      journaled += Stored(Record('U', 83, sn, 100));
    e.records.assign(journaled.begin(), journaled.end());
    // Behind it, ten records that the server takes.
    DfJournal::Entry small = e;
    small.firstSn = 1001;
    small.lastSn = 1010;
    small.count = 10;
    small.records.clear();
    for (uint32_t sn = 1001; sn <= 1010; ++sn) {
      const std::string bytes = Stored(Record('U', 83, sn, 100));
      small.records.insert(small.records.end(), bytes.begin(), bytes.end());
    }
    std::filesystem::create_directories(folder);
    std::string why;
    ASSERT_TRUE(DfJournal::WriteFile(DfJournal::FileOf(folder, e.chl), {e, small}, why)) << why;
  }
  // A full row of 1,000 records of 100 data bytes is 136,000 bytes.
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("set global max_allowed_packet=65536"), false))
      << conn.LastError();
  std::string full;
  {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, 1), 1);
    // Channel 1: a full cache, then ten records that a forced record cuts; channel 2 of the same
    // table: ten records.
    const VYK90::ChlDFList first = Records(0x7E, 1, 81, 1, 1000, 100);
    for (const VYK90::ChlDFBuf& r : first.items)
      full += Stored(r);
    ASSERT_TRUE(s->SaveDF(first, 0, false)) << LogText();
    ASSERT_TRUE(s->SaveDF(Records(0x7E, 1, 81, 1001, 10, 100), 0, true));
    ASSERT_TRUE(s->SaveDF(Records(0x7E, 2, 82, 1, 10, 100), 0, true));
    // (Each forced batch's last record stays cached until the stop.)
    const std::vector<std::string> behind = {"81|1001|1009", "82|1|9", "83|1001|1010"};
    EXPECT_EQ(RowsSoon("select chltest_uid, test_datasn_min, test_datasn_max from " + table +
                           " order by 1, 2",
                       behind),
              behind);
    EXPECT_TRUE(s->Close());
  }
  const std::vector<std::string> stored = {"81|1001|1009", "81|1010|1010", "82|1|9", "82|10|10",
                                           "83|1001|1010"};
  EXPECT_EQ(
      Rows("select chltest_uid, test_datasn_min, test_datasn_max from " + table + " order by 1, 2"),
      stored);
  // The rows behind are found through their bookkeeping.
  const std::vector<std::string> last = {"1|1010", "2|10"};
  EXPECT_EQ(
      RowsSoon("select chl_phyid, test_datasn from " + Table(0x7E, DovrelSchema::kTestInfoMemory) +
                   " where data_type=1 and chl_phyid<3 order by chl_phyid",
               last),
      last);
  EXPECT_TRUE(DfJournal::ListFiles(folder).empty());
  // Each refused row is kept whole in its channel's file, records only.
  const std::pair<uint8_t, const std::string*> setAside[] = {{1, &full}, {3, &journaled}};
  for (const auto& [phy, bytes] : setAside) {
    const std::string path = DfJournal::FileOf(folder, Chl(0x7E, phy)) + ".refused";
    std::vector<DfJournal::Entry> kept;
    std::string why;
    ASSERT_TRUE(DfJournal::ReadFile(path, kept, why)) << why;
    ASSERT_EQ(kept.size(), 1u) << int{phy};
    EXPECT_EQ(kept[0].firstSn, 1u);
    EXPECT_EQ(kept[0].lastSn, 1000u);
    EXPECT_FALSE(kept[0].hasBooks);
    EXPECT_TRUE(std::string(kept[0].records.begin(), kept[0].records.end()) == *bytes) << int{phy};
    EXPECT_NE(LogText().find("数据行 136000 字节, 超过服务器一次接受的数据包 (max_allowed_packet), "
                             "不再重试, 已移至: " +
                             path),
              std::string::npos)
        << LogText();
  }
  // The journal's file is gone, and the log says what became of its rows: not all were stored.
  const std::string journal = DfJournal::FileOf(folder, Chl(0x7E, 3));
  EXPECT_EQ(Count(LogText(), "暂存文件的数据已全部保存"), 0u) << LogText();
  EXPECT_NE(LogText().find("暂存文件已处理, 文件已删除: " + journal +
                           ", 已保存行数: 1, 移出的行数: 1, 已移至: " + journal + ".refused"),
            std::string::npos)
      << LogText();
  // The next start has nothing to replay.
  auto again = MakeService();
  ASSERT_EQ(Init(*again, 1), 1);
  EXPECT_TRUE(again->Close());
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "重放暂存文件"), 1u);
  EXPECT_EQ(Count(log, "数据未能保存"), 0u);
  EXPECT_EQ(Count(log, "数据写入暂存文件"), 0u);
}

// A row that the server takes in no packet, while its set-aside file cannot be written (the disk
// is full), is kept and tried again, and the log says so once, not with every try. Once the disk
// has room the row goes to its file, whole, and nothing is lost.
TEST_F(SmallPacketTest, ARowThatCannotBeSetAsideIsKeptAndLoggedOnce)
{
  CreateUnitTables(0x7E);
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("set global max_allowed_packet=65536"), false))
      << conn.LastError();
  platform::MemoryFiles files;
  files.FailAt(platform::FileOp::kWrite, 1, true, ENOSPC);
  auto s = MakeService();
  s->SetJournalFiles(files);
  ASSERT_EQ(Init(*s, 1), 1);
  const std::string path = DfJournal::FileOf(s->JournalDir(), Chl(0x7E, 4)) + ".refused";
  const std::string before = LogText();
  const VYK90::ChlDFList list = Records(0x7E, 4, 84, 1, 1000, 100);
  std::string full;
  for (const VYK90::ChlDFBuf& r : list.items)
    full += Stored(r);
  ASSERT_TRUE(s->SaveDF(list, 0, false));
  // A try and a retry that could not write the file.
  EXPECT_TRUE(Soon([&] { return files.Calls(platform::FileOp::kWrite) >= 2; })) << LogText();
  files.ClearFaults();
  std::vector<DfJournal::Entry> kept;
  EXPECT_TRUE(Soon([&] {
    std::string why;
    kept.clear();
    return DfJournal::ReadFile(path, kept, why, files) && !kept.empty();
  }));
  EXPECT_TRUE(s->Close());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].firstSn, 1u);
  EXPECT_EQ(kept[0].lastSn, 1000u);
  EXPECT_TRUE(std::string(kept[0].records.begin(), kept[0].records.end()) == full);
  const std::string log = LogText().substr(before.size());
  EXPECT_EQ(Count(log, "服务器不接受的数据行未能移出, 暂存待重试: " + path), 1u) << log;
  EXPECT_EQ(Count(log, "不再重试, 已移至: " + path), 1u) << log;
  EXPECT_EQ(Count(log, "数据未能保存"), 0u) << log;
}

}  // namespace
