// The downloader's shared-memory block: the data-download program creates it under its name
// ("DastrelDataMap"); the library only opens it, never creates it, and uses its first 1,572,864
// bytes. A write zeroes those bytes and copies the caller's block to offset 0; a read copies them
// out. The block's real size is checked (fstat) before it is mapped: a block smaller than the
// area is refused, and no copy ever runs past the block or past the caller's length.
//
// There is no lock between the downloader and the library: they rely on the caller's order of
// work. Any thread; one call maps and unmaps the block once.
#pragma once

#include <cstdint>
#include <string>

#include "dblib/core/dastrel_data_map.h"

namespace DovrelQuery {

inline constexpr uint32_t kDastrelMapBytes = kDastrelMapSize;  // 1,572,864

// read: copies min(length, 1,572,864) bytes from the block into `buffer`. Write (read false):
// zeroes the area and copies min(length, 1,572,864) bytes of `buffer` into it; a length of 0 is
// refused. False (with a trace line) when the block does not exist, is too small or cannot be
// mapped, or the buffer is null. `unused` is not read.
bool ReadOrWriteDastrelMap(const std::string& name, uint8_t* buffer, uint32_t unused,
                           uint32_t length, bool read);

}  // namespace DovrelQuery
