// Backup-progress readers of vyk902_backup_testinfo (slots 143 to 145) and calibration readers of
// vyk902_dev_cali (slots 147 and 148). Every value reaches the server bound; every record written
// into a caller's buffer is checked against the room left first.
#include <cstring>

#include "records/byte_codec.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

// FillBackup reads these columns by position, so their order and its indexes 0 to 6 must change
// together. The text has no closing semicolon because each reader appends its own condition, order
// and limit.
constexpr const char* kBackupColumns =
    "select mid_nuid, test_id, bgn_time, end_time, test_datasn_backup, test_datasn, test_status "
    "from {}";
// The packed list counts its records in 16 bits.
constexpr uint32_t kMostBackupRows = 0xFFFF;
// Four ranges for each of cc, dc, cv and dv. The time columns come first in the select, so this
// count is also the index of the length column after them.
constexpr uint32_t kCaliTimeCount = 16;
// The sum of the fields GetChlCaliInfo writes: 4 + 1 + 1 + 1 + 4 + 1 + 8 + 1 + 4 = 25 bytes. A
// field added there must be added here.
constexpr uint32_t kCaliRecordSize = 25;
constexpr int kLogHint = 0;

// Fills the row fields of a backup-test record from a row of kBackupColumns.
void FillBackup(VYK90::ChlBackupTestInfo& row, const CRecordSet& rs)
{
  // Only the MID NUID of the channel is read from the row. The unit NUID and channel are not
  // selected, so the record keeps what the caller put there.
  row.chl.MidNuid = static_cast<uint32_t>(rs.GetUInt(0));
  row.test_id = static_cast<uint32_t>(rs.GetUInt(1));
  row.bgn_time = rs.GetUInt(2);
  row.end_time = rs.GetUInt(3);
  row.test_datasn_backup = static_cast<uint32_t>(rs.GetUInt(4));
  row.test_datasn = static_cast<uint32_t>(rs.GetUInt(5));
  row.test_status = static_cast<uint8_t>(rs.GetUInt(6));
}

// Runs a backup statement (which reads one row more than a list can count) without a log line of
// its own and packs its rows, each carrying the caller's unit NUID and channel. More rows than
// the list can count give false with a line naming the operation, and nothing written.
bool PackBackupRows(DovrelContext& self, const char* logName, const SqlStatement& sql,
                    uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf, uint32_t length,
                    uint32_t& outLength)
{
  // Cleared before the query, so a failed query or an overlong result reports zero bytes. A gate
  // refusal in the callers returns earlier and leaves the value as it was.
  outLength = 0;
  CRecordSet rs;
  CMainConnect* conn = self.GetDBConnect();
  if (!conn || !conn->ExeQuery(sql, rs))
    return false;
  // The callers ask for at most 65536 rows: 65535 still fit the 16-bit count, and the one extra
  // row is what reveals that the list would be cut short.
  if (rs.RowCount() > kMostBackupRows) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 备份记录超过 %u 条, 一个列表放不下, 未写入", logName,
                                     kMostBackupRows);
    return false;
  }
  std::vector<VYK90::ChlBackupTestInfo> rows;
  for (MYSQL_ROW r = rs.FetchRow(); r; r = rs.NextRow()) {
    VYK90::ChlBackupTestInfo row;
    // Cleared for each row, so fields that no column fills do not carry leftovers into the packed
    // list.
    row.Clear();
    FillBackup(row, rs);
    row.chl.UnitNuid = unitNuid;
    row.chl.PhyChlID = phyChlId;
    rows.push_back(row);
  }
  std::string message;
  outLength = VYK90::ChlBackupTestInfo::PackList(rows, buf, length, message);
  return true;
}

}  // namespace

// The record is both input and output: its unit NUID and channel select the rows, and the one with
// the highest test id fills the rest. A channel without backup rows still gives true, with test
// id, serial numbers and times at zero.
bool GetChlBackupMaxTestInfo(DovrelContext& self, VYK90::ChlBackupTestInfo& row)
{
  if (!self.PassGate(DovrelGates::kGateBackupMode, "CDovrel::GetChlBackupMaxTestInfo"))
    return false;
  row.test_id = row.test_datasn_backup = row.test_datasn = 0;
  row.bgn_time = row.end_time = 0;
  SqlStatement sql(std::string(kBackupColumns) +
                   " where unit_nuid=? and chl_phyid=? order by test_id desc limit 1;");
  sql.Name(DovrelSchema::kBackupTestInfo).Value(row.chl.UnitNuid).Value(uint32_t{row.chl.PhyChlID});
  CRecordSet rs;
  CMainConnect* conn = self.GetDBConnect();
  if (!conn || !conn->ExeQuery(sql, rs))
    return false;
  if (rs.FetchRow())
    FillBackup(row, rs);
  return true;
}

