// Device-log readers: entries of the date tables of the device log by channel, kind and time
// (slots 85 and 186) and the device-log records kept in the comprehensive tables of the matching
// channels (slot 86). Records are 451-byte VYK90::LogRecordS in the library's layout
// (dblib/support/dev_log_layout.h); only whole records are written into a caller's buffer, and a
// table is asked for no more rows than the buffer holds and one.
#include <algorithm>
#include <cstring>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/support/dev_log_layout.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace L = VYK90::DevLog;

namespace {

constexpr uint32_t kRecordSize = sizeof(VYK90::LogRecordS);
// This value has three uses: the kind a caller asks for in slot 85, the data_type of device-log
// rows in the comprehensive tables, and the log type put into slot 86 records.
constexpr uint8_t kKindDevice = 170;
// The SQL texts below spell this value out as 171, so a change here has to be made there too.
constexpr uint8_t kKindClient = 171;
constexpr uint8_t kKindServer = 172;
constexpr uint8_t kKindChannel = 174;
// The levels are compared with the level_code column; they are a numbering of their own, apart
// from the kinds above.
constexpr uint32_t kLevelDevice = 0;
constexpr uint32_t kLevelUnit = 1;
constexpr uint32_t kLevelChannel = 2;
constexpr uint32_t kLevelClient = 80;
constexpr uint32_t kLevelServer = 90;
// The time window is widened by these amounts at both ends, in the unit of test_atime: the first
// for the date tables, the second for the comprehensive tables.
constexpr uint64_t kCndSlackUs = 5000000;
constexpr uint64_t kLogSlackUs = 30000000;
constexpr int kCodeBufferShort = 0x1000066;
constexpr int kCodeTablesFailed = 0x1000067;
constexpr int kCodeLogQueryFailed = 0x1000043;
constexpr int kCodeBadKind = 0x5000034;

// A condition text with its values, bound in order.
struct Condition {
  // Text and values grow in step: a part added with a value holds exactly one ? and a part added
  // without one holds none. A mismatch would shift every value bound after it.
  std::string text;
  std::vector<uint64_t> values;

  Condition& Add(const char* part, uint64_t value)
  {
    text += part;
    values.push_back(value);
    return *this;
  }
  Condition& Add(const char* part)
  {
    text += part;
    return *this;
  }
  void BindTo(SqlStatement& sql) const
  {
    // Binds in the order of the Add calls. The callers bind the row limit after this, because its
    // ? stands last in their statements.
    for (uint64_t v : values)
      sql.Value(v);
  }
};

uint64_t Earlier(uint64_t time, uint64_t slack)
{
  // Stops at 0: with unsigned numbers 3 - 5 would wrap to a huge lower bound and shut out every
  // row.
  return time > slack ? time - slack : 0;
}

// The filter of slot 85 by channel and log kind; false for an unknown kind.
bool KindCondition(const VYK90::ChlTestIdS& chl, uint32_t kind, Condition& c)
{
  // An id of 0 adds no term, so a channel left empty does not narrow the search.
  if (chl.MidDevID != 0)
    c.Add(" and mid_dev_id=?", chl.MidDevID);
  if (VYK90::IsValidMidType(chl.DevType))
    c.Add(" and mid_type=?", chl.DevType);
  if (chl.MidNuid != 0)
    c.Add(" and mid_nuid=?", chl.MidNuid);
  if (chl.UnitNuid != 0)
    c.Add(" and unit_nuid=?", chl.UnitNuid);
  const bool unit = VYK90::IsValidUnitId(chl.UnitID);
  const bool channel = VYK90::IsValidChlId(chl.PhyChlID);
  if (unit)
    c.Add(" and unit_id=?", chl.UnitID);
  // The terms above are already in c when an unknown kind gives false, so the condition must then
  // be dropped.
  switch (kind) {
    case kKindDevice:
      // For channel 3 this gives the entries of level 0, of level 1, and of level 2 if they are
      // channel 3's. Without a channel, a named unit or middle machine narrows by level, and with
      // neither of them everything but client and server entries passes.
      if (channel)
        c.Add(" and log_type != 171 and (level_code=?", kLevelDevice)
            .Add(" or level_code=?", kLevelUnit)
            .Add(" or (chl_phyid=?", chl.PhyChlID)
            .Add(" and level_code=?))", kLevelChannel);
      else if (chl.MidNuid != 0 || unit) {
        c.Add(" and log_type != 171 and (level_code=?", kLevelDevice);
        // Unit entries are wanted only when a unit is named; a middle machine alone gives just the
        // device level.
        if (unit)
          c.Add(" or level_code=?", kLevelUnit);
        c.Add(")");
      } else
        c.Add(" and (level_code!=?", kLevelClient)
            .Add(" and level_code!=?", kLevelServer)
            .Add(" and log_type != 171)");
      return true;
    case kKindClient:
      // Client entries are known by their level or by their type. The outer parentheses keep the
      // "or" from undoing the device and unit terms before it.
      if (channel)
        c.Add(" and ((chl_phyid=?", chl.PhyChlID)
            .Add(" and level_code=?) or log_type = 171)", kLevelClient);
      else
        c.Add(" and (level_code=?", kLevelClient).Add(" or log_type = 171)");
      return true;
    case kKindServer:
      if (channel)
        c.Add(" and ((chl_phyid=?", chl.PhyChlID).Add(" and level_code=?))", kLevelServer);
      else
        c.Add(" and level_code=?", kLevelServer);
      return true;
    case kKindChannel:
      // Without a valid channel this kind adds nothing, so entries of every level and type pass.
      if (channel)
        c.Add(" and chl_phyid=?", chl.PhyChlID);
      return true;
    default: return false;
  }
}

// Copies a text column into a field of the record, zero-padded, at most the field's size.
void ColumnText(VYK90::LogRecordS& r, uint32_t offset, uint32_t size, const CRecordSet& rs,
                unsigned col)
{
  L::SetText(r, offset, size, rs.GetText(col), rs.GetLength(col));
}

}  // namespace

