// An allocator for the large buffers of live detail data (channel caches, pool allocations).
//
// Allocations of kMinBytes or more are mapped with their pages made present at once, so that
// filling them does not take one page fault per 4 KiB (costly on virtual machines). When freed,
// such a mapping is kept for the next allocation of the same size, up to kRetainedBytes for the
// whole process, instead of being unmapped: these buffers come and go with every cut of a
// channel cache, and each unmapping costs every core a TLB flush. Smaller allocations come from
// operator new. A failed mapping throws std::bad_alloc like operator new.
//
// The first write to a fresh page is costly on a virtual machine (the host backs it then): far
// more than the copy the page is mapped for. ReservePopulated makes memory ready ahead, written
// once by several threads side by side; a mapping that no kept one fits is then cut from that
// ready memory (whole pages) before a fresh one is mapped. A piece cut from it is kept or unmapped
// like any other mapping when freed; the rest stays with the process.
//
// Stateless: every instance can free what another one allocated. Threads: any (the kept
// mappings and the ready memory are under one process-wide lock; ReservePopulated writes its new
// memory without that lock, on threads it starts and joins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace VYK90 {

// The mapped side of PopulatedAllocator.
void* AllocatePopulated(size_t bytes);
void FreePopulated(void* p, size_t bytes) noexcept;
// Bytes of freed mappings kept for reuse.
size_t RetainedPopulatedBytes();
// Unmaps kept mappings until at most `keepBytes` are kept (the memory a passing burst left
// behind, such as the rows kept through an outage, goes back to the system). Returns the bytes
// unmapped.
size_t TrimRetainedPopulated(size_t keepBytes);
// Makes sure that at least `bytes` (at most kReadyMostBytes, and at most half of the physical
// memory free at the time) of written memory wait for mappings, kept mappings counted: maps what
// is missing as ready memory and writes every page of it on `threads` threads. Returns the bytes
// newly made ready; 0 when enough waits or the memory cannot be mapped.
size_t ReservePopulated(size_t bytes, unsigned threads);
// Bytes of ready memory not yet cut into mappings.
size_t ReadyPopulatedBytes();
inline constexpr size_t kReadyMostBytes = size_t{2} << 30;

template <class T>
class PopulatedAllocator {
public:
  using value_type = T;
  static constexpr size_t kMinBytes = 64 * 1024;

  PopulatedAllocator() = default;
  template <class U>
  PopulatedAllocator(const PopulatedAllocator<U>&) noexcept
  {
  }

  T* allocate(size_t n)
  {
    if (n > static_cast<size_t>(-1) / sizeof(T))
      throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kMinBytes)
      return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(AllocatePopulated(bytes));
  }
  void deallocate(T* p, size_t n) noexcept
  {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMinBytes)
      ::operator delete(p);
    else
      FreePopulated(p, bytes);
  }

  template <class U>
  bool operator==(const PopulatedAllocator<U>&) const noexcept
  {
    return true;
  }
};

// PopulatedAllocator for buffers whose owner writes every element it adds: resize() leaves the
// new elements default-initialised (bytes as they are) instead of zeroing them one at a time, as
// a vector with an allocator of its own otherwise does, element by element.
template <class T>
class PopulatedRawAllocator : public PopulatedAllocator<T> {
public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = PopulatedRawAllocator<U>;
  };

  PopulatedRawAllocator() = default;
  template <class U>
  PopulatedRawAllocator(const PopulatedRawAllocator<U>&) noexcept
  {
  }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
  {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args)
  {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A byte buffer made with PopulatedRawAllocator: its owner writes the bytes it adds.
using PopulatedBytes = std::vector<uint8_t, PopulatedRawAllocator<uint8_t>>;

}  // namespace VYK90
