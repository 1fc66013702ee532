/*
 * Serves fixed-length records by number from one region of a file. Open settles how many whole
 * records there are, and RecordCursor and RecordWindow both fetch through ReadRecords, keeping one
 * record or a run of them. When the file turns out shorter than at opening, m_lost is set, and
 * nothing here clears it.
 */
#include "program/data/record_file.h"

#include <algorithm>
#include <limits>

std::shared_ptr<const RecordFile> RecordFile::Open(const std::wstring& path, uint64_t regionStart,
                                                   uint64_t regionLength, uint32_t recordLength)
{
  if (recordLength == 0)
    return nullptr;
  std::shared_ptr<RecordFile> f(new RecordFile);
  if (!f->m_file.Open(path, NS_ZEQ::CFileRW::kOpenExisting, true))
    return nullptr;
  const uint64_t size = f->m_file.GetSize();
  // The largest value stands for an unknown size; the second test also keeps the subtraction below
  // from wrapping.
  if (size == std::numeric_limits<uint64_t>::max() || regionStart >= size)
    return nullptr;
  const uint64_t bytes = std::min(regionLength, size - regionStart);
  f->m_regionStart = regionStart;
  f->m_recordLength = recordLength;
  // A partial last record is not counted: 1050 bytes of 100-byte records give 10.
  f->m_recordCount = bytes / recordLength;
  if (f->m_recordCount == 0)
    return nullptr;
  return f;
}

uint64_t RecordFile::ReadRecords(uint64_t first, uint64_t count, uint8_t* out) const
{
  if (first >= m_recordCount || count == 0)
    return 0;
  // Asking past the region is cut here, so a shortfall after the read means that the file gave
  // less than it held at opening.
  count = std::min(count, m_recordCount - first);
  const int64_t n = m_file.ReadAt(m_regionStart + first * m_recordLength, out,
                                  static_cast<size_t>(count * m_recordLength));
  // Only whole records count: 250 bytes of 100-byte records give 2.
  const uint64_t read = n <= 0 ? 0 : static_cast<uint64_t>(n) / m_recordLength;
  if (read < count)
    m_lost.store(true, std::memory_order_relaxed);
  return read;
}

bool RecordFile::CutShort() const
{
  const uint64_t size = m_file.GetSize();
  const uint64_t end = m_regionStart + m_recordCount * m_recordLength;
  // An unknown size counts as cut short.
  if (size != std::numeric_limits<uint64_t>::max() && size >= end)
    return false;
  m_lost.store(true, std::memory_order_relaxed);
  return true;
}

bool RecordFile::Holds(uint64_t n) const
{
  if (n >= m_recordCount)
    return false;
  const uint64_t size = m_file.GetSize();
  if (size != std::numeric_limits<uint64_t>::max() &&
      size >= m_regionStart + (n + 1) * m_recordLength)
    return true;
  m_lost.store(true, std::memory_order_relaxed);
  return false;
}

RecordCursor::RecordCursor(std::shared_ptr<const RecordFile> file) : m_file(std::move(file)) {}

const uint8_t* RecordCursor::At(uint64_t n)
{
  // This also keeps out the all-ones number that marks an empty cursor, so it cannot match m_held
  // below.
  if (!m_file || n >= m_file->RecordCount())
    return nullptr;
  if (n == m_held)
    return m_record.data();
  if (m_record.empty())
    m_record.resize(m_file->RecordLength());
  ++m_reads;
  if (m_file->ReadRecords(n, 1, m_record.data()) != 1) {
    // The failed read may have overwritten part of the buffer, so the record held before is given
    // up too.
    m_held = ~uint64_t{0};
    return nullptr;
  }
  m_held = n;
  return m_record.data();
}

const uint8_t* RecordWindow::At(const RecordFile& file, uint64_t n)
{
  const uint32_t length = file.RecordLength();
  if (n < m_first || n - m_first >= m_count) {
    m_bytes.resize(static_cast<size_t>(m_records * length));
    m_first = n;
    // A failed read leaves the count at 0, so the next call reads again.
    m_count = file.ReadRecords(n, m_records, m_bytes.data());
    if (m_count == 0)
      return nullptr;
  }
  return m_bytes.data() + static_cast<size_t>(n - m_first) * length;
}
