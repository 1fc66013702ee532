// Device-log writer: entries of the client and server log types into the date tables of the
// device log (the timer creates those tables ahead; a missing one makes the entry fail).
#include <iterator>

#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/support/dev_log_layout.h"
#include "dblib/support/helpers.h"
#include "logging/log_file.h"

namespace DovrelStore {

namespace {

constexpr uint8_t kClientLog = 171;
constexpr uint8_t kServerLog = 172;
constexpr int kCodeBadLogType = 0x5000034;
constexpr int kCodeSaveLogFailed = 0x5000033;

}  // namespace

bool SaveDevLog(DovrelContext& self, const std::vector<VYK90::LogRecordS>& entries)
{
  if (!self.PassGate(DovrelGates::kGateHostsCode4f, "CDovrel::SaveDevLog"))
    return false;
  CLogFile& log = CLogFile::GetInstance();
  bool stored = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t type = VYK90::DevLog::Get<uint8_t>(entries[i], VYK90::DevLog::kLogType);
    if (type != kClientLog && type != kServerLog) {
      log.WriteCode(kCodeBadLogType);
      continue;
    }
    if (InsertDevLog(self, i, entries))
      stored = true;
    else
      log.WriteCode(kCodeSaveLogFailed);
  }
  return stored;
}

bool InsertDevLog(DovrelContext& self, size_t index, const std::vector<VYK90::LogRecordS>& entries)
{
  if (index >= entries.size())
    return false;
  namespace L = VYK90::DevLog;
  const VYK90::LogRecordS& e = entries[index];
  const uint64_t time = L::Get<uint64_t>(e, L::kTime);
  const int32_t code = L::Get<int32_t>(e, L::kLogCode);
  const std::string table =
      std::string(DovrelSchema::kVykLog) +
      DovrelSchema::CTableNames(self.SplitTablePeriod()).FormatTimeSuffix(time);
  // A text longer than its column refuses the row (with a line naming the column), never cut.
  const std::string texts[] = {
      L::Text(e, L::kUserName, L::kUserNameSize), L::Text(e, L::kHostAddr, L::kHostAddrSize),
      L::Text(e, L::kHostName, L::kHostNameSize), L::Text(e, L::kDescription, L::kDescriptionSize)};
  const char* columns[] = {"user_name", "host_addr", "host_name", "log_desc"};
  SqlStatement sql(
      "insert into {}(mid_dev_id, log_type, mid_type, mid_nuid, unit_nuid, unit_id, "
      "chl_phyid, chl_idrow, chl_idcol, chl_idauxchlindex, test_id, test_atime, "
      "log_code, level_code, user_name, host_addr, host_name, log_desc) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  sql.Name(table)
      .Value(uint32_t{L::Get<uint16_t>(e, L::kDevId)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kLogType)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kDevType)})
      .Value(L::Get<uint32_t>(e, L::kMidNuid))
      .Value(L::Get<uint32_t>(e, L::kUnitNuid))
      .Value(uint32_t{L::Get<uint8_t>(e, L::kUnitId)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kPhyChl)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kRow)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kCol)})
      .Value(uint32_t{L::Get<uint8_t>(e, L::kAux)})
      .Value(L::Get<uint32_t>(e, L::kTestId))
      .Value(time)
      .Value(static_cast<uint32_t>(code))
      .Value(VYK90::ClassifyResultCode(code));
  for (size_t k = 0; k < std::size(texts); ++k)
    DovrelSchema::BindColumnText(sql, DovrelSchema::kVykLog, columns[k], texts[k]);
  return ExeSQLNoRs(self.GetDBConnect(), sql);
}

}  // namespace DovrelStore
