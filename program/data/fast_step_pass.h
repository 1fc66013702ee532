// The fast build's pass over the records of the steps it placed from the step sections
// (FastStepPass). Part of the step build (step_build.cpp); not for use outside it.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/large_pages.h"
#include "program/data/side_by_side.h"
#include "program/data/short_copy.h"
#include "program/data/step_build_parts.h"

namespace stats_detail {

// The four end values of variable parts of one length (the records of a file), read at offsets
// found once: where each column is missing (read as 0) or lies wholly within the part in the code
// that CDataRecord's inline readers take (a float; the clock a 64-bit count or a pair of seconds
// and nanoseconds), a part is read here as StepColumns::EndOfPart reads it, without testing each
// column at every read (`fixed`); else EndOfPart reads it. A missing column is read as the part's
// first bytes with none of them kept, so that every column is read alike, without a test.
class FixedEndColumns {
public:
  FixedEndColumns() = default;
  FixedEndColumns(const StepColumns& columns, uint32_t length)
      : m_columns(&columns),
        m_length(length),
        m_temperature(FieldAt(columns.temperature, length)),
        m_acResistance(FieldAt(columns.acResistance, length)),
        m_dcResistance(FieldAt(columns.dcResistance, length)),
        m_realTime(ClockAt(columns.realTime, length)),
        m_fixed(m_temperature.how != kOther && m_acResistance.how != kOther &&
                m_dcResistance.how != kOther && m_realTime.how != kOther)
  {
  }

  // The end values of the part at `var` (of the length given).
  StepColumns::EndValues Of(const uint8_t* var) const
  {
    if (!m_fixed)
      return m_columns->EndOfPart(var, m_length);
    return {Field(m_temperature, var), Field(m_acResistance, var), Field(m_dcResistance, var),
            Clock(var)};
  }
  // The temperature of the part at `var`, as Of reads it.
  double TemperatureOf(const uint8_t* var) const
  {
    if (m_temperature.how == kOther)
      return m_columns->EndOfPart(var, m_length).temperature;
    return Field(m_temperature, var);
  }

private:
  enum How : uint8_t { kZero, kFloat, kCount, kPair, kOther };
  // The bits of the word at `offset` that are kept (none for a missing column).
  struct At {
    How how = kOther;
    uint32_t offset = 0;
    uint64_t keep = 0;
  };
  static constexpr uint64_t kAll = ~uint64_t{0};

  // A missing column reads the part's first word, where the part has one.
  static At MissingAt(uint32_t size, uint32_t length)
  {
    return CDataRecord::Within(0, size, length) ? At{kZero, 0, 0} : At{};
  }
  static At FieldAt(const CDataRecord::ColumnAt& at, uint32_t length)
  {
    if (!at.found)
      return MissingAt(sizeof(float), length);
    if (at.code == VYK90::kVarCodeFloat && CDataRecord::Within(at.offset, sizeof(float), length))
      return {kFloat, at.offset, kAll};
    return {};
  }
  static At ClockAt(const CDataRecord::ColumnAt& at, uint32_t length)
  {
    if (!at.found)
      return MissingAt(sizeof(int64_t), length);
    if (!CDataRecord::Within(at.offset, sizeof(int64_t), length))
      return {};
    if (at.code == VYK90::kVarCodeInt64)
      return {kCount, at.offset, kAll};
    if (at.code == VYK90::kVarCodeTimePair)
      return {kPair, at.offset, kAll};
    return {};
  }
  static double Field(At at, const uint8_t* var)
  {
    uint32_t bits;
    std::memcpy(&bits, var + at.offset, sizeof bits);
    return std::bit_cast<float>(bits & static_cast<uint32_t>(at.keep));
  }
  int64_t Clock(const uint8_t* var) const
  {
    if (m_realTime.how == kPair)
      return CDataRecord::TimePairAt(var + m_realTime.offset);
    uint64_t bits;
    std::memcpy(&bits, var + m_realTime.offset, sizeof bits);
    return static_cast<int64_t>(bits & m_realTime.keep);
  }

