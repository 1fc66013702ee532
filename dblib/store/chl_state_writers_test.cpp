/*
 * Runs the channel-state writers against a seeded database and checks their return value and, in
 * most cases, the rows they leave. Small builders turn a seeded unit and a channel number into the
 * structures the writers take, and rows are read back as text so one string comparison covers
 * several columns. The tests pair accepted calls with refused ones, and where a refused call could
 * have left something behind they also check that it did not. Tables that a test creates itself
 * must exist before its first write to them.
 */
#include "dblib/store/chl_state_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <thread>

#include "dblib/query/search_test_fixture.h"

namespace dbtest {
namespace {

class ChlStateTest : public SeededSearchTest {
protected:
  void SetUp() override { SeededSearchTest::SetUp(); }

  // The reference starts zeroed, so members not set here stay 0. The end lies 7 after the begin,
  // which keeps the interval non-empty for whatever begin time is passed.
  static VYK90::ChlTestRef Ref(const Unit& u, uint8_t chl, uint32_t testId, uint64_t bgn)
  {
    VYK90::ChlTestRef r{};
    r.chl.DevType = kDevType;
    r.chl.MidNuid = u.mid;
    r.chl.UnitNuid = u.nuid;
    r.chl.UnitID = u.unitId;
    r.chl.PhyChlID = chl;
    r.test_id = testId;
    r.bgn_time = bgn;
    r.end_time = bgn + 7;
    return r;
  }
  // Block holds two fixed halves of 32 bytes, barcode first and pallet second. Each copy is capped
  // at 32, so a longer text is cut instead of running into the other half or past the block.
  static VYK90::ChlBarcodeS Barcodes(const Unit& u, uint8_t chl, const std::string& barcode,
                                     const std::string& pallet)
  {
    VYK90::ChlBarcodeS b;
    b.DevType = kDevType;
    b.MidNuid = u.mid;
    b.UnitNuid = u.nuid;
    b.UnitID = u.unitId;
    b.PhyChlID = chl;
    std::memcpy(b.Block, barcode.data(), std::min<size_t>(barcode.size(), 32));
    std::memcpy(b.Block + 32, pallet.data(), std::min<size_t>(pallet.size(), 32));
    b.Items.resize(1);
    return b;
  }
  // The column name is pasted into the statement, so pass only literals. The row is found by unit
  // and physical channel alone.
  std::string Chl(const char* column, const Unit& u, uint8_t chl)
  {
    return Scalar(std::string("select ") + column + " from vyk902_chl where unit_nuid=" +
                  std::to_string(u.nuid) + " and chl_phyid=" + std::to_string(chl));
  }
};

TEST_F(ChlStateTest, ConcurrentIncrementsAreNeverLost)
{
  constexpr int kThreads = 8, kEach = 1000;
  // The outer vector gets its full size before the threads start, and each thread appends only to
  // its own element, so no lock is needed.
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A failed call records nothing, so it shows up below as a missing value.
      for (int i = 0; i < kEach; ++i) {
        uint32_t value = 0;
        if (DovrelStore::SetChlUseCounts(dovrel, Key(kUnit1, 1), value))
          seen[t].push_back(value);
      }
    });
  for (std::thread& t : threads)
    t.join();
  // The set folds duplicates: if two callers had read the same number, at most 7999 values would
  // remain of the 8 * 1000 calls.
  std::set<uint32_t> values;
  for (const auto& s : seen)
    values.insert(s.begin(), s.end());
  EXPECT_EQ(values.size(), 8000u);  // each caller read its own new value
  EXPECT_EQ(*values.rbegin(), 8000u);
  EXPECT_EQ(Chl("chl_usecounts", kUnit1, 1), "8000");
}

TEST_F(ChlStateTest, CountersChangeMainChannelRowsOnly)
{
  // 77 is a marker no counter here reaches: a successful call must overwrite it, and a refused one
  // must leave it alone.
  uint32_t value = 77;
  EXPECT_TRUE(DovrelStore::SetChlNgCounts(dovrel, Key(kUnit1, 2), value));
  EXPECT_EQ(value, 3u);
  value = 77;
  EXPECT_FALSE(DovrelStore::SetChlUseCounts(dovrel, Key(kUnit1, 9), value));   // auxiliary row
  EXPECT_FALSE(DovrelStore::SetChlUseCounts(dovrel, Key(kUnit1, 12), value));  // no row
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(Chl("chl_usecounts", kUnit1, 9), "5");
  EXPECT_TRUE(DovrelStore::ResetChlNgCounts(dovrel, Key(kUnit1, 2)));
  // Unlike an increment, a reset of a channel without a row succeeds, as there is no new value to
  // hand back.
  EXPECT_TRUE(DovrelStore::ResetChlUseCounts(dovrel, Key(kUnit1, 12)));
  EXPECT_EQ(Chl("chl_ngcounts", kUnit1, 2), "0");
}

