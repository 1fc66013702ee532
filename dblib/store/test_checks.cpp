// Test continuation and repair checks: whether a test's steps may still change (slot 49),
// whether a test exists with a usable step list (slot 169), which started tests are gone
// (slot 176; a started test that is there with a step list without steps is repaired from its
// start backup), and the merge of every main channel's test table with its backup copy
// (slot 24).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "dblib/core/restore_records.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/records.h"
#include "records/barcode.h"

namespace DovrelStore {

namespace {

constexpr const char* kBadKeyLine = "%s: 取通道测试信息失败, 主通道号无效: %s";
constexpr const char* kSqlFailedLine = "%s: 执行 SQL 语句失败, SQL: %s";
constexpr const char* kBadStepsLine = "%s: 通道 %s, 测试ID: %d, 转换工步数据失败";
constexpr uint8_t kMayUpdate = 1;
constexpr uint32_t kStartedStates = 1;  // states 0 and 1: the test must still be found

// The row selection of a check: the key's channel, the test's own row, the given test or (test
// id 0) the newest one.
SqlStatement SelectTest(const std::string& columns, const std::string& table,
                        const VYK90::ChlTestIdS& chl, uint32_t testId, bool newest)
{
  std::string text = "select " + columns + " from {} where chl_phyid=? and data_type=0";
  if (testId != 0)
    text += " and test_id=?";
  else if (newest)
    text += " order by test_id desc";
  SqlStatement sql(text + " limit 1;");
  sql.Name(table).Value(uint32_t{chl.PhyChlID});
  if (testId != 0)
    sql.Value(testId);
  return sql;
}

bool Read(DovrelContext& self, const char* op, const SqlStatement& sql, CRecordSet& rs)
{
  if (Query(self, sql, rs))
    return true;
  Line(kSqlFailedLine, op, sql.Template().c_str());
  return false;
}

bool DecodeSteps(const CRecordSet& rs, unsigned col, VYK90::NewStepInfo& info)
{
  return DovrelQuery::UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(col)),
                                        rs.GetLength(col), info);
}

template <size_t N>
void CopyText(char (&field)[N], const CRecordSet& rs, unsigned col)
{
  DovrelQuery::CopyColumnText(field, rs, col);
}

// The test information of a slot-169 row (columns in the order of kRepairColumns).
void FillTest(VYK90::TestInfo& t, const CRecordSet& rs, const VYK90::ChlTestIdS& chl)
{
  t.Reset();
  t.test_id = static_cast<uint32_t>(rs.GetUInt(0));
  t.startfirstStepID = static_cast<uint32_t>(rs.GetUInt(1));
  CopyText(t.creator, rs, 2);
  CopyText(t.batch, rs, 3);
  CopyText(t.battery_model, rs, 4);
  CopyText(t.description, rs, 5);
  CopyText(t.filename, rs, 6);
  CopyText(t.stepname, rs, 7);
  t.bgn_time = rs.GetUInt(8);
  t.end_time = rs.GetUInt(9);
  t.test_datasn = static_cast<uint32_t>(rs.GetUInt(10));
  t.mid_dev_id = static_cast<uint32_t>(rs.GetUInt(11));
  t.chl_idrow = static_cast<uint8_t>(rs.GetUInt(12));
  t.chl_idcol = static_cast<uint8_t>(rs.GetUInt(13));
  t.mid_type = static_cast<uint8_t>(rs.GetUInt(14));
  t.mid_nuid = chl.MidNuid;
}

constexpr const char* kRepairColumns =
    "test_id, startfirstStepID, creator, batch, battery_model, description, filename, "
    "stepname, bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, "
    "step_excutedata";
constexpr unsigned kRepairSteps = 15;

// ---- slot 176: repair from the start backup ----

// One test of a start-backup answer (slot 168): its test information and step list.
struct StartBackup {
  VYK90::TestInfo test;
  VYK90::NewStepInfo steps;
};

// Walks the answer of slot 168: per backup a test information, a step list and a barcode block.
// Stops at the first part that does not read.
std::vector<StartBackup> ReadStartBackups(const uint8_t* bytes, uint32_t length)
{
  std::vector<StartBackup> out;
  std::string message;
  for (uint32_t at = 0; at < length;) {
    StartBackup backup;
    const uint32_t test = backup.test.Decode(bytes + at, length - at, message);
    const uint32_t steps = test ? backup.steps.Unpack(bytes + at + test, length - at - test) : 0;
    VYK90::ChlBarcodeS barcodes;
    const uint32_t read = test + steps;
    const uint32_t codes =
        steps ? barcodes.Unpack(bytes + at + read, length - at - read, message) : 0;
    if (codes == 0)
      break;
    out.push_back(std::move(backup));
    at += read + codes;
  }
  return out;
}

