/*
 * Runs the comprehensive-data readers against a table whose seeded rows follow from their serial,
 * so the expected bytes, times and last serials can be worked out by hand. The fixture fills the
 * table before each test, and the tests read it as raw data in a buffer, as record heads from
 * newest to oldest, and as a list with data blocks. The status test adds a row of its own, since
 * its reader also selects on the unit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "records/data_record.h"
#include "dblib/core/test_schema.h"
#include "dblib/query/reader_test_fixture.h"

namespace {

constexpr uint32_t kKey = 458753;
constexpr uint32_t kKind = 108;
// As a start serial this asks for the newest record alone, without a lower bound.
constexpr uint64_t kNewest = std::numeric_limits<uint64_t>::max();

class CompositeDataTest : public dbtest::ReaderTest {
protected:
  // Records of kind 108 with serials 1 to 120, data "d<serial>" (4 bytes, the serial as text
  // padded with '-'), step id serial % 200, step type 2, step time serial seconds + 5 µs.
  void SetUp() override
  {
    ReaderTest::SetUp();
    // A skip or fatal failure inside the base SetUp ends only that function, so it has to be
    // checked here before the table is created.
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::string table = TableOf(DovrelSchema::kDataComprehensive);
    Create(DovrelSchema::kDataComprehensive, table);
    std::string values;
    for (uint32_t sn = 1; sn <= 120; ++sn) {
      values += (sn == 1 ? "" : ", ") + std::string("(") + std::to_string(kMidNuid) + ", " +
                std::to_string(kKey) + ", " + std::to_string(sn) + ", " + std::to_string(sn) +
                ", 2, " + std::to_string(sn * 1000000ull + 5) + ", 4, '" + Data(sn) + "', 108)";
    }
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, step_id, "
                                 "step_type, test_time, test_len, test_data, data_type) values " +
                                 values)
                        .Name(table)));
  }
  static std::string Data(uint32_t sn)
  {
    std::string d = "d" + std::to_string(sn);
    d.resize(4, '-');
    return d;
  }
};

TEST_F(CompositeDataTest, BufferFormStartsAtTheRequestedSerial)
{
  std::vector<uint8_t> buf(400);
  // length goes in as the size of one record and comes back as the bytes written, so it is set to
  // 4 again before each valid call.
  uint64_t length = 4, last = 0;
  ASSERT_TRUE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, kNewest, uint64_t{400}, kKind,
                                             buf.data(), length, last));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(last, 120u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "d120");
  length = 4;
  // Start serial 0 takes the >= query, and 40 / 4 = 10 records fit, so serials 1 to 10 fill the
  // buffer.
  ASSERT_TRUE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, uint64_t{0}, uint64_t{40}, kKind,
                                             buf.data(), length, last));
  EXPECT_EQ(length, 40u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 8), "d1--d2--");
  length = 4;
  // A start other than 0 and kNewest is exclusive: after serial 5 come 6 to 15, again ten records.
  ASSERT_TRUE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, uint64_t{5}, uint64_t{40}, kKind,
                                             buf.data(), length, last));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "d6--");
  EXPECT_EQ(last, 15u);
  length = 0;  // a record length of 0 is no valid call
  EXPECT_FALSE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, uint64_t{0}, uint64_t{40}, kKind,
                                              buf.data(), length, last));
}

TEST_F(CompositeDataTest, HeadsNewestFirstBelowTheUpperSerial)
{
  std::vector<uint8_t> buf(400, 0xEE);
  uint64_t used = 0, last = 0;
  // 400 bytes hold 400 / 40 = 10 heads, and the upper serial is excluded, so they run from 99 down
  // to 90.
  ASSERT_TRUE(DovrelQuery::GetData_CompositeDesc(dovrel, chl, kKey, 100, 400, kKind, buf.data(),
                                                 used, last));
  ASSERT_EQ(used, 400u);
  EXPECT_EQ(last, 90u);
  VYK90::DfFixed9022 head;
  std::memcpy(&head, buf.data(), sizeof head);
  EXPECT_EQ(head.Kind, kKind);
  EXPECT_EQ(head.DataSN, 99u);
  EXPECT_EQ(head.TestID, kKey);
  EXPECT_EQ(head.StepID, 99u);
  // Step time 99000005 µs splits into 99 whole seconds and the remaining 5 µs, given as 5000 ns.
  EXPECT_EQ(head.Words[0], 99u);
  EXPECT_EQ(head.Words[1], 5000u);
  EXPECT_EQ(buf[36], 0xEE);  // bytes outside the head's fields stay
  // An upper serial of 0 means no bound and returns one head, the newest, although ten would fit.
  ASSERT_TRUE(
      DovrelQuery::GetData_CompositeDesc(dovrel, chl, kKey, 0, 400, kKind, buf.data(), used, last));
  EXPECT_EQ(used, 40u);
  EXPECT_EQ(last, 120u);
}

TEST_F(CompositeDataTest, ListFormHangsDataBlocksThatItsReleaseGivesBack)
{
  std::vector<VYK90::ChlPos>* list = nullptr;
  // In the list form the start is inclusive and 3 is a record count: serials 10, 11 and 12.
  ASSERT_TRUE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, uint64_t{10}, 3u, kKind, &list));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].fixed.DataSN, 10u);
  ASSERT_NE((*list)[2].block, nullptr);
  EXPECT_EQ((*list)[2].block->length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*list)[2].block->data), 4), "d12-");
  // The caller owns the list and its blocks; the release takes the pointer's address so that it
  // can set it to null.
  dovrel.ReleaseCompositeList(&list);
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(DovrelQuery::GetData_Composite(dovrel, chl, kKey, uint64_t{10}, 0u, kKind, &list));
  EXPECT_FALSE(DovrelQuery::GetData_Composite(dovrel, chl, 0, uint64_t{10}, 3u, kKind, &list));
}

// Slot 87: the status record of one test of the unit, as a 40-byte record head; a buffer too
// small for one head and a mode other than 1, 2 or 4 are refused.
TEST_F(CompositeDataTest, ChannelStatusReadsTheStatusRowOfTheTest)
{
  const std::string table = TableOf(DovrelSchema::kDataComprehensive);
  ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, unit_nuid, "
                               "step_id, step_type, test_time, test_atime, data_type) values "
                               "(?, ?, 42, ?, 5, 2, 3000005, 9, 108)")
                      .Name(table)
                      .Value(kMidNuid)
                      .Value(kTestId)
                      .Value(kUnitNuid)));
  uint8_t buf[64];
  uint32_t out = 0;
  ASSERT_TRUE(DovrelQuery::GetData_ChlStatus(dovrel, chl, kTestId, buf, sizeof buf, out));
  ASSERT_EQ(out, 40u);
  VYK90::DfFixed9022 head;
  std::memcpy(&head, buf, sizeof head);
  EXPECT_EQ(+head.Kind, 108);
  EXPECT_EQ(+head.TestID, kTestId);
  EXPECT_EQ(+head.DataSN, 42u);
  EXPECT_EQ(+head.StepID, 5);
  EXPECT_EQ(+head.StepType, 2);
  EXPECT_EQ(+head.Words[0], 3u);
  EXPECT_EQ(+head.Words[1], 5000u);

  // Another test has no status row: true, nothing written.
  ASSERT_TRUE(DovrelQuery::GetData_ChlStatus(dovrel, chl, kOldTestId, buf, sizeof buf, out));
  EXPECT_EQ(out, 0u);
  // One byte less than a head fails after the row is found, with out still at 0.
  EXPECT_FALSE(DovrelQuery::GetData_ChlStatus(dovrel, chl, kTestId, buf, 39, out));
  EXPECT_EQ(out, 0u);

  dbtest::LogCapture log;
  dovrel.SetMode(DovrelContext::kModeBackup);
  // The row exists and the buffer is large enough, so the refusal comes from the mode gate, which
  // must also log it.
  EXPECT_FALSE(DovrelQuery::GetData_ChlStatus(dovrel, chl, kTestId, buf, sizeof buf, out));
  EXPECT_FALSE(log.Text().empty());
}

}  // namespace
