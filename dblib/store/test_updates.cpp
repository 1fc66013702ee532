// Changes of a stored test: result, information and step blob, channel images, serial number and
// end time (with the repair of missing rows), the unit's greatest test id, and the start-backup
// row of the middle machine.
#include <vector>

#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/table_names.h"
#include "dblib/store/test_rows.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/records.h"

namespace DovrelStore {

namespace {

// The lookup runs inside the ChangeSrvcInfo callback, and only a bool leaves it, so no pointer
// into the service information is held once the callback has ended.
bool KnownDevice(DovrelContext& self, uint32_t midNuid)
{
  bool known = false;
  self.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) { known = info.FindDev(midNuid) != nullptr; });
  return known;
}

// The stored form of a blob of the caller, or false with a line naming the channel.
bool BlobOf(const char* op, const VYK90::ChlTestIdS& chl, const VYK90::ByteBlock& block,
            uint32_t room, std::string& stored)
{
  // The room value does two jobs: it limits the stored size and it picks the failure text.
  // kMaxStepStored selects the step wording and any other value the image wording, so a new kind
  // of blob needs its own case here.
  if (StoredBlock(block, room, stored))
    return true;
  Line(room == kMaxStepStored ? "%s: 通道: %s, 打包stepInfoExCodeS执行代码失败"
                              : "%s: 通道: %s, 打包镜像数据失败",
       op, chl.ToStr().c_str());
  return false;
}

// Shared body of the two public image updates, which differ only in the table kind and the
// operation name in the log. The channel is checked before the image is packed, and a failure of
// either ends the call before a statement is built.
bool UpdateImage(DovrelContext& self, const char* op, ETestTable kind, const VYK90::ChlTestIdS& chl,
                 uint32_t testId, const VYK90::ByteBlock& image)
{
  std::string stored;
  if (!CheckMainChl(chl, nullptr) || !BlobOf(op, chl, image, kMaxImageStored, stored))
    return false;
  const std::string table = TestTableName(chl, kind);
  SqlStatement sql(
      "update {} set image_data= ?, update_time = now() where chl_phyid=? and "
      "data_type=0 and test_id=?;");
  // Values fill the question marks strictly in the order of the text: blob, physical channel, test
  // id. Name fills the braces, which a bound value cannot do for a table name.
  sql.Name(table).Blob(stored.data(), stored.size()).Value(uint32_t{chl.PhyChlID}).Value(testId);
  Line("%s: 监控SQL更新流程,操作TestInfo表: SQL: %s", op, sql.Template().c_str());
  return UpdateOwnRow(self, op, sql, table, chl, testId);
}

// ---- serial number and end time ------------------------------------------------------------

constexpr const char* kSnOp = "CDovrel::UpdateTestDataSNAndEndTime";

// Tells the loop in UpdateTestDataSNAndEndTime what to do after one table: kDone ends the call
// with true, kFailed ends it with false, and kNext goes on to the following table.
enum class EPhase : uint8_t { kDone, kFailed, kNext };

// The row of a test the channel ran, made from the identity when it is missing: first step 1,
// begin and end at the given end time, and the serial number reached.
VYK90::TestInfo RepairRecord(const VYK90::ChlTestIdS& chl, uint32_t testId, uint32_t dataSn,
                             uint64_t endTimeUs)
{
  VYK90::TestInfo test;
  test.test_id = testId;
  test.startfirstStepID = 1;
  // The caller passes no begin time, so the repaired row starts as a test of zero length.
  test.bgn_time = endTimeUs;
  test.end_time = endTimeUs;
  test.test_datasn = dataSn;
  test.mid_dev_id = chl.MidDevID;
  test.mid_nuid = chl.MidNuid;
  test.unit_nuid = chl.UnitNuid;
  test.mid_type = chl.DevType;
  test.unit_id = chl.UnitID;
  test.chl_phyid = chl.PhyChlID;
  test.chl_idrow = chl.ChlIDRow;
  test.chl_idcol = chl.ChlIDCol;
  return test;
}

