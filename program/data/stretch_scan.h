// The scanning build's pass over a file's records by stretches side by side (StretchScan), where
// the stretches write their steps (StretchPlaces), and the stretches done taken in their order
// (StretchesInOrder). Part of the step build (step_build.cpp); not for use outside it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/large_pages.h"
#include "platform/base/wait_pause.h"
#include "program/data/short_copy.h"
#include "program/data/side_by_side.h"
#include "program/data/step_build_parts.h"

namespace stats_detail {

// Where the stretches of a scan side by side write their steps, after those of d: each stretch's
// first step (and the slot of its first variable part), given out in the stretches' order once
// every stretch before it is counted. The room is made when the first stretches are counted, for
// as many steps as their share of openings foretells over all the records (and a little more),
// so that no stretch waits for a count of the whole file; a stretch that finds it full has it
// grown once every stretch before it is written. The fresh pages of the boundaries are made ready
// side by side, those of the steps and of their variable parts by the stretches that write them.
// The steps and their boundaries stay on small pages: on the virtual machines measured, a large
// page fresh from the host cost more than the small pages it stands for.
// Threads: any; every call takes the lock (but WaitTurn and WaitPlaced, which answer without it
// once what they wait for is there), under which alone the room (d's step list, the lists
// beside it, its arena) changes, and then while no stretch writes into it. The work that Done
// runs for the stretches done (StretchesInOrder) runs under it too, so that the room stays where
// it is meanwhile: the lock is taken before the pass's lock of the wide values (SetStepValue),
// never after it.
class StretchPlaces {
public:
  // The first step of a stretch and where the variable part of that step goes (null: none kept);
  // how many steps open in it, and whether its first record opens one (after the last record of
  // the stretch before, which the stretch does not read).
  static constexpr size_t kNone = SIZE_MAX;
  struct Place {
    size_t first = 0;
    size_t steps = 0;
    bool firstOpens = false;
    size_t into = kNone;  // the stretch whose last step runs into this one (none: the first)
    size_t boundary = 0;  // its entry in the step boundaries
    uint8_t* parts = nullptr;
    uint32_t firstSlot = VarPartArena::kNone;
    uint32_t slotLength = 0;
  };

  // `parts` stretches over `records` records.
  StretchPlaces(StepIndexData& d, const BuildState& b, size_t parts, uint64_t records)
      : m_d(d),
        m_b(b),
        m_records(records),
        m_firstStep(d.steps.size()),
        m_firstBoundary(d.stepBoundaries.size()),
        m_stored(b.StoredVarLength()),
        m_opens(parts, 0),
        m_edges(parts),
        m_counted(parts, 0),
        m_done(parts, 0),
        m_places(parts)
  {
  }

  // The room is made once `stretches` stretches are counted (those that the threads reading them
  // take first: none of them waits for a stretch not yet taken).
  void SetSample(size_t stretches)
  {
    std::unique_lock hold(m_lock);
    m_sample = std::max<size_t>(1, std::min(stretches, m_opens.size()));
    Advance();
  }

  // Stretch k, of `records` records, opens `opens` steps after its first record; `first` and
  // `last`: its first and last records, which stay as they are until it is placed.
  void Counted(size_t k, size_t opens, uint64_t records, const uint8_t* first, const uint8_t* last)
  {
    std::unique_lock hold(m_lock);
    m_opens[k] = opens;
    m_edges[k] = {first, last};
    m_counted[k] = 1;
    ++m_countedStretches;
    m_countedOpens += opens;
    m_countedRecords += records;
    Advance();
  }

