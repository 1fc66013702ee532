// DcirRecordReader: the record cursor the DCIR analysis reads with. It walks the test's records
// and gives the values a DCIR side takes, the current divided by the statistics' value scale
// factor. Made over a cache, it walks through a CDataCacheCursor (nothing is copied beyond the
// record in hand); made by OwnOf, it reads the cache's shared record region through a window of
// records of its own and never touches the cache, so that it can walk on another thread.
//
// Ownership: a reader over a cache needs the cache to outlive it; one made by OwnOf keeps the
// record region alive itself. Threads: a reader belongs to one thread at a time. A reader over a
// cache walks the cache's adapter, which has no lock: no other reader of the same cache may move
// meanwhile (the user-interface thread's readers); readers made by OwnOf share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "program/data/data_cache.h"
#include "program/data/data_record.h"

class RecordFile;

namespace dcir {

// The values of one record, as a DCIR side holds them.
struct DcirRecordValues {
  int32_t index = 0;    // the record's position in the data
  int32_t word = 0;     // the record's sequence number
  double voltage = 0;   // V
  double current = 0;   // mA
  int64_t timeUs = 0;   // test time
};

class DcirRecordReader {
public:
  // scale: the statistics' value scale factor (records' currents divided by it are mA).
  DcirRecordReader(CDataCache* cache, double scale);
  ~DcirRecordReader();
  DcirRecordReader(DcirRecordReader&&) noexcept;
  DcirRecordReader& operator=(DcirRecordReader&&) noexcept;

  // A reader of the cache's records for a thread of its own (made on the cache's thread): the
  // records the cache's cursor forms, read through the file's record region; it reads nothing
  // when the cache's file forms no records.
  static DcirRecordReader OwnOf(CDataCache* cache, double scale);

  // Makes record `index` current; false when no record can be read there.
  bool Seek(int64_t index);
  // Moves to the next readable record; false when there is none.
  bool MoveNext();
  // The current record's values; nothing when it cannot be read.
  std::optional<DcirRecordValues> Read();
  // Only the index and current of the current record (the detection's read); false when it
  // cannot be read.
  bool ReadCurrent(int32_t& index, double& current)
  {
    uint64_t at = 0;
    const CDataRecord* record = m_own ? OwnRecord(at) : m_cursor.Read(at);
    if (!record)
      return false;
    index = static_cast<int32_t>(at);
    current = m_scale == 1.0 ? record->GetCurrent() : record->GetCurrent() / m_scale;
    return true;
  }

private:
  struct Own;
  DcirRecordReader(std::unique_ptr<Own> own, double scale);
  // The current record of an own reader; null when there is none.
  const CDataRecord* OwnRecord(uint64_t& index);

  CDataCacheCursor m_cursor;
  std::unique_ptr<Own> m_own;  // set: the reader reads the record region itself
  double m_scale;
};

}  // namespace dcir
