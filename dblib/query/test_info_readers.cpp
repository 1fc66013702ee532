// Test information, channel list and barcodes of one test (slots 44, 47, 39, 54) and the tests of
// a channel (slots 51 to 53).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/conversions.h"
#include "records/barcode.h"
#include "records/chl_identities.h"
#include "records/step_section.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/device_tree_readers.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/record_texts.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr int kCodeTestInvalid = 0x05000016;
constexpr int kCodeAuxMapFailed = 0x01000025;
constexpr int kCodeRangeFailed = 0x01000026;
constexpr int kTestInfoPackFailed = 0x05000007;
constexpr int kCodeBarcodeFailed = 0x0100002A;
constexpr int kCodeBarcodePackFailed = 0x05000024;
// Width in bytes of one barcode slot; GetTest_Barcode places the second text at offset 32.
constexpr uint32_t kTestInfoBarcodeText = 32;

constexpr char kTestInfoMainChl[] = "%s: 取通道测试信息失败, 主通道号无效: %s";
constexpr char kTestInfoSqlFailed[] = "%s: 执行 SQL 语句失败, SQL: %s";

// Columns of the test row: the common ones, then the ones an operation adds.
constexpr char kColsOnlyDataSn[] =
    "test_id, startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
    "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, uploadserver";
// The order must match the Col enum, which reads by position. This list runs up to kSteps, so the
// forms that decode step data have to use it or the image list.
constexpr char kColsTestInfo[] =
    "test_id, startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
    "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, uploadserver, "
    "reset_step, test_result, ng_code, step_excutedata";
// Adds image_data as the last column, position kImage (20).
constexpr char kColsImage[] =
    "test_id, startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
    "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, uploadserver, "
    "reset_step, test_result, ng_code, step_excutedata, image_data";
// Ends at ng_code, so the kSteps position does not exist in its rows and must not be paired with a
// step block.
constexpr char kColsOnlyTestInfo[] =
    "test_id, startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
    "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, mid_type, uploadserver, "
    "reset_step, test_result, ng_code";
// Positions in the column lists above, counted from 0. The lists are prefixes of one another, so
// one enum serves them all; a new column has to go at the same place in each list that reaches
// that far.
enum Col : unsigned {
  kTestId,
  kFirstStep,
  kCreator,
  kBatch,
  kModel,
  kDescription,
  kFileName,
  kStepName,
  kBgnTime,
  kEndTime,
  kDataSn,
  kDevId,
  kRow,
  kCol,
  kDevType,
  kUpload,
  // Not read by FillTestRow, but the entry must stay, because it keeps kResult, kNgCode, kSteps
  // and kImage at their positions.
  kResetStep,
  kResult,
  kNgCode,
  kSteps,
  kImage
};

// Columns that a statement does not select read as 0 (the record of slot 44 is not returned).
void FillTestRow(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, VYK90::TestInfo& t)
{
  t.test_id = static_cast<uint32_t>(rs.GetUInt(kTestId));
  t.startfirstStepID = static_cast<uint32_t>(rs.GetUInt(kFirstStep));
  CopyColumnText(t.creator, rs, kCreator);
  CopyColumnText(t.batch, rs, kBatch);
  CopyColumnText(t.battery_model, rs, kModel);
  CopyColumnText(t.description, rs, kDescription);
  CopyColumnText(t.filename, rs, kFileName);
  CopyColumnText(t.stepname, rs, kStepName);
  t.bgn_time = rs.GetUInt(kBgnTime);
  t.end_time = rs.GetUInt(kEndTime);
  t.test_datasn = static_cast<uint32_t>(rs.GetUInt(kDataSn));
  t.mid_dev_id = static_cast<uint32_t>(rs.GetUInt(kDevId));
  t.chl_idrow = static_cast<uint8_t>(rs.GetUInt(kRow));
  t.chl_idcol = static_cast<uint8_t>(rs.GetUInt(kCol));
  t.mid_type = static_cast<uint8_t>(rs.GetUInt(kDevType));
  t.uploadserver = static_cast<uint8_t>(rs.GetUInt(kUpload));
  t.test_result = static_cast<uint8_t>(rs.GetUInt(kResult));
  t.ng_code = static_cast<uint32_t>(rs.GetUInt(kNgCode));
  // The identity comes from the caller's channel and not from the row; the column lists do not
  // select these four fields.
  t.mid_nuid = chl.MidNuid;
  t.unit_nuid = chl.UnitNuid;
  t.unit_id = chl.UnitID;
  t.chl_phyid = chl.PhyChlID;
}

// Builds the query for one test row (data_type 0). A test id of 0 means the newest test: the id
// condition gives way to descending order with a limit of 1.
SqlStatement TestRowStatement(const char* cols, const std::string& table, uint8_t phyChl,
                              uint32_t testId)
{
  std::string text = std::string("select ") + cols + " from {} where chl_phyid=? and data_type=0" +
                     (testId != 0 ? " and test_id=? limit 1;" : " order by test_id desc limit 1");
  SqlStatement sql(text);
  // Values are bound in the order of the question marks; the second one exists only for a non-zero
  // test id, hence the matching condition below.
  sql.Name(table).Value(uint32_t{phyChl});
  if (testId != 0)
    sql.Value(testId);
  return sql;
}

