// Service registration rows: upgraded devices, the database-version table, the flush of the
// cached service information.
#include <cstddef>
#include <cstring>
#include <string>

#include "common/conversions.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/log_keys.h"
#include "dblib/support/record_texts.h"
#include "logging/log_file.h"

namespace {

// A device text of the record (up to its first zero byte and its field's width) as the next value
// of `sql`; a text longer than its column refuses the statement (BindColumnText).
template <size_t N>
void BindFieldText(SqlStatement& sql, const char* table, const char* column, const char (&field)[N],
                   size_t width = N)
{
  DovrelSchema::BindColumnText(sql, table, column, FixedFieldToStr(field, width));
}

std::string ServiceName(uint32_t nuid)
{
  return "_" + std::to_string(static_cast<int32_t>(nuid));
}

}  // namespace

bool DovrelContext::SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit,
                                   bool isMid)
{
  constexpr const char* kOp = "CDovrel::SaveUpgradeDev";
  const char* table = DovrelSchema::kDevUpgrade;
  SqlStatement sql(isMid ? "insert into {}(mid_nuid, mid_dev_type, mid_sub_type, "
                           "mid_firm_ware_ver, mid_hard_ware_ver, mid_sn, mid_dev_name, "
                           "update_time)values(?, ?, ?, ?, ?, ?, ?, now());"
                         : "insert into {}(mid_nuid, unit_nuid, unit_type, unit_sub_type, "
                           "unit_firm_ware_ver, unit_hard_ware_ver, unit_id, "
                           "update_time)values(?, ?, ?, ?, ?, ?, ?, now());");
  sql.Name(table);
  if (isMid) {
    sql.Value(mid.mid_nuid)
        .Value(uint32_t{mid.mid_dev_type})
        .Value(uint32_t{mid.mid_sub_type})
        .Value(uint32_t{mid.mid_firm_ware_ver})
        .Value(uint32_t{mid.mid_hard_ware_ver});
    BindFieldText(sql, table, "mid_sn", mid.mid_sn);
    BindFieldText(sql, table, "mid_dev_name", mid.mid_dev_name);
  } else {
    const VYK90::ChlMapInfoS& b = unit.body;
    sql.Value(b.MidNuid)
        .Value(b.unit_nuid)
        .Value(uint32_t{b.unit_type})
        .Value(uint32_t{b.unit_sub_type})
        .Value(uint32_t{b.unit_firm_ware_ver})
        .Value(uint32_t{b.unit_hard_ware_ver})
        .Value(uint32_t{b.unit_id});
  }
  if (!ExeSQLNoRs(m_pDBConnect, sql)) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 执行插入数据失败, SQL: %s", kOp, sql.Template().c_str());
    return false;
  }
  return true;
}

// The version text and the service name are taken whole: one that holds a zero byte or does not
// fit its column refuses the statement (false, with a line naming the column and its limit).
bool DovrelContext::SaveDBVer(uint32_t version, const std::string& versionText, uint32_t& srvcNuid)
{
  const char* table = DovrelSchema::kDBVer;
  const uint32_t nuid = srvcNuid;  // the column is unsigned; the name shows it signed
  const std::string name = ServiceName(srvcNuid);
  SqlStatement insert(
      "insert into {}(db_ver_value, db_ver, srvc_nuid, srvc_name,  update_time) "
      "VALUES(?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE db_ver=?, srvc_nuid=?, srvc_name=?, "
      "update_time=now();");
  insert.Name(table).Value(version);
  for (int pass = 0; pass < 2; ++pass) {
    DovrelSchema::BindColumnText(insert, table, "db_ver", versionText);
    insert.Value(nuid);
    DovrelSchema::BindColumnText(insert, table, "srvc_name", name);
  }
  // The new row goes in before the others go, so that a row the server refuses leaves the row in
  // place; the table holds this one row afterwards.
  if (!ExeSQLNoRs(m_pDBConnect, insert))  // logged
    return false;
  SqlStatement others("delete from {} where db_ver_value<>?;");
  others.Name(table).Value(version);
  return ExeSQLNoRs(m_pDBConnect, others);
}

bool DovrelContext::UpdateSrvcDBVer(uint32_t version, const std::string& serviceName,
                                    uint32_t srvcNuid)
{
  const char* table = DovrelSchema::kDBVer;
  const uint32_t nuid = srvcNuid;
  SqlStatement sql(
      "insert into {}(db_ver_value, srvc_nuid, srvc_name, update_time) VALUES(?, ?, ?, now()) "
      "ON DUPLICATE KEY UPDATE db_ver_value=?, srvc_nuid=?, srvc_name=?;");
  sql.Name(table).Value(version).Value(nuid);
  DovrelSchema::BindColumnText(sql, table, "srvc_name", serviceName);
  sql.Value(version).Value(nuid);
  DovrelSchema::BindColumnText(sql, table, "srvc_name", serviceName);
  return ExeSQLNoRs(m_pDBConnect, sql);
}