  const StepColumns* m_columns = nullptr;
  uint32_t m_length = 0;
  At m_temperature;
  At m_acResistance;
  At m_dcResistance;
  At m_realTime;
  bool m_fixed = false;
};

// The pass over the records of the fast build's steps first .. end - 1. The steps are cut into
// shares of about equal records, which up to kMaxWorkers threads take in turn, in step order;
// each share is read once, with plain preads in pieces that stay in the processor's cache (records
// the sequential reader of the open holds already are taken from its window instead), and takes of
// each step, in step order, what concerns that step alone: the largest voltage, the medians, the
// end values, the auxiliary values and the variable part (into a slot of the index's arena kept for
// each step at Start). The boundary records depend on the steps before: each worker takes them
// over its share as if no step came before the share's first, and the caller, who takes the
// shares in step order as they are finished (WaitShare) while the workers go on, appends the
// share's boundary records where they follow those kept before; the steps of a share its worker
// gave up are taken one by one. Nothing is kept a step beside the step records: what the caller
// takes of a share is in the share's progress.
// Threads: each worker writes only the step records of the shares it took, their auxiliary slots
// (made before the workers start), their variable-part slots, the shares' progress and a run of
// their compact step-end records (BuildState::endsMade, the blocks that lie wholly inside a share,
// made as its steps are finished), and hands a share over with a release store once it is through
// it; the record file, the sequential reader's window and the column table are only read (the
// adapter does not move until the pass is joined). The step list and the arena must not change
// until the pass is joined (Join, or the destructor), but for PutPart.
class FastStepPass {
public:
  static constexpr unsigned kMaxWorkers = 8;
  // A worker takes at least this many records, so that small files need no thread.
  static constexpr uint64_t kRecordsPerWorker = uint64_t{1} << 16;
  // The records are cut into this many shares a worker, which the workers take in turn, in
  // order: a worker held up (on a busy machine) leaves the shares it has not taken to the others.
  static constexpr size_t kSharesPerWorker = 4;
  // Records read with one pread (about 64 KB of records of 64 bytes: they are taken while the
  // processor's cache still holds them, and the eight workers' buffers stay small beside the
  // index of a test of long steps).
  static constexpr uint64_t kPieceRecords = uint64_t{1} << 10;
  // The lines of the step records, of their step-end entries and of the entries' variable parts
  // are asked for this many steps ahead (Prefetch): the lists were written long before the pass
  // and a step of a few records takes too little time for a line to come in meanwhile.
  static constexpr size_t kPrefetchSteps = 8;

  // `held`: records the sequential reader of the open holds already (held.first on, heldCount of
  // them), taken from there instead of being read again.
  // `shown`: where the records read are counted (null: nowhere).
  FastStepPass(StepIndexData& d, const BuildState& b, std::shared_ptr<const RecordFile> file,
               size_t first, size_t end, const RecordRun& held, uint64_t heldCount,
               BuildProgress* shown)
      : m_d(d),
        m_b(b),
        m_file(std::move(file)),
        m_first(first),
        m_end(std::max(first, end)),
        m_held(held),
        m_heldCount(held.bytes ? heldCount : 0),
        m_varLength(b.StoredVarLength()),
        m_recordVarLength(b.recordLength > VYK90::kMinRecordLength
                              ? std::min<uint32_t>(b.recordLength - VYK90::kMinRecordLength,
                                                   VYK90::kVarPartSize)
                              : 0),
        m_shown(shown)
  {
  }
  ~FastStepPass() { Join(); }
  FastStepPass(const FastStepPass&) = delete;

  // Whether a step's first or last record, as the pass read them, is one of another step number
  // or type than the step's (the open-circuit or step-end entries placed the step where the
  // records do not hold it). Once the pass is joined.
  bool RecordsDisagree() const { return m_disagree.load(std::memory_order_relaxed); }
  FastStepPass& operator=(const FastStepPass&) = delete;

