// The recent tests of a channel (slots 96, 97, 98).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "records/step_section.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/support/byte_block.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

// Finds a channel's newest or second-newest test by asking the running-test table and then the
// finished-test table, and merges both answers into one id, serial number and time span.
// RecentTest is the shared path for this; the found flag and the result travel from statement to
// statement in one RecentState, so the order of the two table reads matters. Two readers go
// further into the finished-test table: one checks the step data and image of a single test, the
// other walks back through up to 20 tests until one can be read. GetClientData weighs the newest
// test against a cached test id.
constexpr char kTextRecentChl[] = "%s: 取通道最近的测试信息失败, 主通道号无效: %s";
constexpr char kRecentSqlFailed[] = "%s: 执行 SQL 语句失败, SQL: %s";
// The comparison is strict: an image block of exactly 1,024 bytes does not count as an image, one
// of 1,025 does.
constexpr uint32_t kImageFlagAbove = 1024;

// Test id, serial number, start and end time of a channel's test in one test table.
struct RecentValues {
  // Zero stands for no test; LookUpRecent relies on these defaults when a table gives no row.
  uint32_t testId = 0;
  uint32_t dataSn = 0;
  uint64_t bgnTime = 0;
  uint64_t endTime = 0;
};

// State of one look-up: the found flag and the result, as the statements leave them.
struct RecentState {
  const char* logName = nullptr;
  bool found = false;
  bool result = false;
};

// Runs a statement of the look-up; false (with the log line, the found flag and the result
// cleared) when it failed.
bool RunRecent(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs, RecentState& state)
{
  if (ExeSQL(self.GetDBConnect(), sql, rs))
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kRecentSqlFailed, state.logName,
                                   sql.Template().c_str());
  // Clears what an earlier statement or table had set, so a late failure outweighs an earlier hit
  // unless a following statement finds a row again.
  state.found = false;
  state.result = false;
  return false;
}

// Statements 1 and 2 on one table: the test at `position` (0 newest, 1 the one before) and its
// newest data row.
void RecentFromTable(DovrelContext& self, const std::string& table, uint8_t phyChl,
                     uint32_t position, bool first, RecentState& state, RecentValues& v)
{
  // Rows come newest first, so position 1 needs two of them: the loop below steps over the newest
  // and stops on the one before. With a single row it runs out and v keeps its zeros.
  SqlStatement tests(position == 0 ? "select test_id, test_datasn, bgn_time, end_time from {} "
                                     "where chl_phyid=? and data_type=0 order by test_id desc "
                                     "limit 1;"
                                   : "select test_id, test_datasn, bgn_time, end_time from {} "
                                     "where chl_phyid=? and data_type=0 order by test_id desc "
                                     "limit 2;");
  tests.Name(table).Value(uint32_t{phyChl});
  CRecordSet rs;
  if (RunRecent(self, tests, rs, state)) {
    // For the first table it is enough that the statement ran: a channel with no running test is
    // still a successful look-up, with found left false.
    if (first)
      state.result = true;
    MYSQL_ROW row = rs.FetchRow();
    for (uint32_t i = 0; row && i < position; ++i)
      row = rs.NextRow();
    if (row) {
      v.testId = static_cast<uint32_t>(rs.GetUInt(0));
      v.dataSn = static_cast<uint32_t>(rs.GetUInt(1));
      v.bgnTime = rs.GetUInt(2);
      v.endTime = rs.GetUInt(3);
      state.found = true;
      state.result = true;
    }
  }
  // The newest data row replaces the serial number and end time taken from the test row, since
  // data rows carry the later values. In the test seed, finished test 7 has serial 150 in its test
  // row and 200 in its newest data row, so 200 is kept.
  SqlStatement data(
      "select test_datasn, end_time from {} where chl_phyid=? and data_type=1 and "
      "test_id=? order by test_datasn desc limit 1;");
  data.Name(table).Value(uint32_t{phyChl}).Value(v.testId);
  CRecordSet drs;
  if (!RunRecent(self, data, drs, state))
    return;
  if (drs.FetchRow()) {
    v.dataSn = static_cast<uint32_t>(drs.GetUInt(0));
    v.endTime = drs.GetUInt(1);
    state.found = true;
    state.result = true;
  } else {
    // Without data rows the test has no measured length: the end time falls back to the start
    // time, while the serial number of the test row stays. Seeded test 5 thus gives serial 90 and
    // an end equal to its start.
    v.endTime = v.bgnTime;
  }
}