  // Waits until stretch k is fewer than `ahead` stretches after the first not done (so that the
  // stretches done before one before them, which keep their leads, stay few while a thread is
  // held up); false once the pass failed. `ahead`: at least the number of threads.
  bool WaitTurn(size_t k, size_t ahead)
  {
    if (k < m_doneBeforeSeen.load(std::memory_order_relaxed) + ahead)
      return !m_failedSeen.load(std::memory_order_relaxed);
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || k < m_doneBefore + ahead; });
    return !m_failed;
  }

  // Waits until stretch k has its place; false once the pass failed. The stretches before it are
  // mostly counted a little before it is: a short while (kPlacedSpins turns, some tens of
  // microseconds) is waited without sleeping, where a sleep and the wake that ends it would cost
  // both threads more than the wait, far more on a virtual machine.
  bool WaitPlaced(size_t k, Place& at)
  {
    for (int spin = 0; spin < kPlacedSpins; ++spin) {
      if (k < m_placedBefore.load(std::memory_order_acquire)) {
        at = m_places[k];
        return !m_failedSeen.load(std::memory_order_relaxed);
      }
      if (m_failedSeen.load(std::memory_order_relaxed))
        break;
      platform::WaitPause();
    }
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || m_next > k; });
    at = m_places[k];
    return !m_failed;
  }

  // Stretch k wrote its steps; then `then` runs under the lock, unless the pass failed.
  template <class Then>
  void Done(size_t k, Then&& then)
  {
    std::unique_lock hold(m_lock);
    m_done[k] = 1;
    Advance();
    if (m_failed)
      return;
    then();
    const size_t before = m_doneBefore;
    while (m_doneBefore < m_done.size() && m_done[m_doneBefore])
      ++m_doneBefore;
    if (m_doneBefore != before) {
      m_doneBeforeSeen.store(m_doneBefore, std::memory_order_relaxed);
      m_changed.notify_all();
    }
  }

  // The pass failed: every stretch waiting goes on (and writes nothing).
  void Fail()
  {
    std::unique_lock hold(m_lock);
    m_failed = true;
    m_failedSeen.store(true, std::memory_order_relaxed);
    m_changed.notify_all();
  }

  // After the pass (all stretches placed): the room cut to the steps written.
  void Finish()
  {
    m_d.steps.resize(m_firstStep + m_placed);
    m_d.stepBoundaries.resize(m_firstBoundary + m_placed);
    if (!m_blocks.empty())
      m_d.arena.CutUnwritten(m_blocks.back().firstSlot,
                             static_cast<uint32_t>(m_firstStep + m_placed - m_blocks.back().step));
  }

  // After a failed pass: the room given back, none of its slots kept in the arena.
  void Drop()
  {
    m_d.steps.resize(m_firstStep);
    m_d.stepBoundaries.resize(m_firstBoundary);
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
      m_d.arena.DropUnwritten(it->firstSlot);
    m_blocks.clear();
  }

