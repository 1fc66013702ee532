#include <gtest/gtest.h>

#include <cstring>

#include "dblib/query/reader_test_fixture.h"

namespace {

class DFReadersTest : public dbtest::ReaderTest {
protected:
  // Data serial numbers of the records in a page.
  static std::vector<uint32_t> Serials(const std::vector<uint8_t>& page, uint64_t bytes)
  {
    std::vector<uint32_t> out;
    for (uint64_t at = 0; at + kRecordLen <= bytes; at += kRecordLen) {
      VYK90::DfFixed9022 head;
      std::memcpy(&head, page.data() + at, sizeof head);
      out.push_back(head.DataSN);
    }
    return out;
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to, uint32_t step = 1)
  {
    std::vector<uint32_t> out;
    for (uint32_t s = from; s <= to; s += step)
      out.push_back(s);
    return out;
  }
};

TEST_F(DFReadersTest, DataLengthFromRunningThenFinishedTable)
{
  Seed();
  uint64_t length = 100;
  EXPECT_TRUE(DovrelQuery::GetDataLen_DF_memory(dovrel, chl, kTestId, length));
  EXPECT_EQ(length, 500000u);  // newest split row: serial 5000

  // No running-test row: slot 76 leaves the record length for slot 75.
  ASSERT_TRUE(Run("delete from " + TableOf(DovrelSchema::kTestInfoMemory)));
  length = 100;
  EXPECT_FALSE(DovrelQuery::GetDataLen_DF_memory(dovrel, chl, kTestId, length));
  EXPECT_EQ(length, 100u);
  EXPECT_TRUE(DovrelQuery::GetDataLen_DF(dovrel, chl, kTestId, length));
  EXPECT_EQ(length, 15000u);  // finished-test row: serial 150
}

TEST_F(DFReadersTest, DataLengthWithoutTestRowGivesZero)
{
  Seed();
  uint64_t length = 100;
  EXPECT_FALSE(DovrelQuery::GetDataLen_DF(dovrel, chl, 99, length));
  EXPECT_EQ(length, 0u);
}

TEST_F(DFReadersTest, RefusedArgumentsLeaveTheLength)
{
  Seed();
  VYK90::ChlTestIdS aux = chl;
  aux.PhyChlID = 17;
  uint64_t length = 100;
  EXPECT_FALSE(DovrelQuery::GetDataLen_DF(dovrel, aux, kTestId, length));
  EXPECT_FALSE(DovrelQuery::GetDataLen_DF(dovrel, chl, 0, length));
  EXPECT_FALSE(DovrelQuery::GetDataLen_DF_memory(dovrel, chl, 0, length));
  EXPECT_EQ(length, 100u);
}

TEST_F(DFReadersTest, TablesOfATestInSplitOrder)
{
  Seed();
  std::vector<std::string> names;
  uint32_t count = 1;  // the operation only adds
  ASSERT_TRUE(DovrelQuery::GetData_DFTable(dovrel, chl, kTestId, names, count));
  EXPECT_EQ(count, 3u);
  // Device type 129 keeps its tables per channel: "..._0a0b0c0d_3", then split 3 "..._3_3".
  EXPECT_EQ(names, (std::vector<std::string>{"vyk902_data_df_blob_0a0b0c0d_3",
                                             "vyk902_data_df_blob_0a0b0c0d_3_3"}));
  names.clear();
  count = 0;
  ASSERT_TRUE(DovrelQuery::GetData_DFTable_memory(dovrel, chl, kTestId, names, count));
  EXPECT_EQ(names, (std::vector<std::string>{"vyk902_data_df_blob_0a0b0c0d_3_3"}));
  EXPECT_FALSE(DovrelQuery::GetData_DFTable(dovrel, chl, 0, names, count));
}

TEST_F(DFReadersTest, PagesByByteRangeAndStep)
{
  Seed();
  std::vector<std::string> tables;
  uint32_t count = 0;
  ASSERT_TRUE(DovrelQuery::GetData_DFTable(dovrel, chl, kTestId, tables, count));
  std::vector<uint8_t> page(100 * kRecordLen, 0xee);
  struct Case {
    uint64_t start;
    uint64_t records;
    uint32_t step;
    std::vector<uint32_t> serials;
  };
  const Case cases[] = {
      {0, 10, 1, Range(1, 10)},
      {0, 10, 2, Range(1, 19, 2)},               // every second record of each blob
      {95 * kRecordLen, 10, 1, Range(96, 100)},  // one table per call: ends with split 0
      {100 * kRecordLen, 10, 1, Range(101, 110)},
      {195 * kRecordLen, 10, 1, Range(196, 200)},
      {300 * kRecordLen, 10, 1, {}},
  };
  for (const Case& c : cases) {
    uint64_t written = 12345;
    ASSERT_TRUE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, c.start,
                                        c.records * kRecordLen, kRecordLen, page.data(), written, 0,
                                        c.step))
        << c.start;
    EXPECT_EQ(Serials(page, written), c.serials) << "start " << c.start << " step " << c.step;
  }
}

