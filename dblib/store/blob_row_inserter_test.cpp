/*
 * Checks batching, retries, the byte limit and name refusal of the blob row inserter against a
 * real server. Rows are written through worker and read back through conn, so the checks see what
 * another connection sees. MakeRows fills bytes and returns rows that point into it, so bytes must
 * stay alive and unmoved until the insert is done.
 */
#include "dblib/store/blob_row_inserter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/core/test_schema.h"

namespace {

class BlobRowInserterTest : public dbtest::SchemaTest {
protected:
  static constexpr const char* kTable = "df_blob_rows";

  void SetUp() override
  {
    dbtest::SchemaTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be tested
    // here before conn is used.
    if (IsSkipped() || HasFatalFailure())
      return;
    // Builds the test table from the schema's own blob table definition, under another name.
    ASSERT_TRUE(conn.ExeNoRs(
        CreateTableStatement(*DovrelSchema::FindTable(DovrelSchema::kDataDFBlob), kTable), false));
    ASSERT_TRUE(worker.Open(server.host, server.user, server.password, schema, server.port));
  }
  void TearDown() override
  {
    // The statements belong to worker's session, so they are closed before the connection is.
    inserter.CloseAll();
    worker.Close();
    dbtest::SchemaTest::TearDown();
  }

  // Row i: test 7, serials 10 i + 1 to 10 i + 10, i + 1 records of 40 bytes of value i (row 5
  // has no bytes at all).
  std::vector<CBlobRowInserter::Row> MakeRows(size_t count)
  {
    bytes.assign(count, {});
    std::vector<CBlobRowInserter::Row> rows(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t n = static_cast<uint32_t>(i) + 1;
      // For i = 5, n is 6 and the serials are 51 to 60, but the block is empty, which exercises
      // the inserter's path for blobs without bytes.
      bytes[i].assign(i == 5 ? 0 : n * 40, static_cast<uint8_t>(i));
      rows[i] = {7, n * 10 - 9, n * 10, n, 40, 1000 + i, bytes[i].data(), bytes[i].size()};
    }
    return rows;
  }

  CWorkerConnect worker;
  CBlobRowInserter inserter;
  std::vector<std::vector<uint8_t>> bytes;
};

// 21 rows go as statements of 16, 4 and 1 rows, each row with its own values and bytes; the same
// rows again (a retry after a lost connection) change nothing.
TEST_F(BlobRowInserterTest, RowsOfATableGoTogetherAndARetryIsIgnored)
{
  const std::vector<CBlobRowInserter::Row> rows = MakeRows(21);
  ASSERT_TRUE(inserter.InsertRows(&worker, kTable, rows.data(), rows.size())) << inserter.Error();
  // One kept statement for each batch size. The second insert finds the same table and sizes and
  // prepares nothing new.
  EXPECT_EQ(inserter.KeptCount(), 3u);
  ASSERT_TRUE(inserter.InsertRows(&worker, kTable, rows.data(), rows.size())) << inserter.Error();
  const std::string query = std::string("select test_datasn_min, test_datasn_max, ") +
                            "test_record_count, length(test_data), hex(left(test_data, 1)), "
                            "insert_time from " +
                            kTable + " order by test_datasn_min";
  const std::vector<std::string> stored = dbtest::QueryRows(conn, query);
  ASSERT_EQ(stored.size(), 21u);
  EXPECT_EQ(stored[0], "1|10|1|40|00|1000");
  EXPECT_EQ(stored[5], "51|60|6|0||1005");
  EXPECT_EQ(stored[15], "151|160|16|640|0F|1015");
  // Row 20: n is 21, so 21 * 40 = 840 bytes, first byte 20 = hex 14, time 1000 + 20.
  EXPECT_EQ(stored[20], "201|210|21|840|14|1020");
  // An empty blob must have been stored as an empty value; a NULL would be counted here.
  EXPECT_EQ(dbtest::QueryRows(conn, std::string("select count(*) from ") + kTable + " where "
                                        "test_data is null or chltest_uid <> 7"),
            std::vector<std::string>{"0"});
}

// Rows whose blobs pass the statement's byte limit together go one a statement, whole.
TEST_F(BlobRowInserterTest, LargeRowsGoOneAStatement)
{
  // 524289 bytes: two such rows make 1048578, two over the limit, so even a pair is split.
  const size_t large = CBlobRowInserter::kStatementBytes / 2 + 1;
  std::vector<CBlobRowInserter::Row> rows = MakeRows(3);
  for (size_t i = 0; i < rows.size(); ++i) {
    bytes[i].assign(large, static_cast<uint8_t>(0xA0 + i));
    // assign may have moved the block, so the row's pointer is taken again.
    rows[i].data = bytes[i].data();
    rows[i].size = large;
  }
  ASSERT_TRUE(inserter.InsertRows(&worker, kTable, rows.data(), rows.size())) << inserter.Error();
  // Three executions share the one-row statement; a larger count would mean that a bigger batch
  // was prepared.
  EXPECT_EQ(inserter.KeptCount(), 1u);
  EXPECT_EQ(dbtest::QueryRows(conn, std::string("select length(test_data), hex(right(test_data, "
                                                "1)) from ") +
                                        kTable + " order by test_datasn_min"),
            (std::vector<std::string>{std::to_string(large) + "|A0", std::to_string(large) + "|A1",
                                      std::to_string(large) + "|A2"}));
}

TEST_F(BlobRowInserterTest, RefusesATableNameThatIsNotPlain)
{
  const std::vector<CBlobRowInserter::Row> rows = MakeRows(2);
  // The name is checked before the connection, so nothing is sent and the error is the one about
  // the name.
  EXPECT_FALSE(inserter.InsertRows(&worker, "df_blob_rows`; drop table x", rows.data(), 2));
  EXPECT_EQ(inserter.Error(), "invalid table name");
}

}  // namespace
