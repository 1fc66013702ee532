// Retiring middle machines and units to history rows, and the per-unit tables of a middle
// machine.
//
// A retired device keeps its row with status 1 (`mid_status`, `unit_status`, `chl_status`); a
// device that has no row yet gets one with the record's values and status 0. Nothing is deleted.
// Units of type 136 are never written, so they are not retired either.
#include <string>
#include <vector>

#include "common/conversions.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

constexpr const char* kRetireOp = "CDovrel::DelMidAndUnitToHistroyTable";
constexpr uint16_t kUnitTypeNotRetired = 136;

// For a channel that already has a row only chl_status changes; the bound values count just for a
// first insert, where chl_status is not named and takes the column's default. unitId comes from
// the owning unit and is stored in place of c.UnitID: with 99 in the record and 1 in the unit, the
// row gets 1.
SqlStatement RetireChl(const VYK90::ChlInfoS& c, uint8_t unitId)
{
  SqlStatement sql(
      "insert into {}(mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, chl_type, "
      "chl_idrow, chl_idcol, chl_idauxchlindex, update_time)values(?, ?, ?, ?, ?, "
      "?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE chl_status=1;");
  sql.Name(DovrelSchema::kChl)
      .Value(c.MidNuid)
      .Value(c.UnitNuid)
      .Value(uint32_t{unitId})
      .Value(uint32_t{c.PhyChlID})
      .Value(uint32_t{c.DevType})
      .Value(uint32_t{c.chl_type})
      .Value(uint32_t{c.ChlIDRow})
      .Value(uint32_t{c.ChlIDCol})
      .Value(uint32_t{c.ChlIDAuxChlIndex});
  return sql;
}

SqlStatement RetireUnit(const VYK90::UnitInfoS& u)
{
  const VYK90::ChlMapInfoS& b = u.body;
  SqlStatement sql(
      "insert into {}(unit_nuid, unit_type, unit_sub_type, unit_firm_ware_ver, "
      "unit_hard_ware_ver, unit_id, unit_chl_mask, unit_range_mask, unit_range_volt0, "
      "unit_range_volt1, unit_range_volt2, unit_range_volt3, unit_range_ccurr0, "
      "unit_range_ccurr1, unit_range_ccurr2, unit_range_ccurr3, unit_range_dcurr0, "
      "unit_range_dcurr1, unit_range_dcurr2, unit_range_dcurr3, unit_range_temp, mid_nuid, "
      "update_time)values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "now()) ON DUPLICATE KEY UPDATE unit_status=1;");
  sql.Name(DovrelSchema::kUnit)
      .Value(b.unit_nuid)
      .Value(uint32_t{b.unit_type})
      .Value(uint32_t{b.unit_sub_type})
      .Value(uint32_t{b.unit_firm_ware_ver})
      .Value(uint32_t{b.unit_hard_ware_ver})
      .Value(uint32_t{b.unit_id})
      .Value(uint32_t{b.unit_chl_mask})
      .Value(uint32_t{b.range.unit_range_mask});
  // The 22 placeholders are the 8 values above, 13 range values here and the machine's number
  // last, so kValueCount and the order of Value(i) must match the columns from unit_range_volt0 to
  // unit_range_temp; one value more or less would shift mid_nuid.
  for (uint32_t i = 0; i < VYK90::ChlRangeInfoS::kValueCount; ++i)
    sql.Value(static_cast<double>(b.range.Value(i)));
  sql.Value(b.MidNuid);
  return sql;
}

SqlStatement RetireMid(const VYK90::MidInfoS& m)
{
  SqlStatement sql(
      "insert into {} set mid_nuid=?, mid_dev_type=?, mid_sub_type=?, "
      "mid_firm_ware_ver=?, mid_hard_ware_ver=?, mid_sn=?, mid_dev_id=?, "
      "mid_dev_name=?, update_time=now() ON DUPLICATE KEY UPDATE mid_status=1;");
  sql.Name(DovrelSchema::kMid)
      .Value(m.mid_nuid)
      .Value(uint32_t{m.mid_dev_type})
      .Value(uint32_t{m.mid_sub_type})
      .Value(uint32_t{m.mid_firm_ware_ver})
      .Value(uint32_t{m.mid_hard_ware_ver});
  // Texts are bound in placeholder order, in between the numbers, so these calls cannot be
  // regrouped. The size goes along because a text may fill its field with no terminating zero.
  DovrelSchema::BindColumnText(sql, DovrelSchema::kMid, "mid_sn",
                               FixedFieldToStr(m.mid_sn, sizeof m.mid_sn));
  sql.Value(uint32_t{m.mid_dev_id});
  DovrelSchema::BindColumnText(sql, DovrelSchema::kMid, "mid_dev_name",
                               FixedFieldToStr(m.mid_dev_name, sizeof m.mid_dev_name));
  return sql;
}

// The unit's channel statements, then its own; nothing for a unit that is never written.
void AddUnit(std::vector<SqlStatement>& list, const VYK90::UnitInfoS& unit)
{
  // Returning before the loop keeps the channels of such a unit out of the list too.
  if (unit.body.unit_type == kUnitTypeNotRetired)
    return;
  for (const VYK90::ChlInfoS& chl : unit.channels)
    list.push_back(RetireChl(chl, unit.body.unit_id));
  list.push_back(RetireUnit(unit));
}

}  // namespace

// Collects the statements first and runs them as one list, units before their machine. A device
// without a row is inserted with status 0 and needs a second pass to reach 1, so a new unit given
// both under its machine and in units ends at 1 after a single call. False does not mean that
// nothing was stored: the other statements still run when one fails.
bool DovrelContext::DelMidAndUnitToHistroyTable(const std::vector<VYK90::MidInfoS>& mids,
                                                const std::vector<VYK90::UnitInfoS>& units)
{
  std::vector<SqlStatement> list;
  for (const VYK90::MidInfoS& mid : mids) {
    for (const VYK90::UnitInfoS& unit : mid.units)
      AddUnit(list, unit);
    list.push_back(RetireMid(mid));
  }
  for (const VYK90::UnitInfoS& unit : units)
    AddUnit(list, unit);
  // With nothing to retire the connection is not used and the call succeeds.
  return list.empty() || CommitSQL(m_pDBConnect, list);
}

bool DovrelContext::CreateChlDataTable(const VYK90::MidInfoS& mid)
{
  if (!m_tables) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: mysql 句柄无效",
                                     "CDovrel::CreateChlDataTable");
    return false;
  }
  return m_tables->CreateChlDataTable(mid);
}