namespace {

constexpr int kCodeBadNuid = 0x4000004;
constexpr int kCodeTestWithoutId = 0x500001b;
constexpr int kCodeSrvcStatements = 0x1000020;
constexpr uint16_t kUnitTypeNeverWritten = 136;
constexpr size_t kDeviceTextWidth = 16;

void BindMid(SqlStatement& sql, const VYK90::MidInfoS& m, bool withKey)
{
  const char* t = DovrelSchema::kMid;
  if (withKey)
    sql.Value(m.mid_nuid);
  sql.Value(uint32_t{m.mid_dev_type})
      .Value(uint32_t{m.mid_sub_type})
      .Value(uint32_t{m.mid_firm_ware_ver})
      .Value(uint32_t{m.mid_hard_ware_ver});
  BindFieldText(sql, t, "mid_sn", m.mid_sn, kDeviceTextWidth);
  sql.Value(uint32_t{m.mid_dev_id});
  BindFieldText(sql, t, "mid_dev_name", m.mid_dev_name, kDeviceTextWidth);
  BindFieldText(sql, t, "mid_dev_ip", m.mid_dev_ip, kDeviceTextWidth);
  sql.Value(m.mid_max_test_id);
}

SqlStatement MidStatement(const VYK90::MidInfoS& m)
{
  SqlStatement sql(
      "insert into {} set mid_nuid=?, mid_dev_type=?, mid_sub_type=?, mid_firm_ware_ver=?, "
      "mid_hard_ware_ver=?, mid_sn=?, mid_dev_id=?, mid_dev_name=?, mid_dev_ip=?, "
      "mid_max_test_id=? ON DUPLICATE KEY UPDATE mid_dev_type=?, mid_sub_type=?, "
      "mid_firm_ware_ver=?, mid_hard_ware_ver=?, mid_sn=?, mid_dev_id=?, mid_dev_name=?, "
      "mid_dev_ip=?, mid_max_test_id=?, mid_status=0, update_time=now();");
  sql.Name(DovrelSchema::kMid);
  BindMid(sql, m, true);
  BindMid(sql, m, false);
  return sql;
}

void BindUnitTail(SqlStatement& sql, const VYK90::UnitInfoS& u, uint32_t midNuid)
{
  const VYK90::ChlRangeInfoS& r = u.body.range;
  for (float v : {r.unit_range_volt0, r.unit_range_volt1, r.unit_range_volt2, r.unit_range_volt3,
                  r.unit_range_ccurr0, r.unit_range_ccurr1, r.unit_range_ccurr2,
                  r.unit_range_ccurr3, r.unit_range_dcurr0, r.unit_range_dcurr1,
                  r.unit_range_dcurr2, r.unit_range_dcurr3, r.unit_range_temp})
    sql.Value(static_cast<double>(v));
  sql.Value(u.unit_workstatus).Value(midNuid);
}

#define DOVREL_UNIT_RANGES                                                               \
  "unit_range_volt0=?, unit_range_volt1=?, unit_range_volt2=?, unit_range_volt3=?, "     \
  "unit_range_ccurr0=?, unit_range_ccurr1=?, unit_range_ccurr2=?, unit_range_ccurr3=?, " \
  "unit_range_dcurr0=?, unit_range_dcurr1=?, unit_range_dcurr2=?, unit_range_dcurr3=?, " \
  "unit_range_temp=?, "

SqlStatement UnitStatement(const VYK90::UnitInfoS& u, uint32_t midNuid)
{
  const VYK90::ChlMapInfoS& b = u.body;
  SqlStatement sql(
      "insert into {} set unit_nuid=?, unit_type=?, unit_sub_type=?, unit_firm_ware_ver=?, "
      "unit_hard_ware_ver=?, unit_id=?, unit_chl_mask=?, unit_range_mask=?, " DOVREL_UNIT_RANGES
      "unit_workstatus=?, mid_nuid=?, update_time=now() ON DUPLICATE KEY UPDATE unit_status=0, "
      "unit_id=?, unit_type=?, unit_sub_type=?, unit_firm_ware_ver=?, unit_hard_ware_ver=?, "
      "unit_chl_mask=?, unit_range_mask=?, " DOVREL_UNIT_RANGES
      "unit_workstatus=?, mid_nuid=?, update_time=now();");
  sql.Name(DovrelSchema::kUnit);
  sql.Value(b.unit_nuid)
      .Value(uint32_t{b.unit_type})
      .Value(uint32_t{b.unit_sub_type})
      .Value(uint32_t{b.unit_firm_ware_ver})
      .Value(uint32_t{b.unit_hard_ware_ver})
      .Value(uint32_t{b.unit_id})
      .Value(uint32_t{b.unit_chl_mask})
      .Value(uint32_t{b.range.unit_range_mask});
  BindUnitTail(sql, u, midNuid);
  sql.Value(uint32_t{b.unit_id})
      .Value(uint32_t{b.unit_type})
      .Value(uint32_t{b.unit_sub_type})
      .Value(uint32_t{b.unit_firm_ware_ver})
      .Value(uint32_t{b.unit_hard_ware_ver})
      .Value(uint32_t{b.unit_chl_mask})
      .Value(uint32_t{b.range.unit_range_mask});
  BindUnitTail(sql, u, midNuid);
  return sql;
}
#undef DOVREL_UNIT_RANGES

SqlStatement ChlStatement(const VYK90::ChlInfoS& c, const VYK90::MidInfoS& m,
                          const VYK90::UnitInfoS& u)
{
  SqlStatement sql(
      "insert into {} set mid_nuid=?, unit_nuid=?, mid_type=?, unit_id=?, chl_phyid=?, "
      "chl_type=?, chl_idrow=?, chl_idcol=?, chl_idauxchlindex=?, chl_workstatus=?, "
      "test_id_dftrans=?, test_datasn_dftrans=? ON DUPLICATE KEY UPDATE  unit_nuid=?, "
      "mid_nuid=?, unit_id=?, chl_phyid=?, chl_idrow=?, chl_idcol=?, chl_idauxchlindex=?, "
      "chl_workstatus=?, test_id_dftrans=?, test_datasn_dftrans=?, chl_status=0;");
  const uint32_t unitId = u.body.unit_id;
  sql.Name(DovrelSchema::kChl)
      .Value(m.mid_nuid)
      .Value(u.body.unit_nuid)
      .Value(uint32_t{m.mid_dev_type})
      .Value(unitId)
      .Value(uint32_t{c.PhyChlID})
      .Value(uint32_t{c.chl_type})
      .Value(uint32_t{c.ChlIDRow})
      .Value(uint32_t{c.ChlIDCol})
      .Value(uint32_t{c.ChlIDAuxChlIndex})
      .Value(c.chl_workstatus)
      .Value(c.test_id_dftrans)
      .Value(c.test_datasn_dftrans)
      .Value(u.body.unit_nuid)
      .Value(m.mid_nuid)
      .Value(unitId)
      .Value(uint32_t{c.PhyChlID})
      .Value(uint32_t{c.ChlIDRow})
      .Value(uint32_t{c.ChlIDCol})
      .Value(uint32_t{c.ChlIDAuxChlIndex})
      .Value(c.chl_workstatus)
      .Value(c.test_id_dftrans)
      .Value(c.test_datasn_dftrans);
  return sql;
}

void CheckTestMark(const VYK90::ChlInfoS& c)
{
  if (!c.test_info.last_byte || c.PhyChlID == 0)
    return;
  if (c.test_info.test_id != 0 && c.test_info.bgn_time != 0)
    return;
  CLogFile& log = CLogFile::GetInstance();
  log.WriteCode(kCodeTestWithoutId);
  VYK90::ChlTestIdS id;
  std::string text;
  log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s", c.GetTestId(id).ToStr().c_str());
  log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s",
               VYK90::TestInfoToStr(c.test_info, text).c_str());
}