// The test-row look-up: statement A on the finished-test table into `test` (A's record set stays
// in `rowA` for the caller's step data), then B on the running-test table. False when either
// statement failed; `found` tells whether A returned a row.
bool LookUpTestRow(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                   const char* cols, const char* logName, VYK90::TestInfo& test, CRecordSet& rowA,
                   bool& found)
{
  const SqlStatement a =
      TestRowStatement(cols, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID, testId);
  // Selects just three columns, read below by plain index 0, 1 and 2 and not through the Col enum.
  const SqlStatement b =
      TestRowStatement("test_id, test_datasn, end_time",
                       ChlTable(chl, DovrelSchema::kTestInfoMemory), chl.PhyChlID, testId);
  CRecordSet rowB;
  if (!ExeSQL(self.GetDBConnect(), a, rowA) || !ExeSQL(self.GetDBConnect(), b, rowB)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTestInfoSqlFailed, logName,
                                     a.Template().c_str());
    return false;
  }
  // A missing row is no failure: the method returns true with `found` false, and the record stays
  // as the caller passed it.
  found = rowA.FetchRow() != nullptr;
  if (!found)
    return true;
  FillTestRow(rowA, chl, test);
  // The running-test row counts only when it belongs to the same test, since for test id 0 each
  // table is asked for its own newest test, and when its serial number is higher. With 5000 in the
  // finished table and 5200 in the running one, 5200 and its end time are taken; at equal numbers
  // the finished row stays.
  if (rowB.FetchRow() && static_cast<uint32_t>(rowB.GetUInt(0)) == test.test_id &&
      static_cast<uint32_t>(rowB.GetUInt(1)) > test.test_datasn) {
    test.test_datasn = static_cast<uint32_t>(rowB.GetUInt(1));
    test.end_time = rowB.GetUInt(2);
  }
  return true;
}

// Sets the flag or leaves it alone and never clears it, so callers set it to false beforehand. An
// incomplete record is written to the log but does not make the read fail.
void SetCompleteFlag(const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test, const char* logName,
                     bool& complete)
{
  if (VYK90::IsComplete(test)) {
    complete = true;
    return;
  }
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 通道: %s, 错误: %s", logName,
                                   chl.ToStr().c_str(), "");
  std::string text;
  VYK90::TestInfoToStr(test, text);
  CLogFile::GetInstance().WriteBuf(kLogError, kLogLineKey, text.c_str(),
                                   static_cast<int>(text.size()));
}

// The newest data row of the test in one test table. False when the statement failed.
bool NewestDataRow(DovrelContext& self, const std::string& table, uint8_t phyChl, uint32_t testId,
                   bool& found, uint64_t& endTime, uint32_t& dataSn)
{
  // Data rows have data_type 1, unlike the test row with 0. The highest serial number marks the
  // newest.
  SqlStatement sql(
      "select end_time, test_datasn from {} where chl_phyid=? and test_id=? and "
      "data_type=1 order by test_datasn desc limit 1;");
  sql.Name(table).Value(uint32_t{phyChl}).Value(testId);
  CRecordSet rs;
  // On failure the three outputs are untouched, so callers must initialise them.
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  found = rs.FetchRow() != nullptr;
  if (found) {
    endTime = rs.GetUInt(0);
    dataSn = static_cast<uint32_t>(rs.GetUInt(1));
  }
  return true;
}

// The data-row look-up (statements D and E). The test id is the caller's, or the found row's
// when the caller asked for the newest test. `noRowGivesStart`: without a data row in the
// finished-test table the end time becomes the start time and the serial number 0. A statement
// that fails leaves the test row's values; false only when it lost the session (the newest
// serial number is then not known).
bool LookUpDataRows(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                    bool noRowGivesStart, VYK90::TestInfo& test)
{
  // With test id 0 the data rows must belong to the test that was just found, not to whichever
  // test has the newest data.
  const uint32_t id = testId != 0 ? testId : test.test_id;
  bool foundD = false;
  bool foundE = false;
  uint64_t endD = 0;
  uint64_t endE = 0;
  uint32_t snD = 0;
  uint32_t snE = 0;
  // The second query is not sent when the first fails. After either failure none of the results is
  // used, so the record keeps what the test row gave.
  if (!NewestDataRow(self, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID, id, foundD, endD,
                     snD) ||
      !NewestDataRow(self, ChlTable(chl, DovrelSchema::kTestInfoMemory), chl.PhyChlID, id, foundE,
                     endE, snE))
    return !SessionLost(self);
  // The finished-test table decides: without a data row there, a row found in the running-test
  // table is ignored as well.
  if (!foundD) {
    if (noRowGivesStart) {
      // Shows a test without data as having no duration. Callers that pass false keep the end time
      // and serial number of the test row.
      test.end_time = test.bgn_time;
      test.test_datasn = 0;
    }
    return true;
  }
  // Replaces what LookUpTestRow put there, including values merged from the running-test row, so
  // the comparison with the running table is made again below.
  test.end_time = endD;
  test.test_datasn = snD;
  if (foundE && snE > snD) {
    test.end_time = endE;
    test.test_datasn = snE;
  }
  return true;
}

