/*
 * Runs the start-backup reader against a real table and unpacks the bytes it delivers. The fixture
 * creates the channel's backup table and stores three tests with the ids 5, 7 and 9, alike except
 * for id and begin time. The test reads up to id 8, takes the first entry apart part by part, and
 * then repeats the read with a buffer that is one byte too small.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "records/barcode.h"
#include "records/step_info.h"
#include "dblib/query/reader_test_fixture.h"

namespace {

class StartBackupTest : public dbtest::ReaderTest {
protected:
  void SetUp() override
  {
    ReaderTest::SetUp();
    // A skip or fatal failure raised in the base set-up only leaves that function, so it has to be
    // checked here before the tables are touched.
    if (IsSkipped() || HasFatalFailure())
      return;
    table = TableOf(DovrelSchema::kBackMidTestInfo);
    Create(DovrelSchema::kBackMidTestInfo, table);
    for (uint32_t testId : {5u, 7u, 9u}) {
      const std::string steps = StepBlob();
      ASSERT_TRUE(
          Run(SqlStatement("insert into {} (mid_nuid, mid_type, mid_dev_id, unit_nuid, "
                           "unit_id, chl_phyid, test_id, creator, barcode, "
                           "barcode_pallet, bgn_time, startfirstStepID, step_excutedata) "
                           "values (?, 129, 9, ?, 1, 3, ?, 'maker', 'BC-1', 'PL-2', ?, 1, ?)")
                  .Name(table)
                  .Value(kMidNuid)
                  .Value(kUnitNuid)
                  .Value(testId)
                  .Value(kBgnTime + testId)
                  .Blob(steps.data(), steps.size())));
    }
  }

  std::string table;
};

TEST_F(StartBackupTest, EachTestUpToTheHighestIdComesWhole)
{
  std::vector<uint8_t> buf(1 << 20);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetStartBackupTestInfo(dovrel, 8, chl, buf.data(),
                                                  static_cast<uint32_t>(buf.size()), used));
  // Test information, step list and barcode block of one test.
  VYK90::TestInfo test;
  std::string message;
  ASSERT_EQ(test.Decode(buf.data(), used, message), VYK90::TestInfo::kSize) << message;
  EXPECT_EQ(test.test_id, 5u);
  EXPECT_STREQ(test.creator, "maker");
  EXPECT_EQ(test.bgn_time, kBgnTime + 5);
  EXPECT_EQ(test.mid_nuid, kMidNuid);
  VYK90::NewStepInfo steps;
  const uint32_t stepSize =
      steps.Unpack(buf.data() + VYK90::TestInfo::kSize, used - VYK90::TestInfo::kSize);
  ASSERT_GT(stepSize, 0u);
  EXPECT_EQ(steps.steps.size(), 1u);
  VYK90::ChlBarcodeS barcodes;
  const uint32_t first = VYK90::TestInfo::kSize + stepSize;
  ASSERT_GT(barcodes.Unpack(buf.data() + first, used - first, message), 0u) << message;
  EXPECT_STREQ(reinterpret_cast<const char*>(barcodes.Block), "BC-1");
  // Ids 5 and 7 are within the limit of 8 and 9 is not. Both entries have the same size, so the
  // total is twice the first one.
  EXPECT_EQ(used, 2 * (first + VYK90::ChlBarcodeS::kHeadSize));

  // A buffer one byte short of two tests takes the first only.
  ASSERT_TRUE(DovrelQuery::GetStartBackupTestInfo(dovrel, 8, chl, buf.data(), used - 1, used));
  // An entry that does not fit ends the read with true, and the length stays at the end of the
  // last whole entry.
  EXPECT_EQ(used, first + VYK90::ChlBarcodeS::kHeadSize);
}

}  // namespace
