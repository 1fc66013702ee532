// Detail-data lengths, tables, pages and record sizes (slots 75, 76, 81, 82, 83, 48, 170, 171,
// 41).
#include <algorithm>
#include <cstring>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeDataLenTestId = 0x500001e;
constexpr int kCodeDataLenFailed = 0x1000040;
constexpr int kCodeNoTestRow = 0x100005d;
constexpr int kCodeNoTestRowChl = 0x100005e;
constexpr int kCodeDFTableFailed = 0x1000046;
constexpr int kCodeDFTestIdZero = 0x100005f;
constexpr int kCodeDFReadFailed = 0x1000042;
constexpr int kCodeDFStartNotAligned = 0x1000060;
constexpr int kCodeDFLengthShort = 0x1000061;
constexpr int kCodeDFLengthNotAligned = 0x100005e;

constexpr uint64_t kMaxSplit = 9999;
constexpr uint64_t kSerialWindow = 5000;
constexpr uint64_t kFirstRowSlack = 10;
constexpr uint32_t kFixedSize = sizeof(VYK90::DfFixed9022);

constexpr char kTextDataLenChl[] = "%s: 取通道数据长度失败, 通道号无效: %s";
constexpr char kTextDataChl[] = "%s: 取通道测试数据失败, 通道号无效: %s";
constexpr char kTextMainChl[] = "%s: 取通道测试信息失败, 主通道号无效: %s";

CLogFile& Log()
{
  return CLogFile::GetInstance();
}

// Data length of slots 75 and 76: `sql` selects test_datasn; the last row's value counts.
enum class ELenResult : uint8_t { kFailed, kNoRow, kFound };
ELenResult ReadDataSn(CDovrel& self, const SqlStatement& sql, uint32_t& dataSn)
{
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    Log().WriteCodeEx(kCodeDataLenFailed, kLogLineKey, sql.Template());
    return ELenResult::kFailed;
  }
  if (!rs.FetchRow())
    return ELenResult::kNoRow;
  do
    dataSn = static_cast<uint32_t>(rs.GetUInt(0));
  while (rs.NextRow());
  return ELenResult::kFound;
}

bool IsDefaultChl(const VYK90::ChlTestIdS& chl)
{
  return chl.DevType == 0 && chl.MidNuid == 0 && chl.UnitID == 0 && chl.PhyChlID == 0 &&
         chl.ChlIDAuxChlIndex == 0;
}

bool ListDFTables(CDovrel& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                  const SqlStatement& sql, const char* logName, std::vector<std::string>& names,
                  uint32_t& count)
{
  if (testId == 0 && !IsDefaultChl(chl)) {
    Log().WriteLog(kLogError, kLogLineKey, "%s: 通道: %s, 测试编号为: %d", logName,
                   chl.ToStr().c_str(), 0);
    return false;
  }
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    Log().WriteCodeEx(kCodeDFTableFailed, kLogLineKey, sql.Template());
    return false;
  }
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const uint64_t split = rs.GetUInt(0);
    if (split >= kMaxSplit) {
      Log().WriteLog(kLogError, kLogLineKey, "%s: 获取测试记录表失败, 当前表名: %s, 分表号: %d",
                     logName, BlobTable(chl, 0).c_str(), static_cast<int>(split));
      continue;
    }
    names.push_back(BlobTable(chl, split));
    ++count;
  }
  return true;
}

// The byte range of slot 83 in records.
struct PageRange {
  uint64_t wantedRecords = 0;
  uint64_t first = 0;  // first data serial number wanted
  uint64_t last = 0;   // last data serial number that may be copied
  uint64_t low = 0;    // range of the blob look-up
  uint64_t high = 0;
  uint32_t step = 1;
};

// Copies the records of one stored blob that the page wants. Returns false when a record cannot
// be read.
struct PageCursor {
  uint8_t* out = nullptr;
  uint64_t copied = 0;
  uint64_t lastCopied = 0;
  bool done = false;
};

bool CopyBlobRecords(const PageRange& range, uint32_t recLen, const uint8_t* data,
                     uint64_t dataLen, uint64_t storedCount, PageCursor& cur)
{
  if (recLen < kFixedSize)
    return false;
  // Only records whose bytes are really there are read.
  const uint64_t count = std::min<uint64_t>(storedCount, dataLen / recLen);
  for (uint64_t i = 0; i < count; i += range.step) {
    VYK90::st_NEWDFDATA_9022 rec;
    if (!rec.CopyFixed(data + i * recLen, recLen))
      return false;
    const uint64_t sn = rec.Fixed.DataSN;
    const bool inRange = sn >= range.first && sn <= range.last;
    if (inRange && sn <= cur.lastCopied)
      continue;
    if (inRange) {
      std::memcpy(cur.out, data + i * recLen, recLen);
      cur.out += recLen;
      cur.lastCopied = sn;
      ++cur.copied;
    }
    if (sn >= range.last || cur.copied >= range.wantedRecords) {
      cur.done = true;
      return true;
    }
  }
  return true;
}

}  // namespace

