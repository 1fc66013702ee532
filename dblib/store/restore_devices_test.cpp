// Restore of channel maps, moves, device logs and units on the test server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/store/original_forms.h"
#include "dblib/store/restore_test_fixture.h"
#include "dblib/support/dev_log_layout.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

constexpr uint64_t kDayUs = 86400ull * 1000000;

class RestoreDevices : public storetest::RestoreTest {
protected:
  VYK90::ChlTestRef Main(uint32_t testId) const
  {
    VYK90::ChlTestRef r{};
    r.chl.MidNuid = kMidNuid;
    r.chl.UnitNuid = kUnitNuid;
    r.chl.UnitID = 1;
    r.chl.PhyChlID = 3;
    r.test_id = testId;
    r.bgn_time = kBgnTime;
    r.end_time = kEndTime0;
    return r;
  }
  static VYK90::ChlInfoS Aux(uint8_t index, uint8_t type, float volt)
  {
    VYK90::ChlInfoS c;
    c.MidNuid = kMidNuid;
    c.UnitNuid = kAuxUnitNuid;
    c.UnitID = 2;
    c.PhyChlID = index;
    c.chl_type = type;
    c.ChlIDAuxChlIndex = index;
    c.chl_range.unit_range_mask = 0x1001;
    c.chl_range.unit_range_volt0 = volt;
    c.chl_range.unit_range_temp = 100.25f;
    return c;
  }
  std::vector<std::string> MapRows()
  {
    return dbtest::QueryRows(conn,
                             "select aux_chl_phyid, aux_chl_type, unit_range_mask, "
                             "unit_range_volt0, unit_range_temp, test_id from " +
                                 PeriodTable(DovrelSchema::kChlMap) + " order by aux_chl_phyid");
  }
};

TEST_F(RestoreDevices, AMapCreatesItsDateTableAndKeepsOneRowPerChannel)
{
  dbtest::LogCapture log;
  ASSERT_TRUE(DovrelStore::SaveChlMapFromBackup(dovrel, Main(7), {Aux(1, 2, 5.5f), Aux(2, 1, 6)}));
  EXPECT_EQ(MapRows(), std::vector<std::string>{"1|2|4097|5.5|100.25|7"});
  EXPECT_NE(log.Text().find("CDovrel::SaveChlMapFromBackup: 无效通道, "), std::string::npos);
  // Again with other ranges: still one row, holding the second call's ranges.
  ASSERT_TRUE(DovrelStore::SaveChlMapFromBackup(dovrel, Main(7), {Aux(1, 2, 7.25f)}));
  EXPECT_EQ(MapRows(), std::vector<std::string>{"1|2|4097|7.25|100.25|7"});
  // Only invalid entries: true and nothing; no entries or no test: false.
  EXPECT_TRUE(DovrelStore::SaveChlMapFromBackup(dovrel, Main(8), {Aux(0, 2, 1)}));
  EXPECT_FALSE(DovrelStore::SaveChlMapFromBackup(dovrel, Main(8), {}));
  EXPECT_FALSE(DovrelStore::SaveChlMapFromBackup(dovrel, Main(0), {Aux(1, 2, 1)}));
  EXPECT_NE(log.Text().find("CDovrel::SaveChlMapFromBackup: 无效参数, MainMidNuid: 0x01020304"),
            std::string::npos);
  EXPECT_EQ(MapRows().size(), 1u);
}

TEST_F(RestoreDevices, AMoveIsStoredOnce)
{
  dbtest::LogCapture log;
  VYK90::ChlTestRef source = Main(5), destination = Main(7);
  destination.chl.PhyChlID = 4;
  ASSERT_TRUE(DovrelStore::SaveChlMoveFromBackup(dovrel, Main(7), 1, source, 300, destination));
  EXPECT_EQ(dbtest::QueryRows(conn,
                              "select src_chl_phyid, src_test_id, src_test_datasn, "
                              "desc_chl_phyid, desc_test_id, test_id, remote_srv "
                              "from vyk902_chl_move"),
            std::vector<std::string>{"3|5|300|4|7|7|0"});
  // Restored again (after a restore that stopped part way): the stored move stands, and the
  // list form goes on to the moves after it.
  EXPECT_TRUE(DovrelStore::SaveChlMoveFromBackup(dovrel, Main(7), 1, source, 300, destination));
  VYK90::ChlTestRef later = destination, next = Main(9);
  later.value = 500;
  next.chl.PhyChlID = 5;
  source.value = 300;
  ASSERT_TRUE(DovrelStore::SaveChlMoveFromBackup(
      dovrel, std::vector<VYK90::ChlTestRef>{Main(7), source, destination, Main(9), later, next}));
  EXPECT_EQ(Scalar("select count(*) from vyk902_chl_move"), "2");
  EXPECT_EQ(log.Text().find("执行插入数据失败"), std::string::npos);
  // The same move with another serial number fails with the insert line.
  EXPECT_FALSE(DovrelStore::SaveChlMoveFromBackup(dovrel, Main(7), 1, source, 301, destination));
  EXPECT_NE(log.Text().find("CDovrel::SaveChlMoveFromBackup: 执行插入数据失败, SQL: insert into "
                            "`vyk902_chl_move`"),
            std::string::npos);
  EXPECT_EQ(Scalar("select src_test_datasn from vyk902_chl_move where src_test_id=5"), "300");
  EXPECT_FALSE(DovrelStore::SaveChlMoveFromBackup(dovrel, Main(7), 0, source, 300, destination));
  EXPECT_NE(log.Text().find("CDovrel::SaveChlMoveFromBackup: 数据迁移数据错误"), std::string::npos);
}

