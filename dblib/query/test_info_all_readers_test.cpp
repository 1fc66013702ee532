/*
 * Checks the form of GetTest_TestInfoAll that fills a test buffer and a step buffer side by side.
 * Seeded tests are read back, decoded and measured, which pins the order, the exclusive id bound
 * and the rule that a test is written only together with its steps.
 */
#include <gtest/gtest.h>

#include "records/step_info.h"
#include "dblib/query/reader_test_fixture.h"

namespace {

using TestInfoAllStepsTest = dbtest::ReaderTest;

TEST_F(TestInfoAllStepsTest, TestsAboveAnIdComeWithTheirStepsNewestFirst)
{
  Seed();
  std::vector<uint8_t> tests(4096), steps(4096);
  uint32_t testLen = 0, stepLen = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, tests.data(), steps.data(), 4096, 0,
                                               testLen, stepLen));
  ASSERT_EQ(testLen, 2 * VYK90::TestInfo::kSize);
  VYK90::TestInfo first;
  std::string message;
  ASSERT_GT(first.Decode(tests.data(), testLen, message), 0u);
  EXPECT_EQ(first.test_id, kTestId);
  VYK90::NewStepInfo list;
  const uint32_t one = list.Unpack(steps.data(), stepLen);
  ASSERT_GT(one, 0u);
  EXPECT_EQ(list.steps.size(), 1u);
  // Both seeded tests pack to the same step size, so `one` also serves below as the exact room a
  // single test needs.
  EXPECT_EQ(stepLen, 2 * one);

  // The id is an exclusive lower bound; a buffer too small for a test and its steps takes none.
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, tests.data(), steps.data(), 4096,
                                               kOldTestId, testLen, stepLen));
  EXPECT_EQ(testLen, VYK90::TestInfo::kSize);
  // One byte less than a step list needs: the newest test does not fit, so both lengths stay 0
  // while the call still succeeds.
  ASSERT_TRUE(DovrelQuery::GetTest_TestInfoAll(dovrel, chl, tests.data(), steps.data(), one - 1, 0,
                                               testLen, stepLen));
  EXPECT_EQ(testLen, 0u);
  EXPECT_EQ(stepLen, 0u);
}

}  // namespace
