// Compact records of the step index: a version-9022 record's 36-byte fixed part and its variable
// part stored at the file's real variable length in an arena of the index.
//
// VarPartArena holds variable parts of one length (the file's variable length, fixed by the
// first part stored), each in a numbered slot. The slots lie in blocks that are never moved (each
// grown one twice the last grown one, up to 8 MiB, or the size of a count of parts reserved or
// added at once; on large pages where the system has them), so the arena grows without copying
// what it holds. The index owns one arena; once the index is published (immutable), the arena is
// read-only and spans handed out of it stay valid as long as the index lives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/base/large_pages.h"
#include "program/data/side_by_side.h"
#include "program/data/short_copy.h"
#include "records/data_record.h"
#include "records/var_info.h"

// A record of the open-circuit, step-end or boundary list.
struct IndexRecord {
  static constexpr uint32_t kNoVarPart = 0xFFFFFFFFu;

  VYK90::DfFixed9022 Fixed{};
  uint32_t varSlot = kNoVarPart;  // its variable part's slot in the arena
};

// A list of such records; the build's full-size lists may leave the records of a resize
// unwritten for their writers (UnwrittenElements).
using IndexRecordList = std::vector<IndexRecord, UnwrittenAllocator<IndexRecord>>;

// Adds base to the arena slot of each record that has one (records whose arena was appended
// behind another, VarPartArena::Append); a long list is shifted by stretches side by side.
inline void ShiftSlots(std::span<IndexRecord> records, uint32_t base)
{
  constexpr size_t kRecordsPerPart = size_t{1} << 16;
  constexpr size_t kMaxParts = 8;
  if (base == 0)
    return;
  RunInStretches(0, records.size(), PartsFor(records.size(), kRecordsPerPart, kMaxParts),
                 [&](size_t begin, size_t end) {
                   for (IndexRecord& r : records.subspan(begin, end - begin))
                     if (r.varSlot != IndexRecord::kNoVarPart)
                       r.varSlot += base;
                 });
}

class VarPartArena {
public:
  static constexpr uint32_t kNone = IndexRecord::kNoVarPart;