// The filters nest: channel 0 takes every channel of the unit, and the test id is then ignored;
// test id 0 takes every test of the channel. Rows come with the highest test id first.
bool GetChlBackupTestInfo(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint32_t testId,
                          uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  if (!self.PassGate(DovrelGates::kGateBackupMode, "CDovrel::GetChlBackupTestInfo"))
    return false;
  std::string text = std::string(kBackupColumns) + " where unit_nuid=?";
  if (phyChlId != 0) {
    text += " and chl_phyid=?";
    if (testId != 0)
      text += " and test_id=?";
  }
  SqlStatement sql(text + " order by test_id desc limit ?;");
  sql.Name(DovrelSchema::kBackupTestInfo).Value(unitNuid);
  // Repeats the conditions under which the text was built, in the same order; a mismatch would
  // shift every later value to the wrong placeholder.
  if (phyChlId != 0) {
    sql.Value(uint32_t{phyChlId});
    if (testId != 0)
      sql.Value(testId);
  }
  // One row more than a list can count, so that PackBackupRows can tell a full list from an
  // overflowing one.
  sql.Value(kMostBackupRows + 1);
  return PackBackupRows(self, "CDovrel::GetChlBackupTestInfo", sql, unitNuid, phyChlId, buf, length,
                        outLength);
}

// Selects by begin time, both bounds included and always applied. Unit 0 takes every unit, and the
// channel is then ignored.
bool GetChlBackupTestInfo(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint64_t from,
                          uint64_t to, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  if (!self.PassGate(DovrelGates::kGateBackupMode, "CDovrel::GetChlBackupTestInfo"))
    return false;
  std::string text = std::string(kBackupColumns) + " where bgn_time>=? and bgn_time<=?";
  if (unitNuid != 0) {
    text += " and unit_nuid=?";
    if (phyChlId != 0)
      text += " and chl_phyid=?";
  }
  SqlStatement sql(text + " order by test_id desc limit ?;");
  sql.Name(DovrelSchema::kBackupTestInfo).Value(from).Value(to);
  if (unitNuid != 0) {
    sql.Value(unitNuid);
    if (phyChlId != 0)
      sql.Value(uint32_t{phyChlId});
  }
  sql.Value(kMostBackupRows + 1);
  return PackBackupRows(self, "CDovrel::GetChlBackupTestInfo", sql, unitNuid, phyChlId, buf, length,
                        outLength);
}

// Joins the calibration data of the matching rows back to back in the buffer. Mode 0 reads a
// single row of the channel, whatever its mode; another value reads every row of that mode.
bool GetChlCaliData(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t mode,
                    uint64_t* times16, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  if (!self.PassGate(DovrelGates::kGateHostsCall, "CDovrel::GetChlCaliData"))
    return false;
  constexpr const char* kLogName = "CDovrel::GetChlCaliData";
  CLogFile& log = CLogFile::GetInstance();
  if (unitNuid == 0 || phyChlId == 0 || !buf || length == 0 || !times16) {
    log.WriteLog(kLogError, kLogLineKey,
                 "%s: 通道信息或者校准时间错误的, 通道 0x%08X-%d, 缓冲区长度: %d", kLogName,
                 unitNuid, phyChlId, length);
    return false;
  }
  // Zeroed before the query, so a channel without calibration rows gives true with zero times and
  // no data.
  std::fill(times16, times16 + kCaliTimeCount, 0);
  outLength = 0;
  SqlStatement sql(
      std::string("select cc_range1_time, cc_range2_time, cc_range3_time, cc_range4_time, "
                  "dc_range1_time, dc_range2_time, dc_range3_time, dc_range4_time, "
                  "cv_range1_time, cv_range2_time, cv_range3_time, cv_range4_time, "
                  "dv_range1_time, dv_range2_time, dv_range3_time, dv_range4_time, "
                  "cali_datalen, cali_data from {} where unit_nuid=? and chl_phyid=?") +
      (mode != 0 ? " and cali_mode=?;" : " limit 1;"));
  sql.Name(DovrelSchema::kDevCali).Value(unitNuid).Value(uint32_t{phyChlId});
  if (mode != 0)
    sql.Value(uint32_t{mode});
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  constexpr unsigned kLenCol = kCaliTimeCount;
  constexpr unsigned kDataCol = kCaliTimeCount + 1;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    // Each row overwrites the times of the row before, so with several rows the last one read
    // remains.
    for (unsigned k = 0; k < kCaliTimeCount; ++k)
      times16[k] = rs.GetUInt(k);
    const uint64_t dataLen = static_cast<uint32_t>(rs.GetUInt(kLenCol));
    // The room left must be larger than the declared length, not just equal: with 40 bytes left, a
    // row of 39 is taken and one of 40 ends the call. This keeps outLength below length, so the
    // subtraction cannot wrap.
    if (uint64_t{length} - outLength <= dataLen) {
      log.WriteLog(kLogHint, kLogLineKey, "%s: 数据缓存冲空间不足, 缓冲区长度: %d", kLogName,
                   length);
      return true;
    }
    // A stored value shorter than its declared length gives only the bytes it has.
    const uint64_t copy = std::min<uint64_t>(dataLen, rs.GetLength(kDataCol));
    // With nothing to copy, the column's text pointer is not used at all.
    if (copy != 0)
      std::memcpy(buf + outLength, rs.GetText(kDataCol), copy);
    // Advances by the bytes really copied, not the declared length, so the next row follows
    // without a gap.
    outLength += static_cast<uint32_t>(copy);
  }
  return true;
}