TEST_F(ChlStateTest, StatusRowsAreWrittenAndReplacedInPlace)
{
  EXPECT_TRUE(DovrelStore::SetChlStatus(dovrel, {}));
  VYK90::ChlInfoS info;
  info.MidNuid = kMidA;
  info.UnitNuid = kU1;
  info.PhyChlID = 2;
  // This is 2147483653, above the signed 32-bit maximum, so the check fails if the status is
  // treated as signed on its way to the column.
  info.chl_workstatus = 0x80000005u;
  EXPECT_TRUE(DovrelStore::SetChlStatus(dovrel, {info}));
  EXPECT_EQ(Chl("chl_workstatus", kUnit1, 2), std::to_string(0x80000005u));

  Create(DovrelSchema::kChlStatusMemory, DovrelSchema::kChlStatusMemory);
  VYK90::ChlSubS status;
  EXPECT_TRUE(DovrelStore::SaveChlStatusToDB(dovrel, status));
  VYK90::ChlSubItem e;
  // The differing values show where each field lands: 7 at index 5 of bytes8 comes back as
  // step_id, word1 as ureserved0 and word2 as work_status.
  e.word0 = 0x01020304;
  e.bytes8 = {0, kDevType, 1, 2, 0, 7, 3, 0};
  e.word1 = 11;
  e.word2 = 4;
  e.words[3] = 101;  // test id
  // The words are integers, so a voltage travels as the bit pattern of its float. 3.5 and 3.75 are
  // exact in binary and print without rounding.
  e.words[7] = std::bit_cast<uint32_t>(3.5f);
  status.items.push_back(e);
  ASSERT_TRUE(DovrelStore::SaveChlStatusToDB(dovrel, status));
  status.items[0].words[7] = std::bit_cast<uint32_t>(3.75f);
  ASSERT_TRUE(DovrelStore::SaveChlStatusToDB(dovrel, status));
  // One row with 3.75 proves the second save replaced the first. The unit number is word0 with its
  // bytes reversed: 0x01020304 gives 0x04030201.
  EXPECT_EQ(QueryRows(conn,
                      "select mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, step_id, "
                      "work_status, voltage, energy, ureserved0 from vyk902_chl_status_memory"),
            (std::vector<std::string>{std::to_string(0x01020304) + "|" +
                                      std::to_string(0x04030201) + "|1|2|101|7|4|3.75|0|11"}));
}

TEST_F(ChlStateTest, BarcodesGoToTheTableOfTheirPeriod)
{
  // Forty days in microseconds is 3456000000000, which needs the 64-bit literal. It moves the test
  // into a period whose table does not exist yet.
  const uint64_t later = T2 + 40ull * 86400 * 1000000;
  const std::string table = BarcodeTable(later);
  const std::vector<VYK90::ChlTestRef> tests = {Ref(kUnit1, 1, 501, later)};
  std::vector<VYK90::ChlBarcodeS> barcodes = {Barcodes(kUnit1, 1, "first", "p'1")};
  // Two begin times for one barcode and one test: lists of unequal length are refused.
  EXPECT_FALSE(DovrelStore::ModifyBarcode(dovrel, barcodes, tests, {later, later}, 0));
  VYK90::ChlBarcodeS noUnit = barcodes[0];
  noUnit.UnitID = 0;
  EXPECT_FALSE(DovrelStore::ModifyBarcode(dovrel, {noUnit}, tests, {later}, 0));
  EXPECT_FALSE(
      DovrelStore::ModifyBarcode(dovrel, barcodes, {Ref(kUnit1, 1, 0, later)}, {later}, 0));
  // The refused calls must fail before the period's table is created.
  EXPECT_FALSE(HasTable(table));
  EXPECT_TRUE(DovrelStore::ModifyBarcode(dovrel, {}, {}, {}, 0));

  ASSERT_TRUE(DovrelStore::ModifyBarcode(dovrel, barcodes, tests, {later}, 0));
  EXPECT_TRUE(HasTable(table));
  // A text that fills its half has no terminator, so it must be read back by length without
  // picking up the pallet behind it.
  const std::string full(32, 'Z');
  barcodes = {Barcodes(kUnit1, 1, full, "p2")};
  ASSERT_TRUE(DovrelStore::ModifyBarcode(dovrel, barcodes, tests, {later}, 0));
  EXPECT_EQ(QueryRows(conn, "select test_id, barcode, barcode_pallet from " + table),
            (std::vector<std::string>{"501|" + full + "|p2"}));
}

