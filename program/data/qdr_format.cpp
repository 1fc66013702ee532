/*
 * Works out how long a record is and how many bytes of a file hold records. The length comes from
 * summing the value sizes of the variable ids or from searching raw bytes for repeating record
 * starts, and a candidate length can be tested against such bytes. The region and section checks
 * need only the head's offsets and the file size. Nothing here keeps state between calls.
 */
#include "program/data/qdr_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "records/var_info.h"

namespace qdr {

uint64_t RecordLengthOfIds(const std::vector<uint32_t>& varIds)
{
  uint64_t length = kFixedPartSize;
  for (uint32_t id : varIds)
    length += VYK90::VarValueSize((id >> 20) & 0xFu);
  return length;
}

bool RecordStartsAgree(const uint8_t* bytes, uint64_t count, uint64_t recordLength)
{
  // count is tested before bytes[0] is read, and a zero length would never advance the loop below.
  if (count == 0 || recordLength == 0 || bytes[0] != kRecordKind)
    return false;
  for (uint64_t at = recordLength; at < count; at += recordLength) {
    if (bytes[at] != kRecordKind)
      return false;
  }
  return true;
}

uint64_t SearchRecordLength(const uint8_t* bytes, uint64_t count)
{
  if (count < 8 || bytes[0] != kRecordKind)
    return 0;
  uint32_t testNo;
  std::memcpy(&testNo, bytes + 4, 4);
  uint64_t i = 8;
  uint64_t prev = 0;
  uint64_t found = 0;
  int matches = 0;
  while (i < count) {
    if (bytes[i] == kRecordKind && i + 8 <= count) {
      uint32_t v;
      std::memcpy(&v, bytes + i + 4, 4);
      if (v == testNo) {
        found = i - prev;
        if (++matches > 2)
          break;
        // Jumps ahead by the distance just seen, so the next match must lie equally far on: with
        // 44-byte records i goes 44, 88, 132 and the third match stops the search. With two
        // 120-byte records the single match at 120 already sets found.
        const uint64_t old = i;
        i += i - prev;
        prev = old;
      } else {
        i += 5;
        matches = 0;
        prev = 0;
      }
    } else {
      ++i;
    }
  }
  return found;
}

namespace {

constexpr uint64_t kAllBits = ~uint64_t{0};
constexpr uint64_t kNoLayoutMark = 5000;  // a view-layout length that stands for "no block"

// The sections of a head that lie in the file (the record region not among them).
std::vector<VYK90::SegInfo> SectionsInFile(const VYK90::st_QDR_HeadInfo_9022& head)
{
  std::vector<VYK90::SegInfo> out;
  if (head.DevInfoSeg.Pos == kAllBits) {
    out = {head.DcrInfoSeg, head.AuxDcrInfoSeg};
  } else {
    out = {head.DevInfoSeg,  head.TestInfoSeg,    head.StepInfoSeg,    head.RealInfoSeg,
           head.LogInfoSeg,  head.StepEndDataSeg, head.StepEndVoltSeg, head.OpenVoltSeg,
           head.ChlImageSeg, head.DcrInfoSeg,     head.AuxDcrInfoSeg,  head.PicInfoSeg,
           head.SegPosSeg,   head.ExtLogInfoSeg};
  }
  if (head.ViewLayoutSeg.Len != kNoLayoutMark)
    out.push_back(head.ViewLayoutSeg);
  return out;
}

}  // namespace

RegionExtent RegionInFile(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize)
{
  const uint64_t start = head.RecordDataSeg.Pos;
  if (start >= fileSize)
    return {};
  const uint64_t stored = head.RecordDataSeg.Len;
  const bool toEnd = stored == 0;
  // Comparing with kAllBits - start keeps start + stored from wrapping; a length that would wrap
  // is capped instead.
  const uint64_t end = toEnd || stored > kAllBits - start ? kAllBits : start + stored;
  uint64_t limit = fileSize;
  // limit shrinks to the lowest section start inside the region: for 3,000 bytes from 1,024 in a
  // 4,000-byte file, sections at 2,500 and 2,024 leave 1,000 bytes.
  for (const VYK90::SegInfo& seg : SectionsInFile(head)) {
    if (seg.Len != 0 && seg.Pos > start && seg.Pos < limit && seg.Pos < end)
      limit = seg.Pos;
  }
  RegionExtent extent;
  extent.bytes = std::min(end, limit) - start;
  // A region recorded as running to the end of the file ends at the first section after it.
  if (!toEnd && end > limit)
    extent.cut = limit == fileSize ? RegionCut::kFileEnd : RegionCut::kSection;
  return extent;
}

uint16_t SectionsPastEnd(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t fileSize)
{
  const bool inMemory = head.DevInfoSeg.Pos == kAllBits;
  const std::pair<int, const VYK90::SegInfo*> read[] = {
      {0, &head.DevInfoSeg},     {1, &head.TestInfoSeg}, {2, &head.StepInfoSeg},
      {6, &head.StepEndDataSeg}, {8, &head.OpenVoltSeg}, {10, &head.DcrInfoSeg},
      {11, &head.AuxDcrInfoSeg}, {14, &head.ExtLogInfoSeg}};
  uint16_t mask = 0;
  for (const auto& [entry, seg] : read) {
    if (inMemory && entry != 10 && entry != 11)
      continue;
    // Pos is tested first so that the subtraction cannot wrap; a section ending exactly at
    // fileSize is not marked.
    if (seg->Len != 0 && (seg->Pos > fileSize || seg->Len > fileSize - seg->Pos))
      mask |= static_cast<uint16_t>(1u << entry);
  }
  return mask;
}

}  // namespace qdr