  // Starts the workers (a single share, or one no thread can be had for, is read here at once).
  void Start()
  {
    const size_t count = m_end - m_first;
    if (count == 0 || !m_file)
      return;
    // The pages of the variable parts' slots are touched only where a step takes a part of its
    // own (KeepPart).
    if (m_varLength > 0) {
      m_firstSlot = m_d.arena.AddUnwritten(static_cast<uint32_t>(count), m_varLength);
      m_slotLength = m_d.arena.SlotLength();
      m_keptLength = std::min(m_varLength, m_slotLength);
      m_parts = m_d.arena.Writable(m_firstSlot);
    }
    m_entryCount = m_d.stepEnds.size();
    // An end record's values are read where it lies, without a copy, where its variable part is
    // read at the build's columns and holds the bytes a step keeps of it (TakeEnd).
    m_readInPlace = m_b.layout != nullptr && m_b.auxCount == 0 &&
                    std::min(m_varLength, m_slotLength) <= m_recordVarLength;
    m_endColumns = FixedEndColumns(m_b.columns, m_recordVarLength);
    if (m_b.auxCount > 0 && m_d.stepAux.size() < m_end * kStepAuxKinds * m_d.auxCount)
      m_d.stepAux.resize(m_end * kStepAuxKinds * m_d.auxCount);
    m_cuts = Shares();
    const size_t shares = m_cuts.size() - 1;
    m_progress = std::make_unique<Progress[]>(shares);
    for (size_t k = 0; k < shares; ++k)
      m_progress[k].finished = m_cuts[k];
    if (shares == 1) {
      TakeShares();  // a file too small to share out is read here
      return;
    }
    for (size_t w = 0; w < std::min(shares, m_workerCount); ++w) {
      try {
        m_workers.emplace_back([this] { TakeShares(); });
      } catch (const std::system_error&) {
        TakeShares();  // no thread to spare: read here
      }
    }
  }

  // The first step after the share of step i (m_end when the pass did not start).
  size_t ShareEnd(size_t i) const
  {
    return m_progress && i >= m_first ? m_cuts[Share(i) + 1] : m_end;
  }

  // Waits until the worker of the share that begins at step i is through it or gave it up, and
  // gives the first step of the share it did not finish (i where the pass did not start, or for
  // a step that begins no share). For the caller's thread only.
  size_t WaitShare(size_t i)
  {
    if (!m_progress || i < m_first || i >= m_end)
      return i;
    const size_t k = Share(i);
    if (m_cuts[k] != i)
      return i;
    const Progress& p = m_progress[k];
    // The caller sleeps until the share's worker is through with it, instead of turning in a loop
    // that takes processor time from the workers; every share taken ends (Work), and every share
    // is taken (TakeShares runs until none is left).
    p.ended.wait(false, std::memory_order_acquire);
    return p.finished;
  }
  // What the worker of the share that begins at step i kept of the steps it finished, once
  // WaitShare(i) returned: their boundary records, as if no step came before the share (none
  // where it could not keep them: `boundariesWhole`).
  const BoundaryRun& ShareBoundaries(size_t i) const { return m_progress[Share(i)].boundaries; }
  bool ShareBoundariesWhole(size_t i) const { return m_progress[Share(i)].boundariesWhole; }

  void Join()
  {
    for (std::thread& w : m_workers)
      if (w.joinable())
        w.join();
    m_workers.clear();
  }

