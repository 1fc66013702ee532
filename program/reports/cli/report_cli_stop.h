// The stops of reportcli: SIGINT and SIGTERM become the running writer's own stop, so that it
// ends as a stopped export does (its temporary file removed, nothing under the final name), and
// the command then exits with 128 + the signal's number (130, 143).
//
// Threads: the flags are atomics; the handler only stores into them (async-signal-safe). The
// writer's flag handed to WatchStopFlag must stay alive until it is handed back (null).
#pragma once

#include <atomic>

// Installs the handlers of SIGINT and SIGTERM (once per process; main calls it). A second
// signal ends the program at once, as it would without them.
void InstallReportCliStops();

// The stop flag a signal sets (null: none). A signal that came before is passed on at once.
void WatchStopFlag(std::atomic<bool>* stop);

// The signal that stopped the command (0: none came).
int ReportCliStopSignal();

// The exit code of a command stopped by `signal` (128 + its number).
int StoppedExitCode(int signal);

// The line that says the command stopped and left nothing ("reportcli: stopped by SIGINT: ...").
const char* StoppedLine(int signal);
