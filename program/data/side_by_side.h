// Pieces of work of one build done at once: one on the caller's thread, the others on threads of
// their own.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/large_pages.h"

// While one lives, the elements that a list of UnwrittenAllocator makes without a value on this
// thread (resize) are left as their storage is (zero bytes where that is fresh) instead of being
// value-initialized: for a build that then writes each of them whole, by stretches side by side,
// where the value-initialization would first write them all on one thread. Such an element is an
// aggregate of plain values, whose life begins with its storage.
class UnwrittenElements {
public:
  UnwrittenElements() : m_was(s_active) { s_active = true; }
  ~UnwrittenElements() { s_active = m_was; }
  UnwrittenElements(const UnwrittenElements&) = delete;
  UnwrittenElements& operator=(const UnwrittenElements&) = delete;

  static bool Active() { return s_active; }

private:
  static inline thread_local bool s_active = false;
  bool m_was;
};

// std::allocator, whose value-less elements UnwrittenElements may leave unwritten (the step
// list, the build's record lists, the cycle list).
template <class T>
class UnwrittenAllocator : public std::allocator<T> {
public:
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };

  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept
  {
  }

  template <class U, class... Args>
  void construct(U* p, Args&&... args)
  {
    if constexpr (sizeof...(Args) == 0) {
      static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
      if (UnwrittenElements::Active())
        return;
    }
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Runs work(k) for every k below `parts`: work(0) on the calling thread, the others on threads
// of their own (on the calling thread too when none can be had), and returns when all are done;
// then throws what the lowest part that failed threw. The parts must share nothing that one of
// them writes.
template <typename Work>
void RunParts(size_t parts, const Work& work)
{
  std::vector<std::exception_ptr> failures(parts);
  auto guarded = [&](size_t k) {
    try {
      work(k);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(parts);
    for (size_t k = 1; k < parts; ++k) {
      try {
        threads.emplace_back(guarded, k);
      } catch (const std::system_error&) {
        guarded(k);  // no thread to spare
      }
    }
    guarded(0);
  }  // the threads are joined here
  for (const std::exception_ptr& failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

// Runs work(k) for every k below `parts` on up to `threads` threads (RunParts), each taking the
// next part not yet taken until none is left, so that a thread held up (on a busy machine) leaves
// its further parts to the others; returns when all are done. Parts as for RunParts.
template <typename Work>
void RunTakingTurns(size_t parts, size_t threads, const Work& work)
{
  std::atomic<size_t> next{0};
  RunParts(std::max<size_t>(1, std::min(parts, threads)), [&](size_t) {
    for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < parts;
         k = next.fetch_add(1, std::memory_order_relaxed))
      work(k);
  });
}

// The number of parts to share `items` out among: one for each `itemsPerPart` of them, at most
// maxParts and the processor's threads, at least one.
inline size_t PartsFor(size_t items, size_t itemsPerPart, size_t maxParts)
{
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({maxParts, hardware, items / itemsPerPart}));
}

// The processor cores this process may run on (its affinity, as taskset or a container sets it),
// at least one; std::thread::hardware_concurrency counts every core of the machine. Work whose
// threads wait for each other in turn (the scanning build's stretches) takes no more threads than
// these: more only take turns on them, each waiting for a turn while the one it waits for waits
// for its own. Work whose threads mostly wait for the system (fresh pages, reads) takes more.
inline size_t UsableCores()
{
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    return static_cast<size_t>(std::max(1, CPU_COUNT(&mask)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(begin, end) on `parts` stretches of about equal length of from .. from + count
// (RunParts), and returns when all are done.
template <typename Work>
void RunInStretches(size_t from, size_t count, size_t parts, const Work& work)
{
  RunParts(parts,
           [&](size_t k) { work(from + count * k / parts, from + count * (k + 1) / parts); });
}

// Makes the pages of the `count` elements' room after v's elements ready, by `parts` stretches
// side by side (RunInStretches), where the writes of one thread would fault them in one at a time.
template <typename T, typename Allocator>
void MakeReadyBeyond(std::vector<T, Allocator>& v, size_t count, size_t parts)
{
  T* const fresh = v.data();
  RunInStretches(v.size(), count, parts, [fresh](size_t begin, size_t end) {
    platform::MakePagesReady(fresh + begin, (end - begin) * sizeof(T));
  });
}

// Gives v room for `room` elements at least; new room is advised large pages.
template <typename T, typename Allocator>
void ReserveAdvised(std::vector<T, Allocator>& v, size_t room)
{
  if (v.capacity() >= room)
    return;
  v.reserve(room);
  platform::AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

// Makes v `count` elements longer (made without a value, as its allocator makes them) in room
// for `room` elements at least (ReserveAdvised), the fresh pages of the new elements left to
// their writers (each may make those of its own stretch ready as it starts).
template <typename T, typename Allocator>
void Grow(std::vector<T, Allocator>& v, size_t count, size_t room = 0)
{
  const size_t from = v.size();
  ReserveAdvised(v, std::max(room, from + count));
  v.resize(from + count);
}

// Grow, the fresh pages of the new elements made ready first by `parts` stretches side by side
// (RunInStretches), where the writes of one thread would fault them in one at a time.
template <typename T, typename Allocator>
void GrowReady(std::vector<T, Allocator>& v, size_t count, size_t parts, size_t room = 0)
{
  const size_t from = v.size();
  ReserveAdvised(v, std::max(room, from + count));
  MakeReadyBeyond(v, count, parts);
  v.resize(from + count);
}

// Gives v room for `room` elements at least and makes the fresh pages of the room after its
// elements ready as GrowReady does, for elements that will be appended one by one.
template <typename T, typename Allocator>
void ReserveReady(std::vector<T, Allocator>& v, size_t room, size_t parts)
{
  if (v.capacity() >= room)
    return;
  ReserveAdvised(v, room);
  MakeReadyBeyond(v, v.capacity() - v.size(), parts);
}

// Runs beside() on a thread of its own and here() on the calling thread (RunParts); when `apart`
// is false, here() and then beside() on the calling thread.
template <typename Beside, typename Here>
void RunSideBySide(bool apart, const Beside& beside, const Here& here)
{
  if (!apart) {
    here();
    beside();
    return;
  }
  RunParts(2, [&](size_t k) {
    if (k == 0)
      here();
    else
      beside();
  });
}
