/*
 * Rebuilds a list of curves on one worker thread and lets the owning thread wait for it or cut it
 * short. Restart ends the previous run, takes the new curves and callback and starts Run.
 * m_stopping and the curves' stop flags carry the request to end to the worker; m_done and m_ended
 * carry the end back. A finished thread stays joinable until Stop joins it.
 */
#include "program/curves/screen_reloader.h"

#include <system_error>

#include "logging/log_file.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;

constexpr const char* kRestartName = "CGraphPanel::OnLoading3ScrnPoints";
constexpr const char* kStopName = "CGraphPanel::StropThreadLoading3ScrnPoints";

}  // namespace

C3ScreenReloader::~C3ScreenReloader()
{
  Stop();
}

void C3ScreenReloader::SetStops(bool stop)
{
  for (CCurveBase* c : m_curves)
    c->SetStop(stop);
}

bool C3ScreenReloader::Restart(std::vector<CCurveBase*> curves, Finished finished)
{
  // Must come before m_curves is replaced: a running worker iterates that list, and Stop reaches
  // the old curves' flags through it.
  Stop();
  m_curves = std::move(curves);
  m_finished = std::move(finished);
  SetStops(false);
  // Set before the thread exists, so that it can't overwrite the true of a worker that ends at
  // once.
  m_done.store(false, std::memory_order_release);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    m_done.store(true, std::memory_order_release);
    CLogFile::GetInstance().WriteLog(
        kLogLevel, kLogCode, "%s:NULL == m_pWinLoading3ScrnPointsThread,构建加载三屏数据的线程失败",
        kRestartName);
    return false;
  }
  return true;
}

void C3ScreenReloader::Run()
{
  bool whole = true;
  for (CCurveBase* c : m_curves) {
    if (m_stopping.load(std::memory_order_acquire) || c->IsStopped()) {
      whole = false;
      break;
    }
    c->Build3ScreenPoints();
  }
  // A stop that came during the last build makes its points no reason to repaint.
  if (whole && !m_stopping.load(std::memory_order_acquire) && !m_curves.empty() && m_finished)
    m_finished();
  {
    // Without the lock, the store and the notify could fall between a waiter's check of m_done and
    // its sleep, and the wake-up would be lost.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_done.store(true, std::memory_order_release);
  }
  m_ended.notify_all();
}

void C3ScreenReloader::WaitDone()
{
  if (!m_thread.joinable())
    return;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_ended.wait(lock, [this] { return m_done.load(std::memory_order_acquire); });
}

void C3ScreenReloader::Stop()
{
  if (!m_thread.joinable())
    return;
  m_stopping.store(true, std::memory_order_release);
  if (!m_done.load(std::memory_order_acquire)) {
    SetStops(true);
    const bool ownerLoads = m_ownerLoading && m_ownerLoading();
    for (CCurveBase* c : m_curves) {
      if (NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource* source = c->GetSource()) {
        source->SetWindowLoad(false);
        if (!ownerLoads)
          source->SetLoading(false);
      }
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ended.wait_for(lock, std::chrono::milliseconds(m_stopWaitMs),
                          [this] { return m_done.load(std::memory_order_acquire); }))
      CLogFile::GetInstance().WriteLog(kLogLevel, kLogCode, "%s: 线程退出失败", kStopName);
  }
  // A thread past the wait is waited out, never killed.
  m_thread.join();
  SetStops(false);
  // Cleared only after the join: the old worker can't miss the request, and the next one doesn't
  // start out stopped.
  m_stopping.store(false, std::memory_order_release);
}
