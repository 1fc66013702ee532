/*
 * Reads records through a window of bytes and shows the current one through a single CDataRecord.
 * Read and Bytes both call Hold first, which refills the window only when the position lies
 * outside it. Read then copies the bytes into the buffers that the record was bound to at
 * construction.
 */
#include "program/curves/curve_record_reader.h"

#include <algorithm>
#include <cstring>

#include "program/curves/data_source.h"

CurveRecordReader::CurveRecordReader(const CDataSource& source)
    : m_file(source.Records()), m_var(VYK90::kVarPartSize, 0)
{
  // m_var must keep its size from here on, since the raw record points into it.
  m_raw.VarData = m_var.data();
  source.BindRecord(m_record, &m_raw);
  const uint32_t length = m_file ? m_file->RecordLength() : 0;
  if (length > 0)
    m_windowRecords = std::max<uint64_t>(1, kWindowBytes / length);
}

bool CurveRecordReader::Hold(uint64_t position, uint64_t stride)
{
  if (!m_file)
    return false;
  const uint32_t length = m_file->RecordLength();
  if (length < VYK90::st_NEWDFDATA_9022::kFixedSize)
    return false;
  // The first test keeps the unsigned subtraction from wrapping. After a failed read m_count is 0,
  // so the next call reads again.
  if (position < m_first || position - m_first >= m_count) {
    // A window pays off only when the next records lie inside it.
    const uint64_t want = stride < m_windowRecords ? m_windowRecords : 1;
    m_window.resize(want * length);
    m_first = position;
    m_count = m_file->ReadRecords(position, want, m_window.data());
    ++m_reads;
    if (m_count == 0)
      return false;
  }
  return true;
}

const CDataRecord* CurveRecordReader::Read(uint64_t position, uint64_t stride)
{
  if (!Hold(position, stride))
    return nullptr;
  const uint32_t length = m_file->RecordLength();
  const uint8_t* bytes = m_window.data() + (position - m_first) * length;
  std::memcpy(static_cast<void*>(&m_raw.Fixed), bytes, sizeof m_raw.Fixed);
  const uint32_t var = std::min<uint32_t>(length - sizeof m_raw.Fixed, VYK90::kVarPartSize);
  std::memcpy(m_var.data(), bytes + sizeof m_raw.Fixed, var);
  return &m_record;
}

const uint8_t* CurveRecordReader::Bytes(uint64_t position, uint64_t& held, uint64_t stride)
{
  held = 0;
  if (!Hold(position, stride))
    return nullptr;
  // With a window of 50 records from position 100, position 120 leaves 30.
  held = m_count - (position - m_first);
  return m_window.data() + (position - m_first) * m_file->RecordLength();
}

bool CurveRecordReader::HoursAt(uint64_t position, double& hours, uint64_t stride)
{
  const CDataRecord* r = Read(position, stride);
  if (!r)
    return false;
  hours = Hours(*r);
  return true;
}
