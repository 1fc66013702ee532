/*
 * Shared helpers for the searches: ListTables finds the tables to read, AddUniqueTest merges hits
 * from them without repeats, and PackTestList writes the merged list into the caller's buffer.
 */
#include "dblib/query/dovrel_searches.h"

#include <algorithm>
#include <cstring>

#include "records/byte_codec.h"
#include "dblib/core/table_schema.h"
#include "dblib/query/table_names.h"

namespace DovrelQuery {

bool ListTables(DovrelContext& self, const char* base, bool unitTablesOnly,
                std::vector<std::string>& names)
{
  std::vector<std::string> all;
  if (!DovrelSchema::CTableNames(self.SplitTablePeriod())
           .GetTablesName(self.GetDBConnect(), base, 0, 0, all))
    return false;
  // Cleared only after the listing succeeded, so a failure leaves the caller's names as they were.
  names.clear();
  for (std::string& name : all) {
    if (unitTablesOnly && (name.find(DovrelSchema::kTestInfoMemory) != std::string::npos ||
                           name.find(DovrelSchema::kTestInfoBackUpdate) != std::string::npos))
      continue;
    names.push_back(std::move(name));
  }
  return true;
}

void AddUniqueTest(std::vector<VYK90::ChlTestRef>& list, const VYK90::ChlTestRef& test)
{
  // A linear scan that keeps the first entry; the middle-machine NUID is not compared.
  for (const VYK90::ChlTestRef& kept : list)
    if (kept.chl.UnitNuid == test.chl.UnitNuid && kept.chl.PhyChlID == test.chl.PhyChlID &&
        kept.test_id == test.test_id)
      return;
  list.push_back(test);
}

uint32_t PackTestList(const std::vector<VYK90::ChlTestRef>& list, uint8_t* buf, uint64_t room)
{
  if (!buf || room < kListHeadSize)
    return 0;
  // Division drops a partial entry: room 100 gives (100 - 4) / 40 = 2 entries, 84 bytes in all.
  // Room 4 to 43 gives a bare count of 0.
  const uint64_t fit = (room - kListHeadSize) / kEntrySize;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(fit, list.size()));
  VYK90::ByteWriter head(buf, kListHeadSize);
  head.WriteU32(count);
  std::string message;
  for (uint32_t i = 0; i < count; ++i)
    list[i].Pack(buf + kListHeadSize + kEntrySize * i, kEntrySize, message);
  return kListHeadSize + kEntrySize * count;
}

}  // namespace DovrelQuery
