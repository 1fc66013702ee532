// Restore of test information: the test row with its step blob (and channel image), the row that
// places the test's detail data, the test's barcode row, and the backup-progress row.
#include <string>

#include "common/conversions.h"
#include "dblib/core/restore_records.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/store/restore_statement.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/byte_block.h"
#include "dblib/support/records.h"

namespace DovrelStore {

namespace {

constexpr const char* kOpTest = "CDovrel::SaveTestInfoFromBackup";
constexpr const char* kOpTestImg = "CDovrel::SaveTestInfoChlImgFromBackup";

// The test row of a restored test: its own form (data_type 0, split 0), inserted plainly so that
// a stored test is never overwritten. A row that exists already writes no line: `duplicate`
// receives the failure's line instead (the caller looks first whether the row is this restore's
// own).
bool InsertTestRow(DovrelContext& self, const char* op, const std::string& table,
                   const VYK90::ChlTestIdS& chl, const VYK90::TestInfo& test, uint8_t resetStep,
                   const std::string& steps, const std::string* image, std::string& duplicate)
{
  SqlStatement text(
      image ? "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
              "startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
              "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, reset_step, "
              "update_time, step_excutedata, image_data) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?, now(), ?, ?);"
            : "insert into {}(mid_type, mid_nuid, unit_id, unit_nuid, chl_phyid, test_id, "
              "startfirstStepID, creator, batch, battery_model, description, filename, stepname, "
              "bgn_time, end_time, test_datasn, mid_dev_id, chl_idrow, chl_idcol, reset_step, "
              "update_time, step_excutedata) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?, now(), ?);");
  text.Name(table);
  const TestTexts texts(DovrelSchema::kTestInfo, test);
  if (!texts.Fit(op))
    return false;
  CMainConnect* conn = self.GetDBConnect();
  MYSQL* handle = self.LockMainConnection();
  bool ok;
  {
    BoundStatement sql(handle, op);
    sql.HoldLineOf(kErDupEntry);
    const enum_field_types blobType = image ? MYSQL_TYPE_MEDIUM_BLOB : MYSQL_TYPE_BLOB;
    sql.Value(chl.DevType)
        .Value(chl.MidNuid)
        .Value(chl.UnitID)
        .Value(chl.UnitNuid)
        .Value(chl.PhyChlID)
        .Value(test.test_id)
        .Value(test.startfirstStepID)
        .Text(texts.creator)
        .Text(texts.batch)
        .Text(texts.batteryModel)
        .Text(texts.description)
        .Text(texts.filename)
        .Text(texts.stepname)
        .Value(test.bgn_time)
        .Value(test.end_time)
        .Value(test.test_datasn)
        .Value(test.mid_dev_id)
        .Value(test.chl_idrow)
        .Value(test.chl_idcol)
        .Value(resetStep)
        .Blob(steps.data(), steps.size(), blobType);
    if (image)
      sql.Blob(image->data(), image->size(), blobType);
    ok = sql.Prepare(text.Template()) && sql.Execute();
    duplicate = sql.TakeHeldLine();
  }
  if (conn)
    conn->UnlockHandle();
  return ok;
}

// Whether the channel's stored row of the test holds every value this restore writes into it
// (blobs and texts byte for byte), and the test's detail data are placed by no row or by the very
// row this restore writes: then an earlier restore of the same test stopped after its test row
// (a lost server, say), and writing the placing and barcode rows again changes nothing stored
// but what is missing. A test whose row or data rows differ (one of the live tables) is never
// touched.
bool EarlierRestoreOf(DovrelContext& self, const std::string& table, const VYK90::ChlTestIdS& chl,
                      const VYK90::TestInfo& test, uint8_t resetStep, const std::string& steps,
                      const std::string* image)
{
  SqlStatement sql(
      std::string("select sum(data_type=0 and split_count=0 and mid_type=? and mid_nuid=? and "
                  "unit_id=? and unit_nuid=? and startfirstStepID=? and creator=binary ? and "
                  "batch=binary ? and battery_model=binary ? and description=binary ? and "
                  "filename=binary ? and stepname=binary ? and bgn_time=? and end_time=? and "
                  "test_datasn=? and mid_dev_id=? and chl_idrow=? and chl_idcol=? and "
                  "reset_step=? and step_excutedata=binary ?") +
      (image ? " and image_data=binary ?" : "") +
      "), sum(data_type=1), sum(data_type=1 and split_count=0 and end_time=? and "
      "test_datasn=?) from {} where chl_phyid=? and test_id=?;");
  const TestTexts texts(DovrelSchema::kTestInfo, test);
  sql.Value(uint32_t{chl.DevType})
      .Value(chl.MidNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(chl.UnitNuid)
      .Value(test.startfirstStepID);
  texts.Bind(sql);
  BindTestSpan(sql, test);
  sql.Value(uint32_t{resetStep}).Blob(steps.data(), steps.size());
  if (image)
    sql.Blob(image->data(), image->size());
  sql.Value(test.end_time)
      .Value(test.test_datasn)
      .Name(table)
      .Value(uint32_t{chl.PhyChlID})
      .Value(test.test_id);
  CRecordSet rs;
  if (!Query(self, sql, rs) || !rs.FetchRow())
    return false;
  const uint64_t dataRows = rs.GetUInt(1);
  return rs.GetUInt(0) == 1 && (dataRows == 0 || (dataRows == 1 && rs.GetUInt(2) == 1));
}

// The row that places the test's detail data in the table without split suffix.
bool InsertPlacingRow(DovrelContext& self, const std::string& table, const VYK90::ChlTestIdS& chl,
                      const VYK90::TestInfo& test)
{
  SqlStatement sql(
      "insert into {} set mid_nuid=?, unit_nuid=?, unit_id=?, chl_phyid=?, mid_type=?, "
      "chl_idrow=?, chl_idcol=?, test_id=?, end_time=?, test_datasn=?, update_time=now(), "
      "split_count=0, data_type=1 ON DUPLICATE KEY UPDATE test_datasn=?, split_count=0, "
      "update_time=now();");
  sql.Name(table)
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(uint32_t{chl.DevType})
      .Value(uint32_t{chl.ChlIDRow})
      .Value(uint32_t{chl.ChlIDCol})
      .Value(test.test_id)
      .Value(test.end_time)
      .Value(test.test_datasn)
      .Value(test.test_datasn);
  return Exec(self, sql);
}

std::string BarcodeText(const VYK90::ChlBarcodeS& barcodes, size_t at)
{
  return FixedFieldToStr(reinterpret_cast<const char*>(barcodes.Block) + at,
                         static_cast<uint32_t>(VYK90::ChlBarcodeS::kBlockSize / 2));
}

// The barcode row in the barcode table of the test's begin time (created when missing); only for
// a record that lists barcodes. `again`: a restore that goes on after an earlier one of the test
// leaves a barcode row of the test that it finds as it is.
bool InsertBarcodeRow(DovrelContext& self, const VYK90::ChlTestIdS& chl,
                      const VYK90::TestInfo& test, const VYK90::ChlBarcodeS& barcodes, bool again)
{
  if (barcodes.Items.empty())
    return true;
  const std::string table =
      DovrelSchema::kBarcode +
      DovrelSchema::CTableNames(self.SplitTablePeriod()).FormatTimeSuffix(test.bgn_time);
  if (!EnsureRestoreTable(self, DovrelSchema::kBarcode, table))
    return false;
  if (again) {
    SqlStatement held(
        "select count(*) from {} where mid_nuid=? and unit_nuid=? and chl_phyid=? and test_id=?;");
    held.Name(table)
        .Value(chl.MidNuid)
        .Value(chl.UnitNuid)
        .Value(uint32_t{chl.PhyChlID})
        .Value(test.test_id);
    CRecordSet rs;
    if (!Query(self, held, rs) || !rs.FetchRow())
      return false;
    if (rs.GetUInt(0) != 0)
      return true;
  }
  SqlStatement sql(
      "insert into {}(mid_type, mid_nuid, unit_nuid, unit_id, chl_phyid, test_id, barcode, "
      "barcode_pallet, bgn_time, update_time) values(?, ?, ?, ?, ?, ?, ?, ?, ?, now());");
  sql.Name(table)
      .Value(uint32_t{chl.DevType})
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.UnitID})
      .Value(uint32_t{chl.PhyChlID})
      .Value(test.test_id);
  DovrelSchema::BindColumnText(sql, DovrelSchema::kBarcode, "barcode", BarcodeText(barcodes, 0));
  DovrelSchema::BindColumnText(sql, DovrelSchema::kBarcode, "barcode_pallet",
                               BarcodeText(barcodes, VYK90::ChlBarcodeS::kBlockSize / 2));
  sql.Value(test.bgn_time);
  return CommitSQL(self.GetDBConnect(), {sql});
}

// The whole restore of one test; `image` null for the form without channel image.
bool RestoreTest(DovrelContext& self, const char* op, const VYK90::ChlTestIdS& chl,
                 const VYK90::TestInfo& test, uint8_t resetStep, const VYK90::ByteBlock& steps,
                 const VYK90::ByteBlock* image, const VYK90::ChlBarcodeS& barcodes)
{
  if (!VYK90::IsComplete(test)) {
    LogTestText(test);
    return false;
  }
  const std::string table = TestTableName(chl, ETestTable::kTest);
  if (!EnsureRestoreTable(self, DovrelSchema::kTestInfo, table))
    return false;
  // The running-test table is read beside the test table by the readers of a test's data serial
  // number and information (the analysis program's refresh), which fail without it: both forms
  // create it when missing.
  if (!EnsureRestoreTable(self, DovrelSchema::kTestInfoMemory,
                          TestTableName(chl, ETestTable::kMemory)))
    return false;
  std::string stepBlob, imageBlob;
  if (!StoredBlock(steps, kMaxStepStored, stepBlob)) {
    Line("%s: 通道: %s, 打包工步失败", op, chl.ToStr().c_str());
    return false;
  }
  if (image && !StoredBlock(*image, kMaxImageStored, imageBlob)) {
    Line("%s: 通道: %s, 打包chlImgS执行代码失败", op, chl.ToStr().c_str());
    return false;
  }
  const std::string* imageArg = image ? &imageBlob : nullptr;
  std::string duplicate;
  bool again = false;
  if (!InsertTestRow(self, op, table, chl, test, resetStep, stepBlob, imageArg, duplicate)) {
    again = !duplicate.empty() &&
            EarlierRestoreOf(self, table, chl, test, resetStep, stepBlob, imageArg);
    if (!again) {
      if (!duplicate.empty())
        Line("%s", duplicate.c_str());
      return false;
    }
  }
  if (!InsertPlacingRow(self, table, chl, test))
    return false;
  return InsertBarcodeRow(self, chl, test, barcodes, again);
}

}  // namespace