// One row of a device-log table ("prikey, mid_dev_id, log_type, mid_type, mid_nuid, unit_nuid,
// unit_id, chl_phyid, chl_idrow, chl_idcol, chl_idauxchlindex, test_id, test_atime, log_code,
// user_name, host_addr, host_name, log_desc") as a fresh record.
void ParseDevLogRow(const CRecordSet& rs, VYK90::LogRecordS& r)
{
  r = VYK90::LogRecordS();
  // The column numbers are positions in the select list of GetData_DevLogByCnd; a column added
  // there shifts those behind it and must be followed here.
  L::Set(r, L::kRowNo, static_cast<uint32_t>(rs.GetUInt(0)));
  L::Set(r, L::kDevId, static_cast<uint16_t>(rs.GetUInt(1)));
  L::Set(r, L::kLogType, static_cast<uint8_t>(rs.GetUInt(2)));
  L::Set(r, L::kDevType, static_cast<uint8_t>(rs.GetUInt(3)));
  L::Set(r, L::kMidNuid, static_cast<uint32_t>(rs.GetUInt(4)));
  L::Set(r, L::kUnitNuid, static_cast<uint32_t>(rs.GetUInt(5)));
  L::Set(r, L::kUnitId, static_cast<uint8_t>(rs.GetUInt(6)));
  L::Set(r, L::kPhyChl, static_cast<uint8_t>(rs.GetUInt(7)));
  L::Set(r, L::kRow, static_cast<uint8_t>(rs.GetUInt(8)));
  L::Set(r, L::kCol, static_cast<uint8_t>(rs.GetUInt(9)));
  L::Set(r, L::kAux, static_cast<uint8_t>(rs.GetUInt(10)));
  L::Set(r, L::kTestId, static_cast<uint32_t>(rs.GetUInt(11)));
  L::Set(r, L::kTime, rs.GetUInt(12));
  L::Set(r, L::kLogCode, static_cast<uint32_t>(rs.GetUInt(13)));
  ColumnText(r, L::kUserName, L::kUserNameSize, rs, 14);
  ColumnText(r, L::kHostAddr, L::kHostAddrSize, rs, 15);
  ColumnText(r, L::kHostName, L::kHostNameSize, rs, 16);
  ColumnText(r, L::kDescription, L::kDescriptionSize, rs, 17);
}

