// The shared-memory variant of version-130 files: when the head's device-section offset has all
// bits set, the device, test, step, step-end, step-end-voltage, open-circuit-voltage, channel-
// image, extended-log and DC-internal-resistance sections lie back to back, in that order and
// each with its directory length, in a named block "AssistInfoMap_<base name>" that another
// program of the test system creates. This system maps it read-only; the block's size is checked
// against the sections before any byte is copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/qdr_head.h"

namespace qdr {

// True when the head says that its sections lie in shared memory.
bool SectionsInSharedMemory(const VYK90::st_QDR_HeadInfo_9022& head);

// The block's name for a base name (the low bytes that NS_ZEQ::CFileRW keeps), as the POSIX
// shared-memory name: "/AssistInfoMap_" followed by the base name decoded from code page 936 and
// encoded as UTF-8.
std::string SharedBlockName(const std::string& baseName);

// Offset of the section of a block kind (1, 2, 3, 6, 8, 12) within the block and its length.
// False for an unknown kind or lengths whose sum does not fit 64 bits.
bool SharedSectionRange(const VYK90::st_QDR_HeadInfo_9022& head, int kind, uint64_t& offset,
                        uint64_t& length);

enum class SharedReadResult { kOk, kOpenFailed, kMapFailed };

// Opens the named block read-only, checks its size and copies one section into out.
// kMapFailed also covers a block too small for its sections or a section too long to copy.
SharedReadResult ReadSharedSection(const std::string& name, const VYK90::st_QDR_HeadInfo_9022& head,
                                   int kind, std::vector<uint8_t>& out);

}  // namespace qdr
