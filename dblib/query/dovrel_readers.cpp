/*
 * Shared groundwork for the readers: checks a channel identity, derives its table names, runs one
 * table's search statement and sorts its failure. PassChlCheck decides silently, and CheckChl adds
 * the log line on refusal. No state is kept here; what calls share is the context's connection,
 * with its lock and last error number.
 */
#include "dblib/query/dovrel_readers.h"

#include "common/conversions.h"
#include "records/step_info.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace DovrelQuery {

namespace {

constexpr uint8_t kMaxAuxIndex = 250;

}  // namespace

bool PassChlCheck(const VYK90::ChlTestIdS& chl, EChlCheck check)
{
  if (!VYK90::IsValidMidType(chl.DevType) || chl.MidNuid == 0 ||
      !VYK90::IsValidUnitId(chl.UnitID) || !VYK90::IsValidChlId(chl.PhyChlID))
    return false;
  // Index 251 fails kChannel yet passes kUnitAnyAux, which sets no bound on it.
  switch (check) {
    case EChlCheck::kChannel: return chl.ChlIDAuxChlIndex <= kMaxAuxIndex;
    case EChlCheck::kMain: return chl.UnitNuid != 0 && chl.ChlIDAuxChlIndex == 0;
    case EChlCheck::kMainAnyUnit: return chl.ChlIDAuxChlIndex == 0;
    case EChlCheck::kUnitAnyAux: return chl.UnitNuid != 0;
  }
  // Reached only by a value outside the enumerators, which is refused.
  return false;
}

bool CheckChl(const VYK90::ChlTestIdS& chl, EChlCheck check, const char* logName, const char* text)
{
  if (PassChlCheck(chl, check))
    return true;
  CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, text, logName, chl.ToStr().c_str());
  return false;
}

// Looks at the connection as it is now, so ask right after the failure: one reopened since then
// counts as not lost.
bool SessionLost(DovrelContext& self)
{
  const CMainConnect* conn = self.GetDBConnect();
  return !conn || !conn->IsConnected();
}

ETableRead ReadSearchTable(DovrelContext& self, const SqlStatement& sql, CRecordSet& rs)
{
  constexpr unsigned kNoSuchTable = 1146;   // ER_NO_SUCH_TABLE
  constexpr unsigned kNoSuchColumn = 1054;  // ER_BAD_FIELD_ERROR
  CMainConnect* conn = self.GetDBConnect();
  if (!conn)
    return ExeSQL(conn, sql, rs) ? ETableRead::kRead : ETableRead::kFailed;
  // Held until the error number is read; otherwise another thread's statement could replace it and
  // turn a real failure into kMissing.
  CAutoLock<TARVOX::CCriticalSection> hold(conn->GetLock());
  if (ExeSQL(conn, sql, rs))
    return ETableRead::kRead;
  const unsigned failure = conn->LastErrno();
  return failure == kNoSuchTable || failure == kNoSuchColumn ? ETableRead::kMissing
                                                             : ETableRead::kFailed;
}

std::string ChlTable(const VYK90::ChlTestIdS& chl, const char* base)
{
  return DovrelSchema::CTableNames().GetRealTableName(chl, base, 0);
}

std::string BlobTable(const VYK90::ChlTestIdS& chl, uint64_t split)
{
  std::string name = ChlTable(chl, DovrelSchema::kDataDFBlob);
  // Split 0 keeps the bare name; for a per-channel table of channel 3, split 3 turns "..._3" into
  // "..._3_3".
  if (split != 0)
    name += "_" + std::to_string(split);
  return name;
}

// Sets the head fields only; a step list already in info stays.
void StampStepHead(VYK90::NewStepInfo& info, uint8_t devType, const VYK90::ChlTestIdS& chl)
{
  info.field3 = devType;
  info.words4 = {chl.MidNuid, chl.UnitNuid};
  info.bytes5 = {chl.UnitID, chl.PhyChlID};
}

std::string& FormatDFReadLog(std::string& out, const VYK90::ChlTestIdS& chl, uint32_t testId,
                             uint64_t startTimeUs, uint64_t startPos, uint64_t length)
{
  out = chl.ToStr() + ", 测试编号: " + std::to_string(testId) +
        ", 测试开始时间: " + TimeMsToStr(startTimeUs) + ", 数据开始位置: " + UInt64ToStr(startPos) +
        ", 欲取数据长度: " + UInt64ToStr(length);
  return out;
}

}  // namespace DovrelQuery
