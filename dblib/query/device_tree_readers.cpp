// The device-tree readers (slots 8 to 13, 15, 16) and the device id of a middle machine.
#include "dblib/query/device_tree_readers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "records/step_section.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/records.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeSqlMid = 0x01000022;
constexpr int kCodeSqlUnit = 0x01000024;
constexpr int kCodeSqlChl = 0x01000025;
constexpr int kCodeSqlRange = 0x01000026;
constexpr int kCodeBadMidNuid = 0x04000007;
constexpr int kCodeBadUnitNuid = 0x04000009;
constexpr int kTreePackFailed = 0x05000006;
constexpr uint8_t kMainChlType = 1;
// GetChlInfoS marks its records with kFlagsAll, as it also attaches tests, steps and barcodes.
// GetChlInfoSAll fills in the channel row and the ranges alone and marks them with kFlagsHead,
// whose bit is part of kFlagsAll too.
constexpr uint8_t kFlagsAll = 0x3D;
constexpr uint8_t kFlagsHead = 0x01;
// Bytes of a stored detail record that are read: the test id at 4, the serial number at 8.
constexpr uint32_t kRecordWordsEnd = 12;

// The result is false in every case, so a reader can log a failed statement and leave in a single
// return.
bool Failed(int code, const SqlStatement& sql)
{
  CLogFile::GetInstance().WriteCodeEx(code, kLogLineKey, sql.Template());
  return false;
}

uint16_t U16(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint16_t>(rs.GetUInt(col));
}

// ---- middle machines ------------------------------------------------------------------------

constexpr const char* kMidCols =
    "mid_nuid, mid_dev_type, mid_sub_type, mid_firm_ware_ver, "
    "mid_hard_ware_ver, mid_sn, mid_dev_id, mid_dev_name, "
    "mid_dev_ip, mid_max_test_id";

// `c` is the column where kMidCols starts in the statement: 0 in GetDevMidInfoS, 1 in
// GetMidInfoSAll, which selects one column before it. The offsets follow the order of kMidCols, so
// a column added or moved there must be added or moved here.
VYK90::MidInfoS ReadMid(const CRecordSet& rs, unsigned c)
{
  VYK90::MidInfoS m;
  m.mid_nuid = static_cast<uint32_t>(rs.GetUInt(c));
  m.mid_dev_type = U16(rs, c + 1);
  m.mid_sub_type = U16(rs, c + 2);
  m.mid_firm_ware_ver = U16(rs, c + 3);
  m.mid_hard_ware_ver = U16(rs, c + 4);
  CopyColumnText(m.mid_sn, rs, c + 5);
  m.mid_dev_id = U16(rs, c + 6);
  CopyColumnText(m.mid_dev_name, rs, c + 7);
  CopyColumnText(m.mid_dev_ip, rs, c + 8);
  m.mid_max_test_id = static_cast<uint32_t>(rs.GetUInt(c + 9));
  return m;
}

// Reads every row and packs the records one after the other; false at the first record that
// does not fit (the records before it stay counted).
bool ReadAndPackMids(DovrelContext& self, const SqlStatement& sql, unsigned firstCol, uint8_t* buf,
                     uint32_t length, uint32_t& outLength, bool& packFailed)
{
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return Failed(kCodeSqlMid, sql);
  // Set to 0 once the statement has run; when it fails, the caller's value stays as it was. A
  // result without rows therefore gives true and a length of 0.
  outLength = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    std::string message;
    // Each record is offered just the room left behind the ones before it, and 0 bytes packed
    // means that it failed.
    const uint32_t n = ReadMid(rs, firstCol).Pack(buf + outLength, length - outLength, message);
    if (n == 0) {
      // Tells the caller which failure it was: a failed statement is already logged by Failed, a
      // failed pack is left for the caller to log under its own name.
      packFailed = true;
      return false;
    }
    outLength += n;
  }
  return true;
}

// ---- units ----------------------------------------------------------------------------------

const std::string kUnitCols = std::string(
                                  "unit_nuid, unit_type, unit_sub_type, unit_firm_ware_ver, "
                                  "unit_hard_ware_ver, unit_id, unit_chl_mask, ") +
                              kUnitRangeSelect + ", unit_workstatus";

