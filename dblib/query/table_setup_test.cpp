/*
 * Runs CTableSetup against a database through the shared table fixture and compares the tables
 * that exist afterwards with exact lists. A clock fixed at one instant and a pinned time zone make
 * the date suffixes predictable. The cases cover the per-unit tables, failure without the
 * procedures, the periods around now, the path from loaded bookkeeping to a new numbered table,
 * and the remembered names of EnsureTable.
 */
#include "dblib/query/table_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"

namespace {

using namespace DovrelSchema;

// A fixed "now" for the split-table clock: 2024-03-20 12:00 in the pinned zone (CST-8).
int64_t FixedNow()
{
  return 1710907200;
}  // 2024-03-20 04:00 UTC
bool LocalOf(int64_t seconds, std::tm& local)
{
  const std::time_t t = static_cast<std::time_t>(seconds);
  return localtime_r(&t, &local) != nullptr;
}
const SplitClock kFixedClock{&FixedNow, &LocalOf};

// Builds a unit whose channels share its nuid and carry its type as DevType, the fields from which
// the expected table names follow. An empty channel list gives a unit without channels.
VYK90::UnitInfoS Unit(uint16_t type, uint32_t nuid, uint32_t status, std::vector<uint8_t> channels)
{
  VYK90::UnitInfoS unit;
  unit.unit_workstatus = status;
  unit.body.unit_type = type;
  unit.body.unit_nuid = nuid;
  for (const uint8_t phy : channels) {
    VYK90::ChlInfoS chl;
    chl.DevType = static_cast<uint8_t>(type);
    chl.MidNuid = 0x0000aaaa;
    chl.UnitNuid = nuid;
    chl.PhyChlID = phy;
    unit.channels.push_back(chl);
  }
  return unit;
}

class TableSetupOnServer : public dbtest::TableTest {
protected:
  dbtest::PinnedTz tz;
  // Declaration order matters from here on: members are constructed top to bottom, the registry
  // refers to the map and lock above it, and `setup` refers to `names` and `registry`, which must
  // outlive it.
  CTableNames names{kDefaultSplitPeriod, kFixedClock};
  VYK90::DevMap splitMap;
  TARVOX::CCriticalSection splitLock;
  CSplitTableRegistry registry{splitMap, splitLock};
  CTableSetup setup{&conn, names, registry};
};

TEST_F(TableSetupOnServer, ChlDataTablesForEachKindOfUnit)
{
  ASSERT_TRUE(setup.InstallProcedures()) << conn.LastError();
  VYK90::MidInfoS mid;
  // Covers the skipped types 131 and 136, an offline unit (status 0), a status with a further bit
  // set (3), and a type 130 unit without channels. None of the skipped ones may leave a table
  // behind.
  mid.units = {Unit(130, 0x0000a130, 1, {1, 2}), Unit(131, 0x0000a131, 1, {1}),
               Unit(136, 0x0000a136, 1, {1}),    Unit(132, 0x0000b132, 0, {1}),
               Unit(129, 0x0000a129, 3, {1, 2}), Unit(130, 0x0000b130, 1, {}),
               Unit(132, 0x0000a132, 1, {1, 2})};
  // The second round runs the same calls against tables that now exist, which must also count as
  // success.
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(setup.CreateChlDataTable(mid));
  // Eighteen names: five for each of the two type 129 channels, three for the type 130 unit and
  // five for the type 132 unit, whose two channels share one set.
  const std::vector<std::string> expected = {"vyk902_data_comprehensive_0000a129_1",
                                             "vyk902_data_comprehensive_0000a129_2",
                                             "vyk902_data_comprehensive_0000a130",
                                             "vyk902_data_comprehensive_0000a132",
                                             "vyk902_data_df_blob_0000a129_1",
                                             "vyk902_data_df_blob_0000a129_2",
                                             "vyk902_data_df_blob_0000a130",
                                             "vyk902_data_df_blob_0000a132",
                                             "vyk902_testinfo_h_0000a129_1",
                                             "vyk902_testinfo_h_0000a129_2",
                                             "vyk902_testinfo_h_0000a130",
                                             "vyk902_testinfo_h_0000a132",
                                             "vyk902_testinfo_h_backupdate_0000a129_1",
                                             "vyk902_testinfo_h_backupdate_0000a129_2",
                                             "vyk902_testinfo_h_backupdate_0000a132",
                                             "vyk902_testinfo_h_memory_0000a129_1",
                                             "vyk902_testinfo_h_memory_0000a129_2",
                                             "vyk902_testinfo_h_memory_0000a132"};
  EXPECT_EQ(Tables(), expected);

  VYK90::MidInfoS none;
  // One unit for each reason to skip (type, status, no channels), so only the transaction frame
  // remains.
  none.units = {Unit(131, 1, 1, {1}), Unit(132, 2, 0, {1}), Unit(130, 3, 1, {})};
  const std::vector<SqlStatement> statements = setup.ChlDataTableStatements(none);
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].Template(), "START TRANSACTION;");
  EXPECT_EQ(statements[1].Template(), "COMMIT;");
  EXPECT_TRUE(setup.CreateChlDataTable(none));
  EXPECT_EQ(Tables(), expected);
}

