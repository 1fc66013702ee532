#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dblib/query/finished_tests.h"
#include "dblib/query/reader_test_fixture.h"

namespace {

using DovrelSchema::kBarcode;
using DovrelSchema::kChlMap;
using DovrelSchema::kChlMove;
using DovrelSchema::kDataComprehensive;
using DovrelSchema::kDataDFBlob;
using DovrelSchema::kTestInfo;
using DovrelSchema::kTestInfoBackUpdate;
using DovrelSchema::kTestInfoMemory;

constexpr uint64_t kAllOnes = ~0ull;
constexpr uint64_t kJustFinished = kAllOnes - 600000000ull;  // 2^64 - 600,000,001

template <class T>
T At(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The reader seed's channel (type 129: tables per channel) with the tables of a finished test.
class HistoryTest : public dbtest::ReaderTest {
protected:
  static constexpr uint64_t kFinishAt = kBgnTime + 10000000;

  void SetUp() override
  {
    ReaderTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    for (const char* base : {DovrelSchema::kChl, DovrelSchema::kMid, kChlMove})
      Create(base, base);
    for (const char* base : {kTestInfo, kTestInfoBackUpdate, kTestInfoMemory, kDataComprehensive})
      Create(base, TableOf(base));
    ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, "
                                 "chl_phyid, mid_type, chl_type, chl_idauxchlindex) values (?, "
                                 "?, 1, 3, 129, 1, 0)")
                        .Value(kMidNuid)
                        .Value(kUnitNuid)));
    ASSERT_TRUE(Run(SqlStatement("insert into vyk902_mid (mid_nuid, mid_dev_id) values (?, ?)")
                        .Value(kMidNuid)
                        .Value(kMidDevId)));
  }

  void Finished(const std::string& table, uint32_t testId, uint64_t at, uint32_t unit = kUnitNuid)
  {
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, chltest_uid, unit_nuid, data_type, "
                                 "test_atime) values (?, ?, ?, 106, ?)")
                        .Name(table)
                        .Value(kMidNuid)
                        .Value(testId)
                        .Value(unit)
                        .Value(at)))
        << conn.LastError();
  }
};

struct Page {
  bool result = false;
  uint32_t used = 77;
  uint32_t start = 0;
  bool last = false;
  std::vector<uint8_t> buf;
};

TEST_F(HistoryTest, PagesOfTheFinishedTests)
{
  const std::string comp = TableOf(kDataComprehensive);
  for (uint32_t i = 0; i < 25; ++i)
    Finished(comp, 100 + i, kFinishAt + i);
  Finished(comp, 0, kFinishAt);           // test id 0: skipped
  Finished(comp, 999, kFinishAt + 1000);  // outside the range
  auto read = [&](uint32_t start, uint32_t size, uint64_t to = kFinishAt + 999) {
    Page p;
    p.start = start;
    p.buf.assign(size, 0xEE);
    p.result = DovrelQuery::GetHistoryTestFinished(dovrel, kFinishAt - 1, to, p.buf.data(), size,
                                                   p.used, p.start, p.last);
    return p;
  };
  struct Case {
    uint32_t start, size;
    bool result;
    uint32_t used, endStart;
    bool last;
  } cases[] = {
      {0, 400, true, 400, 9, false},  // ten records of 40 bytes
      {10, 400, true, 400, 19, false},
      {20, 400, true, 200, 24, true},  // the last five
      {25, 400, true, 0, 25, true},    // at the end
      {0, 1000, true, 1000, 24, true},
      {0, 39, false, 0, 0, true},  // no room for one record: nothing written
  };
  for (const Case& c : cases) {
    const Page p = read(c.start, c.size);
    EXPECT_EQ(p.result, c.result) << c.start << "/" << c.size;
    EXPECT_EQ(p.used, c.used) << c.start << "/" << c.size;
    EXPECT_EQ(p.start, c.endStart) << c.start << "/" << c.size;
    EXPECT_EQ(p.last, c.last) << c.start << "/" << c.size;
    if (c.used < c.size) {
      EXPECT_EQ(p.buf[c.used], 0xEE) << c.start << "/" << c.size;
    }
  }
  const Page p = read(20, 400);
  const uint8_t* r = p.buf.data();
  EXPECT_EQ(At<uint32_t>(r + 3), kMidNuid);
  EXPECT_EQ(At<uint32_t>(r + 7), kUnitNuid);
  EXPECT_EQ(r[11], 1);  // unit id from the channel row
  EXPECT_EQ(r[12], 3);  // channel from the table name
  EXPECT_EQ(At<uint32_t>(r + 16), 120u);
  const Page none = read(0, 400, kFinishAt - 1);  // an empty range (from == to)
  EXPECT_FALSE(none.result);
  EXPECT_EQ(none.used, 0u);
}

