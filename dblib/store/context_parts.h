// The parts of the store layer that a context runs (DovrelParts, dblib/core/dovrel_context.h):
// the table upkeep (dovrel_tables_store.h), the saver of live detail data (dovrel_df_saver.h) and
// the update of a test's last serial number and end time (test_rows.h). The service object sets
// them on its context before Open; tests of this folder do the same on theirs.
#pragma once

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

DovrelParts StoreParts();

}  // namespace DovrelStore
