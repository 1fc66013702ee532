// Restore of test rows, barcodes and the backup progress on the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/store/restore_test_fixture.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

using storetest::BackupDriver;

class RestoreTestInfo : public storetest::RestoreTest {
protected:
  void SetUp() override
  {
    RestoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    steps = StepBlob().substr(4);  // the step section without its length word
    barcodes.Items.resize(1);
    std::memcpy(barcodes.Block, "BC-'1", 5);
    std::memcpy(barcodes.Block + 32, "PL-9", 4);
  }
  VYK90::ByteBlock Block(std::string& bytes)
  {
    VYK90::ByteBlock b;
    b.Attach(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    b.length = static_cast<uint32_t>(bytes.size());
    return b;
  }
  std::vector<std::string> TestRows()
  {
    return dbtest::QueryRows(
        conn,
        "select test_id, split_count, data_type, test_datasn, end_time, creator, batch, "
        "stepname, reset_step, chl_idrow, chl_idcol, mid_type from " +
            TableOf(DovrelSchema::kTestInfo) + " order by test_id, data_type");
  }

  std::string steps;
  VYK90::ChlBarcodeS barcodes;
};

TEST_F(RestoreTestInfo, ATestWithStepsImageAndBarcodeIsStoredAsTheLiveRowsAre)
{
  dbtest::LogCapture log;
  std::string image = "image bytes \x01\x02";
  VYK90::ByteBlock stepBlock = Block(steps);
  ASSERT_TRUE(DovrelStore::SaveTestInfoChlImgFromBackup(dovrel, chl, Test(7), 3, stepBlock,
                                                        Block(image), barcodes));
  EXPECT_TRUE(HasTable(TableOf(DovrelSchema::kTestInfoMemory)));
  const std::string end = std::to_string(kEndTime0);
  EXPECT_EQ(TestRows(),
            (std::vector<std::string>{"7|0|0|2500|" + end + "|o'neil|B-1|plan|3|2|4|129",
                                      "7|0|1|2500|" + end + "|NULL|NULL|NULL|0|2|4|129"}));
  // The blobs are the stored blocks (length word and bytes) that the live writers store.
  EXPECT_EQ(Column("select step_excutedata from " + TableOf(DovrelSchema::kTestInfo) +
                   " where data_type=0"),
            std::vector<std::string>{Stored(steps)});
  EXPECT_EQ(
      Column("select image_data from " + TableOf(DovrelSchema::kTestInfo) + " where data_type=0"),
      std::vector<std::string>{Stored(image)});
  EXPECT_EQ(dbtest::QueryRows(conn, "select test_id, barcode, barcode_pallet, bgn_time from " +
                                        PeriodTable(DovrelSchema::kBarcode)),
            std::vector<std::string>{"7|BC-'1|PL-9|" + std::to_string(kBgnTime)});
  // The reader of the live path gives the restored steps back.
  std::vector<uint8_t> buf(DovrelQuery::kMaxStepBytes);
  uint32_t length = 0;
  ASSERT_TRUE(DovrelQuery::GetStepExcuteInfo(dovrel, chl, 7, buf.data(), length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), length), Stored(steps));

  // A second restore of the test fails at its row and changes nothing.
  EXPECT_FALSE(DovrelStore::SaveTestInfoChlImgFromBackup(dovrel, chl, Test(7), 5, stepBlock,
                                                         Block(image), barcodes));
  EXPECT_NE(log.Text().find("CDovrel::SaveTestInfoChlImgFromBackup: mysql_stmt_execute() fail, "
                            "[1062] Duplicate entry '?' for key '?'"),
            std::string::npos);
  EXPECT_EQ(TestRows().size(), 2u);

