// Tests stored at backup start (per middle machine, vyk902_back_mid_testinfo_h): for every test of
// the channel up to a highest test id, its test information, its step list and its barcode block,
// packed one after the other into a caller's buffer (slot 188; slot 168 carries neither the
// channel nor a buffer).
#include <cstring>

#include "records/barcode.h"
#include "records/chl_identities.h"
#include "records/step_info.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/dovrel_readers.h"

namespace DovrelQuery {

namespace {

constexpr uint32_t kBarcodeText = 32;

enum Col : unsigned {
  kMidNuid,
  kMidType,
  kMidDevId,
  kUnitNuid,
  kUnitId,
  kPhyChl,
  kTestId,
  kFileName,
  kStepName,
  kBarcode,
  kPallet,
  kDataSn,
  kEndTime,
  kFirstStep,
  kCreator,
  kBatch,
  kModel,
  kDescription,
  kBgnTime,
  kResetStep,
  kStepData
};

void FillTest(const CRecordSet& rs, VYK90::TestInfo& t)
{
  t.startfirstStepID = static_cast<uint32_t>(rs.GetUInt(kFirstStep));
  CopyColumnText(t.creator, rs, kCreator);
  CopyColumnText(t.batch, rs, kBatch);
  CopyColumnText(t.description, rs, kDescription);
  CopyColumnText(t.filename, rs, kFileName);
  CopyColumnText(t.stepname, rs, kStepName);
  CopyColumnText(t.battery_model, rs, kModel);
  t.test_id = static_cast<uint32_t>(rs.GetUInt(kTestId));
  t.test_datasn = static_cast<uint32_t>(rs.GetUInt(kDataSn));
  t.bgn_time = rs.GetUInt(kBgnTime);
  t.end_time = rs.GetUInt(kEndTime);
  t.mid_dev_id = static_cast<uint32_t>(rs.GetUInt(kMidDevId));
  t.mid_nuid = static_cast<uint32_t>(rs.GetUInt(kMidNuid));
  t.unit_nuid = static_cast<uint32_t>(rs.GetUInt(kUnitNuid));
  t.mid_type = static_cast<uint8_t>(rs.GetUInt(kMidType));
  t.unit_id = static_cast<uint8_t>(rs.GetUInt(kUnitId));
  t.chl_phyid = static_cast<uint8_t>(rs.GetUInt(kPhyChl));
}

void FillBarcodes(const CRecordSet& rs, const VYK90::ChlTestIdS& chl, VYK90::ChlBarcodeS& b)
{
  VYK90::SetChannel(b, chl);
  for (unsigned k = 0; k < 2; ++k)
    if (const char* text = rs.GetText(kBarcode + k))
      std::memcpy(b.Block + k * kBarcodeText, text,
                  std::min<size_t>(kBarcodeText, rs.GetLength(kBarcode + k)));
}

}  // namespace

bool GetStartBackupTestInfo(DovrelContext& self, uint32_t highestTestId, const ChlId& chl,
                            uint8_t* buf, uint32_t length, uint32_t& outLength, bool* whole)
{
  outLength = 0;
  if (whole)
    *whole = false;
  SqlStatement sql(
      "select mid_nuid, mid_type, mid_dev_id, unit_nuid, unit_id, chl_phyid, test_id, filename, "
      "stepname, barcode, barcode_pallet, test_datasn, end_time, startfirstStepID, creator, "
      "batch, battery_model, description, bgn_time, reset_step, step_excutedata from {} "
      "where mid_nuid=? and unit_nuid=? and chl_phyid=? and test_id<=?;");
  sql.Name(ChlTable(chl, DovrelSchema::kBackMidTestInfo))
      .Value(chl.MidNuid)
      .Value(chl.UnitNuid)
      .Value(uint32_t{chl.PhyChlID})
      .Value(highestTestId);
  CRecordSet rs;
  if (!ExeSQL(self.GetDBConnect(), sql, rs))
    return false;
  std::vector<uint8_t> entry(kMaxStepBytes + VYK90::TestInfo::kSize + 1024);
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    VYK90::TestInfo test;
    FillTest(rs, test);
    VYK90::NewStepInfo steps;
    // The stored block is read with the value's own length; one that does not decode gives an
    // empty step list.
    if (rs.GetText(kStepData) &&
        !UnpackStoredSteps(reinterpret_cast<const uint8_t*>(rs.GetText(kStepData)),
                           rs.GetLength(kStepData), steps))
      steps.Clear();
    // The step list carries the channel it was read for and the test's reset step.
    StampStepHead(steps, chl.DevType, chl);
    steps.word6 = static_cast<uint8_t>(rs.GetUInt(kResetStep));
    VYK90::ChlBarcodeS barcodes;
    FillBarcodes(rs, chl, barcodes);
    // The three parts of a test are written whole or not at all.
    std::string message;
    uint32_t size = test.Encode(entry.data(), entry.size(), message);
    const uint32_t stepSize = size ? steps.Pack(entry.data() + size, entry.size() - size) : 0;
    size = stepSize ? size + stepSize : 0;
    const uint32_t barcodeSize =
        size ? barcodes.Pack(entry.data() + size, entry.size() - size, message) : 0;
    size = barcodeSize ? size + barcodeSize : 0;
    if (size == 0 || size > length - outLength)
      return true;
    std::memcpy(buf + outLength, entry.data(), size);
    outLength += size;
  }
  if (whole)
    *whole = true;
  return true;
}

}  // namespace DovrelQuery