// Writes the missing row of one table; false when the device or unit is not known.
bool RepairRow(DovrelContext& self, ETestTable kind, const VYK90::ChlTestIdS& chl,
               const VYK90::TestInfo& test)
{
  // Stays false both for an unknown device and for a known device without this unit. In the second
  // case the device line has already been logged, so that line alone does not prove that a row was
  // written.
  bool found = false;
  VYK90::ChlMapInfoS range;
  self.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) {
    VYK90::SrvcDev* dev = info.FindDev(chl.MidNuid);
    if (!dev)
      return;
    Line(kind == ETestTable::kTest
             ? "%s: testInfo-DevId: %d , MidNuid: 0x%08X, chl_phyID: %d, test_ID: %d, chl_DevId: %d"
             : "%s: testInfoUpdate-DevId: %d , MidNuid: 0x%08X, chl_phyID: %d, test_ID: %d, "
               "chl_DevId: %d",
         kSnOp, int{dev->mid.mid_dev_id}, chl.MidNuid, int{chl.PhyChlID},
         static_cast<int>(test.test_id), int{chl.MidDevID});
    const VYK90::UnitInfoS* unit = dev->mid.FindUnitByNuid(chl.UnitNuid);
    if (!unit)
      return;
    // Copied by value because SaveTestRow runs after the callback, when the unit pointer is out of
    // reach.
    range = unit->body;
    found = true;
  });
  if (!found)
    return false;
  Line(kind == ETestTable::kTest ? "%s: 监控SQL更新流程,SaveTest插入新记录至TestInfo表"
                                 : "%s: 监控SQL更新流程,SaveTestUpdate插入新记录至TestInfoUpdate表",
       kSnOp);
  const VYK90::ByteBlock noSteps;
  // The options carry the addresses of range and noSteps, so both must stay alive until this call
  // returns. The repaired row has no step data to offer, hence the empty block.
  SaveTestRow(self, chl, test, {kind, &range, &noSteps, false, false, true});
  return true;
}

// Reads the stored row, then writes only the columns that move forward; a missing row is inserted
// instead. With serial 50 and end 1000 stored, a call with 60 and 900 updates test_datasn alone,
// and one with 40 and 900 writes nothing.
EPhase RaiseSnAndEnd(DovrelContext& self, ETestTable kind, const VYK90::ChlTestIdS& chl,
                     uint32_t testId, uint32_t dataSn, uint64_t endTimeUs)
{
  const std::string table = TestTableName(chl, kind);
  SqlStatement select(
      "select test_datasn, bgn_time, end_time from {} where unit_nuid=? and "
      "unit_id=? and chl_phyid=? and test_id=? and data_type=0 order by test_id "
      "desc limit 1;");
  select.Name(table)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(testId);
  CRecordSet rs;
  if (!Query(self, select, rs)) {
    Line("%s: 执行 SQL 语句失败, SQL: %s", kSnOp, select.Template().c_str());
    return EPhase::kFailed;
  }
  // No row is not an error here. After a repair, the kBackUpdate table hands over to the next
  // table, while the kTest table also raises the unit's greatest test id, since the inserted test
  // may be the newest one.
  if (!rs.FetchRow()) {
    const VYK90::TestInfo test = RepairRecord(chl, testId, dataSn, endTimeUs);
    if (!RepairRow(self, kind, chl, test))
      return EPhase::kFailed;
    if (kind != ETestTable::kTest)
      return EPhase::kNext;
    SetUnitMaxTestID(self, chl.UnitNuid, testId);
    return EPhase::kDone;
  }
  // The serial number must be strictly greater, but an equal end time still counts as a raise. The
  // cast makes the comparison unsigned, and index 2 is end_time because bgn_time takes index 1.
  const bool raiseSn = static_cast<uint32_t>(rs.GetInt(0)) < dataSn;
  const bool raiseEnd = endTimeUs >= rs.GetUInt(2);
  if (!raiseSn && !raiseEnd)
    return EPhase::kDone;
  // The set list has three forms, and the values below must be bound under the same two flags in
  // the same order. With both raised, the binding is serial number, end time, channel, test id.
  std::string text = "update {} set ";
  text += raiseSn ? (raiseEnd ? "test_datasn=?, end_time=?" : "test_datasn=?") : "end_time=?";
  text += " where chl_phyid=? and test_id=? and data_type=0;";
  SqlStatement update(text);
  update.Name(table);
  if (raiseSn)
    update.Value(dataSn);
  if (raiseEnd)
    update.Value(endTimeUs);
  update.Value(uint32_t{chl.PhyChlID}).Value(testId);
  const char* monitor = kind == ETestTable::kTest
                            ? "%s: 监控SQL更新流程,操作TestInfo表: SQL: %s"
                            : "%s: 监控SQL更新流程,操作TestInfoUpdate表: SQL: %s";
  Line(monitor, kSnOp, update.Template().c_str());
  // A failed update of the kBackUpdate table still gives kNext, so the kTest table gets its turn;
  // only a failed update of the kTest table makes the call fail. A failed select is stricter and
  // ends the call for either table.
  if (Exec(self, update))
    return kind == ETestTable::kTest ? EPhase::kDone : EPhase::kNext;
  Line("%s: 执行失败: %s", kSnOp, update.Template().c_str());
  return kind == ETestTable::kTest ? EPhase::kFailed : EPhase::kNext;
}

