/*
 * Exercises the device-log readers of DovrelQuery against a seeded database: what a record holds,
 * how a log is paged, how many rows a page costs and when a read must fail. SeedComprehensive
 * calls the fixture's Seed itself before it creates and fills the comprehensive table, so a test
 * that needs records starts with it. A log record takes 451 bytes, so page buffers are multiples
 * of 451 and the tests walk the output in steps of that size. GetData_DevLog resumes from the
 * serial number it returned in `next`, where 0 means the end; GetData_DevLogByCnd resumes from
 * `lastRow` and reports the end in `allRead`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dblib/query/reader_test_fixture.h"
#include "dblib/support/dev_log_layout.h"

namespace {

namespace L = VYK90::DevLog;

class DevLogReadersTest : public dbtest::ReaderTest {
protected:
  // Five device-log records (kind 170) of test key 0x70001 with serials 1 to 5; each one's data
  // holds a fixed part whose step id is the serial, log code 100 + serial at byte 28 and work
  // status 7 at byte 32.
  void SeedComprehensive()
  {
    Seed();
    const std::string table = TableOf(DovrelSchema::kDataComprehensive);
    Create(DovrelSchema::kDataComprehensive, table);
    for (uint32_t sn = 1; sn <= 5; ++sn) {
      VYK90::DfFixed9022 fixed{};
      fixed.Kind = 170;
      // The serial goes into the blob's step id alone, while the insert below puts 0 in the
      // step_id column. A reader that took the column would give 0 where the paging test expects
      // 2.
      fixed.StepID = static_cast<uint8_t>(sn);
      fixed.StepType = 2;
      fixed.Words[4] = 100 + sn;
      fixed.Words[5] = 7;
      ASSERT_TRUE(
          Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, unit_nuid, "
                           "step_id, step_type, test_time, test_atime, test_len, test_data, "
                           "data_type) values (?, 458753, ?, ?, 0, 0, 3000123, ?, 36, ?, 170)")
                  .Name(table)
                  .Value(kMidNuid)
                  .Value(sn)
                  .Value(kUnitNuid)
                  .Value(kBgnTime + sn)
                  .Blob(&fixed, sizeof fixed)));
    }
  }

  // The whole log of the seed's device (no time, mask or serial bounds) into `buf`.
  bool ReadDeviceLog(std::vector<uint8_t>& buf, uint64_t& used, uint32_t& next)
  {
    VYK90::ChlTestIdS dev;
    dev.MidDevID = kMidDevId;
    return DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), buf.size(), used, next);
  }
};

TEST_F(DevLogReadersTest, ComprehensiveLogRecordsPageBySerialNumber)
{
  SeedComprehensive();
  VYK90::ChlTestIdS dev;
  dev.MidDevID = kMidDevId;
  dev.DevType = 0x81;
  dev.ChlIDRow = 2;
  // Room for three records against the five stored, which forces a second page.
  std::vector<uint8_t> buf(451 * 3);
  uint64_t used = 0;
  uint32_t next = 99;
  ASSERT_TRUE(
      DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), buf.size(), used, next));
  // Three records make 3 x 451 = 1353 bytes, and `next` is the serial number of the last one
  // given.
  EXPECT_EQ(used, 1353u);
  EXPECT_EQ(next, 3u);
  VYK90::LogRecordS r;
  std::memcpy(&r, buf.data() + 451, 451);
  EXPECT_EQ(L::Get<uint8_t>(r, L::kLogType), 170u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kDataSn), 2u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kStepId), 2u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kLogCode), 102u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kWorkStatus), 7u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kTestId), 458753u);
  // The stored test_time 3000123 is in microseconds: 3 whole seconds, and the remaining 123
  // microseconds are 123000 nanoseconds.
  EXPECT_EQ(L::Get<uint32_t>(r, L::kStepSec), 3u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kStepNsec), 123000u);
  EXPECT_EQ(L::Get<uint8_t>(r, L::kRow), 2u);

  // `next` goes in as the serial to resume after and comes back as the new one. Serials 4 and 5
  // remain, 2 x 451 = 902 bytes.
  ASSERT_TRUE(
      DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, next, buf.data(), buf.size(), used, next));
  EXPECT_EQ(used, 902u);
  EXPECT_EQ(next, 0u);

  dev.ChlIDAuxChlIndex = 1;
  EXPECT_FALSE(
      DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), buf.size(), used, next));
  EXPECT_FALSE(DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), 450, used, next));
}

TEST_F(DevLogReadersTest, LogTablesByConditionWithoutTablesReadAll)
{
  VYK90::ChlTestIdS any;
  std::vector<uint8_t> buf(451);
  // The outputs start at 9 so that the checks on `allRead` and `used` pass only if the call wrote
  // them.
  uint32_t tables = 9, allRead = 9, lastRow = 9;
  uint64_t used = 9;
  ASSERT_TRUE(DovrelQuery::GetData_DevLogByCnd(dovrel, any, 0, kBgnTime, kBgnTime + 1, 0, 0,
                                               buf.data(), buf.size(), 170, 0, tables, used,
                                               allRead, lastRow));
  // This test creates no log table, and that counts as a log read to its end, not as a failure.
  EXPECT_EQ(allRead, 1u);
  EXPECT_EQ(used, 0u);
  EXPECT_FALSE(DovrelQuery::GetData_DevLogByCnd(dovrel, any, 0, 0, 0, 0, 0, buf.data(), 450, 170, 0,
                                                tables, used, allRead, lastRow));
}

// The rows the server has sent to the reader's session so far.
uint64_t RowsSent(CMainConnect& conn)
{
  CRecordSet rs;
  if (!conn.ExeQuery(SqlStatement("show session status like 'Rows_sent'"), rs) || !rs.FetchRow())
    return 0;
  // Column 0 of the answer is the variable's name, column 1 its value.
  return rs.GetUInt(1);
}

// A page of a long log takes from the server no more rows than it can hold (and one to know that
// more follow), and the pages together give every row once, in order.
TEST_F(DevLogReadersTest, PagesOfALongLogReadOnlyWhatTheyHold)
{
  SeedComprehensive();
  // Not a multiple of the page size: 133 pages of 3 give 399 records, and the last page holds a
  // single one.
  constexpr uint32_t kRows = 400;
  const std::string logTable = PeriodTable(DovrelSchema::kVykLog);
  Create(DovrelSchema::kVykLog, logTable);
  const std::string comprehensive = TableOf(DovrelSchema::kDataComprehensive);
  for (uint32_t i = 1; i <= kRows; ++i) {
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_dev_id, log_type, mid_nuid, level_code, "
                                 "test_atime, log_code, log_desc) values (?, 170, ?, 0, ?, ?, "
                                 "'过压保护')")
                        .Name(logTable)
                        .Value(kMidDevId)
                        .Value(kMidNuid)
                        .Value(kBgnTime + i)
                        .Value(i)));
    // Serials 1 to 5 are taken by SeedComprehensive, so these run from 6 to 405.
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, unit_nuid, "
                                 "test_atime, data_type) values (?, 458753, ?, ?, ?, 170)")
                        .Name(comprehensive)
                        .Value(kMidNuid)
                        .Value(5 + i)
                        .Value(kUnitNuid)
                        .Value(kBgnTime + i)));
  }
  // The server counts Rows_sent by session, so it has to be asked on the connection the readers
  // use.
  CMainConnect& session = *dovrel.GetDBConnect();
  constexpr uint32_t kPage = 3;
  std::vector<uint8_t> buf(451 * kPage);

  VYK90::ChlTestIdS dev;
  dev.MidDevID = kMidDevId;
  dev.MidNuid = kMidNuid;
  std::vector<uint32_t> codes;
  uint32_t lastRow = 0, allRead = 0, tables = 0;
  // 400 / 3 gives 133, so at most 134 calls are made, just enough for the whole log. The bound
  // ends the loop should `allRead` stay 0.
  for (uint32_t call = 0; call <= kRows / kPage && !allRead; ++call) {
    uint64_t used = 0;
    const uint64_t before = RowsSent(session);
    ASSERT_TRUE(DovrelQuery::GetData_DevLogByCnd(dovrel, dev, kTestId, kBgnTime, kBgnTime + kRows,
                                                 0, lastRow, buf.data(), buf.size(), 170, 0, tables,
                                                 used, allRead, lastRow));
    // The limit is 2 x 3 + 2 = 8 rows: a page and one more row from each of the two tables filled
    // above.
    EXPECT_LE(RowsSent(session) - before, 2 * kPage + 2) << "page " << call;
    for (uint64_t at = 0; at < used; at += 451) {
      VYK90::LogRecordS r;
      std::memcpy(&r, buf.data() + at, 451);
      codes.push_back(L::Get<uint32_t>(r, L::kLogCode));
    }
  }
  EXPECT_EQ(allRead, 1u);
  ASSERT_EQ(codes.size(), kRows);
  // Codes were stored as 1 to 400 in time order, so a lost, repeated or misplaced row shows at its
  // position.
  for (uint32_t i = 0; i < kRows; ++i)
    ASSERT_EQ(codes[i], i + 1);

  uint64_t used = 0;
  uint32_t next = 0;
  const uint64_t before = RowsSent(session);
  ASSERT_TRUE(
      DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), buf.size(), used, next));
  EXPECT_LE(RowsSent(session) - before, 2 * kPage + 2);
  EXPECT_EQ(used, buf.size());
  EXPECT_EQ(next, 3u);
}

// The channels of a unit of per-unit tables share its comprehensive table: a device's log gives
// each of its records once, however many channels of the unit the device has.
TEST_F(DevLogReadersTest, ChannelsOfOneUnitTableGiveItsRecordsOnce)
{
  SeedComprehensive();
  constexpr uint32_t kUnitOfThree = 0x0a0b0c0f;
  VYK90::ChlTestIdS unitChl;
  VYK90::SetChl(unitChl, 0x82, 9, kMidNuid, kUnitOfThree, 2, 1, 0, 0, 0);
  const std::string unitTable = DovrelQuery::ChlTable(unitChl, DovrelSchema::kDataComprehensive);
  Create(DovrelSchema::kDataComprehensive, unitTable);
  for (uint32_t sn = 11; sn <= 13; ++sn)
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, unit_nuid, "
                                 "data_type) values (?, 458753, ?, ?, 170)")
                        .Name(unitTable)
                        .Value(kMidNuid)
                        .Value(sn)
                        .Value(kUnitOfThree)))
        << conn.LastError();
  // Type 130 is the 0x82 given to SetChl above, so these three channel rows describe the unit
  // whose table was just filled.
  for (uint32_t phyChl : {1u, 2u, 4u})
    ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, "
                                 "chl_phyid, mid_type, chl_type) values (?, ?, 2, ?, 130, 1)")
                        .Value(kMidNuid)
                        .Value(kUnitOfThree)
                        .Value(phyChl)))
        << conn.LastError();
  // Twenty records leave room for the fault this test looks for: the unit's three records read
  // once for each of three channels, with the five seeded ones, would make 14.
  std::vector<uint8_t> buf(451 * 20);
  uint64_t used = 0;
  uint32_t next = 99;
  ASSERT_TRUE(ReadDeviceLog(buf, used, next));
  std::vector<uint32_t> serials;
  for (uint64_t at = 0; at < used; at += 451) {
    VYK90::LogRecordS r;
    std::memcpy(&r, buf.data() + at, 451);
    serials.push_back(L::Get<uint32_t>(r, L::kDataSn));
  }
  // Sorted because the order between the two tables is not what is checked here; a repeated serial
  // would still stand out.
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<uint32_t>{1, 2, 3, 4, 5, 11, 12, 13}));
  EXPECT_EQ(next, 0u);
}

// A device whose channels cannot be read has no known log: the read fails, where it answered
// with no records and true.
TEST_F(DevLogReadersTest, ADeviceWhoseChannelsDoNotReadFails)
{
  SeedComprehensive();
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, DovrelSchema::kChl)) << conn.LastError();
  std::vector<uint8_t> buf(451 * 20);
  // A nonzero start value shows that the failing read itself sets `used` to 0.
  uint64_t used = 77;
  uint32_t next = 99;
  EXPECT_FALSE(ReadDeviceLog(buf, used, next));
  EXPECT_EQ(used, 0u);
}

}  // namespace
