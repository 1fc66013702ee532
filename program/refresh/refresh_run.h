// One Data Refresh or channel switch on a thread of its own, so that the test window that asked
// for it stays free while the database answers, or does not: a server that stops answering keeps
// a library call waiting up to the library's read time-out (minutes), a reconnect up to its
// connect time-out.
//
// The window starts a run with what it gathered on its own thread (the document's RefreshSource
// and the settings) and the library binding, which the run shares: while a run goes on, only the
// run uses the binding. The window looks whether the run has ended and then takes its outcome. It
// may stop the run as long as the run has not begun to hand its task over (HandOverGate): a
// stopped run makes no file and starts nothing, and the window then gives the binding up to the
// run (which lets it go once its call has returned) so that its next refresh binds anew. A window
// that closes stops its run the same way and does not wait for it: the run's thread ends on its
// own when the library's call returns, and frees the binding then (UnInit, then the object). The
// library's interface offers no way to cut a call short, so a run is never joined: one still
// waiting when the program ends ends with the process, which then runs no static destructors
// (ExitProcess).
//
// Threads: every member on the window's thread; the work on the run's own thread (detached);
// ExitProcess on the program's main thread once its windows are gone.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "program/refresh/data_refresh.h"

namespace refresh {

class RefreshRun {
public:
  // A Data Refresh (DataRefresh) of `source` through `link`.
  static std::shared_ptr<RefreshRun> StartRefresh(const RefreshSource& source,
                                                  const RefreshSettings& settings,
                                                  std::shared_ptr<CRefreshLink> link);
  // A switch to the neighbour `step` (ChangeChannel) in the channel list file `listPath`.
  static std::shared_ptr<RefreshRun> StartSwitch(int step, const std::string& listPath,
                                                 const RefreshSource& source,
                                                 const RefreshSettings& settings,
                                                 std::shared_ptr<CRefreshLink> link);

  bool IsSwitch() const { return m_switch; }
  // The work has returned: its outcome may be read.
  bool Ended() const { return m_ended.load(std::memory_order_acquire); }
  // True when the run is stopped before it handed anything over: it makes nothing from now on,
  // and its outcome is not the window's any more. False when it already hands its task over, or
  // has ended.
  bool Stop();
  const RefreshOutcome& Refresh() const { return m_refresh; }
  const SwitchOutcome& Switch() const { return m_switchOut; }

  // The program's end, once its windows are closed and its settings written: ends the process
  // with `code`. A run that already hands its task over no longer waits for the server and is
  // waited for: its task file is whole and its downloader started. A run that still waits for
  // the database would go on, once the server answers or the time-out ends, inside the library
  // and this code while the process's static objects (the log, the code-page converters, the
  // library's own) are destroyed: while one is alive the process ends without running them
  // (stdio is flushed first; the log writes its lines straight to its file). Else the ordinary
  // exit, which runs them.
  [[noreturn]] static void ExitProcess(int code);

  RefreshRun() = default;
  RefreshRun(const RefreshRun&) = delete;
  RefreshRun& operator=(const RefreshRun&) = delete;

private:
  template <class Work>
  static void Launch(const std::shared_ptr<RefreshRun>& run, std::shared_ptr<CRefreshLink> link,
                     Work work);

  bool m_switch = false;
  HandOverGate m_gate;
  std::atomic<bool> m_ended{false};
  RefreshOutcome m_refresh;  // written by the work before m_ended
  SwitchOutcome m_switchOut;
};

}  // namespace refresh
