// Deletion of finished tests (slots 119 and 120): a test's detail-data rows, barcodes,
// auxiliary-channel map, moves, test-information rows and comprehensive records.
//
// Nothing runs in a transaction (the tables are MyISAM), so the steps run in an order that a
// retry of the same call completes: the rows through which the tests and their tables are found
// go last (the test-information rows after everything they name, the test-finished records in
// the comprehensive table at the very end). A deletion that stops returns false; its table list
// then ends with the table of the step that failed. Statements carry numbers and checked,
// backquoted table names only.
#include <algorithm>

#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/finished_tests.h"
#include "dblib/query/table_names.h"
#include "dblib/support/helpers.h"
#include "dblib/support/record_texts.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr char kTextNoTables[] = "%s: 获取通道综合信息表失败";
constexpr char kTextSqlFailed[] = "%s: 执行 SQL 失败 SQL: %s";
constexpr char kTextTruncateFailed[] = "%s: truncate表(%s)失败";
constexpr char kTextDropFailed[] = "%s: 删除表(%s)失败";
constexpr char kTextNoTestTable[] = "%s: 获取通道: %s 测试信息表失败";
constexpr char kTextNoUpdateTable[] = "%s: 获取通道: %s 测试信息Update表失败";
constexpr char kTextNoMemoryTable[] = "%s: 获取通道: %s 测试信息Memory表失败";
constexpr char kTextUnresolved[] = "%s: 测试无法定位到通道, 跳过, %s";
constexpr char kTextPlaceUnread[] = "%s: 读取测试所在通道失败, 不删除";
constexpr char kTextEndUnread[] = "%s: 读取测试结束时间失败, 不删除";
constexpr unsigned kErNoSuchTable = 1146;
constexpr uint8_t kMaxUnitId = 250;
constexpr uint8_t kMaxChl = 16;

// One test to delete, with the names of its three test-information tables.
struct DelTest {
  VYK90::ChlTestIdS chl;
  uint32_t testId = 0;
  uint64_t bgnTime = 0;
  bool bgnKnown = true;  // false: a test found by time whose begin time is no longer stored
  std::string testTable, updateTable, memoryTable;
};

struct DelRun {
  DovrelContext& self;
  const char* logName;
  bool byDelExe;
  std::vector<std::string>& list;
  DovrelSchema::CTableNames names;
};

bool IsValidIdentity(const VYK90::ChlIdentity& c)
{
  return VYK90::IsValidMidType(c.DevType) && c.MidNuid != 0 && c.UnitNuid != 0 && c.UnitID >= 1 &&
         c.UnitID <= kMaxUnitId && c.PhyChlID >= 1 && c.PhyChlID <= kMaxChl &&
         c.ChlIDAuxChlIndex == 0 && c.test_id != 0;
}

VYK90::ChlTestIdS Packed(const VYK90::ChlIdentity& c)
{
  VYK90::ChlTestIdS chl;
  c.ToPacked(reinterpret_cast<uint8_t*>(&chl));
  return chl;
}

std::string IdentityText(const VYK90::ChlTestIdS& chl, uint32_t testId, uint64_t bgnTime)
{
  VYK90::ChlTestRef ref{};
  ref.chl.MidDevID = chl.MidDevID;
  ref.chl.MidNuid = chl.MidNuid;
  ref.chl.UnitNuid = chl.UnitNuid;
  ref.chl.DevType = chl.DevType;
  ref.chl.UnitID = chl.UnitID;
  ref.chl.PhyChlID = chl.PhyChlID;
  ref.chl.ChlIDRow = chl.ChlIDRow;
  ref.chl.ChlIDCol = chl.ChlIDCol;
  ref.chl.ChlIDAuxChlIndex = chl.ChlIDAuxChlIndex;
  ref.test_id = testId;
  ref.bgn_time = bgnTime;
  std::string text;
  return ref.ToStr(text);
}

bool Exec(DelRun& run, const SqlStatement& sql)
{
  if (ExeSQLNoRs(run.self.GetDBConnect(), sql))
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextSqlFailed, run.logName,
                                   sql.Template().c_str());
  return false;
}

