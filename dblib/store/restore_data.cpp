// Restore of detail data (blob rows of at most 1,000 records) and composite records (one row per
// record, the statement's form chosen by the record's kind).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "records/data_record.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/store/restore_statement.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows_detail.h"

namespace DovrelStore {

namespace {

constexpr uint32_t kHeadSize = sizeof(VYK90::DfFixed9022);  // 36
constexpr uint32_t kRecordsPerRow = 1000;

VYK90::DfFixed9022 Head(const uint8_t* record)
{
  VYK90::DfFixed9022 head;
  std::memcpy(&head, record, sizeof head);
  return head;
}

uint32_t Address(const void* data)
{
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

// Holds the main connection's lock for the records of one call.
class MainLock {
public:
  explicit MainLock(DovrelContext& self)
      : m_conn(self.GetDBConnect()), m_handle(self.LockMainConnection())
  {
  }
  ~MainLock()
  {
    if (m_conn)
      m_conn->UnlockHandle();
  }
  MainLock(const MainLock&) = delete;
  MainLock& operator=(const MainLock&) = delete;
  MYSQL* Handle() const { return m_handle; }

private:
  CMainConnect* m_conn;
  MYSQL* m_handle;
};

// After a failure that lost the connection: the connection is marked as lost (a ping after the
// lock was given back), so that its next user reopens it.
void NoteLost(DovrelContext& self, unsigned code)
{
  if (IsConnectionLost(code) && self.GetDBConnect())
    self.GetDBConnect()->Ping();
}

// Whether the blob row of `table` with the chunk's key holds the chunk as it would be stored:
// the same record length, record count and bytes.
bool HoldsChunk(DovrelContext& self, const std::string& table, uint32_t testId, uint32_t firstSn,
                uint32_t lastSn, uint32_t recordLength, uint32_t count, const uint8_t* data)
{
  SqlStatement sql(
      "select test_len, test_record_count, test_data from {} where chltest_uid=? and "
      "test_datasn_min=? and test_datasn_max=?;");
  sql.Name(table).Value(testId).Value(firstSn).Value(lastSn);
  CRecordSet rs;
  if (!Query(self, sql, rs) || !rs.FetchRow())
    return false;
  const size_t bytes = size_t{count} * recordLength;
  return rs.GetUInt(0) == recordLength && rs.GetUInt(1) == count && rs.GetLength(2) == bytes &&
         rs.GetText(2) && std::memcmp(rs.GetText(2), data, bytes) == 0;
}

// The composite statement forms by kind: 0 none (the record is skipped).
enum class CompForm : uint8_t { kNone, kSetUpdate, kValuesUpdate, kStatus, kValues };

CompForm FormOf(uint8_t kind)
{
  switch (kind) {
    case 86:
    case 106: return CompForm::kSetUpdate;
    case 87:
    case 88:
    case 89:
    case 110: return CompForm::kValuesUpdate;
    case 170: return CompForm::kStatus;
    case 187:
    case 109: return CompForm::kValues;
    default: return CompForm::kNone;
  }
}

// Whether the composite row of the record's key holds what the plain insert of kind `kind` would
// store for it.
bool HoldsComposite(DovrelContext& self, const std::string& table, const VYK90::ChlTestIdS& chl,
                    uint32_t unitNuid, uint32_t testId, const uint8_t* record, uint32_t length,
                    uint8_t kind)
{
  const VYK90::DfFixed9022 head = Head(record);
  SqlStatement sql(
      "select count(*) from {} where chltest_uid=? and test_datasn=? and data_type=? and "
      "mid_nuid=? and unit_nuid=? and step_id=? and step_type=? and test_time=0 and "
      "test_atime=0 and test_len=? and test_data=binary ?;");
  sql.Name(table)
      .Value(testId)
      .Value(head.DataSN)
      .Value(uint32_t{kind})
      .Value(chl.MidNuid)
      .Value(unitNuid)
      .Value(uint32_t{head.StepID})
      .Value(uint32_t{head.StepType})
      .Value(length)
      .Blob(record, length);
  CRecordSet rs;
  return Query(self, sql, rs) && rs.FetchRow() && rs.GetUInt(0) == 1;
}

// Writes one composite row of kind `kind` for the record (the whole record as its blob). False
// when a call failed; `error` then holds the client's error number. A plain insert that meets an
// existing row writes no line: `duplicate` receives it.
bool WriteComposite(MYSQL* handle, const std::string& table, const VYK90::ChlTestIdS& chl,
                    uint32_t unitNuid, uint32_t testId, const uint8_t* record, uint32_t length,
                    uint8_t kind, unsigned& error, std::string& duplicate)
{
  constexpr const char* kOp = "CDovrel::SaveCompDataFromBackup";
  const VYK90::DfFixed9022 head = Head(record);
  const CompForm form = FormOf(kind);
  const char* text = nullptr;
  switch (form) {
    case CompForm::kSetUpdate:
      text =
          "insert into {} set mid_nuid=?, chltest_uid=?, test_datasn=?, unit_nuid=?, step_id=?, "
          "step_type=?, test_time=0, test_atime=0, test_len=?, test_data=?, data_type=?, "
          "update_time=now() ON DUPLICATE KEY UPDATE unit_nuid=?, step_id=?, step_type=?, "
          "test_time=0, test_atime=0, data_type=?, update_time=now();";
      break;
    case CompForm::kValuesUpdate:
      text =
          "insert into {}(mid_nuid, chltest_uid, test_datasn, unit_nuid, step_id, step_type, "
          "test_time, test_atime, test_len, test_data, data_type, update_time) VALUES(?, ?, ?, "
          "?, ?, ?, 0, 0, ?, ?, ?, now()) ON DUPLICATE KEY UPDATE test_datasn=?, step_id=?, "
          "step_type=?, test_time=0, test_atime=0, data_type=?, update_time=now();";
      break;
    case CompForm::kStatus:
    case CompForm::kValues:
      text =
          "insert into {}(mid_nuid, chltest_uid, test_datasn, unit_nuid, step_id, step_type, "
          "test_time, test_atime, test_len, test_data, data_type, update_time) VALUES(?, ?, ?, "
          "?, ?, ?, 0, 0, ?, ?, ?, now());";
      break;
    case CompForm::kNone: return true;
  }
  SqlStatement named(text);
  named.Name(table);
  BoundStatement sql(handle, kOp);
  sql.Value(chl.MidNuid)
      .Value(testId)
      .Value(head.DataSN)
      .Value(unitNuid)
      .Value(head.StepID)
      .Value(head.StepType)
      .Value(length)
      .Blob(record, length, MYSQL_TYPE_BLOB)
      .Value(kind);
  if (form == CompForm::kSetUpdate)
    sql.Value(unitNuid).Value(head.StepID).Value(head.StepType).Value(kind);
  else if (form == CompForm::kValuesUpdate)
    sql.Value(head.DataSN).Value(head.StepID).Value(head.StepType).Value(kind);
  sql.HoldLineOf(kErDupEntry);
  const bool ok = sql.Prepare(named.Template()) && sql.Execute();
  error = sql.Errno();
  duplicate = sql.TakeHeldLine();
  return ok;
}

}  // namespace

bool SaveDFFromBackup(DovrelContext& self, const ChlId& chl, uint32_t unitNuid, uint8_t phyChlId,
                      uint32_t testId, const uint8_t* data, uint32_t length, uint32_t recordLength,
                      uint32_t snMin, uint32_t snMax)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveDFFromBackup"))
    return false;
  constexpr const char* kOp = "CDovrel::SaveDFFromBackup";
  if (unitNuid == 0 || phyChlId == 0 || snMax < snMin || length == 0 || !data ||
      recordLength < kHeadSize) {
    Line(
        "%s: UnitNuid = 0x%08X, btPhyChlID = %d, DFSNMax = %d, DFSNMin = %d, DataLen = %d, "
        "RecordLen = %d, 数据指针地址(%08X) 错误",
        kOp, unitNuid, phyChlId, snMax, snMin, length, recordLength, Address(data));
    return false;
  }
  // The area holds whole records: a tail shorter than one record is a cut record, and storing
  // the whole ones before it would report a cut backup as restored.
  if (length % recordLength != 0) {
    Line("%s: DataLen = %d 不是记录长度 %d 的整数倍, 未保存任何记录", kOp, length, recordLength);
    return false;
  }
  const std::string table = DovrelQuery::ChlTable(chl, DovrelSchema::kDataDFBlob);
  if (!EnsureRestoreTable(self, DovrelSchema::kDataDFBlob, table))
    return false;
  uint32_t left = length / recordLength;
  SqlStatement named(
      "insert into {}(chltest_uid, test_datasn_min, test_datasn_max, test_len, "
      "test_record_count, test_data) values(?, ?, ?, ?, ?, ?);");
  named.Name(table);
  uint32_t stored = 0;
  unsigned failure = 0;
  bool ok = true;
  const uint8_t* at = data;
  // The serial numbers of the chunk of k records at `at`: its first and its last record's.
  auto range = [&](uint32_t k) {
    return std::pair{Head(at).DataSN, Head(at + size_t{k - 1} * recordLength).DataSN};
  };
  uint32_t k = left < kRecordsPerRow ? left : kRecordsPerRow;
  while (ok && left > 0) {
    std::string duplicate;
    {
      MainLock lock(self);
      BoundStatement sql(lock.Handle(), kOp);
      sql.HoldLineOf(kErDupEntry);
      ok = sql.Prepare(named.Template());
      while (ok && left > 0) {
        k = left < kRecordsPerRow ? left : kRecordsPerRow;
        const auto [firstSn, lastSn] = range(k);
        sql.ClearValues();
        sql.Value(testId)
            .Value(firstSn)
            .Value(lastSn)
            .Value(recordLength)
            .Value(k)
            .Blob(at, size_t{k} * recordLength, MYSQL_TYPE_MEDIUM_BLOB);
        ok = sql.Execute();
        if (!ok)
          break;
        at += size_t{k} * recordLength;
        left -= k;
        ++stored;
      }
      duplicate = sql.TakeHeldLine();
      failure = sql.Errno();
    }
    if (ok || duplicate.empty())
      break;
    // A chunk stored by an earlier restore of the same records (one that stopped part way, say)
    // stands as it is, and the chunks after it go on; one whose key holds other records fails
    // the call. The look runs once the statement is closed and the lock given back.
    const auto [firstSn, lastSn] = range(k);
    if (!HoldsChunk(self, table, testId, firstSn, lastSn, recordLength, k, at)) {
      Line("%s", duplicate.c_str());
      break;
    }
    ok = true;
    at += size_t{k} * recordLength;
    left -= k;
    ++stored;
  }
  if (ok)
    return true;
  const auto [firstSn, lastSn] = range(k);
  Line("%s: 表 %s, 测试ID: %u, 第 %u 块 (序号 %u - %u) 未保存, 之前 %u 块已保存", kOp,
       table.c_str(), testId, stored + 1, firstSn, lastSn, stored);
  NoteLost(self, failure);
  return false;
}

bool SaveCompDataFromBackup(DovrelContext& self, const ChlId& chl, uint32_t unitNuid,
                            uint8_t phyChlId, uint32_t testId, const uint8_t* data, uint32_t length,
                            uint32_t recordLength)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveCompDataFromBackup"))
    return false;
  constexpr const char* kOp = "CDovrel::SaveCompDataFromBackup";
  if (unitNuid == 0 || phyChlId == 0 || length == 0 || !data || recordLength < kHeadSize) {
    Line(
        "%s: UnitNuid = 0x%08X, btPhyChlID = %d, DataLen = %d, RecordLen = %d, "
        "数据指针地址(%08X) 错误",
        kOp, unitNuid, phyChlId, length, recordLength, Address(data));
    return false;
  }
  // As for the detail data: a tail shorter than one record is a cut record, and the backup is not
  // restored whole.
  if (length % recordLength != 0) {
    Line("%s: DataLen = %d 不是记录长度 %d 的整数倍, 未保存任何记录", kOp, length, recordLength);
    return false;
  }
  const std::string table = DovrelQuery::ChlTable(chl, DovrelSchema::kDataComprehensive);
  if (!EnsureRestoreTable(self, DovrelSchema::kDataComprehensive, table))
    return false;
  const uint32_t count = length / recordLength;
  uint32_t failed = 0;
  unsigned lost = 0;
  // Records whose plain insert met an existing row, with the failure's line.
  std::vector<std::pair<const uint8_t*, std::string>> met;
  {
    MainLock lock(self);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* record = data + size_t{i} * recordLength;
      const uint8_t kind = record[0];
      unsigned code = 0;
      std::string duplicate;
      bool ok = WriteComposite(lock.Handle(), table, chl, unitNuid, testId, record, recordLength,
                               kind, code, duplicate);
      if (ok && kind == 87)
        ok = WriteComposite(lock.Handle(), table, chl, unitNuid, testId, record, recordLength, 88,
                            code, duplicate);
      if (ok)
        continue;
      if (!duplicate.empty()) {
        met.emplace_back(record, std::move(duplicate));
        continue;
      }
      ++failed;
      if (IsConnectionLost(code)) {
        lost = code;
        Line("%s: 连接中断, 第 %u 条记录起未保存", kOp, i + 1);
        break;
      }
    }
  }
  if (lost)
    NoteLost(self, lost);
  // A row that holds its record already (a restore run again after one that stopped part way)
  // stands; one that holds another record fails the call. The look runs once the lock is given
  // back.
  for (const auto& [record, line] : met) {
    if (HoldsComposite(self, table, chl, unitNuid, testId, record, recordLength, record[0]))
      continue;
    Line("%s", line.c_str());
    ++failed;
  }
  return failed == 0;
}

}  // namespace DovrelStore