// The look-up of slots 96 to 98 and the merge of the running-test and finished-test values.
RecentValues LookUpRecent(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t position,
                          RecentState& state)
{
  RecentValues r;
  RecentValues t;
  state.found = false;
  RecentFromTable(self, ChlTable(chl, DovrelSchema::kTestInfoMemory), chl.PhyChlID, position, true,
                  state, r);
  RecentFromTable(self, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID, position, false,
                  state, t);
  // When both tables name the same test and the running serial has caught up, the running serial
  // and end time are the fresher ones, but the start time still comes from the finished-test row.
  // With the seed, test 7 gives 5000 from the running table against 200, so the result is serial
  // 5000 with the running end time.
  if (t.testId == r.testId && r.dataSn >= t.dataSn)
    return {r.testId, r.dataSn, t.bgnTime, r.endTime};
  return t;
}

// Leaves the output arguments untouched when the channel check fails; after the check they are
// overwritten even if a statement failed, so callers must look at the result and at found before
// using them.
bool RecentTest(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t position,
                const char* logName, uint32_t& testId, uint32_t& dataSn, uint64_t& startTime,
                uint64_t& endTime, bool& found)
{
  if (!CheckChl(chl, EChlCheck::kMain, logName, kTextRecentChl))
    return false;
  RecentState state{logName};
  const RecentValues v = LookUpRecent(self, chl, position, state);
  testId = v.testId;
  dataSn = v.dataSn;
  startTime = v.bgnTime;
  endTime = v.endTime;
  found = state.found;
  return state.result;
}

}  // namespace

bool GetChlRecentTest(DovrelContext& self, const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                      uint64_t& startTime, uint64_t& endTime, bool& found)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode52, "CDovrel::GetChlRecentTest"))
    return false;
  return RecentTest(self, chl, 0, "CDovrel::GetChlRecentTest", testId, dataSn, startTime, endTime,
                    found);
}

bool GetChlRecentLast2Test(DovrelContext& self, const ChlId& chl, uint32_t& testId,
                           uint32_t& dataSn, uint64_t& startTime, uint64_t& endTime, bool& found)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode52, "CDovrel::GetChlRecentLast2Test"))
    return false;
  return RecentTest(self, chl, 1, "CDovrel::GetChlRecentLast2Test", testId, dataSn, startTime,
                    endTime, found);
}