  // Without image, with the reset-step record, and without barcodes: no barcode row.
  VYK90::ResetStepRecord reset{77, 1};
  ASSERT_TRUE(DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(8), reset, stepBlock,
                                                  VYK90::ChlBarcodeS()));
  EXPECT_EQ(TestRows().size(), 4u);
  EXPECT_EQ(Scalar("select count(*) from " + PeriodTable(DovrelSchema::kBarcode)), "1");
  EXPECT_EQ(Scalar("select reset_step from " + TableOf(DovrelSchema::kTestInfo) +
                   " where test_id=8 and data_type=0"),
            "1");
}

TEST_F(RestoreTestInfo, ARestoreRunAgainAfterItStoppedAtThePlacingRowIsMadeWhole)
{
  // The first restore stores the test row and stops at the row that places the test's data (the
  // trigger stands for a server lost at that moment).
  const std::string table = TableOf(DovrelSchema::kTestInfo);
  Create(DovrelSchema::kTestInfo, table);
  ASSERT_TRUE(Run("create trigger stop_placing before insert on " + table +
                  " for each row begin if new.data_type=1 then signal sqlstate '45000' set "
                  "message_text='server lost'; end if; end"))
      << conn.LastError();
  VYK90::ByteBlock stepBlock = Block(steps);
  const VYK90::ResetStepRecord reset{0, 2};
  EXPECT_FALSE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(7), reset, stepBlock, barcodes));
  EXPECT_EQ(TestRows().size(), 1u);
  ASSERT_TRUE(Run("drop trigger stop_placing")) << conn.LastError();

  // Run again once the server is back: the test row is this restore's own, and the rows that
  // were missing are added, so that the readers find the test's data.
  dbtest::LogCapture log;
  ASSERT_TRUE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(7), reset, stepBlock, barcodes));
  EXPECT_EQ(log.Text().find("mysql_stmt_execute() fail"), std::string::npos);
  const std::string end = std::to_string(kEndTime0);
  EXPECT_EQ(TestRows(),
            (std::vector<std::string>{"7|0|0|2500|" + end + "|o'neil|B-1|plan|2|2|4|129",
                                      "7|0|1|2500|" + end + "|NULL|NULL|NULL|0|2|4|129"}));
  EXPECT_EQ(Scalar("select count(*) from " + PeriodTable(DovrelSchema::kBarcode)), "1");
  std::vector<std::string> names;
  uint32_t count = 0;
  ASSERT_TRUE(DovrelQuery::GetData_DFTable(dovrel, chl, 7, names, count));
  EXPECT_EQ(names, std::vector<std::string>{TableOf(DovrelSchema::kDataDFBlob)});
  // A whole restore run again stands as it is; a restore of the test with other values (here
  // another reset step) is refused as before.
  EXPECT_TRUE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(7), reset, stepBlock, barcodes));
  EXPECT_EQ(Scalar("select count(*) from " + PeriodTable(DovrelSchema::kBarcode)), "1");
  EXPECT_FALSE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(7), {0, 3}, stepBlock, barcodes));
  EXPECT_NE(log.Text().find("CDovrel::SaveTestInfoFromBackup: mysql_stmt_execute() fail, [1062]"),
            std::string::npos);
  EXPECT_EQ(TestRows().size(), 2u);
}

TEST_F(RestoreTestInfo, RefusalsWriteNothing)
{
  dbtest::LogCapture log;
  // Steps of 327,676 bytes fit their stored form of 327,680 bytes; one byte more does not.
  std::string largest(327676, 's'), tooLarge(327677, 's');
  VYK90::ResetStepRecord reset;
  EXPECT_FALSE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(9), reset, Block(tooLarge), barcodes));
  EXPECT_NE(log.Text().find("CDovrel::SaveTestInfoFromBackup: 通道: "), std::string::npos);
  EXPECT_NE(log.Text().find("打包工步失败"), std::string::npos);
  EXPECT_TRUE(TestRows().empty());
  ASSERT_TRUE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(9), reset, Block(largest), barcodes));
  EXPECT_EQ(Scalar("select length(step_excutedata) from " + TableOf(DovrelSchema::kTestInfo) +
                   " where data_type=0"),
            "327680");

  // An incomplete test and a wrong mode send nothing.
  VYK90::TestInfo incomplete = Test(10);
  incomplete.startfirstStepID = 0;
  EXPECT_FALSE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, incomplete, reset, Block(steps), barcodes));
  dovrel.SetMode(DovrelContext::kModeBackup);
  EXPECT_FALSE(
      DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(11), reset, Block(steps), barcodes));
  EXPECT_NE(log.Text().find("CDovrel::SaveTestInfoFromBackup: 调用模式错误"), std::string::npos);
  EXPECT_EQ(TestRows().size(), 2u);
}

