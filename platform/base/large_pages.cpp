#include "platform/base/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
// Blocks below this are left to their first writes.
constexpr size_t kReadyMinimum = size_t{64} << 10;
// The system's advice code for making pages present and writable (Linux 5.14 on); older systems
// refuse it, which is harmless.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

}  // namespace

void AdviseLargePages(const void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
  if (!data || bytes < kLargePage)
    return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (begin + bytes) & ~(kLargePage - 1);
  if (end <= first)
    return;
  // Advice only: a refusal leaves the memory on small pages.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void MakePagesReady(const void* data, size_t bytes)
{
  if (!data || bytes < kReadyMinimum)
    return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0)
    return;
  // Whole pages only: a page shared with other data is faulted in by whoever writes it first.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + page - 1) & ~(page - 1);
  const uintptr_t end = (begin + bytes) & ~(page - 1);
  if (end <= first)
    return;
  // Advice only: a refusal (an older system, no memory to spare now) leaves the pages to be
  // faulted in when written.
  (void)madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
}

}  // namespace platform
