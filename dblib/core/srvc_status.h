// The service's exit flag: "SrvcStatus.ini" beside the running program, section "ExitStatus",
// key "status". A service-mode start stays down while the flag is 1 or more.
#pragma once

#include <string>

// True when the service may start: the key's value (a decimal integer; 0 when it is absent, not a
// number, or the file is missing or unreadable) is below 1. Reads the program folder's file.
bool ReadSrvcExitStatus();
// The same for the file in `folder` (a narrow path, as GetModuleDirA gives it, ending in a
// separator).
bool ReadSrvcExitStatusIn(const std::string& folder);
