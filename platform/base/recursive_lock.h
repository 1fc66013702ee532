// A lock that the holding thread may take again; it must be released as often as it was taken.
//
// A thread that finds the lock taken tries again for a short while (kSpins turns, about 3 us)
// before it sleeps: most holders keep a lock for well under that, and going to sleep and being
// woken costs tens of microseconds, far more on a virtual machine.
#pragma once

#include <mutex>

namespace platform {

class RecursiveLock {
public:
  void Lock()
  {
    for (int turn = 0; turn < kSpins; ++turn) {
      if (m_mutex.try_lock())
        return;
      Pause();
    }
    m_mutex.lock();
  }
  void Unlock() { m_mutex.unlock(); }
  bool TryLock() { return m_mutex.try_lock(); }

private:
  static constexpr int kSpins = 100;

  // Tells the processor that this is a wait loop, so that it spends less on it.
  static void Pause()
  {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::recursive_mutex m_mutex;
};

}  // namespace platform