// ---- start-backup row ------------------------------------------------------------------------

constexpr const char* kBackupOp = "CDovrel::SaveStartBackupTest";

// Uses the table service of the context when there is one, otherwise runs the create statement
// built from the schema. An unknown definition gives false before the pointer is dereferenced.
bool EnsureBackupTable(DovrelContext& self, const std::string& table)
{
  if (self.Tables())
    return self.Tables()->EnsureTable(DovrelSchema::kBackMidTestInfo, table);
  const DovrelSchema::TableDef* def = DovrelSchema::FindTable(DovrelSchema::kBackMidTestInfo);
  return def && Exec(self, DovrelSchema::CreateTableStatement(*def, table));
}

// Reads one half of the barcode block, so the pointer must have kBlockSize / 2 readable bytes
// behind it. The caller passes the start for barcode and the middle for barcode_pallet.
std::string BackupBarcode(const uint8_t* block)
{
  constexpr uint32_t kWidth = VYK90::ChlBarcodeS::kBlockSize / 2;
  return FixedFieldToStr(reinterpret_cast<const char*>(block), kWidth);
}

}  // namespace

// An unknown device or a lost connection ends the call before either table is touched; only the
// lost connection is logged here.
bool UpdateTestResult(DovrelContext& self, const ChlId& chl, uint32_t testId, uint32_t ngCode)
{
  constexpr const char* kOp = "CDovrel::UpdateTestResult";
  if (!KnownDevice(self, chl.MidNuid))
    return false;
  if (!CheckConnect(self.GetDBConnect())) {
    CLogFile::GetInstance().WriteCode(kCodeNoConnection);
    return false;
  }
  // Code 0 is stored as result 1; any other code, say 17, as result 2 with 17 in ng_code.
  const uint32_t result = ngCode == 0 ? 1 : 2;
  // Both tables are written, whatever the first gave; one that does not hold the test makes the
  // result false, as a failed statement does.
  bool all = true;
  for (ETestTable kind : {ETestTable::kBackUpdate, ETestTable::kTest}) {
    const std::string table = TestTableName(chl, kind);
    SqlStatement sql(
        "update {} set test_result=?, ng_code=? where chl_phyid=? and data_type=0 "
        "and test_id=?;");
    sql.Name(table).Value(result).Value(ngCode).Value(uint32_t{chl.PhyChlID}).Value(testId);
    // The update stands left of the && on purpose: with the operands swapped, a failure in the
    // first table would skip the second.
    all = UpdateOwnRow(self, kOp, sql, table, chl, testId) && all;
  }
  return all;
}

// Changes one table per call, chosen by backupUpdate. Channel, step blob and first step id are all
// checked before the statement is built, so a refused value leaves the row as it was.
bool UpdateTestInfoAndStepInfo(DovrelContext& self, const ChlId& chl, uint32_t testId,
                               const VYK90::TestInfo& test, const VYK90::ByteBlock& steps,
                               bool backupUpdate)
{
  constexpr const char* kOp = "CDovrel::UpdateTestInfoAndStepInfo";
  const ETestTable kind = backupUpdate ? ETestTable::kBackUpdate : ETestTable::kTest;
  std::string stored;
  if (!CheckMainChl(chl, nullptr) || !BlobOf(kOp, chl, steps, kMaxStepStored, stored))
    return false;
  if (!DovrelSchema::CheckColumnValueU(kOp, TestTableBase(kind), "startfirstStepID",
                                       test.startfirstStepID))
    return false;
  SqlStatement sql(
      "update {} set startfirstStepID=?, creator=?, batch=?, battery_model=?, "
      "description=?, filename=?, stepname=?, step_excutedata= ?, "
      "update_time=now() where chl_phyid=? and data_type=0 and test_id=?;");
  sql.Name(TestTableName(chl, kind)).Value(test.startfirstStepID);
  // Bind must supply its texts in the order of the statement, from creator to stepname, between
  // the first step id and the blob. A column moved in the SQL text has to move there too.
  TestTexts(TestTableBase(kind), test).Bind(sql);
  sql.Blob(stored.data(), stored.size()).Value(uint32_t{chl.PhyChlID}).Value(testId);
  Line("%s: 监控SQL更新流程,操作TestInfo表: SQL: %s", kOp, sql.Template().c_str());
  return UpdateOwnRow(self, kOp, sql, TestTableName(chl, kind), chl, testId);
}