bool CDovrelReaders::GetDataLen_DF(CDovrel& self, const ChlId& chl, uint32_t testId,
                                   uint64_t& length)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDataLen_DF", kTextDataLenChl))
    return false;
  if (testId == 0) {
    Log().WriteCode(kCodeDataLenTestId);
    return false;
  }
  SqlStatement sql("select test_datasn from {} where chl_phyid=? and test_id=? and data_type=0;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  uint32_t dataSn = 0;
  switch (ReadDataSn(self, sql, dataSn)) {
  case ELenResult::kFailed:
    return false;
  case ELenResult::kNoRow:
    Log().WriteCodeEx(kCodeNoTestRow, kLogLineKey, sql.Template());
    length = 0;
    Log().WriteCodeEx(kCodeNoTestRowChl, kLogLineKey, chl.ToStr());
    return false;
  case ELenResult::kFound:
    break;
  }
  length = uint64_t{dataSn} * length;
  return true;
}

bool CDovrelReaders::GetDataLen_DF_memory(CDovrel& self, const ChlId& chl, uint32_t testId,
                                          uint64_t& length)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDataLen_DF_memory", kTextDataLenChl))
    return false;
  if (testId == 0) {
    Log().WriteCode(kCodeDataLenTestId);
    return false;
  }
  SqlStatement sql(
      "select test_datasn from {} where chl_phyid=? and test_id=? order by split_count asc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfoMemory))
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  uint32_t dataSn = 0;
  if (ReadDataSn(self, sql, dataSn) != ELenResult::kFound)
    return false;
  length = uint64_t{dataSn} * length;
  return true;
}

bool CDovrelReaders::GetData_DFTable(CDovrel& self, const ChlId& chl, uint32_t testId,
                                     std::vector<std::string>& names, uint32_t& count)
{
  SqlStatement sql("select split_count, test_datasn from {} where chl_phyid=? and test_id=? and "
                   "data_type=1 order by split_count asc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  return ListDFTables(self, chl, testId, sql, "CDovrel::GetData_DFTable", names, count);
}

bool CDovrelReaders::GetData_DFTable_memory(CDovrel& self, const ChlId& chl, uint32_t testId,
                                            std::vector<std::string>& names, uint32_t& count)
{
  SqlStatement sql("select split_count from {} where chl_phyid=? and test_id=? and "
                   "test_datasn!=0 and data_type=1 order by split_count asc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfoMemory))
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  return ListDFTables(self, chl, testId, sql, "CDovrel::GetData_DFTable_memory", names, count);
}

bool CDovrelReaders::GetData_DF(CDovrel& self, const ChlId& chl, uint32_t testId,
                                const std::vector<std::string>& tables, uint64_t startByte,
                                uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                                uint64_t& outLength, uint32_t /*unused9*/, uint32_t step)
{
  constexpr const char* kLogName = "CDovrel::GetData_DF";
  if (!CheckChl(chl, EChlCheck::kChannel, kLogName, kTextDataChl))
    return false;
  const int refusal = testId == 0                      ? kCodeDFTestIdZero
                      : recordLength == 0              ? kCodeDFLengthShort
                      : startByte % recordLength != 0  ? kCodeDFStartNotAligned
                      : wanted < recordLength          ? kCodeDFLengthShort
                      : wanted % recordLength != 0     ? kCodeDFLengthNotAligned
                                                       : 0;
  if (refusal != 0) {
    Log().WriteCode(refusal);
    return false;
  }
  PageRange range;
  range.step = step == 0 ? 1 : step;
  range.wantedRecords = wanted / recordLength;
  range.first = startByte / recordLength + 1;
  range.last = range.first + range.wantedRecords * range.step - 1;
  range.low = range.first > kSerialWindow ? range.first - kSerialWindow : 0;
  range.high = range.last + kSerialWindow;
  PageCursor cur;
  cur.out = buf;
  cur.lastCopied = range.first - 1;
  for (size_t t = 0; t < tables.size() && !cur.done; ++t) {
    const bool lastTable = t + 1 == tables.size();
    SqlStatement rows("select test_datasn_min, test_datasn_max, test_record_count from {} where "
                      "chltest_uid=? and test_datasn_min>=? and test_datasn_min<=? order by "
                      "test_datasn_min asc;");
    rows.Name(tables[t]).Value(testId).Value(range.low).Value(range.high);
    CRecordSet rs;
    if (!ExeSQL(self.GetDBConnect(), rows, rs)) {
      Log().WriteCode(kCodeDFReadFailed);
      return false;
    }
    bool kept = false;
    for (MYSQL_ROW row = rs.FetchRow(); row && !cur.done; row = rs.NextRow()) {
      const uint64_t min = rs.GetUInt(0);
      const uint64_t max = rs.GetUInt(1);
      if (max < range.first)
        continue;
      if (!lastTable && (min > range.last || min > range.first + kFirstRowSlack))
        continue;
      kept = true;
      SqlStatement blob("select test_data from {} where chltest_uid=? and test_datasn_min=? and "
                        "test_datasn_max=? limit 1;");
      blob.Name(tables[t]).Value(testId).Value(min).Value(max);
      CRecordSet data;
      if (!ExeSQL(self.GetDBConnect(), blob, data)) {
        Log().WriteCode(kCodeDFReadFailed);
        return false;
      }
      if (!data.FetchRow())
        continue;
      const auto* bytes = reinterpret_cast<const uint8_t*>(data.GetText(0));
      if (!bytes)
        continue;
      if (!CopyBlobRecords(range, recordLength, bytes, data.GetLength(0),
                           static_cast<uint32_t>(rs.GetUInt(2)), cur))
        return false;
    }
    if (kept)
      cur.done = true;
  }
  outLength = static_cast<uint64_t>(cur.out - buf);
  if (outLength > wanted) {
    Log().WriteLog(kLogError, kLogLineKey, "%s: 数据过长, 逻辑错误", kLogName);
    return false;
  }
  return true;
}

uint32_t CDovrelReaders::GetDFDataSize(CDovrel& self, const ChlId& chl, uint32_t testId,
                                       const char* table)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDFDataSize", kTextDataChl))
    return 0;
  if (testId == 0) {
    Log().WriteCode(kCodeDFTestIdZero);
    return 0;
  }
  SqlStatement sql("select test_len from {} where chltest_uid=? limit 1;");
  sql.Name(table ? table : "").Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    Log().WriteCode(kCodeDFReadFailed);
    return 0;
  }
  return rs.FetchRow() ? static_cast<uint32_t>(rs.GetUInt(0)) : 0;
}