// Whether a cached entry still holds what a statement of the device tree wrote from another
// copy of it (the middle machine's, the unit's or the channel's row, the earlier test's end that
// a flush records), and whether a channel's test information is the same.
bool SameMid(const VYK90::MidInfoS& a, const VYK90::MidInfoS& b)
{
  return a.mid_nuid == b.mid_nuid && a.mid_dev_type == b.mid_dev_type &&
         a.mid_sub_type == b.mid_sub_type && a.mid_firm_ware_ver == b.mid_firm_ware_ver &&
         a.mid_hard_ware_ver == b.mid_hard_ware_ver && a.mid_dev_id == b.mid_dev_id &&
         a.mid_max_test_id == b.mid_max_test_id &&
         std::memcmp(a.mid_sn, b.mid_sn, sizeof a.mid_sn) == 0 &&
         std::memcmp(a.mid_dev_name, b.mid_dev_name, sizeof a.mid_dev_name) == 0 &&
         std::memcmp(a.mid_dev_ip, b.mid_dev_ip, sizeof a.mid_dev_ip) == 0;
}

bool SameUnit(const VYK90::UnitInfoS& a, const VYK90::UnitInfoS& b)
{
  return a.unit_workstatus == b.unit_workstatus &&
         std::memcmp(&a.body, &b.body, sizeof a.body) == 0;
}

