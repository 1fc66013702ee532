#include <gtest/gtest.h>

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
};

TEST_F(DevLogReadersTest, ComprehensiveLogRecordsPageBySerialNumber)
{
  SeedComprehensive();
  VYK90::ChlTestIdS dev;
  dev.MidDevID = kMidDevId;
  dev.DevType = 0x81;
  dev.ChlIDRow = 2;
  std::vector<uint8_t> buf(451 * 3);
  uint64_t used = 0;
  uint32_t next = 99;
  ASSERT_TRUE(
      DovrelQuery::GetData_DevLog(dovrel, dev, 0, 0, 0, 0, buf.data(), buf.size(), used, next));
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
  EXPECT_EQ(L::Get<uint32_t>(r, L::kStepSec), 3u);
  EXPECT_EQ(L::Get<uint32_t>(r, L::kStepNsec), 123000u);
  EXPECT_EQ(L::Get<uint8_t>(r, L::kRow), 2u);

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
  uint32_t tables = 9, allRead = 9, lastRow = 9;
  uint64_t used = 9;
  ASSERT_TRUE(DovrelQuery::GetData_DevLogByCnd(dovrel, any, 0, kBgnTime, kBgnTime + 1, 0, 0,
                                               buf.data(), buf.size(), 170, 0, tables, used,
                                               allRead, lastRow));
  EXPECT_EQ(allRead, 1u);
  EXPECT_EQ(used, 0u);
  EXPECT_FALSE(DovrelQuery::GetData_DevLogByCnd(dovrel, any, 0, 0, 0, 0, 0, buf.data(), 450, 170, 0,
                                                tables, used, allRead, lastRow));
}

}  // namespace
