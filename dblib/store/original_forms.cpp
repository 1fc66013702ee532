/*
 * Converts lists and raw record buffers into the arguments of same-named overloads, which do the
 * storing and reading. The detail-record forms pass a gate first, then take test id, record length
 * and serial range from the bytes through RecordsOfTest. The list forms differ on failure: units
 * and last-data rows carry on and report it at the end, while moves stop at the first one. The two
 * start-backup forms also convert results back, one by unpacking a buffer into tests, the other by
 * matching returned ids to the caller's entries.
 */
#include "dblib/store/original_forms.h"

#include <cstring>
#include <string>

#include "records/barcode.h"
#include "records/chl_identities.h"
#include "records/step_info.h"
#include "records/test_info.h"
#include "records/unit_info.h"
#include "dblib/core/restore_records.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/store/restore_writers.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/cnfg_item_set.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

constexpr int kFormLogLevel = 2;
constexpr int kFormLineKey = 110;
constexpr uint8_t kMainChlType = 1;
constexpr uint32_t kMoveParts = 3;  // start, source, destination
constexpr uint32_t kMoveCheck = 1;
// Room for the tests that slot 168 reads: test information, step list and barcode block each.
constexpr uint32_t kStartBackupRoom = 4u << 20;
constexpr uint32_t kStartedState = 0;

// Both op and text are passed to each format, so a format needs two %s in that order.
void FormLine(const char* format, const char* op, const std::string& text)
{
  CLogFile::GetInstance().WriteLog(kFormLogLevel, kFormLineKey, format, op, text.c_str());
}

// The test, record length and serial-number range of detail records back to back; false when
// the records or the test's record length are not there, or when a record is of another test.
bool RecordsOfTest(DovrelContext& self, const VYK90::ChlTestIdS& chl, const uint8_t* rows,
                   uint32_t length, const char* op, uint32_t& testId, uint32_t& recordLength,
                   uint32_t& snMin, uint32_t& snMax)
{
  VYK90::DfFixed9022 first;
  // The fixed part of the first record must be present in full before its test id can be read.
  if (!rows || length < sizeof first) {
    FormLine("%s: 无效参数, 通道: %s", op, chl.ToStr());
    return false;
  }
  // Copying the bytes avoids assuming that the buffer is aligned for the record type.
  std::memcpy(&first, rows, sizeof first);
  testId = first.TestID;
  recordLength = DovrelQuery::GetTestDFRecordLen(self, chl, testId);
  // This also stops a zero length before the division below, and ensures that at least one whole
  // record with its full fixed part is there.
  if (recordLength < sizeof first || length < recordLength) {
    FormLine("%s: 测试记录长度未知, 通道: %s", op, chl.ToStr());
    return false;
  }
  // The form names no test: every record must be the first one's test, or records of another
  // test would be stored as the first one's (and that test's lost).
  const uint32_t count = length / recordLength;
  VYK90::DfFixed9022 head;
  // Whole records alone are compared: with a record length of 100 and 250 bytes, count is 2 and
  // offsets 0 and 100 are read. The first record is the reference, so the loop starts at 1.
  for (uint32_t i = 1; i < count; ++i) {
    std::memcpy(&head, rows + size_t{i} * recordLength, sizeof head);
    if (head.TestID != testId) {
      CLogFile::GetInstance().WriteLog(
          kFormLogLevel, kFormLineKey,
          "%s: 第 %u 条记录属于测试 %u, 第一条记录属于测试 %u, 通道: %s, 未保存任何记录", op, i + 1,
          head.TestID, testId, chl.ToStr().c_str());
      return false;
    }
  }
  // For a single record the loop did not run and this reads the first one again, giving snMin
  // equal to snMax. The range comes from the two ends without a search, so it relies on records
  // arriving in ascending DataSN order.
  std::memcpy(&head, rows + size_t{count - 1} * recordLength, sizeof head);
  snMin = first.DataSN;
  snMax = head.DataSN;
  return true;
}

VYK90::ChlTestRef TestRefOf(const VYK90::ChlInfoS& c)
{
  VYK90::ChlTestRef ref{};
  // The values are assigned by position, so their order must follow the member order of
  // ChlTestIdS.
  ref.chl = {c.MidDevID, c.MidNuid,  c.UnitNuid, c.DevType,         c.UnitID,
             c.PhyChlID, c.ChlIDRow, c.ChlIDCol, c.ChlIDAuxChlIndex};
  ref.test_id = c.test_info.test_id;
  ref.bgn_time = c.test_info.bgn_time;
  ref.end_time = c.test_info.end_time;
  return ref;
}

}  // namespace

