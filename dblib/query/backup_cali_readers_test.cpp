#include <gtest/gtest.h>

#include <cstring>

#include "dblib/query/reader_test_fixture.h"

namespace {

// The records are packed: their fields are compared as copies, never bound to references.
template <class T>
T Copy(T value)
{
  return value;
}

class BackupCaliTest : public dbtest::ReaderTest {
protected:
  void SetUp() override
  {
    ReaderTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    Create(DovrelSchema::kBackupTestInfo, DovrelSchema::kBackupTestInfo);
    Create(DovrelSchema::kDevCali, DovrelSchema::kDevCali);
    ASSERT_TRUE(
        Run("insert into vyk902_backup_testinfo (mid_nuid, unit_nuid, chl_phyid, test_id, "
            "test_datasn_backup, test_datasn, bgn_time, end_time, test_status) values "
            "(1, 100, 3, 5, 10, 20, 1000, 2000, 1), (1, 100, 3, 7, 30, 40, 3000, 4000, 2), "
            "(1, 100, 4, 6, 1, 2, 5000, 6000, 3), (1, 200, 3, 9, 1, 2, 7000, 8000, 4)"));
    ASSERT_TRUE(
        Run("insert into vyk902_dev_cali (dev_id, unit_id, chl_idrow, chl_idcol, unit_nuid, "
            "chl_phyid, cali_atime, cali_mode, cali_datalen, cali_data, cc_range1_time, "
            "dv_range4_time) values (9, 1, 2, 3, 100, 3, 555, 1, 6, 'abcdef', 11, 44), "
            "(9, 1, 2, 3, 100, 3, 777, 2, 4, 'wxyz', 12, 45), "
            "(8, 2, 0, 0, 200, 5, 999, 1, 3, 'ab', 13, 46)"));
  }

