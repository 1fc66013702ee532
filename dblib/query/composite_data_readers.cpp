// Comprehensive-data readers: records of one kind of a test as a list with their data blocks
// (slot 91), their data copied into a caller's buffer (slot 92) and their heads newest first
// (slot 93). Every value is bound; only whole records are written into a caller's buffer.
#include <cstring>
#include <limits>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr uint64_t kNewest = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kHeadSize = 40;
constexpr int kCodeBadRequest = 0x1000077;
constexpr int kCodeQueryFailed = 0x1000048;
constexpr const char* kCompositeDataLogName = "CDovrel::GetData_Composite";
constexpr const char* kLogNameDesc = "CDovrel::GetData_CompositeDesc";

// The checks of the three readers: the channel, then a non-zero key and kind.
bool CheckRequest(const VYK90::ChlTestIdS& chl, uint32_t testKey, uint32_t kind,
                  const char* logName)
{
  if (!CheckChl(chl, EChlCheck::kChannel, logName, "%s: 取通道数据失败, 通道号无效: %s"))
    return false;
  if (testKey == 0 || kind == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 取通道数据失败, %s, 测试编号: %u",
                                     logName, chl.ToStr().c_str(), testKey);
    return false;
  }
  return true;
}

// "select <columns> from <table> where mid_nuid=? and chltest_uid=? and data_type=?" + tail.
SqlStatement Select(const VYK90::ChlTestIdS& chl, const char* columns, uint32_t testKey,
                    uint32_t kind, const std::string& tail)
{
  SqlStatement sql(std::string("select ") + columns +
                   " from {} where mid_nuid=? and chltest_uid=? and data_type=?" + tail);
  sql.Name(ChlTable(chl, DovrelSchema::kDataComprehensive))
      .Value(chl.MidNuid)
      .Value(testKey)
      .Value(kind);
  return sql;
}

bool Run(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs)
{
  if (ExeSQL(self.GetDBConnect(), sql, rs))
    return true;
  CLogFile::GetInstance().WriteCodeEx(kCodeQueryFailed, kLogLineKey, sql.Template());
  return false;
}

// The head of a record from "test_datasn, step_id, step_type, test_time" at `first`.
void FillHead(VYK90::DfFixed9022& head, uint32_t kind, uint32_t testKey, const CRecordSet& rs,
              unsigned snCol, unsigned stepCol, unsigned timeCol)
{
  head.Kind = static_cast<uint8_t>(kind);
  head.StepID = static_cast<uint8_t>(rs.GetUInt(stepCol));
  head.StepType = static_cast<uint8_t>(rs.GetUInt(stepCol + 1));
  head.TestID = testKey;
  head.DataSN = static_cast<uint32_t>(rs.GetUInt(snCol));
  const uint64_t time = rs.GetUInt(timeCol);
  head.Words[0] = static_cast<uint32_t>(time / 1000000);
  head.Words[1] = static_cast<uint32_t>(time % 1000000 * 1000);
}

}  // namespace

bool GetData_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint64_t startSn,
                       uint32_t count, uint32_t kind, std::vector<VYK90::ChlPos>** out)
{
  if (!CheckRequest(chl, testKey, kind, kCompositeDataLogName))
    return false;
  if (count == 0 || !out) {
    CLogFile::GetInstance().WriteCode(kCodeBadRequest);
    return false;
  }
  SqlStatement sql =
      startSn == kNewest
          ? Select(chl, "test_datasn, step_id, step_type, test_time, test_len, test_data", testKey,
                   kind, " order by test_datasn desc limit 1;")
          : Select(chl, "test_datasn, step_id, step_type, test_time, test_len, test_data", testKey,
                   kind, " and test_datasn>=? order by test_datasn asc limit ?;");
  if (startSn != kNewest)
    sql.Value(startSn).Value(count);
  CRecordSet rs;
  if (!Run(self, sql, rs))
    return false;
  auto list = std::make_unique<std::vector<VYK90::ChlPos>>();
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::ChlPos& pos = list->emplace_back();
    FillHead(pos.fixed, kind, testKey, rs, 0, 1, 3);
    const uint64_t length = std::min<uint64_t>(rs.GetUInt(4), rs.GetLength(5));
    if (length == 0)
      continue;
    // Data longer than a block is cut to the block; ReleaseCompositeList gives the blocks back.
    auto* block = new VYK90::DFBlock;
    block->Clear();
    block->length = static_cast<uint16_t>(std::min<uint64_t>(length, VYK90::DFBlock::kDataSize));
    std::memcpy(block->data, rs.GetText(5), block->length);
    pos.block = block;
  }
  *out = list.release();
  return true;
}

