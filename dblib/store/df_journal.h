// The journal of detail-data blob rows that the service could not store before it stopped: one
// file per channel in the journal folder, read back and stored at the next start before new data.
//
// File layout (little-endian):
//   magic "DFJ1" (4 bytes), format version u32 (1), then entries back to back up to the end.
//   Entry: body length u32 (the bytes that follow, checksum included), body, CRC-32 of the body.
//   Body:
//     table name length u8 (1 to 64) and the name (letters, digits, '_': a blob table);
//     channel: device type u8, middle NUID u32, middle device id u16, unit NUID u32, unit id u8,
//       physical channel u8, row u8, column u8, auxiliary index u8;
//     test id u32, first serial u32, last serial u32 (first <= last), record count u32 (1 to
//       1,000), record data length u32 (0 to 768), batch time u64 (microseconds);
//     flags u8 (bit 0: the bookkeeping follows; bit 1: it opens a new series; bit 2: the blob row
//       is stored already and only its bookkeeping is left, which needs bit 0; no other bit);
//     with bit 0: the split state (middle device id u16, middle NUID u32, unit NUID u32, device
//       type, unit id, physical channel, row, column, auxiliary index u8 each, test id u32, last
//       serial u32, end time u64, split index u32) and the family's row count u64;
//     with bit 2: the bookkeeping step it goes on from u8 (1: the first, 2: the finished-test
//       rows, 3: the backup split row marked complete), and no records follow; the record count
//       (0 to 1,000) is the stored row's, 0 for the closing bookkeeping of a series;
//     otherwise the records: count entries of 36 + data length bytes, exactly as the blob row
//       holds them.
// Files written before bit 2 existed read as they did.
//
// The reader trusts nothing of a file: every length and count is checked against its bound and
// against what is left before anything is allocated; the first entry that breaks any rule is
// where the file is damaged (the reason and the offset are given). Decode refuses a damaged file
// whole; ReadFile hands over the intact entries before the damage, and the caller keeps the file
// aside.
//
// Threads: plain functions over the caller's data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dblib/support/records.h"
#include "platform/base/file_io.h"

namespace DfJournal {

inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kMaxTableName = 64;
inline constexpr uint32_t kMaxRecords = 1000;
inline constexpr uint32_t kMaxDataLength = 768;
inline constexpr uint32_t kHeadSize = 36;
// A file larger than this is not read (a service's whole budget fits several times).
inline constexpr uint64_t kMaxFileBytes = 4ull << 30;
inline constexpr const char* kFileSuffix = ".journal";
inline constexpr const char* kDamagedSuffix = ".damaged";
// A channel's rows that the server takes in no packet (larger than its max_allowed_packet) are
// kept in a file of this format named its journal file followed by this suffix, rows without
// bookkeeping, in the order they were set aside. No start replays it: once the server's setting
// is raised, renaming it to end in kFileSuffix has the next start store its rows.
inline constexpr const char* kSetAsideSuffix = ".refused";

// The step of a stored row's bookkeeping that is left (BookStep::kNone: the row is not stored).
enum class BookStep : uint8_t { kNone = 0, kFirst = 1, kTestRows = 2, kBackupEnd = 3 };

// One blob row and its bookkeeping, or (`booksLeft` set) the bookkeeping of a row stored already.
struct Entry {
  std::string table;
  VYK90::ChlTestIdS chl{};
  uint32_t testId = 0;
  uint32_t firstSn = 0;
  uint32_t lastSn = 0;
  uint32_t count = 0;
  uint32_t dataLength = 0;
  uint64_t timeUs = 0;
  bool hasBooks = false;
  bool newSeries = false;
  VYK90::ChlSplitInfo split{};  // chl, test_id, last_datasn, last_time_us, split_count
  uint64_t familyRows = 0;
  BookStep booksLeft = BookStep::kNone;  // not kNone: hasBooks is set and records are empty
  std::vector<uint8_t> records;  // count * (36 + dataLength) bytes, none when booksLeft is set

  uint32_t RecordSize() const { return kHeadSize + dataLength; }
};

// The file form of `entries`.
std::vector<uint8_t> Encode(const std::vector<Entry>& entries);
// Appends the entries of a file's bytes to `out`; false with `why` (reason and offset) when the
// bytes break a rule, and then `out` is left as it was.
bool Decode(const uint8_t* data, size_t size, std::vector<Entry>& out, std::string& why);

// Writes the file through a temporary beside it, flushed to the disk, then renamed over `path`,
// and flushes the folder so that the new name lasts. False with `why` (the step, the file and the
// system's reason) when a step before the rename fails; the temporary is removed and `path` is
// left as it was. When only the folder's flush fails the file is whole under `path`: the result
// is true, `durable` (when given) receives false and `why` the reason; otherwise `durable`
// receives true.
bool WriteFile(const std::string& path, const std::vector<Entry>& entries, std::string& why,
               platform::FileSystem& fs = platform::PosixFiles(), bool* durable = nullptr);
// Appends `entries` to the file at `path`, made with the file's head when it is missing or empty,
// flushed to the disk. A file there that does not begin with the head is left as it is (and
// `foreign`, when given, receives true). A write that fails is cut off again, so that the file
// keeps whole entries only. False with `why` (the step, the file and the system's reason).
bool AppendFile(const std::string& path, const std::vector<Entry>& entries, std::string& why,
                platform::FileSystem& fs = platform::PosixFiles(), bool* foreign = nullptr);
// The system's reason for the error number `error`, in words of the C locale whatever the
// process's locale (a log of one encoding takes it as it is), with the number.
std::string SystemReason(int error);
// Reads and decodes a file of at most kMaxFileBytes. A damaged file gives false with `why`, and
// `out` then receives the intact entries before the damage (every one whose checksum and rules
// hold, up to the first that breaks one); the caller stores them and keeps the file aside.
bool ReadFile(const std::string& path, std::vector<Entry>& out, std::string& why,
              platform::FileSystem& fs = platform::PosixFiles());
// Moves a damaged file aside (path + ".damaged", numbered when that exists). Returns the new
// path, or "" when it could not be moved.
std::string KeepAside(const std::string& path);
// The journal file of a channel in `folder` (ending in '/').
std::string FileOf(const std::string& folder, const VYK90::ChlTestIdS& chl);
// The journal files of `folder`, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder);

}  // namespace DfJournal
