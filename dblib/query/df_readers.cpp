// Detail-data lengths, tables, pages and record sizes (slots 75, 76, 81, 82, 83, 48, 170, 171,
// 41).
#include <algorithm>
#include <cstring>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

// Message codes for the log. PageRefusal also returns some of them as its result, so none of those
// may be 0, which stands for a pass there.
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

// Split numbers from this value up are logged and skipped by ListDFTables, so 9998 is the highest
// one it accepts.
constexpr uint64_t kMaxSplit = 9999;
// How far the blob look-up reaches to both sides of the wanted serial numbers. A blob is found by
// its first number, which may lie well before the page; one that begins more than 5000 numbers
// before the page's first is not found.
constexpr uint64_t kSerialWindow = 5000;
constexpr uint64_t kFirstRowSlack = 10;
// The shortest record length that can be read: the fixed part is copied as raw bytes, so anything
// smaller would be read past its end.
constexpr uint32_t kFixedSize = sizeof(VYK90::DfFixed9022);
constexpr uint32_t kLastDataKindDF = 85;  // 'U': a channel's last detail record

// Format texts handed to CheckChl together with the caller's name. Each has two string slots, and
// a changed text must keep both.
constexpr char kTextDataLenChl[] = "%s: 取通道数据长度失败, 通道号无效: %s";
constexpr char kTextDataChl[] = "%s: 取通道测试数据失败, 通道号无效: %s";
constexpr char kTextMainChl[] = "%s: 取通道测试信息失败, 主通道号无效: %s";

// Data length of slots 75 and 76: `sql` selects test_datasn; the last row's value counts.
enum class ELenResult : uint8_t { kFailed, kNoRow, kFound };
// Keeps no row apart from a failed statement, since GetDataLen_DF zeroes its length only for the
// former. `dataSn` is written only when a row was found.
ELenResult ReadDataSn(DovrelContext& self, const SqlStatement& sql, uint32_t& dataSn)
{
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeDataLenFailed, kLogLineKey, sql.Template());
    return ELenResult::kFailed;
  }
  if (!rs.FetchRow())
    return ELenResult::kNoRow;
  // Each row overwrites the one before, so the order of the caller's statement decides which value
  // counts.
  do
    dataSn = static_cast<uint32_t>(rs.GetUInt(0));
  while (rs.NextRow());
  return ELenResult::kFound;
}

// True for a channel whose compared fields are all 0; UnitNuid is not looked at. ListDFTables lets
// such a channel through with test id 0.
bool IsDefaultChl(const VYK90::ChlTestIdS& chl)
{
  return chl.DevType == 0 && chl.MidNuid == 0 && chl.UnitID == 0 && chl.PhyChlID == 0 &&
         chl.ChlIDAuxChlIndex == 0;
}

// Turns the split numbers selected by `sql` into blob table names, in row order. The split number
// must be the first column. `names` and `count` are added to, not reset, so a caller starts with
// an empty list and 0. No rows is a success that adds nothing.
bool ListDFTables(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                  const SqlStatement& sql, const char* logName, std::vector<std::string>& names,
                  uint32_t& count)
{
  if (testId == 0 && !IsDefaultChl(chl)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 通道: %s, 测试编号为: %d",
                                     logName, chl.ToStr().c_str(), 0);
    return false;
  }
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeDFTableFailed, kLogLineKey, sql.Template());
    return false;
  }
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const uint64_t split = rs.GetUInt(0);
    // A split number out of range drops only its own table; the others are still listed.
    if (split >= kMaxSplit) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                       "%s: 获取测试记录表失败, 当前表名: %s, 分表号: %d", logName,
                                       BlobTable(chl, 0).c_str(), static_cast<int>(split));
      continue;
    }
    names.push_back(BlobTable(chl, split));
    ++count;
  }
  return true;
}

