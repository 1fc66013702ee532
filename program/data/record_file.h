// Random access to the fixed-size records of a test-data file's record region, for many readers.
//
// RecordFile is the region of one opened file: a read-only file descriptor, the region's first
// byte, its record length and its number of whole records. It is immutable once opened and is
// shared (std::shared_ptr<const RecordFile>) by every reader of the file: reads go through pread,
// which moves no shared file position, so any number of threads read through one object.
//
// RecordCursor is one reader's position: it holds a copy of the last record it read and reads
// another record with one pread of exactly one record. A cursor belongs to one thread; it never
// disturbs another cursor nor a sequential reader (CFileRecordsRead) over the same file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/file_rw.h"

class RecordFile {
public:
  // Opens `path` read-only for the region of `regionLength` bytes at `regionStart` (cut at the
  // end of the file) holding records of `recordLength` bytes. Null when the file cannot be
  // opened, the record length is 0, or the region holds no whole record.
  static std::shared_ptr<const RecordFile> Open(const std::wstring& path, uint64_t regionStart,
                                                uint64_t regionLength, uint32_t recordLength);

  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  uint64_t RecordCount() const { return m_recordCount; }
  uint32_t RecordLength() const { return m_recordLength; }
  uint64_t RegionStart() const { return m_regionStart; }

  // Reads `count` records from record `first` into out (count * RecordLength() bytes) with one
  // pread; the number of whole records read (fewer at the end of the region, 0 on failure).
  uint64_t ReadRecords(uint64_t first, uint64_t count, uint8_t* out) const;
  // True once a read found fewer of the region's records than the region held when it was opened:
  // the file was cut short (or its bytes could no longer be read) while it was open. Any thread.
  bool LostRecords() const { return m_lost.load(std::memory_order_relaxed); }
  // Whether the file is now shorter than the region it held when it was opened (LostRecords then
  // turns true too); one look at the open file's size.
  bool CutShort() const;
  // Whether the file still holds record n of the region (LostRecords turns true when it no
  // longer does); one look at the open file's size, cheaper than a read: for a reader that
  // hands out records it read earlier.
  bool Holds(uint64_t n) const;

private:
  RecordFile() = default;

  NS_ZEQ::CFileRW m_file;
  uint64_t m_regionStart = 0;
  uint64_t m_recordCount = 0;
  uint32_t m_recordLength = 0;
  mutable std::atomic<bool> m_lost{false};
};

class RecordCursor {
public:
  // A cursor over the file (null: a cursor that reads nothing).
  explicit RecordCursor(std::shared_ptr<const RecordFile> file);

  // The bytes of record n (RecordLength() bytes), valid until the cursor's next read; null when
  // n is past the region or the read failed. A repeated n reads nothing.
  const uint8_t* At(uint64_t n);

  const RecordFile* File() const { return m_file.get(); }
  uint64_t RecordCount() const { return m_file ? m_file->RecordCount() : 0; }
  // Reads done by this cursor (system calls), for tests and benchmarks.
  uint64_t ReadCount() const { return m_reads; }

private:
  std::shared_ptr<const RecordFile> m_file;
  std::vector<uint8_t> m_record;   // sized at the first read
  uint64_t m_held = ~uint64_t{0};  // the record m_record holds
  uint64_t m_reads = 0;
};

// One reader's window of consecutive records, read ahead with one pread when a record outside it
// is asked for: for a reader that mostly walks forward (rows of a page, a pass over steps). It
// belongs to one thread.
class RecordWindow {
public:
  explicit RecordWindow(uint64_t records) : m_records(records) {}

  // The bytes of record n of `file` (RecordLength() bytes), valid until the next call that reads;
  // null when n is past the region or the read failed. Always the same file.
  const uint8_t* At(const RecordFile& file, uint64_t n);

private:
  std::vector<uint8_t> m_bytes;  // records m_first .. m_first + m_count - 1
  uint64_t m_first = 0;
  uint64_t m_count = 0;
  uint64_t m_records = 0;  // how many one read brings
};