bool HoldsStep(const VYK90::NewStepInfo& steps, const VYK90::StartBackupItem& item)
{
  return std::any_of(steps.steps.begin(), steps.steps.end(), [&](const VYK90::StepS& step) {
    return step.stepNo == item.step_no && step.stepType == item.step_type;
  });
}

// The backup of the entry's own test whose step list holds the entry's step (number and type);
// of several, the one that started earliest. None when no backup fits.
std::optional<StartBackup> ChooseStartBackup(std::vector<StartBackup> backups,
                                             const VYK90::StartBackupItem& item)
{
  std::optional<StartBackup> best;
  for (StartBackup& b : backups) {
    if (b.test.test_id != item.test_id || !HoldsStep(b.steps, item))
      continue;
    if (!best || b.test.bgn_time < best->test.bgn_time)
      best = std::move(b);
  }
  return best;
}

template <size_t N>
std::string BackupText(const char (&field)[N])
{
  return FixedFieldToStr(field, static_cast<uint32_t>(N));
}

// Writes the backup's first step, texts, start time, reset step and step list (in its stored
// form) into the test's row, inserting the row when it is gone.
bool WriteRepairedTest(DovrelContext& self, const VYK90::ChlTestIdS& key, const StartBackup& b)
{
  const std::string stored = DovrelQuery::PackStoredSteps(b.steps);
  if (stored.empty())
    return false;
  SqlStatement sql(
      "insert into {} (chl_phyid, test_id, split_count, data_type, startfirstStepID, creator, "
      "batch, battery_model, description, filename, stepname, bgn_time, reset_step, "
      "step_excutedata, update_time) values (?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now()) "
      "ON DUPLICATE KEY UPDATE startfirstStepID=VALUES(startfirstStepID), "
      "creator=VALUES(creator), batch=VALUES(batch), battery_model=VALUES(battery_model), "
      "description=VALUES(description), filename=VALUES(filename), stepname=VALUES(stepname), "
      "bgn_time=VALUES(bgn_time), reset_step=VALUES(reset_step), "
      "step_excutedata=VALUES(step_excutedata), update_time=now();");
  const char* base = DovrelSchema::kTestInfo;
  sql.Name(TestTableName(key, ETestTable::kTest))
      .Value(uint32_t{key.PhyChlID})
      .Value(b.test.test_id)
      .Value(b.test.startfirstStepID);
  DovrelSchema::BindColumnText(sql, base, "creator", BackupText(b.test.creator));
  DovrelSchema::BindColumnText(sql, base, "batch", BackupText(b.test.batch));
  DovrelSchema::BindColumnText(sql, base, "battery_model", BackupText(b.test.battery_model));
  DovrelSchema::BindColumnText(sql, base, "description", BackupText(b.test.description));
  DovrelSchema::BindColumnText(sql, base, "filename", BackupText(b.test.filename));
  DovrelSchema::BindColumnText(sql, base, "stepname", BackupText(b.test.stepname));
  sql.Value(b.test.bgn_time)
      .Value(uint32_t{static_cast<uint8_t>(b.steps.word6)})  // the reset step (slot 168)
      .Blob(stored.data(), stored.size());
  return Exec(self, sql);
}

// A started test that is there but whose stored step list has no steps gets the step list of its
// start backup back.
void RepairFromStartBackup(DovrelContext& self, const VYK90::ChlTestIdS& key,
                           const VYK90::StartBackupItem& item, std::vector<uint8_t>& scratch)
{
  uint32_t used = 0;
  if (!DovrelQuery::GetStartBackupTestInfo(self, item.test_id, key, scratch.data(),
                                           static_cast<uint32_t>(scratch.size()), used))
    return;
  const std::optional<StartBackup> chosen =
      ChooseStartBackup(ReadStartBackups(scratch.data(), used), item);
  if (!chosen) {
    Line("%s: 通道 %s, 测试ID: %d, 没有可用的启动备份, 工步未修复", "CDovrel::CheckStartBackTest",
         key.ToStr().c_str(), item.test_id);
    return;
  }
  if (!WriteRepairedTest(self, key, *chosen))
    Line("%s: 通道 %s, 测试ID: %d, 从启动备份修复工步失败", "CDovrel::CheckStartBackTest",
         key.ToStr().c_str(), item.test_id);
}

// ---- slot 24 ----

