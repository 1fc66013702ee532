// Service registration rows: upgraded devices, the database-version table, the flush of the
// cached service information, and the detail-data handlers' places on the workers.
#include <string>

#include "common/conversions.h"
#include "dblib/core/dovrel.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "logging/log_file.h"

namespace {

constexpr int kErrorLevel = 2;
constexpr int kLineKey = 110;

// A device text of the record: up to its first zero byte and its field's width, cut to its
// column on a character boundary.
template <size_t N>
std::string ColumnText(const char* operation, const char* table, const char* column,
                       const char (&field)[N])
{
  std::string text = FixedFieldToStr(field, N);
  DovrelSchema::FitTextToColumn(operation, table, column, text);
  return text;
}

std::string ServiceName(uint32_t nuid)
{
  return "_" + std::to_string(static_cast<int32_t>(nuid));
}

}  // namespace

bool CDovrel::SaveUpgradeDev(const VYK90::MidInfoS& mid, const VYK90::UnitInfoS& unit,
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
    sql.Value(mid.mid_nuid).Value(uint32_t{mid.mid_dev_type}).Value(uint32_t{mid.mid_sub_type})
        .Value(uint32_t{mid.mid_firm_ware_ver}).Value(uint32_t{mid.mid_hard_ware_ver})
        .Text(ColumnText(kOp, table, "mid_sn", mid.mid_sn))
        .Text(ColumnText(kOp, table, "mid_dev_name", mid.mid_dev_name));
  } else {
    const VYK90::ChlMapInfoS& b = unit.body;
    sql.Value(b.MidNuid).Value(b.unit_nuid).Value(uint32_t{b.unit_type})
        .Value(uint32_t{b.unit_sub_type}).Value(uint32_t{b.unit_firm_ware_ver})
        .Value(uint32_t{b.unit_hard_ware_ver}).Value(uint32_t{b.unit_id});
  }
  if (!ExeSQLNoRs(m_pDBConnect, sql)) {
    CLogFile::GetInstance().WriteLog(kErrorLevel, kLineKey, "%s: 执行插入数据失败, SQL: %s", kOp,
                                     sql.Template().c_str());
    return false;
  }
  return true;
}

bool CDovrel::SaveDBVer(uint32_t version, const std::string& versionText, uint32_t& srvcNuid)
{
  constexpr const char* kOp = "CDovrel::SaveDBVer";
  const char* table = DovrelSchema::kDBVer;
  std::string text = versionText.substr(0, versionText.find('\0'));
  DovrelSchema::FitTextToColumn(kOp, table, "db_ver", text);
  const uint32_t nuid = srvcNuid;  // the column is unsigned; the name shows it signed
  const std::string name = ServiceName(srvcNuid);
  ExeSQLNoRs(m_pDBConnect, SqlStatement("delete from {} where 1 = 1;").Name(table));
  SqlStatement insert(
      "insert into {}(db_ver_value, db_ver, srvc_nuid, srvc_name,  update_time) "
      "VALUES(?, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE db_ver=?, srvc_nuid=?, srvc_name=?, "
      "update_time=now();");
  insert.Name(table).Value(version).Text(text).Value(nuid).Text(name).Text(text).Value(nuid)
      .Text(name);
  return ExeSQLNoRs(m_pDBConnect, insert);
}

bool CDovrel::UpdateSrvcDBVer(uint32_t version, const std::string& serviceName, uint32_t srvcNuid)
{
  constexpr const char* kOp = "CDovrel::UpdateSrvcDBVer";
  const char* table = DovrelSchema::kDBVer;
  std::string name = serviceName.substr(0, serviceName.find('\0'));
  DovrelSchema::FitTextToColumn(kOp, table, "srvc_name", name);
  const uint32_t nuid = srvcNuid;
  SqlStatement sql(
      "insert into {}(db_ver_value, srvc_nuid, srvc_name, update_time) VALUES(?, ?, ?, now()) "
      "ON DUPLICATE KEY UPDATE db_ver_value=?, srvc_nuid=?, srvc_name=?;");
  sql.Name(table).Value(version).Value(nuid).Text(name).Value(version).Value(nuid).Text(name);
  return ExeSQLNoRs(m_pDBConnect, sql);
}

void CDovrel::FlushSrvcInfo()
{
}

void CDovrel::OnSaveDF(CThreadListHandle*, uint32_t, VYK90::DFPacket*, bool)
{
}

void CDovrel::OnForceSaveDF(CThreadListHandle*, uint32_t, VYK90::DFPacket*, bool)
{
}

void CDovrel::OnSaveComprehensive(CThreadListHandle*, uint32_t, VYK90::DFPacket*)
{
}

void CDovrel::OnSaveChlStatus(CThreadListHandle*, uint32_t, VYK90::DFPacket*)
{
}

void CDovrel::OnWriteChlDFToBlob(CThreadListHandle*, ChlDataFlash*)
{
}

void CDovrel::OnFreeIdleChlDFBlock(CThreadListHandle*)
{
}