bool SameChl(const VYK90::ChlInfoS& a, const VYK90::ChlInfoS& b)
{
  return a.MidNuid == b.MidNuid && a.UnitNuid == b.UnitNuid && a.chl_type == b.chl_type &&
         a.ChlIDRow == b.ChlIDRow && a.ChlIDCol == b.ChlIDCol &&
         a.ChlIDAuxChlIndex == b.ChlIDAuxChlIndex && a.chl_workstatus == b.chl_workstatus &&
         a.test_id_dftrans == b.test_id_dftrans && a.test_datasn_dftrans == b.test_datasn_dftrans &&
         a.dftrans_words == b.dftrans_words && a.test_info.test_id == b.test_info.test_id;
}

bool SameTest(const VYK90::TestInfo& a, const VYK90::TestInfo& b)
{
  return std::memcmp(&a, &b, offsetof(VYK90::TestInfo, last_byte)) == 0;
}

// Calls `mark`(mark of `cached`, mark of `from`, whether the two entries hold the same values)
// for each middle machine, unit and channel (its store mark and its test's mark) of `cached` that
// matches one of `from` by key, unit NUID and physical channel id.
template <class Mark>
void MatchMarks(VYK90::SrvcInfo& cached, const VYK90::SrvcInfo& from, Mark&& mark)
{
  for (const auto& [key, dev] : from.devices) {
    VYK90::SrvcDev* mine = key ? cached.FindDev(key) : nullptr;
    if (!mine)
      continue;
    mark(mine->changed, dev.changed, SameMid(mine->mid, dev.mid));
    for (const VYK90::UnitInfoS& unit : dev.mid.units) {
      VYK90::UnitInfoS* u = mine->mid.FindUnitByNuid(unit.body.unit_nuid);
      if (!u)
        continue;
      mark(u->tail_byte, unit.tail_byte, SameUnit(*u, unit));
      for (const VYK90::ChlInfoS& chl : unit.channels) {
        VYK90::ChlInfoS* c = u->FindChlByPhyId(chl.PhyChlID);
        if (!c)
          continue;
        mark(c->store_mark, chl.store_mark, SameChl(*c, chl));
        mark(c->test_info.last_byte, chl.test_info.last_byte, SameTest(c->test_info, chl.test_info));
      }
    }
  }
}

// Clears in `cached` the marks that were set in `written` on entries that still hold what was
// written. An entry that another operation changed since the copy (data of the channel arrived
// while the statements ran) stays marked, and the next flush writes its new values.
void ClearWrittenMarks(VYK90::SrvcInfo& cached, const VYK90::SrvcInfo& written)
{
  if (written.changed)
    cached.changed = 0;
  MatchMarks(cached, written, [](uint8_t& mine, uint8_t theirs, bool same) {
    if (theirs && same)
      mine = 0;
  });
}

// Sets in `to` the marks that are set in `from`: what `from` had still to write, `to` writes at
// the next flush.
void CarryMarks(VYK90::SrvcInfo& to, const VYK90::SrvcInfo& from)
{
  MatchMarks(to, from, [](uint8_t& mine, uint8_t theirs, bool) {
    if (theirs)
      mine = 1;
  });
}

// The entry of the service information whose mark a device-tree statement writes.
struct TreeMark {
  enum class Kind : uint8_t { kMid, kUnit, kChl } kind;
  uint32_t midKey;
  uint32_t unitNuid;
  uint8_t phyChlId;
};

