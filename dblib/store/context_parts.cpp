/*
 * Gathers pointers to this layer's own functions in one DovrelParts, which a context can then call
 * through its members.
 */
#include "dblib/store/context_parts.h"

#include "dblib/store/dovrel_df_saver.h"
#include "dblib/store/dovrel_tables_store.h"
#include "dblib/store/test_rows.h"

namespace DovrelStore {

DovrelParts StoreParts()
{
  DovrelParts parts;
  parts.makeTables = &MakeDovrelTables;
  parts.makeSaver = &MakeDovrelSaver;
  parts.updateTestEnd = &UpdateTestDataSNAndEndTime;
  return parts;
}

}  // namespace DovrelStore
