// Helpers shared by the index's build and its queries: raw access to a record of the index's
// cache and a record copied out of the reader's buffer. Not for use outside the index.
#ifndef PROGRAM_DATA_DATA_STATISTICS_INTERNAL_H
#define PROGRAM_DATA_DATA_STATISTICS_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "common/records/data_record.h"
#include "common/records/var_info.h"
#include "program/data/chl_pos.h"
#include "program/data/data_record.h"

class CDataCache;

namespace stats_detail {

// Values of a version-9022 record's fixed part, read from its bytes.
inline uint32_t FixedU32(const uint8_t* rec, size_t offset)
{
  uint32_t v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
inline float FixedF32(const uint8_t* rec, size_t offset)
{
  float v;
  std::memcpy(&v, rec + offset, 4);
  return v;
}
inline uint32_t FixedSeq(const uint8_t* rec) { return FixedU32(rec, 8); }
inline uint64_t FixedTimeUs(const uint8_t* rec)
{
  return uint64_t{FixedU32(rec, 12)} * 1000000u + FixedU32(rec, 16) / 1000u;
}
inline double FixedCurrent(const uint8_t* rec) { return FixedF32(rec, 20); }
inline double FixedVoltage(const uint8_t* rec) { return FixedF32(rec, 24); }
inline double FixedCapacity(const uint8_t* rec) { return FixedF32(rec, 28); }
inline uint64_t EntryTimeUs(const VYK90::DfFixed9022& f)
{
  return uint64_t{f.Words[0]} * 1000000u + f.Words[1] / 1000u;
}
inline double EntryF32(const VYK90::DfFixed9022& f, size_t word)
{
  float v;
  std::memcpy(&v, &f.Words[word], 4);
  return v;
}

// Positions the cache's adapter on a record and gives the record's bytes; false when there is
// no record at that position.
bool ReadRaw(CDataCache* cache, uint64_t pos, const uint8_t*& bytes);

// A version-9022 record copied out of the reader's buffer, with its own variable part, read
// through a CDataRecord.
class RecordCopy {
public:
  RecordCopy() = default;
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;

  // The record's `length` bytes (fixed and variable part).
  void Assign(const uint8_t* bytes, uint32_t length, const VYK90::VarInfoTable* layout,
              int32_t auxCount);
  // An open-circuit or step-end entry; its variable part is taken when varLength is 1 to 767.
  void AssignEntry(const VYK90::ChlPos& entry, uint32_t varLength,
                   const VYK90::VarInfoTable* layout, int32_t auxCount);
  const CDataRecord& Rec() const { return m_record; }
  const VYK90::st_NEWDFDATA_9022& Raw() const { return m_raw; }
  const uint8_t* Var() const { return m_var; }

private:
  VYK90::st_NEWDFDATA_9022 m_raw;
  uint8_t m_var[VYK90::ChlPos::kVarBufferSize] = {};
  uint32_t m_varLength = VYK90::ChlPos::kVarBufferSize;
  CDataRecord m_record;
};

}  // namespace stats_detail

#endif  // PROGRAM_DATA_DATA_STATISTICS_INTERNAL_H