// Step data of the seven-argument form: the caller's block receives the stored step bytes. False
// when the row has no steps, when they do not decode (a block without a buffer cannot take them,
// so it fails every row that has steps) or do not unpack.
bool ReadStepData(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, uint32_t testId,
                  const char* logName, VYK90::TestInfo& test, VYK90::ByteBlock& steps)
{
  const auto* stored = reinterpret_cast<const uint8_t*>(rs.GetText(kSteps));
  if (!stored)
    return false;
  // Limits decoding to the smaller of the caller's capacity and kMaxStepBytes.
  const uint32_t cap = std::min(steps.capacity, kMaxStepBytes);
  // The buffer is tested first, so DecodeSteps is not called on a block without one; both cases
  // end in the same log entry and failure.
  if (!steps.buffer || steps.DecodeSteps(stored, rs.GetLength(kSteps), cap) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换工步数据失败", logName,
                                     chl.ToStr().c_str(), static_cast<int>(testId));
    return false;
  }
  auto section = std::make_unique<VYK90::StepSection9022>();
  // The length check comes first, so a decoded block of fewer than two bytes is rejected without
  // being parsed.
  if (steps.length < 2 || section->Read(steps.buffer, steps.length) == 0)
    return false;
  const VYK90::NewStepInfo& info = section->stepInfo;
  if (!info.steps.empty()) {
    // The two words are taken crosswise, the second into reserved352 and the first into
    // reserved356. A list without steps leaves both fields as they were.
    test.reserved352 = info.words4[1];
    test.reserved356 = info.words4[0];
  }
  return true;
}

}  // namespace

namespace {

// Slots 44, 45, 47 and 50: the check, the test-row look-up, the step data (with a block), the
// complete flag and the data-row look-up.
bool ReadTest(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId, const char* cols,
              const char* logName, bool noRowGivesStart, VYK90::ByteBlock* steps, bool& complete,
              VYK90::TestInfo& test)
{
  // A failed check returns before any output is touched, so `complete` keeps the caller's value in
  // that case.
  if (!CheckChl(chl, EChlCheck::kMain, logName, kTestInfoMainChl))
    return false;
  complete = false;
  // Declared here and not inside the look-up because ReadStepData still reads the step column from
  // its current row.
  CRecordSet rowA;
  bool found = false;
  if (!LookUpTestRow(self, chl, testId, cols, logName, test, rowA, found))
    return false;
  if (found) {
    // Steps come before the flag: when they are missing or do not decode, the call fails with
    // `complete` still false, although `test` is already filled.
    if (steps && !ReadStepData(rowA, chl, testId, logName, test, *steps))
      return false;
    SetCompleteFlag(chl, test, logName, complete);
  }
  // Runs even when no test row was found, so data rows can still supply the end time and serial
  // number.
  return LookUpDataRows(self, chl, testId, noRowGivesStart, test);
}

// Slots 44 and 45: the newest serial number and end time; with `checkSteps` the step data must
// decode and unpack (it is not returned).
bool ReadNewestSerial(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                      bool checkSteps, const char* logName, bool& complete, uint32_t& dataSn,
                      uint64_t& endTime)
{
  // A local record, so the caller receives nothing but the flag, the serial number and the end
  // time.
  VYK90::TestInfo test;
  // Without the step check the vector is empty and no step memory is allocated. The block below
  // points into this vector, which therefore has to live until ReadTest returns.
  std::vector<uint8_t> buffer(checkSteps ? kMaxStepBytes : 0);
  VYK90::ByteBlock steps;
  steps.Attach(buffer.data(), static_cast<uint32_t>(buffer.size()));
  // The column list and the block pointer must change together: a block needs the step column,
  // which just the longer of these two lists selects.
  if (!ReadTest(self, chl, testId, checkSteps ? kColsTestInfo : kColsOnlyDataSn, logName, false,
                checkSteps ? &steps : nullptr, complete, test))
    return false;
  // Written only after success; on failure both outputs keep the caller's values.
  dataSn = test.test_datasn;
  endTime = test.end_time;
  return true;
}

}  // namespace

bool GetTest_OnlyTestDataSN(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint64_t /*startTime*/, bool& complete, uint32_t& dataSn,
                            uint64_t& endTime)
{
  // Passes false for the step check, so a test whose stored steps are missing or unreadable still
  // yields its serial number.
  return ReadNewestSerial(self, chl, testId, false, "CDovrel::GetTest_OnlyTestDataSN", complete,
                          dataSn, endTime);
}

bool GetTest_TestDataSN(DovrelContext& self, const ChlId& chl, uint32_t testId,
                        uint64_t /*startTime*/, bool& complete, uint32_t& dataSn, uint64_t& endTime)
{
  // Passes true for the step check, so unlike GetTest_OnlyTestDataSN it fails when a found test
  // has no readable steps.
  return ReadNewestSerial(self, chl, testId, true, "CDovrel::GetTest_TestDataSN", complete, dataSn,
                          endTime);
}