// The byte range of slot 83 in records.
struct PageRange {
  // The most records a page may copy. MakeRange gets it by dividing the wanted bytes by the record
  // length, so the copies never take more than those bytes of the output.
  uint64_t wantedRecords = 0;
  uint64_t first = 0;  // first data serial number wanted
  uint64_t last = 0;   // last data serial number that may be copied
  uint64_t low = 0;    // range of the blob look-up
  uint64_t high = 0;
  // Distance between the records looked at within a blob. It must not be 0, or the loop in
  // CopyBlobRecords would not advance; MakeRange turns 0 into 1.
  uint32_t step = 1;
  const char* logName = "";
  // Set only by GetData_DFByTime. It also changes how ReadPage looks for blobs and which of them
  // it keeps.
  bool byTime = false;  // slot 84: only records whose time lies in [from, to] are copied
  uint64_t from = 0;
  uint64_t to = 0;
};

// Copies the records of one stored blob that the page wants. Returns false when a record cannot
// be read.
struct PageCursor {
  uint8_t* out = nullptr;
  uint64_t copied = 0;
  // Starts at the page's first number minus 1, so that the first wanted record passes the check
  // against repeats.
  uint64_t lastCopied = 0;
  // Ends the walk over records, blobs and tables alike. CopyBlobRecords sets it when the page is
  // full or its end is reached, ReadPage when a table had blobs for the page.
  bool done = false;
};

// Walks one blob from its first record and appends what the page wants at `cur.out`. The cursor
// carries over from blob to blob, so the limit and the check against repeats hold for the whole
// page.
bool CopyBlobRecords(const PageRange& range, uint32_t recLen, const uint8_t* data, uint64_t dataLen,
                     uint64_t storedCount, PageCursor& cur)
{
  if (recLen < kFixedSize)
    return false;
  // Only records whose bytes are really there are read.
  const uint64_t count = std::min<uint64_t>(storedCount, dataLen / recLen);
  // The step counts from the blob's first record, not from the page's first number. With step 3, a
  // blob of 10 records is looked at in places 0, 3, 6 and 9.
  for (uint64_t i = 0; i < count; i += range.step) {
    VYK90::st_NEWDFDATA_9022 rec;
    if (!rec.CopyFixed(data + i * recLen, recLen))
      return false;
    const uint64_t sn = rec.Fixed.DataSN;
    const bool inRange = sn >= range.first && sn <= range.last;
    // A serial number at or below the last one copied is passed over, so blobs that overlap do not
    // put a record in the page twice and the page stays in rising order.
    if (inRange && sn <= cur.lastCopied)
      continue;
    const uint64_t time = rec.Fixed.Words[0];
    // Both ends of the time span count as inside. A record outside it uses up none of the wanted
    // count, and it also skips the end check below.
    if (range.byTime && (time < range.from || time > range.to))
      continue;
    if (inRange) {
      std::memcpy(cur.out, data + i * recLen, recLen);
      cur.out += recLen;
      cur.lastCopied = sn;
      ++cur.copied;
    }
    // Checked right after each copy, which keeps the output within the wanted bytes. For first 11,
    // last 15 and 5 wanted records, the walk ends at number 15, or earlier once 5 are copied.
    if (sn >= range.last || cur.copied >= range.wantedRecords) {
      cur.done = true;
      return true;
    }
  }
  return true;
}

// The blob rows of a table that a page looks at: min, max and record count of each.
struct BlobRow {
  uint64_t min = 0;
  uint64_t max = 0;
  uint32_t count = 0;
};

