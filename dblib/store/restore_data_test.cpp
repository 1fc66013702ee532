// Restore of detail and composite data on the test server: the restored blob rows beside the
// rows that the live save path stores for the same records, the argument and chunk failures, and
// the composite statement forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dblib/query/table_names.h"
#include "dblib/store/dovrel_df_saver.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/store_test_fixture.h"
#include "tests/support/tcp_proxy.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

constexpr uint32_t kMidNuid = 0x100;
constexpr uint8_t kDevType = 0x82;
constexpr uint32_t kLiveUnit = 0x10;
constexpr uint32_t kRestoredUnit = 0x11;
constexpr uint32_t kTestId = 41;
constexpr uint16_t kDataBytes = 40;
constexpr uint32_t kRecordLength = 36 + kDataBytes;

VYK90::ChlDFBuf LiveRecord(uint8_t kind, uint32_t sn)
{
  VYK90::ChlDFBuf r;
  std::memset(&r, 0, sizeof r);
  r.fixed.Kind = kind;
  r.fixed.StepID = 1;
  r.fixed.StepType = 2;
  r.fixed.TestID = kTestId;
  r.fixed.DataSN = sn;
  r.block.length = kDataBytes;
  for (uint16_t i = 0; i < kDataBytes; ++i)
    r.block.data[i] = static_cast<uint8_t>(sn * 7 + i);
  return r;
}

std::string Stored(const VYK90::ChlDFBuf& r)
{
  std::string out(reinterpret_cast<const char*>(&r.fixed), sizeof r.fixed);
  out.append(reinterpret_cast<const char*>(r.block.data), r.block.length);
  return out;
}

VYK90::ChlTestIdS Chl(uint32_t unitNuid)
{
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, kDevType, 1, kMidNuid, unitNuid, 1, 1, 0, 0, 0);
  return chl;
}

class RestoreData : public storetest::ServiceTest {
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
    return DovrelSchema::CTableNames().GetRealTableName(Chl(unitNuid), base, 0);
  }
  std::vector<std::string> BlobRows(uint32_t unitNuid)
  {
    return Rows(
        "select test_datasn_min, test_datasn_max, test_record_count, test_len, "
        "length(test_data) from " +
        Table(unitNuid, DovrelSchema::kDataDFBlob) + " order by test_datasn_min");
  }
  std::vector<std::string> BlobData(uint32_t unitNuid)
  {
    return Rows("select test_data from " + Table(unitNuid, DovrelSchema::kDataDFBlob) +
                " order by test_datasn_min");
  }
  bool Restore(DovrelContext& s, const std::string& bytes, uint32_t recordLength = kRecordLength,
               uint32_t unit = kRestoredUnit)
  {
    return DovrelStore::SaveDFFromBackup(
        s, Chl(unit), unit, 1, kTestId, reinterpret_cast<const uint8_t*>(bytes.data()),
        static_cast<uint32_t>(bytes.size()), recordLength, 1, 2500);
  }
  bool RestoreComposite(DovrelContext& s, const std::string& bytes,
                        uint32_t recordLength = kRecordLength)
  {
    return DovrelStore::SaveCompDataFromBackup(s, Chl(kRestoredUnit), kRestoredUnit, 1, kTestId,
                                               reinterpret_cast<const uint8_t*>(bytes.data()),
                                               static_cast<uint32_t>(bytes.size()), recordLength);
  }
  // The backup's records: what the live path was handed, back to back.
  std::string records;
};

