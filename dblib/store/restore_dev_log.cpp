// Restore of device log entries: each into the date table of its time, created when missing. The
// table has no key of its own (an increasing number), so an entry that a table holds already (a
// restore run again after one that stopped part way, say) is not stored a second time: the k-th
// entry of a call with the same values is written only while the table holds fewer than k such
// rows, which keeps entries that the backup itself holds twice.
#include <map>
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
  std::map<std::string, uint64_t> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string table =
        DovrelSchema::kVykLog +
        names.FormatTimeSuffix(VYK90::DevLog::Get<uint64_t>(entries[i], VYK90::DevLog::kTime));
    if (!EnsureRestoreTable(self, DovrelSchema::kVykLog, table))
      return false;
    const uint64_t occurrence = ++seen[DevLogRowKey(entries[i])];
    uint64_t held = 0;
    if (!CountDevLogRows(self, entries[i], held))
      ok = false;
    else if (held < occurrence && !InsertDevLog(self, i, entries))
      ok = false;
  }
  return ok;
}

}  // namespace DovrelStore