// Reads the date tables in turn until the buffer is full or the tables end. testId and position do
// not filter; they go only into the failure lines. lastRow is the prikey of the last record
// written, and allRead becomes 1 only when the last table was read whole. When a later table
// fails, outLength still counts the records already written.
bool GetData_DevLogByCnd(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t from,
                         uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf,
                         uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                         uint64_t& outLength, uint32_t& allRead, uint32_t& lastRow)
{
  (void)unused;
  // Set before the first check, so a refused call does not leave old results with the caller.
  tablesRead = 0;
  outLength = 0;
  allRead = 0;
  lastRow = 0;
  std::string read;
  // At least one record must fit: 450 bytes are refused, 902 hold two records.
  if (!buf || size < kRecordSize) {
    CLogFile::GetInstance().WriteCodeEx(kCodeBufferShort, kLogLineKey,
                                        FormatDFReadLog(read, chl, testId, from, position, size));
    return false;
  }
  std::vector<std::string> tables;
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  if (!names.GetTablesName(self.GetDBConnect(), DovrelSchema::kVykLog, from, to, tables)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeTablesFailed, kLogLineKey,
                                        FormatDFReadLog(read, chl, testId, from, position, size));
    return false;
  }
  // No table in the period is a complete, empty answer, not a failure.
  if (tables.empty()) {
    allRead = 1;
    return true;
  }
  Condition c;
  c.Add(" where prikey>?", lowerRow);
  // A bound of 0 leaves that end of the window open.
  if (from != 0)
    c.Add(" and test_atime>=?", Earlier(from, kCndSlackUs));
  if (to != 0)
    c.Add(" and test_atime<=?", to + kCndSlackUs);
  if (!KindCondition(chl, kind, c)) {
    CLogFile::GetInstance().WriteCode(kCodeBadKind);
    return false;
  }
  for (size_t t = 0; t < tables.size(); ++t) {
    // The rows that fit and one more, which says that the table was not read whole.
    const uint64_t room = (size - outLength) / kRecordSize;
    // With a size of 1000 and one record written, room is 549 / 451 = 1 and the limit is 2. Room
    // is 0 once no further record fits; the limit of 1 then only asks whether this table has a
    // row.
    SqlStatement sql(
        "select prikey, mid_dev_id, log_type, mid_type, mid_nuid, unit_nuid, "
        "unit_id, chl_phyid, chl_idrow, chl_idcol, chl_idauxchlindex, test_id, "
        "test_atime, log_code, user_name, host_addr, host_name, log_desc from {}" +
        c.text + " order by prikey asc limit ?;");
    sql.Name(tables[t]);
    c.BindTo(sql);
    sql.Value(room + 1);
    CRecordSet rs;
    if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
      CLogFile::GetInstance().WriteCodeEx(kCodeLogQueryFailed, kLogLineKey,
                                          FormatDFReadLog(read, chl, testId, from, position, size));
      return false;
    }
    // Counts only tables whose rows all fitted; an empty table counts as well.
    if (rs.RowCount() <= room)
      ++tablesRead;
    uint64_t written = 0;
    // The row beyond room is fetched with the result but not copied.
    for (MYSQL_ROW row = rs.FetchRow(); row && written < room; row = rs.NextRow(), ++written) {
      VYK90::LogRecordS r;
      ParseDevLogRow(rs, r);
      // Records follow each other every 451 bytes, so they are not aligned and have to be copied
      // as bytes.
      std::memcpy(buf + outLength, &r, kRecordSize);
      outLength += kRecordSize;
      lastRow = L::Get<uint32_t>(r, L::kRowNo);
    }
    if (rs.RowCount() > room)
      return true;  // the caller continues from lastRow
    // Reached only if no earlier table overflowed the buffer.
    if (t + 1 == tables.size())
      allRead = 1;
  }
  return true;
}

// The same read for callers that do not continue: allRead and lastRow are dropped, and tablesRead
// is what remains to tell how far it came.
bool GetData_DevLogByCnd(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t from,
                         uint64_t to, uint32_t position, uint32_t lowerRow, uint8_t* buf,
                         uint64_t size, uint32_t kind, uint32_t unused, uint32_t& tablesRead,
                         uint64_t& outLength)
{
  uint32_t allRead = 0, lastRow = 0;
  return GetData_DevLogByCnd(self, chl, testId, from, to, position, lowerRow, buf, size, kind,
                             unused, tablesRead, outLength, allRead, lastRow);
}