// A test whose test row could not be read because the session was lost is no test without one:
// the page by device fails, where it gave the test without its times, row and column.
TEST_F(HistoryTest, ByDeviceASessionLostOnATestRowFails)
{
  InsertTestRow(kTestId, 150, kFinishAt, "tester", false);
  Finished(TableOf(kDataComprehensive), kTestId, kFinishAt);
  std::vector<uint8_t> buf(400);
  uint32_t used = 0, start = 0;
  bool last = false;
  ASSERT_TRUE(DovrelQuery::GetHistoryTestFinishedByDevID(dovrel, 1, kAllOnes, kMidDevId, buf.data(),
                                                         400, used, start, last));
  ASSERT_EQ(used, 40u);
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, TableOf(kTestInfo))) << conn.LastError();
  start = 0;
  EXPECT_FALSE(DovrelQuery::GetHistoryTestFinishedByDevID(dovrel, 1, kAllOnes, kMidDevId,
                                                          buf.data(), 400, used, start, last));
}

// A channel row that could not be read because the session was lost leaves the test without its
// unit id: the page fails, where it gave the test as found.
TEST_F(HistoryTest, ASessionLostOnAChannelRowFails)
{
  Finished(TableOf(kDataComprehensive), kTestId, kFinishAt);
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, DovrelSchema::kChl)) << conn.LastError();
  for (const bool byDevice : {false, true}) {
    std::vector<uint8_t> buf(400, 0xEE);
    uint32_t used = 77, start = 0;
    bool last = false;
    const bool ok = byDevice ? DovrelQuery::GetHistoryTestFinishedByDevID(
                                   dovrel, 1, kAllOnes, 0, buf.data(), 400, used, start, last)
                             : DovrelQuery::GetHistoryTestFinished(dovrel, 1, kAllOnes, buf.data(),
                                                                   400, used, start, last);
    EXPECT_FALSE(ok) << "by device " << byDevice << ", unit id " << int{buf[11]};
  }
}

