// The condition searches (slots 104 and 105): every unit's test table is searched with the WHERE
// text of BuildCndSQL, the found tests are completed (slot 104), cut to the row limit, filtered by
// the barcode condition, and handed back as a container (104) or packed page by page (105).
#include <algorithm>
#include <cstring>

#include "common/conversions.h"
#include "records/byte_codec.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/cnd_sql.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/query/table_names.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeTestInfoFailed = 0x1000057;  // "获取测试信息失败"
constexpr int kLogTrace = 4;
constexpr uint32_t kPackScratch = 4096;

constexpr char kSelectFull[] =
    "SELECT mid_type, mid_dev_id, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, test_datasn, "
    "bgn_time, end_time, chl_idrow, chl_idcol, creator, batch, description, battery_model, "
    "filename, stepname FROM {}";
constexpr char kSelectLike[] =
    "SELECT mid_type, mid_dev_id, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, test_datasn, "
    "bgn_time, end_time, chl_idrow, chl_idcol, mid_dev_id, creator, batch, description FROM {}";

enum class EForm : uint8_t { kFull, kLike };

struct SearchRequest {
  const QueryCnd& cnd;
  EForm form;
  const char* logName;
};

uint32_t U32(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint32_t>(rs.GetUInt(col));
}

uint8_t U8(const CRecordSet& rs, unsigned col)
{
  return static_cast<uint8_t>(rs.GetUInt(col));
}

// Columns 0 to 11 of both select lists, into the identity and the test information.
void FillCommon(const CRecordSet& rs, QueryResult& r)
{
  VYK90::ChlTestIdS& c = r.m_ChlTestId;
  VYK90::TestInfo& t = r.m_TestInfo;
  c.DevType = t.mid_type = U8(rs, 0);
  c.MidDevID = static_cast<uint16_t>(rs.GetUInt(1));
  c.MidNuid = t.mid_nuid = U32(rs, 2);
  c.UnitNuid = t.unit_nuid = U32(rs, 3);
  c.UnitID = t.unit_id = U8(rs, 4);
  c.PhyChlID = t.chl_phyid = U8(rs, 5);
  t.test_id = U32(rs, 6);
  t.test_datasn = U32(rs, 7);
  t.bgn_time = rs.GetUInt(8);
  t.end_time = rs.GetUInt(9);
  c.ChlIDRow = t.chl_idrow = U8(rs, 10);
  c.ChlIDCol = t.chl_idcol = U8(rs, 11);
}

void FillRow(const CRecordSet& rs, EForm form, QueryResult& r)
{
  r.Clear();
  FillCommon(rs, r);
  VYK90::TestInfo& t = r.m_TestInfo;
  if (form == EForm::kLike) {
    t.mid_dev_id = U32(rs, 12);
    CopyColumnText(t.creator, rs, 13);
    CopyColumnText(t.batch, rs, 14);
    CopyColumnText(t.description, rs, 15);
    return;
  }
  t.mid_dev_id = U32(rs, 1);
  CopyColumnText(t.creator, rs, 12);
  CopyColumnText(t.batch, rs, 13);
  CopyColumnText(t.description, rs, 14);
  CopyColumnText(t.battery_model, rs, 15);
  CopyColumnText(t.filename, rs, 16);
  CopyColumnText(t.stepname, rs, 17);
}

// The end time of a test whose own row has none: its newest data row's. False when the read
// failed.
bool CompleteEndTime(DovrelContext& self, QueryResult& r)
{
  VYK90::TestInfo& t = r.m_TestInfo;
  SqlStatement sql(
      "select end_time, test_datasn from {} where chl_phyid=? and test_id=? and data_type=1 "
      "order by test_datasn desc limit 1;");
  sql.Name(ChlTable(r.m_ChlTestId, DovrelSchema::kTestInfo))
      .Value(uint32_t{t.chl_phyid})
      .Value(t.test_id);
  CRecordSet rs;
  const ETableRead read = ReadSearchTable(self, sql, rs);
  if (read == ETableRead::kRead && rs.FetchRow())
    t.end_time = rs.GetUInt(0);
  return read != ETableRead::kFailed;
}

// A running test's row may hold a later serial number and end time than the finished-test row.
// A unit without a running-test table has none; false when the read failed otherwise.
bool CompleteFromRunning(DovrelContext& self, QueryResult& r)
{
  VYK90::TestInfo& t = r.m_TestInfo;
  SqlStatement sql(
      "SELECT mid_dev_id, unit_id, chl_phyid, test_id, test_datasn, end_time FROM {} WHERE "
      "unit_nuid=? AND unit_id=? AND chl_phyid=? AND mid_nuid=? AND test_id=? AND (data_type=0) "
      "ORDER BY bgn_time DESC");
  sql.Name(ChlTable(r.m_ChlTestId, DovrelSchema::kTestInfoMemory))
      .Value(t.unit_nuid)
      .Value(uint32_t{t.unit_id})
      .Value(uint32_t{t.chl_phyid})
      .Value(t.mid_nuid)
      .Value(t.test_id);
  CRecordSet rs;
  if (const ETableRead read = ReadSearchTable(self, sql, rs); read != ETableRead::kRead)
    return read == ETableRead::kMissing;
  const uint32_t mainSn = t.test_datasn;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    if (U8(rs, 1) != t.unit_id || U8(rs, 2) != t.chl_phyid || U32(rs, 3) != t.test_id)
      continue;
    const uint64_t end = rs.GetUInt(5);
    if (U32(rs, 4) > mainSn) {
      t.test_datasn = U32(rs, 4);
      t.end_time = end;
    } else if (t.end_time == 0 && end != 0) {
      t.end_time = end;
    }
  }
  return true;
}

