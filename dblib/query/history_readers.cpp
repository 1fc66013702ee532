// The finished-test history (slots 128 and 129): the tests whose test-finished record lies in a
// time range, page by page, as 40-byte packed identities. The list is built anew on every call;
// a page is a slice of it from the caller's start index.
#include <algorithm>
#include <map>

#include "dblib/core/table_schema.h"
#include "dblib/query/device_tree_readers.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/finished_tests.h"
#include "dblib/query/table_names.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr char kHistoryNoTables[] = "%s: 获取通道综合信息表失败";
constexpr char kTextRoomTooSmall[] = "%s: 数据空间太小 %u";
constexpr int kHistoryPackFailed = 0x5000007;

// The comprehensive tables of the main channels of one device's middle machines (current and
// retired), each named with the channel's own device type; a table is listed once.
bool DeviceTables(DovrelContext& self, uint32_t midDevId, std::vector<std::string>& tables)
{
  SqlStatement sql(
      "select F.dev_id Dev_ID, F.mid_nuid Mid_Nuid, S.unit_nuid Unit_Nuid, S.unit_id Unit_ID, "
      "S.chl_phyid Phy_id, S.mid_type Mid_Type from (select {}.mid_nuid mid_nuid, "
      "{}.mid_dev_id dev_id from {} where {}.mid_dev_id = ?)F LEFT JOIN (select "
      "{}.mid_nuid mid_nuid, {}.unit_nuid unit_nuid, {}.unit_id unit_id, {}.chl_phyid "
      "chl_phyid, {}.mid_type mid_type from {} where {}.chl_type = 1)S ON F.mid_nuid = "
      "S.mid_nuid;");
  for (int i = 0; i < 4; ++i)
    sql.Name(DovrelSchema::kMid);
  for (int i = 0; i < 7; ++i)
    sql.Name(DovrelSchema::kChl);
  sql.Value(midDevId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeFinishedSqlFailed, kLogLineKey, sql.Template());
    return false;
  }
  for (MYSQL_ROW r = rs.FetchRow(); r; r = rs.NextRow()) {
    VYK90::ChlTestIdS chl;
    chl.MidDevID = static_cast<uint16_t>(rs.GetUInt(0));
    chl.MidNuid = static_cast<uint32_t>(rs.GetUInt(1));
    chl.UnitNuid = static_cast<uint32_t>(rs.GetUInt(2));
    chl.UnitID = static_cast<uint8_t>(rs.GetUInt(3));
    chl.PhyChlID = static_cast<uint8_t>(rs.GetUInt(4));
    chl.DevType = static_cast<uint8_t>(rs.GetUInt(5));
    std::string name = ChlTable(chl, DovrelSchema::kDataComprehensive);
    if (std::find(tables.begin(), tables.end(), name) == tables.end())
      tables.push_back(std::move(name));
  }
  return true;
}

// Slot 129's completion of a test from its test row: device id, row, column and times when the
// row is complete, else the device id of the call or of the middle machine. False when the test
// row's look-up lost the session (the test's completion is then not known).
bool CompleteFromTestRow(DovrelContext& self, const FinishedTest& t, uint32_t midDevId,
                         std::map<uint32_t, uint16_t>& devIds, VYK90::ChlTestRef& ref)
{
  VYK90::ChlTestIdS chl;
  chl.DevType = t.devType;
  chl.MidNuid = ref.chl.MidNuid;
  chl.UnitNuid = ref.chl.UnitNuid;
  chl.UnitID = ref.chl.UnitID;
  chl.PhyChlID = ref.chl.PhyChlID;
  bool complete = false;
  VYK90::TestInfo test{};
  if (!GetTest_OnlyTestInfo(self, chl, ref.test_id, 0, complete, test))
    return !SessionLost(self);
  if (complete) {
    ref.chl.MidDevID = static_cast<uint16_t>(test.mid_dev_id);
    ref.chl.ChlIDRow = test.chl_idrow;
    ref.chl.ChlIDCol = test.chl_idcol;
    ref.bgn_time = test.bgn_time;
    ref.end_time = test.end_time;
    return true;
  }
  if (midDevId != 0) {
    ref.chl.MidDevID = static_cast<uint16_t>(midDevId);
    return true;
  }
  auto [it, added] = devIds.emplace(ref.chl.MidNuid, uint16_t{0});
  if (added && !GetMidDevIdByNuid(self, it->second, ref.chl.MidNuid) && SessionLost(self))
    return false;
  ref.chl.MidDevID = it->second;
  return true;
}

