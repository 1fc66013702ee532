// The downloader's shared-memory block of a channel's queued detail data: the downloader creates
// it ("DastrelDataMap", at least kDastrelMapSize bytes); the library only writes into it.
//
// Threads: any; the block has no lock of its own, the downloader and the library rely on the
// order in which the caller works.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kDastrelMapSize = 1572864;

// Opens the existing block `name` (never creates it), zeroes its first kDastrelMapSize bytes and
// copies min(length, kDastrelMapSize) bytes of `data` to its start. False, with a log line, when
// the block is missing or smaller than kDastrelMapSize, cannot be mapped, or `length` is 0.
bool WriteDastrelMap(const std::string& name, const uint8_t* data, uint32_t length);