  // Stores the variable part of step i, one its worker gave up, and gives the part's slot: the
  // one kept for it in the index's arena, which the workers write no more.
  uint32_t PutPart(size_t i, const uint8_t* var)
  {
    if (m_varLength == 0)
      return VarPartArena::kNone;
    if (!m_parts)
      return m_d.arena.Add(var, m_varLength);  // the pass never started: no slots kept
    m_putParts = true;
    WritePart(i, var);
    return Slot(i);
  }
  // Once the pass is joined and every part put: the slots kept for the steps' own parts are
  // given back to the arena when no step took one, else those of the shares whose worker wrote
  // none are zeroed (every slot of a block the arena keeps is written).
  void SettleParts()
  {
    Join();
    if (!m_parts)
      return;
    bool own = m_putParts;
    for (size_t k = 0; k + 1 < m_cuts.size(); ++k)
      own = own || m_progress[k].ownParts;
    if (!own) {
      m_d.arena.DropUnwritten(m_firstSlot);
      m_parts = nullptr;
      return;
    }
    for (size_t k = 0; k + 1 < m_cuts.size(); ++k)
      if (!m_progress[k].ownParts)
        std::memset(m_parts + (m_cuts[k] - m_first) * m_slotLength, 0,
                    (m_cuts[k + 1] - m_cuts[k]) * m_slotLength);
  }
  // Held by whoever fills a step while the workers run, to keep a value whole (SetStepValue).
  std::mutex* WideLock() { return &m_wideLock; }

private:
  // The progress of one share, its worker's until it sets `ended` (with a release store, and
  // wakes the caller sleeping on it, WaitShare): the first step not finished, the boundary
  // records of the finished steps as if no step came before the share (`boundariesWhole` false where some could not be kept, for want of memory);
  // until the pass is joined: whether a step of the share took a variable part of its own, and
  // the first of the share's slots not yet written or zeroed since. A line of its own, so that
  // two workers' writes do not take it from each other.
  struct alignas(64) Progress {
    std::atomic<bool> ended{false};
    size_t finished = 0;
    bool boundariesWhole = true;
    bool ownParts = false;
    size_t filledTo = 0;
    BoundaryRun boundaries;
  };

  uint32_t Slot(size_t i) const { return m_firstSlot + static_cast<uint32_t>(i - m_first); }

  // The share of step i (m_first <= i < m_end).
  size_t Share(size_t i) const
  {
    return static_cast<size_t>(std::upper_bound(m_cuts.begin(), m_cuts.end(), i) - m_cuts.begin()) -
           1;
  }

  // The slot of step i's variable part (share k's, at the step's end): that of its step-end entry
  // where the entry's part is the same (as a file mostly has it), else a slot of its own, written
  // (the share's slots before it that no step took are zeroed then, so that once one is written
  // all are).
  // `entries`: the block of the step-end entries' parts looked at last (their slots mostly lie
  // one after another in one block).
  // Inline into the pass's loop: the comparison with the entry's part is all most steps take.
  [[gnu::always_inline]] uint32_t KeepPart(size_t k, size_t i, const uint8_t* var,
                                           VarPartArena::SlotRun& entries)
  {
    const uint32_t n = m_keptLength;
    if (i < m_entryCount) {
      const uint32_t entry = m_d.stepEnds[i].varSlot;
      const uint8_t* same = m_d.arena.SlotIn(entry, entries);
      if (same && EqualShort(same, var, n) &&
          std::all_of(same + n, same + m_slotLength, [](uint8_t b) { return b == 0; }))
        return entry;
    }
    return KeepOwnPart(k, i, var);
  }
  // KeepPart's slot of a part of the step's own.
  [[gnu::noinline]] uint32_t KeepOwnPart(size_t k, size_t i, const uint8_t* var)
  {
    Progress& p = m_progress[k];
    const size_t from = std::max(p.filledTo, m_cuts[k]);
    std::memset(m_parts + (from - m_first) * m_slotLength, 0, (i - from) * m_slotLength);
    p.filledTo = i + 1;
    p.ownParts = true;
    WritePart(i, var);
    return Slot(i);
  }

  // Step i's variable part into its slot, cut or padded with zeros to the slot's length.
  void WritePart(size_t i, const uint8_t* var)
  {
    uint8_t* slot = m_parts + (i - m_first) * m_slotLength;
    CopyShort(slot, var, m_keptLength);
    std::memset(slot + m_keptLength, 0, m_slotLength - m_keptLength);
  }

  // What a worker reads with: a cursor for the medians of a step too long for the buffer, the
  // record's copy, the buffer of a step's medians, the piece read into (not zeroed first: read
  // into before it is read from; its pages made ready in one go), and where the step-end
  // entries' parts lie.
  struct WorkerTools {
    RecordCursor cursor;
    stats_detail::RecordCopy copy;
    MedianBuffer medians;
    platform::LargeBlock piece;
    VarPartArena::SlotRun entryParts;  // KeepPart's

