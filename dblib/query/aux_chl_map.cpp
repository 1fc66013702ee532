// The auxiliary-channel map of a test (slot 38): one row per auxiliary channel in the
// date-split map table of the test's begin time, made when the period's table does not exist
// yet (a test that began in an older period).
#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/chl_map_rows.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

// Goes into both log lines as their first %s, so a refused call and a skipped channel are found
// under the same name.
constexpr char kLogName[] = "CDovrel::AlterTestAuxChlMap";
constexpr char kTextBadArguments[] =
    "%s: 无效参数, MainMidNuid: 0x%08X, MainUnitNuid: 0x%08X, UnitID: %u, PhyChlID: %u, "
    "TestID: %u, TestBgnTime: %s";
constexpr char kTextBadChannel[] = "%s: 无效通道, %s";

}  // namespace

// Builds one upsert per usable auxiliary channel, makes the period's table if needed, then commits
// the statements together. False when the gate refuses, a key argument is zero or the list is
// empty; true without touching the database when no channel in the list was valid.
bool AlterTestAuxChlMap(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t unitId,
                        uint8_t phyChlId, uint32_t testId, uint64_t bgnTime,
                        const std::vector<VYK90::ChlInfoS>& auxChannels)
{
  if (!self.PassGate(DovrelGates::kGateServiceSilent, "CDovrel::AlterTestAuxChlMap"))
    return false;
  if (midNuid == 0 || unitNuid == 0 || unitId == 0 || phyChlId == 0 || testId == 0 ||
      bgnTime == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextBadArguments, kLogName, midNuid,
                                     unitNuid, uint32_t{unitId}, uint32_t{phyChlId}, testId,
                                     TimeMsToStr(bgnTime).c_str());
    return false;
  }
  if (auxChannels.empty())
    return false;
  // The suffix comes from the test's begin time, not from the current time, so the rows land in
  // the table of the period the test began in.
  const std::string suffix =
      DovrelSchema::CTableNames(self.SplitTablePeriod()).FormatTimeSuffix(bgnTime);
  const std::string table = DovrelSchema::kChlMap + suffix;
  // When the key already exists, only the main channel's columns, aux_mid_nuid and the ranges are
  // rewritten; the auxiliary unit, channel, type, index and the test id keep their stored values.
  // The range columns appear twice, so their values are bound twice.
  const std::string insert =
      std::string(
          "insert into {} set mid_nuid=?, unit_nuid=?, unit_id=?, chl_phyid=?, "
          "aux_mid_nuid=?, aux_unit_nuid=?, aux_unit_id=?, aux_chl_phyid=?, "
          "aux_chl_type=?, chl_idauxchlindex=?, test_id=?, ") +
      kRangeColumns +
      " ON DUPLICATE KEY UPDATE  mid_nuid=?, unit_nuid=?, unit_id=?, chl_phyid=?, " +
      "aux_mid_nuid=?, " + kRangeColumns + ";";
  std::vector<SqlStatement> statements;
  for (const VYK90::ChlInfoS& aux : auxChannels) {
    // A bad channel is logged and left out; the remaining ones are still written.
    if (!IsValidAuxChannel(aux)) {
      std::string text;
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextBadChannel, kLogName,
                                       aux.ToStr(text).c_str());
      continue;
    }
    SqlStatement sql(insert);
    // Values are bound by position: these eleven follow the column order of the insert part, and
    // the ranges come straight after them.
    sql.Name(table)
        .Value(midNuid)
        .Value(unitNuid)
        .Value(uint32_t{unitId})
        .Value(uint32_t{phyChlId})
        .Value(aux.MidNuid)
        .Value(aux.UnitNuid)
        .Value(uint32_t{aux.UnitID})
        .Value(uint32_t{aux.PhyChlID})
        .Value(uint32_t{aux.chl_type})
        .Value(uint32_t{aux.ChlIDAuxChlIndex})
        .Value(testId);
    BindRanges(sql, aux.chl_range);
    // The second round of values belongs to the update part: five columns, then the ranges again.
    // A column added to either part of the text needs its value at the same place here.
    sql.Value(midNuid)
        .Value(unitNuid)
        .Value(uint32_t{unitId})
        .Value(uint32_t{phyChlId})
        .Value(aux.MidNuid);
    BindRanges(sql, aux.chl_range);
    statements.push_back(std::move(sql));
  }
  if (statements.empty())
    return true;
  // A test of an older period may find its period's table gone or never made: it is made first.
  if (suffix != DovrelSchema::kBadTimeSuffix)
    ExeSQLNoRs(self.GetDBConnect(), DovrelSchema::CreateTableStatement(
                                        *DovrelSchema::FindTable(DovrelSchema::kChlMap), table));
  // The outcome of making the table is not looked at; this commit alone decides the result.
  return CommitSQL(self.GetDBConnect(), statements);
}

}  // namespace DovrelQuery