// A move chain keeps the channel where the test started. A move whose origin the server does
// not look up (here a session whose join-size limit the look-up passes) stores nothing and says
// false: stored with the source as its origin, it would cut the chain.
TEST_F(ChlStateTest, AMovedDestinationKeepsTheFirstOrigin)
{
  const VYK90::ChlTestRef a = Ref(kUnit1, 1, 101, T + 1);
  const VYK90::ChlTestRef b = Ref(kUnit2, 4, 601, T + 50);
  const VYK90::ChlTestRef c = Ref(kUnit3, 5, 701, T + 90);
  Create(DovrelSchema::kChlMove, DovrelSchema::kChlMove);
  ASSERT_TRUE(DovrelStore::SaveChlMove(dovrel, a, b, 1010, 0));
  ASSERT_TRUE(DovrelStore::SaveChlMove(dovrel, Ref(kUnit1, 2, 102, T + 2),
                                       Ref(kUnit1, 3, 103, T + 3), 1020, 0));
  // Session variables act on one connection only, so the limit is set on the connection the writer
  // itself uses.
  CMainConnect& session = *dovrel.GetDBConnect();
  ASSERT_TRUE(session.ExeNoRs(SqlStatement("SET SESSION max_join_size=1;"), false));
  EXPECT_FALSE(DovrelStore::SaveChlMove(dovrel, b, c, 6010, 1));
  const std::string moves =
      "select src_test_id, desc_test_id, test_id, unit_nuid, bgn_time, remote_srv from "
      "vyk902_chl_move order by src_test_id";
  const std::string first = "101|601|101|" + std::to_string(kU1) + "|" + std::to_string(T + 1);
  const std::string other = "102|103|102|" + std::to_string(kU1) + "|" + std::to_string(T + 2);
  EXPECT_EQ(QueryRows(conn, moves), (std::vector<std::string>{first + "|0", other + "|0"}));
  // Setting max_join_size turned sql_big_selects off. Turning it on again makes the server ignore
  // the limit, which itself stays at 1.
  ASSERT_TRUE(session.ExeNoRs(SqlStatement("SET SESSION sql_big_selects=1;"), false));
  ASSERT_TRUE(DovrelStore::SaveChlMove(dovrel, b, c, 6010, 1));
  EXPECT_FALSE(DovrelStore::SaveChlMove(dovrel, b, c, 6010, 1));  // the same move twice
  // The second hop goes from 601 to 701 yet carries test 101, its unit and its begin time T + 1,
  // taken from the first hop.
  EXPECT_EQ(QueryRows(conn, moves),
            (std::vector<std::string>{first + "|0", other + "|0",
                                      "601|701|101|" + std::to_string(kU1) + "|" +
                                          std::to_string(T + 1) + "|1"}));
}

TEST_F(ChlStateTest, CustomNamesOnlyFromServiceAndClientModes)
{
  Create(DovrelSchema::kCustomDev, DovrelSchema::kCustomDev);
  EXPECT_TRUE(DovrelStore::SaveCustomDevName(dovrel, 7, "line'1", "ann"));
  // The same device again replaces both the name and the user, leaving one row.
  EXPECT_TRUE(DovrelStore::SaveCustomDevName(dovrel, 7, "line 2", "bob"));
  EXPECT_EQ(QueryRows(conn, "select dev_id, custom_name, user_name from vyk902_custom_dev"),
            (std::vector<std::string>{"7|line 2|bob"}));
  // Only the mode changes: the table exists and this same object has just stored names, so the
  // refusal comes from the mode.
  dovrel.SetMode(DovrelContext::kModeClientNoConfig);
  EXPECT_FALSE(DovrelStore::SaveCustomDevName(dovrel, 8, "x", "y"));
}

}  // namespace
}  // namespace dbtest