// Looks up blobs by their first serial number without fetching their data. Normally it takes those
// starting from `low` to `high`, in rising order as CopyBlobRecords needs them; with `firstAbove`
// it takes a single one starting at `low` or later, with no upper limit.
bool QueryBlobRows(DovrelContext& self, const std::string& table, uint32_t testId,
                   const PageRange& range, bool firstAbove, std::vector<BlobRow>& rows)
{
  SqlStatement sql(firstAbove ? "select test_datasn_min, test_datasn_max, test_record_count from "
                                "{} where chltest_uid=? and test_datasn_min>=? limit 1;"
                              : "select test_datasn_min, test_datasn_max, test_record_count from "
                                "{} where chltest_uid=? and test_datasn_min>=? and "
                                "test_datasn_min<=? order by test_datasn_min asc;");
  sql.Name(table).Value(testId).Value(range.low);
  // Only the statement with the upper limit has a third placeholder, so the number of values bound
  // must follow the same choice as the text.
  if (!firstAbove)
    sql.Value(range.high);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCode(kCodeDFReadFailed);
    return false;
  }
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
    rows.push_back({rs.GetUInt(0), rs.GetUInt(1), static_cast<uint32_t>(rs.GetUInt(2))});
  return true;
}

// Fetches one blob by the exact min and max that QueryBlobRows gave and copies its wanted records.
// False makes the whole page fail.
bool CopyBlob(DovrelContext& self, const std::string& table, uint32_t testId, const BlobRow& row,
              const PageRange& range, uint32_t recordLength, PageCursor& cur)
{
  SqlStatement sql(
      "select test_len, test_data from {} where chltest_uid=? and test_datasn_min=? and "
      "test_datasn_max=? limit 1;");
  sql.Name(table).Value(testId).Value(row.min).Value(row.max);
  CRecordSet data;
  if (!ExeSQL(self.GetDBConnect(), sql, data)) {
    CLogFile::GetInstance().WriteCode(kCodeDFReadFailed);
    return false;
  }
  // A row that is gone since the look-up adds nothing and does not fail the page.
  if (!data.FetchRow())
    return true;
  // A blob read with another record length, or one that lacks some of its records, would give a
  // page of cut records or with a gap that the caller takes for the stored run: the page is
  // refused instead.
  const uint64_t storedLength = data.GetUInt(0);
  const uint64_t bytes = data.GetText(1) ? data.GetLength(1) : 0;
  // Widened to 64 bits before multiplying, so a large count cannot wrap and pass the check. 50
  // records of 100 bytes need 5000 bytes; 4999 stored bytes refuse the page.
  const uint64_t needed = uint64_t{row.count} * recordLength;
  if (row.count > 0 && (storedLength != recordLength || bytes < needed)) {
    CLogFile::GetInstance().WriteLog(
        kLogError, kLogLineKey,
        "%s: 数据块无法按记录读取: %s, 测试编号: %u, 数据序号: %llu-%llu, 记录数: %u, 记录长度: "
        "%llu (所取 %u), 数据 %llu 字节",
        range.logName, table.c_str(), testId, static_cast<unsigned long long>(row.min),
        static_cast<unsigned long long>(row.max), row.count,
        static_cast<unsigned long long>(storedLength), recordLength,
        static_cast<unsigned long long>(bytes));
    return false;
  }
  return CopyBlobRecords(range, recordLength, reinterpret_cast<const uint8_t*>(data.GetText(1)),
                         bytes, row.count, cur);
}

