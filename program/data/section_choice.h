// The choice of one record a step from a version-9022 step section (the open-circuit section or
// the step-end section), record by record, into the compact records of the step index.
//
// The section holds whole records (fixed part, then the variable part). A record whose sequence
// number is past the record region's last ends the choice; in the step-end section one before
// the region's first is passed over; a file that counts no device records keeps its first
// record only. Otherwise a record of the step of the record kept last replaces it when it
// comes earlier (open-circuit) or later (step-end) in sequence, and a record of another step
// is kept when it comes after it in sequence. The variable part of each record kept goes to the
// arena at the section's variable length as the record is kept; a record that replaces it
// writes its own part over it, in the same slot.
//
// ChooseSection reads a section through a function and shares a long one out among threads,
// each choosing over a stretch of it from nothing; a stretch whose first record the choice
// before it would not keep as a record of its own is chosen again after it, so that the records
// are those of one choice over the whole section. The stretches write their records straight
// into the caller's list, each where its first section record lies (the list is made as long as
// the section first), and each is then moved down behind the records before it, which is no
// move at all where every section record is kept.
//
// Threads: a SectionChoice belongs to one thread. ChooseSection calls `read` from several
// threads at once when it shares the section out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "records/data_record.h"
#include "program/data/index_record.h"

// Reads `count` bytes at offset `at` of the section into `out`; false when it cannot.
using SectionRead = std::function<bool(uint64_t at, uint8_t* out, uint64_t count)>;

class SectionChoice {
public:
  struct Rules {
    bool stepEnd = false;        // the step-end section (else the open-circuit section)
    bool firstOnly = false;      // the file counts no device records
    VYK90::DfFixed9022 first{};  // the record region's first and last record
    VYK90::DfFixed9022 last{};
    uint32_t recordLength = 0;  // at least the fixed part
  };

  // Chooses into records and arena (neither owned; both outlive the choice), appending to records.
  // The records name their variable parts' slots counted from `slotBase` (the slot the arena's
  // first part will have once the caller has put it behind other parts, VarPartArena::Append),
  // so that parts put where the caller foresaw need no record renumbered.
  SectionChoice(const Rules& rules, IndexRecordList& records, VarPartArena& arena,
                uint32_t slotBase = 0);
  // Chooses into records from `from` on, over the records the list holds there (one for each
  // section record the choice will take, made beforehand), and appends past the list's end.
  SectionChoice(const Rules& rules, IndexRecordList& records, size_t from, VarPartArena& arena,
                uint32_t slotBase);
  SectionChoice(const SectionChoice&) = delete;
  SectionChoice& operator=(const SectionChoice&) = delete;

  const Rules& GetRules() const { return m_rules; }
  // One record of the section; false once the records run past the region's last (the choice
  // has ended: take no more).
  bool Take(const uint8_t* record);
  // The whole records of bytes .. bytes + size in turn, as Take; false once the choice ended.
  bool TakeAll(const uint8_t* bytes, uint64_t size);
  // The region's last record, which closes the last step of the step-end section.
  void Close(const uint8_t* record);
  // Makes room for the records and variable parts of a section of `records` records, before
  // the first is taken: the list's room (made ready) for one record kept each, at most
  // kReadyRecords before it grows, or for the first and the closing one alone when the file
  // counts no device records; the arena's (ReserveParts).
  void Reserve(uint64_t records);
  // Makes room in the arena for the variable parts of `records` records at most, before the
  // first is taken (see VarPartArena::Reserve).
  void ReserveParts(uint64_t records);

  static constexpr uint64_t kReadyRecords = uint64_t{1} << 20;

private:
  friend bool ChooseSection(SectionChoice& choice, uint64_t sectionBytes, uint64_t pieceBytes,
                            size_t stretches, uint64_t minStretchBytes, const SectionRead& read);

  // The first record Take weighed (passed no sequence filter), if any.
  const std::optional<VYK90::DfFixed9022>& FirstWeighed() const { return m_firstWeighed; }
  // Whether this choice would keep a record with this fixed part as one of its own, as a
  // choice that starts from nothing does.
  bool WouldKeep(const VYK90::DfFixed9022& fixed) const;
  // Takes on the records and variable parts of `next`, a choice that started from nothing with
  // a record this one would keep (WouldKeep of its FirstWeighed), in this one's list past this
  // one's records, as if this one had taken what `next` took: next's records are moved down
  // to follow this one's, and renumbered where their parts' slots are not those next counted
  // from (neither where each section record before was kept). next is left holding nothing.
  void Follow(SectionChoice& next);
  // Cuts the list after this choice's records (what lies past them was written by choices it
  // did not follow); the choice appends from then on.
  void CutList();

  bool Empty() const { return m_kept == 0; }
  IndexRecord& Back() { return m_records[m_from + m_kept - 1]; }
  // Keeps the record (its bytes) after this choice's last, its fixed part copied straight from
  // the bytes into the list (no copy of it in between, which the list's copy would read back
  // before the copy's pieces had landed) and its variable part into a new slot of the arena.
  void Keep(const uint8_t* record);
  // The record (its bytes) in place of the last kept, its variable part over that one's.
  void ReplaceBack(const uint8_t* record);
  // Whether TakeRun may take the next record: the choice has kept a record and weighed one, and
  // keeps more than the section's first (the file counts device records).
  bool Runs() const { return !m_rules.firstOnly && !Empty() && m_firstWeighed; }
  // Takes the `count` records at `bytes` in turn as Take does, with the last kept and the
  // arena's room held where they are read (Runs() must hold), until a record would grow the
  // list or the arena; gives how many it took. `ended`: a record ended the choice (it is not
  // counted).
  uint64_t TakeRun(const uint8_t* bytes, uint64_t count, bool& ended);

  Rules m_rules;
  uint32_t m_varLength = 0;
  IndexRecordList& m_records;
  size_t m_from = 0;  // this choice's first record in m_records
  size_t m_kept = 0;  // how many records it holds
  VarPartArena& m_arena;
  uint32_t m_slotBase = 0;  // the slot its records name for the arena's first part
  std::optional<VYK90::DfFixed9022> m_firstWeighed;
};

// Chooses over the whole records of a section of sectionBytes bytes, read through `read` in
// pieces of about pieceBytes, into `choice` (which has taken nothing). A section of at least
// 2 * minStretchBytes is shared out among up to `stretches` threads. False when a read the
// choice needed failed (the caller drops the records: a section the file cannot deliver whole
// gives none).
bool ChooseSection(SectionChoice& choice, uint64_t sectionBytes, uint64_t pieceBytes,
                   size_t stretches, uint64_t minStretchBytes, const SectionRead& read);