TEST_F(RestoreTestInfo, BackupProgressKeepsOneRowWithTheLastValues)
{
  Create(DovrelSchema::kBackupTestInfo, DovrelSchema::kBackupTestInfo);
  VYK90::ChlBackupTestInfo row{};
  row.chl.MidNuid = kMidNuid;
  row.chl.UnitNuid = kUnitNuid;
  row.chl.PhyChlID = 3;
  row.test_id = 7;
  row.bgn_time = 100;
  row.end_time = 200;
  row.test_datasn_backup = 10;
  row.test_datasn = 20;
  row.test_status = 1;
  ASSERT_TRUE(DovrelStore::SaveChlBackupTestInfo(dovrel, row));
  row.bgn_time = 150;
  row.end_time = 300;
  row.test_datasn_backup = 30;
  row.test_datasn = 40;
  row.test_status = 2;
  dovrel.SetMode(DovrelContext::kModeBackup);  // the backup mode writes too
  ASSERT_TRUE(DovrelStore::SaveChlBackupTestInfo(dovrel, row));
  EXPECT_EQ(dbtest::QueryRows(conn,
                              "select bgn_time, end_time, test_datasn_backup, test_datasn, "
                              "test_status from vyk902_backup_testinfo"),
            std::vector<std::string>{"100|300|30|40|2"});
  dovrel.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(DovrelStore::SaveChlBackupTestInfo(dovrel, row));
}

TEST_F(RestoreTestInfo, TheBackupDriverRestoresAWholeHistory)
{
  BackupDriver driver(dovrel);
  BackupDriver::History h;
  h.chl = chl;
  h.test = Test(7);
  h.steps = steps;
  h.recordLength = 76;
  for (uint32_t sn = 1; sn <= 2500; ++sn)
    h.records += Record(85, 7, sn, h.recordLength);
  h.composite = Record(86, 7, 2500, h.recordLength);
  Create(DovrelSchema::kBackupTestInfo, DovrelSchema::kBackupTestInfo);
  ASSERT_TRUE(driver.RestoreHistory(h, 1000));
  EXPECT_EQ(dbtest::QueryRows(conn,
                              "select test_datasn_min, test_datasn_max, test_record_count, "
                              "length(test_data) from " +
                                  TableOf(DovrelSchema::kDataDFBlob) + " order by test_datasn_min"),
            (std::vector<std::string>{"1|1000|1000|76000", "1001|2000|1000|76000",
                                      "2001|2500|500|38000"}));
  EXPECT_EQ(Column("select test_data from " + TableOf(DovrelSchema::kDataComprehensive)),
            std::vector<std::string>{h.composite});
  EXPECT_EQ(Scalar("select count(*) from vyk902_backup_testinfo"), "1");
  // The live readers find the restored test and its data, and the analysis program's refresh
  // reads the serial number and end time that the backup holds.
  uint32_t recordLength = 0;
  EXPECT_TRUE(DovrelQuery::GetTest_DFDataLen(dovrel, chl, 7, recordLength));
  bool complete = false;
  uint32_t dataSn = 0;
  uint64_t endTime = 0;
  ASSERT_TRUE(
      DovrelQuery::GetTest_OnlyTestDataSN(dovrel, chl, 7, kBgnTime, complete, dataSn, endTime));
  EXPECT_TRUE(complete);
  EXPECT_EQ(dataSn, 2500u);
  EXPECT_EQ(endTime, kEndTime0);
}

}  // namespace
