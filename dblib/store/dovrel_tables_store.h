// The service object's table upkeep over the table code: the split state of the channels loaded
// through CTableSetup::GetChlDFSplitTable and the date-split tables made by
// CTableSetup::CreateSplitTables, on the service object's main connection, split state and lock.
#pragma once

#include <memory>

#include "dblib/core/dovrel_tables.h"

// Makes the upkeep of a context whose main connection is open (DovrelParts::makeTables, see
// context_parts.h).
std::unique_ptr<IDovrelTables> MakeDovrelTables(DovrelContext& service);