TEST_F(HistoryTest, ByDeviceNamesTablesWithTheDevicesOwnType)
{
  // A second middle machine of the same device, of type 130: its comprehensive table is per
  // unit and carries no channel.
  constexpr uint32_t kMid2 = 0x0505, kUnit2 = 0x0606;
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_mid (mid_nuid, mid_dev_id) values (?, ?)")
                      .Value(kMid2)
                      .Value(kMidDevId)));
  ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                               "mid_type, chl_type) values (?, ?, 2, 1, 130, 1), (?, ?, 2, 2, "
                               "130, 1)")
                      .Value(kMid2)
                      .Value(kUnit2)
                      .Value(kMid2)
                      .Value(kUnit2)));
  const std::string unitTable = std::string(kDataComprehensive) + "_00000606";
  Create(kDataComprehensive, unitTable);
  InsertTestRow(kTestId, 150, kFinishAt, "tester", false);
  Finished(TableOf(kDataComprehensive), kTestId, kFinishAt);
  Finished(TableOf(kDataComprehensive), 55, kFinishAt);  // no test row
  Finished(unitTable, 8, kFinishAt, kUnit2);
  std::vector<uint8_t> buf(400);
  uint32_t used = 0, start = 0;
  bool last = false;
  ASSERT_TRUE(DovrelQuery::GetHistoryTestFinishedByDevID(dovrel, 1, kAllOnes, kMidDevId, buf.data(),
                                                         400, used, start, last));
  ASSERT_EQ(used, 120u);  // the two channels of the unit table name it once
  EXPECT_TRUE(last);
  const uint8_t* r = buf.data();
  EXPECT_EQ(At<uint32_t>(r + 16), kTestId);
  EXPECT_EQ(At<uint64_t>(r + 20), kBgnTime);  // from the test row
  EXPECT_EQ(r[13], 2);                        // row
  EXPECT_EQ(r[14], 4);                        // column
  EXPECT_EQ(At<uint32_t>(buf.data() + 40 + 16), 55u);
  EXPECT_EQ(At<uint64_t>(buf.data() + 40 + 20), 0u);
  EXPECT_EQ(At<uint32_t>(buf.data() + 80 + 16), 8u);
  EXPECT_EQ(At<uint32_t>(buf.data() + 80 + 7), kUnit2);
  EXPECT_EQ(buf[80 + 12], 0);  // a per-unit table has no channel

  // A device whose middle machine has no main channel names a table that does not exist.
  ASSERT_TRUE(Run("insert into vyk902_mid (mid_nuid, mid_dev_id) values (77, 40)"));
  EXPECT_FALSE(DovrelQuery::GetHistoryTestFinishedByDevID(dovrel, 1, kAllOnes, 40, buf.data(), 400,
                                                          used, start, last));
}

// A finished test 7 of the channel with detail data in splits 3 and 4, barcodes, map and moves.
class DeletionTest : public HistoryTest {
protected:
  void SetUp() override
  {
    HistoryTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    for (const char* base : {kBarcode, kChlMap})
      Create(base, PeriodTable(base));
    for (uint32_t split : {3u, 4u})
      Create(kDataDFBlob, DovrelQuery::BlobTable(chl, split));
    InsertTestRow(kTestId, 150, kFinishAt, "tester", false);
    InsertTestRow(8, 10, kFinishAt, "other", false);
    for (uint32_t split : {3u, 4u}) {
      InsertDataRow(TableOf(kTestInfo), kTestId, split, 100 * split, kFinishAt);
      InsertBlobs(DovrelQuery::BlobTable(chl, split), kTestId, 100 * split, 100 * split + 19);
    }
    InsertBlobs(DovrelQuery::BlobTable(chl, 4), 8, 1, 10);  // another test keeps split 4
    Finished(TableOf(kDataComprehensive), kTestId, kFinishAt);
    Finished(TableOf(kDataComprehensive), 8, kFinishAt + 5000000);
    for (const char* base : {kBarcode, kChlMap})
      ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_nuid, unit_nuid, unit_id, chl_phyid, "
                                   "test_id) values (?, ?, 1, 3, 7)")
                          .Name(PeriodTable(base))
                          .Value(kMidNuid)
                          .Value(kUnitNuid)));
    ASSERT_TRUE(Run(SqlStatement("insert into vyk902_chl_move (src_mid_nuid, src_unit_nuid, "
                                 "src_chl_phyid, src_test_id) values (?, ?, 3, 7)")
                        .Value(kMidNuid)
                        .Value(kUnitNuid)));
  }

  VYK90::ChlIdentity Identity(uint32_t testId = kTestId)
  {
    VYK90::ChlIdentity c;
    c.DevType = 0x81;
    c.MidNuid = kMidNuid;
    c.UnitNuid = kUnitNuid;
    c.UnitID = 1;
    c.PhyChlID = 3;
    c.test_id = testId;
    c.bgn_time = kBgnTime;
    return c;
  }
  std::string Count(const std::string& table, const std::string& where = "")
  {
    return Scalar("select count(*) from `" + table + "`" + where);
  }
  // Rows of test 7 left in each of its tables.
  std::vector<std::string> Left()
  {
    return {Count(TableOf(kTestInfo), " where test_id=7"),
            Count(DovrelQuery::BlobTable(chl, 3), " where chltest_uid=7"),
            Count(DovrelQuery::BlobTable(chl, 4), " where chltest_uid=7"),
            Count(TableOf(kDataComprehensive), " where chltest_uid=7"),
            Count(PeriodTable(kBarcode)),
            Count(PeriodTable(kChlMap)),
            Count(kChlMove)};
  }
  std::string DataLength(const std::string& table)
  {
    return Scalar(
        "select data_length from information_schema.TABLES where "
        "table_schema=database() and table_name='" +
        table + "'");
  }
  const std::vector<std::string> kAll = {"3", "2", "2", "1", "1", "1", "1"};
  const std::vector<std::string> kNone = {"0", "0", "0", "0", "0", "0", "0"};

  using List = std::unique_ptr<std::vector<std::string>>;
};

