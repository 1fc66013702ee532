// libDovrel.so is the database library's static libraries linked into one shared object (see
// CMakeLists.txt); the exports are defined in dblib/core/dovrel.cpp and referenced here, which
// brings the service object and the whole interface in. Loading the library registers the service
// object's table upkeep, saver and writers (dblib/store), installs the readers of dblib_query, to
// which CDovrel forwards its reading slots (dblib/core/dovrel_reader_slots.h), and the test-row
// writers of dblib_store (dblib/core/dovrel_test_row_slots.h); unloading does no work of its own.
#include "dblib/core/i_dovrel.h"
#include "dblib/query/dovrel_readers.h"
#include "dblib/query/dovrel_searches.h"
#include "dblib/store/chl_state_writers.h"
#include "dblib/store/dovrel_df_saver.h"
#include "dblib/store/dovrel_tables_store.h"
#include "dblib/store/dovrel_writers.h"
#include "dblib/store/restore_writers.h"
#include "dblib/store/test_rows.h"

namespace {

[[gnu::used]] int (*const g_entry)(IDovrel**) = &DOVREL::Dovrel_Init;
[[gnu::used]] int (*const g_exit)(IDovrel**) = &DOVREL::Dovrel_Exit;
[[gnu::used]] int (*const g_exitAll)() = &DOVREL::Dovrel_Exit;

const bool g_tablesInstalled = (InstallDovrelTables(), true);
const bool g_saverInstalled = (InstallDovrelSaver(), true);
const bool g_readersInstalled = (DovrelQuery::InstallDovrelReaders(), true);
const bool g_testRowsInstalled = (DovrelStore::InstallDovrelTestRows(), true);
const bool g_writersInstalled = (DovrelStore::InstallDovrelWriters(), true);
const bool g_searchesInstalled = (DovrelQuery::InstallDovrelSearches(), true);
const bool g_chlStatesInstalled = (DovrelStore::InstallDovrelChlStates(), true);
const bool g_restoresInstalled = (DovrelStore::InstallDovrelRestores(), true);

}  // namespace