bool GetTest_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                      uint64_t /*startTime*/, bool& complete, VYK90::TestInfo& test,
                      VYK90::ByteBlock& steps)
{
  // Passes true for noRowGivesStart: a test without data rows reports its start time as its end
  // time and 0 as its serial number.
  return ReadTest(self, chl, testId, kColsTestInfo, "CDovrel::GetTest_TestInfo", true, &steps,
                  complete, test);
}

namespace {

// Slot 46's step data: decoded into a buffer of its own (at most the smaller of the caller's
// room and kMaxStepBytes), unpacked, given the channel's head and packed into the caller's
// buffer (nothing when the list has no step or does not fit, which is no failure). False when
// the stored steps are missing, do not decode or do not unpack.
bool PackStepList(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, uint32_t testId,
                  const char* logName, uint8_t* stepBuf, uint32_t stepLength,
                  uint32_t& stepOutLength)
{
  const auto* stored = reinterpret_cast<const uint8_t*>(rs.GetText(kSteps));
  if (!stored)
    return false;
  // The stored bytes are decoded here and not in the caller's buffer, because the caller receives
  // a repacked list with a new head and not the stored form.
  std::vector<uint8_t> buffer(kMaxStepBytes);
  VYK90::ByteBlock block;
  block.Attach(buffer.data(), kMaxStepBytes);
  // The caller's length limits the decoding as well, even though the result lands in the larger
  // local buffer. A stepLength of 0 therefore allows no decoded bytes.
  if (block.DecodeSteps(stored, rs.GetLength(kSteps), std::min(stepLength, kMaxStepBytes)) == 0) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: 通道 %s, 测试ID: %d, 转换工步数据失败", logName,
                                     chl.ToStr().c_str(), static_cast<int>(testId));
    return false;
  }
  auto section = std::make_unique<VYK90::StepSection9022>();
  if (block.length < 2 || section->Read(block.buffer, block.length) == 0)
    return false;
  VYK90::NewStepInfo& info = section->stepInfo;
  // A null buffer skips just the packing. The steps must still decode and unpack, so the call also
  // serves as a check of the stored data.
  if (!info.steps.empty() && stepBuf) {
    // Must come before Pack, which writes out the head as it is at that moment.
    StampStepHead(info, chl.DevType, chl);
    stepOutLength = info.Pack(stepBuf, stepLength);
  }
  return true;
}

}  // namespace

bool GetTest_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                      uint64_t /*startTime*/, bool& complete, VYK90::TestInfo& test,
                      uint8_t* stepBuf, uint32_t stepLength, uint32_t& stepOutLength)
{
  constexpr const char* kLogName46 = "CDovrel::GetTest_TestInfo";
  if (!CheckChl(chl, EChlCheck::kMain, kLogName46, kTestInfoMainChl))
    return false;
  // Cleared once the channel check has passed, so later failures and a missing row report no step
  // bytes and an incomplete test.
  stepOutLength = 0;
  complete = false;
  // Statement A alone: the running-test table is not read by this form.
  const SqlStatement a =
      TestRowStatement(kColsTestInfo, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID, testId);
  CRecordSet rowA;
  if (!ExeSQL(self.GetDBConnect(), a, rowA)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTestInfoSqlFailed, kLogName46,
                                     a.Template().c_str());
    return false;
  }
  // Without a test row the steps and the flag are skipped, but the data-row query below still runs
  // and the call returns true.
  if (rowA.FetchRow()) {
    FillTestRow(rowA, chl, test);
    if (!PackStepList(rowA, chl, testId, kLogName46, stepBuf, stepLength, stepOutLength))
      return false;
    // Reached only after the steps were handled, so a step failure above leaves the flag false.
    SetCompleteFlag(chl, test, kLogName46, complete);
  }
  // Statement D alone: the newest data row of the finished-test table.
  bool found = false;
  uint64_t endTime = 0;
  uint32_t dataSn = 0;
  // A failed query is not passed on: the record keeps the end time and serial number of the test
  // row, and the call still succeeds.
  if (NewestDataRow(self, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID,
                    testId != 0 ? testId : test.test_id, found, endTime, dataSn)) {
    // Without a data row the end time falls back to the start time and the serial number to 0, the
    // same result ReadTest gives with noRowGivesStart.
    test.end_time = found ? endTime : test.bgn_time;
    test.test_datasn = found ? dataSn : 0;
  }
  return true;
}

bool GetTest_OnlyTestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                          uint64_t /*startTime*/, bool& complete, VYK90::TestInfo& test)
{
  // Passes no step block, which fits the column list without step data; stored steps that do not
  // decode cannot make this form fail.
  return ReadTest(self, chl, testId, kColsOnlyTestInfo, "CDovrel::GetTest_OnlyTestInfo", true,
                  nullptr, complete, test);
}

// ---- all tests of a channel -------------------------------------------------------------------

