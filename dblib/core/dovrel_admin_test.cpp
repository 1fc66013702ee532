/*
 * Exercises a DovrelContext against a live database: custom device names, upgrade lists, service
 * identities, loaded test ids and the chain of channel moves. Each fixture level adds its own
 * tables or rows on top of the schema that TableTest prepares, and a test then calls the context
 * and compares raw bytes, counts and return values. Output arguments are pre-filled with marker
 * values, so a check can tell a written result from one the call left alone. Tests that drop a
 * table do it to force a failing read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/srvc_db_ver.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"
#include "dblib/support/helpers.h"

namespace {

class AdminDovrel : public DovrelContext {
public:
  using DovrelContext::SetMode;
  // Puts the context in client mode and gives it its own connection; the result is that of the
  // connection's Open. A test that needs service mode has to switch afterwards through the exposed
  // SetMode.
  bool Open(const dbtest::ServerSettings& server, const std::string& schema)
  {
    SetMode(kModeClient);
    m_pDBConnect = new CMainConnect;
    return m_pDBConnect->Open(server.host, server.user, server.password, schema, server.port);
  }
};

class AdminTest : public dbtest::TableTest {
protected:
  void SetUp() override
  {
    TableTest::SetUp();
    // A skip or a fatal assertion in the base SetUp returns only from that function, so without
    // this check the tables would be created on a server that may not be there.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The tables come from the schema's own create statements, so column defaults are under test
    // too, such as the sixteen zeros expected for a custom name that was not given.
    for (const char* base :
         {DovrelSchema::kCustomDev, DovrelSchema::kDevUpgrade, DovrelSchema::kDBVer,
          DovrelSchema::kUnitTestId, DovrelSchema::kChlMove})
      ASSERT_TRUE(Run(DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(base), base)));
    ASSERT_TRUE(dovrel.Open(server, schema));
  }

  // gtest builds a new fixture for each test, so every test starts with a fresh context and
  // nothing loaded by an earlier one.
  AdminDovrel dovrel;
};

// Copies the value out instead of casting the pointer, because entry fields are not aligned: the
// time of the first upgrade entry lies at 4 + 130 = 134, which is no multiple of 8. The caller
// must keep offset + sizeof(T) within the buffer.
template <class T>
T At(const std::vector<uint8_t>& buf, size_t offset)
{
  T v;
  std::memcpy(&v, buf.data() + offset, sizeof v);
  return v;
}

TEST_F(AdminTest, CustomNameMustBeShorterThanTheBuffer)
{
  // Device 5 has a name of 16 characters, 6 an empty one and 7 NULL; device 8 omits the column to
  // get its default, and device 9 is never inserted.
  ASSERT_TRUE(
      Run("insert into vyk902_custom_dev (dev_id, custom_name) values "
          "(5, 'ABCDEFGHIJKLMNOP'), (6, ''), (7, NULL)"));
  ASSERT_TRUE(Run("insert into vyk902_custom_dev (dev_id) values (8)"));
  // A name of 16 characters is refused with 16 bytes and accepted with 17. Length 99 in a failing
  // case means that the output argument kept its starting value.
  struct Case {
    uint32_t devId;
    uint32_t size;
    bool result;
    uint32_t length;
  } cases[] = {{5, 16, false, 99}, {5, 17, true, 16},  {6, 17, false, 99},
               {7, 17, false, 99}, {9, 17, false, 99}, {8, 17, true, 16}};
  for (const Case& c : cases) {
    std::vector<char> buf(c.size, 'x');
    uint32_t length = 99;
    EXPECT_EQ(dovrel.GetCustomDevName(c.devId, buf.data(), c.size, length), c.result) << c.devId;
    EXPECT_EQ(length, c.length) << c.devId << "/" << c.size;
    if (c.result && c.size == 17) {
      EXPECT_EQ(buf[16], 'x');  // no terminator written
    }
  }
  std::vector<char> buf(17);
  uint32_t length = 0;
  ASSERT_TRUE(dovrel.GetCustomDevName(5, buf.data(), 17, length));
  EXPECT_EQ(std::string(buf.data(), length), "ABCDEFGHIJKLMNOP");
  ASSERT_TRUE(dovrel.GetCustomDevName(8, buf.data(), 17, length));
  EXPECT_EQ(std::string(buf.data(), length), "0000000000000000");  // the column's default
}

TEST_F(AdminTest, DeletingCustomNames)
{
  ASSERT_TRUE(
      Run("insert into vyk902_custom_dev (dev_id, custom_name) values (0, 'zero'), "
          "(5, 'five')"));
  // Row 0 exists, so the count of 2 that follows shows that id 0 is refused rather than merely not
  // found.
  EXPECT_FALSE(dovrel.DelCustomDevName(0));  // nothing is sent
  EXPECT_EQ(Scalar("select count(*) from vyk902_custom_dev"), "2");
  EXPECT_TRUE(dovrel.DelCustomDevName(5));
  EXPECT_TRUE(dovrel.DelCustomDevName(77));  // no row: still true
  EXPECT_EQ(Scalar("select group_concat(dev_id) from vyk902_custom_dev"), "0");
}

// Fills one table with both kinds of row: middle machines, whose unit_nuid is 0, and units, which
// name their middle machine in mid_nuid.
class UpgradeTest : public AdminTest {
protected:
  void SetUp() override
  {
    AdminTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(Run(
        "insert into vyk902_dev_upgrade (mid_nuid, mid_dev_type, mid_sub_type, mid_firm_ware_ver, "
        "mid_hard_ware_ver, mid_sn, mid_dev_name, unit_nuid, update_time) values "
        "(17, 129, 65538, 3, 4, 'SN0123456789ABCD', 'Dev-A', 0, '2024-02-15 10:20:30'), "
        "(18, 130, 2, 5, 6, 'SN-2', 'Dev-B', 0, '2024-02-16 10:20:30')"));
    ASSERT_TRUE(
        Run("insert into vyk902_dev_upgrade (mid_nuid, unit_nuid, unit_type, unit_sub_type, "
            "unit_firm_ware_ver, unit_hard_ware_ver, unit_id, update_time) values "
            "(17, 100, 7, 8, 9, 10, 3, '2024-02-15 10:20:30'), (18, 200, 1, 1, 1, 1, 4, NULL)"));
  }

  // Kind 1 lists middle machines and kind 0 lists units. A NUID of 0 means no filter on it, and
  // the buffer's size is passed as the room available.
  bool Read(std::vector<uint8_t>& buf, uint8_t kind, uint32_t midNuid, uint32_t unitNuid,
            uint32_t& outLength)
  {
    return dovrel.GetData_UpgradeDev(buf.data(), static_cast<uint32_t>(buf.size()), kind, midNuid,
                                     unitNuid, 0, outLength);
  }
};

TEST_F(UpgradeTest, MiddleMachineEntriesFitOnlyStrictlyInsideTheBuffer)
{
  dbtest::PinnedTz tz;
  // Two entries need 4 + 2 * 138 = 280 bytes, yet 280 yields one entry and 281 yields two;
  // likewise 142 yields none and 143 one. The spare byte also keeps the later look just past the
  // last entry inside the buffer.
  struct Case {
    uint32_t size;
    uint32_t entries;
  } cases[] = {{280, 1}, {281, 2}, {142, 0}, {143, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(c.size, 0xEE);
    uint32_t outLength = 0;
    ASSERT_TRUE(Read(buf, 1, 0, 0, outLength)) << c.size;
    EXPECT_EQ(At<uint32_t>(buf, 0), c.entries) << c.size;  // entries written, not rows found
    EXPECT_EQ(outLength, 4 + c.entries * 138) << c.size;
    EXPECT_EQ(buf[4 + c.entries * 138], 0xEE) << c.size;  // nothing beyond the entries
  }
  std::vector<uint8_t> buf(281);
  uint32_t outLength = 0;
  ASSERT_TRUE(Read(buf, 1, 0, 0, outLength));
  // The lowest byte of the first NUID is enough to tell 17 from 18 and so to find the entry of
  // machine 17.
  const size_t e = buf[4] == 17 ? 4 : 4 + 138;  // rows come in the server's order
  EXPECT_EQ(At<uint32_t>(buf, e), 17u);
  EXPECT_EQ(At<uint16_t>(buf, e + 4), 129u);
  EXPECT_EQ(At<uint16_t>(buf, e + 6), 2u);  // low 16 bits of 65538
  EXPECT_EQ(At<uint16_t>(buf, e + 8), 3u);
  EXPECT_EQ(At<uint16_t>(buf, e + 10), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buf[e + 12]), 16), "SN0123456789ABCD");
  EXPECT_EQ(At<uint16_t>(buf, e + 28), 0u);  // a full serial has no terminator
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buf[e + 30])), "Dev-A");
  EXPECT_EQ(At<uint64_t>(buf, e + 130), VYK90::StrToTime("2024-02-15 10:20:30"));
  // The expected time goes through the same StrToTime, so a conversion giving 0 on both sides
  // would pass the comparison above; this line rules that out.
  EXPECT_NE(At<uint64_t>(buf, e + 130), 0u);
}

TEST_F(UpgradeTest, FiltersAndUnitEntries)
{
  std::vector<uint8_t> buf(1000);
  uint32_t outLength = 0;
  // A unit entry takes 118 bytes: the middle machine's NUID at 2, the unit's at 6, its type at 10,
  // its id at 18 and the update time in the last 8 bytes from 110.
  ASSERT_TRUE(Read(buf, 0, 0, 200, outLength));  // unit filter alone
  EXPECT_EQ(At<uint32_t>(buf, 0), 1u);
  EXPECT_EQ(outLength, 4u + 118u);
  EXPECT_EQ(At<uint32_t>(buf, 4 + 2), 18u);
  EXPECT_EQ(At<uint32_t>(buf, 4 + 6), 200u);
  EXPECT_EQ(buf[4 + 18], 4u);
  EXPECT_EQ(At<uint64_t>(buf, 4 + 110), 0u);  // NULL update time
  // The previous read also left a count of 1, so it is the unit type 7 that proves the other row
  // was chosen; unit 200 has type 1.
  ASSERT_TRUE(Read(buf, 0, 17, 0, outLength));
  EXPECT_EQ(At<uint32_t>(buf, 0), 1u);
  EXPECT_EQ(At<uint16_t>(buf, 4 + 10), 7u);
  EXPECT_EQ(At<uint16_t>(buf, 4 + 16), 10u);
  ASSERT_TRUE(Read(buf, 1, 0, 200, outLength));  // the unit filter adds nothing for mids
  EXPECT_EQ(At<uint32_t>(buf, 0), 2u);
  ASSERT_TRUE(Read(buf, 1, 99, 0, outLength));  // no rows
  EXPECT_EQ(At<uint32_t>(buf, 0), 0u);
  EXPECT_EQ(outLength, 4u);

  // Three bytes cannot hold the 4-byte count. That is a failure only when there are rows to
  // report; in both cases the buffer stays as it was.
  std::vector<uint8_t> tiny(3, 0xEE);
  EXPECT_FALSE(Read(tiny, 1, 0, 0, outLength));  // rows, but no room for the count word
  EXPECT_EQ(tiny, std::vector<uint8_t>(3, 0xEE));
  EXPECT_TRUE(Read(tiny, 1, 99, 0, outLength));  // no rows
  EXPECT_EQ(tiny, std::vector<uint8_t>(3, 0xEE));
}

// A read the server cannot answer (here its table is gone) is a failure, not an empty list.
TEST_F(UpgradeTest, AReadThatFailsIsFalseWithACountOfZero)
{
  ASSERT_TRUE(Run("drop table vyk902_dev_upgrade"));
  for (uint8_t kind : {0, 1}) {
    // The 0xEE fill and the length of 99 make sure that the zero count and the length of 4 were
    // written by the failing call itself.
    std::vector<uint8_t> buf(1000, 0xEE);
    uint32_t outLength = 99;
    EXPECT_FALSE(Read(buf, kind, 0, 0, outLength)) << int{kind};
    EXPECT_EQ(At<uint32_t>(buf, 0), 0u);
    EXPECT_EQ(outLength, 4u);
  }
}

TEST_F(AdminTest, ServiceIdentitiesComeAsRecordsTheReleaseSlotFrees)
{
  std::vector<std::string>* list = nullptr;
  // The variable's own address serves as a non-null marker that is only compared, never
  // dereferenced. With nullptr instead, an untouched pointer would look the same as one reset to
  // null.
  auto* sentinel = reinterpret_cast<std::vector<std::string>*>(&list);
  list = sentinel;
  ASSERT_TRUE(dovrel.GetSrvc_NuidName(&list));  // empty table: pointer untouched
  EXPECT_EQ(list, sentinel);
  list = nullptr;
  ASSERT_TRUE(
      Run("insert into vyk902_dbver (db_ver_value, db_ver, srvc_nuid, srvc_name, "
          "update_time) values (9, '9.1.4', 4660, 'ServiceNameSixtn', "
          "'2024-02-15 10:20:30'), (10, '9.2', 1, 'B', NULL)"));
  ASSERT_TRUE(dovrel.GetSrvc_NuidName(&list));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  VYK90::SrvcDBVer r;
  // Each list element is the raw bytes of one SrvcDBVer, so its size must match before the copy
  // into r.
  ASSERT_EQ(list->at(0).size(), sizeof r);
  std::memcpy(&r, list->at(0).data(), sizeof r);
  EXPECT_EQ(r.db_ver_value, 9u);
  EXPECT_EQ(r.srvc_nuid, 4660u);
  EXPECT_EQ(std::string(r.update_time), "2024-02-15 10:20:30");
  // The name fills all 16 characters, so it is read with an explicit length instead of relying on
  // a terminator.
  EXPECT_EQ(std::string(r.srvc_name, 16), "ServiceNameSixtn");
  EXPECT_EQ(std::string(r.db_ver), "9.1.4");
  std::memcpy(&r, list->at(1).data(), sizeof r);
  EXPECT_EQ(r.update_time[0], '\0');
  dovrel.ReleaseList178(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(AdminTest, UnitTestIdsAnswerFromTheLoadedMap)
{
  uint32_t testId = 55;
  EXPECT_FALSE(dovrel.GetUnitMaxTestID(100, testId));  // client mode: refused, untouched
  EXPECT_EQ(testId, 55u);
  EXPECT_FALSE(dovrel.GetAllUnitTestID());
  dovrel.SetMode(DovrelContext::kModeService);
  // In service mode an unknown unit sets the output to 0, whereas the refusal in client mode left
  // 55 in place.
  EXPECT_FALSE(dovrel.GetUnitMaxTestID(100, testId));  // before any load
  EXPECT_EQ(testId, 0u);
  // The second id is 2^32 + 2, so its low 32 bits are 2.
  ASSERT_TRUE(
      Run("insert into vyk902_unit_testid (unit_nuid, test_id) values (100, 42), "
          "(200, 4294967298)"));
  ASSERT_TRUE(dovrel.GetAllUnitTestID());
  ASSERT_TRUE(dovrel.GetUnitMaxTestID(100, testId));
  EXPECT_EQ(testId, 42u);
  ASSERT_TRUE(dovrel.GetUnitMaxTestID(200, testId));
  EXPECT_EQ(testId, 2u);  // low 32 bits
  ASSERT_TRUE(Run("drop table vyk902_unit_testid"));
  EXPECT_FALSE(dovrel.GetAllUnitTestID());  // a failed load leaves the map empty
  // Unit 100 answered 42 before the failed load, so this shows that old entries are not kept.
  EXPECT_FALSE(dovrel.GetUnitMaxTestID(100, testId));
}

// A test started on A (serial 0), moved to B at serial 100 and to C at serial 250.
class MoveTest : public AdminTest {
protected:
  static constexpr uint32_t kMid = 0x11, kUnitA = 0xA0, kUnitB = 0xB0, kUnitC = 0xC0;

  void SetUp() override
  {
    AdminTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // Both rows carry A, channel 1, test 7 as their origin. GetData_ChlMove selects the chain by
    // these origin columns, so a row with another origin would drop out of it.
    AddMove(kUnitA, 1, 7, kUnitB, 2, 8, 100, 0);
    AddMove(kUnitB, 2, 8, kUnitC, 3, 9, 250, 0);
    // A move between services of another test.
    Insert(kUnitA, 4, 70, kUnitB, 4, 71, 10, 1, kUnitA, 4, 70);
  }
  // The prefixes s and d mark the source and the destination, the suffix 0 the origin; u, p and t
  // are unit, physical channel and test id. The source ends and the destination begins at 1000 +
  // sn, so serial 100 gives 1100.
  void Insert(uint32_t su, uint32_t sp, uint32_t st, uint32_t du, uint32_t dp, uint32_t dt,
              uint32_t sn, uint32_t remote, uint32_t u0, uint32_t p0, uint32_t t0)
  {
    SqlStatement sql(
        "insert into vyk902_chl_move (src_mid_nuid, src_unit_nuid, src_unit_id, src_chl_phyid, "
        "src_test_id, src_test_datasn, src_bgn_time, src_end_time, desc_mid_nuid, "
        "desc_unit_nuid, desc_unit_id, desc_chl_phyid, desc_test_id, desc_bgn_time, "
        "desc_end_time, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, bgn_time, end_time, "
        "remote_srv) values (?, ?, 1, ?, ?, ?, 1000, ?, ?, ?, 2, ?, ?, ?, 0, ?, ?, 1, ?, ?, 1000, "
        "0, ?)");
    // The values bind by position, so these three lines must follow the column list: source,
    // destination, then origin and the remote flag.
    sql.Value(kMid).Value(su).Value(sp).Value(st).Value(sn).Value(1000 + sn);
    sql.Value(kMid).Value(du).Value(dp).Value(dt).Value(1000 + sn);
    sql.Value(kMid).Value(u0).Value(p0).Value(t0).Value(remote);
    // A failure here leaves only Insert and SetUp carries on, but gtest does not run the test body
    // after a fatal failure in SetUp.
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }
  void AddMove(uint32_t su, uint32_t sp, uint32_t st, uint32_t du, uint32_t dp, uint32_t dt,
               uint32_t sn, uint32_t remote)
  {
    Insert(su, sp, st, du, dp, dt, sn, remote, kUnitA, 1, 7);
  }
  // UnitID must be 1 because ChlHasMoveTo compares it with the source unit id that Insert writes.
  // GetData_ChlMove does not compare it, which is why C is found although its destination row says
  // 2.
  static VYK90::ChlIdentity Chl(uint32_t unit, uint8_t phy, uint32_t testId)
  {
    VYK90::ChlIdentity c;
    c.DevType = 0x81;
    c.MidNuid = kMid;
    c.UnitNuid = unit;
    c.UnitID = 1;
    c.PhyChlID = phy;
    c.test_id = testId;
    return c;
  }
  // The starting values of 9 are results no test expects, so a call that fails to set them is
  // noticed.
  struct Chain {
    bool result = false;
    uint8_t moved = 9;
    uint32_t count = 9;
    std::vector<VYK90::ChlIdentity> src, dst;
    std::vector<uint32_t> sns;
  };
  // GetData_ChlMove never resizes the vectors; it takes the smallest size as its limit, so room
  // decides how many moves fit.
  Chain Ask(const VYK90::ChlIdentity& c, size_t room = 4)
  {
    Chain r;
    r.src.resize(room);
    r.dst.resize(room);
    r.sns.resize(room, 0xEEEE);
    r.result = dovrel.GetData_ChlMove(c, r.src, r.dst, r.sns, r.moved, r.count);
    return r;
  }
};

TEST_F(MoveTest, TheSameChainFromAnyOfItsChannels)
{
  // A matches only as a source and C only as a destination, while B matches both rows. Whichever
  // row the limit of 1 picks, the origin is the same, and the second query then returns both moves
  // by rising serial.
  for (const VYK90::ChlIdentity& c : {Chl(kUnitA, 1, 7), Chl(kUnitB, 2, 8), Chl(kUnitC, 3, 9)}) {
    const Chain r = Ask(c);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.moved, 1);
    ASSERT_EQ(r.count, 2u) << c.UnitNuid;
    EXPECT_EQ(r.sns[0], 100u);
    EXPECT_EQ(r.sns[1], 250u);
    EXPECT_EQ(r.sns[2], 0xEEEEu);
    EXPECT_EQ(r.src[0].UnitNuid, kUnitA);
    EXPECT_EQ(r.src[0].test_datasn, 100u);
    EXPECT_EQ(r.src[0].req_time, 1100u);  // the source's end time
    EXPECT_EQ(r.dst[0].UnitNuid, kUnitB);
    EXPECT_EQ(r.dst[0].test_id, 8u);
    EXPECT_EQ(r.dst[0].test_datasn, 0u);
    EXPECT_EQ(r.src[1].UnitNuid, kUnitB);
    EXPECT_EQ(r.dst[1].UnitNuid, kUnitC);
    EXPECT_EQ(r.dst[1].PhyChlID, 3);
    EXPECT_EQ(r.dst[1].DevType, 0x81);
  }
}

TEST_F(MoveTest, NoMovesRemoteMovesAndAFullRoom)
{
  Chain none = Ask(Chl(kUnitC, 5, 1));
  EXPECT_TRUE(none.result);
  EXPECT_EQ(none.moved, 0);
  EXPECT_EQ(none.count, 0u);
  // This channel does have a row, but its remote flag is 1, so the answer is the same as for no
  // move at all.
  Chain remote = Ask(Chl(kUnitA, 4, 70));
  EXPECT_TRUE(remote.result);
  EXPECT_EQ(remote.moved, 0);
  EXPECT_EQ(remote.count, 0u);
  // The first move is stored before the second finds no room, so a false result can still come
  // with valid entries up to count.
  Chain full = Ask(Chl(kUnitB, 2, 8), 1);  // room for one of the two moves
  EXPECT_FALSE(full.result);
  EXPECT_EQ(full.count, 1u);
  EXPECT_EQ(full.sns[0], 100u);
  Chain empty = Ask(Chl(kUnitB, 2, 8), 0);
  EXPECT_FALSE(empty.result);
  EXPECT_EQ(empty.count, 0u);
}

TEST_F(MoveTest, OnlyAMoveAwayFromTheChannelCounts)
{
  VYK90::ChlIdentity from = Chl(0, 0, 0);
  from.MidDevID = 33;
  // B is the source of the second move, yet the call reports the origin A from that row, not the
  // destination C.
  ASSERT_TRUE(dovrel.ChlHasMoveTo(Chl(kUnitB, 2, 8), from));
  EXPECT_EQ(from.UnitNuid, kUnitA);
  EXPECT_EQ(from.PhyChlID, 1);
  EXPECT_EQ(from.test_id, 7u);
  EXPECT_EQ(from.MidDevID, 33);  // other fields untouched
  VYK90::ChlIdentity untouched = Chl(1, 1, 1);
  EXPECT_FALSE(dovrel.ChlHasMoveTo(Chl(kUnitC, 3, 9), untouched));  // only a destination
  EXPECT_EQ(untouched, Chl(1, 1, 1));
}

}  // namespace