private:
  // The turns of WaitPlaced's wait without sleeping.
  static constexpr int kPlacedSpins = 2000;

  // A block of slots kept in the arena: its first slot, for the step at `step`.
  struct SlotBlock {
    uint32_t firstSlot;
    size_t step;
  };

  // Places the stretches counted in order after the last placed, making or growing the room
  // where it is missing; wakes the stretches waiting.
  void Advance()
  {
    if (m_failed)
      return;
    if (m_room == 0) {
      if (m_countedStretches < m_sample)
        return;
      if (!Grow(Foretold(0)))
        return;
    }
    const size_t before = m_next;
    while (m_next < m_opens.size() && m_counted[m_next]) {
      // The pass's first record opens a step; a stretch's first record opens one after the last
      // record of the stretch before as the scan of one thread finds it.
      const bool firstOpens = m_next == 0 || OpensAfter(m_lastPlaced.data(), m_edges[m_next].first);
      const size_t opens = m_opens[m_next] + (firstOpens ? 1 : 0);
      const size_t need = m_placed + opens;
      if (need > m_room) {
        // The stretches before are to be written before the room moves; it grows by half at
        // least, so that a file whose steps get ever shorter moves it a few times only.
        if (std::find(m_done.begin(), m_done.begin() + static_cast<ptrdiff_t>(m_next), 0) !=
                m_done.begin() + static_cast<ptrdiff_t>(m_next) ||
            !Grow(Foretold(std::max(need, std::min<size_t>(m_room + m_room / 2, m_records + 1)))))
          break;
      }
      Place& p = m_places[m_next];
      p.first = m_firstStep + m_placed;
      p.steps = opens;
      p.firstOpens = firstOpens;
      p.into = m_lastWithSteps;
      if (opens > 0)
        m_lastWithSteps = m_next;
      p.boundary = m_firstBoundary + m_placed;
      std::memcpy(m_lastPlaced.data(), m_edges[m_next].last, m_lastPlaced.size());
      if (!m_blocks.empty() && opens > 0) {
        p.firstSlot =
            m_blocks.back().firstSlot + static_cast<uint32_t>(p.first - m_blocks.back().step);
        p.parts = m_d.arena.Writable(p.firstSlot);
        p.slotLength = m_d.arena.SlotLength();
      }
      m_placed = need;
      ++m_next;
    }
    if (m_next != before) {
      m_placedBefore.store(m_next, std::memory_order_release);  // after the places it publishes
      m_changed.notify_all();
    }
  }

  // The steps the records are foretold to open from the share of openings among those counted,
  // a thirty-second more and a few a stretch, at least `atLeast`, at most one a record.
  size_t Foretold(size_t atLeast) const
  {
    const double share = m_countedRecords > 0 ? static_cast<double>(m_countedOpens) /
                                                    static_cast<double>(m_countedRecords)
                                              : 1.0;
    const double rest = static_cast<double>(m_records - std::min(m_records, m_countedRecords));
    const double foretold = static_cast<double>(m_countedOpens) + share * rest * (1.0 + 1.0 / 32) +
                            static_cast<double>(m_opens.size()) + 16;
    const double most = static_cast<double>(m_records) + 1;
    return std::max(atLeast, static_cast<size_t>(std::min(foretold, most)));
  }

  // Room for `steps` steps from m_firstStep on (the first room, or grown while no stretch
  // writes); false, with the pass failed, where there is no memory for it.
  bool Grow(size_t steps)
  {
    try {
      {
        // Only the steps placed are carried over when the list moves. The stretches write their
        // steps side by side, a few kilobytes each: faulted in a small page at a time there, the
        // faults of neighbouring stretches wait for each other (they share a page table), so a
        // large room lies on large pages, made ready here by stretches of their own. A smaller
        // one is left to its writers: its pages are few, and the room foretold may be more than
        // the steps fill.
        const UnwrittenElements unwritten;
        m_d.steps.resize(m_firstStep + m_placed);
        if (const size_t parts = PlainWorkers(steps - m_placed); parts > 1) {
          ReserveAdvised(m_d.steps, m_firstStep + steps + 1);
          MakeReadyBeyond(m_d.steps, steps - m_placed, parts);
        } else {
          m_d.steps.reserve(m_firstStep + steps + 1);
        }
        m_d.steps.resize(m_firstStep + steps);
      }
      m_d.stepBoundaries.resize(m_firstBoundary + m_placed);
      m_d.stepBoundaries.reserve(m_firstBoundary + steps);
      MakeReadyBeyond(m_d.stepBoundaries, steps - m_placed, PlainWorkers(steps));
      m_d.stepBoundaries.resize(m_firstBoundary + steps);
      if (m_room == 0)
        m_d.boundaryPositions.Reserve(2 * steps);  // each step's first and last record
      const size_t aux = (m_firstStep + steps) * kStepAuxKinds * m_b.auxCount;
      if (m_d.stepAux.size() < aux)
        m_d.stepAux.resize(aux);
      if (m_stored > 0 && steps > m_placed) {
        // The steps placed keep their slots; those after them take a block of their own.
        if (!m_blocks.empty())
          m_d.arena.CutUnwritten(
              m_blocks.back().firstSlot,
              static_cast<uint32_t>(m_firstStep + m_placed - m_blocks.back().step));
        const uint32_t first =
            m_d.arena.AddUnwritten(static_cast<uint32_t>(steps - m_placed), m_stored);
        m_blocks.push_back({first, m_firstStep + m_placed});
        // The stretches each write a few kilobytes of the block, side by side: on large pages
        // they would wait for each other's faults, as they do on one large page.
        platform::AdviseSmallPages(m_d.arena.Writable(first),
                                   (steps - m_placed) * m_d.arena.SlotLength());
      }
      m_room = steps;
      return true;
    } catch (const std::bad_alloc&) {
      m_failed = true;
      m_failedSeen.store(true, std::memory_order_relaxed);
      m_changed.notify_all();
      return false;
    }
  }

  StepIndexData& m_d;
  const BuildState& m_b;
  const uint64_t m_records;
  const size_t m_firstStep;
  const size_t m_firstBoundary;
  const uint32_t m_stored;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<size_t> m_opens;  // after each stretch's first record
  // Each stretch's first and last records, until it is placed; the fixed part of the last record
  // of the stretch placed last.
  struct Edges {
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
  };
  std::vector<Edges> m_edges;
  std::array<uint8_t, VYK90::kMinRecordLength> m_lastPlaced{};
  size_t m_lastWithSteps = kNone;  // of the stretches placed, the last that opens a step
  std::vector<char> m_counted;
  std::vector<char> m_done;
  std::vector<Place> m_places;
  std::vector<SlotBlock> m_blocks;
  size_t m_sample = SIZE_MAX;  // until SetSample
  size_t m_countedStretches = 0;
  uint64_t m_countedOpens = 0;
  uint64_t m_countedRecords = 0;
  size_t m_room = 0;    // steps the room holds (0: not made)
  size_t m_placed = 0;  // steps of the stretches placed
  size_t m_next = 0;    // the first stretch not placed
  size_t m_doneBefore = 0;  // the first stretch not done
  bool m_failed = false;
  // What a stretch may see without the lock: m_next (the places before it are written first),
  // m_doneBefore and m_failed as they were last set under it.
  std::atomic<size_t> m_placedBefore{0};
  std::atomic<size_t> m_doneBeforeSeen{0};
  std::atomic<bool> m_failedSeen{false};
};