// Tables that the server did not make (here the procedures that make them are not installed)
// are not reported as made.
TEST_F(TableSetupOnServer, ChlDataTablesThatWereNotMadeAreAFailure)
{
  VYK90::MidInfoS mid;
  mid.units = {Unit(132, 0x0000a132, 1, {1})};
  EXPECT_FALSE(setup.CreateChlDataTable(mid));
  EXPECT_TRUE(Tables().empty());
  ASSERT_TRUE(setup.InstallProcedures()) << conn.LastError();
  EXPECT_TRUE(setup.CreateChlDataTable(mid));
  EXPECT_EQ(Tables().size(), 5u);
}

TEST_F(TableSetupOnServer, SplitTablesAroundNow)
{
  // Seven suffixes come from five periods, because the two "..00" periods of March and April are
  // each followed by the "..30" period of the month before.
  EXPECT_EQ(setup.SplitTableSuffixes(FixedNow(), kDefaultSplitTableCount),
            (std::vector<std::string>{"_20240215", "_20240300", "_20240230", "_20240315",
                                      "_20240400", "_20240330", "_20240415"}));
  EXPECT_TRUE(setup.CreateSplitTables());
  // The repeated run checks that existing tables are no error.
  EXPECT_TRUE(setup.CreateSplitTables());
  std::vector<std::string> expected;
  for (const char* base : {kBarcode, kChlMap, kVykLog}) {
    for (const char* suffix : {"_20240215", "_20240230", "_20240300", "_20240315", "_20240330",
                               "_20240400", "_20240415"})
      expected.push_back(std::string(base) + suffix);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tables(), expected);

  // An eight-hour period: five periods, no month-end tables.
  const CTableNames hours(28800, kFixedClock);
  CTableSetup hourly(&conn, hours, registry);
  // Now is 12:00 local time, so the start is 20:00 on the 19th, in the block that begins at 16:00.
  // The names ending in "00" get no "..30" companion because the period is shorter than a day.
  EXPECT_EQ(hourly.SplitTableSuffixes(FixedNow(), 5),
            (std::vector<std::string>{"_2024031916", "_2024032000", "_2024032008", "_2024032016",
                                      "_2024032100"}));
}