TEST_F(DFReadersTest, PageRefusalsAndBounds)
{
  Seed();
  std::vector<std::string> tables{DovrelQuery::BlobTable(chl, 0)};
  std::vector<uint8_t> page(20 * kRecordLen + 8, 0xee);
  uint64_t written = 7;
  dbtest::LogCapture log;
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, 1, 10 * kRecordLen, kRecordLen,
                                       page.data(), written, 0, 1));
  EXPECT_NE(log.Text().find("获取 DF 数据起始位置错误"), std::string::npos);
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, 0, kRecordLen - 1, kRecordLen,
                                       page.data(), written, 0, 1));
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, 0, kRecordLen + 1, kRecordLen,
                                       page.data(), written, 0, 1));
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, 0, kRecordLen, 0, page.data(),
                                       written, 0, 1));
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, 0, tables, 0, kRecordLen, kRecordLen,
                                       page.data(), written, 0, 1));
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(page[0], 0xee);

  // A caller's table name that is not a plain name never reaches the server.
  std::vector<std::string> bad{"x` where 1=1; drop table t; --"};
  EXPECT_FALSE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, bad, 0, kRecordLen, kRecordLen,
                                       page.data(), written, 0, 1));

  // Exactly the wanted bytes are written, never more.
  ASSERT_TRUE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, 0, 20 * kRecordLen, kRecordLen,
                                      page.data(), written, 0, 1));
  EXPECT_EQ(written, 20u * kRecordLen);
  EXPECT_EQ(page[20 * kRecordLen], 0xee);
}

TEST_F(DFReadersTest, RecordSizesAndTotals)
{
  Seed();
  // A test whose blobs in split 3 are longer records than in split 0.
  ASSERT_TRUE(Run("update " + DovrelQuery::BlobTable(chl, 3) + " set test_len=44"));
  uint32_t len = 0;
  ASSERT_TRUE(DovrelQuery::GetTest_DFDataLen(dovrel, chl, kTestId, len));
  EXPECT_EQ(len, 44u);                                                  // newest split
  EXPECT_EQ(DovrelQuery::GetOneDFDataSize(dovrel, chl, kTestId), 40u);  // lowest split
  EXPECT_EQ(
      DovrelQuery::GetDFDataSize(dovrel, chl, kTestId, DovrelQuery::BlobTable(chl, 0).c_str()),
      40u);
  EXPECT_EQ(DovrelQuery::GetDFDataSize(dovrel, chl, kTestId, "bad`name"), 0u);
  EXPECT_EQ(DovrelQuery::GetDFDataSize(dovrel, chl, 0, DovrelQuery::BlobTable(chl, 0).c_str()), 0u);
  EXPECT_FALSE(DovrelQuery::GetTest_DFDataLen(dovrel, chl, 99, len));
  EXPECT_EQ(len, 0u);
  // A newest split table whose read loses the session gives no record length, not a length of 0.
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, DovrelQuery::BlobTable(chl, 3))) << conn.LastError();
  len = 99;
  EXPECT_FALSE(DovrelQuery::GetTest_DFDataLen(dovrel, chl, kTestId, len));
  EXPECT_EQ(len, 0u);
}

