// Test-id synchronisation: the channel's newest provisional row takes the real test id (or a row
// is inserted under it), the barcodes are stored under the real id, a channel move takes it, and
// a backup-update row is closed.
#include "common/conversions.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/store/test_rows.h"
#include "dblib/store/test_rows_detail.h"

namespace DovrelStore {

namespace {

// Gives the operation name that the log lines of the shared helpers carry, so a failure shows
// which of the three entry points it came through. The return after the switch covers a value
// outside the enumerators.
const char* SyncOpName(ETestTable kind)
{
  switch (kind) {
    case ETestTable::kTest: return "CDovrel::UpdateTestID";
    case ETestTable::kBackUpdate: return "CDovrel::UpdateTestIDUpdate";
    case ETestTable::kMemory: return "CDovrel::UpdateTestIDMemory";
  }
  return "CDovrel::UpdateTestID";
}

// The result is false in every case, so a caller can write Exec(...) || SqlFailed(...): the line
// is logged only when Exec fails, and the whole expression still yields false.
bool SqlFailed(const char* op, const SqlStatement& sql)
{
  Line("%s: 执行 SQL 失败 SQL: %s", op, sql.Template().c_str());
  return false;
}

// A fresh row under the real id (syntestidstatus 0); the test and backup-update tables carry an
// empty step block.
SqlStatement InsertSyncedRow(ETestTable kind, const std::string& table,
                             const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test)
{
  static const char kEmptyBlock[4] = {};
  const char* text = nullptr;
  switch (kind) {
    case ETestTable::kTest:
      text =
          "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
          "startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
          "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, reset_step, "
          "step_excutedata, update_time, syntestidstatus) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, now(), 0);";
      break;
    // The row starts with bgn_update_flag 1 and end_update_flag 0; UpdatebackUpdateTest later sets
    // the second flag to 1.
    case ETestTable::kBackUpdate:
      text =
          "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
          "startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
          "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, reset_step, "
          "step_excutedata, bgn_update_flag, end_update_flag, update_time, syntestidstatus) "
          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?,1,0, now(), 0);";
      break;
    case ETestTable::kMemory:
      text =
          "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
          "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, data_type, "
          "update_time, syntestidstatus) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, "
          "now(),0);";
      break;
  }
  SqlStatement sql(text);
  // Values bind by position, so this order must follow the column lists above. All three lists
  // open with the same six columns, unit_id before unit_nuid, which is why this part is shared.
  sql.Name(table)
      .Value(uint32_t{chl.DevType})
      .Value(chl.MidNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.PhyChlID})
      .Value(test.test_id);
  // The memory table's list goes straight from test_id to bgn_time, so binding the first step or
  // the texts there would shift every later value.
  if (kind != ETestTable::kMemory) {
    sql.Value(test.startfirstStepID);
    TestTexts(TestTableBase(kind), test).Bind(sql);
  }
  BindTestSpan(sql, test);
  // The step block binds last because its placeholder follows chl_idcol and the literal 0 for
  // reset_step. In the test table's list that makes 6 + 1 + 6 + 6 values before it, 20 with it;
  // the memory table takes 12.
  if (kind != ETestTable::kMemory)
    sql.Blob(kEmptyBlock, sizeof kEmptyBlock);
  return sql;
}

