// Hints for large blocks of this process's memory that are about to be written.
//
// A big index built in one go touches hundreds of megabytes of fresh memory; with small pages
// each 4 KiB costs a page fault, and a fault taken one at a time while the block is written is
// dear (on a virtual machine far dearer than the zeroing it stands for). AdviseLargePages asks
// the system to back the whole 2 MiB pieces of a block with large pages instead, before the
// block is first written. MakePagesReady asks it to make every page of a block present and
// writable at once, in one call, as the first writes would have. Both are advice only: the memory
// and its contents stay the caller's, nothing changes where the system does not support them,
// and a refusal leaves the pages to be faulted in when written. Any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

void AdviseLargePages(const void* data, size_t bytes);

// Makes the pages of data .. data + bytes present and writable (their contents unchanged). Only
// for memory the caller will write: the pages then count towards the process's memory at once.
void MakePagesReady(const void* data, size_t bytes);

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
