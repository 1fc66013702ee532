/*
 * Counts comprehensive-data records of one test and kind in a table seeded with two kinds under
 * the same key. The seeding helper must run before the counts, as it also creates the table. Zero
 * as key or kind is expected to be refused, while a key without rows counts as 0.
 */
#include <gtest/gtest.h>

#include "dblib/query/reader_test_fixture.h"

namespace {

class CompositeReadersTest : public dbtest::ReaderTest {
protected:
  void SeedComposite()
  {
    const std::string table = TableOf(DovrelSchema::kDataComprehensive);
    Create(DovrelSchema::kDataComprehensive, table);
    // Three status records and two device-log records of key 0x70001.
    for (uint32_t sn : {11u, 12u, 13u})
      ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, "
                                   "unit_nuid, step_id, step_type, test_time, data_type) values "
                                   "(?, 458753, ?, ?, 4, 2, 3000123, 108)")
                          .Name(table)
                          .Value(kMidNuid)
                          .Value(sn)
                          .Value(kUnitNuid)));
    // These rows share the key of the first group, so only data_type can keep the two counts
    // apart.
    for (uint32_t sn : {21u, 22u})
      ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, test_datasn, "
                                   "unit_nuid, data_type) values (?, 458753, ?, ?, 170)")
                          .Name(table)
                          .Value(kMidNuid)
                          .Value(sn)
                          .Value(kUnitNuid)));
  }
};

TEST_F(CompositeReadersTest, CountsRecordsOfOneKind)
{
  Seed();
  SeedComposite();
  uint64_t count = 99;
  ASSERT_TRUE(DovrelQuery::GetDataLen_Composite(dovrel, chl, 458753, 108, count));
  EXPECT_EQ(count, 3u);
  ASSERT_TRUE(DovrelQuery::GetDataLen_Composite(dovrel, chl, 458753, 170, count));
  EXPECT_EQ(count, 2u);
  // A key one higher has no rows: the call still succeeds and replaces the earlier 2 with 0.
  ASSERT_TRUE(DovrelQuery::GetDataLen_Composite(dovrel, chl, 458754, 170, count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(DovrelQuery::GetDataLen_Composite(dovrel, chl, 0, 170, count));
  EXPECT_FALSE(DovrelQuery::GetDataLen_Composite(dovrel, chl, 458753, 0, count));
}

}  // namespace