// The first record of each size of sequence gap that the log tells (ReportedGapOf), met by the
// scan of one stretch: its position and the fixed part its log line reads.
struct SeqGapsMet {
  static constexpr uint64_t kNotMet = UINT64_MAX;
  static constexpr size_t kLineBytes = 20;  // the fixed part up to the time's nanoseconds
  struct First {
    uint64_t pos = kNotMet;
    std::array<uint8_t, kLineBytes> fixed{};
  };
  std::array<First, ScanState::kMaxReportedGap + 1> first;

  void Note(uint64_t pos, const uint8_t* bytes)
  {
    const int64_t gap = ReportedGapOf(pos, bytes);
    if (gap == 0 || first[static_cast<size_t>(gap)].pos != kNotMet)
      return;
    first[static_cast<size_t>(gap)].pos = pos;
    std::memcpy(first[static_cast<size_t>(gap)].fixed.data(), bytes, kLineBytes);
  }
  // The gaps of other records (another stretch's): of each size the one met first is kept.
  void Merge(const SeqGapsMet& other)
  {
    for (size_t gap = 0; gap < first.size(); ++gap)
      if (other.first[gap].pos < first[gap].pos)
        first[gap] = other.first[gap];
  }
};

// The log's lines of the gaps met over all the stretches (merged), as one scan of them all writes
// them: each size once, at its first record, in the records' order.
void LogGapsMet(const SeqGapsMet& met)
{
  std::vector<const SeqGapsMet::First*> lines;
  for (const SeqGapsMet::First& line : met.first)
    if (line.pos != SeqGapsMet::kNotMet)
      lines.push_back(&line);
  std::sort(lines.begin(), lines.end(),
            [](const auto* x, const auto* y) { return x->pos < y->pos; });
  for (const SeqGapsMet::First* line : lines)
    LogSeqGap(line->pos, line->fixed.data());
}

// The records at the head of a stretch before its first step opens (all of them when none
// opens there), which belong to the step open at the end of the stretches before it, as the
// stretch's count found them: how many, their largest voltage, and the records that may close
// that step.
struct StretchLead {
  static constexpr uint64_t kNoOpening = UINT64_MAX;
  uint64_t records = 0;
  double maxVoltage = 0;               // the largest in magnitude, the earliest of equal magnitudes
  uint64_t opening = kNoOpening;       // where the stretch's first step opens
  uint32_t openingValidity = 0;        // of that record
  std::vector<uint8_t> beforeOpening;  // the record before it, where that is in the stretch
  std::vector<uint8_t> last;           // the stretch's last record
  // The records' capacities and voltages (MedianBuffer::ValuesOf), for the medians of that step.
  std::vector<std::pair<float, float>> values;
};

// Where the steps open in a stretch of the scan, as its count finds them: each opening after the
// stretch's first record (its offset from that record), and the largest voltage (in magnitude,
// the earliest of equal magnitudes) of each run of records between the openings, the records
// before the first opening first. The scratch of one thread, taken again by each stretch it reads.
struct StretchOpenings {
  std::vector<uint32_t> at;
  std::vector<double> largest;  // one more than `at`
};

