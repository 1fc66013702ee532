#include "program/data/section_choice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/large_pages.h"
#include "program/data/side_by_side.h"
#include "program/data/short_copy.h"
#include "program/data/step_lists.h"

namespace {

VYK90::DfFixed9022 FixedAt(const uint8_t* p)
{
  VYK90::DfFixed9022 f;
  std::memcpy(static_cast<void*>(&f), p, sizeof f);
  return f;
}

uint32_t FixedU32(const uint8_t* p, size_t offset)
{
  uint32_t v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

uint16_t FixedU16(const void* p, size_t offset)
{
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

}  // namespace

SectionChoice::SectionChoice(const Rules& rules, IndexRecordList& records, VarPartArena& arena,
                             uint32_t slotBase)
    : SectionChoice(rules, records, records.size(), arena, slotBase)
{
}

SectionChoice::SectionChoice(const Rules& rules, IndexRecordList& records, size_t from,
                             VarPartArena& arena, uint32_t slotBase)
    : m_rules(rules),
      m_varLength(static_cast<uint32_t>(std::min<uint64_t>(
          rules.recordLength - sizeof(VYK90::DfFixed9022), VYK90::kVarPartSize))),
      m_records(records),
      m_from(from),
      m_arena(arena),
      m_slotBase(slotBase)
{
}

bool SectionChoice::Take(const uint8_t* record)
{
  // The fields weighed are read from the record's bytes; its fixed part is copied only where it
  // is kept (straight into the list).
  const uint32_t sn = FixedU32(record, offsetof(VYK90::DfFixed9022, DataSN));
  if (sn > m_rules.last.DataSN)
    return false;
  if (m_rules.stepEnd && sn < m_rules.first.DataSN)
    return true;
  if (!Empty() && m_rules.firstOnly)
    return true;
  if (!m_firstWeighed)
    m_firstWeighed = FixedAt(record);
  if (Empty()) {
    Keep(record);
    return true;
  }
  const VYK90::DfFixed9022& back = Back().Fixed;
  if (record[offsetof(VYK90::DfFixed9022, StepID)] == back.StepID &&
      record[offsetof(VYK90::DfFixed9022, StepType)] == back.StepType) {
    if (m_rules.stepEnd ? sn > back.DataSN : sn < back.DataSN)
      ReplaceBack(record);
  } else if (sn > back.DataSN) {
    Keep(record);
  }
  return true;
}

bool SectionChoice::TakeAll(const uint8_t* bytes, uint64_t size)
{
  const uint64_t length = m_rules.recordLength;
  const uint64_t count = size / length;
  // In runs where nothing grows; a record that grows the list or the arena, and those before the
  // choice runs, one by one.
  for (uint64_t i = 0; i < count;) {
    if (Runs()) {
      bool ended = false;
      i += TakeRun(bytes + i * length, count - i, ended);
      if (ended)
        return false;
      if (i == count)
        break;
    }
    if (!Take(bytes + i * length))
      return false;
    ++i;
  }
  return true;
}

uint64_t SectionChoice::TakeRun(const uint8_t* bytes, uint64_t count, bool& ended)
{
  const uint64_t length = m_rules.recordLength;
  const bool stepEnd = m_rules.stepEnd;
  const uint32_t firstSn = m_rules.first.DataSN;
  const uint32_t lastSn = m_rules.last.DataSN;
  // A list that ends at this choice's last record is appended to: its room is taken as records
  // here and what is not kept cut off again.
  const size_t listSize = m_records.size();
  if (m_from + m_kept == listSize && listSize < m_records.capacity()) {
    const UnwrittenElements unwritten;
    m_records.resize(m_records.capacity());
  }
  IndexRecord* back = &Back();
  IndexRecord* next = back + 1;
  IndexRecord* const end = m_records.data() + m_records.size();
  // The variable parts kept go one after another into the arena's room left.
  const bool parts = m_varLength > 0;
  const VarPartArena::FreeRoom room = parts ? m_arena.Free() : VarPartArena::FreeRoom{};
  const uint32_t partLength = std::min(m_varLength, m_arena.SlotLength());
  const size_t slotLength = m_arena.SlotLength();
  const uint32_t firstSlot = m_slotBase + m_arena.Slots();
  uint8_t* part = room.bytes;
  uint32_t added = 0;
  uint8_t* backPart = nullptr;  // the last kept's part, once known
  uint16_t backStep = FixedU16(&back->Fixed, offsetof(VYK90::DfFixed9022, StepID));
  uint32_t backSn = back->Fixed.DataSN;
  uint64_t i = 0;
  for (; i < count; ++i) {
    const uint8_t* const record = bytes + i * length;
    const uint32_t sn = FixedU32(record, offsetof(VYK90::DfFixed9022, DataSN));
    if (sn > lastSn) {
      ended = true;
      break;
    }
    if (stepEnd && sn < firstSn)
      continue;
    // The step number and type, side by side.
    const uint16_t step = FixedU16(record, offsetof(VYK90::DfFixed9022, StepID));
    if (step == backStep) {
      if (stepEnd ? sn > backSn : sn < backSn) {
        std::memcpy(static_cast<void*>(&back->Fixed), record, sizeof back->Fixed);
        backSn = sn;
        if (back->varSlot != IndexRecord::kNoVarPart) {
          if (!backPart)
            backPart = m_arena.Writable(back->varSlot - m_slotBase);
          CopyShort(backPart, record + sizeof(VYK90::DfFixed9022), partLength);
        }
      }
    } else if (sn > backSn) {
      if (next == end || (parts && added == room.parts))
        break;
      std::memcpy(static_cast<void*>(&next->Fixed), record, sizeof next->Fixed);
      if (parts) {
        next->varSlot = firstSlot + added;
        CopyShort(part, record + sizeof(VYK90::DfFixed9022), partLength);
        backPart = part;
        part += slotLength;
        ++added;
      } else {
        next->varSlot = IndexRecord::kNoVarPart;
      }
      back = next++;
      backStep = step;
      backSn = sn;
    }
  }
  m_kept = static_cast<size_t>(back - (m_records.data() + m_from)) + 1;
  m_arena.Added(added);
  if (m_records.size() > listSize)
    m_records.resize(std::max(listSize, m_from + m_kept));
  return i;
}

void SectionChoice::Close(const uint8_t* record)
{
  const VYK90::DfFixed9022 closing = FixedAt(record);
  if (Empty() || !SameStep(Back().Fixed, closing))
    Keep(record);
  else if (Back().Fixed.DataSN < closing.DataSN)
    ReplaceBack(record);
}

void SectionChoice::Reserve(uint64_t records)
{
  const uint64_t kept = m_rules.firstOnly ? 2 : std::min(records, kReadyRecords);
  platform::ReserveLarge(m_records, m_from + static_cast<size_t>(kept));
  ReserveParts(records);
}

void SectionChoice::ReserveParts(uint64_t records)
{
  if (!m_rules.firstOnly)
    m_arena.Reserve(static_cast<uint32_t>(std::min<uint64_t>(records, UINT32_MAX)), m_varLength);
}

bool SectionChoice::WouldKeep(const VYK90::DfFixed9022& fixed) const
{
  if (Empty())
    return true;
  const VYK90::DfFixed9022& back = m_records[m_from + m_kept - 1].Fixed;
  return !m_rules.firstOnly && !SameStep(fixed, back) && fixed.DataSN > back.DataSN;
}

void SectionChoice::Follow(SectionChoice& next)
{
  if (next.Empty())
    return;
  // next's first part is this choice's slot m_slotBase + at; next's records name it
  // next.m_slotBase (the slots wrap around: a record is renumbered by the difference).
  const uint32_t at = m_arena.Append(std::move(next.m_arena));
  const size_t to = m_from + m_kept;
  // next's records lie at or past `to` in the same list: a forward copy moves them down.
  if (next.m_from != to)
    std::copy(m_records.begin() + static_cast<ptrdiff_t>(next.m_from),
              m_records.begin() + static_cast<ptrdiff_t>(next.m_from + next.m_kept),
              m_records.begin() + static_cast<ptrdiff_t>(to));
  ShiftSlots(std::span<IndexRecord>(m_records).subspan(to, next.m_kept),
             m_slotBase + at - next.m_slotBase);
  m_kept += next.m_kept;
  next.m_kept = 0;
}

void SectionChoice::CutList()
{
  m_records.resize(m_from + m_kept);
}

void SectionChoice::Keep(const uint8_t* record)
{
  // Written over the list's record past this choice's last, or appended where the list ends.
  IndexRecord& r =
      m_from + m_kept < m_records.size() ? m_records[m_from + m_kept] : m_records.emplace_back();
  ++m_kept;
  std::memcpy(static_cast<void*>(&r.Fixed), record, sizeof r.Fixed);
  r.varSlot = m_varLength > 0
                  ? m_slotBase + m_arena.Add(record + sizeof(VYK90::DfFixed9022), m_varLength)
                  : IndexRecord::kNoVarPart;
}

void SectionChoice::ReplaceBack(const uint8_t* record)
{
  IndexRecord& back = Back();
  std::memcpy(static_cast<void*>(&back.Fixed), record, sizeof back.Fixed);
  if (back.varSlot != IndexRecord::kNoVarPart)
    CopyShort(m_arena.Writable(back.varSlot - m_slotBase), record + sizeof(VYK90::DfFixed9022),
              std::min(m_varLength, m_arena.SlotLength()));
}

namespace {

// The whole records of at .. end of the section, read in pieces, into choice; the outcome.
enum class StretchEnd { kRead, kChoiceEnded, kReadFailed };

StretchEnd ChooseStretch(SectionChoice& choice, uint64_t at, uint64_t end, uint64_t pieceBytes,
                         const SectionRead& read)
{
  const uint64_t length = choice.GetRules().recordLength;
  const uint64_t piece = std::max<uint64_t>(1, pieceBytes / length) * length;
  // The pieces are read into before they are taken: the buffer is not zeroed first, lies on large
  // pages, and its pages are made ready in one go rather than faulted in by the first read.
  platform::LargeBlock bytes;
  try {
    bytes = platform::LargeBlock(std::min(piece, end - at));
    platform::MakePagesReady(bytes.get(), bytes.size());
  } catch (const std::bad_alloc&) {
    return StretchEnd::kReadFailed;  // no room to read into
  }
  for (; at < end;) {
    const uint64_t want = std::min(piece, end - at);
    if (!read(at, bytes.get(), want))
      return StretchEnd::kReadFailed;
    if (!choice.TakeAll(bytes.get(), want))
      return StretchEnd::kChoiceEnded;
    at += want;
  }
  return StretchEnd::kRead;
}

// One stretch of a shared-out section; all but the first are chosen from nothing.
struct Stretch {
  uint64_t begin = 0;
  uint64_t end = 0;
  VarPartArena arena;
  std::unique_ptr<SectionChoice> choice;
  StretchEnd outcome = StretchEnd::kRead;
};

}  // namespace

bool ChooseSection(SectionChoice& choice, uint64_t sectionBytes, uint64_t pieceBytes,
                   size_t stretches, uint64_t minStretchBytes, const SectionRead& read)
{
  const uint64_t length = choice.GetRules().recordLength;
  const uint64_t whole = sectionBytes / length * length;  // a cut last record is not read
  const uint64_t count = std::clamp<uint64_t>(whole / std::max<uint64_t>(1, minStretchBytes), 1,
                                              std::max<size_t>(1, stretches));
  if (count == 1 || choice.GetRules().firstOnly) {
    choice.Reserve(whole / length);
    return ChooseStretch(choice, 0, whole, pieceBytes, read) != StretchEnd::kReadFailed;
  }

  // The list gets a record for each section record; stretch 0 is chosen into the caller's
  // choice, the others from nothing into the list where their first record lies, all at once.
  // Each record of the list a stretch keeps is written whole (Keep) before it is read, and the
  // list is cut after the records kept, so that the list's records are made unwritten; each
  // stretch makes the fresh pages of its own records ready as it starts.
  const uint64_t records = whole / length;
  // Stretch k counts its parts' slots from where they lie once every section record before its
  // first was kept, each with a part of its own: then its records need no renumbering.
  const uint32_t arenaBase = choice.m_slotBase + choice.m_arena.Slots();
  {
    const UnwrittenElements unwritten;
    Grow(choice.m_records, static_cast<size_t>(records));
  }
  std::vector<Stretch> parts(count);
  for (uint64_t k = 0; k < count; ++k) {
    parts[k].begin = records * k / count * length;
    parts[k].end = records * (k + 1) / count * length;
    if (k > 0)
      parts[k].choice = std::make_unique<SectionChoice>(
          choice.GetRules(), choice.m_records,
          choice.m_from + static_cast<size_t>(parts[k].begin / length), parts[k].arena,
          arenaBase + static_cast<uint32_t>(parts[k].begin / length));
  }
  RunParts(count, [&](size_t k) {
    Stretch& s = parts[k];
    SectionChoice& into = k == 0 ? choice : *s.choice;
    platform::MakePagesReady(&choice.m_records[into.m_from], (s.end - s.begin) / length *
                                                                  sizeof(IndexRecord));
    into.ReserveParts((s.end - s.begin) / length);
    s.outcome = ChooseStretch(into, s.begin, s.end, pieceBytes, read);
  });

  // The stretches in order, each after the one before; one whose first record the choice would
  // not keep as its own is chosen again (its records depend on what came before it).
  StretchEnd outcome = parts[0].outcome;
  for (uint64_t k = 1; k < count && outcome == StretchEnd::kRead; ++k) {
    Stretch& s = parts[k];
    if (s.outcome != StretchEnd::kReadFailed &&
        (!s.choice->FirstWeighed() || choice.WouldKeep(*s.choice->FirstWeighed()))) {
      choice.Follow(*s.choice);
      outcome = s.outcome;
    } else {
      outcome = ChooseStretch(choice, s.begin, s.end, pieceBytes, read);
    }
  }
  choice.CutList();
  return outcome != StretchEnd::kReadFailed;
}
