// Writers of configuration rows: one definition row per key path and one value row per user and
// key path. Key paths, defaults, regular expressions and values are stored with forward slashes
// (ToForwardSlashes); the readers turn them back. Items are written group by group in byte order
// of GroupStr and, within a group, of Path.
#include "dblib/core/table_schema.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/support/cnfg_item_set.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

constexpr int kCodeUsrCnfgFailed = 0x100004d;

// The definition statement and the value statement of one item for one user. Every text is
// checked against its column before it is bound (DovrelSchema::BindColumnText): one that does not
// fit refuses its statement.
void AddItemStatements(const CCnfgItem& item, const std::string& user,
                       std::vector<SqlStatement>& list)
{
  using DovrelSchema::BindColumnText;
  const char* items = DovrelSchema::kCnfgItem;
  const std::string path = ToForwardSlashes(item.Path);
  SqlStatement def(
      "insert into {}(cnfg_path, cnfg_type, cnfg_groupstr, cnfg_group, cnfg_name, cnfg_desc, "
      "default_val, cnfg_regex, val_decimal, val_max, val_min, val_option, val_option_ui, "
      "is_show, update_time) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now()) "
      "ON DUPLICATE KEY UPDATE cnfg_type=?, cnfg_groupstr=?, cnfg_group=?, cnfg_name=?, "
      "cnfg_desc=?, default_val=?, cnfg_regex=?, val_decimal=?, val_max=?, val_min=?, "
      "val_option=?, val_option_ui=?, is_show=?, update_time=now();");
  def.Name(items);
  BindColumnText(def, items, "cnfg_path", path);
  for (int pass = 0; pass < 2; ++pass) {
    def.Value(uint32_t{static_cast<uint8_t>(item.CnfgType)});
    BindColumnText(def, items, "cnfg_groupstr", item.GroupStr);
    BindColumnText(def, items, "cnfg_group", item.GroupName);
    BindColumnText(def, items, "cnfg_name", item.Name);
    BindColumnText(def, items, "cnfg_desc", item.Des);
    BindColumnText(def, items, "default_val", ToForwardSlashes(item.DefaultValue));
    BindColumnText(def, items, "cnfg_regex", ToForwardSlashes(item.Regex));
    def.Value(item.Decimal).Text(FixedSix(item.Max)).Text(FixedSix(item.Min));
    BindColumnText(def, items, "val_option", JoinStrList(item.Options));
    BindColumnText(def, items, "val_option_ui", JoinStrList(item.OptionsForUI));
    def.Value(uint32_t{item.ShowInUI});
  }
  list.push_back(std::move(def));

  const std::string value = ToForwardSlashes(item.Value);
  SqlStatement val(
      "insert into {}(usr_name, cnfg_path, cnfg_value, update_time) "
      "values(?, ?, ?, now()) ON DUPLICATE KEY UPDATE cnfg_value=?, "
      "update_time=now();");
  const char* values = DovrelSchema::kCnfg;
  val.Name(values);
  BindColumnText(val, values, "usr_name", user);
  BindColumnText(val, values, "cnfg_path", path);
  BindColumnText(val, values, "cnfg_value", value);
  BindColumnText(val, values, "cnfg_value", value);
  list.push_back(std::move(val));
}

std::vector<SqlStatement> ItemStatements(const CnfgItemGroups& groups, const char* user)
{
  std::vector<SqlStatement> list;
  const std::string userName = user ? user : "";
  for (const auto& group : groups)
    for (const auto& entry : group.second)
      AddItemStatements(entry.second, userName, list);
  return list;
}

}  // namespace

bool SaveCfgInfo(DovrelContext& self, const CCnfgItemSet& items, const char* user)
{
  const std::vector<SqlStatement> list = ItemStatements(items.Defined(), user);
  if (list.empty())
    return true;
  return AllValid(self, list) && CommitSQL(self.GetDBConnect(), list);
}

bool SaveUsrCnfg(DovrelContext& self, const char* user, const CfgGroupMap& items)
{
  const std::vector<SqlStatement> list = ItemStatements(items, user);
  if (list.empty())
    return true;
  if (!AllValid(self, list)) {
    CLogFile::GetInstance().WriteCode(kCodeUsrCnfgFailed);
    return false;
  }
  CMainConnect* conn = self.GetDBConnect();
  if (!conn || !CheckConnect(conn)) {
    CLogFile::GetInstance().WriteCode(kCodeUsrCnfgFailed);
    return false;
  }
  // The connection's lock is held for the whole list, so no other caller's statement runs inside
  // the transaction; the lock is recursive, each statement takes it again. The configuration
  // tables are MyISAM tables, which a transaction does not roll back: a failing statement leaves
  // the rows of the others, so a statement the server refuses does not keep the items after it
  // from being stored. A statement that found no server to take it (lost, not answering, not
  // reached) ends the list: the others would only wait the same way.
  conn->GetLock().Lock();
  bool ok = ExeSQLNoRs(conn, SqlStatement("START TRANSACTION;"));
  bool reached = true;
  for (size_t i = 0; reached && i < list.size(); ++i) {
    DBFailure failure;
    if (ExeSQLNoRs(conn, list[i], failure))
      continue;
    ok = false;
    reached = !IsConnectionLost(failure.code) && !IsServerUnreached(failure.code);
  }
  if (reached)
    ok = ExeSQLNoRs(conn, SqlStatement("COMMIT;")) && ok;
  conn->GetLock().Unlock();
  if (!ok)
    CLogFile::GetInstance().WriteCode(kCodeUsrCnfgFailed);
  return ok;
}

}  // namespace DovrelStore