// The scan of one stretch of the records, read side by side with the others. The stretch is read
// once, whole, into its thread's buffer; its step openings are counted there, and once the
// stretches before it are counted (StretchPlaces, which tells from the last record of the
// stretch before whether its first record opens a step) the steps that open in it are read from
// the buffer and written into the room kept for them. It takes of each step what the scan of one
// thread takes (OpenScannedStep, TakeScannedRecord, CloseScannedStep); what depends on the
// steps before the stretch, it takes as if none came before: the boundary records, into a list of
// its own (Boundaries) from none kept; the caller takes them again in step order where they
// differ (FinishScannedSteps). The records
// before the stretch's first step belong to the step open at the end of the stretches before: the
// count keeps what they give that step (Lead), and that step is closed from the leads of the
// stretches after its own as they are done, in order (TakeLead, StretchesInOrder), so that no
// record is read twice.
// Threads: one per stretch while it runs (Run), then one at a time (StretchesInOrder). It writes
// only its own steps' records, boundaries, auxiliary slots and variable parts (values kept whole
// under the shared lock, SetStepValue); the file, the build state and the column table are only
// read.
class StretchScan {
public:
  struct Shared {
    StepIndexData& d;
    const BuildState& b;
    std::shared_ptr<const RecordFile> file;
    StretchPlaces& places;
    const StepEndsBySeq& ends;
    std::mutex& wideLock;
    BuildProgress* shown;  // where the records read are counted (null: nowhere)
  };

  // Stretch k, the records begin .. end - 1.
  StretchScan(const Shared& s, size_t k, uint64_t begin, uint64_t end)
      : m_s(s), m_k(k), m_begin(begin), m_end(end), m_cursor(s.file)
  {
  }

  // Reads, counts and scans the stretch into `buffer` (room for its records), with `record` and
  // `openings` (its thread's) for the records that steps open and close at and for where the
  // count finds steps opening; false where a read failed or the pass failed. The caller tells
  // the places it is done.
  bool Run(uint8_t* buffer, RecordCopy& record, StretchOpenings& openings)
  {
    const RecordFile& file = *m_s.file;
    const uint32_t length = file.RecordLength();
    if (file.ReadRecords(m_begin, m_end - m_begin, buffer) != m_end - m_begin)
      return false;
    const RecordRun run{buffer, m_begin, length};
    const size_t opens = Count(run, openings);
    if (m_s.shown)
      m_s.shown->Add(m_end - m_begin);
    // Whether the first record opens a step is told with the place, from the record before it.
    m_s.places.Counted(m_k, opens, m_end - m_begin, run.At(m_begin), run.At(m_end - 1));
    if (!m_s.places.WaitPlaced(m_k, m_place))
      return false;
    m_steps = m_place.steps;
    if (m_place.firstOpens) {
      // The stretch has no lead: its first record opens its first step.
      std::vector<uint8_t> last = std::move(m_lead.last);
      m_lead = StretchLead{};
      m_lead.opening = m_begin;
      m_lead.openingValidity = stats_detail::FixedValidity(run.At(m_begin));
      m_lead.last = std::move(last);
    }
    if (m_steps > 0)
      Scan(run, openings, record);
    return true;
  }

  size_t Index() const { return m_k; }
  // The steps that open in the stretch, the first of them in the step list.
  size_t StepCount() const { return m_steps; }
  size_t FirstStep() const { return m_place.first; }
  // Whether the stretch's last step runs on past its end, still open; the stretch whose lead it
  // takes next (TakeLead).
  bool OpenAtEnd() const { return m_open; }
  size_t NextLead() const { return m_nextLead; }
  // The stretch whose last step runs into this one (StretchPlaces::kNone: none, the first).
  size_t Into() const { return m_place.into; }

  // Takes the lead of `next`, stretch NextLead(), into this stretch's last step, which runs on
  // into it; closes the step where the lead ends at a step opening (true). `record`: for the
  // closing record.
  bool TakeLead(const StretchScan& next, RecordCopy& record)
  {
    const StretchLead& lead = next.m_lead;
    ++m_nextLead;
    m_medians.AddValues(lead.values);
    if (std::fabs(lead.maxVoltage) > std::fabs(m_maxVoltage))
      m_maxVoltage = lead.maxVoltage;
    if (lead.opening != StretchLead::kNoOpening) {
      const std::vector<uint8_t>& closing = lead.records > 0 ? lead.beforeOpening : m_lastTaken;
      Close(lead.opening - 1, closing.data(), true, lead.openingValidity, nullptr, record);
      return true;
    }
    m_lastTaken = lead.last;
    m_lastTakenPos = next.m_end - 1;
    return false;
  }
  // Closes the stretch's last step at the file's end, the last record of the leads taken.
  void CloseAtFileEnd(RecordCopy& record)
  {
    Close(m_lastTakenPos, m_lastTaken.data(), false, 0, nullptr, record);
  }
  // Frees the lead, once the step before the stretch took it.
  void DropLead() { m_lead = StretchLead{}; }