bool SaveUnitInfoRngFromBackup(DovrelContext& self, const std::vector<VYK90::UnitInfoS>& units)
{
  bool ok = true;
  // The call stands before "&& ok" so that later units are still stored after one fails; the other
  // way round, the first failure would skip the rest. Passing unit.body selects the single-unit
  // overload, so this is no recursion.
  for (const VYK90::UnitInfoS& unit : units)
    ok = SaveUnitInfoRngFromBackup(self, unit.body) && ok;
  return ok;
}

bool SaveChlStateAndChlLastData(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& channels)
{
  bool ok = true;
  for (const VYK90::ChlInfoS& c : channels) {
    const VYK90::ChlTestIdS chl = VYK90::IdentityOf(c);
    // The two records serve just to show that both caches hold something for the channel; their
    // contents are not used here.
    VYK90::ChlPos state;
    VYK90::ChlPos last;
    // The records come from the caches, which the operation of slot 183 would refuse as not
    // newer than what they hold: only their last-data row is written.
    if (self.GetChlDFBlockCache(chl, state) && self.GetChlDFCacheInfo(chl, last))
      ok = self.SaveCachedChlLastData(chl) && ok;
  }
  return ok;
}

bool SaveDFFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl, const uint8_t* rows,
                      uint32_t length)
{
  constexpr const char* kOp = "CDovrel::SaveDFFromBackup";
  // The gate comes before the record check, which already queries the database for the record
  // length.
  if (!self.PassGate(DovrelGates::kGateClientCall, kOp))
    return false;
  uint32_t testId = 0, recordLength = 0, snMin = 0, snMax = 0;
  // The left side of && finishes first, so the test id, lengths and serial range are filled in
  // before the second call receives them.
  return RecordsOfTest(self, chl, rows, length, kOp, testId, recordLength, snMin, snMax) &&
         SaveDFFromBackup(self, chl, chl.UnitNuid, chl.PhyChlID, testId, rows, length, recordLength,
                          snMin, snMax);
}

bool SaveCompDataFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl, const uint8_t* rows,
                            uint32_t length)
{
  constexpr const char* kOp = "CDovrel::SaveCompDataFromBackup";
  if (!self.PassGate(DovrelGates::kGateClientCall, kOp))
    return false;
  uint32_t testId = 0, recordLength = 0, snMin = 0, snMax = 0;
  // The overload called here takes no serial range; snMin and snMax are there because
  // RecordsOfTest fills them.
  return RecordsOfTest(self, chl, rows, length, kOp, testId, recordLength, snMin, snMax) &&
         SaveCompDataFromBackup(self, chl, chl.UnitNuid, chl.PhyChlID, testId, rows, length,
                                recordLength);
}

bool SaveTestInfoChlImgFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                                  const VYK90::TestInfo& test, const VYK90::ByteBlock& image)
{
  const VYK90::ByteBlock noSteps;
  const VYK90::ChlBarcodeS noBarcodes;
  // The 0 fills the reset step's place, and the empty blocks those of steps and barcodes.
  return SaveTestInfoChlImgFromBackup(self, chl, test, 0, noSteps, image, noBarcodes);
}

bool SaveTestInfoFromBackup(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                            const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                            const VYK90::ChlBarcodeS& barcodes)
{
  const VYK90::ResetStepRecord reset;
  return SaveTestInfoFromBackup(self, chl, test, reset, steps, barcodes);
}

bool SaveChlMoveFromBackup(DovrelContext& self, const std::vector<VYK90::ChlTestRef>& moves)
{
  // Four entries leave a remainder of 1 and are refused before any move is stored, so at + 1 and
  // at + 2 below stay inside the list.
  if (moves.empty() || moves.size() % kMoveParts != 0) {
    FormLine("%s: 数据迁移数据错误%s", "CDovrel::SaveChlMoveFromBackup", "");
    return false;
  }
  for (size_t at = 0; at < moves.size(); at += kMoveParts) {
    const VYK90::ChlTestRef& source = moves[at + 1];
    // For six entries the calls use 0, 1, 2 and then 3, 4, 5. The source is passed both as a test
    // and, through its value, as the serial number.
    if (!SaveChlMoveFromBackup(self, moves[at], kMoveCheck, source, source.value, moves[at + 2]))
      return false;
  }
  return true;
}

bool SaveChlMapFromBackup(DovrelContext& self, const std::vector<VYK90::ChlInfoS>& maps)
{
  // This points into the caller's list, which stays unchanged during the call, while the auxiliary
  // entries are copied.
  const VYK90::ChlInfoS* main = nullptr;
  std::vector<VYK90::ChlInfoS> aux;
  for (const VYK90::ChlInfoS& c : maps) {
    // The first entry of the main type wins and a later one joins the auxiliaries: for types 2, 1,
    // 1 the second entry is the main channel and the other two go to aux.
    if (c.chl_type == kMainChlType && !main)
      main = &c;
    else
      aux.push_back(c);
  }
  if (!main) {
    FormLine("%s: 无效参数, 没有主通道%s", "CDovrel::SaveChlMapFromBackup", "");
    return false;
  }
  return SaveChlMapFromBackup(self, TestRefOf(*main), aux);
}

