#include "program/dcir/dcir_records.h"


namespace dcir {

DcirRecordReader::DcirRecordReader(CDataCache* cache, double scale)
    : m_cursor{cache}, m_scale(scale != 0 ? scale : 1.0)
{
}

bool DcirRecordReader::Seek(int64_t index)
{
  return index >= 0 && m_cursor.m_cache && m_cursor.Seek(static_cast<uint64_t>(index));
}

std::optional<DcirRecordValues> DcirRecordReader::Read()
{
  uint64_t index = 0;
  const CDataRecord* record = m_cursor.Read(index);
  if (!record)
    return std::nullopt;
  DcirRecordValues v;
  v.index = static_cast<int32_t>(index);
  v.word = static_cast<int32_t>(record->GetRecordId());
  v.voltage = record->GetVoltage();
  v.current = record->GetCurrent() / m_scale;
  v.timeUs = static_cast<int64_t>(record->GetTestTimeUs());
  return v;
}

}  // namespace dcir