// count(*) of a table; false when the statement failed.
bool Count(DelRun& run, const std::string& table, uint64_t& count)
{
  SqlStatement sql("select count(*) from {};");
  sql.Name(table);
  CRecordSet rs;
  if (!ExeSQL(run.self.GetDBConnect(), sql, rs))
    return false;
  count = rs.FetchRow() ? rs.GetUInt(0) : 0;
  return true;
}

void Truncate(DelRun& run, const std::string& table, const char* failText)
{
  SqlStatement sql("truncate table {};");
  sql.Name(table);
  if (!ExeSQLNoRs(run.self.GetDBConnect(), sql))
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, failText, run.logName,
                                     sql.Template().c_str());
}

void SetTableNames(DelRun& run, DelTest& t)
{
  t.testTable = run.names.GetRealTableName(t.chl, DovrelSchema::kTestInfo, 0);
  t.updateTable = run.names.GetRealTableName(t.chl, DovrelSchema::kTestInfoBackUpdate, 0);
  t.memoryTable = run.names.GetRealTableName(t.chl, DovrelSchema::kTestInfoMemory, 0);
}

// A test found by time: device type and unit id from its channel row, then physical channel
// (when the table name had none) and begin time from its test row. False when the test cannot
// be placed on a channel; `unread` says that a statement failed on the way.
bool ResolveFoundTest(DelRun& run, CChlRowCache& rows, const FinishedTest& f, DelTest& t,
                      bool& unread)
{
  ChlRow row;
  if (!f.chlRowFound && !rows.Find(f.ref.chl.MidNuid, f.ref.chl.UnitNuid, 0, row))
    return false;
  t.chl.DevType = f.chlRowFound ? f.devType : row.devType;
  t.chl.MidNuid = f.ref.chl.MidNuid;
  t.chl.UnitNuid = f.ref.chl.UnitNuid;
  t.chl.UnitID = f.chlRowFound ? f.ref.chl.UnitID : row.unitId;
  t.chl.PhyChlID = f.ref.chl.PhyChlID;
  t.chl.ChlIDAuxChlIndex = f.ref.chl.ChlIDAuxChlIndex;
  t.testId = f.ref.test_id;
  SetTableNames(run, t);
  SqlStatement sql(t.chl.PhyChlID != 0
                       ? "select chl_phyid, bgn_time from {} where test_id=? and chl_phyid=? "
                         "order by data_type asc limit 1;"
                       : "select chl_phyid, bgn_time from {} where test_id=? order by data_type "
                         "asc limit 1;");
  sql.Name(t.testTable).Value(t.testId);
  if (t.chl.PhyChlID != 0)
    sql.Value(uint32_t{t.chl.PhyChlID});
  CRecordSet rs;
  const bool read = ExeSQL(run.self.GetDBConnect(), sql, rs);
  unread = unread || !read;
  const bool hasRow = read && rs.FetchRow();
  if (hasRow) {
    t.chl.PhyChlID = static_cast<uint8_t>(rs.GetUInt(0));
    t.bgnTime = rs.GetUInt(1);
  }
  t.bgnKnown = hasRow;
  return t.chl.PhyChlID != 0;
}

// The tests whose test-finished record lies in (from, to]; false when a table list or read
// failed.
bool TestsByTime(DelRun& run, uint64_t from, uint64_t to, std::vector<DelTest>& tests)
{
  std::vector<std::string> tables;
  if (!run.names.GetTablesName(run.self.GetDBConnect(), DovrelSchema::kDataComprehensive, 0, 0,
                               tables)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextNoTables, run.logName);
    return false;
  }
  to = std::min(to, kUnfinishedEnd);
  CChlRowCache rows(run.self.GetDBConnect());
  std::vector<FinishedTest> found;
  for (const std::string& table : tables)
    if (!ReadFinishedTests(run.self, table, from, to, run.logName, rows, found))
      return false;
  bool unread = false;
  for (const FinishedTest& f : found) {
    DelTest t;
    if (!ResolveFoundTest(run, rows, f, t, unread)) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextUnresolved, run.logName,
                                       IdentityText(t.chl, f.ref.test_id, 0).c_str());
      continue;
    }
    tests.push_back(std::move(t));
  }
  // A channel or test row that did not read is no missing one: a test skipped or placed without
  // its begin time would be reported deleted with its rows kept.
  if (unread || rows.ReadFailed()) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextPlaceUnread, run.logName);
    return false;
  }
  return true;
}