// The mask is at column `c` and the values follow it directly, in the order of kUnitRangeSelect.
// ReadUnit uses this in the middle of a unit row, ReadUnitRange on a row that holds nothing else.
VYK90::ChlRangeInfoS ReadRange(const CRecordSet& rs, unsigned c)
{
  VYK90::ChlRangeInfoS r;
  r.unit_range_mask = U16(rs, c);
  for (uint32_t i = 0; i < VYK90::ChlRangeInfoS::kValueCount; ++i)
    r.SetValue(i, static_cast<float>(rs.GetDouble(c + 1 + i)));
  return r;
}

// Offsets follow kUnitCols: seven columns, then the ranges from c + 7, then unit_workstatus at c +
// 21. The ranges must thus span exactly 14 columns; a change to kUnitRangeSelect moves the work
// status. `midNuid` comes from the caller because kUnitCols does not select it.
VYK90::UnitInfoS ReadUnit(const CRecordSet& rs, unsigned c, uint32_t midNuid)
{
  VYK90::UnitInfoS u;
  VYK90::ChlMapInfoS& b = u.body;
  b.MidNuid = midNuid;
  b.unit_nuid = static_cast<uint32_t>(rs.GetUInt(c));
  b.unit_type = U16(rs, c + 1);
  b.unit_sub_type = U16(rs, c + 2);
  b.unit_firm_ware_ver = U16(rs, c + 3);
  b.unit_hard_ware_ver = U16(rs, c + 4);
  b.unit_id = static_cast<uint8_t>(rs.GetUInt(c + 5));
  b.unit_chl_mask = U16(rs, c + 6);
  b.range = ReadRange(rs, c + 7);
  u.unit_workstatus = static_cast<uint32_t>(rs.GetUInt(c + 21));
  return u;
}

// The units of a middle machine (current ones, or all); a NUID of 0 is refused.
bool ReadUnits(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, bool current,
               std::vector<VYK90::UnitInfoS>& units)
{
  if (midNuid == 0) {
    CLogFile::GetInstance().WriteCode(kCodeBadMidNuid);
    return false;
  }
  // Placeholders and values have to stay in step: the unit condition is added to the text and
  // bound further down under the same test, after the value for mid_nuid. Binding in another order
  // would look up the wrong unit.
  std::string text = std::string("select ") + kUnitCols + " from {} where mid_nuid=?";
  if (current)
    text += " and unit_status=0";
  if (unitNuid != 0)
    text += " and unit_nuid=?";
  SqlStatement sql(text + ";");
  sql.Name(DovrelSchema::kUnit).Value(midNuid);
  if (unitNuid != 0)
    sql.Value(unitNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return Failed(kCodeSqlUnit, sql);
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
    units.push_back(ReadUnit(rs, 0, midNuid));
  return true;
}

// Reads all the units before it packs the first, so a failed statement leaves both `buf` and
// `outLength` untouched. When a unit does not fit, the result is false, yet `outLength` still
// counts the units packed before it. No matching unit gives true with a length of 0.
bool ReadPackedUnits(DovrelContext& self, const char* logName, uint32_t midNuid, uint32_t unitNuid,
                     bool current, uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  std::vector<VYK90::UnitInfoS> units;
  if (!ReadUnits(self, midNuid, unitNuid, current, units))
    return false;
  outLength = 0;
  for (const VYK90::UnitInfoS& u : units) {
    std::string message;
    const uint32_t n = u.Pack(buf + outLength, length - outLength, message);
    if (n == 0) {
      CLogFile::GetInstance().WriteLog(
          kLogError, kLogLineKey,
          "%s, 中位机 NUID: 0x%08X, 单元 NUID: 0x%08X 获取的单元信息打包失败", logName, midNuid,
          unitNuid);
      return false;
    }
    outLength += n;
  }
  return true;
}

// ---- channels -------------------------------------------------------------------------------

// Reads the channel rows; `withUnit` when the statement selects unit_nuid after mid_nuid.
std::vector<VYK90::ChlInfoS> ReadChannels(CRecordSet& rs, bool withUnit, uint32_t unitNuid)
{
  std::vector<VYK90::ChlInfoS> list;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::ChlInfoS& c = list.emplace_back();
    // A running column index, because the optional unit_nuid shifts all that follows: unit_id is
    // column 2 with it and column 1 without. The assignments must keep the order of the select
    // lists in GetChlInfoS and GetChlInfoSAll. Each one is a statement of its own, which fixes the
    // order of the increments.
    unsigned k = 0;
    c.MidNuid = static_cast<uint32_t>(rs.GetUInt(k++));
    // Without the column, the rows all belong to the unit the statement asked for, so the caller's
    // NUID is used.
    c.UnitNuid = withUnit ? static_cast<uint32_t>(rs.GetUInt(k++)) : unitNuid;
    c.UnitID = static_cast<uint8_t>(rs.GetUInt(k++));
    c.PhyChlID = static_cast<uint8_t>(rs.GetUInt(k++));
    c.ChlIDAuxChlIndex = static_cast<uint8_t>(rs.GetUInt(k++));
    c.DevType = static_cast<uint8_t>(rs.GetUInt(k++));
    c.chl_type = static_cast<uint8_t>(rs.GetUInt(k++));
    c.ChlIDRow = static_cast<uint8_t>(rs.GetUInt(k++));
    c.ChlIDCol = static_cast<uint8_t>(rs.GetUInt(k++));
    c.chl_workstatus = static_cast<uint32_t>(rs.GetUInt(k++));
    c.test_id_dftrans = static_cast<uint32_t>(rs.GetUInt(k++));
    c.test_datasn_dftrans = static_cast<uint32_t>(rs.GetUInt(k++));
  }
  return list;
}