// Works in two steps: the channel query finds the device's channels, which are reduced to a list
// of distinct comprehensive tables, and then the device-log rows of each table are written to the
// buffer in order of test_datasn. Filters and buffer space carry over from table to table, so the
// order of the list decides whose records come first.
bool GetData_DevLog(DovrelContext& self, const ChlId& chl, uint64_t from, uint64_t to,
                    uint32_t testMask, uint32_t lowerDataSn, uint8_t* buf, uint64_t size,
                    uint64_t& outLength, uint32_t& nextDataSn)
{
  constexpr const char* kLogName = "CDovrel::GetData_DevLog";
  outLength = 0;
  nextDataSn = 0;
  if (!buf || size < kRecordSize) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 获取 LOG 数据缓冲区过小, 长度: %u", kLogName,
                                     static_cast<uint32_t>(size));
    return false;
  }
  // A device number is required and auxiliary channels are refused, both without a log line.
  if (chl.MidDevID == 0 || chl.ChlIDAuxChlIndex != 0)
    return false;
  Condition ch;
  ch.Add(" where b.mid_dev_id=?", chl.MidDevID);
  // Here 0 alone means "not given" for the unit and the channel, unlike the validity checks of
  // slot 85.
  if (chl.UnitNuid != 0)
    ch.Add(" and a.unit_nuid=?", chl.UnitNuid);
  if (chl.UnitID != 0)
    ch.Add(" and a.unit_id=?", chl.UnitID);
  if (chl.PhyChlID != 0)
    ch.Add(" and a.chl_phyid=?", chl.PhyChlID);
  // The condition on b.mid_dev_id drops channels without a matching middle machine, since their
  // joined columns are null, so the left join works like an inner one.
  SqlStatement chlSql(
      "select a.mid_nuid, a.unit_nuid, a.unit_id, a.chl_phyid, a.mid_type from "
      "{} a left join {} b on a.mid_nuid = b.mid_nuid" +
      ch.text + ";");
  // The names fill the placeholders in order: channels as a, middle machines as b.
  chlSql.Name(DovrelSchema::kChl).Name(DovrelSchema::kMid);
  ch.BindTo(chlSql);
  // Each comprehensive table once, with the first of its channels: the channels of a unit of
  // per-unit tables share its table, and its records are the unit's, not a channel's.
  std::vector<std::pair<std::string, VYK90::ChlTestIdS>> tables;
  {
    // Without its channels the device's log is unknown, not empty.
    CRecordSet rs;
    if (!ExeSQL(self.GetDBConnect(), chlSql, rs)) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行语句失败, SQL: %s",
                                       kLogName, chlSql.Template().c_str());
      return false;
    }
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
      VYK90::ChlTestIdS id;
      // The query returns mid_type last but SetChl takes it first, hence column 4 before column 0.
      VYK90::SetChl(id, static_cast<uint8_t>(rs.GetUInt(4)), chl.MidDevID,
                    static_cast<uint32_t>(rs.GetUInt(0)), static_cast<uint32_t>(rs.GetUInt(1)),
                    static_cast<uint8_t>(rs.GetUInt(2)), static_cast<uint8_t>(rs.GetUInt(3)), 0, 0,
                    0);
      std::string table = ChlTable(id, DovrelSchema::kDataComprehensive);
      const auto same = [&](const auto& noted) { return noted.first == table; };
      // A linear search keeps the tables in the order in which the channel query first met them.
      if (std::none_of(tables.begin(), tables.end(), same))
        tables.emplace_back(std::move(table), id);
    }
  }
  bool ok = true;
  for (const auto& [table, id] : tables) {
    Condition c;
    c.Add(" where mid_nuid=?", id.MidNuid);
    // All bits of testMask must be set in chltest_uid: mask 5 accepts 7 but not 3, and mask 0
    // accepts every number. The mask is bound twice, once for each ?.
    if (VYK90::IsValidUnitId(id.UnitID))
      c.Add(" and chltest_uid & ?", testMask).Add(" = ?", testMask);
    c.Add(" and data_type=?", kKindDevice);
    // The bound is exclusive, so passing the last number received does not repeat its record.
    if (lowerDataSn != 0)
      c.Add(" and test_datasn>?", lowerDataSn);
    if (from != 0)
      c.Add(" and test_atime>=?", Earlier(from, kLogSlackUs));
    if (to != 0)
      c.Add(" and test_atime<=?", to + kLogSlackUs);
    // The rows that fit and one more, which says that the table was not read whole.
    const uint64_t room = (size - outLength) / kRecordSize;
    SqlStatement sql(
        "SELECT mid_nuid, chltest_uid, test_datasn, unit_nuid, step_id, step_type, "
        "work_status, test_time, test_atime, test_len, test_data from {}" +
        c.text + " order by test_datasn asc limit ?;");
    sql.Name(table);
    c.BindTo(sql);
    sql.Value(room + 1);
    CRecordSet rs;
    if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行语句失败, SQL: %s",
                                       kLogName, sql.Template().c_str());
      // One failed table does not stop the others: their records are still written, but the call
      // returns false, so a false result can come with a filled buffer.
      ok = false;
      continue;
    }
    uint64_t written = 0;
    for (MYSQL_ROW row = rs.FetchRow(); row && written < room; row = rs.NextRow(), ++written) {
      VYK90::LogRecordS r;
      L::Set(r, L::kMidNuid, static_cast<uint32_t>(rs.GetUInt(0)));
      L::Set(r, L::kUnitNuid, static_cast<uint32_t>(rs.GetUInt(3)));
      L::Set(r, L::kLogType, kKindDevice);
      // Type, row and column come from the caller's channel, not from the stored row, so every
      // record of the answer carries the same ones.
      L::Set(r, L::kDevType, chl.DevType);
      L::Set(r, L::kRow, chl.ChlIDRow);
      L::Set(r, L::kCol, chl.ChlIDCol);
      L::Set(r, L::kStepId, static_cast<uint32_t>(rs.GetUInt(4)));
      L::Set(r, L::kStepType, static_cast<uint8_t>(rs.GetUInt(5)));
      L::Set(r, L::kTestId, static_cast<uint32_t>(rs.GetUInt(1)));
      const auto sn = static_cast<uint32_t>(rs.GetUInt(2));
      L::Set(r, L::kDataSn, sn);
      L::Set(r, L::kWorkStatus, static_cast<uint32_t>(rs.GetUInt(6)));
      const uint64_t stepTime = rs.GetUInt(7);
      // Splits one time into seconds and nanoseconds: 2,500,000 becomes 2 and 500,000 * 1000 =
      // 500,000,000.
      L::Set(r, L::kStepSec, static_cast<uint32_t>(stepTime / 1000000));
      L::Set(r, L::kStepNsec, static_cast<uint32_t>(stepTime % 1000000 * 1000));
      L::Set(r, L::kTime, rs.GetUInt(8));
      VYK90::DfFixed9022 fixed;
      // When the stored data is long enough for the fixed part, its step and status values replace
      // those of the columns, and the log code comes from there alone. A shorter one leaves the
      // column values in place.
      if (rs.GetUInt(9) > 0 && rs.GetText(10) && rs.GetLength(10) >= sizeof fixed) {
        std::memcpy(&fixed, rs.GetText(10), sizeof fixed);
        L::Set(r, L::kStepId, uint32_t{fixed.StepID});
        L::Set(r, L::kStepType, fixed.StepType);
        L::Set(r, L::kWorkStatus, fixed.Words[5]);  // the word at byte 32
        L::Set(r, L::kLogCode, fixed.Words[4]);     // the word at byte 28
      }
      std::memcpy(buf + outLength, &r, kRecordSize);
      outLength += kRecordSize;
      // Set after the copy, so it names the last record the caller really has.
      nextDataSn = sn;
    }
    if (rs.RowCount() > room)
      return ok;  // the caller continues after nextDataSn
    // A table read to its end leaves no place to continue from, so its last number must not stay
    // as the result.
    nextDataSn = 0;
  }
  return ok;
}

}  // namespace DovrelQuery
