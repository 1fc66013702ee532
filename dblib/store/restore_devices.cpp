// Restore of channel maps, channel moves and units.
#include <string>
#include <vector>

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/chl_map_rows.h"
#include "dblib/query/table_names.h"
#include "dblib/store/restore_statement.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/records.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

using DovrelQuery::BindRanges;
using DovrelQuery::kRangeColumns;

constexpr int kCodeQueryFailed = 0x1000024;

// Builds one upsert that ties an auxiliary channel to the main channel of a test. Placeholders are
// filled by position, so the Value calls must follow the order of the text: four main values, six
// auxiliary values, the test id and the ranges, then the update part. When the key exists already,
// the update part leaves the auxiliary unit, channel, type, index and the test id as they are
// stored.
SqlStatement MapRow(const std::string& table, const VYK90::ChlTestRef& main,
                    const VYK90::ChlInfoS& aux)
{
  SqlStatement sql(
      std::string("insert into {} set mid_nuid=?, unit_nuid=?, unit_id=?, "
                  "chl_phyid=?, aux_mid_nuid=?, aux_unit_nuid=?, aux_unit_id=?, "
                  "aux_chl_phyid=?, aux_chl_type=?, chl_idauxchlindex=?, test_id=?, ") +
      kRangeColumns +
      " ON DUPLICATE KEY UPDATE mid_nuid=?, unit_nuid=?, unit_id=?, chl_phyid=?, "
      "aux_mid_nuid=?, " +
      kRangeColumns + ";");
  // Bound twice, because the insert part and the update part each name the same four main columns.
  auto bindMain = [&] {
    sql.Value(main.chl.MidNuid)
        .Value(main.chl.UnitNuid)
        .Value(uint32_t{main.chl.UnitID})
        .Value(uint32_t{main.chl.PhyChlID});
  };
  sql.Name(table);
  bindMain();
  sql.Value(aux.MidNuid)
      .Value(aux.UnitNuid)
      .Value(uint32_t{aux.UnitID})
      .Value(uint32_t{aux.PhyChlID})
      .Value(uint32_t{aux.chl_type})
      .Value(uint32_t{aux.ChlIDAuxChlIndex})
      .Value(main.test_id);
  BindRanges(sql, aux.chl_range);
  // From here the values belong to the ON DUPLICATE KEY UPDATE part: the main channel, the
  // auxiliary mid_nuid and the ranges again.
  bindMain();
  sql.Value(aux.MidNuid);
  BindRanges(sql, aux.chl_range);
  return sql;
}

}  // namespace

// Checks the main channel, makes sure the map table exists, then turns each usable auxiliary
// channel into a MapRow statement and hands them all to one CommitSQL call.
bool SaveChlMapFromBackup(DovrelContext& self, const VYK90::ChlTestRef& main,
                          const std::vector<VYK90::ChlInfoS>& aux)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveChlMapFromBackup"))
    return false;
  constexpr const char* kOp = "CDovrel::SaveChlMapFromBackup";
  const VYK90::ChlIdent16& m = main.chl;
  // One zero field refuses the whole call before a table is created. The start time counts too,
  // since it chooses the table below.
  if (m.MidNuid == 0 || m.UnitNuid == 0 || m.UnitID == 0 || m.PhyChlID == 0 || main.test_id == 0 ||
      main.bgn_time == 0) {
    Line(
        "%s: 无效参数, MainMidNuid: 0x%08X, MainUnitNuid: 0x%08X, UnitID: %u, PhyChlID: %u, "
        "TestID: %u, TestBgnTime: %s",
        kOp, m.MidNuid, m.UnitNuid, unsigned{m.UnitID}, unsigned{m.PhyChlID}, main.test_id,
        TimeMsToStr(main.bgn_time).c_str());
    return false;
  }
  // An empty list gives false without a log line, unlike a list whose channels are all skipped
  // below.
  if (aux.empty())
    return false;
  // The suffix comes from the start time of the test, not from the time of the restore, so the
  // rows go to the table of the period in which the test began.
  const std::string table =
      DovrelSchema::kChlMap +
      DovrelSchema::CTableNames(self.SplitTablePeriod()).FormatTimeSuffix(main.bgn_time);
  if (!EnsureRestoreTable(self, DovrelSchema::kChlMap, table))
    return false;
  std::vector<SqlStatement> rows;
  for (const VYK90::ChlInfoS& c : aux) {
    // An invalid auxiliary channel is logged and left out but does not fail the call: of three
    // channels with one invalid, two statements are committed.
    if (!DovrelQuery::IsValidAuxChannel(c)) {
      std::string text;
      Line("%s: 无效通道, %s", kOp, c.ToStr(text).c_str());
      continue;
    }
    rows.push_back(MapRow(table, main, c));
  }
  // With every channel skipped there is nothing to commit, and the call counts as successful.
  return rows.empty() || CommitSQL(self.GetDBConnect(), rows);
}