TEST_F(DFReadersTest, RealTotalSizeCountsWholeBlobsBelowTheLimit)
{
  Seed();
  // One blob of 100 records of 120 bytes in each of two split tables.
  const std::string testTable = TableOf(DovrelSchema::kTestInfo);
  const std::string blob5 = DovrelQuery::BlobTable(chl, 5);
  Create(DovrelSchema::kDataDFBlob, blob5);
  const std::string blob6 = DovrelQuery::BlobTable(chl, 6);
  Create(DovrelSchema::kDataDFBlob, blob6);
  InsertDataRow(testTable, 8, 5, 100, kEndSplit0);
  InsertDataRow(testTable, 8, 6, 200, kEndSplit3);
  for (const auto& [table, first] : {std::pair{blob5, 1u}, std::pair{blob6, 101u}})
    ASSERT_TRUE(Run(SqlStatement("insert into {} (chltest_uid, test_datasn_min, test_datasn_max, "
                                 "test_len, test_record_count) values (8, ?, ?, 120, 100)")
                        .Name(table)
                        .Value(first)
                        .Value(first + 99)));
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 200, kEndSplit3), 24000u);
  // A blob reaching above the limit adds nothing, even when part of it lies below.
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 150, kEndSplit3), 12000u);
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 200, kEndSplit0), 12000u);
  // A split table that is not there adds nothing; one whose session is lost on the way makes the
  // total unknown, not the sum of the other tables.
  InsertDataRow(testTable, 8, 4, 50, kEndSplit0);
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 200, kEndSplit3), 24000u);
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, blob6)) << conn.LastError();
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 200, kEndSplit3), 0u);
  EXPECT_EQ(DovrelQuery::GetDFRealTotalSize(dovrel, chl, 8, 100, kEndSplit3), 12000u);
}

// A blob that lacks records its row counts (cut short, NULL) or holds records of another length
// refuses the page that reaches it: no cut records, no gap taken for the stored run.
TEST_F(DFReadersTest, PageOverADamagedBlobIsRefused)
{
  Seed();
  const std::string blob0 = DovrelQuery::BlobTable(chl, 0);
  std::string longRecords;  // serials 71-80 as 60-byte records
  for (uint32_t sn = 71; sn <= 80; ++sn)
    longRecords += Record(kTestId, sn) + std::string(20, '\x5a');
  struct Case {
    const char* what;
    uint32_t firstSn;  // the damaged blob's first serial
    const char* set;
  };
  const Case cases[] = {
      {"cut short", 11, "test_data=left(test_data, 200)"},
      {"null", 41, "test_data=NULL"},
      {"other length", 71, "test_len=60, test_data=?"},
  };
  for (const Case& c : cases) {
    SqlStatement update(std::string("update {} set ") + c.set +
                        " where chltest_uid=? and test_datasn_min=?");
    update.Name(blob0);
    if (c.firstSn == 71)
      update.Blob(longRecords.data(), longRecords.size());
    ASSERT_TRUE(Run(update.Value(kTestId).Value(c.firstSn))) << conn.LastError();
  }
  const std::vector<std::string> tables{blob0};
  std::vector<uint8_t> page(30 * kRecordLen, 0xee);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t start = uint64_t{c.firstSn - 1} * kRecordLen;
    for (const bool byTime : {false, true}) {
      uint64_t written = 77;
      char next[64] = "";
      const bool ok =
          byTime ? DovrelQuery::GetData_DFByTime(dovrel, chl, kTestId, tables, start, 0, 1u << 31,
                                                 30 * kRecordLen, kRecordLen, page.data(), written,
                                                 next, 1)
                 : DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, start, 30 * kRecordLen,
                                           kRecordLen, page.data(), written, 0, 1);
      EXPECT_FALSE(ok) << "by time " << byTime;
      EXPECT_EQ(written, 77u);
    }
    // The blob before it still reads whole.
    uint64_t written = 0;
    ASSERT_TRUE(DovrelQuery::GetData_DF(dovrel, chl, kTestId, tables, start - 10 * kRecordLen,
                                        10 * kRecordLen, kRecordLen, page.data(), written, 0, 1));
    EXPECT_EQ(Serials(page, written), Range(c.firstSn - 10, c.firstSn - 1));
  }
}

