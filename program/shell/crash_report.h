// Crash reports: a handler of the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) that
// writes one report file and lets the process end with the signal.
//
// The file is "<folder>KETRIN<version>_YYYY-MM-DD-hh-mm-ss-ms-rr.dmp" (local time, rr a number
// from 0 to 99) and holds text lines: the program and version, the signal number and name, the
// faulting address and the backtrace (one frame a line). Everything the handler needs is prepared
// at installation; the handler itself calls only async-signal-safe functions (open, write,
// clock_gettime, backtrace_symbols_fd, sigaction, raise).
#pragma once

#include <string>

namespace crash_report {

// Installs the handler; reports go into folder (ending in '/', created when missing). False when
// the folder cannot be made or the path is too long; no handler is installed then.
bool Install(const std::string& folder, const std::string& version);

// The report's file name for the given local time parts (for tests and the handler alike);
// writes at most size - 1 characters and a terminating 0. Async-signal-safe.
void FormatReportName(char* out, size_t size, const char* version, int year, int month, int day,
                      int hour, int minute, int second, int millisecond, int random);

}  // namespace crash_report
