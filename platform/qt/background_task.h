// BackgroundTask: one long piece of work of a window (a grid's copy or search) run on a worker
// thread, so that the window's thread goes on painting and answering. While it runs, the status
// bar's progress (StatusProgress of the owner's window, when there is one) shows how far it is,
// its Cancel or Esc stops it, and the owner shows the busy cursor (the pointer with a clock).
//
//   task.Start(text, [state](TaskControl& control) { ... control.Progress(done, total) ... },
//              [state] { /* on the window's thread: use what the work made */ });
//
// The work runs on the worker. It reports its progress and looks at the stop flag through its
// TaskControl: Progress answers false once a stop was asked, and the work then returns soon. The
// finish function runs on the window's thread after the work returned, unless the task was
// cancelled or destroyed first; what the work makes is handed over through state that both
// functions share.
//
// Ownership and lifetime: the owner window holds the task and outlives it. Everything the work
// reads must be its own, shared or outlive the task: destroying the task asks the work to stop
// and joins the worker (as long as the work takes to look at its flag). Cancel does not wait:
// it asks the work to stop and forgets it; a later Start or the destructor joins it.
// Threads: every member on the window's thread; TaskControl on the worker.
#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/qt/queue_handoff.h"
#include "platform/qt/status_progress.h"

class QTimer;
class QWidget;

namespace platform {

class TaskControl {
public:
  // Records the work's progress (done of total); false once the work was asked to stop.
  bool Progress(uint64_t done, uint64_t total);
  bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }

private:
  friend class BackgroundTask;
  std::function<void()> m_gate;  // BackgroundTask::SetProgressGate; set before the work starts
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_done{0};
  std::atomic<uint64_t> m_total{0};
};

class BackgroundTask {
public:
  using Work = std::function<void(TaskControl& control)>;
  using Finish = std::function<void()>;
  // How often the window's thread moves the bar to the work's progress.
  static constexpr int kProgressIntervalMs = 50;

  // owner: the window whose status bar shows the task (not owned; it outlives the task).
  explicit BackgroundTask(QWidget* owner);
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Starts the work on a worker (a previous, cancelled one joined first); `text` goes on the
  // bar. False, and nothing starts, while a work runs.
  bool Start(const QString& text, Work work, Finish finish);
  // Asks the running work to stop; its finish will not run. Nothing while none runs.
  void Cancel();
  // Called on the window's thread after each Cancel that stopped a running work (the bar's
  // Cancel, Esc or a call), once Running() is false: for an owner that shows its working state.
  void SetOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }
  // From Start until the finish ran or the task was cancelled.
  bool Running() const { return m_running; }
  // For tests that watch a work run at their own pace: `gate` is called on the worker at every
  // progress report of the works started from now on, after the report is recorded, and the work
  // goes on when it returns. It must return once the test is done with the work (the destructor
  // joins the worker). None by default.
  void SetProgressGate(std::function<void()> gate) { m_gate = std::move(gate); }

private:
  struct Run;
  void OnTick();
  void OnEnded(const std::shared_ptr<Run>& run);
  // Ends the bar's entry and the busy cursor.
  void EndEntry();
  void Join();

  QWidget* m_owner;
  std::unique_ptr<CallReceiver> m_guard;  // queued calls from the worker die with it
  QTimer* m_timer = nullptr;              // child of m_guard
  std::shared_ptr<Run> m_run;        // the running work's shared state
  std::function<void()> m_gate;      // SetProgressGate
  std::function<void()> m_onCancel;  // SetOnCancel
  std::thread m_worker;
  bool m_running = false;
  bool m_busyCursor = false;  // the owner shows the busy cursor this task set
  QPointer<StatusProgress> m_progress;
  StatusProgress::Entry m_entry = 0;
};

}  // namespace platform
