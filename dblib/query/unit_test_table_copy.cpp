/*
 * Replaces one unit's table by statements built from the schema's column lists. CopyUnitTestTable
 * picks the direction, CopyTemplate writes the insert text with {} left for the table names, and
 * Run and CountRows send statements over the context's connection. One `ok` flag runs through the
 * steps, so the first failure skips the later ones and leads to the cleanup and the log line.
 */
#include "dblib/query/unit_test_table_copy.h"

#include <string_view>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr char kTableCopyLogName[] = "CDovrel::CopyUnitTestTable";
constexpr char kNewSuffix[] = "_cp";
constexpr char kOldSuffix[] = "_old";
constexpr const char* kUpdateFlags[] = {"bgn_update_flag", "end_update_flag"};

bool HasColumn(const DovrelSchema::TableDef& table, std::string_view column)
{
  for (const DovrelSchema::ColumnDef& c : table.columns)
    if (column == c.name)
      return true;
  return false;
}

bool Run(DovrelContext& self, const SqlStatement& sql)
{
  return ExeSQLNoRs(self.GetDBConnect(), sql);
}

// An empty table still yields one row, holding 0, and counts as success; false means that the
// query failed or gave no row.
bool CountRows(DovrelContext& self, const std::string& table, uint64_t& count)
{
  SqlStatement sql("select count(*) from {};");
  sql.Name(table);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  count = rs.GetUInt(0);
  return true;
}

// "INSERT INTO {} (shared..., flags) SELECT shared..., 1, 1 FROM {};"
std::string CopyTemplate(const DovrelSchema::TableDef& from, const DovrelSchema::TableDef& to)
{
  std::string columns;
  for (const DovrelSchema::ColumnDef& c : to.columns) {
    if (!HasColumn(from, c.name))
      continue;
    columns += (columns.empty() ? "`" : ", `") + std::string(c.name) + "`";
  }
  // A flag is added when the target has it and the source lacks it. Towards the backup-update
  // table the select list ends in `, 1, 1`; the other way nothing is added.
  std::string flagColumns, flagValues;
  for (const char* flag : kUpdateFlags) {
    if (HasColumn(to, flag) && !HasColumn(from, flag)) {
      flagColumns += std::string(", `") + flag + "`";
      flagValues += ", 1";
    }
  }
  return "INSERT INTO {} (" + columns + flagColumns + ") SELECT " + columns + flagValues +
         " FROM {};";
}

}  // namespace

bool CopyUnitTestTable(DovrelContext& self, const VYK90::ChlTestIdS& chl, bool toTestTable)
{
  const char* fromBase = toTestTable ? DovrelSchema::kTestInfoBackUpdate : DovrelSchema::kTestInfo;
  const char* toBase = toTestTable ? DovrelSchema::kTestInfo : DovrelSchema::kTestInfoBackUpdate;
  const DovrelSchema::TableDef* fromDef = DovrelSchema::FindTable(fromBase);
  const DovrelSchema::TableDef* toDef = DovrelSchema::FindTable(toBase);
  const std::string from = ChlTable(chl, fromBase);
  const std::string to = ChlTable(chl, toBase);
  const std::string fresh = to + kNewSuffix;
  const std::string old = to + kOldSuffix;
  if (!fromDef || !toDef || !SqlStatement::IsValidName(fresh) || !SqlStatement::IsValidName(old))
    return false;

  SqlStatement drop("DROP TABLE IF EXISTS {};");
  drop.Name(fresh);
  uint64_t sourceRows = 0, copiedRows = 0;
  bool ok = Run(self, drop) && Run(self, DovrelSchema::CreateTableStatement(*toDef, fresh));
  if (ok) {
    SqlStatement copy(CopyTemplate(*fromDef, *toDef));
    copy.Name(fresh).Name(from);
    ok = Run(self, copy) && CountRows(self, from, sourceRows) &&
         CountRows(self, fresh, copiedRows) && sourceRows == copiedRows;
  }
  if (ok) {
    SqlStatement dropOld("DROP TABLE IF EXISTS {};");
    dropOld.Name(old);
    // RENAME TABLE needs the target to exist, so it is created first. The renames run left to
    // right: the target becomes _old, which frees its name for _cp.
    SqlStatement create = DovrelSchema::CreateTableStatement(*toDef, to);
    SqlStatement swap("RENAME TABLE {} TO {}, {} TO {};");
    swap.Name(to).Name(old).Name(fresh).Name(to);
    ok = Run(self, dropOld) && Run(self, create) && Run(self, swap);
    // The swap is already made, so the result of this drop is ignored; a leftover _old is dropped
    // before the next swap.
    if (ok)
      Run(self, dropOld);
  }
  if (!ok) {
    Run(self, drop);
    CLogFile::GetInstance().WriteLog(
        kLogError, kLogLineKey, "%s: 复制测试表失败: %s -> %s (%llu/%llu)", kTableCopyLogName,
        from.c_str(), to.c_str(), static_cast<unsigned long long>(copiedRows),
        static_cast<unsigned long long>(sourceRows));
  }
  return ok;
}

}  // namespace DovrelQuery