// Takes the id of the second-newest test from RecentTest, then loads that test's step data and
// image from the finished-test table. Found means here that the step data decoded, not merely that
// a row exists, and hasImage that the image is above the size limit.
bool GetChlLast2TestImage(DovrelContext& self, const ChlId& chl, uint32_t& testId, uint32_t& dataSn,
                          uint64_t& startTime, uint64_t& endTime, bool& found, bool& hasImage)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode52, "CDovrel::GetChlLast2TestImage"))
    return false;
  constexpr const char* kLogName = "CDovrel::GetChlLast2TestImage";
  // A failed look-up alone does not end the call: as long as the channel id passes the check, the
  // statement below still runs with whatever id the look-up left.
  if (!RecentTest(self, chl, 1, kLogName, testId, dataSn, startTime, endTime, found) &&
      !PassChlCheck(chl, EChlCheck::kMain))
    return false;
  // RecentTest set found for its own look-up; it is reset because from here on it answers for the
  // step data.
  found = false;
  hasImage = false;
  // With test id 0 the statement has no id condition and takes the channel's newest finished test
  // instead. The number of placeholders differs, so the id is bound below under the same
  // condition.
  SqlStatement sql(testId != 0 ? "select step_excutedata, image_data from {} where chl_phyid=? "
                                 "and data_type=0 and test_id=? limit 1;"
                               : "select step_excutedata, image_data from {} where chl_phyid=? "
                                 "and data_type=0 order by test_id desc limit 1");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID});
  if (testId != 0)
    sql.Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kRecentSqlFailed, kLogName,
                                     sql.Template().c_str());
    return false;
  }
  if (!rs.FetchRow())
    return true;
  std::vector<uint8_t> buffer(kMaxStepBytes);
  VYK90::ByteBlock block;
  // The block works in the caller's buffer, which therefore has to outlive it. Step data and image
  // are read through the same block one after the other, so only the latest read is available.
  block.Attach(buffer.data(), kMaxStepBytes);
  const auto* steps = reinterpret_cast<const uint8_t*>(rs.GetText(0));
  if (!steps)
    return false;
  if (block.DecodeSteps(steps, rs.GetLength(0), kMaxStepBytes) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换工步数据失败", kLogName,
                                     chl.ToStr().c_str(), static_cast<int>(testId));
    return false;
  }
  found = true;
  // A missing image is normal and leaves hasImage false with a true result, whereas missing step
  // data above ends the call with false.
  const auto* image = reinterpret_cast<const uint8_t*>(rs.GetText(1));
  if (!image)
    return true;
  if (block.Read(image, rs.GetLength(1), kMaxStepBytes) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换执行镜像失败", kLogName,
                                     chl.ToStr().c_str(), static_cast<int>(testId));
    return false;
  }
  // The length is that of the image, because Read came after DecodeSteps on this block.
  hasImage = block.length > kImageFlagAbove;
  return true;
}

namespace {

// The order must match the select list in GetChlRecentLastCanContinueTest, as these values are
// used as column indexes.
enum ContinueCol : unsigned {
  kCId,
  kCDataSn,
  kCBgn,
  kCEnd,
  kCCreator,
  kCBatch,
  kCModel,
  kCDesc,
  kCFile,
  kCStepName,
  kCSteps,
  kCImage
};
constexpr uint32_t kContinueSkipRows = 8;

// Decodes the row's step data and reads its image into buffers of this call; false (logged) when
// either fails. `hasImage` is set for an image above 1,024 bytes.
bool CheckContinueRow(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, const char* logName,
                      bool& found, bool& hasImage)
{
  const auto testId = static_cast<int>(rs.GetUInt(kCId));
  std::vector<uint8_t> buffer(kMaxStepBytes);
  VYK90::ByteBlock block;
  block.Attach(buffer.data(), kMaxStepBytes);
  const auto* steps = reinterpret_cast<const uint8_t*>(rs.GetText(kCSteps));
  // Absent step data is accepted here; only data that is present and does not decode rejects the
  // row.
  if (steps && block.DecodeSteps(steps, rs.GetLength(kCSteps), kMaxStepBytes) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换工步数据失败", logName,
                                     chl.ToStr().c_str(), testId);
    return false;
  }
  // Set before the image is read, so a row whose image fails still leaves found true.
  found = true;
  const auto* image = reinterpret_cast<const uint8_t*>(rs.GetText(kCImage));
  if (!image)
    return true;
  if (block.Read(image, rs.GetLength(kCImage), kMaxStepBytes) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换执行镜像失败", logName,
                                     chl.ToStr().c_str(), testId);
    return false;
  }
  // Only ever raises the flag; the caller clears it once before its loop.
  if (block.length > kImageFlagAbove)
    hasImage = true;
  return true;
}

}  // namespace

