// A lock that the holding thread may take again; it must be released as often as it was taken.
//
// A thread that finds the lock taken tries again for a short while (kSpins turns, about 3 us)
// before it sleeps: most holders keep a lock for well under that, and going to sleep and being
// woken costs tens of microseconds, far more on a virtual machine.
#pragma once

#include <mutex>

#include "platform/base/wait_pause.h"

namespace platform {

class RecursiveLock {
public:
  void Lock()
  {
    for (int turn = 0; turn < kSpins; ++turn) {
      if (m_mutex.try_lock())
        return;
      WaitPause();
    }
    m_mutex.lock();
  }
  void Unlock() { m_mutex.unlock(); }
  bool TryLock() { return m_mutex.try_lock(); }

private:
  static constexpr int kSpins = 100;

  std::recursive_mutex m_mutex;
};

}  // namespace platform