// Slots 83 and 84: reads the page from the first table of the list that has blobs for it.
// `nextTable` (slot 84, 64 bytes) receives the name of the table tried after one without blobs.
bool ReadPage(DovrelContext& self, uint32_t testId, const std::vector<std::string>& tables,
              const PageRange& range, uint32_t recordLength, char* nextTable, PageCursor& cur)
{
  constexpr size_t kNameRoom = 64;
  for (size_t t = 0; t < tables.size() && !cur.done; ++t) {
    const bool lastTable = t + 1 == tables.size();
    std::vector<BlobRow> rows;
    if (!QueryBlobRows(self, tables[t], testId, range, false, rows))
      return false;
    // Only a page by time asks again without the upper limit. A blob found this way starts past
    // `high` and so past `last`: it gives no records, but it counts as kept and ends the search at
    // this table.
    if (rows.empty() && range.byTime && !QueryBlobRows(self, tables[t], testId, range, true, rows))
      return false;
    bool kept = false;
    for (const BlobRow& row : rows) {
      if (cur.done)
        break;
      // The look-up starts well before the page, so it also returns blobs that end before the
      // first wanted number.
      if (row.max < range.first)
        continue;
      // Without a time span, a table that is not the last gives only blobs starting at most 10
      // numbers after the page's first, since a later table may hold the page itself. For first 11
      // a blob starting at 21 is kept and one starting at 22 is not. In the last table there is
      // nothing left to try, and this limit is dropped.
      if (!range.byTime && !lastTable &&
          (row.min > range.last || row.min > range.first + kFirstRowSlack))
        continue;
      kept = true;
      if (!CopyBlob(self, tables[t], testId, row, range, recordLength, cur))
        return false;
    }
    // One kept blob settles the table, even if the page is not full, so a page never mixes records
    // of two tables.
    if (kept) {
      cur.done = true;
    } else if (nextTable && !lastTable) {
      // Written only when this table had nothing and another follows; otherwise the caller's
      // buffer keeps what it held. Names are cut to 63 characters to leave room for the closing
      // zero.
      const std::string& next = tables[t + 1];
      const size_t n = std::min(next.size(), kNameRoom - 1);
      std::memcpy(nextTable, next.data(), n);
      nextTable[n] = '\0';
    }
  }
  return true;
}

// The checks of slots 83 and 84 on the arguments; 0 when they pass, else the message code.
int PageRefusal(uint32_t testId, uint64_t startByte, uint64_t wanted, uint32_t recordLength)
{
  // The order matters: the zero check on the record length must come before the two remainders,
  // which would divide by it. With records of 100 bytes, a start of 250 is not aligned, a wanted
  // length of 50 is too short, and one of 250 is not a whole number of records.
  return testId == 0                     ? kCodeDFTestIdZero
         : recordLength == 0             ? kCodeDFLengthShort
         : startByte % recordLength != 0 ? kCodeDFStartNotAligned
         : wanted < recordLength         ? kCodeDFLengthShort
         : wanted % recordLength != 0    ? kCodeDFLengthNotAligned
                                         : 0;
}

// Turns bytes into serial numbers, which count from 1. Start 1000, wanted 500, record length 100
// and step 2 give 5 records, first 11, last 11 + 5 * 2 - 1 = 20, low 0 and high 5020. The
// arguments must have passed PageRefusal, since the record length divides here.
PageRange MakeRange(uint64_t startByte, uint64_t wanted, uint32_t recordLength, uint32_t step)
{
  PageRange range;
  range.step = step == 0 ? 1 : step;
  range.wantedRecords = wanted / recordLength;
  range.first = startByte / recordLength + 1;
  range.last = range.first + range.wantedRecords * range.step - 1;
  // Held at 0 because the subtraction is unsigned and would wrap for a page near the start.
  range.low = range.first > kSerialWindow ? range.first - kSerialWindow : 0;
  range.high = range.last + kSerialWindow;
  return range;
}

}  // namespace

// `length` goes in as the length of one record and comes back as the length of all: 200 records of
// 100 bytes give 20000. It becomes 0 when the test has no row, and is left as it was on any other
// failure.
bool GetDataLen_DF(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t& length)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDataLen_DF", kTextDataLenChl))
    return false;
  if (testId == 0) {
    CLogFile::GetInstance().WriteCode(kCodeDataLenTestId);
    return false;
  }
  SqlStatement sql("select test_datasn from {} where chl_phyid=? and test_id=? and data_type=0;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  uint32_t dataSn = 0;
  switch (ReadDataSn(self, sql, dataSn)) {
    case ELenResult::kFailed: return false;
    case ELenResult::kNoRow:
      CLogFile::GetInstance().WriteCodeEx(kCodeNoTestRow, kLogLineKey, sql.Template());
      length = 0;
      CLogFile::GetInstance().WriteCodeEx(kCodeNoTestRowChl, kLogLineKey, chl.ToStr());
      return false;
    case ELenResult::kFound: break;
  }
  length = uint64_t{dataSn} * length;
  return true;
}