// Runs a channel statement and reads its rows; false (logged) when it failed.
bool QueryChannels(DovrelContext& self, const SqlStatement& sql, bool withUnit, uint32_t unitNuid,
                   std::vector<VYK90::ChlInfoS>& list)
{
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return Failed(kCodeSqlChl, sql);
  // Replaces what the list held; after a failed statement it is left unchanged.
  list = ReadChannels(rs, withUnit, unitNuid);
  return true;
}

// The ranges of a unit: false when the statement failed (logged), `found` false without a row.
bool ReadUnitRange(DovrelContext& self, uint32_t unitNuid, bool current,
                   VYK90::ChlRangeInfoS& range, bool& found)
{
  // `current` limits the look-up to units with status 0. GetChlInfoS asks for those alone, while
  // GetChlInfoSAll also accepts the ranges of units that are no longer current.
  SqlStatement sql(
      std::string("select ") + kUnitRangeSelect +
      (current ? " from {} where unit_nuid=? and unit_status=0" : " from {} where unit_nuid=?;"));
  sql.Name(DovrelSchema::kUnit).Value(unitNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return Failed(kCodeSqlRange, sql);
  found = rs.FetchRow() != nullptr;
  // Without a row `range` keeps what the caller put in it, which GetChlInfoSAll relies on to store
  // default ranges.
  if (found)
    range = ReadRange(rs, 0);
  return true;
}

// Only logs; whether a missing range is fatal is for the caller to decide. GetChlInfoS gives up,
// GetChlInfoSAll goes on.
void LogNoRange(const char* logName, const VYK90::ChlInfoS& c)
{
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                   "%s: MidNUID: 0x%08X, UnitNuid: 0x%08X, 此通道无量程", logName,
                                   c.MidNuid, c.UnitNuid);
}

bool PackChannels(const std::vector<VYK90::ChlInfoS>& list, uint8_t* buf, uint32_t length,
                  uint32_t& outLength)
{
  std::string message;
  // A length of 0 is taken as a failed pack, so an empty list must not come here: both callers
  // return true before that when no channel was found.
  outLength = VYK90::ChlInfoS::PackList(list, buf, length, message);
  if (outLength != 0)
    return true;
  CLogFile::GetInstance().WriteCodeEx(kTreePackFailed, kLogLineKey, message);
  return false;
}

// ---- the newest test of a main channel (GetChlInfoS) ----------------------------------------

constexpr const char* kChlInfoS = "CDovrel::GetChlInfoS";