    WorkerTools(std::shared_ptr<const RecordFile> file, size_t pieceBytes)
        : cursor(std::move(file)), piece(pieceBytes)
    {
      platform::MakePagesReady(piece.get(), piece.size());
    }
  };

  // The shares not yet taken, in order, until none is left.
  void TakeShares()
  {
    std::unique_ptr<WorkerTools> tools;
    try {
      tools = std::make_unique<WorkerTools>(m_file, kPieceRecords * m_b.recordLength);
    } catch (const std::bad_alloc&) {
    }
    const size_t shares = m_cuts.size() - 1;
    for (size_t k = m_nextShare.fetch_add(1, std::memory_order_relaxed); k < shares;
         k = m_nextShare.fetch_add(1, std::memory_order_relaxed))
      Work(k, tools.get());
  }

  // The first step of each share and m_end: shares of about equal records; the number of workers
  // in m_workerCount.
  std::vector<size_t> Shares()
  {
    const StepList& steps = m_d.steps;
    const uint64_t begin = steps[m_first].startPos;
    const uint64_t records = uint64_t{steps[m_end - 1].endPos} + 1 - begin;
    m_workerCount = PartsFor(records, kRecordsPerWorker, kMaxWorkers);
    const uint64_t count = m_workerCount > 1 ? m_workerCount * kSharesPerWorker : 1;
    std::vector<size_t> cuts{m_first};
    for (uint64_t k = 1; k < count; ++k) {
      const uint64_t at = begin + records * k / count;
      const auto it = std::lower_bound(
          steps.begin() + static_cast<ptrdiff_t>(cuts.back()),
          steps.begin() + static_cast<ptrdiff_t>(m_end), at,
          [](const StepStatRecord& st, uint64_t pos) { return st.startPos < pos; });
      const size_t cut = static_cast<size_t>(it - steps.begin());
      if (cut > cuts.back() && cut < m_end)
        cuts.push_back(cut);
    }
    cuts.push_back(m_end);
    return cuts;
  }

  // The steps of share k, in order; a step whose records cannot all be read stays unfinished, and
  // so do the steps after it (the caller reads them through its cursor), as do all of them when
  // the worker has no tools.
  void Work(size_t k, WorkerTools* tools)
  {
    Progress& p = m_progress[k];
    StepRecordList::Maker* const endsMade = m_b.endsMade.get();
    StepRecordList::Maker::Run compact;
    try {
      if (endsMade)
        compact = endsMade->StartRun(m_cuts[k], m_cuts[k + 1]);
      if (tools)
        WorkOn(k, m_cuts[k], m_cuts[k + 1], *tools, compact);
    } catch (const std::bad_alloc&) {
      // A boundary record may have been kept in part: the caller keeps the share's records one
      // by one instead.
      p.boundariesWhole = false;
      p.boundaries = BoundaryRun{};
    }
    if (endsMade)
      endsMade->EndRun(compact);
    // The slots of the steps given up hold zeros until the caller stores their parts (PutPart);
    // once a slot of the share is written, so do those after it that no step took.
    if (m_parts && (p.ownParts || p.finished < m_cuts[k + 1])) {
      const size_t zeroFrom = p.ownParts ? std::max(p.filledTo, m_cuts[k]) : m_cuts[k];
      std::memset(m_parts + (zeroFrom - m_first) * m_slotLength, 0,
                  (m_cuts[k + 1] - zeroFrom) * m_slotLength);
      p.ownParts = true;
      p.filledTo = m_cuts[k + 1];
    }
    p.ended.store(true, std::memory_order_release);
    p.ended.notify_all();
  }