// False when a table's read failed: the tests found so far are not the whole answer. A table
// that is not there (dropped since it was listed) holds no tests.
bool SearchTables(DovrelContext& self, const SearchRequest& request,
                  const std::vector<std::string>& tables, const CndSql& where,
                  std::vector<QueryResult>& out)
{
  const bool limited = request.cnd.HasCnd(eCnd_RcrdCountLimit);
  const std::string templ = std::string(request.form == EForm::kFull ? kSelectFull : kSelectLike) +
                            where.text + (limited ? " LIMIT ?;" : ";");
  for (const std::string& table : tables) {
    SqlStatement sql(templ);
    sql.Name(table);
    where.Bind(sql);
    if (limited)
      sql.Value(request.cnd.m_RcrdCountLimit);
    CRecordSet rs;
    if (const ETableRead read = ReadSearchTable(self, sql, rs); read != ETableRead::kRead) {
      if (read == ETableRead::kFailed)
        return false;
      continue;
    }
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
      QueryResult r;
      FillRow(rs, request.form, r);
      if (request.form == EForm::kFull) {
        if (r.m_TestInfo.end_time == 0 && !CompleteEndTime(self, r))
          return false;
        if (!CompleteFromRunning(self, r))
          return false;
      }
      out.push_back(r);
    }
  }
  return true;
}

// Both passes: the full conditions, and, when they found nothing and no channel was asked for,
// the conditions without the text terms (logged, since it answers with tests of other texts).
bool FindTests(DovrelContext& self, const SearchRequest& request,
               const std::vector<std::string>& tables, std::vector<QueryResult>& out)
{
  if (!SearchTables(self, request, tables, BuildCndSQL(request.cnd, false), out))
    return false;
  if (!out.empty() || request.cnd.HasCnd(eCnd_ChlID))
    return true;
  const CndSql widened = BuildCndSQL(request.cnd, true);
  if (!SearchTables(self, request, tables, widened, out))
    return false;
  if (!out.empty())
    CLogFile::GetInstance().WriteLog(kLogTrace, kLogLineKey,
                                     "%s: 无匹配文本条件, 去掉文本条件后找到 %u 条",
                                     request.logName, static_cast<unsigned>(out.size()));
  return true;
}

void CutToLimit(std::vector<QueryResult>& results, uint32_t limit)
{
  if (results.size() <= limit)
    return;
  std::stable_sort(results.begin(), results.end(), [](const QueryResult& a, const QueryResult& b) {
    return a.m_TestInfo.bgn_time > b.m_TestInfo.bgn_time;
  });
  results.resize(limit);
}

// The barcode condition: one term per barcode, joined like the text conditions; the values are
// appended to `patterns` in placeholder order.
std::string BarcodeCondition(const SearchRequest& request, std::vector<std::string>& patterns)
{
  if (!request.cnd.HasCnd(eCnd_Barcode) || request.cnd.m_Barcodes.empty())
    return {};
  const char* joiner = request.cnd.HasCnd(eCnd_BlurCnd) ? " OR " : " AND ";
  std::string out;
  for (const std::string& b : request.cnd.m_Barcodes) {
    const std::string pattern = ContainsPattern(b);
    if (!out.empty())
      out += joiner;
    if (request.form == EForm::kFull) {
      out += "(barcode_index=0 AND " + ContainsTerm("barcode") + ")";
      patterns.push_back(pattern);
    } else {
      out += "(" + ContainsTerm("barcode_pallet") + " OR " + ContainsTerm("barcode") + ")";
      patterns.push_back(pattern);
      patterns.push_back(pattern);
    }
  }
  return out;
}

enum class EBarcodes : uint8_t { kRows, kNone, kFailed };

