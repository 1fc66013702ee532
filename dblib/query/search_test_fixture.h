// Test fixture of the searches: the library's test schema with a context in client mode on its
// connection, seeded with three units:
//   unit U1 0x11110001 (id 1) and U2 0x11110002 (id 2) of middle machine A 0xa0000001 (device
//   id 3, serial "SN-A"); unit U3 0x11110003 (id 1) of middle machine B 0xb0000002 (device id 4,
//   serial "SN-B"); device type 0x82, one test table per unit.
//   tests    id  unit chl creator batch    battery model stepname bgn_time   result
//            101 U1   1   ann     B'1\x    M-18650       plan     T+1        pass
//            102 U1   2   bob     B%2      M_21700       cycle    T+2        ng
//            201 U2   1   ann     B2       MX21700       plan     T+3        pass
//            202 U2   3   carl    Bx2      M-26650       cycle    T+5        -
//            301 U3   1   dora    B3       M-18650       cycle    T+4        pass
//            302 U3   2   dora    B3       M-18650       cycle    T2 (a later period)
//   test 101 also has a data row (data_type 1) and a running-test row in U1's running-test table;
//   barcodes "BC-101" (pallet "PL-1") and "BC-301" in the period of T, "BC-302" in that of T2;
//   main-channel rows in vyk902_chl for every test's channel (use count 5, 0 on U1 channel 1,
//   NG count 2) and
//   one auxiliary row (chl_type 2) on U1 channel 9.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dblib/query/dovrel_searches.h"
#include "dblib/query/reader_test_fixture.h"

namespace dbtest {

class SearchTest : public TableTest {
protected:
  static constexpr uint64_t T = 1700000000000000ull;
  static constexpr uint64_t T2 = T + 40ull * 86400 * 1000000;
  static constexpr uint32_t kMidA = 0xa0000001, kMidB = 0xb0000002;
  static constexpr uint32_t kU1 = 0x11110001, kU2 = 0x11110002, kU3 = 0x11110003;
  static constexpr uint8_t kDevType = 0x82;

  struct Unit {
    uint32_t nuid, mid, devId;
    uint8_t unitId;
  };
  struct Test {
    uint32_t id;
    Unit unit;
    uint8_t chl;
    const char* creator;
    const char* batch;
    const char* model;
    const char* step;
    uint64_t bgn;
    uint32_t result;
  };

  static constexpr Unit kUnit1{kU1, kMidA, 3, 1};
  static constexpr Unit kUnit2{kU2, kMidA, 3, 2};
  static constexpr Unit kUnit3{kU3, kMidB, 4, 1};

  void SetUp() override
  {
    TableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(dovrel.Open(server, schema));
  }

  static VYK90::ChlTestIdS Key(const Unit& u, uint8_t chl)
  {
    VYK90::ChlTestIdS key;
    VYK90::SetChl(key, kDevType, static_cast<uint16_t>(u.devId), u.mid, u.nuid, u.unitId, chl, 0, 0,
                  0);
    return key;
  }
  std::string TestTable(const Unit& u, const char* base = DovrelSchema::kTestInfo)
  {
    return DovrelQuery::ChlTable(Key(u, 1), base);
  }
  std::string BarcodeTable(uint64_t timeUs)
  {
    return DovrelSchema::kBarcode +
           DovrelSchema::CTableNames(dovrel.SplitTablePeriod()).FormatTimeSuffix(timeUs);
  }
  void Create(const char* base, const std::string& name)
  {
    ASSERT_TRUE(Run(DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(base), name)))
        << name << ": " << conn.LastError();
  }