// Lists calibration records without their data, as packed entries of 25 bytes. Each zero field of
// the channel and a zero mode drop out of the filter; with none set and no time range, the whole
// table is read.
bool GetChlCaliInfo(DovrelContext& self, const ChlId& chl, uint8_t mode, uint64_t from, uint64_t to,
                    uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::GetChlCaliInfo"))
    return false;
  constexpr const char* kLogName = "CDovrel::GetChlCaliInfo";
  if (!buf || length == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道信息或者校准时间错误的, 通道 %s, 缓冲区长度: %d",
                                     kLogName, chl.ToStr().c_str(), length);
    return false;
  }
  struct Filter {
    const char* column;
    uint64_t value;
  };
  const Filter filters[] = {{"dev_id", chl.MidDevID},    {"unit_nuid", chl.UnitNuid},
                            {"unit_id", chl.UnitID},     {"chl_phyid", chl.PhyChlID},
                            {"chl_idrow", chl.ChlIDRow}, {"chl_idcol", chl.ChlIDCol},
                            {"cali_mode", mode}};
  std::string condition;
  std::vector<uint64_t> values;
  for (const Filter& f : filters) {
    if (f.value == 0)
      continue;
    // Column names come from the fixed list above and only the values are bound. With just
    // unit_nuid and chl_phyid set, the text becomes " unit_nuid=? and chl_phyid=?".
    condition += (condition.empty() ? " " : " and ") + std::string(f.column) + "=?";
    values.push_back(f.value);
  }
  // The time range counts only when both ends are given; one end alone is ignored.
  if (from != 0 && to != 0) {
    condition +=
        (condition.empty() ? " " : " and ") + std::string("cali_atime>=? and cali_atime<=?");
    values.push_back(from);
    values.push_back(to);
  }
  // The condition already starts with a blank, so " where" needs none after it.
  SqlStatement sql(std::string("select dev_id, unit_id, chl_idrow, chl_idcol, unit_nuid, "
                               "chl_phyid, cali_atime, cali_mode, cali_datalen from {}") +
                   (condition.empty() ? ";" : " where" + condition + ";"));
  sql.Name(DovrelSchema::kDevCali);
  // The values were collected in the order their conditions were appended, which is the order of
  // the placeholders.
  for (uint64_t v : values)
    sql.Value(v);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  // Set only once the query has succeeded; the failing returns above leave the caller's value
  // alone.
  outLength = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    // Summed in 64 bits so that it cannot wrap. A buffer of 60 bytes takes two records, 50 bytes;
    // the rest of the rows are dropped and the result is still true.
    if (uint64_t{outLength} + kCaliRecordSize > length)
      break;  // the buffer holds whole records only
    // The writer gets exactly one record's room. The fields follow the select's column order, and
    // their widths are the layout a reader of the buffer has to match.
    VYK90::ByteWriter w(buf + outLength, kCaliRecordSize);
    w.WriteU32(static_cast<uint32_t>(rs.GetUInt(0)));
    w.WriteU8(static_cast<uint8_t>(rs.GetUInt(1)));
    w.WriteU8(static_cast<uint8_t>(rs.GetUInt(2)));
    w.WriteU8(static_cast<uint8_t>(rs.GetUInt(3)));
    w.WriteU32(static_cast<uint32_t>(rs.GetUInt(4)));
    w.WriteU8(static_cast<uint8_t>(rs.GetUInt(5)));
    w.WriteU64(rs.GetUInt(6));
    w.WriteU8(static_cast<uint8_t>(rs.GetUInt(7)));
    w.WriteU32(static_cast<uint32_t>(rs.GetUInt(8)));
    outLength += kCaliRecordSize;
  }
  return true;
}

}  // namespace DovrelQuery
