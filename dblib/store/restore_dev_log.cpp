// Restore of device log entries: each into the date table of its time, created when missing.
#include <string>
#include <vector>

#include "records/log_record.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/store/restore_statement.h"
#include "dblib/store/restore_writers.h"
#include "dblib/support/dev_log_layout.h"

namespace DovrelStore {

bool SaveDevLogFromBackup(DovrelContext& self, const std::vector<VYK90::LogRecordS>& entries)
{
  const DovrelSchema::CTableNames names(self.SplitTablePeriod());
  bool ok = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string table =
        DovrelSchema::kVykLog +
        names.FormatTimeSuffix(VYK90::DevLog::Get<uint64_t>(entries[i], VYK90::DevLog::kTime));
    if (!EnsureRestoreTable(self, DovrelSchema::kVykLog, table))
      return false;
    if (!InsertDevLog(self, i, entries))
      ok = false;
  }
  return ok;
}

}  // namespace DovrelStore