  const SeqGapsMet& Gaps() const { return m_gaps; }
  // The boundary records of the stretch's steps, kept as if none came before, and the sequence
  // numbers of the first and the last of them.
  const BoundaryRun& Boundaries() const { return m_boundaries; }
  // The sequence number of the last record of step i of the stretch (a step-end entry gave the
  // step the number below it).
  uint32_t LastRecordSeq(size_t i) const
  {
    const uint32_t seq = m_s.d.steps[i].endSeq;
    return m_tookEntry[i - m_place.first] ? seq + 1 : seq;
  }

private:
  // The step openings of the stretch in `run` after its first record and the largest voltage
  // between them (`openings`), in one pass over its records that notes their sequence gaps; and
  // its lead as it is where the first record opens no step: the records before the first opening.
  size_t Count(const RecordRun& run, StretchOpenings& openings)
  {
    const uint32_t length = static_cast<uint32_t>(run.length);
    openings.at.clear();
    openings.largest.clear();
    const uint8_t* prev = run.At(m_begin);
    uint64_t prevTime = stats_detail::FixedTimeUs(prev);
    double largest = 0;
    auto take = [&](uint64_t pos, const uint8_t* rec) {
      const double v = stats_detail::FixedVoltage(rec);
      if (std::fabs(v) > std::fabs(largest))
        largest = v;
      m_gaps.Note(pos, rec);
    };
    take(m_begin, prev);
    for (uint64_t pos = m_begin + 1; pos < m_end; ++pos) {
      const uint8_t* rec = run.At(pos);
      const uint64_t time = stats_detail::FixedTimeUs(rec);
      // OpensAfter, the time of the record before read once.
      if (time < prevTime || stats_detail::FixedStepNo(rec) != stats_detail::FixedStepNo(prev) ||
          stats_detail::FixedStepType(rec) != stats_detail::FixedStepType(prev)) {
        openings.at.push_back(static_cast<uint32_t>(pos - m_begin));
        openings.largest.push_back(largest);
        largest = 0;
      }
      take(pos, rec);
      prev = rec;
      prevTime = time;
    }
    openings.largest.push_back(largest);
    const size_t opens = openings.at.size();
    if (opens > 0) {
      const uint64_t pos = m_begin + openings.at.front();
      const uint8_t* before = run.At(pos - 1);
      m_lead.opening = pos;
      m_lead.openingValidity = stats_detail::FixedValidity(run.At(pos));
      m_lead.beforeOpening.assign(before, before + length);
    }
    m_lead.records = (opens > 0 ? m_lead.opening : m_end) - m_begin;
    m_lead.maxVoltage = openings.largest.front();
    // Kept in a list of their number: a list grown record by record would be up to twice as long,
    // and leave its shorter rooms behind in its thread's heap.
    m_lead.values.reserve(m_lead.records);
    for (uint64_t pos = m_begin; pos < m_begin + m_lead.records; ++pos)
      m_lead.values.push_back(MedianBuffer::ValuesOf(run.At(pos)));
    m_lead.last.assign(run.At(m_end - 1), run.At(m_end - 1) + length);
    return opens;
  }

  // Reads the steps that open in the stretch from `run`, which holds all of its records, step by
  // step where the count found them open (`openings`, after the first record, which opens one
  // where the place says so), with the largest voltage it found of each; the last is closed at
  // the file's end, or left open for the leads of the stretches after.
  void Scan(const RecordRun& run, const StretchOpenings& openings, RecordCopy& record)
  {
    platform::MakePagesReady(&m_s.d.steps[m_place.first], m_steps * sizeof(StepStatRecord));
    platform::MakePagesReady(&m_s.d.stepBoundaries[m_place.boundary],
                             m_steps * sizeof(StepBoundary));
    if (m_place.parts)
      platform::MakePagesReady(m_place.parts, m_steps * m_place.slotLength);
    const size_t lead = m_place.firstOpens ? 1 : 0;
    auto opening = [&](size_t i) {
      return i < lead ? m_begin : m_begin + openings.at[i - lead];
    };
    for (size_t i = 0; i < m_steps; ++i) {
      const uint64_t pos = opening(i);
      const uint8_t* rec = run.At(pos);
      if (m_open)
        Close(pos - 1, run.At(pos - 1), true, stats_detail::FixedValidity(rec), &run, record);
      Open(pos, rec, record);
      // The largest voltage of the step's records up to the next opening, as the count found it.
      m_maxVoltage = openings.largest[i + 1 - lead];
    }
    if (m_open && m_end == m_s.file->RecordCount()) {
      Close(m_end - 1, run.At(m_end - 1), false, 0, &run, record);
    } else if (m_open) {
      // The step runs on into the stretches after: its records here are kept for its medians.
      const StepStatRecord& st = m_s.d.steps[m_step];
      m_medians.Start(st);
      m_medians.Reserve(m_end - st.startPos);
      for (uint64_t p = st.startPos; p < m_end; ++p)
        m_medians.Add(run.At(p));
      m_lastTaken = m_lead.last;
      m_lastTakenPos = m_end - 1;
      m_nextLead = m_k + 1;
    }
  }