  // The values step s (share k's) takes from its end record at `bytes`: those of its fixed and
  // variable part, its auxiliary values and its variable part's slot. Read where the record lies
  // where that reads what a copy of it reads (m_readInPlace), else from a copy.
  // Inline into the pass's loop, as KeepPart.
  [[gnu::always_inline]] void TakeEnd(size_t k, size_t s, StepStatRecord& st, const uint8_t* bytes,
                                      WorkerTools& tools)
  {
    if (m_readInPlace) {
      const uint8_t* var = bytes + VYK90::kMinRecordLength;
      TakeEndValues(m_d, st, bytes, m_endColumns.Of(var), &m_wideLock);
      if (m_parts)
        st.varSlot = KeepPart(k, s, var, tools.entryParts);
      return;
    }
    const int32_t aux = static_cast<int32_t>(m_b.auxCount);
    tools.copy.Assign(bytes, m_b.recordLength, m_b.layout, aux);
    TakeEndValues(m_d, st, tools.copy, m_b.columns, &m_wideLock);
    if (aux > 0)
      PutAux(m_d, s, true, tools.copy.Rec());
    if (m_parts)
      st.varSlot = KeepPart(k, s, tools.copy.Var(), tools.entryParts);
  }

  // The values step s takes from its first record at `bytes` beside those of its open-circuit
  // entry: its start temperature and its auxiliary values. Read where the record lies where that
  // reads what a copy of it reads (m_readInPlace), else from a copy.
  void TakeStart(size_t s, StepStatRecord& st, const uint8_t* bytes, WorkerTools& tools)
  {
    const int32_t aux = static_cast<int32_t>(m_b.auxCount);
    if (m_readInPlace && aux == 0) {
      SetStepValue(m_d, st, StepVar::kStartTemperature,
                   m_endColumns.TemperatureOf(bytes + VYK90::kMinRecordLength), &m_wideLock);
      return;
    }
    tools.copy.Assign(bytes, m_b.recordLength, m_b.layout, aux);
    SetStepValue(m_d, st, StepVar::kStartTemperature, m_b.columns.Temperature(tools.copy.Rec()),
                 &m_wideLock);
    if (aux > 0)
      PutAux(m_d, s, false, tools.copy.Rec());
  }

  // Asks for the lines that step s + kPrefetchSteps (below `to`) is filled from and into: its
  // record and its step-end entry; and, for the step half as far on, whose entry's line is there
  // by then, the entry's variable part where it lies in the block KeepPart looked at last.
  // Inline: the compiler takes a function of nothing but prefetches for one without effect, and
  // drops its calls.
  [[gnu::always_inline]] void Prefetch(size_t s, size_t to,
                                       const VarPartArena::SlotRun& entries) const
  {
    const size_t ahead = s + kPrefetchSteps;
    if (ahead < to) {
      const char* st = reinterpret_cast<const char*>(&m_d.steps[ahead]);
      for (size_t at = 0; at < sizeof(StepStatRecord); at += 64)
        __builtin_prefetch(st + at, 1);
      __builtin_prefetch(st + sizeof(StepStatRecord) - 1, 1);
      if (ahead < m_entryCount)
        __builtin_prefetch(&m_d.stepEnds[ahead].varSlot);
    }
    const size_t near = s + kPrefetchSteps / 2;
    if (m_parts && near < to && near < m_entryCount) {
      const uint32_t entry = m_d.stepEnds[near].varSlot;
      if (const uint8_t* part = entries.At(entry, m_slotLength))
        __builtin_prefetch(part);
    }
  }

