// The view-layout block of a test-data file (format code 130): the binary form of a ViewLayout
// stored last in the file, located by the head's u64 offset at byte 359 and u64 length at 367.
//
// Reading trusts nothing in the head: a recorded length of 0 or 5,000 (the mark of a file without
// a layout), above 65,536, or reaching past the end of the file means no block; so does a block
// that does not decode to exactly its recorded length.
//
// Writing never destroys data. The old block is replaced in place (the file cut at its offset)
// only when that offset lies within the file and at or past the end of every section of the
// head's directory; otherwise the new block is appended at the end of the file and its offset
// recorded. When the record region's recorded length is 0 ("up to the end of the file") it is
// set to the region's real length first, so that the block is never read as records. A head that
// is not a format-130 head, a directory whose sections reach past the end of the file and a
// layout whose binary form exceeds 65,536 bytes leave the file untouched, and so does a file
// whose permission bits give no one write access, whoever runs the program (the superuser too).
//
// Paths are wide texts; the file system sees them as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "records/qdr_head.h"
#include "platform/base/file_io.h"
#include "program/settings/view_layout.h"

namespace layout_block {

// Where a block can be read from, by the head and the file size alone.
struct Location {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The block that the head records, when it is one that can be read: false for the cases above.
bool LocateRecordedBlock(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize,
                         Location& where);

// The end of the file's data: the furthest end of any section of the directory (the record
// region's recorded length 0 counting up to `fileSize`, or up to a recorded block that lies past
// the region start), never less than the head. Sections that lie in shared memory (the device
// section's offset with all bits set) are not counted. All bits set when an end overflows.
uint64_t DataEnd(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize);

}  // namespace layout_block

// Reads the block of the file at path into layout. False (the layout unchanged) when the file
// cannot be read or holds no usable block.
bool ReadLayoutBlock(const std::wstring& path, ViewLayout& layout,
                     platform::FileSystem& files = platform::PosixFiles());

// Writes layout as the block of the file at path and records its offset and length in the head.
// False when nothing was written (see above) or a write failed.
bool WriteLayoutBlock(const std::wstring& path, const ViewLayout& layout,
                      platform::FileSystem& files = platform::PosixFiles());