// The same sum as GetDataLen_DF over the memory table, without a filter on data_type. Rows come in
// rising split order, so the highest split's value counts. No row returns false here with `length`
// unchanged, not 0.
bool GetDataLen_DF_memory(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t& length)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDataLen_DF_memory", kTextDataLenChl))
    return false;
  if (testId == 0) {
    CLogFile::GetInstance().WriteCode(kCodeDataLenTestId);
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

// Lists the tables in rising split order, which ReadPage relies on when it treats the last name as
// the last place to look.
bool GetData_DFTable(DovrelContext& self, const ChlId& chl, uint32_t testId,
                     std::vector<std::string>& names, uint32_t& count)
{
  SqlStatement sql(
      "select split_count, test_datasn from {} where chl_phyid=? and test_id=? and "
      "data_type=1 order by split_count asc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  return ListDFTables(self, chl, testId, sql, "CDovrel::GetData_DFTable", names, count);
}

// Unlike GetData_DFTable, this leaves out splits whose test_datasn is 0.
bool GetData_DFTable_memory(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            std::vector<std::string>& names, uint32_t& count)
{
  SqlStatement sql(
      "select split_count from {} where chl_phyid=? and test_id=? and "
      "test_datasn!=0 and data_type=1 order by split_count asc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfoMemory))
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  return ListDFTables(self, chl, testId, sql, "CDovrel::GetData_DFTable_memory", names, count);
}

// `buf` must have room for `wanted` bytes. On success `outLength` tells how much was filled, which
// may be less than wanted or 0; on failure it is untouched, though `buf` may already hold some
// records.
bool GetData_DF(DovrelContext& self, const ChlId& chl, uint32_t testId,
                const std::vector<std::string>& tables, uint64_t startByte, uint64_t wanted,
                uint32_t recordLength, uint8_t* buf, uint64_t& outLength, uint32_t /*unused9*/,
                uint32_t step)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetData_DF", kTextDataChl))
    return false;
  if (const int refusal = PageRefusal(testId, startByte, wanted, recordLength)) {
    CLogFile::GetInstance().WriteCode(refusal);
    return false;
  }
  PageRange range = MakeRange(startByte, wanted, recordLength, step);
  range.logName = "CDovrel::GetData_DF";
  // `first` is at least 1, so the subtraction cannot wrap.
  PageCursor cur{buf, 0, range.first - 1, false};
  if (!ReadPage(self, testId, tables, range, recordLength, nullptr, cur))
    return false;
  outLength = static_cast<uint64_t>(cur.out - buf);
  return true;
}

// Like GetData_DF, but records must also lie within `from` to `to`. The serial number range still
// applies: the time span only thins out the page, it does not move it.
bool GetData_DFByTime(DovrelContext& self, const ChlId& chl, uint32_t testId,
                      const std::vector<std::string>& tables, uint64_t startByte, uint64_t from,
                      uint64_t to, uint64_t wanted, uint32_t recordLength, uint8_t* buf,
                      uint64_t& outLength, char* nextTable, uint32_t step)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetData_DFByTime", kTextDataChl))
    return false;
  if (const int refusal = PageRefusal(testId, startByte, wanted, recordLength)) {
    CLogFile::GetInstance().WriteCode(refusal);
    return false;
  }
  PageRange range = MakeRange(startByte, wanted, recordLength, step);
  range.logName = "CDovrel::GetData_DFByTime";
  range.byTime = true;
  range.from = from;
  range.to = to;
  PageCursor cur{buf, 0, range.first - 1, false};
  if (!ReadPage(self, testId, tables, range, recordLength, nextTable, cur))
    return false;
  outLength = static_cast<uint64_t>(cur.out - buf);
  return true;
}

// Takes the record length from any one blob of the test in the table. 0 stands for a refusal, a
// failed statement and a missing blob alike, so a caller that must tell them apart has to check
// further, as GetTest_DFDataLen does.
uint32_t GetDFDataSize(DovrelContext& self, const ChlId& chl, uint32_t testId, const char* table)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetDFDataSize", kTextDataChl))
    return 0;
  if (testId == 0) {
    CLogFile::GetInstance().WriteCode(kCodeDFTestIdZero);
    return 0;
  }
  SqlStatement sql("select test_len from {} where chltest_uid=? limit 1;");
  sql.Name(table ? table : "").Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCode(kCodeDFReadFailed);
    return 0;
  }
  return rs.FetchRow() ? static_cast<uint32_t>(rs.GetUInt(0)) : 0;
}