// Test information, steps and barcodes of the channel's newest test. False when its step blob
// does not unpack, or when a look-up lost the session (what it would have given is not known).
bool AttachRecentTest(DovrelContext& self, VYK90::ChlInfoS& c, std::vector<uint8_t>& scratch)
{
  VYK90::ChlTestIdS id;
  c.GetTestId(id);
  uint32_t testId = 0, dataSn = 0;
  uint64_t bgn = 0, end = 0;
  bool found = false;
  if (!GetChlRecentTest(self, id, testId, dataSn, bgn, end, found)) {
    CLogFile::GetInstance().WriteLog(logging::kWarn, kLogLineKey,
                                     "%s: 取此通道最近一次测试信息失败: %s", kChlInfoS,
                                     id.ToStr().c_str());
    return true;
  }
  if (!found)
    return true;
  // The scratch buffer is shared by all channels of a call and by both reads below, so it is
  // cleared before each use. Otherwise bytes of an earlier channel or of the step data could
  // remain behind shorter data.
  std::fill(scratch.begin(), scratch.end(), 0);
  VYK90::ByteBlock steps;
  steps.Attach(scratch.data(), static_cast<uint32_t>(scratch.size()));
  bool complete = false;
  const bool read = GetTest_TestInfo(self, id, testId, bgn, complete, c.test_info, steps);
  // A failed read on a live session is tolerated and handled in the else branch below. After a
  // lost session nobody can tell whether the test has information, so the whole call fails rather
  // than return a record with gaps.
  if (!read && SessionLost(self))
    return false;
  if (read) {
    // The stored step data is a step section; its step list goes into the record.
    auto section = std::make_unique<VYK90::StepSection9022>();
    // A length of 0 means that no steps are stored: the section stays as constructed and its empty
    // step list is copied. With data present, a Read that returns 0 fails the call.
    if (steps.length != 0 && section->Read(scratch.data(), steps.length) == 0)
      return false;
    c.step_info = section->stepInfo;
    // GetChlInfoS tests this field afterwards to decide whether to look for the last stored
    // record, so a channel whose row held 0 gets that look-up too once its test was read.
    c.test_id_dftrans = testId;
  } else {
    // The test is known but its information could not be read, so the record gets what
    // GetChlRecentTest and the channel's own id supply. test_id_dftrans keeps the value from the
    // channel row here.
    VYK90::TestInfo& t = c.test_info;
    t.test_id = testId;
    t.bgn_time = bgn;
    t.end_time = end;
    t.mid_nuid = id.MidNuid;
    t.mid_type = id.DevType;
    t.chl_idrow = id.ChlIDRow;
    t.chl_idcol = id.ChlIDCol;
  }
  std::fill(scratch.begin(), scratch.end(), 0);
  uint32_t barcodeLength = 0;
  const bool barcodesRead = GetTest_Barcode(self, id, testId, bgn, scratch.data(),
                                            static_cast<uint32_t>(scratch.size()), barcodeLength);
  if (!barcodesRead && SessionLost(self))
    return false;
  // Barcodes are optional: none stored, or a failed read on a live session, leaves the record's
  // barcodes as they were.
  if (barcodesRead && barcodeLength != 0) {
    VYK90::ChlBarcodeS barcodes;
    std::string message;
    // The unpacked size must equal the stored size exactly. Data that unpacks only in part is
    // logged and dropped, but the channel is still returned.
    if (barcodes.Unpack(scratch.data(), barcodeLength, message) == barcodeLength)
      c.chl_barcode = barcodes;
    else
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 解包错误 %s", kChlInfoS,
                                       message.c_str());
  }
  return true;
}

// The test id and serial number of the newest stored record of one (split, test) pair; false
// when none is there or its block is short.
bool LastStoredRecord(DovrelContext& self, const VYK90::ChlTestIdS& id, uint64_t split,
                      uint32_t testId, uint32_t& recordTest, uint32_t& recordSn)
{
  // Works in two statements: the first finds the block with the highest starting serial number,
  // the second fetches that block. False also covers a failed statement, so the caller has to ask
  // SessionLost to tell a missing record from a broken connection.
  const std::string table = BlobTable(id, split);
  SqlStatement newest(
      "select test_datasn_min from {} where chltest_uid=? order by "
      "test_datasn_min desc limit 1;");
  newest.Name(table).Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), newest, rs) || !rs.FetchRow())
    return false;
  // Copied out before `rs` is used again for the second statement, which replaces the row it came
  // from.
  const uint64_t minSn = rs.GetUInt(0);
  SqlStatement block(
      "select test_len, test_record_count, test_data from {} where chltest_uid=? "
      "and test_datasn_min=? limit 1;");
  block.Name(table).Value(testId).Value(minSn);
  if (!ExeSQL(self.GetDBConnect(), block, rs) || !rs.FetchRow())
    return false;
  const uint64_t len = rs.GetUInt(0);
  const uint64_t count = rs.GetUInt(1);
  // Dividing instead of multiplying keeps huge counts from overflowing, and the test of `len`
  // comes first so that the divisor is never 0. With len 36 and count 3, 108 stored bytes give 108
  // / 36 = 3 and pass, the last record starting at 72; 100 bytes give 2, and the block is refused.
  const uint64_t stored = rs.GetLength(2);
  // The last record lies at len x (count - 1); it must be whole and hold the two words.
  if (count == 0 || len < kRecordWordsEnd || len > stored || count > stored / len)
    return false;
  const uint8_t* last = reinterpret_cast<const uint8_t*>(rs.GetText(2)) + len * (count - 1);
  // Copied byte by byte because a record inside a blob need not be aligned for a 32-bit read.
  std::memcpy(&recordTest, last + 4, sizeof recordTest);
  std::memcpy(&recordSn, last + 8, sizeof recordSn);
  return true;
}