bool GetData_Composite(DovrelContext& self, const ChlId& chl, uint32_t testKey, uint64_t startSn,
                       uint64_t size, uint32_t kind, uint8_t* buf, uint64_t& length,
                       uint64_t& lastSn)
{
  if (!CheckRequest(chl, testKey, kind, kCompositeDataLogName))
    return false;
  const uint64_t recordLength = length;
  if (!buf || size < kHeadSize || recordLength == 0 || recordLength > size) {
    CLogFile::GetInstance().WriteCode(kCodeBadRequest);
    return false;
  }
  const uint64_t limit = size / recordLength;
  SqlStatement sql =
      startSn == kNewest
          ? Select(chl, "test_datasn, test_data", testKey, kind,
                   " order by test_datasn desc limit 1;")
          : Select(chl, "test_datasn, test_data", testKey, kind,
                   startSn == 0 ? " and test_datasn>=? order by test_datasn asc limit ?;"
                                : " and test_datasn>? order by test_datasn asc limit ?;");
  if (startSn != kNewest)
    sql.Value(startSn).Value(limit);
  CRecordSet rs;
  if (!Run(self, sql, rs))
    return false;
  length = 0;
  lastSn = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row && length + recordLength <= size; row = rs.NextRow()) {
    // A stored value shorter than the record length is padded with zeros.
    const uint64_t have = std::min<uint64_t>(recordLength, rs.GetLength(1));
    std::memset(buf + length, 0, recordLength);
    if (have != 0)
      std::memcpy(buf + length, rs.GetText(1), have);
    length += recordLength;
    lastSn = rs.GetUInt(0);
  }
  return true;
}

bool GetData_CompositeDesc(DovrelContext& self, const ChlId& chl, uint32_t testKey,
                           uint64_t upperSn, uint64_t size, uint32_t kind, uint8_t* buf,
                           uint64_t& outLength, uint64_t& lastSn)
{
  if (!CheckRequest(chl, testKey, kind, kLogNameDesc))
    return false;
  if (!buf || size < kHeadSize) {
    CLogFile::GetInstance().WriteCode(kCodeBadRequest);
    return false;
  }
  constexpr const char* kColumns = "test_datasn, unit_nuid, step_id, step_type, test_time";
  SqlStatement sql =
      upperSn != 0 ? Select(chl, kColumns, testKey, kind,
                            " and test_datasn<? order by test_datasn desc limit ?;")
                   : Select(chl, kColumns, testKey, kind, " order by test_datasn desc limit 1;");
  if (upperSn != 0)
    sql.Value(upperSn).Value(size / kHeadSize);
  CRecordSet rs;
  if (!Run(self, sql, rs))
    return false;
  outLength = 0;
  lastSn = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row && outLength + kHeadSize <= size; row = rs.NextRow()) {
    // Only the head's named fields are written; its other bytes stay as the caller left them.
    VYK90::DfFixed9022 head;
    std::memcpy(&head, buf + outLength, sizeof head);
    FillHead(head, kind, testKey, rs, 0, 2, 4);
    std::memcpy(buf + outLength, &head, sizeof head);
    outLength += kHeadSize;
    lastSn = rs.GetUInt(0);
  }
  return true;
}

// The status rows keep the test id in chltest_uid and their unit in unit_nuid; the table has no
// unit id, channel or test id columns, and the per-unit table itself stands for the unit.
bool GetData_ChlStatus(DovrelContext& self, const ChlId& chl, uint32_t testId, uint8_t* buf,
                       uint32_t size, uint32_t& outLength)
{
  constexpr const char* kLogNameStatus = "CDovrel::GetData_ChlStatus";
  constexpr uint32_t kKindStatus = 108;
  outLength = 0;
  if (buf)
    std::memset(buf, 0, size);
  if (!CheckChl(chl, EChlCheck::kUnitAnyAux, kLogNameStatus,
                "%s: 取通道最近的测试信息失败, 主通道号无效: %s"))
    return false;
  if (!self.PassGate(DovrelGates::kGateStatusCode52, kLogNameStatus))
    return false;
  SqlStatement sql(
      "select test_datasn, step_id, step_type, test_time, test_atime from {} where unit_nuid=? "
      "and chltest_uid=? and data_type=? ;");
  sql.Name(ChlTable(chl, DovrelSchema::kDataComprehensive))
      .Value(chl.UnitNuid)
      .Value(testId)
      .Value(kKindStatus);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 失败, SQL: %s",
                                     kLogNameStatus, sql.Template().c_str());
    return false;
  }
  if (!rs.FetchRow())
    return true;
  if (!buf || size < kHeadSize)
    return false;
  VYK90::DfFixed9022 head{};
  FillHead(head, kKindStatus, testId, rs, 0, 1, 3);
  std::memcpy(buf, &head, sizeof head);
  outLength = kHeadSize;
  return true;
}

}  // namespace DovrelQuery
