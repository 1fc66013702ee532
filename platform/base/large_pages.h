// A hint that a large block of this process's memory is to be backed by large pages.
//
// A big index built in one go touches hundreds of megabytes of fresh memory; with small pages
// each 4 KiB costs a page fault. AdviseLargePages asks the system to back the whole 2 MiB
// pieces of a block with large pages instead, before the block is first written. It is only
// advice: the memory stays the caller's, nothing changes where the system does not support it,
// and blocks smaller than one large page are left alone. Any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

void AdviseLargePages(const void* data, size_t bytes);

// Reserves room for `count` elements and advises large pages for it, before it is written.
template <typename T, typename A>
void ReserveLarge(std::vector<T, A>& v, size_t count)
{
  v.reserve(count);
  AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace platform