TEST_F(RestoreData, RestoredBlobRowsEqualTheLiveRows)
{
  {
    auto live = MakeService();
    ASSERT_EQ(Init(*live, 1), 1);
    ASSERT_TRUE(conn.ExeNoRs(
        DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(DovrelSchema::kDataDFBlob),
                                           Table(kLiveUnit, DovrelSchema::kDataDFBlob)),
        false));
    for (uint32_t first = 1; first <= 2500; first += 100) {
      VYK90::ChlDFList list;
      list.DevType = kDevType;
      list.UnitID = 1;
      list.PhyChlID = 1;
      list.MidDevID = 1;
      list.MidNuid = kMidNuid;
      list.UnitNuid = kLiveUnit;
      for (uint32_t sn = first; sn < first + 100; ++sn) {
        list.items.push_back(LiveRecord('U', sn));
        records += Stored(list.items.back());
      }
      ASSERT_TRUE(live->SaveDF(list, 0, false));
    }
    live->Close();
  }
  auto backup = MakeService();
  ASSERT_EQ(Init(*backup, 2), 1);
  dbtest::LogCapture log;
  // The restore creates the device's table and stores 2,500 records in rows of 1,000.
  ASSERT_TRUE(Restore(*backup, records));
  const std::vector<std::string> rows{"1|1000|1000|76|76000", "1001|2000|1000|76|76000",
                                      "2001|2500|500|76|38000"};
  EXPECT_EQ(BlobRows(kLiveUnit), rows);
  EXPECT_EQ(BlobRows(kRestoredUnit), rows);
  EXPECT_TRUE(BlobData(kRestoredUnit) == BlobData(kLiveUnit));

  // The second chunk again: its row holds these records already and stands. The same key with
  // other records fails at that chunk.
  std::string again = records.substr(size_t{1000} * kRecordLength, 1000 * kRecordLength);
  EXPECT_TRUE(Restore(*backup, again));
  // The whole test again, with its last row gone: the rows that hold their records stand and
  // the restore goes on to store the last one.
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("delete from {} where test_datasn_min=2001")
                               .Name(Table(kRestoredUnit, DovrelSchema::kDataDFBlob)),
                           false));
  EXPECT_TRUE(Restore(*backup, records));
  EXPECT_EQ(BlobRows(kRestoredUnit), rows);
  EXPECT_TRUE(BlobData(kRestoredUnit) == BlobData(kLiveUnit));
  EXPECT_EQ(log.Text().find("mysql_stmt_execute() fail"), std::string::npos);
  again[36] ^= 1;
  EXPECT_FALSE(Restore(*backup, again));
  EXPECT_NE(log.Text().find(
                "CDovrel::SaveDFFromBackup: mysql_stmt_execute() fail, [1062] Duplicate entry '?'"),
            std::string::npos);
  EXPECT_NE(log.Text().find("第 1 块 (序号 1001 - 2000) 未保存, 之前 0 块已保存"),
            std::string::npos);
  EXPECT_EQ(BlobRows(kRestoredUnit).size(), 3u);
}

TEST_F(RestoreData, ArgumentsAndPartialRecords)
{
  auto backup = MakeService();
  ASSERT_EQ(Init(*backup, 2), 1);
  auto service = MakeService();
  ASSERT_EQ(Init(*service, 1), 1);
  dbtest::LogCapture log;
  for (uint32_t sn = 1; sn <= 3; ++sn)
    records += Stored(LiveRecord('U', sn));
  // Record lengths of 0 and 35 are refused with the argument line; nothing is created.
  for (uint32_t length : {0u, 35u}) {
    EXPECT_FALSE(Restore(*backup, records, length)) << length;
    EXPECT_FALSE(RestoreComposite(*backup, records, length));
  }
  EXPECT_NE(log.Text().find("CDovrel::SaveDFFromBackup: UnitNuid = 0x00000011, btPhyChlID = 1, "
                            "DFSNMax = 2500, DFSNMin = 1, DataLen = 228, RecordLen = 35"),
            std::string::npos);
  // Two and a half records, or less than one: the cut record refuses the call, and no row of
  // the whole records before it is written.
  for (uint32_t bytes : {kRecordLength * 5 / 2, kRecordLength - 1}) {
    EXPECT_FALSE(Restore(*backup, records.substr(0, bytes))) << bytes;
    EXPECT_FALSE(RestoreComposite(*backup, records.substr(0, bytes))) << bytes;
  }
  EXPECT_NE(log.Text().find("CDovrel::SaveDFFromBackup: DataLen = 190 不是记录长度 76 的整数倍"),
            std::string::npos);
  EXPECT_NE(
      log.Text().find("CDovrel::SaveCompDataFromBackup: DataLen = 190 不是记录长度 76 的整数倍"),
      std::string::npos);
  EXPECT_EQ(Tables().count(Table(kRestoredUnit, DovrelSchema::kDataDFBlob)), 0u);
  EXPECT_EQ(Tables().count(Table(kRestoredUnit, DovrelSchema::kDataComprehensive)), 0u);
  ASSERT_TRUE(Restore(*backup, records.substr(0, kRecordLength * 2)));
  EXPECT_EQ(BlobRows(kRestoredUnit), std::vector<std::string>{"1|2|2|76|152"});
  // In the service mode the restore is refused.
  EXPECT_FALSE(Restore(*service, records));
  EXPECT_NE(log.Text().find("CDovrel::SaveDFFromBackup: 调用模式错误"), std::string::npos);
}