// Sets again in `cached` the marks of the statements that found no live server (it was away or
// the session was lost), so that the next flush writes them once the server is back. A statement
// the server refused, or one refused before it was sent, keeps no mark: sent again it would only
// be refused again.
void KeepUnreachedMarks(VYK90::SrvcInfo& cached, const std::vector<TreeMark>& marks,
                        const std::vector<bool>& unreached)
{
  for (size_t i = 0; i < marks.size() && i < unreached.size(); ++i) {
    if (!unreached[i])
      continue;
    const TreeMark& m = marks[i];
    VYK90::SrvcDev* dev = cached.FindDev(m.midKey);
    if (!dev)
      continue;
    if (m.kind == TreeMark::Kind::kMid) {
      dev->changed = 1;
      continue;
    }
    VYK90::UnitInfoS* unit = dev->mid.FindUnitByNuid(m.unitNuid);
    if (!unit)
      continue;
    if (m.kind == TreeMark::Kind::kUnit) {
      unit->tail_byte = 1;
    } else if (VYK90::ChlInfoS* chl = unit->FindChlByPhyId(m.phyChlId)) {
      chl->store_mark = 1;
    }
  }
}

}  // namespace

bool DovrelContext::SetSrvcInfo(const VYK90::SrvcInfo& info)
{
  FlushSrvcInfo();
  return SetSrvcInfo_Inner(info, false);
}

bool DovrelContext::SetSrvcInfo_Inner(const VYK90::SrvcInfo& info, bool fromFlush)
{
  std::vector<SqlStatement> list;
  std::vector<TreeMark> marks;  // the entry of each statement
  for (const auto& [key, dev] : info.devices) {
    if (key == 0) {
      CLogFile::GetInstance().WriteCode(kCodeBadNuid);
      continue;
    }
    const VYK90::MidInfoS& mid = dev.mid;
    if (dev.changed && mid.mid_nuid != 0) {
      list.push_back(MidStatement(mid));
      marks.push_back({TreeMark::Kind::kMid, key, 0, 0});
    }
    for (const VYK90::UnitInfoS& unit : mid.units) {
      if (unit.body.unit_type == kUnitTypeNeverWritten)
        continue;
      if (unit.body.unit_nuid == 0) {
        CLogFile::GetInstance().WriteCode(kCodeBadNuid);
        continue;
      }
      if (unit.tail_byte) {
        list.push_back(UnitStatement(unit, mid.mid_nuid));
        marks.push_back({TreeMark::Kind::kUnit, key, unit.body.unit_nuid, 0});
      }
      for (const VYK90::ChlInfoS& chl : unit.channels)
        if (chl.store_mark && chl.MidNuid != 0 && chl.UnitNuid != 0) {
          list.push_back(ChlStatement(chl, mid, unit));
          marks.push_back({TreeMark::Kind::kChl, key, unit.body.unit_nuid, chl.PhyChlID});
        }
      for (const VYK90::ChlInfoS& chl : unit.channels) {
        if (fromFlush)
          RecordEarlierTestEnd(chl);
        CheckTestMark(chl);
      }
    }
  }
  std::vector<bool> unreached;
  if (!list.empty() && !CommitSQL(m_pDBConnect, list, &unreached))
    CLogFile::GetInstance().WriteCode(kCodeSrvcStatements);
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  if (fromFlush) {
    ClearWrittenMarks(m_SrvcInfo, info);
  } else {
    // What the cached information had still to write (its flush found no server, or another
    // operation marked it since) stays marked in the record that replaces it.
    const VYK90::SrvcInfo previous = std::move(m_SrvcInfo);
    m_SrvcInfo = info;
    m_SrvcInfo.ClearChanged();
    CarryMarks(m_SrvcInfo, previous);
  }
  KeepUnreachedMarks(m_SrvcInfo, marks, unreached);
  return true;
}

void DovrelContext::RecordEarlierTestEnd(const VYK90::ChlInfoS& chl)
{
  if (!chl.store_mark || chl.test_datasn_dftrans == 0 ||
      chl.test_id_dftrans >= chl.test_info.test_id)
    return;
  // The transferred end time is the 64-bit value of the transfer block's last two words.
  const uint64_t endUs = uint64_t{chl.dftrans_words[1]} << 32 | chl.dftrans_words[0];
  VYK90::ChlTestIdS id;
  UpdateTestDataSNAndEndTime(chl.GetTestId(id), chl.test_id_dftrans, chl.test_datasn_dftrans,
                             endUs);
}

void DovrelContext::FlushSrvcInfo()
{
  VYK90::SrvcInfo copy;
  {
    CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
    if (!m_SrvcInfo.IsChanged())
      return;
    copy = m_SrvcInfo;
  }
  SetSrvcInfo_Inner(copy, true);
}

VYK90::SrvcInfo DovrelContext::CachedSrvcInfo()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  return m_SrvcInfo;
}

void DovrelContext::ChangeSrvcInfo(const std::function<void(VYK90::SrvcInfo&)>& change)
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_srvcInfoLock);
  change(m_SrvcInfo);
}