// Walks the finished tests from the newest back and fills test from the first row that
// CheckContinueRow accepts. A null or zero time means no bound on that side; both bounds apply to
// the start time and are inclusive.
bool GetChlRecentLastCanContinueTest(DovrelContext& self, const ChlId& chl, VYK90::TestInfo& test,
                                     uint32_t lowestDataSn, const uint64_t* fromTime,
                                     const uint64_t* toTime, bool& found, bool& hasImage)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode52, "CDovrel::GetChlRecentLastCanContinueTest"))
    return false;
  constexpr const char* kLogName = "CDovrel::GetChlRecentLastCanContinueTest";
  if (!CheckChl(chl, EChlCheck::kMain, kLogName, kTextRecentChl))
    return false;
  found = false;
  hasImage = false;
  const uint64_t from = fromTime ? *fromTime : 0;
  const uint64_t to = toTime ? *toTime : 0;
  std::string text =
      "select test_id, test_datasn, bgn_time, end_time, creator, batch, "
      "battery_model, description, filename, stepname, step_excutedata, "
      "image_data from {} where chl_phyid=? and data_type=0";
  // The conditions are appended in the order in which the values are bound further down: channel,
  // from, to. Changing one side alone would bind a time to the wrong bound.
  if (from != 0)
    text += " and bgn_time>=?";
  if (to != 0)
    text += " and bgn_time<=?";
  text += " order by test_id desc limit 20;";
  SqlStatement sql(text);
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID});
  if (from != 0)
    sql.Value(from);
  if (to != 0)
    sql.Value(to);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kRecentSqlFailed, kLogName,
                                     sql.Template().c_str());
    return false;
  }
  bool result = true;
  const bool bounded = from != 0 || to != 0;
  uint32_t i = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow(), ++i) {
    if (i == 0 && !bounded)
      continue;  // without bounds the newest test is not a candidate
    // A low serial number rules a row out only among the first eight rows fetched, index 0 to 7;
    // from index 8 on the serial is no longer compared. Without bounds the skipped newest test
    // counts as index 0, so seven rows are compared. A row passed over here still sets found,
    // although test gets no id from it.
    if (static_cast<uint32_t>(rs.GetUInt(kCDataSn)) < lowestDataSn && i < kContinueSkipRows) {
      found = true;
      result = true;
      continue;
    }
    // The texts are copied before the row is checked, so a rejected row leaves its texts in test
    // until a later row overwrites them; the id, serial and times are written only for an accepted
    // row.
    CopyColumnText(test.creator, rs, kCCreator);
    CopyColumnText(test.batch, rs, kCBatch);
    CopyColumnText(test.battery_model, rs, kCModel);
    CopyColumnText(test.description, rs, kCDesc);
    CopyColumnText(test.filename, rs, kCFile);
    CopyColumnText(test.stepname, rs, kCStepName);
    if (!CheckContinueRow(rs, chl, kLogName, found, hasImage)) {
      // Remembers the failure but goes on to older rows; it stands only if no later row sets the
      // result again.
      result = false;
      continue;
    }
    test.test_id = static_cast<uint32_t>(rs.GetUInt(kCId));
    test.test_datasn = static_cast<uint32_t>(rs.GetUInt(kCDataSn));
    test.bgn_time = rs.GetUInt(kCBgn);
    test.end_time = rs.GetUInt(kCEnd);
    // A test was found: a newer row whose step data or image failed does not make that false.
    result = true;
    break;
  }
  return result;
}

// Returns the larger of the cached test id and the newest test id found in the database: cached 5
// and recent 7 give 7, cached 9 and recent 7 give 9. Zero is returned only when the gate refuses.
uint32_t GetClientData(DovrelContext& self, const ChlId& chl)
{
  if (!self.PassGate(DovrelGates::kGateServiceCode51, "CDovrel::GetClientData"))
    return 0;
  VYK90::ChlTestIdS found;
  uint32_t testId = self.CachedTestOf(chl, found);
  uint32_t recent = 0;
  uint32_t dataSn = 0;
  uint64_t bgn = 0;
  uint64_t end = 0;
  bool has = false;
  // A failed look-up, or one that found nothing, leaves the cached id in force.
  if (GetChlRecentTest(self, found, recent, dataSn, bgn, end, has) && has && recent > testId)
    testId = recent;
  // With neither a cached nor a stored test the answer is 1, which keeps it distinct from the 0 of
  // a refused gate.
  return testId ? testId : 1;
}

}  // namespace DovrelQuery