// The split tables of the test's detail data, from its data rows.
bool SplitTables(DelRun& run, const DelTest& t, std::vector<std::string>& splits)
{
  SqlStatement sql(
      "SELECT split_count FROM {} WHERE test_id = ? AND data_type = 1 GROUP BY split_count");
  sql.Name(t.testTable).Value(t.testId);
  CRecordSet rs;
  if (!ExeSQL(run.self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeFinishedSqlFailed, kLogLineKey, sql.Template());
    return false;
  }
  for (MYSQL_ROW r = rs.FetchRow(); r; r = rs.NextRow())
    splits.push_back(BlobTable(t.chl, rs.GetUInt(0)));
  return true;
}

bool DeleteDetailData(DelRun& run, const DelTest& t, const std::vector<std::string>& splits)
{
  for (const std::string& split : splits) {
    SqlStatement sql("delete from {} where chltest_uid=?;");
    sql.Name(split).Value(t.testId);
    if (!Exec(run, sql))
      return false;
    uint64_t count = 1;
    if (run.byDelExe && Count(run, split, count) && count == 0)
      Truncate(run, split, kTextTruncateFailed);
  }
  return true;
}

// Barcodes and auxiliary-channel map in the date-split tables of the test's begin time. Slot
// 119 skips them for a begin time of 0 and goes on after a failure.
bool DeleteBarcodesAndMap(DelRun& run, const DelTest& t)
{
  if (!t.bgnKnown || (run.byDelExe && t.bgnTime == 0))
    return true;
  const std::string suffix = run.names.FormatTimeSuffix(t.bgnTime);
  const uint32_t phy = t.chl.PhyChlID;
  run.list.push_back(DovrelSchema::kBarcode);
  SqlStatement barcodes("DELETE  FROM {} WHERE unit_nuid = ? AND chl_phyid = ? AND test_id = ?;");
  barcodes.Name(DovrelSchema::kBarcode + suffix).Value(t.chl.UnitNuid).Value(phy).Value(t.testId);
  if (!Exec(run, barcodes) && !run.byDelExe)
    return false;
  run.list.push_back(DovrelSchema::kChlMap);
  SqlStatement map(
      "DELETE  FROM {} WHERE mid_nuid = ? AND unit_nuid = ? AND chl_phyid = ? AND test_id = ?;");
  map.Name(DovrelSchema::kChlMap + suffix)
      .Value(t.chl.MidNuid)
      .Value(t.chl.UnitNuid)
      .Value(phy)
      .Value(t.testId);
  return Exec(run, map) || run.byDelExe;
}

bool DeleteMoves(DelRun& run, const DelTest& t)
{
  uint64_t count = 0;
  bool counted = false;
  unsigned failure = 0;
  if (CMainConnect* conn = run.self.GetDBConnect()) {
    // The failure's number is read in the hold that ran the statement.
    CAutoLock<TARVOX::CCriticalSection> hold(conn->GetLock());
    counted = Count(run, DovrelSchema::kChlMove, count);
    if (!counted)
      failure = conn->LastErrno();
  }
  // Without a move table there are no moves to delete; any other failure (a lost session) stops
  // the deletion before the rows that find the test again on a retry.
  if (!counted && failure == kErNoSuchTable)
    return true;
  run.list.push_back(DovrelSchema::kChlMove);
  if (!counted)
    return false;
  for (const char* side : {"src", "desc"}) {
    SqlStatement sql(std::string("DELETE  FROM {} WHERE ") + side + "_mid_nuid = ? AND " + side +
                     "_unit_nuid = ? AND " + side + "_chl_phyid = ? AND " + side + "_test_id = ?;");
    sql.Name(DovrelSchema::kChlMove)
        .Value(t.chl.MidNuid)
        .Value(t.chl.UnitNuid)
        .Value(uint32_t{t.chl.PhyChlID})
        .Value(t.testId);
    if (!Exec(run, sql))
      return false;
  }
  return true;
}

bool DeleteTestRows(DelRun& run, const DelTest& t, const std::string& table)
{
  if (table.empty())
    return true;
  SqlStatement sql("delete from {} where test_id=? and chl_phyid=?;");
  sql.Name(table).Value(t.testId).Value(uint32_t{t.chl.PhyChlID});
  return Exec(run, sql);
}