// Stores a move as one row of 22 values, unless an identical row is there. `check` is only tested
// for zero and is not written to the row.
bool SaveChlMoveFromBackup(DovrelContext& self, const VYK90::ChlTestRef& start, uint32_t check,
                           const VYK90::ChlTestRef& source, uint32_t sourceSn,
                           const VYK90::ChlTestRef& destination)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveChlMoveFromBackup"))
    return false;
  constexpr const char* kOp = "CDovrel::SaveChlMoveFromBackup";
  if (!EnsureRestoreTable(self, DovrelSchema::kChlMove, DovrelSchema::kChlMove))
    return false;
  if (check == 0 || sourceSn == 0) {
    Line("%s: 数据迁移数据错误", kOp);
    return false;
  }
  // The order must match both `bind` and the column list of the insert: 8 source columns, 7
  // destination columns, then 7 of the start channel.
  static constexpr const char* kColumns[] = {
      "src_mid_nuid",    "src_unit_nuid",  "src_unit_id",  "src_chl_phyid", "src_test_id",
      "src_test_datasn", "src_bgn_time",   "src_end_time", "desc_mid_nuid", "desc_unit_nuid",
      "desc_unit_id",    "desc_chl_phyid", "desc_test_id", "desc_bgn_time", "desc_end_time",
      "mid_nuid",        "unit_nuid",      "unit_id",      "chl_phyid",     "test_id",
      "bgn_time",        "end_time"};
  // Shared by the lookup and the insert, so both see the same 22 values in the same order.
  auto bind = [&](SqlStatement& sql) {
    auto bindChl = [&](const VYK90::ChlTestRef& r) {
      sql.Value(r.chl.MidNuid)
          .Value(r.chl.UnitNuid)
          .Value(uint32_t{r.chl.UnitID})
          .Value(uint32_t{r.chl.PhyChlID})
          .Value(r.test_id);
    };
    bindChl(source);
    sql.Value(sourceSn).Value(source.bgn_time).Value(source.end_time);
    bindChl(destination);
    sql.Value(destination.bgn_time).Value(destination.end_time);
    bindChl(start);
    sql.Value(start.bgn_time).Value(start.end_time);
  };
  // The move stored already by an earlier restore of it (one that stopped part way, say) stands.
  std::string where;
  // Gives "src_mid_nuid=? and src_unit_nuid=? and ..." over all the columns, so a move that
  // differs in just one of them, such as an end time, is stored as a row of its own.
  for (const char* column : kColumns)
    where += std::string(where.empty() ? "" : " and ") + column + "=?";
  SqlStatement held("select count(*) from {} where " + where + ";");
  held.Name(DovrelSchema::kChlMove);
  bind(held);
  CRecordSet rs;
  // A failed lookup ends the call, because inserting without its answer could store the move
  // twice.
  if (!Query(self, held, rs))
    return false;
  if (rs.FetchRow() && rs.GetUInt(0) != 0)
    return true;
  SqlStatement sql(
      "insert into {}(src_mid_nuid, src_unit_nuid, src_unit_id, src_chl_phyid, src_test_id, "
      "src_test_datasn, src_bgn_time, src_end_time, desc_mid_nuid, desc_unit_nuid, desc_unit_id, "
      "desc_chl_phyid, desc_test_id, desc_bgn_time, desc_end_time, mid_nuid, unit_nuid, "
      "unit_id, chl_phyid, test_id, bgn_time, end_time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  sql.Name(DovrelSchema::kChlMove);
  bind(sql);
  if (Exec(self, sql))
    return true;
  Line("%s: 执行插入数据失败, SQL: %s", kOp, sql.Template().c_str());
  return false;
}

// Adds the unit only when its unit_nuid is not in the table yet. An existing row is left
// untouched, even where its other columns differ from the backup.
bool SaveUnitInfoRngFromBackup(DovrelContext& self, VYK90::ChlMapInfoS unit)
{
  constexpr const char* kOp = "CDovrel::SaveUnitInfoRngFromBackup";
  SqlStatement select("select unit_nuid from {} where unit_nuid=?;");
  select.Name(DovrelSchema::kUnit).Value(unit.unit_nuid);
  CRecordSet rs;
  if (!Query(self, select, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeQueryFailed, kLogLineKey, select.Template());
    return false;
  }
  if (rs.RowCount() > 0)
    return true;
  // Both status columns are set to 1 and update_time to the server's current time; none of the
  // three is taken from `unit`.
  SqlStatement insert(std::string("insert into {} set unit_nuid=?, unit_type=?, unit_sub_type=?, "
                                  "unit_firm_ware_ver=?, unit_hard_ware_ver=?, unit_id=?, "
                                  "unit_chl_mask=?, ") +
                      kRangeColumns +
                      ", unit_workstatus=1, mid_nuid=?, unit_status=1, update_time=now();");
  insert.Name(DovrelSchema::kUnit)
      .Value(unit.unit_nuid)
      .Value(uint32_t{unit.unit_type})
      .Value(uint32_t{unit.unit_sub_type})
      .Value(uint32_t{unit.unit_firm_ware_ver})
      .Value(uint32_t{unit.unit_hard_ware_ver})
      .Value(uint32_t{unit.unit_id})
      .Value(uint32_t{unit.unit_chl_mask});
  // The range values must be bound between unit_chl_mask and mid_nuid, where kRangeColumns stands
  // in the text.
  BindRanges(insert, unit.range);
  insert.Value(unit.MidNuid);
  if (Exec(self, insert))
    return true;
  Line("%s: 执行 SQL 失败 SQL: %s", kOp, insert.Template().c_str());
  return false;
}

}  // namespace DovrelStore