// The id change in one table. A duplicate key on the insert means the row under the real id is
// there already: that is success.
bool SyncRow(DovrelContext& self, ETestTable kind, const VYK90::ChlTestIdS& chl,
             const VYK90::TestInfo& test)
{
  const char* op = SyncOpName(kind);
  const std::string table = TestTableName(chl, kind);
  // Only rows with syntestidstatus 1 are provisional, and the highest id among them wins. With
  // provisional ids 12 and 15 on the channel, 15 takes the real id and 12 stays provisional.
  SqlStatement select(
      "select test_id from {} where unit_nuid=? and chl_phyid=? and "
      "syntestidstatus=1 order by test_id desc limit 1;");
  select.Name(table).Value(chl.UnitNuid).Value(uint32_t{chl.PhyChlID});
  CRecordSet rs;
  if (!Query(self, select, rs))
    return SqlFailed(op, select);
  if (rs.FetchRow()) {
    const uint32_t oldId = static_cast<uint32_t>(rs.GetInt(0));
    // The filter names the channel and the old id but no data_type, so all rows of that test take
    // the new id in one statement. Status 0 keeps them from being picked as provisional again.
    SqlStatement update(
        "update {} set test_id=?, bgn_time=?, syntestidstatus=0 where "
        "chl_phyid=? and test_id=?;");
    update.Name(table)
        .Value(test.test_id)
        .Value(test.bgn_time)
        .Value(uint32_t{chl.PhyChlID})
        .Value(oldId);
    return Exec(self, update) || SqlFailed(op, update);
  }
  // Only the insert writes startfirstStepID, so its value is checked here and not before the
  // update. The memory table has no such column.
  if (kind != ETestTable::kMemory &&
      !DovrelSchema::CheckColumnValueU(op, TestTableBase(kind), "startfirstStepID",
                                       test.startfirstStepID))
    return false;
  const SqlStatement insert = InsertSyncedRow(kind, table, chl, test);
  // Repeating a call whose only provisional row was already renamed ends here: the select finds
  // nothing, the insert meets the existing key, and the result is still true.
  bool duplicate = false;
  if (Exec(self, insert, duplicate) || duplicate)
    return true;
  Line("%s: 执行插入数据失败, SQL: %s", op, insert.Template().c_str());
  return false;
}

// The common path of the three UpdateTestID variants. With synchronise false the channel and test
// are still checked and the device's highest test id is still raised; only the row stays
// untouched.
bool SyncTestId(DovrelContext& self, ETestTable kind, const VYK90::ChlTestIdS& chl,
                const VYK90::TestInfo& test, bool synchronise)
{
  const char* op = SyncOpName(kind);
  if (!CheckMainChl(chl, &test) || !CheckComplete(op, chl, test))
    return false;
  // This comes before the row change and is not undone if SyncRow then fails.
  if (!RaiseMidMaxTestId(self, test.mid_nuid, test.test_id)) {
    Line("%s: 逻辑错误, 不存在设备: 0x%08X", op, test.mid_nuid);
    return false;
  }
  return !synchronise || SyncRow(self, kind, chl, test);
}

// Reads a fixed-width text field out of a byte block. N is only deduced and nothing is checked
// against it, so the caller must keep at + width within the block.
template <size_t N>
std::string Barcode(const uint8_t (&block)[N], size_t at, size_t width)
{
  const char* text = reinterpret_cast<const char*>(block) + at;
  return FixedFieldToStr(text, static_cast<uint32_t>(width));
}

// The test's barcodes in the barcode table of its begin time's period (made when missing).
bool SaveBarcodes(DovrelContext& self, const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test,
                  const VYK90::ChlBarcodeS& barcodes)
{
  // The block holds two fields of equal width: the main barcode in the first half, the pallet
  // barcode in the second.
  constexpr size_t kWidth = VYK90::ChlBarcodeS::kBlockSize / 2;
  const std::string main = Barcode(barcodes.Block, 0, kWidth);
  // An empty main barcode counts as success: no table is made and nothing is written, even if the
  // pallet half is filled.
  if (main.empty())
    return true;
  const std::string pallet = Barcode(barcodes.Block, kWidth, kWidth);
  // The begin time helps choose the table, so the same test saved with another begin time may land
  // in a different one, where the duplicate-key clause does not see the earlier row.
  const std::string table = DovrelSchema::CTableNames(self.SplitTablePeriod())
                                .GetRealTableName(chl, DovrelSchema::kBarcode, test.bgn_time);
  if (self.Tables() && !self.Tables()->EnsureTable(DovrelSchema::kBarcode, table))
    return false;
  SqlStatement sql(
      "insert into {} set mid_type=?, mid_nuid= ?, unit_nuid= ?, unit_id= ?, "
      "chl_phyid= ?, test_id= ?, barcode= ?, barcode_pallet= ?, bgn_time= ?, "
      "update_time= now() ON DUPLICATE KEY UPDATE barcode= ?, barcode_pallet= ?, "
      "bgn_time= ?, update_time= now();");
  sql.Name(table)
      .Value(uint32_t{chl.DevType})
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(test.test_id);
  // The same three values fill the insert part and then the ON DUPLICATE KEY UPDATE part: 6 + 3 +
  // 3 placeholders in all.
  for (int twice = 0; twice < 2; ++twice) {
    DovrelSchema::BindColumnText(sql, DovrelSchema::kBarcode, "barcode", main);
    DovrelSchema::BindColumnText(sql, DovrelSchema::kBarcode, "barcode_pallet", pallet);
    sql.Value(test.bgn_time);
  }
  return Exec(self, sql);
}

}  // namespace

