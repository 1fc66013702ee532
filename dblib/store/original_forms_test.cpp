// The original argument forms of the restore slots on the test server: what each takes from what
// it carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/store/original_forms.h"
#include "dblib/store/restore_test_fixture.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

class OriginalForms : public storetest::RestoreTest {
protected:
  // Tests 7 and 8 restored with steps whose records carry one 4-byte variable (40 bytes each).
  void RestoreTests()
  {
    std::string steps = StepBlob({0x01400001u}).substr(4);
    VYK90::ByteBlock block;
    block.Attach(reinterpret_cast<uint8_t*>(steps.data()), static_cast<uint32_t>(steps.size()));
    block.length = static_cast<uint32_t>(steps.size());
    for (uint32_t test : {7u, 8u})
      ASSERT_TRUE(DovrelStore::SaveTestInfoFromBackup(dovrel, chl, Test(test), block,
                                                      VYK90::ChlBarcodeS()));
    ASSERT_EQ(DovrelQuery::GetTestDFRecordLen(dovrel, chl, 7), kRecordLen);
  }
  std::vector<std::string> BlobRows(const char* base)
  {
    return dbtest::QueryRows(conn,
                             "select chltest_uid, test_datasn_min, test_datasn_max, "
                             "test_record_count from " +
                                 TableOf(base) + " order by chltest_uid, test_datasn_min");
  }
};

TEST_F(OriginalForms, DetailAndCompositeRecordsAreStoredOnlyUnderTheirOwnTest)
{
  RestoreTests();
  dbtest::LogCapture log;
  std::string test7, test8;
  for (uint32_t sn = 1; sn <= 5; ++sn) {
    test7 += Record(85, 7, sn, kRecordLen);
    test8 += Record(85, 8, sn, kRecordLen);
  }
  const std::string both = test7 + test8;
  const auto* bytes = reinterpret_cast<const uint8_t*>(both.data());
  // The records of test 8 after those of test 7 are not stored as test 7's: nothing is stored.
  EXPECT_FALSE(
      DovrelStore::SaveDFFromBackup(dovrel, chl, bytes, static_cast<uint32_t>(both.size())));
  EXPECT_NE(
      log.Text().find("CDovrel::SaveDFFromBackup: 第 6 条记录属于测试 8, 第一条记录属于测试 7"),
      std::string::npos);
  EXPECT_FALSE(
      DovrelStore::SaveCompDataFromBackup(dovrel, chl, bytes, static_cast<uint32_t>(both.size())));
  EXPECT_TRUE(BlobRows(DovrelSchema::kDataDFBlob).empty());
  // Each test's records on their own are stored under it; with a cut record after them the
  // call is refused and stores none of them.
  for (const std::string* records : {&test7, &test8}) {
    const std::string cut = *records + records->substr(0, 20);
    for (const std::string* sent : {&cut, records})
      ASSERT_EQ(
          DovrelStore::SaveDFFromBackup(dovrel, chl, reinterpret_cast<const uint8_t*>(sent->data()),
                                        static_cast<uint32_t>(sent->size())),
          sent == records);
  }
  EXPECT_EQ(BlobRows(DovrelSchema::kDataDFBlob), (std::vector<std::string>{"7|1|5|5", "8|1|5|5"}));
}

// Slot 168's list form: the started tests of the request's channel up to its test id, all of
// them or none; a channel whose backups do not fit the room the form reads them into is refused,
// where a list of the first ones would pass for all.
TEST_F(OriginalForms, TheStartBackupListIsWholeOrRefused)
{
  dbtest::LogCapture log;
  const std::string backups = TableOf(DovrelSchema::kBackMidTestInfo);
  Create(DovrelSchema::kBackMidTestInfo, backups);
  // A step list of 30,000 variable ids unpacks to some 240 kB each: 18 of them are past 4 MiB.
  VYK90::NewStepInfo big;
  big.steps.resize(1);
  big.steps[0].stepNo = 1;
  big.steps[0].stepType = 1;
  for (uint32_t id = 0; id < 30000; ++id)
    big.varIds.push_back({0x01400001u, {}});
  const std::string stored = DovrelQuery::PackStoredSteps(big);
  ASSERT_FALSE(stored.empty());
  for (uint32_t testId = 1; testId <= 18; ++testId)
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, mid_type, mid_dev_id, unit_nuid, "
                                 "unit_id, chl_phyid, test_id, creator, bgn_time, "
                                 "step_excutedata) values (?, 129, 9, ?, 1, 3, ?, 'maker', 0, ?)")
                        .Name(backups)
                        .Value(kMidNuid)
                        .Value(kUnitNuid)
                        .Value(testId)
                        .Blob(stored.data(), stored.size())))
        << conn.LastError();
  auto list = [&](uint32_t highest) {
    std::vector<VYK90::TestInfo> tests(1);
    tests[0].mid_type = chl.DevType;
    tests[0].mid_nuid = kMidNuid;
    tests[0].unit_nuid = kUnitNuid;
    tests[0].unit_id = 1;
    tests[0].chl_phyid = 3;
    tests[0].test_id = highest;
    const bool ok = DovrelStore::GetStartBackupTestInfo(dovrel, tests);
    return std::pair{ok, tests.size()};
  };
  EXPECT_EQ(list(3), (std::pair{true, size_t{3}}));
  EXPECT_FALSE(list(18).first);
  EXPECT_NE(log.Text().find("CDovrel::GetStartBackupTestInfo: 通道: "), std::string::npos);
  EXPECT_NE(log.Text().find("启动备份未能全部放入 4194304 字节的缓冲区"), std::string::npos);
}

}  // namespace
