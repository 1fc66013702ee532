// Device-log writer: entries of the client and server log types into the date tables of the
// device log (the timer creates those tables ahead; a missing one makes the entry fail).
#include <iterator>
#include <string>

#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/support/dev_log_layout.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

// SaveDevLog stores just these two log types; an entry of another type, such as 170, is skipped
// with a code in the log.
constexpr uint8_t kClientLog = 171;
constexpr uint8_t kServerLog = 172;
constexpr int kCodeBadLogType = 0x5000034;
constexpr int kCodeSaveLogFailed = 0x5000033;

}  // namespace

// True means at least one entry was stored, not all of them. An entry of a foreign type or one
// whose insert fails writes its code to the log and the loop goes on, so types 170 and 171
// together give one row and true. An empty batch returns false.
bool SaveDevLog(DovrelContext& self, const std::vector<VYK90::LogRecordS>& entries)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode4f, "CDovrel::SaveDevLog"))
    return false;
  CLogFile& log = CLogFile::GetInstance();
  bool stored = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t type = VYK90::DevLog::Get<uint8_t>(entries[i], VYK90::DevLog::kLogType);
    if (type != kClientLog && type != kServerLog) {
      log.WriteCode(kCodeBadLogType);
      continue;
    }
    if (InsertDevLog(self, i, entries))
      stored = true;
    else
      log.WriteCode(kCodeSaveLogFailed);
  }
  return stored;
}

namespace {

namespace L = VYK90::DevLog;

// The stored values of an entry, in the column order of the table's insert: the numbers, then
// the four texts.
constexpr const char* kNumberColumns[] = {
    "mid_dev_id", "log_type",   "mid_type",  "mid_nuid",  "unit_nuid",
    "unit_id",    "chl_phyid",  "chl_idrow", "chl_idcol", "chl_idauxchlindex",
    "test_id",    "test_atime", "log_code",  "level_code"};
constexpr const char* kTextColumns[] = {"user_name", "host_addr", "host_name", "log_desc"};

// Bind walks both arrays by position, so their order has to follow the two column lists above and
// the column list in InsertDevLog. A value left out of RowOf's braces would compile and become
// zero.
struct DevLogRow {
  uint64_t numbers[std::size(kNumberColumns)];
  std::string texts[std::size(kTextColumns)];
};

DevLogRow RowOf(const VYK90::LogRecordS& e)
{
  // The code is classified as a signed number but stored through uint32_t, which keeps a negative
  // one within 32 bits: -1 is bound as 4294967295, not as 18446744073709551615.
  const int32_t code = L::Get<int32_t>(e, L::kLogCode);
  return {
      {L::Get<uint16_t>(e, L::kDevId), L::Get<uint8_t>(e, L::kLogType),
       L::Get<uint8_t>(e, L::kDevType), L::Get<uint32_t>(e, L::kMidNuid),
       L::Get<uint32_t>(e, L::kUnitNuid), L::Get<uint8_t>(e, L::kUnitId),
       L::Get<uint8_t>(e, L::kPhyChl), L::Get<uint8_t>(e, L::kRow), L::Get<uint8_t>(e, L::kCol),
       L::Get<uint8_t>(e, L::kAux), L::Get<uint32_t>(e, L::kTestId), L::Get<uint64_t>(e, L::kTime),
       static_cast<uint32_t>(code), VYK90::ClassifyResultCode(code)},
      {L::Text(e, L::kUserName, L::kUserNameSize), L::Text(e, L::kHostAddr, L::kHostAddrSize),
       L::Text(e, L::kHostName, L::kHostNameSize),
       L::Text(e, L::kDescription, L::kDescriptionSize)}};
}

// The entry's own time picks the table, so the entries of one batch may go to different tables.
std::string TableOf(DovrelContext& self, const VYK90::LogRecordS& e)
{
  return std::string(DovrelSchema::kVykLog) + DovrelSchema::CTableNames(self.SplitTablePeriod())
                                                  .FormatTimeSuffix(L::Get<uint64_t>(e, L::kTime));
}

// A text longer than its column refuses the statement (with a line naming the column), never cut.
void Bind(SqlStatement& sql, const DevLogRow& row)
{
  // The fourteen numbers come before the four texts, as the eighteen placeholders of the insert
  // and the conditions of CountDevLogRows do.
  for (uint64_t v : row.numbers)
    sql.Value(v);
  for (size_t k = 0; k < std::size(kTextColumns); ++k)
    DovrelSchema::BindColumnText(sql, DovrelSchema::kVykLog, kTextColumns[k], row.texts[k]);
}

}  // namespace

bool InsertDevLog(DovrelContext& self, size_t index, const std::vector<VYK90::LogRecordS>& entries)
{
  if (index >= entries.size())
    return false;
  SqlStatement sql(
      "insert into {}(mid_dev_id, log_type, mid_type, mid_nuid, unit_nuid, unit_id, "
      "chl_phyid, chl_idrow, chl_idcol, chl_idauxchlindex, test_id, test_atime, "
      "log_code, level_code, user_name, host_addr, host_name, log_desc) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  sql.Name(TableOf(self, entries[index]));
  Bind(sql, RowOf(entries[index]));
  return ExeSQLNoRs(self.GetDBConnect(), sql);
}

// Counts the rows that equal the entry in all eighteen stored values. False means the query failed
// and leaves count at 0; true with 0 means there is no such row.
bool CountDevLogRows(DovrelContext& self, const VYK90::LogRecordS& entry, uint64_t& count)
{
  count = 0;
  std::string text = "select count(*) from {} where ";
  for (const char* column : kNumberColumns)
    text += std::string(column) + "=? and ";
  // Texts compare byte for byte (the column's collation ignores case and trailing blanks).
  for (size_t k = 0; k < std::size(kTextColumns); ++k)
    text += std::string(k ? " and " : "") + kTextColumns[k] + "=binary ?";
  SqlStatement sql(text + ";");
  sql.Name(TableOf(self, entry));
  Bind(sql, RowOf(entry));
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  count = rs.GetUInt(0);
  return true;
}

// Two entries get the same key exactly when their stored values are equal. The length before each
// text keeps the borders apart: "ab", "c" gives 2:ab1:c, while "a", "bc" gives 1:a2:bc. The
// numbers go in as raw memory, so the key holds zero bytes and depends on the machine's byte
// order.
std::string DevLogRowKey(const VYK90::LogRecordS& entry)
{
  const DevLogRow row = RowOf(entry);
  std::string key(reinterpret_cast<const char*>(row.numbers), sizeof row.numbers);
  for (const std::string& t : row.texts)
    key += std::to_string(t.size()) + ':' + t;
  return key;
}

}  // namespace DovrelStore
