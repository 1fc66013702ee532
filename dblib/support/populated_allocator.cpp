#include "dblib/support/populated_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace VYK90 {

namespace {

constexpr size_t kRetainedBytes = size_t{1} << 30;
constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;
// Buffers are cut from runs of this size; a larger request gets a run of its own.
constexpr size_t kRunBytes = size_t{16} << 20;
constexpr size_t kOwnRunFrom = kRunBytes / 4;

struct Retained {
  std::mutex mutex;
  std::map<size_t, std::vector<void*>> bySize;
  size_t bytes = 0;
  char* run = nullptr;  // the rest of the current run
  size_t runLeft = 0;
};

// Never destroyed: buffers of static objects may still be freed during exit.
Retained& Kept()
{
  static Retained* kept = new Retained;
  return *kept;
}

size_t PageRound(size_t bytes)
{
  return (bytes + kPage - 1) & ~(kPage - 1);
}

// A run of `bytes` (whole pages) whose pages are present and writable, starting on a 2 MiB
// boundary and marked for huge pages: a first write to a fresh small page is slow, on a virtual
// machine most of all (the host backs it then), where a huge page is backed once for 512 of them.
// Null when the system has no memory.
char* MapRun(size_t bytes)
{
  const size_t span = bytes + kHugePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  char* start = static_cast<char*>(mapped);
  char* run = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) &
                                      ~uintptr_t{kHugePage - 1});
  if (run > start)
    munmap(start, static_cast<size_t>(run - start));
  if (const size_t tail = static_cast<size_t>(start + span - (run + bytes)))
    munmap(run + bytes, tail);
  madvise(run, bytes, MADV_HUGEPAGE);  // without huge pages the run keeps small ones
  if (madvise(run, bytes, MADV_POPULATE_WRITE) != 0) {
    for (size_t at = 0; at < bytes; at += kPage)  // a kernel before 5.14: one write a page
      run[at] = 0;
  }
  return run;
}

}  // namespace

void* AllocatePopulated(size_t bytes)
{
  Retained& kept = Kept();
  const size_t rounded = PageRound(bytes);
  std::lock_guard<std::mutex> guard(kept.mutex);
  auto found = kept.bySize.find(bytes);
  if (found != kept.bySize.end() && !found->second.empty()) {
    void* p = found->second.back();
    found->second.pop_back();
    kept.bytes -= bytes;
    return p;
  }
  if (rounded >= kOwnRunFrom) {
    if (char* own = MapRun(rounded))
      return own;
    throw std::bad_alloc();
  }
  if (kept.runLeft < rounded) {
    char* run = MapRun(kRunBytes);
    if (!run)
      throw std::bad_alloc();
    kept.run = run;  // the rest of the former run stays unused
    kept.runLeft = kRunBytes;
  }
  void* p = kept.run;
  kept.run += rounded;
  kept.runLeft -= rounded;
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
  munmap(p, PageRound(bytes));  // a buffer covers whole pages of its run
}

size_t RetainedPopulatedBytes()
{
  Retained& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.mutex);
  return kept.bytes;
}

}  // namespace VYK90