bool SaveCfgInfo(DovrelContext& self)
{
  const CCnfgItemSet none;
  // The three arguments select the overload that stores items, so this does not call itself.
  return SaveCfgInfo(self, none, self.CnfgUser().c_str());
}

bool GetStartBackupTestInfo(DovrelContext& self, std::vector<VYK90::TestInfo>& tests)
{
  if (tests.empty())
    return false;
  // The request is taken from the caller's list, which is replaced only after everything has been
  // unpacked; a false return leaves it as it was.
  const VYK90::TestInfo request = tests.front();
  std::vector<uint8_t> buffer(kStartBackupRoom);
  uint32_t written = 0;
  bool whole = false;
  constexpr const char* kOp = "CDovrel::GetStartBackupTestInfo";
  const VYK90::ChlTestIdS chl = VYK90::IdentityOf(request);
  if (!DovrelQuery::GetStartBackupTestInfo(self, request.test_id, chl, buffer.data(),
                                           kStartBackupRoom, written, &whole))
    return false;
  // A list that stops short would pass for all the channel's started tests.
  if (!whole) {
    CLogFile::GetInstance().WriteLog(
        kFormLogLevel, kFormLineKey,
        "%s: 通道: %s, 启动备份未能全部放入 %u 字节的缓冲区, 未返回任何测试", kOp,
        chl.ToStr().c_str(), kStartBackupRoom);
    return false;
  }
  std::vector<VYK90::TestInfo> read;
  std::string message;
  // Each round consumes one test, its steps and its barcodes, lying back to back. Sizes of 300, 40
  // and 60 bytes would move at from 0 to 400.
  for (uint32_t at = 0; at < written;) {
    VYK90::TestInfo test;
    VYK90::NewStepInfo steps;
    VYK90::ChlBarcodeS barcodes;
    const uint32_t testSize = test.Decode(buffer.data() + at, written - at, message);
    const uint32_t stepSize =
        testSize ? steps.Unpack(buffer.data() + at + testSize, written - at - testSize) : 0;
    const uint32_t barcodeSize = stepSize
                                     ? barcodes.Unpack(buffer.data() + at + testSize + stepSize,
                                                       written - at - testSize - stepSize, message)
                                     : 0;
    // A size of 0 marks a failed part and makes the sizes after it 0 as well, so this one check
    // covers all three parts and also keeps the loop from standing still.
    if (barcodeSize == 0) {
      CLogFile::GetInstance().WriteLog(kFormLogLevel, kFormLineKey,
                                       "%s: 通道: %s, 第 %zu 个启动备份解包失败 %s", kOp,
                                       chl.ToStr().c_str(), read.size() + 1, message.c_str());
      return false;
    }
    // Steps and barcodes are unpacked to learn their sizes, without which the next test could not
    // be found; they are then dropped.
    read.push_back(test);
    at += testSize + stepSize + barcodeSize;
  }
  tests = std::move(read);
  return true;
}

bool CheckStartBackTest(DovrelContext& self, const std::vector<VYK90::TestInfo>& in,
                        std::vector<VYK90::TestInfo>& out)
{
  // Clearing first means that an empty input returns true with an empty result, not with the
  // caller's old entries.
  out.clear();
  if (in.empty())
    return true;
  // The channel comes from the first entry alone, so the ids of all entries are looked up under
  // it.
  const VYK90::TestInfo& first = in.front();
  VYK90::StartBackupChlList request;
  request.DevType = first.mid_type;
  request.UnitID = first.unit_id;
  request.PhyChlID = first.chl_phyid;
  request.MidNuid = first.mid_nuid;
  request.UnitNuid = first.unit_nuid;
  for (const VYK90::TestInfo& test : in) {
    VYK90::StartBackupItem item;
    item.test_id = test.test_id;
    item.state = kStartedState;
    request.items.push_back(item);
  }
  VYK90::StartBackupChlList missing;
  // The request type selects the overload that does the check.
  const bool whole = CheckStartBackTest(self, request, missing);
  for (const VYK90::StartBackupItem& item : missing.items)
    for (const VYK90::TestInfo& test : in)
      if (test.test_id == item.test_id) {
        // The check returns ids, while the caller wants full entries. The break takes the first
        // input entry with the id, so an id repeated in the input adds one entry per missing item.
        out.push_back(test);
        break;
      }
  // The entries found missing are handed over even when this is false.
  return whole;
}

}  // namespace DovrelStore