// The barcodes are saved even when synchronise is false. The unit's highest test id is set last,
// so it is not reached when the row or the barcodes fail.
bool UpdateTestID(DovrelContext& self, const ChlId& chl, const void*, const VYK90::TestInfo& test,
                  const VYK90::ChlBarcodeS& barcodes, const void*, bool synchronise)
{
  if (!SyncTestId(self, ETestTable::kTest, chl, test, synchronise))
    return false;
  if (!SaveBarcodes(self, chl, test, barcodes))
    return false;
  SetUnitMaxTestID(self, chl.UnitNuid, test.test_id);
  return true;
}

bool UpdateTestIDUpdate(DovrelContext& self, const ChlId& chl, const void*,
                        const VYK90::TestInfo& test, const void*, bool synchronise)
{
  return SyncTestId(self, ETestTable::kBackUpdate, chl, test, synchronise);
}

bool UpdateTestIDMemory(DovrelContext& self, const ChlId& chl, const void*,
                        const VYK90::TestInfo& test, const void*, bool synchronise)
{
  return SyncTestId(self, ETestTable::kMemory, chl, test, synchronise);
}

// Here the channel is the destination of the move. The row must match the old id and also
// test.bgn_time, which therefore has to be the begin time the move row already holds.
bool UpdateTestIDChlMove(DovrelContext& self, const ChlId& chl, const VYK90::TestInfo& test,
                         uint32_t oldTestId)
{
  constexpr const char* kOp = "CDovrel::UpdateTestIDChlMove";
  if (!CheckMainChl(chl, &test))
    return false;
  SqlStatement sql(
      "update {} set desc_test_id=? where desc_mid_nuid=? AND desc_unit_nuid=? AND "
      "desc_unit_id=? AND desc_chl_phyid=? AND desc_test_id=? AND desc_bgn_time=?;");
  sql.Name(DovrelSchema::kChlMove)
      .Value(test.test_id)
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(oldTestId)
      .Value(test.bgn_time);
  // Logged before the statement runs, so the line alone does not show that the update succeeded.
  Line("%s: 监控SQL更新流程,更新通道迁移表: SQL: %s", kOp, sql.Template().c_str());
  return Exec(self, sql) || SqlFailed(kOp, sql);
}

bool UpdatebackUpdateTest(DovrelContext& self, const ChlId& chl, uint32_t testId)
{
  bool known = false;
  // Only the yes or no leaves the callback; no pointer into the service info is kept after it
  // returns.
  self.ChangeSrvcInfo([&](VYK90::SrvcInfo& info) { known = info.FindDev(chl.MidNuid) != nullptr; });
  if (!known)
    return false;
  if (!CheckConnect(self.GetDBConnect())) {
    CLogFile::GetInstance().WriteCode(kCodeNoConnection);
    return false;
  }
  const std::string table = TestTableName(chl, ETestTable::kBackUpdate);
  // Only the data_type 0 row of the test is closed.
  SqlStatement sql(
      "update {} set end_update_flag=1 where chl_phyid=? and data_type=0 and "
      "test_id=?;");
  sql.Name(table).Value(uint32_t{chl.PhyChlID}).Value(testId);
  return UpdateOwnRow(self, "CDovrel::UpdatebackUpdateTest", sql, table, chl, testId);
}

}  // namespace DovrelStore