  VarPartArena() = default;
  VarPartArena(VarPartArena&&) noexcept = default;
  VarPartArena& operator=(VarPartArena&&) noexcept = default;
  // A copy holds the same slots in blocks of its own.
  VarPartArena(const VarPartArena& other)
      : m_firstSlots(other.m_firstSlots),
        m_slotLength(other.m_slotLength),
        m_slots(other.m_slots),
        m_lastRoom(other.m_lastRoom),
        m_grownBytes(other.m_grownBytes)
  {
    m_blocks.reserve(other.m_blocks.size());
    for (const Block& b : other.m_blocks) {
      m_blocks.push_back(MakeBlock(b.size, false));
      std::memcpy(m_blocks.back().bytes.get(), b.bytes.get(), b.size);
    }
  }
  VarPartArena& operator=(const VarPartArena& other)
  {
    if (this != &other)
      *this = VarPartArena(other);
    return *this;
  }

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
    if (m_blocks.empty() || m_slots - m_firstSlots.back() == m_lastRoom)
      NewBlock();
    // The block was made zeroed: a shorter part is padded with its zeros.
    uint8_t* slot =
        m_blocks.back().bytes.get() + size_t{m_slots - m_firstSlots.back()} * m_slotLength;
    CopyShort(slot, bytes, std::min(length, m_slotLength));
    return m_slots++;
  }
  // Room for `parts` parts of `length` bytes in one block, so that an arena whose parts are
  // counted beforehand holds no room it does not use; nothing for an arena that holds parts. The
  // block's pages are made ready and zeroed by `workers` stretches side by side.
  void Reserve(uint32_t parts, uint32_t length, size_t workers = 1)
  {
    length = std::min<uint32_t>(length, VYK90::kVarPartSize);
    if (m_slots > 0 || parts == 0 || length == 0)
      return;
    m_blocks.clear();
    m_firstSlots.clear();
    m_slotLength = length;
    NewBlock(parts, workers);
  }
  // Adds `parts` parts of `length` bytes (cut to the slot length as Add does) in a block of their
  // own, not yet written, and gives the slot of the first. Their bytes are the caller's to write,
  // every one of them, through Writable before the arena is read, copied or moved; until then the
  // arena must not change. For a pass whose threads fill the parts of their own steps: the block's
  // pages are left for each writer to make ready.
  uint32_t AddUnwritten(uint32_t parts, uint32_t length)
  {
    length = std::min<uint32_t>(length, VYK90::kVarPartSize);
    if (parts == 0 || length == 0)
      return kNone;
    if (m_slotLength == 0)
      m_slotLength = length;
    const uint32_t first = m_slots;
    m_blocks.push_back(MakeBlock(size_t{parts} * m_slotLength, false));
    m_firstSlots.push_back(first);
    m_slots += parts;
    m_lastRoom = parts;
    return first;
  }
  // The room left for parts after the last without a new block: the zeroed bytes of the next
  // part's slot and how many parts fit there, SlotLength() bytes apart. For a writer of many
  // parts in turn, who copies each there as Add would (cut to the slot length) and then counts
  // them in (Added) instead of adding them one by one; nothing else may change the arena
  // meanwhile.
  struct FreeRoom {
    uint8_t* bytes = nullptr;
    uint32_t parts = 0;
  };
  FreeRoom Free() const
  {
    if (m_blocks.empty())
      return {};
    const uint32_t used = m_slots - m_firstSlots.back();
    return {m_blocks.back().bytes.get() + size_t{used} * m_slotLength, m_lastRoom - used};
  }
  // Counts in the first `parts` parts of the room Free gave, written there: they are the slots
  // from Slots() on.
  void Added(uint32_t parts) { m_slots += parts; }
  // The SlotLength() bytes of a slot of a block added by AddUnwritten, for writing them.
  uint8_t* Writable(uint32_t slot) { return slot < m_slots ? SlotBytes(slot) : nullptr; }
  // Takes back the block AddUnwritten added last, whose first slot is `first`, when none of its
  // slots is named anywhere and nothing was added after it (its bytes need not be written).
  void DropUnwritten(uint32_t first)
  {
    if (m_firstSlots.empty() || m_firstSlots.back() != first)
      return;
    m_blocks.pop_back();
    m_firstSlots.pop_back();
    m_slots = first;
    // The block before is taken as full: a part added later takes a block of its own.
    m_lastRoom = m_firstSlots.empty() ? 0 : m_slots - m_firstSlots.back();
  }
  // Keeps the first `used` slots of the block AddUnwritten added last, whose first slot is
  // `first` (the caller writes every one of them), and takes back the rest, which are no slots
  // any more; a part added later takes a block of its own. Nothing when that block is not last.
  void CutUnwritten(uint32_t first, uint32_t used)
  {
    if (m_firstSlots.empty() || m_firstSlots.back() != first || used > m_slots - first)
      return;
    if (used == 0) {
      DropUnwritten(first);
      return;
    }
    m_slots = first + used;
    m_blocks.back().size = size_t{used} * m_slotLength;
    m_lastRoom = used;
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
  // Moves the parts of `other` behind this arena's, `other` left empty, and gives the slot its
  // first part has here: its slot s becomes the returned slot + s. Parts of another length are
  // cut or padded as Add does.
  uint32_t Append(VarPartArena&& other)
  {
    const uint32_t base = m_slots;
    if (m_slotLength != 0 && other.m_slotLength != m_slotLength) {
      for (uint32_t s = 0; s < other.m_slots; ++s) {
        const std::span<const uint8_t> part = other.Span(s);
        Add(part.data(), static_cast<uint32_t>(part.size()));
      }
    } else if (other.m_slots > 0) {
      m_slotLength = other.m_slotLength;
      for (size_t b = 0; b < other.m_blocks.size(); ++b) {
        m_blocks.push_back(std::move(other.m_blocks[b]));
        m_firstSlots.push_back(base + other.m_firstSlots[b]);
      }
      m_slots += other.m_slots;
      m_lastRoom = other.m_lastRoom;
    }
    other.Clear();
    return base;
  }
  std::span<const uint8_t> Span(uint32_t slot) const
  {
    if (slot >= m_slots)
      return {};
    return {SlotBytes(slot), m_slotLength};
  }
  std::span<const uint8_t> Span(const IndexRecord& r) const { return Span(r.varSlot); }
  // The slots of the block that holds `slot`, one after another: the bytes of its first, its
  // number and how many it holds (none for a slot the arena does not hold). For a reader of
  // many slots in turn, who finds their block once instead of at each (Span).
  struct SlotRun {
    const uint8_t* bytes = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;

    // The bytes of `slot` (slots `length` bytes apart) where the run holds it, else null.
    const uint8_t* At(uint32_t slot, size_t length) const
    {
      return slot - first < count ? bytes + size_t{slot - first} * length : nullptr;
    }
  };
  SlotRun RunOf(uint32_t slot) const
  {
    if (slot >= m_slots)
      return {};
    const size_t b = BlockOf(slot);
    const uint32_t end = b + 1 < m_firstSlots.size() ? m_firstSlots[b + 1] : m_slots;
    return {m_blocks[b].bytes.get(), m_firstSlots[b], end - m_firstSlots[b]};
  }
  // The bytes of `slot` (as Span gives them), from `run` where it holds the slot, else from the
  // block that holds it, which `run` then names; null for a slot the arena does not hold.
  const uint8_t* SlotIn(uint32_t slot, SlotRun& run) const
  {
    if (const uint8_t* bytes = run.At(slot, m_slotLength)) [[likely]]
      return bytes;
    return SlotInNewRun(slot, run);
  }
  // SlotIn for a slot that `run` does not hold: its block is found by halves. Kept out of line,
  // so that SlotIn's common case goes inline into the loops that read slot after slot.
  [[gnu::noinline]] const uint8_t* SlotInNewRun(uint32_t slot, SlotRun& run) const
  {
    run = RunOf(slot);
    return run.At(slot, m_slotLength);
  }
  // Writes a slot's 768-byte variable area (zero beyond its stored bytes) to out.
  void CopyArea(uint32_t slot, uint8_t* out) const
  {
    std::memset(out, 0, VYK90::kVarPartSize);
    const std::span<const uint8_t> s = Span(slot);
    if (!s.empty())
      std::memcpy(out, s.data(), s.size());
  }
  uint32_t SlotLength() const { return m_slotLength; }
  // The slots it holds (the next part's slot).
  uint32_t Slots() const { return m_slots; }
  // Bytes of the stored parts, and bytes the arena holds.
  size_t Size() const { return size_t{m_slots} * m_slotLength; }
  size_t Capacity() const
  {
    size_t n = m_blocks.capacity() * sizeof(Block) + m_firstSlots.capacity() * sizeof(uint32_t);
    for (const Block& b : m_blocks)
      n += b.size;
    return n;
  }
  void Clear()
  {
    m_blocks.clear();
    m_firstSlots.clear();
    m_slotLength = 0;
    m_slots = 0;
    m_lastRoom = 0;
    m_grownBytes = 0;
  }

private:
  static constexpr size_t kFirstBlockBytes = size_t{64} << 10;
  static constexpr size_t kLastBlockBytes = size_t{8} << 20;

  // The block of a slot below m_slots: the last block whose first slot is not above it.
  size_t BlockOf(uint32_t slot) const
  {
    return static_cast<size_t>(std::upper_bound(m_firstSlots.begin(), m_firstSlots.end(), slot) -
                               m_firstSlots.begin()) -
           1;
  }
  // The bytes of a slot below m_slots.
  uint8_t* SlotBytes(uint32_t slot) const
  {
    const size_t b = BlockOf(slot);
    return m_blocks[b].bytes.get() + size_t{slot - m_firstSlots[b]} * m_slotLength;
  }

  // A block of parts; its bytes are never moved.
  struct Block {
    platform::LargeBlock bytes;
    size_t size = 0;
  };

  // A block of `bytes` bytes, zeroed or as they come, on large pages where the system has them
  // (platform::AllocateLarge). A large block comes zeroed from the system, which leaves its
  // pages as they are (zero) instead of writing them over, so that it is written once, by its
  // user; a small one is zeroed here.
  static Block MakeBlock(size_t bytes, bool zeroed)
  {
    Block b{platform::LargeBlock(std::max<size_t>(1, bytes)), bytes};
    if (zeroed && bytes < platform::kLargeBlockMinimum)
      std::memset(b.bytes.get(), 0, bytes);
    return b;
  }

  // A zeroed block behind the others, of room for `slots` parts, or (0) twice the size of the
  // last block grown so, up to kLastBlockBytes: a part added after parts added at once does not
  // take a block as large as theirs. Its pages are made ready by `workers` stretches.
  void NewBlock(size_t slots = 0, size_t workers = 1)
  {
    if (slots == 0)
      m_grownBytes =
          m_grownBytes == 0 ? kFirstBlockBytes : std::min(m_grownBytes * 2, kLastBlockBytes);
    const size_t room = slots > 0 ? slots : std::max<size_t>(1, m_grownBytes / m_slotLength);
    Block b = MakeBlock(room * m_slotLength, true);
    uint8_t* const bytes = b.bytes.get();
    RunInStretches(0, b.size, workers, [bytes](size_t begin, size_t end) {
      platform::MakePagesReady(bytes + begin, end - begin);
    });
    m_blocks.push_back(std::move(b));
    m_firstSlots.push_back(m_slots);
    m_lastRoom = static_cast<uint32_t>(room);
  }

  std::vector<Block> m_blocks;         // zeroed when made (NewBlock), or written by their user
  std::vector<uint32_t> m_firstSlots;  // per block, the number of its first slot
  uint32_t m_slotLength = 0;
  uint32_t m_slots = 0;
  uint32_t m_lastRoom = 0;  // slots the last block has room for
  size_t m_grownBytes = 0;  // the size of the last block NewBlock grew the arena by
};