bool SaveTestInfoFromBackup(DovrelContext& self, const ChlId& chl, const VYK90::TestInfo& test,
                            const VYK90::ResetStepRecord& reset, const VYK90::ByteBlock& steps,
                            const VYK90::ChlBarcodeS& barcodes)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveTestInfoFromBackup"))
    return false;
  return RestoreTest(self, kOpTest, chl, test, reset.reset_step, steps, nullptr, barcodes);
}

bool SaveTestInfoChlImgFromBackup(DovrelContext& self, const ChlId& chl,
                                  const VYK90::TestInfo& test, uint8_t resetStep,
                                  const VYK90::ByteBlock& steps, VYK90::ByteBlock image,
                                  const VYK90::ChlBarcodeS& barcodes)
{
  if (!self.PassGate(DovrelGates::kGateClientCall, "CDovrel::SaveTestInfoChlImgFromBackup"))
    return false;
  return RestoreTest(self, kOpTestImg, chl, test, resetStep, steps, &image, barcodes);
}

bool SaveChlBackupTestInfo(DovrelContext& self, const VYK90::ChlBackupTestInfo& row)
{
  if (!self.PassGate(DovrelGates::kGateBackupMode, "CDovrel::SaveChlBackupTestInfo"))
    return false;
  SqlStatement sql(
      "insert into {} set mid_nuid=?, unit_nuid=?, chl_phyid=?, test_id=?, bgn_time=?, "
      "end_time=?, test_datasn_backup=?, test_datasn=?, test_status=?, update_time=now() ON "
      "DUPLICATE KEY UPDATE end_time=?, test_datasn_backup=?, test_datasn=?, test_status=?, "
      "update_time=now();");
  sql.Name(DovrelSchema::kBackupTestInfo)
      .Value(row.chl.MidNuid)
      .Value(row.chl.UnitNuid)
      .Value(uint32_t{row.chl.PhyChlID})
      .Value(row.test_id)
      .Value(row.bgn_time)
      .Value(row.end_time)
      .Value(row.test_datasn_backup)
      .Value(row.test_datasn)
      .Value(uint32_t{row.test_status})
      .Value(row.end_time)
      .Value(row.test_datasn_backup)
      .Value(row.test_datasn)
      .Value(uint32_t{row.test_status});
  if (Exec(self, sql))
    return true;
  Line("%s: 执行 SQL 语句失败, SQL: %s", "CDovrel::SaveChlBackupTestInfo", sql.Template().c_str());
  return false;
}

}  // namespace DovrelStore