  static uint32_t U32(const std::vector<uint8_t>& b, size_t at)
  {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(BackupCaliTest, BackupRowsOfAChannelAndOfATimeWindow)
{
  dovrel.SetMode(DovrelContext::kModeBackup);
  VYK90::ChlBackupTestInfo row;
  row.Clear();
  row.chl.UnitNuid = 100;
  row.chl.PhyChlID = 3;
  ASSERT_TRUE(DovrelQuery::GetChlBackupMaxTestInfo(dovrel, row));
  EXPECT_EQ(Copy(row.test_id), 7u);
  EXPECT_EQ(Copy(row.test_datasn_backup), 30u);
  EXPECT_EQ(Copy(row.end_time), 4000u);
  EXPECT_EQ(Copy(row.test_status), 2u);
  row.chl.PhyChlID = 9;
  row.test_status = 77;
  ASSERT_TRUE(DovrelQuery::GetChlBackupMaxTestInfo(dovrel, row));
  EXPECT_EQ(Copy(row.test_id), 0u);
  EXPECT_EQ(Copy(row.test_status), 77u);

  // Channel 0 ignores the test id: every row of the unit, newest test first, 45 bytes each.
  std::vector<uint8_t> buf(2 + 3 * 45);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetChlBackupTestInfo(dovrel, 100, 0, 7u, buf.data(), 2 + 3 * 45, used));
  ASSERT_EQ(used, 2u + 3 * 45);
  EXPECT_EQ(buf[0], 3u);
  EXPECT_EQ(U32(buf, 2 + 16), 7u);   // test id of the first record
  EXPECT_EQ(U32(buf, 2 + 7), 100u);  // the caller's unit NUID
  EXPECT_EQ(buf[2 + 45 + 44], 3u);   // status of the second record (test 6)
  ASSERT_TRUE(DovrelQuery::GetChlBackupTestInfo(dovrel, 100, 3, 5u, buf.data(), 2 + 3 * 45, used));
  EXPECT_EQ(used, 2u + 45);
  ASSERT_TRUE(DovrelQuery::GetChlBackupTestInfo(dovrel, 100, 0, 0u, buf.data(), 2 + 2 * 45, used));
  EXPECT_EQ(used, 0u);  // too short for the list: nothing written, still true

  // By time, unit 0: rows of every unit, each carrying unit NUID 0 and the caller's channel.
  ASSERT_TRUE(DovrelQuery::GetChlBackupTestInfo(dovrel, 0, 3, uint64_t{3000}, uint64_t{7000},
                                                buf.data(), 2 + 3 * 45, used));
  ASSERT_EQ(used, 2u + 3 * 45);
  EXPECT_EQ(U32(buf, 2 + 16), 9u);
  EXPECT_EQ(U32(buf, 2 + 7), 0u);
  EXPECT_EQ(buf[2 + 12], 3u);

  dovrel.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(DovrelQuery::GetChlBackupMaxTestInfo(dovrel, row));
}

TEST_F(BackupCaliTest, MoreBackupRowsThanAListCountsAreRefusedNotMiscounted)
{
  dovrel.SetMode(DovrelContext::kModeBackup);
  dbtest::LogCapture log;
  // A station that has backed up 65,535 tests of a unit: the list counts every one of them.
  ASSERT_TRUE(
      Run("insert into vyk902_backup_testinfo (mid_nuid, unit_nuid, chl_phyid, test_id, "
          "bgn_time, test_status) select 1, 300, 1 + seq % 16, seq, 10000 + seq, 2 from "
          "seq_1_to_65535"))
      << conn.LastError();
  std::vector<uint8_t> buf(2 + 45 * 65536);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetChlBackupTestInfo(dovrel, 300, 0, 0u, buf.data(),
                                                static_cast<uint32_t>(buf.size()), used));
  ASSERT_EQ(used, 2u + 45 * 65535);
  EXPECT_EQ(buf[0] | buf[1] << 8, 65535);
  EXPECT_EQ(U32(buf, 2 + 16), 65535u);  // newest test first
  // One test more does not fit the list's 16-bit count: refused, rather than a list that says
  // it holds no record.
  ASSERT_TRUE(
      Run("insert into vyk902_backup_testinfo (mid_nuid, unit_nuid, chl_phyid, test_id, "
          "bgn_time) values (1, 300, 1, 65536, 80000)"));
  EXPECT_FALSE(DovrelQuery::GetChlBackupTestInfo(dovrel, 300, 0, 0u, buf.data(),
                                                 static_cast<uint32_t>(buf.size()), used));
  EXPECT_EQ(used, 0u);
  EXPECT_FALSE(DovrelQuery::GetChlBackupTestInfo(dovrel, 0, 0, uint64_t{0}, uint64_t{1} << 40,
                                                 buf.data(), static_cast<uint32_t>(buf.size()),
                                                 used));
  EXPECT_EQ(used, 0u);
  EXPECT_NE(log.Text().find("CDovrel::GetChlBackupTestInfo: 备份记录超过 65535 条"),
            std::string::npos);
}

TEST_F(BackupCaliTest, CalibrationDataAppendsOnlyWhatFitsWithRoomToSpare)
{
  uint64_t times[16];
  std::vector<uint8_t> buf(16, 0);
  uint32_t used = 99;
  ASSERT_TRUE(DovrelQuery::GetChlCaliData(dovrel, 100, 3, 1, times, buf.data(), 7, used));
  EXPECT_EQ(used, 6u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 6), "abcdef");
  EXPECT_EQ(times[0], 11u);
  EXPECT_EQ(times[15], 44u);
  // Exactly cali_datalen free bytes: nothing appended, still true, the row's times.
  ASSERT_TRUE(DovrelQuery::GetChlCaliData(dovrel, 100, 3, 1, times, buf.data(), 6, used));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(times[15], 44u);
  // A stored value shorter than its declared length gives the bytes it has.
  ASSERT_TRUE(DovrelQuery::GetChlCaliData(dovrel, 200, 5, 1, times, buf.data(), 16, used));
  EXPECT_EQ(used, 2u);
  // No row: zero times.
  ASSERT_TRUE(DovrelQuery::GetChlCaliData(dovrel, 300, 5, 0, times, buf.data(), 16, used));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(times[0], 0u);
  EXPECT_FALSE(DovrelQuery::GetChlCaliData(dovrel, 0, 5, 0, times, buf.data(), 16, used));
}

TEST_F(BackupCaliTest, CalibrationRecordsByFilterAreWholeRecordsOf25Bytes)
{
  std::vector<uint8_t> buf(100);
  uint32_t used = 0;
  VYK90::ChlTestIdS any;
  ASSERT_TRUE(DovrelQuery::GetChlCaliInfo(dovrel, any, 0, 0, 0, buf.data(), 100, used));
  EXPECT_EQ(used, 75u);
  VYK90::ChlTestIdS one;
  one.MidDevID = 9;
  one.PhyChlID = 3;
  ASSERT_TRUE(DovrelQuery::GetChlCaliInfo(dovrel, one, 2, 500, 0, buf.data(), 100,
                                          used));  // only a start time
  ASSERT_EQ(used, 25u);
  EXPECT_EQ(U32(buf, 0), 9u);
  EXPECT_EQ(buf[4], 1u);
  EXPECT_EQ(U32(buf, 7), 100u);
  uint64_t atime;
  std::memcpy(&atime, buf.data() + 12, 8);
  EXPECT_EQ(atime, 777u);
  EXPECT_EQ(buf[20], 2u);
  EXPECT_EQ(U32(buf, 21), 4u);
  ASSERT_TRUE(DovrelQuery::GetChlCaliInfo(dovrel, one, 0, 600, 800, buf.data(), 100, used));
  EXPECT_EQ(used, 25u);
  // A buffer with room for two records takes two.
  ASSERT_TRUE(DovrelQuery::GetChlCaliInfo(dovrel, any, 0, 0, 0, buf.data(), 74, used));
  EXPECT_EQ(used, 50u);
  dovrel.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(DovrelQuery::GetChlCaliInfo(dovrel, any, 0, 0, 0, buf.data(), 100, used));
}

}  // namespace
