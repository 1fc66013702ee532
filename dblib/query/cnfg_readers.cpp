// Configuration readers: item definitions of vyk902_cnfgitem with one user's values of
// vyk902_cnfg, rebuilt into an item set and returned in its packed form (slots 162 and 109).
// Texts from the database and the caller reach the server only as bound values.
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/support/cnfg_item_set.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeValueFailed = 0x0100004B;
constexpr int kCodeItemsFailed = 0x0100004C;
constexpr int kCodeItemRejected = 0x0100007A;
constexpr int kCodePackFailed = 0x0100007B;

constexpr const char* kItemColumns =
    "select cnfg_path, cnfg_type, cnfg_groupstr, cnfg_group, cnfg_name, cnfg_desc, default_val, "
    "cnfg_regex, val_decimal, val_max, val_min, val_option, val_option_ui, is_show from {}";

std::string ColumnText(const CRecordSet& rs, unsigned col)
{
  const char* text = rs.GetText(col);
  return text ? std::string(text, rs.GetLength(col)) : std::string();
}

// An item from a row of the item statement (the stored path comes back in `storedPath`).
CCnfgItem ItemFromRow(const CRecordSet& rs, std::string& storedPath)
{
  CCnfgItem item;
  storedPath = ColumnText(rs, 0);
  item.Path = ToBackSlashes(storedPath);
  item.CnfgType = static_cast<CnfgType>(static_cast<uint8_t>(rs.GetUInt(1)));
  item.GroupStr = ColumnText(rs, 2);
  item.GroupName = ColumnText(rs, 3);
  item.Name = ColumnText(rs, 4);
  item.Des = ColumnText(rs, 5);
  item.DefaultValue = ToBackSlashes(ColumnText(rs, 6));
  item.Regex = ToBackSlashes(ColumnText(rs, 7));
  item.Decimal = rs.GetInt(8);
  item.Max = rs.GetDouble(9);
  item.Min = rs.GetDouble(10);
  item.Options = SplitList(item, ColumnText(rs, 11));
  item.OptionsForUI = SplitList(item, ColumnText(rs, 12));
  item.ShowInUI = static_cast<uint8_t>(rs.GetUInt(13));
  return item;
}

// The user's stored value of a path (stored form): `ok` false when the statement failed
// (`statement` is its text to log), `found` false when the user has no row.
struct StoredValue {
  bool ok = false;
  bool found = false;
  std::string value;
  std::string statement;
};

StoredValue ReadValue(DovrelContext& self, const std::string& user, const std::string& storedPath)
{
  SqlStatement sql("select cnfg_value from {} where usr_name=? and cnfg_path=? limit 1;");
  sql.Name(DovrelSchema::kCnfg).Text(user).Text(storedPath);
  StoredValue v;
  v.statement = sql.Template();
  CRecordSet rs;
  v.ok = ExeSQL(self.GetDBConnect(), sql, rs);
  v.found = v.ok && rs.FetchRow() != nullptr;
  if (v.found)
    v.value = ColumnText(rs, 0);
  return v;
}

}  // namespace

bool GetCfgInfo(DovrelContext& self, const char* groupStr, const char* user, uint8_t* buf,
                uint32_t length, uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetCfgInfo";
  outLength = 0;
  const std::string group = groupStr ? groupStr : "";
  const std::string userName = user ? user : "";
  SqlStatement sql(std::string(kItemColumns) + (group.empty() ? "" : " where cnfg_groupstr=?") +
                   " order by cnfg_groupstr desc;");
  sql.Name(DovrelSchema::kCnfgItem);
  if (!group.empty())
    sql.Text(group);
  CRecordSet rs;
  CLogFile& log = CLogFile::GetInstance();
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    log.WriteLog(kLogError, kLogLineKey, "%s, 执行 SQL 语句失败: %s", kLogName,
                 sql.Template().c_str());
    return false;
  }
  CCnfgItemSet set;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    std::string storedPath;
    CCnfgItem item = ItemFromRow(rs, storedPath);
    const StoredValue stored = ReadValue(self, userName, storedPath);
    if (!stored.ok && SessionLost(self))
      return false;  // the item's value is not known: the configuration is not whole
    if (!stored.found)
      continue;
    item.Value = ToBackSlashes(stored.value);
    std::string err;
    if (!set.SetItem(item, err))
      log.WriteLog(kLogError, kLogLineKey, "%s: 插入数据失败, 错误数据: %s", kLogName, err.c_str());
  }
  if (set.ItemCount() == 0)
    return false;
  std::string err;
  outLength = set.Pack(buf, length, err);
  return outLength != 0;
}

bool GetUsrCnfg(DovrelContext& self, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  SqlStatement sql(std::string(kItemColumns) + ";");
  sql.Name(DovrelSchema::kCnfgItem);
  CRecordSet rs;
  CLogFile& log = CLogFile::GetInstance();
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    log.WriteCodeEx(kCodeItemsFailed, kLogLineKey, sql.Template());
    return false;
  }
  if (rs.RowCount() == 0)
    return true;
  CCnfgItemSet set;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    std::string storedPath;
    CCnfgItem item = ItemFromRow(rs, storedPath);
    const StoredValue stored = ReadValue(self, self.CnfgUser(), ToForwardSlashes(item.Path));
    if (!stored.ok) {
      log.WriteCodeEx(kCodeValueFailed, kLogLineKey, stored.statement);
      if (SessionLost(self))
        return false;  // the item's value is not known: the configuration is not whole
      continue;
    }
    item.Value = !stored.value.empty() ? ToBackSlashes(stored.value) : item.DefaultValue;
    std::string err;
    if (!set.SetItem(item, err))
      log.WriteCodeEx(kCodeItemRejected, kLogLineKey, err);
  }
  // Whatever items passed are packed; the failures of the others are in the log.
  if (set.ItemCount() == 0)
    return false;
  std::string err;
  const uint32_t packed = set.Pack(buf, length, err);
  if (packed == 0) {
    log.WriteCodeEx(kCodePackFailed, kLogLineKey, err);
    return false;
  }
  outLength = packed;
  return true;
}

}  // namespace DovrelQuery
