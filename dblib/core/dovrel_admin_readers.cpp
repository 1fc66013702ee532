// Small administration operations over fixed tables: custom device names (read and delete), the
// upgrade records of devices, the service identities of the version table and the unit test-id
// map. Every value reaches the server bound; table names are the schema's own.
#include <algorithm>
#include <array>
#include <cstring>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/srvc_db_ver.h"
#include "dblib/core/table_schema.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace {

using DovrelSchema::kLogError;
using DovrelSchema::kLogLineKey;
constexpr char kTextSqlFailed[] = "%s: 执行 SQL 失败 SQL: %s";
constexpr char kTextStatementFailed[] = "%s: 执行 SQL 语句失败, SQL: %s";
constexpr char kTextRoomTooSmall[] = "%s: 数据空间太小 %d";
constexpr char kTextRoomRunOut[] = "%s: 数据空间太小 %d, 数据还未获取完成";

constexpr uint32_t kCountWordSize = 4;
constexpr uint32_t kMidEntrySize = 138;   // the 130-byte record and the update time
constexpr uint32_t kUnitEntrySize = 118;  // the 110-byte record and the update time

void LogStatement(const char* format, const char* logName, const SqlStatement& sql)
{
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, format, logName, sql.Template().c_str());
}

template <class T>
void Put(uint8_t* at, T value)
{
  std::memcpy(at, &value, sizeof value);
}

// A text column into a field of `width` bytes (at most the width, no terminator when it fills
// the field; NULL copies nothing).
void PutText(uint8_t* at, size_t width, const CRecordSet& rs, unsigned col)
{
  if (const char* text = rs.GetText(col))
    std::memcpy(at, text, std::min<size_t>(width, rs.GetLength(col)));
}

std::string ColumnText(const CRecordSet& rs, unsigned col)
{
  const char* text = rs.GetText(col);
  return text ? std::string(text, rs.GetLength(col)) : std::string();
}

// One entry of the upgrade reply from a row of the statement of its kind.
uint32_t FillUpgradeEntry(bool mids, const CRecordSet& rs, uint8_t* e)
{
  if (mids) {
    Put(e + 0, static_cast<uint32_t>(rs.GetUInt(0)));
    Put(e + 4, static_cast<uint16_t>(rs.GetUInt(1)));
    Put(e + 6, static_cast<uint16_t>(rs.GetUInt(2)));
    Put(e + 8, static_cast<uint16_t>(rs.GetUInt(3)));
    Put(e + 10, static_cast<uint16_t>(rs.GetUInt(4)));
    PutText(e + 12, 16, rs, 5);
    PutText(e + 30, 16, rs, 6);
    Put(e + 130, VYK90::StrToTime(ColumnText(rs, 7)));
    return kMidEntrySize;
  }
  Put(e + 2, static_cast<uint32_t>(rs.GetUInt(0)));
  Put(e + 6, static_cast<uint32_t>(rs.GetUInt(1)));
  Put(e + 10, static_cast<uint16_t>(rs.GetUInt(2)));
  Put(e + 12, static_cast<uint16_t>(rs.GetUInt(3)));
  Put(e + 14, static_cast<uint16_t>(rs.GetUInt(4)));
  Put(e + 16, static_cast<uint16_t>(rs.GetUInt(5)));
  Put(e + 18, static_cast<uint8_t>(rs.GetUInt(6)));
  Put(e + 110, VYK90::StrToTime(ColumnText(rs, 7)));
  return kUnitEntrySize;
}

SqlStatement UpgradeStatement(bool mids, uint32_t midNuid, uint32_t unitNuid)
{
  std::string text =
      mids ? "select mid_nuid, mid_dev_type, mid_sub_type, mid_firm_ware_ver, mid_hard_ware_ver, "
             "mid_sn, mid_dev_name, update_time from {} where unit_nuid=0"
           : "select mid_nuid, unit_nuid, unit_type, unit_sub_type, unit_firm_ware_ver, "
             "unit_hard_ware_ver, unit_id, update_time from {} where unit_nuid>0";
  if (midNuid != 0)
    text += " and mid_nuid=?";
  if (!mids && unitNuid != 0)
    text += " and unit_nuid=?";
  text += ";";
  SqlStatement sql(text);
  sql.Name(DovrelSchema::kDevUpgrade);
  if (midNuid != 0)
    sql.Value(midNuid);
  if (!mids && unitNuid != 0)
    sql.Value(unitNuid);
  return sql;
}

}  // namespace

bool DovrelContext::GetCustomDevName(uint32_t devId, char* buf, uint32_t size, uint32_t& outLength)
{
  SqlStatement sql("select custom_name from {} where dev_id=? limit 1;");
  sql.Name(DovrelSchema::kCustomDev).Value(devId);
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, sql, rs)) {
    LogStatement(kTextSqlFailed, "CDovrel::GetCustomDevName", sql);
    return false;
  }
  if (!rs.FetchRow() || !buf)
    return false;
  const unsigned long length = rs.GetText(0) ? rs.GetLength(0) : 0;
  // The name must be shorter than the buffer; it is copied without a terminator.
  if (length < 1 || length >= size)
    return false;
  std::memcpy(buf, rs.GetText(0), length);
  outLength = static_cast<uint32_t>(length);
  return true;
}