bool CDovrelReaders::GetTest_DFDataLen(CDovrel& self, const ChlId& chl, uint32_t testId,
                                       uint32_t& recordLength)
{
  if (!CheckChl(chl, EChlCheck::kMain, "CDovrel::GetTest_DFDataLen", kTextMainChl))
    return false;
  recordLength = 0;
  SqlStatement sql("select split_count from {} where chl_phyid=? and data_type=1 and test_id=? "
                   "order by split_count desc limit 1;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  recordLength = GetDFDataSize(self, chl, testId, BlobTable(chl, rs.GetUInt(0)).c_str());
  return true;
}

uint32_t CDovrelReaders::GetOneDFDataSize(CDovrel& self, const ChlId& chl, uint32_t testId)
{
  if (!CheckChl(chl, EChlCheck::kMain, "CDovrel::GetOneDFDataSize", kTextMainChl))
    return 0;
  SqlStatement splits(
      "select split_count from {} where test_id=? and data_type=1 order by split_count;");
  splits.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), splits, rs) || !rs.FetchRow())
    return 0;
  SqlStatement len("select test_len, test_record_count from {} where chltest_uid=? limit 1;");
  len.Name(BlobTable(chl, rs.GetUInt(0))).Value(testId);
  CRecordSet lenRs;
  if (!ExeSQL(self.GetDBConnect(), len, lenRs) || !lenRs.FetchRow())
    return 0;
  return static_cast<uint32_t>(lenRs.GetUInt(0));
}

uint64_t CDovrelReaders::GetDFRealTotalSize(CDovrel& self, const ChlId& chl, uint32_t testId,
                                            uint32_t maxDataSn, uint64_t endTime)
{
  if (!CheckChl(chl, EChlCheck::kMain, "CDovrel::GetDFRealTotalSize", kTextMainChl))
    return 0;
  SqlStatement splits("select split_count from {} where test_id=? and data_type=1 and "
                      "test_datasn<=? and end_time<=? order by split_count;");
  splits.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(testId).Value(maxDataSn).Value(endTime);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), splits, rs))
    return 0;
  uint64_t total = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    SqlStatement blobs("select test_len, test_record_count from {} where chltest_uid=? and "
                       "test_datasn_max<=?;");
    blobs.Name(BlobTable(chl, rs.GetUInt(0))).Value(testId).Value(maxDataSn);
    CRecordSet b;
    if (!ExeSQL(self.GetDBConnect(), blobs, b))
      continue;
    for (MYSQL_ROW r = b.FetchRow(); r; r = b.NextRow())
      total += uint64_t{static_cast<uint32_t>(b.GetUInt(0))} *
               uint64_t{static_cast<uint32_t>(b.GetUInt(1))};
  }
  return total;
}

}  // namespace DovrelQuery
