// A manual-reset event: once Set it stays signalled, waking every waiter, until Reset.
// Any thread may call any member. The event must outlive every thread that waits on it.
#pragma once

// <chrono> itself does not compile with a GBK execution character set; the durations come
// with <condition_variable>.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace NS_ZEQ {

class CManualEvent {
public:
  CManualEvent() = default;
  CManualEvent(const CManualEvent&) = delete;
  CManualEvent& operator=(const CManualEvent&) = delete;

  void Set()
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_signalled = true;
    }
    m_changed.notify_all();
  }

  void Reset()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = false;
  }

  bool IsSet() const
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_signalled;
  }

  // Waits until the event is signalled; true when it is, false when the time ran out first.
  bool Wait(uint32_t timeoutMs) const
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_signalled; });
  }

  // Waits without a time limit (for a worker that waits for work).
  void Wait() const
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_signalled; });
  }

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_signalled = false;
};

}  // namespace NS_ZEQ
