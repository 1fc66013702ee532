// Makes a unit's test table and its backup-update table equal again: the source's rows replace
// the target's whole content (every channel of the unit).
//
// The copy is built beside the target and swapped in: a new table like the target is filled with
// every column the two tables share (the schema's column lists), its row count is checked against
// the source's, and one RENAME TABLE puts it in the target's place; the old target is dropped
// afterwards. A reader therefore sees either the old or the new content, never an empty table.
// When copying into the backup-update table its two update flags (columns the test table does not
// have) are set to 1. A failure at any step leaves the target as it was, drops the half-made copy
// and returns false.
//
// Runs on the caller's thread, statement by statement on the service object's main connection;
// two copies of the same unit must not run at once.
#pragma once

#include "dblib/core/dovrel_context.h"

namespace DovrelQuery {

// The unit of `chl` (its per-unit tables, GetRealTableName): with `toTestTable` the test table
// receives the backup-update table's rows, otherwise the backup-update table receives the test
// table's. True when the swap was made.
bool CopyUnitTestTable(DovrelContext& self, const VYK90::ChlTestIdS& chl, bool toTestTable);

}  // namespace DovrelQuery
