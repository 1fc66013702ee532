/*
 * Checks the naming rules, first by pure computation and then against tables on the server. The
 * time zone is pinned wherever a local time is turned into a suffix, because the same instant can
 * belong to different days in different zones. The server tests create tables with chosen names
 * and look at which of them come back, in which order, and what happens to the caller's list when
 * a query fails.
 */
#include "dblib/query/table_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"

namespace {

using namespace DovrelSchema;

using dbtest::PinnedTz;

// Microseconds of a local calendar time in the pinned zone.
uint64_t LocalUs(int year, int month, int day, int hour = 0, int minute = 0)
{
  std::tm t{};
  // The tm structure counts years from 1900 and months from 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // A negative value lets mktime find out for itself whether daylight saving time applies.
  t.tm_isdst = -1;
  // The extra 123 microseconds show that the part below a second has no effect on a suffix.
  return static_cast<uint64_t>(mktime(&t)) * 1000000 + 123;
}

VYK90::ChlTestIdS Channel(uint8_t devType, uint32_t unitNuid, uint8_t phy, uint32_t midNuid = 0x11)
{
  VYK90::ChlTestIdS chl;
  chl.DevType = devType;
  chl.UnitNuid = unitNuid;
  chl.PhyChlID = phy;
  chl.MidNuid = midNuid;
  return chl;
}

TEST(TableNames, RealNamesByKindOfBase)
{
  // Has to be in place before LocalUs is called, since mktime reads the zone that is current at
  // that moment.
  PinnedTz tz;
  const CTableNames names;
  const uint64_t t = LocalUs(2024, 3, 20, 10, 0);
  struct Case {
    VYK90::ChlTestIdS chl;
    const char* base;
    std::string expected;
  };
  // 20 March lies in the period that starts on day 15, hence 20240315 for the date-split bases.
  // 0xABC shows the padding to eight lower-case hex digits. The middle-machine case has device
  // type 129 and still gets no channel number, and the bases that belong to no group give an empty
  // name.
  const Case cases[] = {
      {Channel(129, 0x0a0b0c0d, 3), kTestInfo, "vyk902_testinfo_h_0a0b0c0d_3"},
      {Channel(130, 0x0a0b0c0d, 3), kTestInfo, "vyk902_testinfo_h_0a0b0c0d"},
      {Channel(0, 0xABC, 3), kDataDFBlob, "vyk902_data_df_blob_00000abc"},
      {Channel(129, 0xffffffff, 16), kTestInfoBackUpdate,
       "vyk902_testinfo_h_backupdate_ffffffff_16"},
      {Channel(131, 1, 2), kTestInfoMemory, "vyk902_testinfo_h_memory_00000001"},
      {Channel(129, 1, 2), kDataComprehensive, "vyk902_data_comprehensive_00000001_2"},
      {Channel(129, 5, 2, 0x00000001), kBackMidTestInfo, "vyk902_back_mid_testinfo_h_00000001"},
      {Channel(130, 5, 2), kBarcode, "vyk902_barcode_h_20240315"},
      {Channel(130, 5, 2), kVykLog, "vyk902_vyk_log_h_20240315"},
      {Channel(130, 5, 2), kChlMap, "vyk902_chl_map_20240315"},
      {Channel(130, 5, 2), kChl, "vyk902_chl"},
      {Channel(130, 5, 2), kDFRecordUpdate, "vyk902_df_record_update"},
      {Channel(130, 5, 2), kCustomDev, ""},
      {Channel(130, 5, 2), kUserInfo, ""},
      {Channel(130, 5, 2), "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names.GetRealTableName(c.chl, c.base, t), c.expected) << c.base;
}

TEST(TableNames, TimeSuffixesByPeriod)
{
  PinnedTz tz;
  struct Case {
    int32_t period;
    uint64_t time;
    const char* suffix;
  };
  // The times sit on both sides of the borders: the last minute of day 14 still belongs to 00,
  // while midnight of day 15 starts the next period. The periods 60 and 59 mark the shortest split
  // that gets a real suffix.
  const Case cases[] = {
      {kDefaultSplitPeriod, LocalUs(2024, 2, 14, 23, 59), "_20240200"},
      {kDefaultSplitPeriod, LocalUs(2024, 2, 15, 0, 0), "_20240215"},
      {kDefaultSplitPeriod, LocalUs(2024, 1, 31, 12, 0), "_20240130"},
      {kDefaultSplitPeriod, LocalUs(2024, 1, 30, 0, 0), "_20240130"},
      {kDefaultSplitPeriod, LocalUs(2024, 1, 29, 23, 59), "_20240115"},
      {kDefaultSplitPeriod, LocalUs(2024, 1, 1, 0, 0), "_20240100"},
      {86400, LocalUs(2024, 1, 7, 5, 0), "_20240107"},
      {28800, LocalUs(2024, 1, 5, 9, 30), "_2024010508"},
      {28800, LocalUs(2024, 1, 5, 7, 59), "_2024010500"},
      {28800, LocalUs(2024, 1, 5, 23, 0), "_2024010516"},
      {600, LocalUs(2024, 1, 5, 10, 37), "_202401051030"},
      {60, LocalUs(2024, 1, 5, 10, 37), "_202401051037"},
      {59, LocalUs(2024, 1, 5, 10, 37), "_XXXX"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTableNames(c.period).FormatTimeSuffix(c.time), c.suffix) << c.period;
}

TEST(TableNames, SuffixFollowsTheZoneAndAFailedConversionIsMarked)
{
  const uint64_t utcMidnight = 1708041600ull * 1000000;  // 2024-02-16 00:00 UTC
  {
    PinnedTz tz("UTC0");
    // One microsecond before midnight is cut to the second 23:59:59, so it is still the 15th in
    // UTC.
    EXPECT_EQ(CTableNames().FormatTimeSuffix(utcMidnight - 1), "_20240215");
  }
  {
    // In this notation the sign is reversed: CST-8 is eight hours ahead of UTC, so the same
    // instant is 07:59:59 on the 16th.
    PinnedTz tz("CST-8");
    EXPECT_EQ(CTableNames(86400).FormatTimeSuffix(utcMidnight - 1), "_20240216");
  }
  // Lambdas without captures convert to the plain function pointers that SplitClock holds. This
  // one makes the conversion fail for every time.
  SplitClock failing{[] { return int64_t{0}; }, [](int64_t, std::tm&) { return false; }};
  EXPECT_EQ(CTableNames(kDefaultSplitPeriod, failing).FormatTimeSuffix(5), "_XXXX");
}

TEST(TableNames, ParseSplitTableName)
{
  struct Case {
    const char* name;
    bool ok;
    uint8_t number;
  };
  // Reading the number skips blanks in front and stops at the first character that is not a digit,
  // so " 4" and "3x" are accepted while "x3" and an empty number are not. "vyk902_chl_map" has the
  // right form but is not a per-unit base. In "_a_3" nothing is left in front of the unit part.
  const Case cases[] = {
      {"vyk902_data_comprehensive_0a0b0c0d_3", true, 3},
      {"vyk902_testinfo_h_0a0b0c0d", false, 0},  // base would be vyk902_testinfo
      {"vyk902_testinfo_h_0a0b0c0d_16", true, 16},
      {"vyk902_testinfo_h_memory_0a0b0c0d_7", true, 7},
      {"vyk902_testinfo_h_backupdate_0a0b0c0d_2", true, 2},
      {"vyk902_data_df_blob_0a0b0c0d_3x", true, 3},
      {"vyk902_data_df_blob_0a0b0c0d_ 4", true, 4},
      {"vyk902_data_df_blob_0a0b0c0d_-1", true, 255},
      {"vyk902_data_df_blob_0a0b0c0d_258", true, 2},
      {"vyk902_data_df_blob_0a0b0c0d_", false, 0},
      {"vyk902_data_df_blob_0a0b0c0d_x3", false, 0},
      {"vyk902_chl_map_0a0b0c0d_3", false, 0},
      {"_a_3", false, 0},
      {"a", false, 0},
  };
  for (const Case& c : cases) {
    // The 99 must survive each refused name, which shows that the output is written only on
    // success.
    uint8_t number = 99;
    EXPECT_EQ(CTableNames::ParseSplitTableName(c.name, number), c.ok) << c.name;
    EXPECT_EQ(number, c.ok ? c.number : 99) << c.name;
  }
}

// --- Against the server ---------------------------------------------------------------------

using TableNamesOnServer = dbtest::TableTest;

TEST_F(TableNamesOnServer, GetTablesNameWithAndWithoutBounds)
{
  PinnedTz tz;
  // Created out of order, so that the sorted result cannot come from the order of creation.
  const char* made[] = {"vyk902_chl_map_20240315", "vyk902_chl_map_20240200",
                        "vyk902_chl_map_20240230", "vyk902_chl_map_20240415",
                        "vyk902xchl_map_20240301"};  // matches only when "_" is a wildcard
  for (const char* name : made)
    ASSERT_TRUE(Run(CreateTableStatement(*FindTable(kChlMap), name))) << conn.LastError();
  // The doubled backquote puts one backquote into the table name. The name matches the pattern but
  // is no plain table name, so the lists below must not contain it.
  ASSERT_TRUE(Run("CREATE TABLE `vyk902_chl_map_odd``name`(a int)"));

  const CTableNames names;
  // The old entry has to disappear, as a successful call replaces the list instead of adding to
  // it.
  std::vector<std::string> found{"stale"};
  ASSERT_TRUE(names.GetTablesName(&conn, kChlMap, 0, 0, found));
  EXPECT_EQ(found,
            (std::vector<std::string>{"vyk902_chl_map_20240200", "vyk902_chl_map_20240230",
                                      "vyk902_chl_map_20240315", "vyk902_chl_map_20240415"}));

  // The bounds become _20240215 and _20240315. That leaves out _20240200 and _20240415 and keeps
  // the table equal to the upper bound.
  ASSERT_TRUE(
      names.GetTablesName(&conn, kChlMap, LocalUs(2024, 2, 29), LocalUs(2024, 3, 20), found));
  EXPECT_EQ(found,
            (std::vector<std::string>{"vyk902_chl_map_20240230", "vyk902_chl_map_20240315"}));
  // 16 March is rounded down to the 15th, so the table that holds that day is included although
  // its period began earlier.
  ASSERT_TRUE(names.GetTablesName(&conn, kChlMap, LocalUs(2024, 3, 16), 0, found));
  EXPECT_EQ(found,
            (std::vector<std::string>{"vyk902_chl_map_20240315", "vyk902_chl_map_20240415"}));

  // No table of this base exists, which is a success with an empty list and not a failure.
  ASSERT_TRUE(names.GetTablesName(&conn, kBarcode, 0, 0, found));
  EXPECT_TRUE(found.empty());
  found = {"kept"};
  // A base with quotes or wildcards is a pattern of that text only.
  EXPECT_TRUE(names.GetTablesName(&conn, "vyk902_chl_map' or 1=1", 0, 0, found));
  EXPECT_TRUE(found.empty());
  // The escaped pattern is "\%%", which matches only names that begin with a percent sign, not
  // every table.
  EXPECT_TRUE(names.GetTablesName(&conn, "%", 0, 0, found));
  EXPECT_TRUE(found.empty());
  // A failed query leaves the list alone.
  found = {"kept"};
  // This object was never connected, so the query on it fails before the list is cleared.
  CMainConnect closed;
  EXPECT_FALSE(names.GetTablesName(&closed, kChlMap, 0, 0, found));
  EXPECT_EQ(found, std::vector<std::string>{"kept"});
}

TEST_F(TableNamesOnServer, GetChlAuxIndexTakesTheLastRow)
{
  ASSERT_TRUE(Run(CreateTableStatement(*FindTable(kChl), kChl)));
  ASSERT_TRUE(
      Run("INSERT INTO vyk902_chl(mid_nuid, unit_nuid, unit_id, chl_phyid, "
          "chl_idauxchlindex) VALUES (1, 2, 7, 3, 260), (1, 2, 7, 4, 9)"));
  uint8_t unitId = 0, aux = 0;
  // After the two outputs come the physical channel, the unit and the middle machine, the reverse
  // of their order in the where clause.
  ASSERT_TRUE(CTableNames::GetChlAuxIndex(&conn, unitId, aux, 3, 2, 1));
  EXPECT_EQ(unitId, 7);
  EXPECT_EQ(aux, 4);  // 260 in 8 bits
  // The table has rows for the channels 3 and 4 only, so channel 5 finds none.
  EXPECT_FALSE(CTableNames::GetChlAuxIndex(&conn, unitId, aux, 5, 2, 1));
}

}  // namespace