namespace {

constexpr const char* kLogNameAll = "CDovrel::GetTest_TestInfoAll";

// The tests of the channel from `lowestTestId` on, newest first, each in a freshly reset record
// (the running-test table and the data rows are not consulted). False when the statement failed.
bool ReadAllTests(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t lowestTestId,
                  std::vector<VYK90::TestInfo>& tests)
{
  // The bound is inclusive: with a lowest id of 7, test 7 is returned too. The form with separate
  // test and step buffers uses an exclusive bound instead.
  SqlStatement sql(std::string("select ") + kColsOnlyTestInfo +
                   " from {} where chl_phyid=? and test_id>=? and data_type=0 order by test_id "
                   "desc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo))
      .Value(uint32_t{chl.PhyChlID})
      .Value(lowestTestId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTestInfoSqlFailed, kLogNameAll,
                                     sql.Template().c_str());
    return false;
  }
  // emplace_back returns the new element, which is filled in place; the fields that FillTestRow
  // does not set keep their constructed values.
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
    FillTestRow(rs, chl, tests.emplace_back());
  return true;
}

}  // namespace

bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint32_t lowestTestId,
                         std::vector<VYK90::TestInfo>** out)
{
  if (!CheckChl(chl, EChlCheck::kMain, kLogNameAll, kTestInfoMainChl))
    return false;
  std::vector<VYK90::TestInfo> tests;
  if (!ReadAllTests(self, chl, lowestTestId, tests))
    return false;
  // With no tests the call succeeds and leaves *out unwritten, so the caller should set the
  // pointer to null beforehand to recognise this case. On the path below the caller owns the new
  // vector and has to delete it.
  if (tests.empty() || !out)
    return true;
  // Of the identity only the middle-machine NUID goes into these records.
  for (VYK90::TestInfo& t : tests) {
    t.unit_nuid = 0;
    t.unit_id = 0;
    t.chl_phyid = 0;
  }
  *out = new std::vector<VYK90::TestInfo>(std::move(tests));
  return true;
}

bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint8_t* buf, uint32_t length,
                         uint32_t lowestTestId, uint32_t& outLength)
{
  if (!CheckChl(chl, EChlCheck::kMain, kLogNameAll, kTestInfoMainChl))
    return false;
  // Cleared after the channel check, so a failed statement reports 0 bytes, while a failed check
  // leaves the old value.
  outLength = 0;
  std::vector<VYK90::TestInfo> tests;
  if (!ReadAllTests(self, chl, lowestTestId, tests))
    return false;
  for (const VYK90::TestInfo& t : tests) {
    // An incomplete record is logged and left out, and the loop goes on, so the buffer may hold
    // fewer tests than the table returned.
    if (!VYK90::IsComplete(t)) {
      CLogFile::GetInstance().WriteLog(
          kLogError, kLogLineKey,
          "%s: 测试信息无效, m_dwMidNuid : %08x, m_dwUnitNuid : %08x, m_btUnitID : %d, "
          "m_btPhyChlID : %d,测试编号: %u, u64TestBgnTime : %s, u64TestEndTime : %s, "
          "dwStartFirstStepID: %d, m_btDevType:%d",
          kLogNameAll, t.mid_nuid, t.unit_nuid, t.unit_id, t.chl_phyid, t.test_id,
          TimeMsToStr(t.bgn_time).c_str(), TimeMsToStr(t.end_time).c_str(),
          static_cast<int>(t.startfirstStepID), t.mid_type);
      continue;
    }
    std::string message;
    // Each record is written directly behind the one before it; outLength is both the write
    // position and the total so far, and Encode is given just the room that remains.
    outLength += t.Encode(buf + outLength, length - outLength, message);
  }
  return true;
}

bool GetTest_TestInfoAll(DovrelContext& self, const ChlId& chl, uint8_t* testBuf, uint8_t* stepBuf,
                         uint32_t length, uint32_t aboveTestId, uint32_t& testOutLength,
                         uint32_t& stepOutLength)
{
  if (!CheckChl(chl, EChlCheck::kMain, kLogNameAll, kTestInfoMainChl))
    return false;
  testOutLength = 0;
  stepOutLength = 0;
  // The steps column is needed here, hence the longer list. The bound is exclusive, so a caller
  // can pass the highest id it already has and receive just the newer tests.
  SqlStatement sql(std::string("select ") + kColsTestInfo +
                   " from {} where chl_phyid=? and test_id>? and data_type=0 order by test_id "
                   "desc;");
  sql.Name(ChlTable(chl, DovrelSchema::kTestInfo)).Value(uint32_t{chl.PhyChlID}).Value(aboveTestId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTestInfoSqlFailed, kLogNameAll,
                                     sql.Template().c_str());
    return false;
  }
  // One buffer serves for measuring both the test and its steps. The second write may overwrite
  // the first, because only the returned sizes are used.
  std::vector<uint8_t> scratch(kMaxStepBytes);
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::TestInfo test;
    FillTestRow(rs, chl, test);
    // Also protects the subtractions further down: past this point both used lengths are below
    // `length`, so the unsigned differences cannot wrap.
    const bool full = testOutLength >= length || stepOutLength >= length;
    if (!VYK90::IsComplete(test) || full) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 通道: %s, 错误: %s",
                                       kLogNameAll, chl.ToStr().c_str(),
                                       full ? "缓冲区已满" : "测试信息无效");
      // Skips this test and goes on. Once a buffer is full, the remaining rows each take this
      // branch and are logged.
      continue;
    }
    // The stored block is read with the value's own length; one that does not decode gives an
    // empty step list.
    VYK90::NewStepInfo steps;
    // A NULL column skips the unpacking and leaves the list empty as constructed, the same outcome
    // as a block that does not decode.
    if (rs.GetText(kSteps) &&
        !UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(kSteps)),
                           rs.GetLength(kSteps), steps))
      steps.Clear();
    // A test goes in only together with its steps.
    std::string message;
    // A trial run into the scratch buffer: both sizes must be known before the first byte goes to
    // the caller, or a test could be written whose steps no longer fit.
    const uint32_t testSize = test.Encode(scratch.data(), scratch.size(), message);
    const uint32_t stepSize = steps.Pack(scratch.data(), scratch.size());
    // Ends the loop instead of trying older, perhaps smaller tests, so no test that would have
    // fitted is returned behind a gap. With 100 bytes left for tests but 10 for a step list of 40,
    // neither part is written. A null buffer ends here too, with both lengths 0.
    if (!testBuf || !stepBuf || testSize == 0 || stepSize == 0 ||
        testSize > length - testOutLength || stepSize > length - stepOutLength)
      break;
    // Writes the same test and steps that were just measured, so the two buffers advance together
    // and hold the same tests in the same order.
    testOutLength += test.Encode(testBuf + testOutLength, length - testOutLength, message);
    stepOutLength += steps.Pack(stepBuf + stepOutLength, length - stepOutLength);
  }
  return true;
}