// Asks the test's highest split for the record length. True may come with a length of 0, so
// callers must check the value before dividing by it.
bool GetTest_DFDataLen(DovrelContext& self, const ChlId& chl, uint32_t testId,
                       uint32_t& recordLength)
{
  if (!CheckChl(chl, EChlCheck::kMain, "CDovrel::GetTest_DFDataLen", kTextMainChl))
    return false;
  recordLength = 0;
  SqlStatement sql(
      "select split_count from {} where chl_phyid=? and data_type=1 and test_id=? "
      "order by split_count desc limit 1;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs) || !rs.FetchRow())
    return false;
  // The table name is a temporary that lives until the call returns, long enough for the pointer
  // passed here.
  recordLength = GetDFDataSize(self, chl, testId, BlobTable(chl, rs.GetUInt(0)).c_str());
  // A split table without the test's blobs gives 0; one whose read lost the session, no answer.
  return recordLength != 0 || !SessionLost(self);
}

// Looks at the lowest split, where GetTest_DFDataLen takes the highest, and finds the test by its
// id alone, without the channel number. 0 covers both failure and no blob.
uint32_t GetOneDFDataSize(DovrelContext& self, const ChlId& chl, uint32_t testId)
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

// Adds record length times record count over the blobs that end at or before `maxDataSn`. A blob
// that crosses the limit adds nothing, not a part: with a limit of 120, blobs 1-100 and 101-150
// count as 100 records. A split whose own test_datasn or end_time is past its limit is left out
// whole.
uint64_t GetDFRealTotalSize(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint32_t maxDataSn, uint64_t endTime)
{
  if (!CheckChl(chl, EChlCheck::kMain, "CDovrel::GetDFRealTotalSize", kTextMainChl))
    return 0;
  SqlStatement splits(
      "select split_count from {} where test_id=? and data_type=1 and "
      "test_datasn<=? and end_time<=? order by split_count;");
  splits.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(testId).Value(maxDataSn).Value(endTime);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), splits, rs))
    return 0;
  uint64_t total = 0;
  // The outer rows are still being walked while the inner statements run on the same connection,
  // so they must stay readable across those calls.
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    SqlStatement blobs(
        "select test_len, test_record_count from {} where chltest_uid=? and "
        "test_datasn_max<=?;");
    blobs.Name(BlobTable(chl, rs.GetUInt(0))).Value(testId).Value(maxDataSn);
    CRecordSet b;
    if (!ExeSQL(self.GetDBConnect(), blobs, b)) {
      // A table the server refuses adds nothing; a lost session leaves the total unknown.
      if (SessionLost(self))
        return 0;
      continue;
    }
    for (MYSQL_ROW r = b.FetchRow(); r; r = b.NextRow())
      total += uint64_t{static_cast<uint32_t>(b.GetUInt(0))} *
               uint64_t{static_cast<uint32_t>(b.GetUInt(1))};
  }
  return total;
}