  uint8_t* PartOf(size_t step) const
  {
    return m_place.parts + (step - m_place.first) * m_place.slotLength;
  }

  // Opens the next step of the stretch at the record at pos.
  void Open(uint64_t pos, const uint8_t* bytes, RecordCopy& record)
  {
    StepIndexData& d = m_s.d;
    const BuildState& b = m_s.b;
    m_step = m_place.first + m_opened++;
    d.stepBoundaries[m_place.boundary + (m_step - m_place.first)] =
        StepBoundary{stats_detail::FixedValidity(bytes), stats_detail::FixedStepNo(bytes)};
    const CDataRecord* r = nullptr;
    StartValues values;
    if (b.ReadsRecordBytes()) {
      values = StartValuesAt(b, bytes);
    } else {
      record.Assign(bytes, b.recordLength, b.layout, static_cast<int32_t>(b.auxCount));
      r = &record.Rec();
      values = StartValuesOf(b, *r);
    }
    StepStatRecord& st = d.steps[m_step];
    ScannedStepStart(d, values, pos, bytes, m_step, st, &m_s.wideLock);
    if (m_place.parts) {
      // As the arena keeps a part: cut to its slots' length or padded with zeros.
      uint8_t* slot = PartOf(m_step);
      const uint32_t n = std::min(b.StoredVarLength(), m_place.slotLength);
      CopyShort(slot, bytes + VYK90::kMinRecordLength, n);
      std::memset(slot + n, 0, m_place.slotLength - n);
      st.varSlot = m_place.firstSlot + static_cast<uint32_t>(m_step - m_place.first);
    }
    AddBoundary(st.startPos, st.startSeq);
    if (b.auxCount > 0)
      PutAux(d, m_step, false, *r);
    m_open = true;
    m_maxVoltage = 0;
  }

  // Closes the open step at its last record, at pos (its bytes); `run`: the stretch's records,
  // which hold all of the step's (null where the step runs on past the stretch: its medians are
  // taken from m_medians, which is freed then).
  void Close(uint64_t pos, const uint8_t* bytes, bool hasNext, uint32_t nextValidity,
             const RecordRun* run, RecordCopy& record)
  {
    const BuildState& b = m_s.b;
    if (b.ReadsRecordBytes()) {
      CloseAtBytes(m_s.d, b, m_step, bytes, pos, hasNext, nextValidity, m_maxVoltage,
                   &m_s.wideLock);
    } else {
      record.Assign(bytes, b.recordLength, b.layout, static_cast<int32_t>(b.auxCount));
      CloseAtRecord(m_s.d, b, m_step, record.Rec(), pos, stats_detail::FixedTimeUs(bytes),
                    hasNext, nextValidity, m_maxVoltage, &m_s.wideLock);
    }
    StepStatRecord& st = m_s.d.steps[m_step];
    const uint32_t lastSeq = st.endSeq;
    TakeEndEntryOf(st, m_s.ends);
    m_tookEntry.push_back(st.endSeq != lastSeq);
    AddBoundary(st.endPos, lastSeq);
    if (run) {
      FinishMedians(st, *run);
    } else {
      FinishMedians(st, m_medians, m_cursor);
      m_medians = MedianBuffer{};
    }
    m_open = false;
  }

  // Keeps the record at `position` (sequence number seq) as a boundary record unless the list
  // reaches seq (as the build's AddBoundary does).
  void AddBoundary(uint32_t position, uint32_t seq)
  {
    if (m_s.b.KeepsBoundaries())
      m_boundaries.Add(position, seq);
  }

