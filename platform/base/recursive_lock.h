// A lock that the holding thread may take again; it must be released as often as it was taken.
#pragma once

#include <mutex>

namespace platform {

class RecursiveLock {
public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  bool TryLock() { return m_mutex.try_lock(); }

private:
  std::recursive_mutex m_mutex;
};

}  // namespace platform
