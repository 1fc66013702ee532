// libDovrel.so is dblib_core and dblib_support linked whole (see CMakeLists.txt); the exports are
// defined in dblib/core/dovrel.cpp. Loading and unloading the library does no work of its own.