bool DeleteOneTest(DelRun& run, const DelTest& t)
{
  std::vector<std::string> splits;
  if (!SplitTables(run, t, splits))
    return false;
  run.list.insert(run.list.end(), splits.begin(), splits.end());
  if (!DeleteDetailData(run, t, splits) || !DeleteBarcodesAndMap(run, t) || !DeleteMoves(run, t))
    return false;
  if (!DeleteTestRows(run, t, t.updateTable) || !DeleteTestRows(run, t, t.memoryTable) ||
      !DeleteTestRows(run, t, t.testTable))
    return false;
  uint64_t left = 1;
  if (run.byDelExe && Count(run, t.testTable, left) && left == 0)
    for (const std::string& split : splits)
      Truncate(run, split, kTextDropFailed);
  const std::string comprehensive = ChlTable(t.chl, DovrelSchema::kDataComprehensive);
  run.list.push_back(comprehensive);
  SqlStatement sql("delete from {} where chltest_uid=?");
  sql.Name(comprehensive).Value(t.testId);
  return Exec(run, sql);
}

bool DelHistory(DovrelContext& self, uint64_t from, uint64_t to, const VYK90::ChlIdentity& chl,
                std::vector<std::string>** tables, bool byDelExe, const char* logName)
{
  const bool valid = IsValidIdentity(chl);
  const bool oneTest = byDelExe || from == 0 || to == 0;
  // The one test of an identity is deleted only when the identity names a test (slot 119 with
  // both times given, too): an id of 0 would match other rows.
  if (oneTest && !valid)
    return false;
  if (valid) {
    bool complete = false;
    uint32_t dataSn = 0;
    uint64_t endTime = 0;
    const bool read = GetTest_OnlyTestDataSN(self, Packed(chl), chl.test_id, chl.bgn_time,
                                             complete, dataSn, endTime);
    // The test to delete whose end time did not read may be running: it is not deleted on a
    // guess.
    if (!read && oneTest) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextEndUnread, logName);
      return false;
    }
    if (read && endTime >= kUnfinishedEnd)
      return false;
  }
  if (!tables)
    return false;
  auto* list = new std::vector<std::string>;
  *tables = list;
  DelRun run{self, logName, byDelExe, *list, DovrelSchema::CTableNames(self.SplitTablePeriod())};

  std::vector<DelTest> tests;
  if (oneTest) {
    DelTest t;
    t.chl = Packed(chl);
    t.testId = chl.test_id;
    t.bgnTime = chl.bgn_time;
    SetTableNames(run, t);
    const std::string text = IdentityText(t.chl, t.testId, t.bgnTime);
    for (const auto& [name, failText] :
         {std::pair{&t.testTable, kTextNoTestTable}, std::pair{&t.updateTable, kTextNoUpdateTable},
          std::pair{&t.memoryTable, kTextNoMemoryTable}}) {
      if (name->empty()) {
        CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, failText, logName, text.c_str());
        return false;
      }
      list->push_back(*name);
    }
    tests.push_back(std::move(t));
  } else {
    if (!TestsByTime(run, from, to, tests))
      return false;
    for (auto member : {&DelTest::testTable, &DelTest::updateTable, &DelTest::memoryTable})
      for (const DelTest& t : tests)
        if (!(t.*member).empty())
          list->push_back(t.*member);
  }
  for (const DelTest& t : tests)
    if (!DeleteOneTest(run, t))
      return false;
  return true;
}

}  // namespace

bool DelHistoryTestFinishedByDelExe(DovrelContext& self, uint64_t from, uint64_t to,
                                    const VYK90::ChlIdentity& chl,
                                    std::vector<std::string>** tables)
{
  return DelHistory(self, from, to, chl, tables, true, "CDovrel::DelHistoryTestFinishedByDelExe");
}

bool DelHistoryTestFinished(DovrelContext& self, uint64_t from, uint64_t to,
                            const VYK90::ChlIdentity& chl, std::vector<std::string>** tables)
{
  return DelHistory(self, from, to, chl, tables, false, "CDovrel::DelHistoryTestFinished");
}

}  // namespace DovrelQuery