// Writes the kTest table only. The image in the kBackUpdate table has its own call,
// UpdateBackupTestChlImage, so a caller that wants both changed must make both calls.
bool UpdateTestChlImage(DovrelContext& self, const ChlId& chl, uint32_t testId,
                        const VYK90::ByteBlock& image)
{
  return UpdateImage(self, "CDovrel::UpdateTestChlImage", ETestTable::kTest, chl, testId, image);
}

bool UpdateBackupTestChlImage(DovrelContext& self, const ChlId& chl, uint32_t testId,
                              const VYK90::ByteBlock& image)
{
  return UpdateImage(self, "CDovrel::UpdateBackupTestChlImage", ETestTable::kBackUpdate, chl,
                     testId, image);
}

bool UpdateTestDataSNAndEndTime(DovrelContext& self, const ChlId& chl, uint32_t testId,
                                uint32_t dataSn, uint64_t endTimeUs)
{
  // Zero is refused for the test id and for the serial number, so neither can reach a repaired
  // row.
  if (!DovrelQuery::PassChlCheck(chl, DovrelQuery::EChlCheck::kMainAnyUnit) || testId == 0 ||
      dataSn == 0) {
    Line("%s: 更新通道信息失败, 主通道号: %s, 测试ID: %d, 数据序号: %d, 结束时间: %s", kSnOp,
         chl.ToStr().c_str(), static_cast<int>(testId), static_cast<int>(dataSn),
         TimeMsToStr(endTimeUs).c_str());
    return false;
  }
  if (self.Mode() != DovrelContext::kModeService) {
    CLogFile::GetInstance().WriteCode(kCodeBadMode);
    return false;
  }
  // The kBackUpdate table comes first. If it already holds values as new as these, its kDone ends
  // the call and the kTest table is not read. The kTest table answers only kDone or kFailed, so it
  // must stay last.
  for (ETestTable kind : {ETestTable::kBackUpdate, ETestTable::kTest}) {
    switch (RaiseSnAndEnd(self, kind, chl, testId, dataSn, endTimeUs)) {
      case EPhase::kDone: return true;
      case EPhase::kFailed: return false;
      case EPhase::kNext: break;
    }
  }
  return true;
}

// Works in three steps: raise the cache under the lock, write and read back the row without it,
// then settle the cache under the lock again. An id that is not above the cached one returns true
// without SQL, unless an earlier write is still owed.
bool SetUnitMaxTestID(DovrelContext& self, uint32_t unitNuid, uint32_t testId)
{
  if (!self.PassGate(DovrelGates::kGateServiceMode, "CDovrel::SetUnitMaxTestID"))
    return false;
  if (testId == 0)
    return false;
  // The cache is raised before the row is written and stays raised when the write fails; the
  // unit is then noted, and its next call writes the cached id, whatever id that call brings.
  bool write = false;
  uint32_t value = testId;
  {
    CAutoLock<TARVOX::CCriticalSection> guard(self.UnitTestIdLock());
    // emplace leaves an existing entry alone, so the second test is needed to raise it. With 7
    // cached, id 5 changes nothing, and id 9 sets the cache to 9 and asks for a write.
    auto [it, added] = self.UnitTestIds().emplace(unitNuid, testId);
    if (added || it->second < testId) {
      it->second = testId;
      write = true;
    }
    // After a failed write of 9, a later call with 5 still gets here with write set, and the value
    // taken below is 9.
    write = write || self.UnitTestIdsUnwritten().count(unitNuid) != 0;
    value = it->second;
  }
  if (!write)
    return true;
  // The row never goes down: a cache that was not loaded (or whose load failed) does not know a
  // greater id that the row holds, and an earlier test's id would otherwise replace it.
  SqlStatement sql(
      "insert into {} set unit_nuid=?, test_id=?, update_time=now() ON DUPLICATE "
      "KEY UPDATE test_id=greatest(test_id, ?), update_time=now();");
  // The value is bound twice, once for a new row and once for greatest. A row holding 12 stays at
  // 12 when 9 is written.
  sql.Name(DovrelSchema::kUnitTestId).Value(unitNuid).Value(value).Value(value);
  const bool written = Exec(self, sql);
  uint32_t stored = value;
  // Only reading the row back shows which id greatest kept. If the read fails, stored remains the
  // written value and the cache is not raised by it.
  if (written) {
    SqlStatement read("select test_id from {} where unit_nuid=?;");
    read.Name(DovrelSchema::kUnitTestId).Value(unitNuid);
    CRecordSet rs;
    if (Query(self, read, rs) && rs.FetchRow())
      stored = static_cast<uint32_t>(rs.GetUInt(0));
  }
  CAutoLock<TARVOX::CCriticalSection> guard(self.UnitTestIdLock());
  uint32_t& cached = self.UnitTestIds()[unitNuid];
  if (!written)
    self.UnitTestIdsUnwritten().insert(unitNuid);
  else if (cached == value)  // not raised again meanwhile
    self.UnitTestIdsUnwritten().erase(unitNuid);
  if (cached < stored)
    cached = stored;  // the greater id the row held
  return written;
}