TEST_F(DeletionTest, ByDelExeListsTablesInOrderAndKeepsOtherTests)
{
  std::vector<std::string>* raw = nullptr;
  ASSERT_TRUE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 0, 0, Identity(), &raw));
  ASSERT_NE(raw, nullptr);
  const std::vector<std::string> list = *raw;
  dovrel.ReleaseList178(&raw);
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(list[0], TableOf(kTestInfo));
  EXPECT_EQ(list[1], TableOf(kTestInfoBackUpdate));
  EXPECT_EQ(list[2], TableOf(kTestInfoMemory));
  EXPECT_EQ(list[3], DovrelQuery::BlobTable(chl, 3));
  EXPECT_EQ(list[4], DovrelQuery::BlobTable(chl, 4));
  EXPECT_EQ(list.back(), TableOf(kDataComprehensive));
  EXPECT_EQ(Left(), kNone);
  EXPECT_EQ(Count(DovrelQuery::BlobTable(chl, 4)), "1");  // test 8's blob stays
  // Split 3 was left empty and truncated (a MyISAM delete keeps the file's length).
  EXPECT_EQ(DataLength(DovrelQuery::BlobTable(chl, 3)), "0");
  EXPECT_NE(DataLength(DovrelQuery::BlobTable(chl, 4)), "0");
  EXPECT_EQ(Count(TableOf(kTestInfo)), "1");  // test 8's row stays
  EXPECT_EQ(Count(TableOf(kDataComprehensive)), "1");
}

TEST_F(DeletionTest, EndTimeThresholds)
{
  struct Case {
    uint64_t end;
    bool deleted;
  } cases[] = {{kAllOnes, false}, {DovrelQuery::kUnfinishedEnd, false}, {kJustFinished, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(SqlStatement("update {} set end_time=? where test_id=7")
                        .Name(TableOf(kTestInfo))
                        .Value(c.end)));
    std::vector<std::string>* list = nullptr;
    EXPECT_EQ(DovrelQuery::DelHistoryTestFinished(dovrel, 0, 0, Identity(), &list), c.deleted)
        << c.end;
    EXPECT_EQ(list != nullptr, c.deleted) << c.end;  // refused: no list
    EXPECT_EQ(Left(), c.deleted ? kNone : kAll) << c.end;
    if (c.deleted) {
      EXPECT_NE(DataLength(DovrelQuery::BlobTable(chl, 3)), "0");  // emptied, not truncated
    }
    dovrel.ReleaseList178(&list);
  }
}