TEST_F(RestoreData, CompositeKindsChooseTheirRows)
{
  auto backup = MakeService();
  ASSERT_EQ(Init(*backup, 2), 1);
  dbtest::LogCapture log;
  std::string composite;
  for (uint8_t kind : {87, 108, 86, 109, 1})
    composite += Stored(LiveRecord(kind, 10 + kind));
  ASSERT_TRUE(RestoreComposite(*backup, composite));
  const std::string table = Table(kRestoredUnit, DovrelSchema::kDataComprehensive);
  EXPECT_EQ(Rows("select data_type, test_datasn, unit_nuid, mid_nuid, step_id, step_type, "
                 "test_len, test_time, test_atime from " +
                 table + " order by data_type"),
            (std::vector<std::string>{"86|96|17|256|1|2|76|0|0", "87|97|17|256|1|2|76|0|0",
                                      "88|97|17|256|1|2|76|0|0", "109|119|17|256|1|2|76|0|0"}));
  EXPECT_EQ(Rows("select test_data from " + table + " where data_type=88"),
            std::vector<std::string>{Stored(LiveRecord(87, 97))});
  // Again (a restore run again after one that stopped part way): the updating forms pass, and
  // the row of kind 109 holds the record already and stands.
  EXPECT_TRUE(RestoreComposite(*backup, composite));
  EXPECT_EQ(log.Text().find("mysql_stmt_execute() fail"), std::string::npos);
  EXPECT_EQ(Rows("select count(*) from " + table), std::vector<std::string>{"4"});
  // A record of kind 109 whose key holds another record fails, and the call says so.
  std::string other = Stored(LiveRecord(109, 119));
  other[40] ^= 1;
  EXPECT_FALSE(RestoreComposite(*backup, other));
  EXPECT_NE(log.Text().find("CDovrel::SaveCompDataFromBackup: mysql_stmt_execute() fail, [1062]"),
            std::string::npos);
  EXPECT_EQ(Rows("select test_data from " + table + " where data_type=109"),
            std::vector<std::string>{Stored(LiveRecord(109, 119))});
}

TEST_F(RestoreData, ALostServerEndsTheCallAndTheRestoreRunAgainStoresWhatWasLeft)
{
  // The object reaches the server through a proxy that cuts its session and then refuses it a
  // new one (a session the server merely ended would be reopened before the first chunk).
  testsupport::TcpProxy proxy(server.host, static_cast<uint16_t>(server.port));
  ASSERT_TRUE(proxy.Start());
  auto backup = MakeService();
  ASSERT_EQ(backup->Open(DovrelContext::kVersionText, server.host.c_str(), server.user.c_str(),
                         server.password.c_str(), schema.c_str(), proxy.Port(), 2),
            1);
  for (uint32_t sn = 1; sn <= 1500; ++sn)
    records += Stored(LiveRecord('U', sn));
  ASSERT_TRUE(Restore(*backup, records.substr(0, 10 * kRecordLength)));
  dbtest::LogCapture log;
  proxy.SetRefusing(true);
  proxy.CutAll();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Restore(*backup, records.substr(10 * kRecordLength)));
  EXPECT_NE(log.Text().find("第 1 块 (序号 11 - 1010) 未保存, 之前 0 块已保存"), std::string::npos);
  EXPECT_FALSE(backup->GetDBConnect()->IsConnected());
  EXPECT_EQ(BlobRows(kRestoredUnit).size(), 1u);
  // Once the server is back the backup tool restores the test again from its first record: the
  // row stored before stands, the rest is added, and the call says so.
  proxy.SetRefusing(false);
  EXPECT_TRUE(Restore(*backup, records.substr(0, 10 * kRecordLength)));
  EXPECT_TRUE(Restore(*backup, records.substr(10 * kRecordLength)));
  EXPECT_EQ(BlobRows(kRestoredUnit),
            (std::vector<std::string>{"1|10|10|76|760", "11|1010|1000|76|76000",
                                      "1011|1500|490|76|37240"}));
  std::string stored;
  for (const std::string& blob : BlobData(kRestoredUnit))
    stored += blob;
  EXPECT_TRUE(stored == records);
}

}  // namespace