// ---- test information with the channel image ------------------------------------------------

namespace {

// Slots 42 and 43: the check (clearing `flag` once it passed), then the test row alone (no
// running-test table, no data rows) into the caller's record; upload flag, test result and NG code
// stay as the caller left them. False when the statement failed; `found` tells whether a row came
// back (left current in `rs`).
bool ReadImageTestRow(DovrelContext& self, const VYK90::ChlTestIdS& chl, uint32_t testId,
                      const char* logName, bool& flag, VYK90::TestInfo& test, CRecordSet& rs,
                      bool& found)
{
  // Set before the check, so it is defined on each return path, whereas `flag` is cleared only
  // once the check has passed.
  found = false;
  if (!CheckChl(chl, EChlCheck::kMain, logName, kTestInfoMainChl))
    return false;
  flag = false;
  const SqlStatement sql =
      TestRowStatement(kColsImage, ChlTable(chl, DovrelSchema::kTestInfo), chl.PhyChlID, testId);
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, kTestInfoSqlFailed, logName,
                                     sql.Template().c_str());
    return false;
  }
  // Fetching makes the row current in the caller's record set, from which ReadImage and
  // ReadStepData then take their columns.
  found = rs.FetchRow() != nullptr;
  if (!found)
    return true;
  // FillTestRow overwrites the whole set of fields it knows, so these three are saved first and
  // put back afterwards.
  const uint8_t upload = test.uploadserver;
  const uint8_t result = test.test_result;
  const uint32_t ngCode = test.ng_code;
  FillTestRow(rs, chl, test);
  test.uploadserver = upload;
  test.test_result = result;
  test.ng_code = ngCode;
  return true;
}

// The stored image into the caller's holder; true when the column is NULL.
bool ReadImage(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, uint32_t testId,
               const char* logName, const char* failText, VYK90::ByteBlock& image)
{
  const auto* stored = reinterpret_cast<const uint8_t*>(rs.GetText(kImage));
  // A NULL image counts as success and leaves the caller's holder unchanged, so a true result does
  // not prove that an image was delivered.
  if (!stored)
    return true;
  // The column's own length is passed on, with kMaxStepBytes as the upper limit; a return of 0 is
  // the failure case.
  if (image.Read(stored, rs.GetLength(kImage), kMaxStepBytes) != 0)
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, failText, logName, chl.ToStr().c_str(),
                                   static_cast<int>(testId));
  return false;
}

}  // namespace

bool GetChlImg_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                        uint64_t /*startTime*/, bool& read, VYK90::TestInfo& test,
                        VYK90::ByteBlock& image)
{
  constexpr const char* kLogName = "CDovrel::GetChlImg_TestInfo";
  CRecordSet rs;
  bool found = false;
  if (!ReadImageTestRow(self, chl, testId, kLogName, read, test, rs, found))
    return false;
  // A test that does not exist is a success with `read` still false, which is how the caller tells
  // it from a test that was read.
  if (!found)
    return true;
  if (!ReadImage(rs, chl, testId, kLogName, "%s: 通道 %s, 测试ID: %d, 转换通道镜像失败", image))
    return false;
  // Set when a row was read and its image did not fail, which includes a NULL image. Completeness
  // of the test record is not examined here.
  read = true;
  return true;
}