bool DovrelContext::DelCustomDevName(uint32_t devId)
{
  if (devId == 0)
    return false;
  SqlStatement sql("delete from {} where dev_id=?;");
  sql.Name(DovrelSchema::kCustomDev).Value(devId);
  if (ExeSQLNoRs(m_pDBConnect, sql))
    return true;
  LogStatement(kTextSqlFailed, "CDovrel::DelCustomDevName", sql);
  return false;
}

bool DovrelContext::GetData_UpgradeDev(uint8_t* buf, uint32_t length, uint8_t kind,
                                       uint32_t midNuid, uint32_t unitNuid, uint32_t /*unused6*/,
                                       uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetData_UpgradeDev";
  const bool mids = kind != 0;
  const bool hasCountWord = buf && length >= kCountWordSize;
  outLength = 0;
  if (hasCountWord) {
    Put(buf, uint32_t{0});
    outLength = kCountWordSize;
  }
  CRecordSet rs;
  // A read that failed is no empty list: the caller gets false (with a count of 0).
  if (!ExeSQL(m_pDBConnect, UpgradeStatement(mids, midNuid, unitNuid), rs))
    return false;
  if (rs.RowCount() == 0)
    return true;
  if (!hasCountWord) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextRoomTooSmall, kLogName,
                                     static_cast<int>(length));
    return false;
  }
  const uint32_t entrySize = mids ? kMidEntrySize : kUnitEntrySize;
  uint32_t at = kCountWordSize;
  uint32_t written = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    // An entry is written only when it ends strictly inside the buffer.
    if (at + entrySize >= length) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextRoomRunOut, kLogName,
                                       static_cast<int>(length));
      break;
    }
    std::array<uint8_t, kMidEntrySize> entry{};
    FillUpgradeEntry(mids, rs, entry.data());
    std::memcpy(buf + at, entry.data(), entrySize);
    at += entrySize;
    ++written;
  }
  // The count word gives the entries written, so a caller never reads past them.
  Put(buf, written);
  outLength = at;
  return true;
}

bool DovrelContext::GetSrvc_NuidName(std::vector<std::string>** out)
{
  SqlStatement sql("select db_ver_value, srvc_nuid, update_time,srvc_name, db_ver from {};");
  sql.Name(DovrelSchema::kDBVer);
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, sql, rs)) {
    LogStatement(kTextStatementFailed, "CDovrel::GetSrvc_NuidName", sql);
    return false;
  }
  if (rs.RowCount() == 0)
    return true;
  if (!out)
    return false;
  auto* list = new std::vector<std::string>;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::SrvcDBVer record;
    record.db_ver_value = static_cast<uint32_t>(rs.GetUInt(0));
    record.srvc_nuid = static_cast<uint32_t>(rs.GetUInt(1));
    PutText(reinterpret_cast<uint8_t*>(record.update_time), sizeof record.update_time, rs, 2);
    PutText(reinterpret_cast<uint8_t*>(record.srvc_name), sizeof record.srvc_name, rs, 3);
    PutText(reinterpret_cast<uint8_t*>(record.db_ver), sizeof record.db_ver, rs, 4);
    list->emplace_back(reinterpret_cast<const char*>(&record), sizeof record);
  }
  *out = list;
  return true;
}

bool DovrelContext::GetAllUnitTestID()
{
  if (!PassGate(DovrelGates::kGateServiceMode, "CDovrel::GetAllUnitTestID"))
    return false;
  // The lock is held over the statement so that no reader sees a half-loaded map.
  CAutoLock<TARVOX::CCriticalSection> guard(m_unitTestIdLock);
  m_unitTestIds.clear();
  m_unitTestIdsUnwritten.clear();
  SqlStatement sql("select unit_nuid, test_id from {}");
  sql.Name(DovrelSchema::kUnitTestId);
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
    m_unitTestIds[static_cast<uint32_t>(rs.GetUInt(0))] = static_cast<uint32_t>(rs.GetUInt(1));
  return true;
}

bool DovrelContext::GetUnitMaxTestID(uint32_t unitNuid, uint32_t& testId)
{
  if (!PassGate(DovrelGates::kGateServiceMode, "CDovrel::GetUnitMaxTestID"))
    return false;
  testId = 0;
  CAutoLock<TARVOX::CCriticalSection> guard(m_unitTestIdLock);
  const auto it = m_unitTestIds.find(unitNuid);
  if (it == m_unitTestIds.end())
    return false;
  testId = it->second;
  return true;
}