// The columns that the test table and its backup copy share, backquoted, in the test table's
// order.
std::vector<std::string> SharedColumns()
{
  const DovrelSchema::TableDef* main = DovrelSchema::FindTable(DovrelSchema::kTestInfo);
  const DovrelSchema::TableDef* copy = DovrelSchema::FindTable(DovrelSchema::kTestInfoBackUpdate);
  std::vector<std::string> out;
  if (!main || !copy)
    return out;
  for (const DovrelSchema::ColumnDef& c : main->columns)
    for (const DovrelSchema::ColumnDef& d : copy->columns)
      if (std::string_view(c.name) == d.name)
        out.push_back(std::string("`") + c.name + "`");
  return out;
}

// Copies into `to` every row of the channel that `to` lacks or holds in an older state (a lower
// serial number, or the same serial number and an earlier end time), all shared columns at once;
// rows of `to` that `from` does not hold stay.
SqlStatement MergeStatement(const std::string& from, const std::string& to, uint8_t phyChlId)
{
  static const std::vector<std::string> columns = SharedColumns();
  std::string list, selected, update;
  for (const std::string& c : columns) {
    const char* sep = list.empty() ? "" : ", ";
    list += sep + c;
    selected += sep + ("s." + c);
    update += sep + (c + "=VALUES(" + c + ")");
  }
  SqlStatement sql("insert into {}(" + list + ") select " + selected +
                   " from {} s left join {} d on d.chl_phyid=s.chl_phyid and "
                   "d.test_id=s.test_id and d.split_count=s.split_count and "
                   "d.data_type=s.data_type where s.chl_phyid=? and (d.test_id is null or "
                   "s.test_datasn > d.test_datasn or (s.test_datasn = d.test_datasn and "
                   "s.end_time > d.end_time)) ON DUPLICATE KEY UPDATE " +
                   update + ";");
  sql.Name(to).Name(from).Name(to).Value(uint32_t{phyChlId});
  return sql;
}

}  // namespace

bool CheckStepInfoCanUpdate_ByTestID(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                     uint32_t, uint32_t, bool& canUpdate)
{
  constexpr const char* kOp = "CDovrel::CheckStepInfoCanUpdate_ByTestID";
  if (!DovrelQuery::CheckChl(chl, DovrelQuery::EChlCheck::kMain, kOp, kBadKeyLine))
    return false;
  canUpdate = false;
  CRecordSet rs, memory;
  const SqlStatement a = SelectTest(
      "test_id, startfirstStepID, creator, batch, battery_model, description, filename, "
      "stepname, bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, "
      "uploadserver, test_result, ng_code, reset_step, step_excutedata",
      TestTableName(chl, ETestTable::kTest), chl, testId, true);
  const SqlStatement b = SelectTest("test_id, test_datasn, end_time",
                                    TestTableName(chl, ETestTable::kMemory), chl, testId, true);
  if (!Read(self, kOp, a, rs) || !Read(self, kOp, b, memory))
    return false;
  if (!rs.FetchRow())
    return true;
  constexpr unsigned kSteps = 19;
  if (!rs.GetText(kSteps))
    return false;  // no stored step list: nothing to check
  auto info = std::make_unique<VYK90::NewStepInfo>();
  if (!DecodeSteps(rs, kSteps, *info)) {
    Line(kBadStepsLine, kOp, chl.ToStr().c_str(), testId);
    return false;
  }
  // The update flag: the low byte of the head's word 6.
  canUpdate = static_cast<uint8_t>(info->word6) == kMayUpdate;
  return true;
}

namespace {

constexpr unsigned kErNoSuchTable = 1146;

// What slot 169 found: the test (its step list read), no such test (or no such table: a unit's
// test table that is not there holds no test), or nothing it can tell, as the test table did not
// read (the server lost, a damaged table, a table without the columns the check reads).
enum class ERepairCheck { kFound, kNotFound, kUnread };

ERepairCheck RepairCheck(DovrelContext& self, const ChlId& chl, uint32_t testId,
                         bool& needsRepair, uint8_t* buf, uint32_t room, uint32_t& outLength)
{
  constexpr const char* kOp = "CDovrel::CheckTestRepairTest";
  needsRepair = true;
  if (!DovrelQuery::CheckChl(chl, DovrelQuery::EChlCheck::kMain, kOp, kBadKeyLine))
    return ERepairCheck::kNotFound;
  outLength = 0;
  CRecordSet rs;
  const SqlStatement sql =
      SelectTest(kRepairColumns, TestTableName(chl, ETestTable::kTest), chl, testId, false);
  bool read = false;
  unsigned failure = 0;
  if (CMainConnect* conn = self.GetDBConnect()) {
    // The failure's number is read in the hold that ran the statement.
    CAutoLock<TARVOX::CCriticalSection> hold(conn->GetLock());
    read = Read(self, kOp, sql, rs);
    if (!read)
      failure = conn->LastErrno();
  } else {
    read = Read(self, kOp, sql, rs);
  }
  if (!read)
    return failure == kErNoSuchTable ? ERepairCheck::kNotFound : ERepairCheck::kUnread;
  if (!rs.FetchRow())
    return ERepairCheck::kNotFound;
  VYK90::TestInfo test;
  FillTest(test, rs, chl);
  auto info = std::make_unique<VYK90::NewStepInfo>();
  DovrelQuery::StampStepHead(*info, test.mid_type, chl);
  if (rs.GetText(kRepairSteps) && !DecodeSteps(rs, kRepairSteps, *info)) {
    Line(kBadStepsLine, kOp, chl.ToStr().c_str(), testId);
    return ERepairCheck::kNotFound;
  }
  if (!info->steps.empty()) {
    needsRepair = false;
    DovrelQuery::StampStepHead(*info, chl.DevType, chl);
  }
  std::string message;
  if (buf && room > 0) {
    outLength += test.Encode(buf, room, message);
    outLength += info->Pack(buf + outLength, room - outLength);
  }
  return ERepairCheck::kFound;
}

}  // namespace

