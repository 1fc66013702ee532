/*
 * Checks the step data readers on seeded test rows whose step column is rewritten between the
 * calls. One test derives record lengths from chosen variable ids, one compares the stored with
 * the re-packed form, and one covers the reserved block. Lengths and buffers are preset to marker
 * values, so the tests also show what a call leaves untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/query/reader_test_fixture.h"

namespace {

class StepReadersTest : public dbtest::ReaderTest {
protected:
  // Rewrites an existing row, so Seed has to run first; without the row the update would succeed
  // and change nothing.
  void SetSteps(const std::string& blob)
  {
    ASSERT_TRUE(Run(SqlStatement("update {} set step_excutedata=? where test_id=7")
                        .Name(TableOf(DovrelSchema::kTestInfo))
                        .Blob(blob.data(), blob.size())));
  }
  // Puts a size code into an otherwise fixed variable id: Var(3) is 0x01000001 | 0x00300000 =
  // 0x01300001.
  static uint32_t Var(uint32_t sizeCode) { return 0x01000001u | sizeCode << 20; }
};

TEST_F(StepReadersTest, RecordLengthFromTheDataVariables)
{
  Seed();
  struct Case {
    std::vector<uint32_t> vars;
    uint32_t length;
  };
  // The fourth case adds 1, 2, 8, 16, 32 and 64 bytes to the fixed 36, which makes 159. The last
  // one shows that a single code without a size voids the whole length.
  const Case cases[] = {
      {{}, 36},
      {{Var(3)}, 40},
      {{Var(3), Var(9)}, 47},
      {{Var(0), Var(1), Var(5), Var(10), Var(11), Var(12)}, 36 + 1 + 2 + 8 + 16 + 32 + 64},
      {{Var(3), Var(13)}, 0},  // a size code without a size
  };
  for (const Case& c : cases) {
    SetSteps(StepBlob(c.vars));
    EXPECT_EQ(DovrelQuery::GetTestDFRecordLen(dovrel, chl, kTestId), c.length) << c.vars.size();
  }
  chl.ChlIDAuxChlIndex = 1;
  EXPECT_EQ(DovrelQuery::GetTestDFRecordLen(dovrel, chl, kTestId), 0u);
}

TEST_F(StepReadersTest, StoredAndRepackedStepData)
{
  Seed();
  const std::string stored = StepBlob();
  std::vector<uint8_t> buf(DovrelQuery::kMaxStepBytes, 0xee);
  uint32_t len = 0;
  ASSERT_TRUE(DovrelQuery::GetStepExcuteInfo(dovrel, chl, 0, buf.data(), len));  // newest test
  ASSERT_EQ(len, stored.size());
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), stored);

  len = DovrelQuery::kMaxStepBytes;
  ASSERT_TRUE(DovrelQuery::GetStepInfo(dovrel, chl, kTestId, buf.data(), len));
  VYK90::NewStepInfo info;
  ASSERT_EQ(info.Unpack(buf.data(), len), len);
  EXPECT_EQ(info.steps.size(), 1u);
  EXPECT_EQ(DovrelQuery::GetTest_StepCount(dovrel, chl, kTestId), 1u);
  // Ten bytes are too few for the packed list, so Pack yields 0, which becomes both the length and
  // the failure.
  len = 10;
  EXPECT_FALSE(DovrelQuery::GetStepInfo(dovrel, chl, kTestId, buf.data(), len));
  EXPECT_EQ(len, 0u);

  // Without step data: the stored value is empty, the list untouched, no steps.
  ASSERT_TRUE(Run("update " + TableOf(DovrelSchema::kTestInfo) + " set step_excutedata=NULL"));
  len = 5;
  buf[0] = 0xee;
  ASSERT_TRUE(DovrelQuery::GetStepExcuteInfo(dovrel, chl, kTestId, buf.data(), len));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(buf[0], 0xee);
  // The unchanged 77 is how a caller sees that there was no list to pack.
  len = 77;
  EXPECT_TRUE(DovrelQuery::GetStepInfo(dovrel, chl, kTestId, buf.data(), len));
  EXPECT_EQ(len, 77u);
  EXPECT_EQ(DovrelQuery::GetTest_StepCount(dovrel, chl, kTestId), 0u);

  // A value above the largest step block is refused.
  const std::string huge(DovrelQuery::kMaxStepBytes + 1, 'x');
  SetSteps(huge);
  // The size is checked before the length is assigned, so the refused value leaves the 3 in place.
  len = 3;
  EXPECT_FALSE(DovrelQuery::GetStepExcuteInfo(dovrel, chl, kTestId, buf.data(), len));
  EXPECT_EQ(len, 3u);
}

TEST_F(StepReadersTest, ReservedBlock)
{
  Seed();
  const std::string table = TableOf(DovrelSchema::kTestInfo);
  std::vector<uint8_t> buf(300, 0);
  uint32_t len = 9;
  EXPECT_FALSE(DovrelQuery::GetTestReserved1_Data(dovrel, chl, kTestId, buf.data(), len));  // NULL
  EXPECT_EQ(len, 0u);
  // 255 bytes is the longest block the reader accepts.
  const std::string block(255, 'r');
  ASSERT_TRUE(Run(SqlStatement("update {} set reserved1_data=? where test_id=7")
                      .Name(table)
                      .Blob(block.data(), block.size())));
  ASSERT_TRUE(DovrelQuery::GetTestReserved1_Data(dovrel, chl, kTestId, buf.data(), len));
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), block);
}

}  // namespace
