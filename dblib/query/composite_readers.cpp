// Comprehensive-data readers: the count of one kind of records of a test (slot 90).
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeCountFailed = 0x1000047;

}  // namespace

// count is written only on success and keeps the caller's value when the call returns false. Rows
// are matched by test key and kind alone, within the table that ChlTable picks for the channel.
bool GetDataLen_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint32_t kind,
                          uint64_t& count)
{
  constexpr const char* kLogName = "CDovrel::GetDataLen_Composite";
  if (!CheckChl(chl, EChlCheck::kUnitAnyAux, kLogName, "%s: 取通道数据长度失败, 通道号无效: %s"))
    return false;
  if (testKey == 0 || kind == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 取通道数据长度失败, %s, 测试编号: %u", kLogName,
                                     chl.ToStr().c_str(), testKey);
    return false;
  }
  SqlStatement sql("select count(*) from {} where chltest_uid=? and data_type=?;");
  sql.Name(ChlTable(chl, DovrelSchema::kDataComprehensive)).Value(testKey).Value(kind);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeCountFailed, kLogLineKey, sql.Template());
    return false;
  }
  // count(*) without grouping gives one row even when nothing matches, so a test without such
  // records yields 0 and true, not a failure.
  count = rs.RowCount() == 1 && rs.FetchRow() ? rs.GetUInt(0) : 0;
  return true;
}

}  // namespace DovrelQuery
