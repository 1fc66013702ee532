#include "platform/base/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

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

}  // namespace platform