// False when a look-up lost the session (the last stored record is then not known).
bool AttachLastStored(DovrelContext& self, VYK90::ChlInfoS& c)
{
  VYK90::ChlTestIdS id;
  c.GetTestId(id);
  // The unit's test table holds the tests of all its channels: only this channel's are looked at.
  SqlStatement sql(
      "select split_count, test_id from {} where chl_phyid=? and data_type=1 order by test_id "
      "desc, split_count desc limit 2;");
  sql.Name(ChlTable(id, DovrelSchema::kTestInfo)).Value(uint32_t{id.PhyChlID});
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    if (SessionLost(self))
      return false;
    // The session is alive but the test table could not be read: the id and serial from the
    // channel row stay in place, and the serial is also given as that of the test information.
    c.test_info.test_datasn = c.test_datasn_dftrans;
    return true;
  }
  // Cleared once the query has succeeded, so that a channel without a stored record reports 0 and
  // not the values of its row.
  c.test_id_dftrans = 0;
  c.test_datasn_dftrans = 0;
  c.dftrans_words = {};
  // Takes the two newest pairs, newest first, and stops at the first that has a record. If test 9
  // has splits 1 and 0, split 1 is tried, then split 0, which covers a newest split that is still
  // empty. LastStoredRecord runs its own statements on the same connection meanwhile, so with the
  // MySQL client `rs` must already hold all its rows.
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    uint32_t recordTest = 0, recordSn = 0;
    if (LastStoredRecord(self, id, rs.GetUInt(0), static_cast<uint32_t>(rs.GetUInt(1)), recordTest,
                         recordSn)) {
      c.test_id_dftrans = recordTest;
      c.test_datasn_dftrans = recordSn;
      return true;
    }
    if (SessionLost(self))
      return false;
  }
  return true;
}

}  // namespace

// A failed statement and an unknown NUID both give false, and `devId` is then left unchanged.
bool GetMidDevIdByNuid(DovrelContext& self, uint16_t& devId, uint32_t midNuid)
{
  SqlStatement sql("select mid_dev_id from {} where mid_nuid=?;");
  sql.Name(DovrelSchema::kMid).Value(midNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  devId = static_cast<uint8_t>(rs.GetUInt(0));
  return true;
}

// Packs the middle machines with status 0; a `midDevId` of 0 selects all of them, and any other
// value just the ones with that device id.
bool GetDevMidInfoS(DovrelContext& self, const void* service, uint32_t midDevId, uint8_t* buf,
                    uint32_t length, uint32_t& outLength)
{
  std::string text = std::string("select ") + kMidCols + " from {} where mid_status=0";
  if (midDevId != 0)
    text += " and mid_dev_id=?";
  SqlStatement sql(text + ";");
  sql.Name(DovrelSchema::kMid);
  if (midDevId != 0)
    sql.Value(midDevId);
  bool packFailed = false;
  if (ReadAndPackMids(self, sql, 0, buf, length, outLength, packFailed))
    return true;
  if (packFailed) {
    int32_t serviceId = 0;
    // `service` is used for the log line alone: its first four bytes are read as an id, and null
    // is logged as 0. If it is not null it must point to at least four readable bytes.
    if (service)
      std::memcpy(&serviceId, service, sizeof serviceId);
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s, SrvcGUID: %s打包从本地获取中位机信息失败",
                                     "CDovrel::GetDevMidInfoS", std::to_string(serviceId).c_str());
  }
  return false;
}

