#include "logging/locks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, HolderMayTakeItAgainAndMustReleaseAsOften)
{
  TARVOX::CCriticalSection lock;
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.Lock());  // returns at once for the holder
  EXPECT_TRUE(lock.Unlock());
  // The flag does not count holds: it reads false although the thread still holds the lock.
  EXPECT_FALSE(lock.IsLocked());

  std::atomic<bool> acquired{false};
  std::thread other([&] {
    lock.Lock();
    acquired = true;
    lock.Unlock();
  });
  usleep(30000);  // <chrono> does not compile with this folder's execution character set
  EXPECT_FALSE(acquired) << "another thread got the lock while it was still held once";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(CriticalSection, SerialisesThreads)
{
  TARVOX::CCriticalSection lock;
  long counter = 0;  // not atomic: only the lock keeps the increments whole
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CAutoLock<TARVOX::CCriticalSection> guard(lock);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(NoneMutex, NeverBlocksFromAnyNumberOfThreads)
{
  TARVOX::CNoneMutex lock;
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.IsLocked());
  std::vector<std::thread> threads;
  std::atomic<int> passed{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      bool ok = true;
      for (int i = 0; i < 1000; ++i)
        ok = lock.Lock() && lock.Lock() && lock.Unlock() && ok;
      passed += ok ? 1 : 0;
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(passed, 4);
  EXPECT_TRUE(lock.Unlock());
  EXPECT_FALSE(lock.IsLocked());
}

struct CountingLock {
  int locks = 0;
  int unlocks = 0;
  bool Lock() { return ++locks > 0; }
  bool Unlock() { return ++unlocks > 0; }
};

TEST(AutoLock, ReleasesOnEveryWayOutAnExceptionIncluded)
{
  CountingLock counting;
  try {
    CAutoLock<CountingLock> guard(counting);
    EXPECT_EQ(counting.locks, 1);
    EXPECT_EQ(counting.unlocks, 0);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(counting.locks, 1);
  EXPECT_EQ(counting.unlocks, 1);

  TARVOX::CCriticalSection lock;
  EXPECT_THROW(
      {
        CAutoLock<TARVOX::CCriticalSection> guard(lock);
        throw std::runtime_error("leave");
      },
      std::runtime_error);
  std::thread other([&] { CAutoLock<TARVOX::CCriticalSection> guard(lock); });
  other.join();  // would hang if the exception had left the lock held

  TARVOX::CNoneMutex none;
  {
    CAutoLock<TARVOX::CNoneMutex> guard(none);
    EXPECT_TRUE(none.IsLocked());
  }
  EXPECT_FALSE(none.IsLocked());
}

}  // namespace
