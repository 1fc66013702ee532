#include <gtest/gtest.h>

#include <string>

#include "dblib/query/reader_test_fixture.h"

namespace {

class RecentTestReadersTest : public dbtest::ReaderTest {
protected:
  struct Recent {
    bool result = false;
    uint32_t testId = 0;
    uint32_t sn = 0;
    uint64_t bgn = 0;
    uint64_t end = 0;
    bool found = false;
  };
  Recent Newest()
  {
    Recent r;
    r.result = DovrelQuery::GetChlRecentTest(dovrel, chl, r.testId, r.sn, r.bgn, r.end, r.found);
    return r;
  }
  Recent BeforeNewest()
  {
    Recent r;
    r.result =
        DovrelQuery::GetChlRecentLast2Test(dovrel, chl, r.testId, r.sn, r.bgn, r.end, r.found);
    return r;
  }
  bool ImageFlag(size_t imageBytes, bool& hasImage)
  {
    std::string image(4, '\0');
    const auto n = static_cast<uint32_t>(imageBytes);
    std::memcpy(image.data(), &n, 4);
    image.append(imageBytes, 'i');
    EXPECT_TRUE(Run(SqlStatement("update {} set image_data=? where test_id=5")
                        .Name(TableOf(DovrelSchema::kTestInfo))
                        .Blob(image.data(), image.size())));
    Recent r;
    return DovrelQuery::GetChlLast2TestImage(dovrel, chl, r.testId, r.sn, r.bgn, r.end, r.found,
                                             hasImage);
  }
};

TEST_F(RecentTestReadersTest, NewestTestMergesRunningAndFinishedTables)
{
  Seed();
  // Same newest test in both tables, the running one ahead: its serial and end time, the
  // finished table's start time.
  Recent r = Newest();
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.testId, kTestId);
  EXPECT_EQ(r.sn, 5000u);
  EXPECT_EQ(r.bgn, kBgnTime);
  EXPECT_EQ(r.end, kEndRunningData);

  // A running test the finished table does not know yet: the finished table's values.
  const std::string mem = TableOf(DovrelSchema::kTestInfoMemory);
  ASSERT_TRUE(Run("update " + mem + " set test_id=8"));
  r = Newest();
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.testId, kTestId);
  EXPECT_EQ(r.sn, 200u);
  EXPECT_EQ(r.end, kEndSplit3);

  // The test before the newest has no data rows: it ends at its start.
  r = BeforeNewest();
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.testId, kOldTestId);
  EXPECT_EQ(r.sn, 90u);
  EXPECT_EQ(r.end, kBgnTime);
}

TEST_F(RecentTestReadersTest, OneTestHasNoTestBeforeIt)
{
  Seed();
  ASSERT_TRUE(Run("delete from " + TableOf(DovrelSchema::kTestInfo) + " where test_id=5"));
  const Recent r = BeforeNewest();
  EXPECT_EQ(r.testId, 0u);
  EXPECT_EQ(r.bgn, 0u);
  EXPECT_EQ(r.end, 0u);
}

TEST_F(RecentTestReadersTest, ImageFlagAbove1024Bytes)
{
  Seed();
  bool hasImage = true;
  ASSERT_TRUE(ImageFlag(1024, hasImage));
  EXPECT_FALSE(hasImage);
  ASSERT_TRUE(ImageFlag(1025, hasImage));
  EXPECT_TRUE(hasImage);
}

TEST_F(RecentTestReadersTest, ContinuableTest)
{
  Seed();
  VYK90::TestInfo test;
  bool found = false;
  bool hasImage = true;
  // Without bounds the newest test (7) is never a candidate: test 5 is taken.
  ASSERT_TRUE(DovrelQuery::GetChlRecentLastCanContinueTest(dovrel, chl, test, 0, nullptr, nullptr,
                                                           found, hasImage));
  EXPECT_TRUE(found);
  EXPECT_FALSE(hasImage);
  EXPECT_EQ(test.test_id, kOldTestId);
  EXPECT_EQ(test.test_datasn, 90u);
  EXPECT_EQ(std::string(test.creator), "old");

  // With a bound the newest test may be taken.
  const uint64_t from = kBgnTime;
  VYK90::TestInfo bounded;
  ASSERT_TRUE(DovrelQuery::GetChlRecentLastCanContinueTest(dovrel, chl, bounded, 0, &from, nullptr,
                                                           found, hasImage));
  EXPECT_EQ(bounded.test_id, kTestId);
  // A newer test whose step data does not decode is passed over: the older one is found, and
  // that is a success.
  const std::string broken("\x03\0\0\0abc", 7);
  ASSERT_TRUE(Run(SqlStatement("update {} set step_excutedata=? where test_id=7 and data_type=0")
                      .Name(TableOf(DovrelSchema::kTestInfo))
                      .Blob(broken.data(), broken.size())));
  VYK90::TestInfo older;
  EXPECT_TRUE(DovrelQuery::GetChlRecentLastCanContinueTest(dovrel, chl, older, 0, &from, nullptr,
                                                           found, hasImage));
  EXPECT_TRUE(found);
  EXPECT_EQ(older.test_id, kOldTestId);
  EXPECT_EQ(older.test_datasn, 90u);

  // A serial below the lowest one passes the test over (within the first eight rows).
  VYK90::TestInfo none;
  ASSERT_TRUE(DovrelQuery::GetChlRecentLastCanContinueTest(dovrel, chl, none, 100, nullptr, nullptr,
                                                           found, hasImage));
  EXPECT_TRUE(found);
  EXPECT_EQ(none.test_id, 0u);
}

TEST_F(RecentTestReadersTest, OtherModesAndChannelsAreRefused)
{
  Seed();
  for (int32_t mode : {4, 5}) {
    dovrel.SetMode(mode);
    EXPECT_FALSE(Newest().result) << mode;
  }
  dovrel.SetMode(DovrelContext::kModeService);
  EXPECT_TRUE(Newest().result);
  chl.ChlIDAuxChlIndex = 2;
  EXPECT_FALSE(Newest().result);
}

}  // namespace
