/*
 * Runs the DovrelQuery searches, counters and table copy against seeded tables of three units and
 * checks return values together with outputs. The searches that pack tests share one layout, a
 * four-byte count and then 40 bytes a test, which PackedIds turns back into ids. Order is compared
 * as well as content. A question without a match succeeds with an empty answer, while a refused
 * argument or a lost session returns false; the last test breaks tables on purpose to hold the two
 * apart.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "dblib/query/search_test_fixture.h"
#include "dblib/query/unit_test_table_copy.h"

namespace dbtest {
namespace {

class TestSearchesTest : public SeededSearchTest {
protected:
  // The 0xcc fill marks untouched bytes: one that still reads 0xcc after a search was not written.
  // GoogleTest builds a new fixture object for each test, so no test sees the packed answer of
  // another.
  std::vector<uint8_t> buf = std::vector<uint8_t>(4096, 0xcc);
};

// The four column searches share one call shape and are checked side by side. An empty device list
// searches without a device limit, and empty text lists what the period holds, whatever the column
// says. The texts stand in the order of the packed ids.
TEST_F(TestSearchesTest, ColumnSearchesListEachTestOnceWithTheirBatches)
{
  std::vector<std::string> texts;
  int32_t out = 0;
  ASSERT_TRUE(
      DovrelQuery::SearchTestByBatch(dovrel, {}, "", T, T + 10, texts, buf.data(), 4096, out));
  const std::vector<uint32_t> ids = PackedIds(buf.data(), static_cast<uint32_t>(out));
  // 101 stands in the test table and the running-test table: listed once.
  EXPECT_EQ(ids, (std::vector<uint32_t>{101, 102, 201, 202, 301}));
  // Five entries after the count: 4 + 40 * 5 = 204 bytes.
  EXPECT_EQ(out, 4 + 40 * 5);
  // The seeded names hold a quote, a backslash and a percent sign, so this also shows that stored
  // text comes back unchanged.
  EXPECT_EQ(texts, (std::vector<std::string>{"B'1\\x", "B%2", "B2", "Bx2", "B3"}));

  ASSERT_TRUE(DovrelQuery::SearchTestByCreator(dovrel, {kMidB}, "dora", 0, T2, texts, buf.data(),
                                               4096, out));
  EXPECT_EQ(PackedIds(buf.data(), out), (std::vector<uint32_t>{301, 302}));
  EXPECT_EQ(texts, (std::vector<std::string>{"B3", "B3"}));  // batches, not creators

  ASSERT_TRUE(DovrelQuery::SearchTestByBatteryModel(dovrel, {}, "M_21700", 0, T2, texts, buf.data(),
                                                    4096, out));
  EXPECT_EQ(PackedIds(buf.data(), out), (std::vector<uint32_t>{102}));
  // The quote and the OR must reach the server as text to compare with. Were they read as part of
  // the statement, its condition would hold for other rows and entries could follow the count; 4
  // bytes mean that no test was found.
  ASSERT_TRUE(DovrelQuery::SearchTestByStepName(dovrel, {kMidA}, "x' OR 1=1 -- ", 0, T2, texts,
                                                buf.data(), 4096, out));
  EXPECT_EQ(out, 4);

  // A small room holds the count of the whole entries written.
  std::fill(buf.begin(), buf.end(), 0xcc);
  // The room is 123 bytes, one short of the 124 that three entries need. Two entries take 84, and
  // byte 84 must keep its fill: a third entry is left out whole, not cut.
  ASSERT_TRUE(DovrelQuery::SearchTestByBatch(dovrel, {}, "", T, T + 10, texts, buf.data(),
                                             4 + 80 + 39, out));
  EXPECT_EQ(out, 84);
  EXPECT_EQ(PackedIds(buf.data(), out), (std::vector<uint32_t>{101, 102}));
  EXPECT_EQ(buf[84], 0xcc);
  // Three bytes cannot hold even the count, so this is a failure and not an empty answer.
  EXPECT_FALSE(
      DovrelQuery::SearchTestByBatch(dovrel, {}, "", T, T + 10, texts, buf.data(), 3, out));
}

TEST_F(TestSearchesTest, TimeSearchNarrowsByTheFilterAndLimitsEachTable)
{
  // Sixty rows starting from T + 1100 to T + 1159 exceed the 50 that the plain time search takes
  // from one table. They also push out U2's seeded tests, which is why all 50 of its places go to
  // ids from 1000 up.
  for (uint32_t id = 1000; id < 1060; ++id)
    InsertTest({id, kUnit2, 4, "bulk", "BB", "M", "s", T + 100 + id, 0}, TestTable(kUnit2));
  // Room for 200 entries, well above the 54 and 62 expected below, so a shorter answer comes from
  // the search's own limit and not from the buffer.
  std::vector<uint8_t> big(4 + 40 * 200);
  uint32_t out = 0;
  ASSERT_TRUE(DovrelQuery::SearchTestByTime(dovrel, 0, T2, big.data(),
                                            static_cast<uint32_t>(big.size()), out));
  std::vector<uint32_t> ids = PackedIds(big.data(), out);
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](uint32_t id) { return id >= 1000; }), 50);
  // U1's two (101 again in the running-test table is dropped), U2's 50 newest, U3's two.
  EXPECT_EQ(ids.size(), 2u + 50u + 2u);
  EXPECT_EQ(ids[0], 102u);  // newest first within a table

  // Fields left at their defaults do not narrow the search. With device and unit set the limit of
  // 50 no longer applies: the 60 added rows and the two seeded ones give 62.
  VYK90::ChlIdentity filter;
  filter.MidDevID = 3;
  filter.UnitID = 2;
  ASSERT_TRUE(DovrelQuery::SearchTestByTime(dovrel, filter, 0, T2, big.data(), 8000, out));
  EXPECT_EQ(PackedIds(big.data(), out).size(), 62u);
  filter.PhyChlID = 1;
  filter.test_id = 201;
  ASSERT_TRUE(DovrelQuery::SearchTestByTime(dovrel, filter, 0, T2, big.data(), 8000, out));
  EXPECT_EQ(PackedIds(big.data(), out), (std::vector<uint32_t>{201}));
  // A period that ends at 0 closes before the first test, which is a valid question with the bare
  // count as its answer.
  ASSERT_TRUE(DovrelQuery::SearchTestByTime(dovrel, filter, 0, 0, big.data(), 8000, out));
  EXPECT_EQ(out, 4u);
}

// SearchTestByBarcode takes an empty barcode as no condition, while SearchTestByBarcode2 refuses
// it. In `BC-%` the percent sign is compared as a plain character, so nothing matches. A period
// that starts and ends at T is not empty: it still finds 101 and 301.
TEST_F(TestSearchesTest, BarcodeSearchesMatchExactlyWithinTheirPeriods)
{
  std::vector<std::string> texts;
  int32_t out = 0;
  ASSERT_TRUE(DovrelQuery::SearchTestByBarcode(dovrel, {}, "", T, T, texts, buf.data(), 4096, out));
  EXPECT_EQ(PackedIds(buf.data(), out), (std::vector<uint32_t>{101, 301}));
  EXPECT_EQ(texts, (std::vector<std::string>{"BC-101", "BC-301"}));
  ASSERT_TRUE(DovrelQuery::SearchTestByBarcode(dovrel, {kMidB}, "PL-3", T, T2, texts, buf.data(),
                                               4096, out));
  EXPECT_EQ(PackedIds(buf.data(), out), (std::vector<uint32_t>{301, 302}));
  ASSERT_TRUE(DovrelQuery::SearchTestByBarcode2(dovrel, "BC-%", buf.data(), 4096, out));
  EXPECT_EQ(out, 4);
  EXPECT_FALSE(DovrelQuery::SearchTestByBarcode2(dovrel, "", buf.data(), 4096, out));

  std::vector<VYK90::ChlIdentity> chls;
  ASSERT_TRUE(DovrelQuery::SearchTestByBarcode3(dovrel, "PL-3", chls));
  ASSERT_EQ(chls.size(), 2u);
  EXPECT_EQ(chls[0].test_id, 302u);  // the last table listed comes first
  std::vector<VYK90::TestInfo> infos;
  ASSERT_TRUE(DovrelQuery::SearchTestByBarcode4(dovrel, "BC-101", infos));
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].test_id, 101u);

  std::vector<std::string> barcodes;
  EXPECT_TRUE(DovrelQuery::SearchTestByDescription(dovrel, "desc-301", barcodes));
  EXPECT_EQ(barcodes, (std::vector<std::string>{"BC-301"}));
  // This description has no barcode. The call succeeds and must clear the BC-301 left in the list
  // by the call before.
  EXPECT_TRUE(DovrelQuery::SearchTestByDescription(dovrel, "desc-102", barcodes));
  EXPECT_TRUE(barcodes.empty());
}

TEST_F(TestSearchesTest, CountersResultsAndBatches)
{
  uint32_t count = 99;
  EXPECT_TRUE(DovrelQuery::GetChlNgCounts(dovrel, Key(kUnit1, 2), count));
  EXPECT_EQ(count, 2u);
  // The variable still holds 2 from the call above, so reading 0 proves that the count was
  // written.
  EXPECT_TRUE(DovrelQuery::GetChlUseCounts(dovrel, Key(kUnit1, 1), count));
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_FALSE(DovrelQuery::GetChlUseCounts(dovrel, Key(kUnit1, 9), count));  // not a main channel
  EXPECT_EQ(count, 99u);

  uint32_t total = 0, pass = 0, ng = 0, use = 0, ngCount = 0;
  const uint64_t from = T, to = T + 10;
  ASSERT_TRUE(DovrelQuery::GetChlTestResultCount(dovrel, Key(kUnit1, 1), &from, &to, total, pass,
                                                 ng, use, ngCount));
  EXPECT_EQ(total, 1u);  // channel 1 of the unit only
  EXPECT_EQ(pass, 1u);
  EXPECT_EQ(ng, 0u);
  EXPECT_EQ(ngCount, 2u);
  VYK90::ChlTestIdS bad = Key(kUnit1, 17);
  EXPECT_FALSE(
      DovrelQuery::GetChlTestResultCount(dovrel, bad, &from, &to, total, pass, ng, use, ngCount));
  // Counts that the server refuses (a session whose join-size limit the counts pass) are no
  // counts: false, the values left as preset.
  ASSERT_TRUE(dovrel.GetDBConnect()->ExeNoRs(SqlStatement("SET SESSION max_join_size=1;"), false));
  total = pass = ng = 77;
  EXPECT_FALSE(DovrelQuery::GetChlTestResultCount(dovrel, Key(kUnit1, 1), &from, &to, total, pass,
                                                  ng, use, ngCount));
  EXPECT_EQ(total + pass + ng, 3u * 77u);
  // In MySQL, giving max_join_size a value other than DEFAULT turns sql_big_selects off, and
  // turning that on again makes the server ignore the limit. This one statement therefore lifts
  // the refusal. Both are session settings, so they have to go through the connection that the
  // counting uses.
  ASSERT_TRUE(dovrel.GetDBConnect()->ExeNoRs(SqlStatement("SET SESSION sql_big_selects=1;"), false));
  EXPECT_TRUE(DovrelQuery::GetChlTestResultCount(dovrel, Key(kUnit1, 1), &from, &to, total, pass,
                                                 ng, use, ngCount));
  EXPECT_EQ(total, 1u);

  uint32_t length = 0;
  // The answer takes 22 bytes even when no device matches, so 21 fails and 22 is just enough. One
  // device adds 24.
  EXPECT_FALSE(DovrelQuery::GetDevByBatch(dovrel, "nobody", buf.data(), 21, length));
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(DovrelQuery::GetDevByBatch(dovrel, "nobody", buf.data(), 22, length));
  EXPECT_EQ(length, 22u);
  EXPECT_TRUE(DovrelQuery::GetDevByBatch(dovrel, "B3", buf.data(), 4096, length));
  EXPECT_EQ(length, 22u + 24u);
  EXPECT_EQ(buf[20], 2);

  // An empty batch name is refused, whereas the unknown name further down succeeds with a count
  // alone.
  EXPECT_FALSE(DovrelQuery::GetChlByBatch(dovrel, "", buf.data(), 4096, length));
  EXPECT_TRUE(DovrelQuery::GetChlByBatch(dovrel, "B3", buf.data(), 4096, length));
  EXPECT_EQ(PackedIds(buf.data(), length), (std::vector<uint32_t>{301, 302}));
  EXPECT_TRUE(DovrelQuery::GetChlByBatch(dovrel, "none", buf.data(), 4096, length));
  EXPECT_EQ(length, 4u);
}

TEST_F(TestSearchesTest, CopyUnitTestTableKeepsEveryColumn)
{
  const std::string table = TestTable(kUnit1);
  const std::string update = TestTable(kUnit1, DovrelSchema::kTestInfoBackUpdate);
  // Distinctive values in these columns make a column that the copy forgets show up when the rows
  // are compared.
  ASSERT_TRUE(Run(SqlStatement("update {} set image_data='img', ng_code=7, reserved1_data='r1', "
                               "syntestidstatus=1 where test_id=101")
                      .Name(table)));
  // SQL promises no row order without ORDER BY, and the two reads are compared as lists.
  const std::string all = "select * from " + table + " order by test_id, data_type";
  const std::vector<std::string> before = QueryRows(conn, all);
  ASSERT_EQ(before.size(), 3u);

  ASSERT_TRUE(DovrelQuery::CopyUnitTestTable(dovrel, Key(kUnit1, 1), false));
  EXPECT_EQ(Scalar("select count(*) from " + update +
                   " where bgn_update_flag=1 and "
                   "end_update_flag=1"),
            "3");
  // With the test table emptied first, the rows compared below can have come only from the
  // backup-update table.
  ASSERT_TRUE(Run("delete from " + table));
  ASSERT_TRUE(DovrelQuery::CopyUnitTestTable(dovrel, Key(kUnit1, 1), true));
  EXPECT_EQ(QueryRows(conn, all), before);
  EXPECT_FALSE(HasTable(table + "_cp"));
  EXPECT_FALSE(HasTable(table + "_old"));

  // A source that does not exist leaves the target as it was.
  EXPECT_FALSE(DovrelQuery::CopyUnitTestTable(dovrel, Key(kUnit3, 1), true));
  EXPECT_EQ(Scalar("select count(*) from " + TestTable(kUnit3)), "2");
}

// A search whose session the server ends partway (here a table whose rows end the session that
// reads them, on the first read and on its retry) has not seen every table: it reports a failure,
// not the tests of the other tables as the whole answer.
TEST_F(TestSearchesTest, ASearchThatLosesItsSessionPartwayFails)
{
  // Without reopening, the first lost session could leave the connection closed, and the failures
  // after it would prove nothing about the searches they belong to.
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  // U2's test table and the barcode table of T end the session that reads them.
  for (const std::string& table : {TestTable(kUnit2), BarcodeTable(T)})
    ASSERT_TRUE(EndReadersOf(conn, table)) << conn.LastError();
  std::vector<std::string> texts;
  int32_t out = -1;
  EXPECT_FALSE(DovrelQuery::SearchTestByBatch(dovrel, {}, "", T, T2, texts, buf.data(), 4096, out));
  EXPECT_FALSE(
      DovrelQuery::SearchTestByCreator(dovrel, {}, "dora", T, T2, texts, buf.data(), 4096, out));
  uint32_t length = 0;
  EXPECT_FALSE(DovrelQuery::SearchTestByTime(dovrel, T, T2, buf.data(), 4096, length));
  EXPECT_FALSE(DovrelQuery::GetDevByBatch(dovrel, "B3", buf.data(), 4096, length));
  EXPECT_FALSE(DovrelQuery::GetChlByBatch(dovrel, "B3", buf.data(), 4096, length));
  EXPECT_FALSE(
      DovrelQuery::SearchTestByBarcode(dovrel, {}, "", T, T2, texts, buf.data(), 4096, out));
  EXPECT_FALSE(DovrelQuery::SearchTestByBarcode2(dovrel, "BC-302", buf.data(), 4096, out));
  std::vector<VYK90::ChlIdentity> entries;
  EXPECT_FALSE(DovrelQuery::SearchTestByBarcode3(dovrel, "BC-302", entries));
  std::vector<VYK90::TestInfo> infos;
  EXPECT_FALSE(DovrelQuery::SearchTestByBarcode4(dovrel, "BC-302", infos));
  // The marker shows that a failed description search leaves the caller's list alone, where a
  // successful one without a match empties it.
  texts = {"kept"};
  EXPECT_FALSE(DovrelQuery::SearchTestByDescription(dovrel, "desc-301", texts));
  EXPECT_EQ(texts, std::vector<std::string>{"kept"});
  // The session comes back for the next call; a table that the server merely refuses is still
  // passed over.
  ASSERT_TRUE(Run(SqlStatement("drop view {}").Name(TestTable(kUnit2))));
  // This view no longer ends the session but lacks the columns that the searches read, so the
  // server refuses the statement. U2 is then skipped, and the tests of U1 and U3 are still listed.
  ASSERT_TRUE(Run(SqlStatement("create view {} as select 1 as other").Name(TestTable(kUnit2))));
  ASSERT_TRUE(DovrelQuery::SearchTestByTime(dovrel, T, T2, buf.data(), 4096, length));
  EXPECT_EQ(PackedIds(buf.data(), length), (std::vector<uint32_t>{102, 101, 302, 301}));
  ASSERT_TRUE(DovrelQuery::GetChlByBatch(dovrel, "B3", buf.data(), 4096, length));
  EXPECT_EQ(PackedIds(buf.data(), length), (std::vector<uint32_t>{301, 302}));
}

}  // namespace
}  // namespace dbtest
