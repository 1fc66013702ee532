#include "platform/base/large_pages.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdint>
#include <new>

namespace platform {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
// Blocks below this are left to their first writes.
constexpr size_t kReadyMinimum = size_t{64} << 10;

// Gives the advice for the whole units (a power of two bytes) inside the block; parts of a unit
// shared with other data are left alone. Advice only: a refusal changes nothing.
void AdviseWholeUnits(const void* data, size_t bytes, uintptr_t unit, int advice)
{
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + unit - 1) & ~(unit - 1);
  const uintptr_t end = (begin + bytes) & ~(unit - 1);
  if (end > first)
    (void)madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void AdviseLargePages(const void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
  // A refusal leaves the memory on small pages.
  if (data && bytes >= kLargePage)
    AdviseWholeUnits(data, bytes, kLargePage, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void AdviseSmallPages(const void* data, size_t bytes)
{
#ifdef MADV_NOHUGEPAGE
  // A refusal leaves the memory as it was advised.
  if (data && bytes >= kLargePage)
    AdviseWholeUnits(data, bytes, kLargePage, MADV_NOHUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

namespace {

// Faults in the page at `at` by a write that leaves its byte as it is (an atomic or of zero).
void TouchPage(uintptr_t at)
{
  __atomic_fetch_or(reinterpret_cast<uint8_t*>(at), uint8_t{0}, __ATOMIC_RELAXED);
}

}  // namespace

void MakePagesReady(void* data, size_t bytes)
{
  if (!data || bytes < kReadyMinimum)
    return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0)
    return;
  // Each whole page of the block is faulted in by a write that leaves its byte as it is (an
  // atomic or of zero); a page shared with other data is faulted in by whoever writes it first.
  // A fault holds only the piece of the map it falls in, where the system's call for making a
  // range ready holds the whole map for reading: a thread that changes the map meanwhile (an
  // allocation, a new thread's stack) waited for every such call under way, and every other
  // thread's fault and call waited behind it.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  for (uintptr_t at = first; at < end; at += page)
    TouchPage(at);
}

namespace {

// The system's room for a large block: whole small pages (a large page at its end that the
// block fills only in part stays on small pages rather than holding memory no one uses).
constexpr size_t kSmallPage = 4096;
size_t LargeRoom(size_t bytes)
{
  return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}

}  // namespace

void* AllocateLarge(size_t bytes)
{
  if (bytes < kLargeBlockMinimum)
    return ::operator new(bytes == 0 ? 1 : bytes);
  const size_t room = LargeRoom(bytes);
  if (room < bytes || room + kLargePage < room)
    throw std::bad_alloc();
  // Mapped one large page longer than needed, then cut to the aligned room inside.
  void* mapped = mmap(nullptr, room + kLargePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > begin)
    (void)munmap(mapped, aligned - begin);
  const size_t after = begin + room + kLargePage - (aligned + room);
  if (after > 0)
    (void)munmap(reinterpret_cast<void*>(aligned + room), after);
  AdviseLargePages(reinterpret_cast<void*>(aligned), room);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* data, size_t bytes)
{
  if (!data)
    return;
  if (bytes < kLargeBlockMinimum)
    ::operator delete(data);
  else
    (void)munmap(data, LargeRoom(bytes));
}

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

}  // namespace platform
