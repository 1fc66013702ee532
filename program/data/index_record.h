// Compact records of the step index: a version-9022 record's 36-byte fixed part and its variable
// part stored at the file's real variable length in an arena of the index.
//
// VarPartArena holds variable parts of one length (the file's variable length, fixed by the
// first part stored), each in a numbered slot. The slots lie in blocks of about 1 MiB that are
// never moved, so the arena grows without copying what it holds. The index owns one arena; once
// the index is published (immutable), the arena is read-only and spans handed out of it stay
// valid as long as the index lives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/records/data_record.h"
#include "common/records/var_info.h"

// A record of the open-circuit, step-end or boundary list.
struct IndexRecord {
  static constexpr uint32_t kNoVarPart = 0xFFFFFFFFu;

  VYK90::DfFixed9022 Fixed{};
  uint32_t varSlot = kNoVarPart;  // its variable part's slot in the arena
};

class VarPartArena {
public:
  static constexpr uint32_t kNone = IndexRecord::kNoVarPart;

  // Stores a variable part and gives its slot; kNone for an empty one. The first part stored
  // fixes the slot length (at most the 768-byte variable area); a later part is cut to it or
  // padded with zeros.
  uint32_t Add(const uint8_t* bytes, uint32_t length)
  {
    length = std::min<uint32_t>(length, VYK90::kVarPartSize);
    if (length == 0)
      return kNone;
    if (m_slotLength == 0)
      m_slotLength = length;
    const uint32_t perBlock = SlotsPerBlock();
    if (m_slots % perBlock == 0) {
      m_blocks.emplace_back();
      m_blocks.back().reserve(size_t{perBlock} * m_slotLength);
    }
    std::vector<uint8_t>& block = m_blocks.back();
    const uint32_t kept = std::min(length, m_slotLength);
    block.insert(block.end(), bytes, bytes + kept);
    block.resize(block.size() + (m_slotLength - kept));
    return m_slots++;
  }
  // A record of `length` bytes (fixed part and variable part) as a compact record.
  IndexRecord AddRecord(const uint8_t* bytes, uint64_t length)
  {
    IndexRecord r;
    std::memcpy(static_cast<void*>(&r.Fixed), bytes, sizeof r.Fixed);
    const uint64_t var = length > sizeof r.Fixed ? length - sizeof r.Fixed : 0;
    r.varSlot = Add(bytes + sizeof r.Fixed,
                    static_cast<uint32_t>(std::min<uint64_t>(var, VYK90::kVarPartSize)));
    return r;
  }
  std::span<const uint8_t> Span(uint32_t slot) const
  {
    if (slot >= m_slots)
      return {};
    const uint32_t perBlock = SlotsPerBlock();
    return {m_blocks[slot / perBlock].data() + size_t{slot % perBlock} * m_slotLength,
            m_slotLength};
  }
  std::span<const uint8_t> Span(const IndexRecord& r) const { return Span(r.varSlot); }
  // Writes a slot's 768-byte variable area (zero beyond its stored bytes) to out.
  void CopyArea(uint32_t slot, uint8_t* out) const
  {
    std::memset(out, 0, VYK90::kVarPartSize);
    const std::span<const uint8_t> s = Span(slot);
    if (!s.empty())
      std::memcpy(out, s.data(), s.size());
  }
  uint32_t SlotLength() const { return m_slotLength; }
  // Bytes of the stored parts, and bytes the arena holds.
  size_t Size() const { return size_t{m_slots} * m_slotLength; }
  size_t Capacity() const
  {
    size_t n = m_blocks.capacity() * sizeof(std::vector<uint8_t>);
    for (const std::vector<uint8_t>& b : m_blocks)
      n += b.capacity();
    return n;
  }
  void Clear()
  {
    m_blocks.clear();
    m_slotLength = 0;
    m_slots = 0;
  }

private:
  static constexpr uint32_t kBlockBytes = 1u << 20;
  uint32_t SlotsPerBlock() const { return std::max<uint32_t>(1, kBlockBytes / m_slotLength); }

  std::vector<std::vector<uint8_t>> m_blocks;
  uint32_t m_slotLength = 0;
  uint32_t m_slots = 0;
};