TEST_F(DeletionTest, RefusedIdentitiesTouchNothing)
{
  VYK90::ChlIdentity bad = Identity();
  bad.PhyChlID = 17;
  std::vector<std::string>* list = nullptr;
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinished(dovrel, 0, 5, bad, &list));
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 5, 0, bad, &list));
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 5, 6, bad,
                                                           &list));  // times do not choose
  VYK90::ChlIdentity noTest = Identity(0);
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 5, 6, noTest, &list));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Left(), kAll);
}

TEST_F(DeletionTest, ByTimeFindsTheTestsTablesFromItsChannelAndTestRow)
{
  std::vector<std::string>* list = nullptr;
  VYK90::ChlIdentity unused;  // not valid: the time range alone chooses
  ASSERT_TRUE(DovrelQuery::DelHistoryTestFinished(dovrel, kFinishAt - 1, kFinishAt, unused, &list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->front(), TableOf(kTestInfo));
  dovrel.ReleaseList178(&list);
  EXPECT_EQ(Left(), kNone);  // type-129 tables and the date tables of its begin time
  EXPECT_EQ(Count(TableOf(kTestInfo), " where test_id=8"), "1");

  // A range without a test-finished record.
  ASSERT_TRUE(DovrelQuery::DelHistoryTestFinished(dovrel, 1, 2, unused, &list));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
  dovrel.ReleaseList178(&list);
}

TEST_F(DeletionTest, APartialDeletionSaysHowFarItGotAndARetryCompletes)
{
  // The move table is gone: the deletion stops there, after the detail data, barcodes and map.
  ASSERT_TRUE(Run("drop table vyk902_chl_move"));
  ASSERT_TRUE(Run("create table vyk902_chl_move (x int) engine=myisam"));
  std::vector<std::string>* list = nullptr;
  EXPECT_FALSE(
      DovrelQuery::DelHistoryTestFinished(dovrel, kFinishAt - 1, kFinishAt, Identity(), &list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->back(), kChlMove);
  dovrel.ReleaseList178(&list);
  const std::vector<std::string> partial = {"3", "0", "0", "1", "0", "0"};
  std::vector<std::string> left = Left();
  left.pop_back();
  EXPECT_EQ(left, partial);

  ASSERT_TRUE(Run("drop table vyk902_chl_move"));
  Create(kChlMove, kChlMove);
  ASSERT_TRUE(
      DovrelQuery::DelHistoryTestFinished(dovrel, kFinishAt - 1, kFinishAt, Identity(), &list));
  dovrel.ReleaseList178(&list);
  EXPECT_EQ(Left(), kNone);
}

// A read that loses its session says nothing about the rows: the deletion stops with false
// where it stands (not reported done with the test's moves kept, or with nothing deleted), and a
// retry on a server that answers again completes it.
class LostReadTest : public DeletionTest {
protected:
  void LoseReadsOf(const char* table, bool byTime, const std::vector<std::string>& left)
  {
    dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
    ASSERT_TRUE(dbtest::EndReadersOf(conn, table)) << conn.LastError();
    std::vector<std::string>* list = nullptr;
    EXPECT_FALSE(byTime ? DovrelQuery::DelHistoryTestFinished(dovrel, kFinishAt - 1, kFinishAt,
                                                              VYK90::ChlIdentity(), &list)
                        : DovrelQuery::DelHistoryTestFinished(dovrel, 0, 0, Identity(), &list));
    dovrel.ReleaseList178(&list);
    ASSERT_TRUE(Run(SqlStatement("drop view {}").Name(table)));
    ASSERT_TRUE(Run(SqlStatement("rename table {} to {}")
                        .Name("kept" + std::string(table).substr(6))
                        .Name(table)));
    EXPECT_EQ(Left(), left);
    ASSERT_TRUE(DovrelQuery::DelHistoryTestFinished(dovrel, kFinishAt - 1, kFinishAt,
                                                    VYK90::ChlIdentity(), &list));
    dovrel.ReleaseList178(&list);
    EXPECT_EQ(Left(), kNone);
  }
};

// The count before the moves: detail data, barcodes and map are gone, the rest stays.
TEST_F(LostReadTest, OnTheMoveCountTheTestAndItsMovesStay)
{
  LoseReadsOf(kChlMove, false, {"3", "0", "0", "1", "0", "0", "1"});
}

// The channel row that places a test found by time: nothing is touched.
TEST_F(LostReadTest, OnTheChannelRowOfATestFoundByTimeNothingIsTouched)
{
  LoseReadsOf(DovrelSchema::kChl, true, kAll);
}

// A running test (its live row in the memory table carries the running end time) is not deleted
// when that row does not read: the check that would refuse it has not answered.
TEST_F(LostReadTest, OnTheRunningCheckTheTestIsNotDeleted)
{
  InsertDataRow(TableOf(kTestInfoMemory), kTestId, 4, 450, kAllOnes);
  std::vector<std::string>* list = nullptr;
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 0, 0, Identity(), &list));
  EXPECT_EQ(list, nullptr);
  dovrel.GetDBConnect()->SetReopenOnLoss(true);
  ASSERT_TRUE(dbtest::EndReadersOf(conn, TableOf(kTestInfoMemory))) << conn.LastError();
  EXPECT_FALSE(DovrelQuery::DelHistoryTestFinishedByDelExe(dovrel, 0, 0, Identity(), &list));
  dovrel.ReleaseList178(&list);
  EXPECT_EQ(Left(), kAll);
}