bool GetStepChlImg_TestInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                            uint64_t /*startTime*/, bool& complete, VYK90::TestInfo& test,
                            VYK90::ByteBlock& steps, VYK90::ByteBlock& image)
{
  constexpr const char* kLogName = "CDovrel::GetStepChlImg_TestInfo";
  CRecordSet rs;
  bool found = false;
  if (!ReadImageTestRow(self, chl, testId, kLogName, complete, test, rs, found))
    return false;
  if (!found)
    return true;
  // Steps are read first, and the image is not touched when they fail. Missing steps are a
  // failure, whereas a missing image is not.
  if (!ReadStepData(rs, chl, testId, kLogName, test, steps) ||
      !ReadImage(rs, chl, testId, kLogName, "%s: 通道 %s, 测试ID: %d, 转换执行镜像失败", image))
    return false;
  // Here the flag reports whether the test record is complete, unlike `read` in
  // GetChlImg_TestInfo. It is set last, so a step or image failure leaves it false.
  SetCompleteFlag(chl, test, kLogName, complete);
  return true;
}

// ---- channel list ----------------------------------------------------------------------------

namespace {

// Adds the unit's ranges to one channel entry, looked up by unit nuid alone, so channels of the
// same unit get the same values. Both a failed query and a missing unit row return false, which
// makes GetTest_ChlInfo fail as a whole.
bool ReadRanges(DovrelContext& self, VYK90::ChlInfoS& entry)
{
  SqlStatement sql(std::string("select ") + kUnitRangeSelect + " from {} where unit_nuid=?");
  sql.Name(DovrelSchema::kUnit).Value(entry.UnitNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeRangeFailed, kLogLineKey, sql.Template());
    return false;
  }
  if (!rs.FetchRow()) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey,
                                     "%s: MidNUID: 0x%08X, UnitNuid: 0x%08X, 此通道无量程",
                                     "CDovrel::GetTest_ChlInfo", entry.MidNuid, entry.UnitNuid);
    return false;
  }
  entry.chl_range.unit_range_mask = static_cast<uint16_t>(rs.GetUInt(0));
  // Column 0 holds the mask, so value i sits in column i + 1; the select list must supply the
  // values in the order SetValue numbers them.
  for (uint32_t i = 0; i < VYK90::ChlRangeInfoS::kValueCount; ++i)
    entry.chl_range.SetValue(i, static_cast<float>(rs.GetDouble(i + 1)));
  entry.flags = VYK90::ChlInfoS::kFlagRange;
  return true;
}

}  // namespace

bool GetTest_ChlInfo(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                     uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetTest_ChlInfo";
  if (!CheckChl(chl, EChlCheck::kMain, kLogName, "%s: 取通道信息失败, 主通道号无效: %s"))
    return false;
  // Both are needed further down: the start time picks the date-split map table and the test id
  // picks the rows in it.
  if (testId == 0 || startTime == 0) {
    CLogFile::GetInstance().WriteCode(kCodeTestInvalid);
    return false;
  }
  SqlStatement chlSql(
      "select unit_id, chl_phyid, chl_idauxchlindex, mid_type, chl_type, "
      "chl_idrow, chl_idcol, chl_workstatus, test_id_dftrans, "
      "test_datasn_dftrans from {} where unit_nuid=? and chl_phyid=? and "
      "mid_nuid=?");
  chlSql.Name(DovrelSchema::kChl)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.PhyChlID})
      .Value(chl.MidNuid);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), chlSql, rs)) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 失败, SQL: %s", kLogName,
                                     chlSql.Template().c_str());
    return false;
  }
  if (!rs.FetchRow()) {
    // An unknown channel is a success with no bytes, which sets it apart from a packing failure
    // that returns false.
    outLength = 0;
    return true;
  }
  std::vector<VYK90::ChlInfoS> list;
  // The first row is already current from the FetchRow above, so the body runs before NextRow is
  // called.
  do {
    VYK90::ChlInfoS& e = list.emplace_back();
    e.UnitID = static_cast<uint8_t>(rs.GetUInt(0));
    e.PhyChlID = static_cast<uint8_t>(rs.GetUInt(1));
    e.ChlIDAuxChlIndex = static_cast<uint8_t>(rs.GetUInt(2));
    e.DevType = static_cast<uint8_t>(rs.GetUInt(3));
    e.chl_type = static_cast<uint8_t>(rs.GetUInt(4));
    e.ChlIDRow = static_cast<uint8_t>(rs.GetUInt(5));
    e.ChlIDCol = static_cast<uint8_t>(rs.GetUInt(6));
    e.chl_workstatus = static_cast<uint32_t>(rs.GetUInt(7));
    e.test_id_dftrans = static_cast<uint32_t>(rs.GetUInt(8));
    e.test_datasn_dftrans = static_cast<uint32_t>(rs.GetUInt(9));
    // These three are not selected; they come from the caller's identity. The device id is
    // provisional and is replaced below when the middle-machine table has a row.
    e.MidDevID = chl.MidDevID;
    e.MidNuid = chl.MidNuid;
    e.UnitNuid = chl.UnitNuid;
  } while (rs.NextRow());

  SqlStatement devSql("select mid_dev_id from {} where mid_nuid=? limit 1;");
  devSql.Name(DovrelSchema::kMid).Value(chl.MidNuid);
  CRecordSet dev;
  // A failed query or a missing row is not an error: the entries then keep the caller's device id.
  // The auxiliary channels are appended later and so do not receive this id.
  if (ExeSQL(self.GetDBConnect(), devSql, dev) && dev.FetchRow()) {
    for (VYK90::ChlInfoS& e : list)
      if (e.MidNuid == chl.MidNuid)
        e.MidDevID = static_cast<uint16_t>(dev.GetUInt(0));
  }

  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  SqlStatement auxSql(
      "select aux_mid_nuid, aux_unit_nuid, aux_unit_id, aux_chl_phyid, "
      "aux_chl_type, chl_idauxchlindex from {} where unit_nuid=? and unit_id=? "
      "and chl_phyid=? and test_id=? order by chl_idauxchlindex;");
  // The suffix is derived from the start time of the test, so a wrong start time looks in the
  // table of another period even when the test id is right.
  auxSql.Name(std::string(DovrelSchema::kChlMap) + names.FormatTimeSuffix(startTime))
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  CRecordSet aux;
  if (!ExeSQL(self.GetDBConnect(), auxSql, aux)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeAuxMapFailed, kLogLineKey, auxSql.Template());
    return false;
  }
  for (MYSQL_ROW row = aux.FetchRow(); row; row = aux.NextRow()) {
    const auto index = static_cast<uint8_t>(aux.GetUInt(5));
    // The auxiliary index is the key of the list, and the first entry with it stays. If an entry
    // with index 2 is already there, a map row with index 2 is skipped.
    if (std::any_of(list.begin(), list.end(),
                    [index](const VYK90::ChlInfoS& e) { return e.ChlIDAuxChlIndex == index; }))
      continue;
    VYK90::ChlInfoS& e = list.emplace_back();
    e.MidNuid = static_cast<uint32_t>(aux.GetUInt(0));
    e.UnitNuid = static_cast<uint32_t>(aux.GetUInt(1));
    e.UnitID = static_cast<uint8_t>(aux.GetUInt(2));
    e.PhyChlID = static_cast<uint8_t>(aux.GetUInt(3));
    e.chl_type = static_cast<uint8_t>(aux.GetUInt(4));
    e.ChlIDAuxChlIndex = index;
  }

  // Runs after the auxiliary channels were added, because they may belong to other units and need
  // ranges of their own.
  for (VYK90::ChlInfoS& e : list)
    if (!ReadRanges(self, e))
      return false;
  std::string message;
  outLength = VYK90::ChlInfoS::PackList(list, buf, length, message);
  // The list holds at least one entry here, so a size of 0 means that packing failed and not that
  // there was nothing to pack.
  if (outLength == 0) {
    CLogFile::GetInstance().WriteCode(kTestInfoPackFailed);
    return false;
  }
  return true;
}

