/*
 * Collects the segment heads of an older file into m_segHeads, either by copying the head already
 * held in m_head or by walking the chain of heads through the file.
 */
#include "program/data/qdr_file_old.h"

#include <cstring>

bool CQdrFileOld::ReadSegHead()
{
  m_segHeads.clear();
  HeadBytes bytes;
  if (m_head.RecordDataSeg.Pos != 0) {
    std::memcpy(bytes.data(), &m_head, bytes.size());
    m_segHeads.push_back(bytes);
    return true;
  }
  const uint64_t size = m_file.GetSize();
  if (size == ~uint64_t{0})
    return false;
  uint64_t at = VYK90::kQdrHeadSize;
  // Testing at < size first keeps the subtraction from wrapping; a tail shorter than one head ends
  // the walk without an error.
  while (at < size && size - at >= VYK90::kQdrHeadSize) {
    if (!ReadExact(at, bytes.data(), bytes.size()))
      return false;
    VYK90::st_QDR_HeadInfo seg;
    std::memcpy(static_cast<void*>(&seg), bytes.data(), bytes.size());
    m_segHeads.push_back(bytes);
    const VYK90::SegInfo& own = seg.SegPosSeg;
    // Each segment must lie after its head and move the walk forward.
    if (own.Pos < at || own.Len == 0 || own.Len > size - own.Pos)
      return false;
    at = own.Pos + own.Len;
  }
  return !m_segHeads.empty();
}