  // `compact`: the run in which the share's compact step-end records are made as its steps are
  // finished (their end values then hold for good), once a piece.
  void WorkOn(size_t k, size_t from, size_t to, WorkerTools& tools,
              StepRecordList::Maker::Run& compact)
  {
    StepList& steps = m_d.steps;
    Progress& progress = m_progress[k];
    const uint32_t length = m_b.recordLength;
    RecordCursor& cursor = tools.cursor;
    MedianBuffer& medians = tools.medians;
    const platform::LargeBlock& piece = tools.piece;
    const bool keepsBoundaries = m_b.KeepsBoundaries();
    BoundaryRun& boundaries = progress.boundaries;  // of the share's steps finished so far
    if (keepsBoundaries)
      boundaries.positions.Reserve(2 * (to - from));
    size_t s = from;
    double largest = 0;
    uint32_t startSeq = 0;  // of the first record of step s
    const uint64_t last = steps[to - 1].endPos;
    for (uint64_t at = steps[from].startPos; at <= last && s < to;) {
      const uint64_t want = std::min<uint64_t>(kPieceRecords, last - at + 1);
      const bool held = at >= m_held.first && at - m_held.first < m_heldCount;
      const uint64_t got = held ? std::min(want, m_heldCount - (at - m_held.first))
                                : m_file->ReadRecords(at, want, piece.get());
      if (got == 0)
        return;
      if (m_shown)
        m_shown->Add(got);
      const RecordRun run{held ? m_held.At(at) : piece.get(), at, length};
      const uint64_t pieceEnd = at + got - 1;
      for (; s < to && steps[s].startPos <= pieceEnd; ++s) {
        Prefetch(s, to, tools.entryParts);
        StepStatRecord& st = steps[s];
        const uint64_t begin = std::max<uint64_t>(st.startPos, at);
        const uint64_t end = std::min<uint64_t>(st.endPos, pieceEnd);
        const bool whole = st.startPos >= at && st.endPos <= pieceEnd;
        if (st.startPos >= at) {
          const uint8_t* bytes = run.At(st.startPos);
          NoteStepOf(st, bytes);
          startSeq = stats_detail::FixedSeq(bytes);
          largest = 0;
          TakeStart(s, st, bytes, tools);
        }
        largest = run.LargestVoltage(begin, end, largest);
        if (!whole) {
          // A step that lies across pieces keeps its records' values for its medians.
          if (st.startPos >= at)
            medians.Start(st);
          for (uint64_t p = begin; p <= end; ++p)
            medians.Add(run.At(p));
        }
        if (end < st.endPos)
          break;  // the step goes on in the next piece
        const uint8_t* bytes = run.At(end);
        NoteStepOf(st, bytes);
        st.maxVoltage = largest;
        TakeEnd(k, s, st, bytes, tools);
        if (keepsBoundaries) {
          boundaries.Add(st.startPos, startSeq);
          boundaries.Add(st.endPos, stats_detail::FixedSeq(bytes));
        }
        if (whole)
          FinishMedians(st, run);
        else
          FinishMedians(st, medians, cursor);
        progress.finished = s + 1;
      }
      compact.MadeUpTo(progress.finished);
      at += got;
    }
  }

  // Notes a record (its bytes) of step st that belongs to another step.
  void NoteStepOf(const StepStatRecord& st, const uint8_t* bytes)
  {
    if (stats_detail::FixedStepNo(bytes) != st.stepNo ||
        stats_detail::FixedStepType(bytes) != st.type)
      m_disagree.store(true, std::memory_order_relaxed);
  }

  StepIndexData& m_d;
  const BuildState& m_b;
  std::shared_ptr<const RecordFile> m_file;
  size_t m_first;
  size_t m_end;
  RecordRun m_held;
  uint64_t m_heldCount;
  uint32_t m_varLength;        // of the file's records, 0 where they keep none
  uint32_t m_recordVarLength;  // the variable part's bytes a record holds (at most 768)
  BuildProgress* m_shown;
  bool m_readInPlace = false;    // whether end records are read where they lie (TakeEnd)
  FixedEndColumns m_endColumns;  // where their values are read then
  // The steps' variable parts, in slots of the index's arena kept for them at Start, from
  // m_firstSlot on (m_slotLength bytes each); each written once, by its worker or by PutPart.
  uint8_t* m_parts = nullptr;
  uint32_t m_firstSlot = 0;
  uint32_t m_slotLength = 0;
  uint32_t m_keptLength = 0;   // the bytes of a part a slot keeps
  size_t m_entryCount = 0;     // the step-end entries, which the pass does not change
  std::vector<size_t> m_cuts;  // the first step of each share, then m_end
  size_t m_workerCount = 1;
  std::atomic<size_t> m_nextShare{0};  // the first share no worker took yet
  std::unique_ptr<Progress[]> m_progress;
  std::vector<std::thread> m_workers;
  std::mutex m_wideLock;
  bool m_putParts = false;  // whether the caller's thread put a part (PutPart)
  std::atomic<bool> m_disagree{false};  // RecordsDisagree
};

}  // namespace stats_detail
