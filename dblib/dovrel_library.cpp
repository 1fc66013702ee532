// libDovrel.so is the database library's static libraries linked into one shared object (see
// CMakeLists.txt); the exports are defined in dblib/service/dovrel.cpp and referenced here, which
// brings the service object and, through its calls, every operation in. Loading and unloading
// the library do no work of their own.
#include "dblib/core/i_dovrel.h"

namespace {

[[gnu::used]] int (*const g_entry)(IDovrel**) = &DOVREL::Dovrel_Init;
[[gnu::used]] int (*const g_exit)(IDovrel**) = &DOVREL::Dovrel_Exit;
[[gnu::used]] int (*const g_exitAll)() = &DOVREL::Dovrel_Exit;

}  // namespace
