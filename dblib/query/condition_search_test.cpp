/*
 * Runs the condition search against seeded tests 101 to 302, spread over the tables of three
 * units. The first test takes the WHERE text of BuildCndSQL alone and selects with it from each
 * unit's table, so a wrong id points at the condition text. The others go through the whole
 * search, as a container that has to be released or as pages in a caller's buffer. The last one
 * ends the database session partway, expects a failure, and puts each table back before the next
 * round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dblib/query/cnd_sql.h"
#include "dblib/query/search_test_fixture.h"

namespace dbtest {
namespace {

using Ids = std::set<uint32_t>;

// The helpers reduce an answer to a set of test ids, so row order and repeated ids play no part in
// a comparison.
class ConditionSearchTest : public SeededSearchTest {
protected:
  // The test ids every unit table gives for the conditions' WHERE text.
  Ids Select(const QueryCnd& cnd, bool leaveOutText)
  {
    const DovrelQuery::CndSql where = DovrelQuery::BuildCndSQL(cnd, leaveOutText);
    Ids ids;
    for (const Unit& u : {kUnit1, kUnit2, kUnit3}) {
      // The condition text starts with its own blank and WHERE and ends with the sort order, so it
      // goes straight behind the table placeholder.
      SqlStatement sql("SELECT test_id FROM {}" + where.text);
      sql.Name(TestTable(u));
      where.Bind(sql);
      const std::vector<std::string> rows = Column(sql);
      // Checked after the run: without it a malformed statement would show up only as missing ids.
      EXPECT_TRUE(sql.Valid()) << sql.Problem();
      for (const std::string& id : rows)
        ids.insert(static_cast<uint32_t>(std::stoul(id)));
    }
    return ids;
  }

  static Ids IdsOf(const std::vector<QueryResult>& results)
  {
    Ids ids;
    for (const QueryResult& r : results)
      ids.insert(r.m_TestInfo.test_id);
    return ids;
  }

  // Runs slot 104 and takes its container.
  std::vector<QueryResult> Query(const QueryCnd& cnd)
  {
    std::vector<QueryResult>* out = nullptr;
    EXPECT_TRUE(DovrelQuery::QueryTestByCnd(dovrel, cnd, &out));
    // Copied before the release, because the container belongs to the search and must not be used
    // afterwards. A null container gives an empty vector.
    std::vector<QueryResult> copy = out ? *out : std::vector<QueryResult>();
    dovrel.ReleaseList182(&out);
    return copy;
  }
};

// Only marks the kinds; the caller fills the matching value fields afterwards.
QueryCnd With(std::initializer_list<uint32_t> kinds)
{
  QueryCnd cnd;
  for (uint32_t kind : kinds)
    cnd.SetCnd(kind);
  return cnd;
}

// Each push copies the condition, so a block can go on changing c for its next case without
// touching the earlier ones.
TEST_F(ConditionSearchTest, ConditionCasesSelectTheExpectedTests)
{
  struct Case {
    const char* what;
    QueryCnd cnd;
    bool leaveOutText;
    Ids expected;
  };
  std::vector<Case> cases;
  const Ids all = {101, 102, 201, 202, 301, 302};
  cases.push_back({"no condition", QueryCnd(), false, all});
  {
    QueryCnd c = With({eCnd_Creator});
    c.m_Creators = {"ann"};
    cases.push_back({"creator", c, false, {101, 201}});
    cases.push_back({"the flag drops the text terms", c, true, all});
  }
  {
    QueryCnd c = With({eCnd_Batch});
    c.m_Batches = {"'1\\"};
    cases.push_back({"quote and backslash match themselves", c, false, {101}});
  }
  {
    QueryCnd c = With({eCnd_Batch});
    // As a LIKE wildcard this would match any batch, not just the one that holds a percent sign.
    c.m_Batches = {"%"};
    cases.push_back({"% matches itself", c, false, {102}});
  }
  {
    QueryCnd c = With({eCnd_Desc, eCnd_BlurCnd});
    c.m_Descs = {"_21700"};
    cases.push_back({"_ matches itself (model or step name)", c, false, {102}});
  }
  {
    QueryCnd c = With({eCnd_Desc});
    // Without eCnd_BlurCnd the text must be in both names, and no seeded test has it in both.
    c.m_Descs = {"plan"};
    cases.push_back({"description needs model and step name", c, false, {}});
  }
  {
    QueryCnd c = With({eCnd_Creator, eCnd_Batch});
    c.m_Creators = {"ann"};
    // The creator alone gives 101 and 201, the batch alone 301 and 302. The two sets share
    // nothing, so AND is empty and OR gives all four.
    c.m_Batches = {"B3"};
    cases.push_back({"text terms joined by AND", c, false, {}});
    c.SetCnd(eCnd_BlurCnd);
    cases.push_back({"kind 9 switches to OR", c, false, {101, 201, 301, 302}});
  }
  {
    // Code page 936 texts are matched character by character: the second byte of one character
    // and the first of the next (here of "中文") are no character of the text.
    EXPECT_TRUE(
        Run(SqlStatement("update {} set creator=? where test_id=202")
                .Name(TestTable(kUnit2))
                .Text("\xD6\xD0\xCE\xC4\x82\x5C")));  // "中文" and a character ending in '\'
    QueryCnd c = With({eCnd_Creator});
    c.m_Creators = {"\xCE\xC4"};
    cases.push_back({"a character of the text", c, false, {202}});
    c.m_Creators = {"\xD0\xCE"};
    cases.push_back({"no character across two", c, false, {}});
    c.m_Creators = {"\xC4\x82"};
    cases.push_back({"no character across two again", c, false, {}});
    // 5C is also the ASCII backslash, so escaping this value byte by byte would break the
    // character apart.
    c.m_Creators = {"\x82\x5C"};
    cases.push_back({"a character whose second byte is a backslash", c, false, {202}});
  }
  {
    QueryCnd c = With({eCnd_ChlID, eCnd_Creator});
    // The two entries together reach every test but 201. The creator text is in 102, 301 and 302,
    // so AND leaves those three and OR gives the channels' five.
    c.m_ChlIDs = {{1, 0, 0}, {0, 3, 0}};
    c.m_Creators = {"o"};
    cases.push_back({"channels and text", c, false, {102, 301, 302}});
    cases.push_back({"the flag drops the channels", c, true, all});
    c.SetCnd(eCnd_BlurCnd);
    cases.push_back({"channels OR text", c, false, {101, 102, 202, 301, 302}});
  }
  {
    QueryCnd c = With({eCnd_DevId});
    c.m_DevIds = {0, 4};
    cases.push_back({"device numbers skip 0", c, false, {301, 302}});
    // With its only entry skipped the whole group has to go, since empty parentheses would be an
    // SQL error.
    c.m_DevIds = {0};
    cases.push_back({"only zero device numbers: no group", c, false, all});
  }
  {
    QueryCnd c = With({eCnd_PrdSN});
    // The second serial would select every row if it became part of the SQL text; as a bound value
    // it matches nothing, and the ids come from SN-B alone.
    c.m_PrdSNs = {"SN-B", "x' OR '1'='1"};
    cases.push_back({"serial through the middle machines", c, false, {301, 302}});
    c.SetCnd(eCnd_DevId);
    // The serials are still set here and would give 301 and 302, so the expected ids prove that
    // device 3 alone decided, even with the text terms left out.
    c.m_DevIds = {3};
    cases.push_back({"device numbers win over serials", c, true, {101, 102, 201, 202}});
  }
  {
    QueryCnd c = With({eCnd_TestBgnTime, eCnd_TestEndTime, eCnd_Creator});
    c.m_TestBgnTime = T + 2;
    c.m_TestEndTime = T + 4;
    c.m_Creators = {"a"};
    cases.push_back({"start window", c, false, {201, 301}});
    cases.push_back({"the flag keeps the window", c, true, {102, 201, 301}});
  }
  // The cases run only now, after the creator of test 202 was changed, so cases pushed before that
  // update see the new value too.
  for (const Case& c : cases)
    EXPECT_EQ(Select(c.cnd, c.leaveOutText), c.expected) << c.what;

  // An empty condition still restricts data_type and sorts; the comparison is exact, down to the
  // two blanks before ORDER BY.
  EXPECT_EQ(DovrelQuery::BuildCndSQL(QueryCnd(), false).text,
            " WHERE (data_type=0)  ORDER BY bgn_time DESC");
}

TEST_F(ConditionSearchTest, SearchCompletesLimitsFallsBackAndFiltersByBarcode)
{
  const std::vector<QueryResult> all = Query(QueryCnd());
  ASSERT_EQ(IdsOf(all), (Ids{101, 102, 201, 202, 301, 302}));
  const auto first = std::find_if(all.begin(), all.end(),
                                  [](const QueryResult& r) { return r.m_TestInfo.test_id == 101; });
  ASSERT_NE(first, all.end());
  EXPECT_EQ(std::string(first->m_TestInfo.batch), "B'1\\x");
  // The unary plus yields a temporary, so EXPECT_EQ binds no reference to the record's field.
  EXPECT_EQ(+first->m_ChlTestId.UnitNuid, kU1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->m_Barcode.Block)), "BC-101");
  // The block holds two zero-ended texts, the second from byte 32 on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->m_Barcode.Block + 32)), "PL-1");
  EXPECT_EQ(+first->m_TestInfo.test_datasn, 1010u);  // the running row's 1010 is not above it

  QueryCnd creator = With({eCnd_Creator});
  creator.m_Creators = {"nobody"};
  EXPECT_EQ(Query(creator).size(), 6u);  // found nothing, so again without the creator
  creator.SetCnd(eCnd_ChlID);
  creator.m_ChlIDs = {{1, 1, 0}};
  EXPECT_TRUE(Query(creator).empty());  // with channels there is no second pass

  QueryCnd limit = With({eCnd_RcrdCountLimit});
  // With a limit of 1 the three tables give 102, 202 and 302. The merged list is then cut again to
  // the newest, 302, unless m_KeepAll is set.
  limit.m_RcrdCountLimit = 1;
  const std::vector<QueryResult> newest = Query(limit);
  EXPECT_EQ(IdsOf(newest), (Ids{302}));
  limit.m_KeepAll = 1;
  EXPECT_EQ(IdsOf(Query(limit)), (Ids{102, 202, 302}));  // each table still carries the LIMIT

  QueryCnd barcode = With({eCnd_Barcode});
  barcode.m_Barcodes = {"301"};
  EXPECT_EQ(IdsOf(Query(barcode)), (Ids{301}));
  barcode.m_Barcodes = {"%"};
  EXPECT_TRUE(Query(barcode).empty());
}

TEST_F(ConditionSearchTest, PagedSearchWritesWholeEntriesWithinTheCapacity)
{
  QueryCnd cnd = With({eCnd_Creator});
  cnd.m_Creators = {"ann"};
  const uint64_t entry = 486;
  // The buffer is 100 bytes longer than the capacity passed, and its fill shows any write behind
  // the one entry that fits.
  std::vector<uint8_t> buf(4 + entry + 200, 0xcc);
  uint64_t used = 0;
  bool more = false;
  const uint64_t capacity = 4 + entry + 100;
  ASSERT_TRUE(DovrelQuery::QueryTestByCndLike(dovrel, cnd, buf.data(), capacity, used, 0, more));
  EXPECT_EQ(used, 4 + entry);
  EXPECT_TRUE(more);
  uint32_t head = 0;
  std::memcpy(&head, buf.data(), 4);
  EXPECT_EQ(head, 1u);
  for (size_t i = used; i < buf.size(); ++i)
    ASSERT_EQ(buf[i], 0xcc) << i;

  // The head is a running total, not the count in this page: the first page's 1 goes in as the
  // start, and the second page, with one entry, says 2.
  ASSERT_TRUE(DovrelQuery::QueryTestByCndLike(dovrel, cnd, buf.data(), capacity, used, head, more));
  EXPECT_FALSE(more);
  EXPECT_EQ(used, 4 + entry);
  std::memcpy(&head, buf.data(), 4);
  EXPECT_EQ(head, 2u);

  // 100 bytes hold the 4-byte head but no entry, which is a valid empty page with more to come; 3
  // bytes cannot even hold the head, which is a failure.
  ASSERT_TRUE(DovrelQuery::QueryTestByCndLike(dovrel, cnd, buf.data(), 100, used, 0, more));
  EXPECT_EQ(used, 4u);
  EXPECT_TRUE(more);
  EXPECT_FALSE(DovrelQuery::QueryTestByCndLike(dovrel, cnd, buf.data(), 3, used, 0, more));
  EXPECT_EQ(used, 0u);
}

// A search whose session the server ends partway has not seen every table: a unit's test table
// (both searches), the running-test table that completes test 101 (slot 104 only), the barcode
// table of the period of T (both). It reports a failure, with no container and no page, not the
// tests read so far as the whole answer; the session comes back for the next call.
TEST_F(ConditionSearchTest, ASearchThatLosesItsSessionPartwayFails)
{
  // Without reopening, the first loss would make the later rounds fail for the wrong reason.
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  struct Case {
    std::string table;
    bool pagedReadsIt;
  };
  for (const Case& c : {Case{TestTable(kUnit2), true},
                        Case{TestTable(kUnit1, DovrelSchema::kTestInfoMemory), false},
                        Case{BarcodeTable(T), true}}) {
    ASSERT_TRUE(EndReadersOf(conn, c.table)) << conn.LastError();
    std::vector<QueryResult>* out = nullptr;
    EXPECT_FALSE(DovrelQuery::QueryTestByCnd(dovrel, QueryCnd(), &out)) << c.table;
    EXPECT_EQ(out, nullptr) << c.table;
    dovrel.ReleaseList182(&out);
    std::vector<uint8_t> buf(4096);
    uint64_t used = 0;
    bool more = false;
    // The paged search does not read the running-test table, so it must succeed in that round.
    EXPECT_EQ(
        DovrelQuery::QueryTestByCndLike(dovrel, QueryCnd(), buf.data(), buf.size(), used, 0, more),
        !c.pagedReadsIt)
        << c.table;
    EXPECT_EQ(used == 0, c.pagedReadsIt) << c.table;
    // A view stands in for the table during the round; the table itself waits under a name
    // starting with "kept" and is renamed back once the view is gone.
    ASSERT_TRUE(Run(SqlStatement("drop view {}").Name(c.table)));
    ASSERT_TRUE(
        Run(SqlStatement("rename table {} to {}").Name("kept" + c.table.substr(6)).Name(c.table)));
  }
  EXPECT_EQ(IdsOf(Query(QueryCnd())), (Ids{101, 102, 201, 202, 301, 302}));
}

}  // namespace
}  // namespace dbtest
