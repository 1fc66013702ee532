// libDovrel.so is dblib_core and dblib_support linked whole (see CMakeLists.txt); the exports are
// defined in dblib/core/dovrel.cpp. Loading the library installs the readers of dblib_query, to
// which CDovrel forwards its reading slots (dblib/core/dovrel_reader_slots.h); unloading it does
// no work of its own.
#include "dblib/query/dovrel_readers.h"

namespace {

const bool g_readersInstalled = (DovrelQuery::InstallDovrelReaders(), true);

}  // namespace
