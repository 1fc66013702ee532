#include "dblib/support/populated_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace VYK90 {

namespace {

constexpr size_t kRetainedBytes = size_t{1} << 30;
constexpr size_t kPageBytes = 4096;  // the page size of the targets (x86-64, arm64 4 KiB kernels)

// Ready memory not yet cut into mappings: the rest of one mapping made by ReservePopulated.
struct ReadyPart {
  uint8_t* at;
  size_t bytes;
};

struct Retained {
  std::mutex mutex;
  std::map<size_t, std::vector<void*>> bySize;
  size_t bytes = 0;
  std::vector<ReadyPart> ready;
  size_t readyBytes = 0;
};

// Never destroyed: buffers of static objects may still be freed during exit.
Retained& Kept()
{
  static Retained* kept = new Retained;
  return *kept;
}

size_t WholePages(size_t bytes)
{
  return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// Cuts whole pages for `bytes` from the first ready part with room, or null. The lock is held.
void* CutReady(Retained& kept, size_t bytes)
{
  const size_t pages = WholePages(bytes);
  for (ReadyPart& part : kept.ready) {
    if (part.bytes < pages)
      continue;
    void* p = part.at;
    part.at += pages;
    part.bytes -= pages;
    kept.readyBytes -= pages;
    return p;
  }
  return nullptr;  // parts too small for this request stay for smaller ones
}

// Half of the physical memory that is free now: ready memory never takes the rest from the
// other programs of the machine.
size_t HalfOfFreeMemory()
{
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0)
    return 0;
  return static_cast<size_t>(pages) / 2 * static_cast<size_t>(pageBytes);
}

// Writes one byte of every page of [at, at + bytes) on up to `threads` threads, so that the host
// backs the pages now; a share whose thread cannot be started is written by the caller's thread.
void TouchPages(uint8_t* at, size_t bytes, unsigned threads)
{
  const size_t pages = bytes / kPageBytes;
  const size_t shares = std::clamp<size_t>(threads, 1, std::max<size_t>(pages, 1));
  const size_t per = (pages + shares - 1) / shares;
  auto touch = [at, pages](size_t first, size_t end) {
    for (size_t page = first; page < std::min(end, pages); ++page)
      static_cast<volatile uint8_t*>(at)[page * kPageBytes] = 0;
  };
  std::vector<std::thread> helpers;
  for (size_t s = 1; s < shares; ++s) {
    try {
      helpers.emplace_back(touch, s * per, (s + 1) * per);
    } catch (const std::system_error&) {
      touch(s * per, (s + 1) * per);
    }
  }
  touch(0, per);
  for (std::thread& helper : helpers)
    helper.join();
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
    if (void* p = CutReady(kept, bytes))
      return p;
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

size_t TrimRetainedPopulated(size_t keepBytes)
{
  std::vector<std::pair<void*, size_t>> drop;
  Retained& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    // The largest go first: the fewest unmappings give the most back.
    for (auto it = kept.bySize.rbegin(); it != kept.bySize.rend() && kept.bytes > keepBytes;
         ++it) {
      while (!it->second.empty() && kept.bytes > keepBytes) {
        try {
          drop.emplace_back(it->second.back(), it->first);
        } catch (...) {
          break;  // no room to note more: the rest stays kept
        }
        it->second.pop_back();
        kept.bytes -= it->first;
      }
    }
  }
  size_t freed = 0;
  for (const auto& [p, bytes] : drop) {
    munmap(p, bytes);
    freed += bytes;
  }
  return freed;
}

size_t ReservePopulated(size_t bytes, unsigned threads)
{
  Retained& kept = Kept();
  size_t missing = 0;
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    const size_t wanted = std::min({bytes, kReadyMostBytes, HalfOfFreeMemory()});
    const size_t waiting = kept.readyBytes + kept.bytes;
    missing = wanted > waiting ? WholePages(wanted - waiting) : 0;
  }
  if (missing == 0)
    return 0;
  void* p = mmap(nullptr, missing, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return 0;
  madvise(p, missing, MADV_HUGEPAGE);  // fewer faults where the kernel allows large pages
  TouchPages(static_cast<uint8_t*>(p), missing, threads);
  try {
    std::lock_guard<std::mutex> guard(kept.mutex);
    kept.ready.push_back({static_cast<uint8_t*>(p), missing});
    kept.readyBytes += missing;
  } catch (...) {
    munmap(p, missing);
    return 0;
  }
  return missing;
}

size_t ReadyPopulatedBytes()
{
  Retained& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.mutex);
  return kept.readyBytes;
}

}  // namespace VYK90