// Inserts a new row rather than updating one, and creates its table first if needed. A test
// without steps is refused before anything is packed.
bool SaveStartBackupTest(DovrelContext& self, const VYK90::TestInfo& test,
                         const VYK90::NewStepInfo& steps, const VYK90::ChlBarcodeS& barcodes)
{
  if (steps.steps.empty()) {
    Line("%s: 测试 %d-%d-%d_%u(%08x)当前工步信息无工步数据, 不保存", kBackupOp,
         static_cast<int>(test.mid_dev_id), int{test.unit_id}, int{test.chl_phyid}, test.test_id,
         test.mid_nuid);
    return false;
  }
  VYK90::ChlTestIdS chl;
  VYK90::SetChl(chl, test.mid_type, static_cast<uint16_t>(test.mid_dev_id), test.mid_nuid,
                test.unit_nuid, test.unit_id, test.chl_phyid, 0, 0, 0);
  const std::string table =
      DovrelSchema::CTableNames().GetRealTableName(chl, DovrelSchema::kBackMidTestInfo, 0);
  // The buffer starts at the greatest allowed size, and Pack returns the bytes used, with 0 as
  // failure. Without the later resize, the blob would carry the unused zero bytes as well.
  std::string packed(kMaxStepStored, '\0');
  const uint32_t length = steps.Pack(reinterpret_cast<uint8_t*>(packed.data()), packed.size());
  if (length == 0) {
    Line("%s: 通道: %s, 打包stepInfoExCodeS执行代码失败", kBackupOp, chl.ToStr().c_str());
    return false;
  }
  packed.resize(length);
  // The table is ensured before the column check, and the insert runs only when both succeed.
  if (!EnsureBackupTable(self, table) ||
      !DovrelSchema::CheckColumnValueU(kBackupOp, DovrelSchema::kBackMidTestInfo,
                                       "startfirstStepID", test.startfirstStepID))
    return false;
  const TestTexts texts(DovrelSchema::kBackMidTestInfo, test);
  SqlStatement sql(
      "insert into {}(mid_nuid, mid_type, mid_dev_id, unit_nuid, unit_id, "
      "chl_phyid, test_id, filename, stepname, barcode, barcode_pallet, "
      "test_datasn, end_time, startfirstStepID, creator, batch, battery_model, "
      "description, bgn_time, reset_step, step_excutedata, update_time) values(?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now());");
  sql.Name(table)
      .Value(test.mid_nuid)
      .Value(uint32_t{test.mid_type})
      .Value(test.mid_dev_id)
      .Value(test.unit_nuid)
      .Value(uint32_t{test.unit_id})
      .Value(uint32_t{test.chl_phyid})
      .Value(test.test_id);
  // The texts are bound one by one because this column order differs from the update statement:
  // filename and stepname come first, and the barcodes, serial number and times stand between them
  // and creator. In all, 21 bound values and now() fill the 22 columns.
  texts.Bind(sql, "filename", texts.filename);
  texts.Bind(sql, "stepname", texts.stepname);
  texts.Bind(sql, "barcode", BackupBarcode(barcodes.Block));
  texts.Bind(sql, "barcode_pallet",
             BackupBarcode(barcodes.Block + VYK90::ChlBarcodeS::kBlockSize / 2));
  sql.Value(test.test_datasn).Value(test.end_time).Value(test.startfirstStepID);
  texts.Bind(sql, "creator", texts.creator);
  texts.Bind(sql, "batch", texts.batch);
  texts.Bind(sql, "battery_model", texts.batteryModel);
  texts.Bind(sql, "description", texts.description);
  // The last three values are bgn_time, reset_step, which takes field3 of the step information,
  // and the packed steps.
  sql.Value(test.bgn_time)
      .Value(uint32_t{steps.field3})
      .Blob(packed.data(), packed.size());
  return Exec(self, sql);
}

}  // namespace DovrelStore
