/*
 * The signal handler and the command share two atomics, the last signal's number and the flag to
 * raise, so a stop counts whether it comes before or after registration.
 */
#include "program/reports/cli/report_cli_stop.h"

#include <signal.h>

namespace {

std::atomic<int> g_signal{0};
std::atomic<std::atomic<bool>*> g_stop{nullptr};
// A lock taken in the handler could deadlock with the code it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int signal)
{
  g_signal.store(signal);
  if (std::atomic<bool>* stop = g_stop.load())
    stop->store(true);
}

}  // namespace

void InstallReportCliStops()
{
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The reset is per signal: SIGTERM after SIGINT still runs the handler and replaces the stored
  // number.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void WatchStopFlag(std::atomic<bool>* stop)
{
  // Stored before the check; in the reverse order, a signal landing between the two would raise no
  // flag.
  g_stop.store(stop);
  if (stop && g_signal.load() != 0)
    stop->store(true);
}

int ReportCliStopSignal()
{
  return g_signal.load();
}

int StoppedExitCode(int signal)
{
  return 128 + signal;
}

const char* StoppedLine(int signal)
{
  return signal == SIGTERM
             ? "reportcli: stopped by SIGTERM: the report was not written, its temporary files "
               "removed\n"
             : "reportcli: stopped by SIGINT: the report was not written, its temporary files "
               "removed\n";
}
