// Table creation on the server: the per-unit tables of a middle machine (through the stored
// procedures), the date-split tables of the periods around now, the numbered detail-data split
// tables, the split-table bookkeeping loaded at start-up, and the tables a writer needs before
// its first insert.
//
//   CreateChlDataTable  for each unit whose work status has bit 0 set and whose unit type is
//                       neither 131 nor 136: type 130 -> test, detail-data and comprehensive
//                       tables of its first channel; other types -> all five per-unit tables of
//                       every channel (one set per unit unless the device type is 129)
//   CreateSplitTables   K periods (K/2 back from now) of vyk902_chl_map, vyk902_barcode_h and
//                       vyk902_vyk_log_h, plus the short "..30" period that ends a month
//   GetChlDFSplitTable  loads the registry: channel split records from the test tables, block
//                       counts from vyk902_df_record_update, the existing detail-data tables
//   EnsureTable         creates a missing date-split or per-middle-machine table once per name
//
// Ownership: the object refers to the main connection, the name rules and the registry; all three
// must outlive it. Statements run through ExeSQL, ExeSQLNoRs and CommitSQL, which log failures.
// Threads: any thread may call any member; the registry's lock is taken before any statement that
// runs under it (GetChlDFSplitTable, the tables made from CalcChlDFSaveSplitTable), the
// connection's own lock inside.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/unit_info.h"
#include "dblib/core/db_connect.h"
#include "dblib/query/split_tables.h"
#include "dblib/query/table_names.h"

namespace DovrelSchema {

inline constexpr int kDefaultSplitTableCount = 5;
inline constexpr uint16_t kUnitTypeFirstChannelOnly = 130;
inline constexpr uint16_t kUnitTypeNoTables1 = 131;
inline constexpr uint16_t kUnitTypeNoTables2 = 136;

class CTableSetup : public IDFTableMaker {
public:
  CTableSetup(CMainConnect* conn, const CTableNames& names, CSplitTableRegistry& registry);

  // Installs the five procedures (drop and create as separate statements). True on success.
  bool InstallProcedures();

  // The procedure calls for a middle machine, framed by "START TRANSACTION;" and "COMMIT;".
  std::vector<SqlStatement> ChlDataTableStatements(const VYK90::MidInfoS& mid) const;
  // Runs them when there is at least one call; false when a statement failed (each failure is
  // logged), true when all ran or there was none.
  bool CreateChlDataTable(const VYK90::MidInfoS& mid);

  // The suffixes of the periods to prepare at `nowSeconds`, in order.
  std::vector<std::string> SplitTableSuffixes(int64_t nowSeconds, int count) const;
  // Creates the date-split tables of `count` periods around the clock's now; false when a
  // statement failed (each failure is logged).
  bool CreateSplitTables(int count = kDefaultSplitTableCount);

  // "CREATE TABLE IF NOT EXISTS" of a numbered detail-data split table; false (message code
  // 0x1000044) when it fails or the name is not a plain name.
  bool CreateDFSplitTable(const std::string& name) override;

  // Loads the registry (holding its lock for the whole run). False at the first failed query;
  // what was loaded before stays. A channel whose test table does not exist is skipped.
  bool GetChlDFSplitTable();

  // Makes sure the table `name` of the base exists before a writer inserts into it: creates it
  // from the base's definition the first time this object sees the name. False when the
  // creation failed (a later call tries again).
  bool EnsureTable(std::string_view base, const std::string& name);
  // Forgets a name (after the table was dropped) so that EnsureTable creates it again.
  void ForgetTable(const std::string& name);

private:
  bool LoadChannelRecords(CSplitTableRegistry::Loader& load);

  CMainConnect* m_conn;
  const CTableNames& m_names;
  CSplitTableRegistry& m_registry;
  std::mutex m_ensuredMutex;
  std::set<std::string> m_ensured;
};

}  // namespace DovrelSchema