// ---- barcodes --------------------------------------------------------------------------------

bool GetTest_Barcode(DovrelContext& self, const ChlId& chl, uint32_t testId, uint64_t startTime,
                     uint8_t* buf, uint32_t length, uint32_t& outLength)
{
  constexpr const char* kLogName = "CDovrel::GetTest_Barcode";
  if (!CheckChl(chl, EChlCheck::kMainAnyUnit, kLogName, "%s: 取通道条码信息失败, 主通道号无效: %s"))
    return false;
  if (testId == 0 || startTime == 0) {
    CLogFile::GetInstance().WriteLog(
        kLogError, kLogLineKey, "%s: 取通道条码信息失败, %s, 测试编号: %u, 开始时间: %s", kLogName,
        chl.ToStr().c_str(), testId, TimeMsToStr(startTime).c_str());
    return false;
  }
  // Cleared before the query, so a test without a barcode row returns true with 0 bytes.
  outLength = 0;
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  SqlStatement sql(
      "select barcode, barcode_pallet from {} where mid_nuid=? and unit_nuid=? and "
      "chl_phyid=? and test_id=?;");
  // The table is chosen by the start time of the test, as with the channel map in GetTest_ChlInfo.
  sql.Name(std::string(DovrelSchema::kBarcode) + names.FormatTimeSuffix(startTime))
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeBarcodeFailed, kLogLineKey, sql.Template());
    return false;
  }
  if (!rs.FetchRow())
    return true;
  VYK90::ChlBarcodeS block;
  VYK90::SetChannel(block, chl);
  // The two columns fill two fixed slots, barcode at byte 0 and pallet barcode at byte 32. A NULL
  // column leaves its slot as constructed.
  for (unsigned col = 0; col < 2; ++col) {
    const char* text = rs.GetText(col);
    // The copy stops at the slot width: a text of 40 bytes keeps its first 32 and has no
    // terminator, while one of 10 bytes leaves the other 22 unchanged.
    if (text)
      std::memcpy(block.Block + col * kTestInfoBarcodeText, text,
                  std::min<size_t>(kTestInfoBarcodeText, rs.GetLength(col)));
  }
  std::string message;
  outLength = block.Pack(buf, length, message);
  if (outLength == 0) {
    CLogFile::GetInstance().WriteCodeEx(kCodeBarcodePackFailed, kLogLineKey, chl.ToStr());
    return false;
  }
  return true;
}

}  // namespace DovrelQuery