TEST_F(DFReadersTest, PagesByTimeWindowAndNextTable)
{
  Seed();
  std::vector<std::string> tables;
  uint32_t count = 0;
  ASSERT_TRUE(DovrelQuery::GetData_DFTable(dovrel, chl, kTestId, tables, count));
  std::vector<uint8_t> page(100 * kRecordLen);
  uint64_t written = 0;
  char next[64] = "unchanged";
  // Records 1-20 wanted; only those whose time (serial x 10) lies in 50..120 are copied.
  ASSERT_TRUE(DovrelQuery::GetData_DFByTime(dovrel, chl, kTestId, tables, 0, 50, 120,
                                            20 * kRecordLen, kRecordLen, page.data(), written, next,
                                            1));
  EXPECT_EQ(Serials(page, written), Range(5, 12));
  EXPECT_STREQ(next, "unchanged");
  // Serial 150 lies in split 3: the first table has no blob for it, its successor is named.
  ASSERT_TRUE(DovrelQuery::GetData_DFByTime(dovrel, chl, kTestId, tables, 149 * kRecordLen, 0,
                                            1u << 31, 5 * kRecordLen, kRecordLen, page.data(),
                                            written, next, 1));
  EXPECT_EQ(Serials(page, written), Range(150, 154));
  EXPECT_EQ(std::string(next), tables[1]);
}

TEST_F(DFReadersTest, LastRecordFromLastDataTableAndFromBlobs)
{
  Seed();
  Create(DovrelSchema::kChlLastDataDF, DovrelSchema::kChlLastDataDF);
  const std::string stored = Record(kTestId, 321);
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl_last_data_df (mid_nuid, unit_nuid, "
                               "unit_id, chl_phyid, chl_idauxchlindex, test_id, test_datasn, "
                               "test_len, test_data, data_type) values (?, ?, 1, 3, 0, 7, 320, "
                               "?, ?, 85)")
                      .Value(kMidNuid)
                      .Value(kUnitNuid)
                      .Value(uint32_t{kRecordLen})
                      .Blob(stored.data(), stored.size())));
  VYK90::DfFixed9022 rec{};
  ASSERT_TRUE(DovrelQuery::GetData_ChlLastDFDataFromSQL(dovrel, chl, kTestId, rec));
  EXPECT_EQ(rec.DataSN, 321u);  // the stored record's own fixed part stands
  EXPECT_EQ(rec.Words[0], 3210u);
  VYK90::DfFixed9022 none{};
  none.DataSN = 9;
  ASSERT_TRUE(DovrelQuery::GetData_ChlLastDFDataFromSQL(dovrel, chl, 99, none));
  EXPECT_EQ(none.DataSN, 9u);

  // From the blobs: the newest record over all tables.
  VYK90::DfFixed9022 last{};
  ASSERT_TRUE(DovrelQuery::GetData_ChlLastDFDataFromDFBlob(dovrel, chl, kTestId, last));
  EXPECT_EQ(last.DataSN, 200u);
  // A caller's record above every stored one stays.
  VYK90::DfFixed9022 above{};
  above.DataSN = 1000;
  ASSERT_TRUE(DovrelQuery::GetData_ChlLastDFDataFromDFBlob(dovrel, chl, kTestId, above));
  EXPECT_EQ(above.DataSN, 1000u);
  EXPECT_FALSE(DovrelQuery::GetData_ChlLastDFDataFromDFBlob(dovrel, chl, 0, last));
  EXPECT_FALSE(DovrelQuery::GetData_ChlLastDFDataFromDFBlob(dovrel, chl, 99, last));  // no tables
}

TEST(DFReadLog, NamesChannelTestAndRange)
{
  VYK90::ChlTestIdS chl;
  std::string text;
  DovrelQuery::FormatDFReadLog(text, chl, 7, 0, 400, 4000);
  EXPECT_NE(text.find(", 测试编号: 7, 测试开始时间: "), std::string::npos);
  EXPECT_NE(text.find(", 数据开始位置: 400, 欲取数据长度: 4000"), std::string::npos);
}

}  // namespace
