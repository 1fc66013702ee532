// The service object's in-memory records of each channel: the last status record (status cache,
// read by slot 79) and the last detail record stored in a blob row (last-record cache, read by
// slot 113 and written to the last-data table by slot 112).
//
// Every entry owns a copy of its record's data bytes, so an entry never refers to a pool block
// or to a buffer of the caller. Both maps are keyed by the channel key with the auxiliary index
// set to 0 (one entry per physical channel) and each has its own lock, held only while the map
// is searched or changed (a reload from the server reads its rows before it takes the lock).
#pragma once

#include <cstdint>
#include <cstring>
#include <set>

#include "dblib/support/records.h"

namespace VYK90 {

// One record with its own data bytes.
struct CachedDFRecord {
  DfFixed9022 fixed{};
  uint16_t length = 0;
  uint8_t data[DFBlock::kDataSize] = {};

  void Set(const DfFixed9022& head, const uint8_t* bytes, uint32_t byteCount)
  {
    fixed = head;
    length = static_cast<uint16_t>(byteCount < DFBlock::kDataSize ? byteCount : DFBlock::kDataSize);
    std::memset(data, 0, sizeof data);
    if (bytes && length)
      std::memcpy(data, bytes, length);
  }
  void Set(const ChlPos& pos)
  {
    Set(pos.fixed, pos.block ? pos.block->data : nullptr, pos.block ? pos.block->length : 0);
  }
  // Copies the record into a caller's position: the fixed part always, the data bytes only when
  // the caller gave a block of its own (its use word stays).
  void CopyTo(ChlPos& out) const
  {
    out.fixed = fixed;
    if (!out.block)
      return;
    std::memset(out.block->data, 0, sizeof out.block->data);
    std::memcpy(out.block->data, data, length);
    out.block->length = length;
  }
  // The 36-byte fixed part and the data bytes; 36 + length bytes.
  uint32_t CopyOut(uint8_t* out) const
  {
    std::memcpy(out, &fixed, sizeof fixed);
    std::memcpy(out + sizeof fixed, data, length);
    return static_cast<uint32_t>(sizeof fixed) + length;
  }
};

// A channel's entry in the last-record cache.
struct ChlLastRecord {
  CachedDFRecord record;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint8_t PhyChlID = 0;
  uint8_t UnitID = 0;
  uint8_t DevType = 0;
  uint8_t AuxIndex = 0;    // always 0
  int64_t storedTime = 0;  // seconds since 1970; -600 for entries made by slot 78
};

// The channels a cache's writers changed while a reload of that cache read the server without
// the cache's lock: the reload keeps their entries, which are newer than the rows it read. Used
// under the cache's lock.
struct ChlCacheReload {
  int reading = 0;  // reloads reading now
  std::set<uint64_t> written;

  void Note(uint64_t key)
  {
    if (reading > 0)
      written.insert(key);
  }
};

}  // namespace VYK90
