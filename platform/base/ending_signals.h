// The signals that ask a program to end (SIGTERM from `kill` or a desktop session that ends,
// SIGHUP from a terminal that closes), turned into a byte on a pipe, so that the program ends
// the way its own close does: through its event loop, with its settings written.
//
// The handler does only what a signal handler may: it writes the signal's number into the pipe
// and starts an alarm. A second such signal while the program ends, or an ending that has not
// finished when the alarm rings (a window waiting for an answer nobody gives), ends the process
// at once, as the signal (or SIGALRM) does by default.
//
// Install once, on the thread that runs the event loop, before other threads start.
#pragma once

namespace platform {

// How long the program may take to end after the first signal.
inline constexpr unsigned kEndingSeconds = 30;

// Installs the handlers of SIGTERM and SIGHUP (one the starter ignores, as nohup does, stays
// ignored) and gives the reading end of their pipe (closed on
// exec, not blocking): one byte, the signal's number, arrives there once, with the first signal.
// -1 when the pipe or a handler cannot be made (the signals then end the process as before).
int InstallEndingSignals(unsigned endingSeconds = kEndingSeconds);

// The signal that asked the program to end, 0 while none did.
int EndingSignal();

}  // namespace platform