// Steps 6 to 8: one page of the list from the caller's start index.
bool WritePage(const std::vector<VYK90::ChlTestRef>& tests, uint8_t* buf, uint32_t size,
               uint32_t& outLength, uint32_t& startIndex, bool& lastPage, const char* logName)
{
  constexpr uint32_t kRecord = VYK90::ChlTestRef::kPackedSize;
  if (!buf || size < kRecord) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTextRoomTooSmall, logName, size);
    outLength = 0;
    return false;
  }
  const uint64_t n = tests.size();
  uint64_t k = startIndex;
  uint64_t page = size / kRecord;
  if (k + page < n)
    lastPage = false;
  else
    page = k < n ? n - k : 0;
  uint32_t written = 0;
  std::string message;
  for (uint64_t i = 0; i < page; ++i, ++k) {
    startIndex = static_cast<uint32_t>(k);
    const uint32_t bytes = tests[k].Pack(buf + written, size - written, message);
    if (bytes == 0) {
      CLogFile::GetInstance().WriteCode(kHistoryPackFailed);
      return false;
    }
    written += bytes;
  }
  outLength = written;
  return true;
}

bool History(DovrelContext& self, uint64_t from, uint64_t to, bool byDevice, uint32_t midDevId,
             uint8_t* buf, uint32_t size, uint32_t& outLength, uint32_t& startIndex, bool& lastPage,
             const char* logName)
{
  lastPage = true;
  if (from == 0 || to == 0)
    return false;
  std::vector<std::string> tables;
  if (byDevice && midDevId != 0) {
    if (!DeviceTables(self, midDevId, tables))
      return false;
  } else if (!DovrelSchema::CTableNames(self.SplitTablePeriod())
                  .GetTablesName(self.GetDBConnect(), DovrelSchema::kDataComprehensive, 0, 0,
                                 tables)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kHistoryNoTables, logName);
    return false;
  }
  CChlRowCache rows(self.GetDBConnect());
  std::vector<FinishedTest> found;
  for (const std::string& table : tables)
    if (!ReadFinishedTests(self, table, from, to, logName, rows, found))
      return false;
  // A channel row lost with the session is no missing one: its tests would go out without their
  // unit id and auxiliary index.
  if (rows.SessionLost())
    return false;
  std::vector<VYK90::ChlTestRef> tests;
  tests.reserve(found.size());
  std::map<uint32_t, uint16_t> devIds;
  for (const FinishedTest& t : found) {
    VYK90::ChlTestRef ref = t.ref;
    if (byDevice && !CompleteFromTestRow(self, t, midDevId, devIds, ref)) {
      outLength = 0;
      return false;
    }
    tests.push_back(ref);
  }
  if (tests.empty()) {
    outLength = 0;
    return false;
  }
  return WritePage(tests, buf, size, outLength, startIndex, lastPage, logName);
}

}  // namespace

bool GetHistoryTestFinished(DovrelContext& self, uint64_t from, uint64_t to, uint8_t* buf,
                            uint32_t size, uint32_t& outLength, uint32_t& startIndex,
                            bool& lastPage)
{
  return History(self, from, to, false, 0, buf, size, outLength, startIndex, lastPage,
                 "CDovrel::GetHistoryTestFinished");
}

bool GetHistoryTestFinishedByDevID(DovrelContext& self, uint64_t from, uint64_t to,
                                   uint32_t midDevId, uint8_t* buf, uint32_t size,
                                   uint32_t& outLength, uint32_t& startIndex, bool& lastPage)
{
  return History(self, from, to, true, midDevId, buf, size, outLength, startIndex, lastPage,
                 "CDovrel::GetHistoryTestFinishedByDevID");
}

}  // namespace DovrelQuery