bool GetMidInfoSAll(DovrelContext& self, uint32_t midDevId, uint32_t midNuid, uint8_t* buf,
                    uint32_t length, uint32_t& outLength)
{
  // A buffer too small for a single record is refused before any statement is sent.
  if (length < kMidRecordSize)
    return false;
  // Zero in either argument drops its condition, and with both zero the statement has no where
  // clause. The device id comes first in the text, so it must also be bound first below.
  std::string condition;
  if (midDevId != 0)
    condition = " mid_dev_id=?";
  if (midNuid != 0)
    condition += condition.empty() ? " mid_nuid=?" : " and mid_nuid=?";
  std::string text = std::string("select mid_dev_id, ") + kMidCols + " from {}";
  if (!condition.empty())
    text += " where" + condition + ";";
  SqlStatement sql(text);
  sql.Name(DovrelSchema::kMid);
  if (midDevId != 0)
    sql.Value(midDevId);
  if (midNuid != 0)
    sql.Value(midNuid);
  bool packFailed = false;
  // The select list begins with an extra mid_dev_id, so kMidCols starts at column 1. There is no
  // condition on mid_status: machines that are no longer current are included.
  if (ReadAndPackMids(self, sql, 1, buf, length, outLength, packFailed))
    return true;
  if (packFailed)
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s, 打包从本地获取中位机信息失败",
                                     "CDovrel::GetMidInfoSAll");
  return false;
}

bool GetUnitInfo(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid,
                 std::vector<VYK90::UnitInfoS>** out)
{
  std::vector<VYK90::UnitInfoS> units;
  if (!ReadUnits(self, midNuid, unitNuid, true, units))
    return false;
  // The vector is allocated here and belongs to the caller, who must delete it. Without units the
  // result is still true and `*out` is not written, so the caller should set it to null
  // beforehand.
  if (!units.empty() && out)
    *out = new std::vector<VYK90::UnitInfoS>(std::move(units));
  return true;
}

bool GetUnitInfoS(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t* buf,
                  uint32_t length, uint32_t& outLength)
{
  return ReadPackedUnits(self, "CDovrel::GetUnitInfoS", midNuid, unitNuid, true, buf, length,
                         outLength);
}

bool GetUnitInfoSAll(DovrelContext& self, uint32_t midNuid, uint32_t unitNuid, uint8_t* buf,
                     uint32_t length, uint32_t& outLength)
{
  // Passing false for `current` also returns units whose status is not 0; otherwise this is the
  // same path as GetUnitInfoS.
  return ReadPackedUnits(self, "CDovrel::GetUnitInfoSAll", midNuid, unitNuid, false, buf, length,
                         outLength);
}

