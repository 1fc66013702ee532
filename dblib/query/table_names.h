// Table names: how a base table name becomes the name of a concrete table, and back.
//
//   per unit        vyk902_testinfo_h + "_%08x" unit NUID (+ "_%d" physical channel for type 129)
//   per middle m.   vyk902_back_mid_testinfo_h + "_%08x" middle-machine NUID
//   date-split      vyk902_chl_map + suffix of the period that holds the time ("_20240215")
//   fixed           the base itself; any other base: an empty name
//
// Period suffixes depend on the split period P (seconds): below 60 "_XXXX"; below an hour
// "_YYYYMMDDhhmm" with the minute rounded down to P/60; below a day "_YYYYMMDDhh" with the hour
// rounded down to P/3600; otherwise "_YYYYMMDD" with the day (1..31) rounded down to P/86400, so
// the built-in 15 days give three tables a month: _YYYYMM00, _YYYYMM15, _YYYYMM30. Suffixes use
// local calendar time through the clock given at construction (tests pin TZ or inject a clock).
//
// CTableNames keeps no state but its period and clock; any thread may use one object. The
// operations that query the server run on the connection they are given (the main connection of
// the service object), through ExeSQL.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "records/chl_identity.h"
#include "dblib/core/db_connect.h"

namespace DovrelSchema {

// The time source of the split-table code: now in whole seconds since 1970, and the conversion
// of such seconds to local calendar time (false when it fails).
struct SplitClock {
  int64_t (*NowSeconds)();
  bool (*ToLocal)(int64_t seconds, std::tm& local);

  static SplitClock System();
};

inline constexpr int32_t kDefaultSplitPeriod = 1296000;  // 15 days
inline constexpr uint8_t kDevTypeSplitPerChannel = 129;  // per-unit tables per physical channel
inline constexpr char kBadTimeSuffix[] = "_XXXX";

class CTableNames {
public:
  explicit CTableNames(int32_t splitPeriod = kDefaultSplitPeriod,
                       SplitClock clock = SplitClock::System());

  int32_t SplitPeriod() const { return m_period; }
  const SplitClock& Clock() const { return m_clock; }

  // The concrete table of a channel (the packed identity of the interface) for a base name;
  // `timeUs` (microseconds since 1970) is used only for the date-split bases. An unknown or empty
  // base gives an empty name.
  std::string GetRealTableName(const VYK90::ChlTestIdS& chl, std::string_view base,
                               uint64_t timeUs) const;
  // The suffix of the period holding the time; "_XXXX" (with a log line) when the time does not
  // convert to local time.
  std::string FormatTimeSuffix(uint64_t timeUs) const;
  // Existing tables whose names begin with the base, limited to the periods from `fromUs` to
  // `toUs` (0: no bound), sorted. False (list untouched) when the query failed. Names that are
  // not plain table names (see SqlStatement::IsValidName) are left out with a log line, so every
  // returned name can be spliced as a name.
  bool GetTablesName(CMainConnect* conn, std::string_view base, uint64_t fromUs, uint64_t toUs,
                     std::vector<std::string>& names) const;

  // The trailing number of a per-unit table name of one of the five per-unit bases
  // ("vyk902_data_comprehensive_0a0b0c0d_3" -> 3), low 8 bits. False (number untouched) when the
  // name has no such form.
  static bool ParseSplitTableName(std::string_view name, uint8_t& number);
  // Unit id and auxiliary channel index of a channel from vyk902_chl (the last row wins). False
  // when no row came back or the query failed.
  static bool GetChlAuxIndex(CMainConnect* conn, uint8_t& unitId, uint8_t& auxIndex, uint8_t phyChl,
                             uint32_t unitNuid, uint32_t midNuid);

  // True for the five per-unit bases.
  static bool IsPerUnitBase(std::string_view base);

private:
  int32_t m_period;
  SplitClock m_clock;
};

}  // namespace DovrelSchema