  void InsertTest(const Test& t, const std::string& table, uint32_t dataType = 0)
  {
    SqlStatement sql(
        "insert into {} (mid_type, mid_nuid, mid_dev_id, unit_nuid, unit_id, chl_phyid, test_id, "
        "split_count, data_type, creator, batch, battery_model, stepname, description, bgn_time, "
        "end_time, test_datasn, test_result) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)");
    sql.Name(table)
        .Value(uint32_t{kDevType})
        .Value(t.unit.mid)
        .Value(t.unit.devId)
        .Value(t.unit.nuid)
        .Value(uint32_t{t.unit.unitId})
        .Value(uint32_t{t.chl})
        .Value(t.id)
        .Value(dataType)
        .Value(dataType)
        .Text(t.creator)
        .Text(t.batch)
        .Text(t.model)
        .Text(t.step)
        .Text(std::string("desc-") + std::to_string(t.id))
        .Value(t.bgn)
        .Value(t.bgn + 1000)
        .Value(t.id * 10 + dataType)
        .Value(t.result);
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }
  void InsertChl(const Unit& u, uint8_t chl, uint32_t chlType, uint32_t useCount = 5)
  {
    SqlStatement sql(
        "insert into vyk902_chl (mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_type, "
        "chl_usecounts, chl_ngcounts) values (?, ?, ?, ?, ?, ?, ?, 2)");
    sql.Value(u.mid).Value(u.nuid).Value(uint32_t{u.unitId}).Value(uint32_t{chl});
    sql.Value(uint32_t{kDevType}).Value(chlType).Value(useCount);
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }
  void InsertBarcode(const Test& t, const char* barcode, const char* pallet)
  {
    SqlStatement sql(
        "insert into {} (mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, "
        "barcode, barcode_pallet, bgn_time) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sql.Name(BarcodeTable(t.bgn))
        .Value(uint32_t{kDevType})
        .Value(t.unit.mid)
        .Value(t.unit.nuid)
        .Value(uint32_t{t.unit.unitId})
        .Value(uint32_t{t.chl})
        .Value(t.id)
        .Text(barcode)
        .Text(pallet)
        .Value(t.bgn);
    ASSERT_TRUE(Run(sql)) << conn.LastError();
  }

  std::vector<Test> Tests() const
  {
    return {
        {101, kUnit1, 1, "ann", "B'1\\x", "M-18650", "plan", T + 1, 1},
        {102, kUnit1, 2, "bob", "B%2", "M_21700", "cycle", T + 2, 2},
        {201, kUnit2, 1, "ann", "B2", "MX21700", "plan", T + 3, 1},
        {202, kUnit2, 3, "carl", "Bx2", "M-26650", "cycle", T + 5, 0},
        {301, kUnit3, 1, "dora", "B3", "M-18650", "cycle", T + 4, 1},
        {302, kUnit3, 2, "dora", "B3", "M-18650", "cycle", T2, 0},
    };
  }

  void Seed()
  {
    for (const Unit& u : {kUnit1, kUnit2, kUnit3})
      Create(DovrelSchema::kTestInfo, TestTable(u));
    Create(DovrelSchema::kTestInfoMemory, TestTable(kUnit1, DovrelSchema::kTestInfoMemory));
    for (const char* base : {DovrelSchema::kChl, DovrelSchema::kMid})
      Create(base, base);
    Create(DovrelSchema::kBarcode, BarcodeTable(T));
    Create(DovrelSchema::kBarcode, BarcodeTable(T2));
    const std::vector<Test> tests = Tests();
    for (const Test& t : tests) {
      InsertTest(t, TestTable(t.unit));
      InsertChl(t.unit, t.chl, 1, t.id == 101 ? 0 : 5);
    }
    InsertTest(tests[0], TestTable(kUnit1), 1);
    ASSERT_TRUE(Run(SqlStatement("insert into {} (mid_type, mid_nuid, mid_dev_id, unit_nuid, "
                                 "unit_id, chl_phyid, test_id, test_datasn, bgn_time) values (?, "
                                 "?, 3, ?, 1, 1, 101, 1010, ?)")
                        .Name(TestTable(kUnit1, DovrelSchema::kTestInfoMemory))
                        .Value(uint32_t{kDevType})
                        .Value(kMidA)
                        .Value(kU1)
                        .Value(T + 1)))
        << conn.LastError();
    InsertChl(kUnit1, 9, 2);
    for (const auto& [mid, devId, sn] :
         {std::tuple{kMidA, 3u, "SN-A"}, std::tuple{kMidB, 4u, "SN-B"}})
      ASSERT_TRUE(Run(SqlStatement("insert into vyk902_mid (mid_nuid, mid_dev_id, mid_sn) values "
                                   "(?, ?, ?)")
                          .Value(mid)
                          .Value(devId)
                          .Text(sn)))
          << conn.LastError();
    InsertBarcode(tests[0], "BC-101", "PL-1");
    InsertBarcode(tests[4], "BC-301", "PL-3");
    InsertBarcode(tests[5], "BC-302", "PL-3");
  }

  // The test ids of a packed entry list (count, then 40 bytes per entry; test id at byte 16).
  static std::vector<uint32_t> PackedIds(const uint8_t* buf, uint32_t length)
  {
    std::vector<uint32_t> ids;
    if (length < 4)
      return ids;
    uint32_t count = 0;
    std::memcpy(&count, buf, 4);
    for (uint32_t i = 0; i < count && 4 + 40 * (i + 1) <= length; ++i) {
      uint32_t id = 0;
      std::memcpy(&id, buf + 4 + 40 * i + 16, 4);
      ids.push_back(id);
    }
    return ids;
  }

  ClientDovrel dovrel;
};

// The fixture with its seed in place.
class SeededSearchTest : public SearchTest {
protected:
  void SetUp() override
  {
    SearchTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    Seed();
  }
};

}  // namespace dbtest