bool GetUnitInfoByNuid(DovrelContext& self, uint32_t unitNuid, uint8_t* buf, uint32_t length,
                       uint32_t& outLength)
{
  if (unitNuid == 0) {
    CLogFile::GetInstance().WriteCode(kCodeBadMidNuid);
    return false;
  }
  // The block is written whole or not at all.
  if (!buf || length < kUnitBlockSize)
    return false;
  SqlStatement sql(std::string("select mid_nuid, ") + kUnitCols +
                   " from {} where unit_nuid=? limit 1;");
  sql.Name(DovrelSchema::kUnit).Value(unitNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return Failed(kCodeSqlUnit, sql);
  outLength = 0;
  // An unknown unit is no error: the result is true with a length of 0, and `buf` is not touched.
  if (!rs.FetchRow())
    return true;
  // mid_nuid is column 0 here, so the unit columns start at 1.
  const VYK90::UnitInfoS unit = ReadUnit(rs, 1, static_cast<uint32_t>(rs.GetUInt(0)));
  static_assert(sizeof(VYK90::ChlMapInfoS) <= kUnitBlockSize);
  // Clearing the whole block first gives the bytes behind the body a defined value, while the
  // assertion above keeps the copy within the block. Only the body is copied, so the work status
  // read with the unit is not returned.
  std::memset(buf, 0, kUnitBlockSize);
  std::memcpy(buf, &unit.body, sizeof unit.body);
  outLength = kUnitBlockSize;
  return true;
}

bool GetChlInfoS(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf,
                 uint32_t length, uint32_t& outLength)
{
  if (unitNuid == 0) {
    CLogFile::GetInstance().WriteCode(kCodeBadUnitNuid);
    return false;
  }
  // A `phyChlId` of 0 asks for all current channels of the unit. Both texts must select the same
  // columns, as ReadChannels reads either by position.
  SqlStatement sql(phyChlId != 0
                       ? "select mid_nuid, unit_id, chl_phyid, chl_idauxchlindex, mid_type, "
                         "chl_type, chl_idrow, chl_idcol, chl_workstatus, test_id_dftrans, "
                         "test_datasn_dftrans from {} where unit_nuid=? and chl_status=0 and "
                         "chl_phyid=?;"
                       : "select mid_nuid, unit_id, chl_phyid, chl_idauxchlindex, mid_type, "
                         "chl_type, chl_idrow, chl_idcol, chl_workstatus, test_id_dftrans, "
                         "test_datasn_dftrans from {} where unit_nuid=? and chl_status=0;");
  sql.Name(DovrelSchema::kChl).Value(unitNuid);
  if (phyChlId != 0)
    sql.Value(uint32_t{phyChlId});
  std::vector<VYK90::ChlInfoS> list;
  if (!QueryChannels(self, sql, false, unitNuid, list))
    return false;
  outLength = 0;
  if (list.empty())
    return true;
  // The channels come from one unit, so its ranges are read once and copied to each. A unit that
  // is not current has none here, and the call fails.
  VYK90::ChlRangeInfoS range;
  bool found = false;
  if (!ReadUnitRange(self, unitNuid, true, range, found))
    return false;
  if (!found) {
    LogNoRange(kChlInfoS, list.front());
    return false;
  }
  std::vector<uint8_t> scratch(kMaxStepBytes);
  // This loop may set test_id_dftrans, which the next one tests, so it has to run first for a
  // channel. Channels of another type get ranges and flags but no test data.
  for (VYK90::ChlInfoS& c : list) {
    c.chl_range = range;
    if (c.chl_type == kMainChlType && !AttachRecentTest(self, c, scratch))
      return false;
  }
  for (VYK90::ChlInfoS& c : list) {
    // AttachLastStored replaces the id and serial with those of the last stored record, or with 0
    // when it finds none.
    if (c.chl_type == kMainChlType && c.test_id_dftrans != 0 && !AttachLastStored(self, c))
      return false;
    c.flags = kFlagsAll;
  }
  return PackChannels(list, buf, length, outLength);
}

bool GetChlInfoSAll(DovrelContext& self, uint32_t unitNuid, uint8_t phyChlId, uint8_t* buf,
                    uint32_t length, uint32_t& outLength)
{
  std::string text =
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, chl_idauxchlindex, "
      "mid_type, chl_type, chl_idrow, chl_idcol, chl_workstatus, "
      "test_id_dftrans, test_datasn_dftrans from {}";
  if (unitNuid != 0)
    text += " where unit_nuid=?";
  // The channel condition opens the where clause itself when there is no unit condition before it.
  if (phyChlId != 0)
    text += unitNuid != 0 ? " and chl_phyid=?" : " where chl_phyid=?";
  SqlStatement sql(text + ";");
  sql.Name(DovrelSchema::kChl);
  if (unitNuid != 0)
    sql.Value(unitNuid);
  if (phyChlId != 0)
    sql.Value(uint32_t{phyChlId});
  std::vector<VYK90::ChlInfoS> list;
  // The rows carry their own unit_nuid here, so the unit argument is not used and 0 is passed.
  if (!QueryChannels(self, sql, true, 0, list))
    return false;
  outLength = 0;
  if (list.empty())
    return true;
  // Each record carries the ranges of its own unit; each unit is read once.
  std::map<uint32_t, VYK90::ChlRangeInfoS> ranges;
  for (VYK90::ChlInfoS& c : list) {
    auto it = ranges.find(c.UnitNuid);
    if (it == ranges.end()) {
      VYK90::ChlRangeInfoS range;
      bool found = false;
      if (!ReadUnitRange(self, c.UnitNuid, false, range, found))
        return false;
      // A missing range is logged and the default one is kept in the map, so the unit's other
      // channels get it without another query or log line.
      if (!found)
        LogNoRange("CDovrel::GetChlInfoSAll", c);
      it = ranges.emplace(c.UnitNuid, range).first;
    }
    c.chl_range = it->second;
    c.flags = kFlagsHead;
  }
  return PackChannels(list, buf, length, outLength);
}

}  // namespace DovrelQuery
