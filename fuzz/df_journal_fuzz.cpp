// Fuzz target of the journal of kept blob rows, read back at a service's start: any bytes as a
// journal file. The reader must not read past the input; what it accepts keeps every bound (record
// count, record length, serial range, a table name fit for a statement, the records' bytes as
// many as the count says, none for the bookkeeping of a stored row, which has its split state and
// a known step), and written again it reads back as the same entries.
#include "dblib/store/df_journal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dblib/core/sql_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The input in a buffer of its exact size, so that any over-read is seen by the sanitizers.
  const std::vector<uint8_t> input(data, data + size);
  std::vector<DfJournal::Entry> entries;
  std::string why;
  if (!DfJournal::Decode(input.data(), input.size(), entries, why)) {
    if (!entries.empty() || why.empty())
      __builtin_trap();
    return 0;
  }
  using DfJournal::BookStep;
  for (const DfJournal::Entry& e : entries) {
    const bool rowStored = e.booksLeft != BookStep::kNone;
    if ((e.count == 0 && !rowStored) || e.count > DfJournal::kMaxRecords ||
        e.dataLength > DfJournal::kMaxDataLength || e.firstSn > e.lastSn ||
        !SqlStatement::IsValidName(e.table) ||
        e.records.size() != (rowStored ? 0 : size_t{e.count} * e.RecordSize()))
      __builtin_trap();
    if (rowStored && (!e.hasBooks || e.booksLeft > BookStep::kBackupEnd))
      __builtin_trap();
  }
  if (DfJournal::Encode(entries) != input)
    __builtin_trap();
  return 0;
}
