// Compact records of the step index: a version-9022 record's 36-byte fixed part and its variable
// part stored at the file's real variable length in an arena of the index.
//
// VarPartArena is one growing block of variable parts, each addressed by its offset. The index
// owns one arena; once the index is published (immutable), the arena is read-only and spans
// handed out of it stay valid as long as the index lives.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/records/data_record.h"
#include "common/records/var_info.h"

// A record of the open-circuit, step-end or boundary list.
struct IndexRecord {
  VYK90::DfFixed9022 Fixed{};
  uint32_t varLength = 0;  // bytes of the variable part in the arena (0 to 768)
  uint64_t varOffset = 0;  // where they start in the arena
};

class VarPartArena {
public:
  // Stores `length` bytes (at most the 768-byte variable area) and gives their offset.
  uint64_t Add(const uint8_t* bytes, uint32_t length)
  {
    if (length > VYK90::kVarPartSize)
      length = VYK90::kVarPartSize;
    const uint64_t at = m_bytes.size();
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    return at;
  }
  // A record of `length` bytes (fixed part and variable part) as a compact record.
  IndexRecord AddRecord(const uint8_t* bytes, uint64_t length)
  {
    IndexRecord r;
    std::memcpy(static_cast<void*>(&r.Fixed), bytes, sizeof r.Fixed);
    uint64_t var = length > sizeof r.Fixed ? length - sizeof r.Fixed : 0;
    if (var > VYK90::kVarPartSize)
      var = VYK90::kVarPartSize;
    r.varLength = static_cast<uint32_t>(var);
    r.varOffset = Add(bytes + sizeof r.Fixed, r.varLength);
    return r;
  }
  std::span<const uint8_t> Span(uint64_t offset, uint32_t length) const
  {
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
      return {};
    return {m_bytes.data() + offset, length};
  }
  std::span<const uint8_t> Span(const IndexRecord& r) const
  {
    return Span(r.varOffset, r.varLength);
  }
  // Writes a record's 768-byte variable area (zero beyond its stored bytes) to out.
  void CopyArea(uint64_t offset, uint32_t length, uint8_t* out) const
  {
    std::memset(out, 0, VYK90::kVarPartSize);
    const std::span<const uint8_t> s = Span(offset, length);
    if (!s.empty())
      std::memcpy(out, s.data(), s.size());
  }
  size_t Size() const { return m_bytes.size(); }
  size_t Capacity() const { return m_bytes.capacity(); }
  void Reserve(size_t bytes) { m_bytes.reserve(bytes); }
  void ShrinkToFit() { m_bytes.shrink_to_fit(); }
  void Clear() { m_bytes.clear(); }

private:
  std::vector<uint8_t> m_bytes;
};