// Reads the barcodes of one result (the last row's texts stay). A period without a barcode table
// gives no rows.
EBarcodes ReadBarcodes(DovrelContext& self, const SearchRequest& request,
                       const std::string& condition, const std::vector<std::string>& patterns,
                       QueryResult& r)
{
  const VYK90::ChlTestIdS& c = r.m_ChlTestId;
  const std::string table =
      DovrelSchema::kBarcode +
      DovrelSchema::CTableNames(self.SplitTablePeriod()).FormatTimeSuffix(r.m_TestInfo.bgn_time);
  SqlStatement sql(
      "select barcode, barcode_pallet from {} where unit_nuid=? and chl_phyid=? and "
      "test_id=?" +
      (condition.empty() ? std::string() : " and (" + condition + ")") + ";");
  sql.Name(table).Value(c.UnitNuid).Value(uint32_t{c.PhyChlID}).Value(r.m_TestInfo.test_id);
  for (const std::string& p : patterns)
    sql.Text(p);
  CRecordSet rs;
  if (const ETableRead read = ReadSearchTable(self, sql, rs); read != ETableRead::kRead) {
    CLogFile& log = CLogFile::GetInstance();
    log.WriteCode(kCodeTestInfoFailed);
    const std::string cnd = "查询条件: " + request.cnd.ToStr();
    const std::string text = "SQL: " + sql.Template();
    log.WriteBuf(kLogError, kLogLineKey, cnd.c_str(), static_cast<int>(cnd.size()));
    log.WriteBuf(kLogError, kLogLineKey, text.c_str(), static_cast<int>(text.size()));
    return read == ETableRead::kMissing ? EBarcodes::kNone : EBarcodes::kFailed;
  }
  if (rs.RowCount() == 0)
    return EBarcodes::kNone;
  VYK90::ChlBarcodeS& b = r.m_Barcode;
  b.DevType = c.DevType;
  b.MidNuid = c.MidNuid;
  b.UnitNuid = c.UnitNuid;
  b.UnitID = c.UnitID;
  b.PhyChlID = c.PhyChlID;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    std::memset(b.Block, 0, sizeof b.Block);
    const unsigned long barcodeLen = std::min<unsigned long>(rs.GetLength(0), 32);
    const unsigned long palletLen = std::min<unsigned long>(rs.GetLength(1), 32);
    if (rs.GetText(0))
      std::memcpy(b.Block, rs.GetText(0), barcodeLen);
    if (rs.GetText(1))
      std::memcpy(b.Block + 32, rs.GetText(1), palletLen);
  }
  return EBarcodes::kRows;
}

// Reads every result's barcodes; with a barcode condition only the matching results stay (none
// when none matched). False when a read failed.
bool ApplyBarcodes(DovrelContext& self, const SearchRequest& request,
                   std::vector<QueryResult>& results)
{
  std::vector<std::string> patterns;
  const std::string condition = BarcodeCondition(request, patterns);
  std::vector<QueryResult> matching;
  for (QueryResult& r : results) {
    const EBarcodes read = ReadBarcodes(self, request, condition, patterns, r);
    if (read == EBarcodes::kFailed)
      return false;
    if (read == EBarcodes::kRows && !condition.empty())
      matching.push_back(r);
  }
  if (!condition.empty())
    results.swap(matching);
  return true;
}

// The whole search; false when the test tables could not be listed or a read failed.
bool Search(DovrelContext& self, const SearchRequest& request, std::vector<QueryResult>& results)
{
  std::vector<std::string> tables;
  if (!ListTables(self, DovrelSchema::kTestInfo, true, tables) ||
      !FindTests(self, request, tables, results))
    return false;
  const bool cut = request.cnd.HasCnd(eCnd_RcrdCountLimit) &&
                   (request.form == EForm::kLike || request.cnd.m_KeepAll == 0);
  if (cut)
    CutToLimit(results, request.cnd.m_RcrdCountLimit);
  return ApplyBarcodes(self, request, results);
}

}  // namespace

bool QueryTestByCnd(DovrelContext& self, const QueryCnd& conditions, std::vector<QueryResult>** out)
{
  std::vector<QueryResult> results;
  if (!Search(self, {conditions, EForm::kFull, "CDovrel::QueryTestByCnd"}, results))
    return false;
  if (!out)
    return true;
  *out = new std::vector<QueryResult>(std::move(results));
  return true;
}

bool QueryTestByCndLike(DovrelContext& self, const QueryCnd& conditions, uint8_t* buf,
                        uint64_t capacity, uint64_t& used, uint32_t first, bool& more)
{
  used = 0;
  more = false;
  if (!buf || capacity < kListHeadSize)
    return false;
  std::vector<QueryResult> results;
  if (!Search(self, {conditions, EForm::kLike, "CDovrel::QueryTestByCndLike"}, results))
    return false;
  std::vector<uint8_t> scratch(kPackScratch);
  uint64_t at = kListHeadSize;
  uint32_t next = static_cast<uint32_t>(results.size());
  for (size_t i = first; i < results.size(); ++i) {
    std::string error;
    const uint32_t n = results[i].Pack(scratch.data(), kPackScratch, error);
    if (n == 0)
      continue;
    if (at + n > capacity) {
      more = true;
      next = static_cast<uint32_t>(i);
      break;
    }
    std::memcpy(buf + at, scratch.data(), n);
    at += n;
  }
  VYK90::ByteWriter head(buf, kListHeadSize);
  head.WriteU32(next);
  used = at;
  return true;
}

}  // namespace DovrelQuery
