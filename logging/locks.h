// Lock policies and the scoped guard.
//
// TARVOX::CCriticalSection is a real lock that the holding thread may take again (it must release
// it as often as it took it); TARVOX::CNoneMutex has the same interface and does nothing, for
// objects that one thread owns alone. Classes that may or may not be shared between threads take
// the lock class as a template argument and call Lock/Unlock directly (they are not virtual).
//
// The locked flag of both classes tells only whether the last call was Lock or Unlock; it does
// not count nested holds. It is atomic so that reading it from another thread is well defined.
//
// A lock is a plain member of the object it guards and lives exactly as long as that object; it
// must not be destroyed while a thread holds or waits for it.
#pragma once

#include <atomic>

#include "platform/base/recursive_lock.h"

namespace TARVOX {

class CCriticalSection {
public:
  CCriticalSection() = default;
  virtual ~CCriticalSection() { m_locked.store(false, std::memory_order_relaxed); }

  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // Blocks until the lock is free (returns at once for the thread that holds it). Always true.
  bool Lock()
  {
    m_lock.Lock();
    m_locked.store(true, std::memory_order_relaxed);
    return true;
  }

  // Releases one hold. Always true.
  bool Unlock()
  {
    m_locked.store(false, std::memory_order_relaxed);
    m_lock.Unlock();
    return true;
  }

  bool IsLocked() const { return m_locked.load(std::memory_order_relaxed); }

private:
  platform::RecursiveLock m_lock;
  std::atomic<bool> m_locked{false};
};

class CNoneMutex {
public:
  CNoneMutex() = default;
  virtual ~CNoneMutex() { m_locked.store(false, std::memory_order_relaxed); }

  CNoneMutex(const CNoneMutex&) = delete;
  CNoneMutex& operator=(const CNoneMutex&) = delete;

  // Never blocks. Always true.
  bool Lock()
  {
    m_locked.store(true, std::memory_order_relaxed);
    return true;
  }

  bool Unlock()
  {
    m_locked.store(false, std::memory_order_relaxed);
    return true;
  }

  bool IsLocked() const { return m_locked.load(std::memory_order_relaxed); }

private:
  std::atomic<bool> m_locked{false};
};

}  // namespace TARVOX

// Takes the lock in its constructor and releases it in its destructor, so that the lock is
// released on every way out of a block, an exception included. The guard points to the lock and
// never owns it; the lock must outlive the guard.
template <class TLock>
class CAutoLock {
public:
  explicit CAutoLock(TLock& lock) : m_lock(&lock) { m_lock->Lock(); }
  ~CAutoLock() { m_lock->Unlock(); }

  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

private:
  TLock* m_lock;
};