int32_t CheckTestRepairTest(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            bool& needsRepair, uint8_t* buf, uint32_t room, uint32_t& outLength)
{
  return RepairCheck(self, chl, testId, needsRepair, buf, room, outLength) == ERepairCheck::kFound
             ? 1
             : 0;
}

bool CheckStartBackTest(DovrelContext& self, const VYK90::StartBackupChlList& in,
                        VYK90::StartBackupChlList& out)
{
  if (in.items.empty())
    return true;
  out.items.clear();
  VYK90::ChlTestIdS key;
  VYK90::SetChl(key, in.DevType, 0, in.MidNuid, in.UnitNuid, in.UnitID, in.PhyChlID, 0, 0, 0);
  std::vector<uint8_t> scratch(DovrelQuery::kMaxStepBytes);
  bool whole = true;
  for (const VYK90::StartBackupItem& item : in.items) {
    if (item.state > kStartedStates)
      continue;
    bool needsRepair = true;
    uint32_t written = 0;
    switch (RepairCheck(self, key, item.test_id, needsRepair, scratch.data(),
                        static_cast<uint32_t>(scratch.size()), written)) {
    case ERepairCheck::kNotFound:
      out.items.push_back(item);
      break;
    case ERepairCheck::kUnread:
      // Not known to be gone: it is not listed, and the check says it is not whole.
      Line("%s: 通道 %s, 测试ID: %d, 测试表读取失败, 无法确认测试是否存在",
           "CDovrel::CheckStartBackTest", key.ToStr().c_str(), item.test_id);
      whole = false;
      break;
    case ERepairCheck::kFound:
      if (needsRepair)
        RepairFromStartBackup(self, key, item, scratch);
      break;
    }
  }
  return whole;
}

bool GetAllChlLastTest(DovrelContext& self)
{
  CRecordSet rs;
  SqlStatement channels(
      "select unit_nuid, chl_phyid, mid_type, unit_id, mid_nuid from {} where chl_type=1 "
      "order by unit_id, chl_phyid;");
  channels.Name(DovrelSchema::kChl);
  if (!Read(self, "CDovrel::GetAllChlLastTest", channels, rs))
    return true;
  std::vector<VYK90::ChlTestIdS> keys;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::ChlTestIdS key;
    VYK90::SetChl(key, static_cast<uint8_t>(rs.GetUInt(2)), 0, static_cast<uint32_t>(rs.GetUInt(4)),
                  static_cast<uint32_t>(rs.GetUInt(0)), static_cast<uint8_t>(rs.GetUInt(3)),
                  static_cast<uint8_t>(rs.GetUInt(1)), 0, 0, 0);
    bool seen = false;
    for (const VYK90::ChlTestIdS& k : keys)
      seen = seen || (k.UnitNuid == key.UnitNuid && k.PhyChlID == key.PhyChlID);
    if (!seen)
      keys.push_back(key);
  }
  for (const VYK90::ChlTestIdS& key : keys) {
    const std::string main = TestTableName(key, ETestTable::kTest);
    const std::string copy = TestTableName(key, ETestTable::kBackUpdate);
    // Both ways: the copy takes what the test table holds newer, and the test table what only the
    // copy kept. A failing statement is logged by the executor; the next channel still runs.
    Exec(self, MergeStatement(main, copy, key.PhyChlID));
    Exec(self, MergeStatement(copy, main, key.PhyChlID));
  }
  return true;
}

}  // namespace DovrelStore
