// Hints for large blocks of this process's memory that are about to be written.
//
// A big index built in one go touches hundreds of megabytes of fresh memory; with small pages
// each 4 KiB costs a page fault, and a fault taken one at a time while the block is written is
// dear (on a virtual machine far dearer than the zeroing it stands for). AdviseLargePages asks
// the system to back the whole 2 MiB pieces of a block with large pages instead, before the
// block is first written. MakePagesReady makes every page of a block present and writable before
// the caller writes it, by one write a page that leaves the page's bytes as they are (so that the
// faults are taken in a tight loop, on whichever thread it runs, rather than among the caller's
// writes): each fault holds only the piece of the process's map it falls in, so that threads
// that make pages ready side by side do not hold up one that changes the map (an allocation, a
// new thread's stack), as the system's call for making a range ready did, which holds the whole
// map. Both leave the memory and its contents the caller's; the advice changes nothing where the
// system does not support it, and a refusal leaves the pages to be faulted in when written.
// MakePagesReady writes, so its memory must be writable. Any thread.
//
// Advice covers only the whole large pages inside a block, and a block from the allocator
// starts anywhere: the small pages before its first whole large page are each faulted in alone
// (on a virtual machine that backs the process's page tables itself, each such page costs again
// at its first use, however it was made ready). AllocateLarge gives a block of at least
// kLargeBlockMinimum bytes from the system instead, starting on a large page, so that all of it
// but a last large page it fills only in part can lie on large pages (that part stays on small
// pages: a large page there would hold memory no one uses, which is dear where the memory is
// fresh from the host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace platform {

// Blocks from this size on are taken from the system (AllocateLarge); smaller ones from the
// allocator.
constexpr size_t kLargeBlockMinimum = size_t{1} << 20;

// A block of `bytes` bytes: from kLargeBlockMinimum on zero, from the system and advised large
// pages; below it from the allocator, as it gives them. Throws std::bad_alloc when there is no
// room. Its owner gives it back with FreeLarge and the same size.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* data, size_t bytes);

// A block of AllocateLarge, freed when it goes. The owner's; one thread at a time.
class LargeBlock {
public:
  LargeBlock() = default;
  explicit LargeBlock(size_t bytes)
      : m_data(static_cast<uint8_t*>(AllocateLarge(bytes))), m_bytes(bytes)
  {
  }
  ~LargeBlock() { FreeLarge(m_data, m_bytes); }
  LargeBlock(LargeBlock&& other) noexcept : m_data(other.m_data), m_bytes(other.m_bytes)
  {
    other.m_data = nullptr;
    other.m_bytes = 0;
  }
  LargeBlock& operator=(LargeBlock&& other) noexcept
  {
    if (this != &other) {
      FreeLarge(m_data, m_bytes);
      m_data = other.m_data;
      m_bytes = other.m_bytes;
      other.m_data = nullptr;
      other.m_bytes = 0;
    }
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  uint8_t* get() const { return m_data; }
  size_t size() const { return m_bytes; }

private:
  uint8_t* m_data = nullptr;
  size_t m_bytes = 0;
};

void AdviseLargePages(const void* data, size_t bytes);
// Keeps data .. data + bytes on small pages (taking back AdviseLargePages' advice, which a block
// of AllocateLarge has): for a block that many threads write a little of each, side by side.
void AdviseSmallPages(const void* data, size_t bytes);

// Makes the pages of data .. data + bytes present and writable (their contents unchanged). Only
// for memory the caller will write: the pages then count towards the process's memory at once.
// The bytes must not be written by another thread meanwhile.
void MakePagesReady(void* data, size_t bytes);

// Gives the system back the pages of memory this process freed but its allocator still keeps
// (in the middle of its heaps, where freeing alone does not return them), after a big build's
// temporaries are gone. Costs a walk over the allocator's free lists; nothing where the allocator
// has no such call. Any thread.
void ReleaseFreedMemory();

// Reserves room for `count` elements, advises large pages for it and makes its pages ready,
// before it is written. For a count the caller will fill: the whole room becomes resident.
template <typename T, typename A>
void ReserveLarge(std::vector<T, A>& v, size_t count)
{
  v.reserve(count);
  AdviseLargePages(v.data(), v.capacity() * sizeof(T));
  MakePagesReady(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace platform