TEST_F(RestoreDevices, LogsAcrossTwoPeriodsLandInTwoCreatedTables)
{
  namespace L = VYK90::DevLog;
  std::vector<VYK90::LogRecordS> entries(2);
  for (size_t i = 0; i < entries.size(); ++i) {
    L::Set<uint8_t>(entries[i], L::kLogType, 170);  // a device log, which the live writer refuses
    L::Set<uint32_t>(entries[i], L::kMidNuid, kMidNuid);
    L::Set<uint64_t>(entries[i], L::kTime, kBgnTime + i * 20 * kDayUs);
    L::SetText(entries[i], L::kDescription, L::kDescriptionSize, "it's", 4);
  }
  const DovrelSchema::CTableNames names(dovrel.SplitTablePeriod());
  const std::string first = DovrelSchema::kVykLog + names.FormatTimeSuffix(kBgnTime);
  const std::string second = DovrelSchema::kVykLog + names.FormatTimeSuffix(kBgnTime + 20 * kDayUs);
  ASSERT_NE(first, second);
  ASSERT_TRUE(DovrelStore::SaveDevLogFromBackup(dovrel, entries));
  for (const std::string& table : {first, second})
    EXPECT_EQ(Column("select concat(log_type, '|', log_desc) from " + table),
              std::vector<std::string>{"170|it's"})
        << table;
  EXPECT_TRUE(DovrelStore::SaveDevLogFromBackup(dovrel, {}));
}

TEST_F(RestoreDevices, ALogRestoredAgainIsNotStoredTwice)
{
  namespace L = VYK90::DevLog;
  // The backup holds one entry twice, and two that differ from it only in the case of a letter
  // or a trailing blank.
  std::vector<VYK90::LogRecordS> entries(4);
  const char* texts[] = {"cell over 4.2 V", "cell over 4.2 V", "Cell over 4.2 V",
                         "cell over 4.2 V "};
  for (size_t i = 0; i < entries.size(); ++i) {
    L::Set<uint8_t>(entries[i], L::kLogType, 170);
    L::Set<uint32_t>(entries[i], L::kMidNuid, kMidNuid);
    L::Set<uint32_t>(entries[i], L::kUnitNuid, kUnitNuid);
    L::Set<uint8_t>(entries[i], L::kPhyChl, 3);
    L::Set<uint32_t>(entries[i], L::kTestId, 7);
    L::Set<uint64_t>(entries[i], L::kTime, kBgnTime + 5000000);
    L::Set<int32_t>(entries[i], L::kLogCode, 0x3000021);
    L::SetText(entries[i], L::kDescription, L::kDescriptionSize, texts[i], std::strlen(texts[i]));
  }
  const std::string table =
      DovrelSchema::kVykLog +
      DovrelSchema::CTableNames(dovrel.SplitTablePeriod()).FormatTimeSuffix(kBgnTime);
  const std::string query = "select concat('[', log_desc, ']') from " + table + " order by prikey";
  const std::vector<std::string> rows{"[cell over 4.2 V]", "[cell over 4.2 V]", "[Cell over 4.2 V]",
                                      "[cell over 4.2 V ]"};
  ASSERT_TRUE(DovrelStore::SaveDevLogFromBackup(dovrel, entries));
  EXPECT_EQ(Column(query), rows);
  // Restored again (after a restore that stopped part way, say): nothing is added.
  ASSERT_TRUE(DovrelStore::SaveDevLogFromBackup(dovrel, entries));
  EXPECT_EQ(Column(query), rows);
  // A backup that holds the entry a third time adds that one.
  entries.resize(3);
  entries[2] = entries[0];
  ASSERT_TRUE(DovrelStore::SaveDevLogFromBackup(dovrel, entries));
  EXPECT_EQ(Scalar("select count(*) from " + table + " where log_desc=binary 'cell over 4.2 V'"),
            "3");
}

TEST_F(RestoreDevices, AUnitIsRestoredAsAHistoryUnitOnlyWhenUnknown)
{
  Create(DovrelSchema::kUnit, DovrelSchema::kUnit);
  VYK90::ChlMapInfoS unit;
  unit.MidNuid = kMidNuid;
  unit.unit_nuid = kUnitNuid;
  unit.unit_type = 3;
  unit.unit_id = 1;
  unit.unit_chl_mask = 0xff;
  unit.range.unit_range_mask = 0x1001;
  unit.range.unit_range_volt0 = 5;
  ASSERT_TRUE(DovrelStore::SaveUnitInfoRngFromBackup(dovrel, unit));
  const std::string query =
      "select unit_type, unit_id, unit_chl_mask, unit_range_volt0, unit_workstatus, "
      "unit_status, mid_nuid from vyk902_unit";
  EXPECT_EQ(dbtest::QueryRows(conn, query), std::vector<std::string>{"3|1|255|5|1|1|16909060"});
  // Not a current unit for the readers of the device tree.
  std::vector<VYK90::UnitInfoS>* units = nullptr;
  EXPECT_TRUE(DovrelQuery::GetUnitInfo(dovrel, kMidNuid, 0, &units));
  EXPECT_EQ(units, nullptr);
  dovrel.ReleaseList181(&units);
  // A unit the database knows keeps its values.
  unit.range.unit_range_volt0 = 9;
  ASSERT_TRUE(DovrelStore::SaveUnitInfoRngFromBackup(dovrel, unit));
  EXPECT_EQ(dbtest::QueryRows(conn, query), std::vector<std::string>{"3|1|255|5|1|1|16909060"});
}

}  // namespace