// No stored row returns true with `record` unchanged, so the result alone does not tell whether
// anything was found.
bool GetData_ChlLastDFDataFromSQL(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                  VYK90::DfFixed9022& record)
{
  SqlStatement sql(
      "select mid_nuid, unit_nuid, unit_id, chl_phyid, mid_type, test_id, "
      "test_datasn, test_len, test_data from {} where mid_nuid=? and unit_nuid=? and "
      "unit_id=? and chl_phyid=? and test_id=? and chl_idauxchlindex=? and "
      "data_type=?;");
  sql.Name(DovrelSchema::kChlLastDataDF)
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId)
      .Value(uint32_t{chl.ChlIDAuxChlIndex})
      .Value(kLastDataKindDF);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s, 执行 SQL 语句失败: %s",
                                     "CDovrel::GetData_ChlLastDFDataFromSQL",
                                     sql.Template().c_str());
    return false;
  }
  if (!rs.FetchRow())
    return true;
  // These two values remain only when the stored bytes are too few for a fixed part; otherwise the
  // copy below replaces the whole record.
  record.TestID = static_cast<uint32_t>(rs.GetUInt(5));
  record.DataSN = static_cast<uint32_t>(rs.GetUInt(6));
  // The stored record's own fixed part stands, read only from bytes that are there.
  const uint64_t stored = std::min<uint64_t>(rs.GetUInt(7), rs.GetLength(8));
  const auto* data = reinterpret_cast<const uint8_t*>(rs.GetText(8));
  if (data && stored >= kFixedSize)
    std::memcpy(&record, data, kFixedSize);
  return true;
}

// Takes the last record of the newest blob in each of the test's tables and keeps the one with the
// highest serial number. `record` takes part in the comparison, so the caller must set its DataSN
// beforehand: coming in with 150, it is passed over by 100 and replaced by 200. True with `record`
// unchanged is possible when the tables hold no blobs.
bool GetData_ChlLastDFDataFromDFBlob(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                     VYK90::DfFixed9022& record)
{
  if (!CheckChl(chl, EChlCheck::kChannel, "CDovrel::GetData_ChlLastDFDataFromDFBlob", kTextDataChl))
    return false;
  if (testId == 0) {
    CLogFile::GetInstance().WriteCode(kCodeDFTestIdZero);
    return false;
  }
  std::vector<std::string> names;
  uint32_t count = 0;
  if (!GetData_DFTable(self, chl, testId, names, count) &&
      !GetData_DFTable_memory(self, chl, testId, names, count))
    return false;
  if (count == 0)
    return false;
  for (const std::string& name : names) {
    // The newest blob of the table, with its records, in one statement.
    SqlStatement sql(
        "select test_datasn_min, test_datasn_max, test_record_count, test_len, "
        "test_data from {} where chltest_uid=? order by test_datasn_max desc "
        "limit 1;");
    sql.Name(name).Value(testId);
    CRecordSet rs;
    if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
      CLogFile::GetInstance().WriteCode(kCodeDFReadFailed);
      return false;
    }
    if (!rs.FetchRow())
      continue;
    const uint64_t records = rs.GetUInt(2);
    const uint64_t len = rs.GetUInt(3);
    const auto* data = reinterpret_cast<const uint8_t*>(rs.GetText(4));
    if (records == 0)
      continue;
    // Also keeps the division below from dividing by a length of 0.
    if (len < kFixedSize || !data)
      return false;
    // The last record whose bytes are really there.
    const uint64_t present = std::min<uint64_t>(records, rs.GetLength(4) / len);
    if (present == 0)
      return false;
    VYK90::st_NEWDFDATA_9022 last;
    if (!last.CopyFixed(data + (present - 1) * len, len))
      return false;
    // On equal serial numbers the later table in the list wins.
    if (last.Fixed.DataSN >= record.DataSN)
      record = last.Fixed;
  }
  return true;
}

}  // namespace DovrelQuery
