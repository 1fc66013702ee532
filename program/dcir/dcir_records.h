// DcirRecordReader: the record cursor the DCIR analysis reads with. It walks the test's records
// through a CDataCacheCursor of its own (nothing is copied beyond the record in hand) and gives
// the values a DCIR side takes, the current divided by the statistics' value scale factor.
//
// Ownership: the cache is the caller's and must outlive the reader. One thread at a time (the
// user-interface thread); the cache's adapter has no lock, so no other reader of the same cache
// may move meanwhile.
#pragma once

#include <cstdint>
#include <optional>

#include "program/data/data_cache.h"
#include "program/data/data_record.h"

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

  // Makes record `index` current; false when no record can be read there.
  bool Seek(int64_t index);
  // Moves to the next readable record; false when there is none.
  bool MoveNext() { return m_cursor.m_cache && m_cursor.MoveNext(); }
  // The current record's values; nothing when it cannot be read.
  std::optional<DcirRecordValues> Read();
  // Only the index and current of the current record (the detection's read); false when it
  // cannot be read.
  bool ReadCurrent(int32_t& index, double& current)
  {
    uint64_t at = 0;
    const CDataRecord* record = m_cursor.Read(at);
    if (!record)
      return false;
    index = static_cast<int32_t>(at);
    current = m_scale == 1.0 ? record->GetCurrent() : record->GetCurrent() / m_scale;
    return true;
  }

private:
  CDataCacheCursor m_cursor;
  double m_scale;
};

}  // namespace dcir
