#include "dblib/support/populated_allocator.h"

#include <sys/mman.h>

#include <map>
#include <mutex>

namespace VYK90 {

namespace {

constexpr size_t kRetainedBytes = size_t{1} << 30;

struct Retained {
  std::mutex mutex;
  std::map<size_t, std::vector<void*>> bySize;
  size_t bytes = 0;
};

// Never destroyed: buffers of static objects may still be freed during exit.
Retained& Kept()
{
  static Retained* kept = new Retained;
  return *kept;
}

}  // namespace

void* AllocatePopulated(size_t bytes)
{
  Retained& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    auto found = kept.bySize.find(bytes);
    if (found != kept.bySize.end() && !found->second.empty()) {
      void* p = found->second.back();
      found->second.pop_back();
      kept.bytes -= bytes;
      return p;
    }
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                 -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  return p;
}

void FreePopulated(void* p, size_t bytes) noexcept
{
  if (!p)
    return;
  Retained& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    if (kept.bytes + bytes <= kRetainedBytes) {
      try {
        kept.bySize[bytes].push_back(p);
        kept.bytes += bytes;
        return;
      } catch (...) {
        // no room to note it: unmapped below
      }
    }
  }
  munmap(p, bytes);
}

size_t RetainedPopulatedBytes()
{
  Retained& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.mutex);
  return kept.bytes;
}

}  // namespace VYK90