class AuxMapTest : public dbtest::ReaderTest {
protected:
  static VYK90::ChlInfoS Aux(uint8_t type, uint8_t phy, uint8_t auxIndex)
  {
    VYK90::ChlInfoS c;
    c.MidNuid = 0x21;
    c.UnitNuid = 0x22;
    c.UnitID = 2;
    c.PhyChlID = phy;
    c.ChlIDAuxChlIndex = auxIndex;
    c.chl_type = type;
    c.chl_range.unit_range_mask = 5;
    c.chl_range.unit_range_temp = 125.5f;
    return c;
  }
};

TEST_F(AuxMapTest, WritesValidChannelsIntoTheTablesPeriodMadeWhenMissing)
{
  const std::vector<VYK90::ChlInfoS> three = {Aux(2, 1, 1), Aux(1, 2, 2), Aux(3, 3, 3)};
  EXPECT_FALSE(DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, kBgnTime,
                                               three));  // mode 2
  dovrel.SetMode(DovrelContext::kModeService);
  EXPECT_FALSE(DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, 0, three));
  EXPECT_FALSE(DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, kBgnTime, {}));
  const std::string table = PeriodTable(kChlMap);
  ASSERT_FALSE(HasTable(table));
  ASSERT_TRUE(
      DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, kBgnTime, three));
  EXPECT_EQ(Column("select concat(aux_chl_phyid, ':', aux_chl_type, ':', unit_range_mask, ':', "
                   "unit_range_temp, ':', test_id) from `" +
                   table + "` order by aux_chl_phyid"),
            (std::vector<std::string>{"1:2:5:125.5:7", "3:3:5:125.5:7"}));
  // Again with new ranges and types: ranges follow, type and index keep the first values.
  std::vector<VYK90::ChlInfoS> again = {Aux(4, 1, 9)};
  again[0].chl_range.unit_range_mask = 6;
  ASSERT_TRUE(
      DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, kBgnTime, again));
  EXPECT_EQ(Scalar("select concat(aux_chl_type, ':', chl_idauxchlindex, ':', unit_range_mask) "
                   "from `" +
                   table + "` where aux_chl_phyid=1"),
            "2:1:6");
  EXPECT_TRUE(DovrelQuery::AlterTestAuxChlMap(dovrel, kMidNuid, kUnitNuid, 1, 3, 7, kBgnTime,
                                              {Aux(1, 5, 5)}));
  EXPECT_EQ(Scalar("select count(*) from `" + table + "`"), "2");
}

}  // namespace