TEST_F(TableSetupOnServer, SplitBookkeepingFromTheServerDrivesTheNextBlocks)
{
  ASSERT_TRUE(setup.InstallProcedures());
  for (const char* base : {kChl, kDFRecordUpdate})
    ASSERT_TRUE(Run(CreateTableStatement(*FindTable(base), base)));
  VYK90::MidInfoS mid;
  mid.units = {Unit(132, 0x0a0b0c0d, 1, {3})};
  // Makes the per-unit test table that the rows below go into; 168496141 in those rows is
  // 0x0a0b0c0d in decimal.
  setup.CreateChlDataTable(mid);
  // Channel 3 of the unit with tables, and a channel of a unit that never got tables.
  ASSERT_TRUE(
      Run("INSERT INTO vyk902_chl(mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, "
          "chl_type) VALUES (170, 168496141, 2, 3, 132, 1), (170, 99, 1, 1, 131, 1)"));
  // The first row is the test row (data_type 0), the second a data row with serial number 5000.
  // The loaded record must take its serial number from the second.
  ASSERT_TRUE(
      Run("INSERT INTO vyk902_testinfo_h_0a0b0c0d(chl_phyid, test_id, test_datasn, "
          "split_count, data_type, mid_type, unit_nuid, unit_id) VALUES (3, 7, 0, 0, 0, 132, "
          "168496141, 2), (3, 7, 5000, 0, 1, 132, 168496141, 2)"))
      << conn.LastError();
  const std::string blob = "vyk902_data_df_blob_0a0b0c0d";
  // Starts the count at 99998, so the third block saved below is the first to pass 100,000.
  ASSERT_TRUE(Run("INSERT INTO vyk902_df_record_update VALUES ('" + blob + "', 99998)"));

  ASSERT_TRUE(setup.GetChlDFSplitTable());
  EXPECT_EQ(registry.RowCount(blob), 99998u);
  EXPECT_TRUE(registry.IsKnownTable(blob));
  VYK90::ChlTestIdS chl;
  chl.DevType = 132;
  chl.MidNuid = 170;
  chl.UnitNuid = 0x0a0b0c0d;
  chl.UnitID = 2;
  chl.PhyChlID = 3;
  const auto record = registry.FindRecord(VYK90::ToKey64(chl));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->test_id, 7u);
  EXPECT_EQ(record->last_datasn, 5000u);

  // Blocks 99,999 and 100,000 stay in the per-unit table, 100,001 goes to _1, made on the server.
  const char* expected[] = {"vyk902_data_df_blob_0a0b0c0d", "vyk902_data_df_blob_0a0b0c0d",
                            "vyk902_data_df_blob_0a0b0c0d_1"};
  for (const char* table : expected) {
    // The name is reset to the unsplit table on each pass, so the change to "_1" must come from
    // the registry's own count.
    std::string name = blob;
    SplitDecision decision;
    ASSERT_TRUE(registry.CalcChlDFSaveSplitTable(chl, 7, 5001, 1, name, false, setup, decision));
    EXPECT_EQ(name, table);
    EXPECT_TRUE(HasTable(name));
  }
  // A backtick in the name must be refused, as it would end the quoted identifier early.
  EXPECT_FALSE(setup.CreateDFSplitTable("bad`name"));
}

TEST_F(TableSetupOnServer, TablesAreEnsuredBeforeTheFirstInsert)
{
  const std::string older = std::string(kBarcode) + "_20230115";
  const std::string backup = std::string(kBackMidTestInfo) + "_0000aaaa";
  ASSERT_TRUE(setup.EnsureTable(kBarcode, older));
  ASSERT_TRUE(setup.EnsureTable(kBackMidTestInfo, backup));
  EXPECT_TRUE(HasTable(older));
  EXPECT_TRUE(HasTable(backup));
  // Known names are not created again; a forgotten one is.
  ASSERT_TRUE(Run("DROP TABLE " + older));
  // Succeeds although the table is gone: a remembered name is answered from the set without asking
  // the server, so whoever drops a table has to call ForgetTable.
  EXPECT_TRUE(setup.EnsureTable(kBarcode, older));
  EXPECT_FALSE(HasTable(older));
  setup.ForgetTable(older);
  EXPECT_TRUE(setup.EnsureTable(kBarcode, older));
  EXPECT_TRUE(HasTable(older));
  EXPECT_FALSE(setup.EnsureTable(kBarcode, "x`y"));
}

}  // namespace
