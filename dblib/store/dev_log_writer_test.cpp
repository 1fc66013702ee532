/*
 * Stores device-log entries through SaveDevLog and reads them back, by plain SQL and through the
 * paged query GetData_DevLogByCnd. The fixture creates the period's table before each test,
 * because the writer fails an entry whose table is missing. The entries share device, channel,
 * test and time and differ only in type and description, so the description tells which entry a
 * result came from.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dblib/store/writer_test_fixture.h"
#include "dblib/support/dev_log_layout.h"

namespace {

namespace L = VYK90::DevLog;

class DevLogWriterTest : public storetest::WriterTest {
protected:
  DevLogWriterTest() : WriterTest({}) {}

  void SetUp() override
  {
    WriterTest::SetUp();
    // A skip or a fatal failure inside the base's SetUp returns from that function only, so it is
    // checked here before the database is used.
    if (IsSkipped() || HasFatalFailure())
      return;
    table = PeriodTable(DovrelSchema::kVykLog);
    Create(DovrelSchema::kVykLog, table);
  }

  static VYK90::LogRecordS Entry(uint8_t type, const std::string& desc)
  {
    VYK90::LogRecordS e;
    L::Set<uint16_t>(e, L::kDevId, 9);
    L::Set<uint8_t>(e, L::kLogType, type);
    L::Set<uint8_t>(e, L::kDevType, 0x81);
    L::Set<uint32_t>(e, L::kMidNuid, kMidNuid);
    L::Set<uint32_t>(e, L::kUnitNuid, kUnitNuid);
    L::Set<uint8_t>(e, L::kUnitId, 1);
    L::Set<uint8_t>(e, L::kPhyChl, 3);
    L::Set<uint32_t>(e, L::kTestId, 7);
    L::Set<uint64_t>(e, L::kTime, kBgnTime);
    L::Set<uint32_t>(e, L::kLogCode, 42);
    // The quote in the name would break the statement if the text were pasted into the SQL instead
    // of bound.
    L::SetText(e, L::kUserName, L::kUserNameSize, "o'neil", 6);
    L::SetText(e, L::kDescription, L::kDescriptionSize, desc.data(), desc.size());
    return e;
  }

  std::string table;
};

TEST_F(DevLogWriterTest, StoresClientAndServerEntriesOnly)
{
  // The entry of type 170 is refused, yet the call succeeds because the other one is stored.
  ASSERT_TRUE(DovrelStore::SaveDevLog(dovrel, {Entry(170, "device"), Entry(171, "client")}));
  EXPECT_EQ(Column(SqlStatement("select concat_ws('|', mid_dev_id, log_type, mid_type, mid_nuid, "
                                "unit_id, chl_phyid, test_id, test_atime, log_code, user_name, "
                                "log_desc) from {}")
                       .Name(table)),
            std::vector<std::string>{"9|171|129|16909060|1|3|7|1700000000000000|42|o'neil|client"});
  EXPECT_FALSE(DovrelStore::SaveDevLog(dovrel, {Entry(170, "device")}));
  EXPECT_FALSE(DovrelStore::SaveDevLog(dovrel, {}));

  // Read back by condition: client entries of the channel, paged one entry at a time.
  ASSERT_TRUE(DovrelStore::SaveDevLog(dovrel, {Entry(171, "second"), Entry(172, "server")}));
  // The buffer has room for exactly one record of 451 bytes, so the first call has to stop after
  // "client" with allRead at 0. The second call starts from the lastRow it returned, finds
  // "second" and reports the end; the server entry is left out by the type 171.
  std::vector<uint8_t> buf(451);
  uint32_t tables = 0, allRead = 0, lastRow = 0;
  uint64_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetData_DevLogByCnd(dovrel, chl, 7, kBgnTime, kBgnTime, 0, 0, buf.data(),
                                               buf.size(), 171, 0, tables, used, allRead, lastRow));
  ASSERT_EQ(used, 451u);
  EXPECT_EQ(allRead, 0u);
  VYK90::LogRecordS r;
  std::memcpy(&r, buf.data(), 451);
  EXPECT_EQ(L::Text(r, L::kDescription, L::kDescriptionSize), "client");
  EXPECT_EQ(L::Text(r, L::kUserName, L::kUserNameSize), "o'neil");
  EXPECT_EQ(L::Get<uint64_t>(r, L::kTime), kBgnTime);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kLogCode), 42u);
  EXPECT_EQ(L::Get<uint16_t>(r, L::kDevId), 9u);
  ASSERT_TRUE(DovrelQuery::GetData_DevLogByCnd(dovrel, chl, 7, kBgnTime, kBgnTime, 0, lastRow,
                                               buf.data(), buf.size(), 171, 0, tables, used,
                                               allRead, lastRow));
  std::memcpy(&r, buf.data(), 451);
  EXPECT_EQ(L::Text(r, L::kDescription, L::kDescriptionSize), "second");
  EXPECT_EQ(allRead, 1u);
  EXPECT_EQ(tables, 1u);
}

TEST_F(DevLogWriterTest, RefusedOutsideServiceAndClientMode)
{
  dbtest::LogCapture log;
  dovrel.SetMode(DovrelContext::kModeClientNoConfig);
  EXPECT_FALSE(DovrelStore::SaveDevLog(dovrel, {Entry(172, "server")}));
  // The empty table shows that the refusal came before any insert.
  EXPECT_EQ(Scalar("select count(*) from " + table), "0");
}

}  // namespace
