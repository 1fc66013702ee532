// The 3-screen reload of a plot panel: a worker thread that rebuilds every curve's display set for
// the X ruler's current view widened by one view on each side (CCurveBase::Build3ScreenPoints,
// which reads the curve's data source), then reports that the panel needs repainting.
//
// At most one reload runs per reloader. Restart stops the running one before starting anew; Stop
// is cooperative: it sets every curve's stop flag and clears the sources' loading flags (unless
// the owner's own loading thread holds them), waits up to kStopWaitMs for the thread, logs a wait
// beyond that (level 2, code 652) and waits on until it ends; nothing is ever killed. The stop
// flags are cleared again once the thread has ended.
//
// Ownership: the curves are not owned; they must stay alive until Stop (or the destructor, which
// stops) has returned. The finish callback runs on the worker thread after the last curve and must
// only post (to a window reference), never touch windows or block on the user-interface thread.
// Restart, Stop and the destructor are called from one thread (the user-interface thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/graph/curve_base.h"

class C3ScreenReloader {
public:
  static constexpr int kStopWaitMs = 5000;
  static constexpr int kLogCode = 652;
  static constexpr int kLogLevel = 2;

  using Finished = std::function<void()>;
  // True while the owner's own loading thread runs (its sources' loading flags are then its).
  using OwnerLoading = std::function<bool()>;

  C3ScreenReloader() = default;
  ~C3ScreenReloader();

  C3ScreenReloader(const C3ScreenReloader&) = delete;
  C3ScreenReloader& operator=(const C3ScreenReloader&) = delete;

  // Stops a running reload, clears the curves' stop flags and starts a new one over `curves`;
  // false (logged) when the thread could not be started.
  bool Restart(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase*> curves, Finished finished);
  // Stops a running reload (see above); nothing when none runs.
  void Stop();
  bool IsRunning() const { return m_thread.joinable() && !m_done.load(std::memory_order_acquire); }
  // Waits until a running reload has ended by itself (for callers that need its points now).
  void WaitDone();

  void SetOwnerLoading(OwnerLoading probe) { m_ownerLoading = std::move(probe); }
  // The stop wait, for tests of the overrun (kStopWaitMs unless set).
  void SetStopWaitMs(int ms) { m_stopWaitMs = ms; }

private:
  void Run();
  void SetStops(bool stop);

  std::vector<NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase*> m_curves;
  Finished m_finished;
  OwnerLoading m_ownerLoading;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_ended;
  std::atomic<bool> m_done{true};
  std::atomic<bool> m_stopping{false};
  int m_stopWaitMs = kStopWaitMs;
};
