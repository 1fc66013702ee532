/*
 * Runs one work at a time on a thread and brings its end back to the window's thread as a posted
 * call to OnEnded. Each successful Start makes a fresh Run, shared by the worker, the posted call
 * and m_run; the worker writes its counters and OnTick copies them to the bar. Cancel leaves the
 * join to OnEnded, the next Start or the destructor.
 */
#include "platform/qt/background_task.h"

#include <QTimer>
#include <QWidget>

namespace platform {

bool TaskControl::Progress(uint64_t done, uint64_t total)
{
  m_total.store(total, std::memory_order_relaxed);
  m_done.store(done, std::memory_order_relaxed);
  if (m_gate)
    m_gate();
  // Read after the gate, so a stop asked while the gate held the work is seen in this report.
  return !Stopped();
}

// What the worker and the window's thread share of one run.
struct BackgroundTask::Run {
  TaskControl control;
  Finish finish;
};

BackgroundTask::BackgroundTask(QWidget* owner)
    : m_owner(owner), m_guard(std::make_unique<CallReceiver>())
{
  m_timer = new QTimer(m_guard.get());
  m_timer->setInterval(kProgressIntervalMs);
  QObject::connect(m_timer, &QTimer::timeout, m_guard.get(), [this] { OnTick(); });
}

BackgroundTask::~BackgroundTask()
{
  if (m_run)
    m_run->control.m_stop = true;
  // The worker posts to m_guard as its last step, so it is joined before m_guard goes.
  Join();
  EndEntry();
  m_guard.reset();  // drops an end report still queued
}

bool BackgroundTask::Start(const QString& text, Work work, Finish finish)
{
  if (m_running)
    return false;
  // A cancelled worker may still be joinable, and assigning to a joinable std::thread terminates
  // the program.
  Join();
  auto run = std::make_shared<Run>();
  run->finish = std::move(finish);
  run->control.m_gate = m_gate;
  m_run = run;
  m_running = true;
  if (m_owner) {
    m_owner->setCursor(Qt::BusyCursor);
    m_busyCursor = true;
  }
  m_progress = StatusProgress::Of(m_owner);
  if (m_progress)
    m_entry = m_progress->Begin(text, [this] { Cancel(); });
  m_timer->start();
  CallReceiver* guard = m_guard.get();
  m_worker = std::thread([this, guard, run, work = std::move(work)] {
    work(run->control);
    PostCall(guard, [this, run] { OnEnded(run); });
  });
  return true;
}

void BackgroundTask::Cancel()
{
  if (!m_running)
    return;
  m_run->control.m_stop = true;
  m_running = false;
  m_timer->stop();
  EndEntry();
  if (m_onCancel)
    m_onCancel();
}

void BackgroundTask::OnTick()
{
  if (!m_running || !m_progress)
    return;
  const TaskControl& control = m_run->control;
  m_progress->Set(m_entry, control.m_done.load(std::memory_order_relaxed),
                  control.m_total.load(std::memory_order_relaxed));
}

void BackgroundTask::OnEnded(const std::shared_ptr<Run>& run)
{
  // Cancel run A, then start B: A's late report finds B in m_run. Going on would wait for B's
  // worker and end B's entry.
  if (run != m_run)
    return;  // a cancelled run that a later one replaced
  Join();
  if (!m_running)
    return;  // cancelled
  m_running = false;
  m_timer->stop();
  EndEntry();
  // `run` belongs to the posted call, so finish may call Start, which replaces m_run.
  if (run->finish)
    run->finish();
}

void BackgroundTask::EndEntry()
{
  if (m_owner && m_busyCursor)
    m_owner->unsetCursor();
  m_busyCursor = false;
  if (m_progress && m_entry != 0)
    m_progress->End(m_entry);
  m_entry = 0;
  m_progress = nullptr;
}

void BackgroundTask::Join()
{
  if (m_worker.joinable())
    m_worker.join();
}

}  // namespace platform