  const Shared& m_s;
  size_t m_k;
  uint64_t m_begin;
  uint64_t m_end;
  size_t m_steps = 0;            // the steps that open in it
  StretchPlaces::Place m_place;  // where they are written
  size_t m_opened = 0;
  size_t m_step = 0;  // the step opened last
  bool m_open = false;
  double m_maxVoltage = 0;
  StretchLead m_lead;
  BoundaryRun m_boundaries;
  std::vector<bool> m_tookEntry;  // per step of the stretch: whether a step-end entry was taken
  // The records of the step that runs on past the stretch, for its medians; the cursor, for one
  // too long for the buffer.
  MedianBuffer m_medians;
  RecordCursor m_cursor;
  // The last record of that step so far (of the stretch or of the last lead taken), and where.
  std::vector<uint8_t> m_lastTaken;
  uint64_t m_lastTakenPos = 0;
  size_t m_nextLead = 0;
  SeqGapsMet m_gaps;
};

// The stretches of a pass as they are done. A step that runs on past its stretch takes the leads
// of the stretches after it as soon as they and it are done, in order, and is closed where a lead
// ends at a step opening; a stretch whose lead was taken and that opens no step is let go then.
// The stretches that open steps are finished in their order (`finish`: what their steps take in
// step order, FinishScannedSteps) once their steps are all closed and those before them are
// finished, and let go. So a lead or a median buffer is held only while a stretch next to it is
// read, not until the stretches before it are done.
// Threads: any, one at a time: Take runs under the lock of the pass's StretchPlaces (its Done),
// so that the room stays where it is while steps are closed and finished; the stretches it
// holds are no longer run. Once the pass ended, the gaps met are read by the caller.
class StretchesInOrder {
public:
  using Finish = std::function<void(const StretchScan&)>;

  // The pass's `parts` stretches; `finish` runs for each that opens a step, in order.
  StretchesInOrder(size_t parts, Finish finish)
      : m_held(parts), m_gone(parts, 0), m_finish(std::move(finish))
  {
  }

  // The stretch, done: it and the stretch whose step runs into it take the leads they can, and
  // the stretches that can be are finished.
  void Take(std::unique_ptr<StretchScan> scan)
  {
    const size_t k = scan->Index();
    const size_t into = scan->Into();
    m_gaps.Merge(scan->Gaps());
    m_held[k] = std::move(scan);
    m_mostHeld = std::max(m_mostHeld, ++m_heldCount);
    TakeLeads(k);
    if (into != StretchPlaces::kNone && m_held[into])
      TakeLeads(into);
    while (m_next < m_held.size()) {
      if (!m_gone[m_next]) {
        const std::unique_ptr<StretchScan>& done = m_held[m_next];
        if (!done || done->OpenAtEnd())
          break;
        if (done->StepCount() > 0)
          m_finish(*done);
        LetGo(m_next);
      }
      ++m_next;
    }
  }

  // Whether every stretch was finished or let go.
  bool AllTaken() const { return m_next == m_held.size(); }
  // The most stretches held at once after they were done.
  size_t MostHeld() const { return m_mostHeld; }
  // The first of each size of sequence gap that the stretches met.
  const SeqGapsMet& Gaps() const { return m_gaps; }

private:
  // Stretch p's last step, where it runs on, takes the leads of the stretches after it that are
  // done, in order, until one ends at a step opening, or the file ends.
  void TakeLeads(size_t p)
  {
    StretchScan& scan = *m_held[p];
    while (scan.OpenAtEnd()) {
      const size_t j = scan.NextLead();
      if (j == m_held.size()) {
        scan.CloseAtFileEnd(*m_record);
        break;
      }
      if (!m_held[j])
        break;  // not done yet
      scan.TakeLead(*m_held[j], *m_record);
      m_held[j]->DropLead();
      if (m_held[j]->StepCount() == 0)
        LetGo(j);  // nothing of it is left to take
    }
  }

  void LetGo(size_t k)
  {
    m_held[k].reset();
    m_gone[k] = 1;
    --m_heldCount;
  }

  std::vector<std::unique_ptr<StretchScan>> m_held;  // done, not let go
  std::vector<char> m_gone;                          // let go
  size_t m_next = 0;  // the first stretch neither finished nor let go (but those let go before)
  size_t m_heldCount = 0;
  size_t m_mostHeld = 0;
  std::unique_ptr<RecordCopy> m_record = std::make_unique<RecordCopy>();  // for the closings
  SeqGapsMet m_gaps;
  Finish m_finish;
};

}  // namespace stats_detail
