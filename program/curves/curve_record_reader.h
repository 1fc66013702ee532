// CurveRecordReader: the records of one point walk, read through a window of its own over the
// file's shared record region (RecordFile::ReadRecords, one pread per window), and formed as a
// CDataRecord with the walking source's layout. A walk with a small stride reads its records a
// window at a time; a walk with a large stride (or a binary search) reads one record per read,
// so a thinned walk never reads the records it skips.
//
// Ownership: the reader keeps the region alive (std::shared_ptr) and refers to the source, which
// must outlive it. Threads: a reader belongs to one thread; each point walk makes its own, so
// walks of any number of threads never share a read position (nothing copies the whole file).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "records/data_record.h"
#include "program/data/data_record.h"
#include "program/data/record_file.h"

class CDataSource;

class CurveRecordReader {
public:
  // Bytes a window holds at most (at least one record).
  static constexpr uint64_t kWindowBytes = 256 * 1024;
  static constexpr double kMicrosecondsPerHour = 3600000000.0;

  explicit CurveRecordReader(const CDataSource& source);
  CurveRecordReader(const CurveRecordReader&) = delete;
  CurveRecordReader& operator=(const CurveRecordReader&) = delete;

  // The record at `position`, valid until the next Read; null past the region or when the read
  // failed. `stride` is the distance to the record read next (it decides how much a read brings).
  const CDataRecord* Read(uint64_t position, uint64_t stride = 1);
  // The record's time on a curve axis, in hours.
  static double Hours(const CDataRecord& record)
  {
    return static_cast<double>(record.GetTestTimeUs()) / kMicrosecondsPerHour;
  }
  // The bytes of the record at `position` (RecordLength() bytes) followed by those of the records
  // after it that the window holds; `held` is set to their number, the record at `position`
  // included. Null with held 0 past the region or when the read failed. Valid until the next
  // read. For walks that read the records' bytes themselves (RecordColumn).
  const uint8_t* Bytes(uint64_t position, uint64_t& held, uint64_t stride = 1);
  uint32_t RecordLength() const { return m_file ? m_file->RecordLength() : 0; }
  // The time of the record at `position` in hours; false when it cannot be read.
  bool HoursAt(uint64_t position, double& hours, uint64_t stride = 1);

  uint64_t RecordCount() const { return m_file ? m_file->RecordCount() : 0; }
  // Reads done (system calls), for tests and benchmarks.
  uint64_t ReadCount() const { return m_reads; }

private:
  // Makes the window hold `position`; false past the region or when the read failed.
  bool Hold(uint64_t position, uint64_t stride);

  std::shared_ptr<const RecordFile> m_file;
  uint64_t m_windowRecords = 1;
  std::vector<uint8_t> m_window;
  uint64_t m_first = 0;
  uint64_t m_count = 0;
  uint64_t m_reads = 0;
  VYK90::st_NEWDFDATA_9022 m_raw;
  std::vector<uint8_t> m_var;  // the 768-byte variable area of the current record
  CDataRecord m_record;
};
