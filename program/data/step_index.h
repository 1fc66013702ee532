// StepIndex: the step and cycle index of one opened test-data file, immutable once built.
//
// CDataStatistics builds it (step_build.cpp) and publishes it as std::shared_ptr<const
// StepIndex>; every reader of the file (the document's two panes, the grid, curve-loading
// threads, reports) shares that one object. Nothing in it changes after publication, so any
// number of threads read its lists at once without a lock.
//
// Figures that read records take the caller's RecordCursor (one per reader thread): the step
// medians and largest voltages are computed while the index is built; the cycle figures that
// read records (constant-current and constant-voltage capacity, platform) and the step
// capacitance are computed once, on first request, behind the index's figure lock, and kept.
//
// Lifetime: the index owns its lists and its arena of variable parts, which it shares with the
// indexes divided anew from it (Redivided); spans it hands out stay valid while the index lives.
// It holds no pointer to a cache, a file or a reader.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "program/data/chl_pos.h"
#include "program/data/device_log_record.h"
#include "program/data/index_record.h"

class RecordCursor;

// One hardware event of the test.
struct StepLogEvent {
  uint8_t kind = DeviceLogRecord::kHardwareLog;
  uint16_t formatCode = 0;
  uint32_t eventIndex = 0;  // in the order of the event list
  uint32_t recordNo = 0;    // 1 when the log record carries 0
  uint64_t logTimeUs = 0;
  uint32_t position = 0;  // record position; 0 when not found
  uint32_t eventCode = 0;
};

// A value that a record of the file stores as a 32-bit float (voltage, current, capacity and
// energy of the fixed part, and what is taken from them unchanged: the largest voltage, the
// median voltages). It is kept at the file's width and reads as the same double every time, so
// that every figure computed from it is what it would be from the record itself. Give it only
// values that came from such a float; a value computed in double belongs in a double.
class FileFloat {
public:
  constexpr FileFloat() = default;
  // Both conversions are implicit, so that the value reads and is written like a double.
  constexpr FileFloat(double value) : m_value(static_cast<float>(value)) {}
  constexpr operator double() const { return m_value; }

private:
  float m_value = 0;
};
static_assert(sizeof(FileFloat) == 4);

// The values of a record's variable part that a step keeps.
enum class StepVar : uint8_t {
  kStartTemperature,
  kStartAcResistance,  // scanning build only
  kAcResistance,
  kDcResistance,
  kEndTemperature,
};
inline constexpr size_t kStepVarKinds = 5;

// A kept value of a variable part. The column table may give such a value any type, but the
// files carry floats or narrower integers, which a 32-bit float holds exactly; a value a float
// does not hold (a double, a wide integer) is kept whole in the index beside the step list, and
// the float then holds the mark. Read and written only through the index (StepIndex::StepValue,
// SetStepValue).
class StepVarValue {
public:
  constexpr StepVarValue() = default;

private:
  friend class StepIndex;
  friend void SetStepValue(struct StepIndexData& data, struct StepStatRecord& step, StepVar which,
                           double value, std::mutex* wideLock);
  friend void SetWideStepValue(struct StepIndexData& data, struct StepStatRecord& step,
                               StepVar which, double value, std::mutex* wideLock);

  float m_value = 0;
};

// The statistics of one executed step. The per-step lists (its events, its auxiliary-channel
// values and, for the older formats, its auxiliary record ranges) are held index-wide and read
// through StepIndex (StepEvents, StepAuxValues) and AuxIndex (StepRange), so that a step record
// is a fixed block of values; so are the figures that follow from the steps before it (the
// preceding capacity and energy, StepIndex::StepPreceding), made on first request. Fields are
// grouped by width to keep the record small.
struct StepStatRecord {
  uint64_t duration = 0;   // microseconds, end record time - start record time
  uint64_t startTime = 0;  // microseconds
  uint64_t startClock = 0;
  uint64_t endClock = 0;
  // Values of the records' fixed parts.
  FileFloat capacity;
  FileFloat energy;
  FileFloat startVoltage;
  FileFloat endVoltage;
  FileFloat maxVoltage;  // voltage of largest magnitude over the step's records
  FileFloat startCurrent;
  FileFloat endCurrent;
  FileFloat chargeMedianVoltage;  // the voltage of a record of the step
  FileFloat dischargeMedianVoltage;
  // Values of the variable part (StepVar order: start temperature, start AC resistance of the
  // scanning build, AC resistance, DC resistance, end temperature), read through
  // StepIndex::StepValue, which gives them at the width the column table read them.
  std::array<StepVarValue, kStepVarKinds> varValues{};
  uint32_t validity = 0;  // of the record that opened the next step (scanning build)
  uint32_t index = 0;     // in the step list
  // The step's first and last record (their positions in the record region, and their sequence
  // numbers).
  uint32_t startPos = 0;
  uint32_t endPos = 0;
  uint32_t startSeq = 0;
  uint32_t endSeq = 0;
  // Fast build: the end record's variable part; scanning build: the first record's. Its slot in
  // the index's arena, which keeps it at the file's variable length (StepIndex::StepVarPart); a
  // fast-built step names its step-end entry's slot where that holds the same bytes.
  uint32_t varSlot = IndexRecord::kNoVarPart;
  uint16_t stepNo = 0;  // the step's number in the test program (a byte of its records)
  uint8_t type = 0;     // step-type code
  // The class of the step's first event (0 none, 1 hint, 2 warning, 3 error), the two median
  // marks and whether the fast build placed the step share one byte. Only what a reader or a
  // figure uses is kept, and only what does not follow from the rest: a step record of a large
  // index is most of its memory.
  uint8_t eventClass : 4 = 0;
  uint8_t chargeMedianValid : 1 = 0;
  uint8_t dischargeMedianValid : 1 = 0;
  uint8_t fastBuilt : 1 = 0;  // placed from the open-circuit and step-end sections

  // The number of its records.
  uint32_t RecordCount() const { return endPos - startPos + 1; }
  // Records missing inside the step, by its sequence numbers: those of a step the fast build
  // placed; 0 for one the scanning build read.
  uint32_t LostRecords() const
  {
    return fastBuilt ? (endSeq - endPos) - (startSeq - startPos) : 0;
  }
};
static_assert(sizeof(StepStatRecord) == 120, "a step record fills 120 bytes");

// An index's step list.
using StepList = std::vector<StepStatRecord, UnwrittenAllocator<StepStatRecord>>;

// The open-circuit or the step-end records of an index (one a step, in step order as the file's
// step sections give them), kept compactly: each record as the bytes in which it differs from a
// guess made of the record before it and of the step of its place (the step's opening or
// closing values), behind a mark of which bytes differ. A record that the guess names reads back
// as it was whatever the step holds. Read like a list of records (each by value); its iterator
// reads them in order at little cost a record, an index reads from the nearest block start.
// The bytes lie in runs of blocks, each made by one thread where it was written and never moved.
// Immutable once made; any number of threads read it at once, and a copy shares its runs. It
// reads the steps through the pointer it was made with: its owner keeps that list alive and
// unchanged.
class StepRecordList {
public:
  enum class Kind : uint8_t { kOpening, kClosing };

  class Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = IndexRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const IndexRecord*;
    using reference = const IndexRecord&;

    Iterator() = default;
    const IndexRecord& operator*() const { return m_record; }
    const IndexRecord* operator->() const { return &m_record; }
    Iterator& operator++();
    Iterator operator++(int)
    {
      Iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_at == b.m_at; }

  private:
    friend class StepRecordList;
    Iterator(const StepRecordList* list, size_t at);

    const StepRecordList* m_list = nullptr;
    size_t m_at = 0;
    const uint8_t* m_next = nullptr;  // where the bytes of the record after m_record start
    IndexRecord m_record{};
  };

  StepRecordList() = default;
  // A long list is made by up to `threads` threads (kMaxParts: as many as one of two lists made
  // side by side takes).
  StepRecordList(std::span<const IndexRecord> records, const StepList* steps, Kind kind,
                 size_t threads = kMaxParts);
  // `head`'s records (made over the same steps) followed by `rest`'s: the list made of both at
  // once, sharing head's bytes. head must end at a block start (HeadLength), and what head's
  // records were guessed from must not have changed since.
  StepRecordList(const StepRecordList& head, std::span<const IndexRecord> rest,
                 const StepList* steps);

  // The longest head of a list of `records` records that ends at a block start: a list made of
  // that many of them can be followed by the rest later.
  static size_t HeadLength(size_t records) { return records - records % kBlock; }
  // Threads that a list made while nothing else runs may take.
  static constexpr size_t kMaxPartsAlone = 8;

  // Points the list at its steps where they were moved to, unchanged (a list made during the
  // build, handed to the index the steps move into).
  void SetSteps(const StepList* steps) { m_steps = steps; }

  class Maker;

  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  IndexRecord operator[](size_t k) const;
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, m_count); }
  // An iterator from record k on (end() past the last), decoded from the nearest block start.
  Iterator From(size_t k) const { return Iterator(this, k < m_count ? k : m_count); }
  IndexRecordList ToVector() const;
  // Bytes the list holds (with those it shares with a copy or a head).
  size_t Capacity() const;
  // Whether this list reads the very bytes `other` reads (one is a copy of the other).
  bool SharesBytesWith(const StepRecordList& other) const
  {
    return !m_runs.empty() && m_runs.size() == other.m_runs.size() &&
           std::equal(m_runs.begin(), m_runs.end(), other.m_runs.begin(),
                      [](const Run& a, const Run& b) { return a.bytes == b.bytes; });
  }

private:
  static constexpr size_t kBlock = 64;  // records a block; a block starts from no record before
  static constexpr size_t kRecordBytes = sizeof(IndexRecord);
  static_assert(kRecordBytes == 40);
  static constexpr size_t kMaskBytes = kRecordBytes / 8;

  // A long list is made by up to kMaxParts threads, each at least kBlocksPerPart blocks.
  static constexpr size_t kMaxParts = 4;
  static constexpr size_t kBlocksPerPart = 256;

  // The bytes of a run of blocks, made by one thread; never changed once made, so that copies
  // of the list and a list made of a head share them.
  struct Run {
    std::shared_ptr<const uint8_t> bytes;
    size_t size = 0;
  };
  // A block start names its run in its top bits and where in the run its bytes start below.
  static constexpr unsigned kRunShift = 56;
  static constexpr size_t kMaxRuns = size_t{1} << (64 - kRunShift);

  // Makes the bytes of `records` as the list's records m_count on (m_count at a block start) and
  // counts them in: long lists by runs of blocks side by side on up to `threads` threads, each
  // writing its run once, in room of the most its records can take of which only what it writes
  // is touched (the rest is given back).
  void EncodeBehind(std::span<const IndexRecord> records, size_t threads);
  // Makes the bytes of the list's records from .. to - 1 (from at a block start, to at one or at
  // the list's end; records[0] is the list's record `first`) as new runs, as EncodeBehind does.
  void EncodeRange(std::span<const IndexRecord> records, size_t first, size_t from, size_t to,
                   size_t threads);
  // Writes the bytes of the list's records from .. to - 1 (from at a block start; records[0] is
  // the list's record `first`) to `out` + `at`, and where each of their blocks starts (in run
  // `run`, whose bytes begin at `out`); gives where their bytes end.
  size_t Encode(std::span<const IndexRecord> records, size_t first, size_t from, size_t to,
                uint8_t* out, size_t at, size_t run);
  // The guess of record k, made of the record before it (GuessFromStep, GuessWithoutStep).
  IndexRecord Guess(size_t k, const IndexRecord& before) const;
  // Encode for a list of kind K, the kind fixed in the loop (defined in the source, where all
  // its callers are).
  template <Kind K>
  size_t EncodeAs(std::span<const IndexRecord> records, size_t first, size_t from, size_t to,
                  uint8_t* out, size_t at, size_t run);
  // Where the bytes of a block's first record start.
  const uint8_t* BlockStart(size_t block) const
  {
    const uint64_t at = m_blockStarts[block];
    return m_runs[at >> kRunShift].bytes.get() + (at & ((uint64_t{1} << kRunShift) - 1));
  }
  // Reads record k (whose bytes start at `at`) on the record before it; gives where the next
  // record's bytes start.
  const uint8_t* Decode(size_t k, const uint8_t* at, const IndexRecord& before,
                        IndexRecord& out) const;
  // Reads record k from the start of its block; gives where the next record's bytes start.
  const uint8_t* DecodeUpTo(size_t k, IndexRecord& out) const;

  std::vector<Run> m_runs;
  std::vector<uint64_t> m_blockStarts;  // per block, its run and where its bytes start there
  size_t m_count = 0;
  const StepList* m_steps = nullptr;
  Kind m_kind = Kind::kOpening;
};

// A list of the first records of a full-size list made while the steps they are guessed from are
// filled: the threads that fill the steps make runs of whole blocks each, block by block as a
// block's steps come to hold for good what its records are guessed from (so that the records and
// steps are read while the processor's cache still holds them, not in a pass of their own), and
// Finish makes the list whole, making the blocks no run made. It also tells whether the records
// made run in rising sequence numbers.
// Threads: StartRun, a Run's Next and EndRun may be called from several threads at once, each
// thread on runs of its own whose blocks no other run takes; Finish on one thread once every run
// ended. The records and, of the steps, what the records are guessed from must not change from a
// block's making to Finish; both outlive the maker.
class StepRecordList::Maker {
public:
  // One thread's run of blocks, made one after another from its first on.
  class Run {
  public:
    Run() = default;
    Run(Run&&) noexcept;
    Run& operator=(Run&&) noexcept;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    // Makes the run's blocks not made yet that lie wholly below record `end`: the steps of the
    // records below it hold for good what the records are guessed from.
    void MadeUpTo(size_t end)
    {
      while (m_next < m_end && (m_next + 1) * kBlock <= end)
        Next();
    }

  private:
    friend class Maker;
    // Makes the run's next block.
    void Next();

    Maker* m_maker = nullptr;
    size_t m_slot = 0;   // in the list's runs
    size_t m_first = 0;  // the run's first block, the next it makes, and the end of its room
    size_t m_next = 0;
    size_t m_end = 0;
    uint8_t* m_room = nullptr;
    size_t m_bytes = 0;    // written so far
    bool m_falls = false;  // a record made is numbered below the one before it
  };

  // Over `records` (the full-size list) and `steps`; at most kMaxMakerRuns runs.
  Maker(std::span<const IndexRecord> records, const StepList* steps, Kind kind);

  // A run of room for the blocks that lie wholly inside records first .. end - 1 (an empty one,
  // whose blocks Finish makes, when no run or room can be had).
  Run StartRun(size_t first, size_t end);
  // Hands the run's bytes to the list, once its thread made the last block it makes (where that
  // fails for want of memory, Finish makes the run's blocks).
  void EndRun(Run& run) noexcept;
  // Forgets the blocks made that do not lie wholly below record `end` (their steps came to hold
  // other values after all); Finish makes those of them it keeps again. Once the runs ended.
  void Unmake(size_t end);
  // The list of the first HeadLength(count) records: the blocks no run made are made here, long
  // stretches of them side by side on up to `threads` threads. `rising`: whether its records run
  // in rising sequence numbers. Call once, after every run ended.
  StepRecordList Finish(size_t count, size_t threads, bool* rising);

  // Runs a maker hands out; the rest are kept for Finish and for the list's later rest.
  static constexpr size_t kMaxMakerRuns = 96;

private:
  // Whether a record of list records from .. to - 1 is numbered below the one before it.
  bool Falls(size_t from, size_t to) const;

  std::span<const IndexRecord> m_records;
  StepRecordList m_list;
  std::vector<uint8_t> m_made;  // per block, whether an ended run made it (written by EndRun)
  std::atomic<size_t> m_runs{0};
  std::atomic<bool> m_falls{false};
};

// Which auxiliary-channel values of a step (StepIndex::StepAuxValues).
enum class StepAux : uint8_t { kStartVoltage, kEndVoltage, kStartTemperature, kEndTemperature };
inline constexpr uint32_t kStepAuxKinds = 4;

// The steps of a cycle: a run of consecutive indexes into the index's step list (every division
// mode gives each cycle the steps from the one that opens it to the one before the next cycle).
// Read like a list of step indexes.
class CycleSteps {
public:
  class Iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;

    constexpr Iterator() = default;
    constexpr explicit Iterator(uint32_t at) : m_at(at) {}
    constexpr uint32_t operator*() const { return m_at; }
    constexpr uint32_t operator[](difference_type n) const
    {
      return static_cast<uint32_t>(m_at + n);
    }
    constexpr Iterator& operator++()
    {
      ++m_at;
      return *this;
    }
    constexpr Iterator operator++(int) { return Iterator(m_at++); }
    constexpr Iterator& operator--()
    {
      --m_at;
      return *this;
    }
    constexpr Iterator operator--(int) { return Iterator(m_at--); }
    constexpr Iterator& operator+=(difference_type n)
    {
      m_at = static_cast<uint32_t>(m_at + n);
      return *this;
    }
    constexpr Iterator& operator-=(difference_type n) { return *this += -n; }
    friend constexpr Iterator operator+(Iterator i, difference_type n) { return i += n; }
    friend constexpr Iterator operator+(difference_type n, Iterator i) { return i += n; }
    friend constexpr Iterator operator-(Iterator i, difference_type n) { return i -= n; }
    friend constexpr difference_type operator-(Iterator a, Iterator b)
    {
      return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
    }
    friend constexpr auto operator<=>(Iterator a, Iterator b) = default;

  private:
    uint32_t m_at = 0;
  };

  constexpr CycleSteps() = default;
  constexpr CycleSteps(uint32_t first, uint32_t count) : m_first(first), m_count(count) {}

  constexpr size_t size() const { return m_count; }
  constexpr bool empty() const { return m_count == 0; }
  constexpr uint32_t operator[](size_t k) const { return m_first + static_cast<uint32_t>(k); }
  constexpr uint32_t front() const { return m_first; }
  constexpr uint32_t back() const { return m_first + m_count - 1; }
  constexpr Iterator begin() const { return Iterator(m_first); }
  constexpr Iterator end() const { return Iterator(m_first + m_count); }
  friend constexpr bool operator==(const CycleSteps&, const CycleSteps&) = default;

private:
  uint32_t m_first = 0;
  uint32_t m_count = 0;
};

// The statistics of one cycle (the sums; the figures that read records are CycleFigures).
struct CycleStatRecord {
  double chargeCapacity = 0;
  double dischargeCapacity = 0;
  double chargeEnergy = 0;
  double dischargeEnergy = 0;
  uint32_t index = 0;
  uint32_t sumsValid = 0;
  uint32_t firstStep = 0;
  uint32_t lastStep = 0;
  CycleSteps steps;        // its steps, firstStep to lastStep
  uint8_t eventClass = 0;  // largest event class of its steps
};

// An index's cycle list (made by stretches side by side, UnwrittenElements).
using CycleList = std::vector<CycleStatRecord, UnwrittenAllocator<CycleStatRecord>>;

// The platform figures of one cycle.
struct PlatformFigures {
  double capacity = 0;      // platform capacity
  double stepCapacity = 0;  // capacity of the platform step
  uint64_t timeUs = 0;      // platform time
};

// One auxiliary channel of the older formats.
struct AuxChannelStat {
  uint8_t ordinal = 0;
  std::vector<uint32_t> groupStart;
  std::vector<uint32_t> groupEnd;
  std::vector<uint32_t> groupCount;
  uint32_t totalCount = 0;
  uint32_t firstPos = 0;
  uint32_t lastPos = 0;
};

#pragma pack(push, 1)
// One 21-byte time entry of the older formats: flag 1 marks a lost sequence number.
struct AuxTimeEntry {
  uint8_t lost = 0;
  uint32_t seq = 0;
  uint64_t clock = 0;
  uint64_t timeUs = 0;
};
#pragma pack(pop)
static_assert(sizeof(AuxTimeEntry) == 21);

// The auxiliary index of the older formats.
struct AuxIndex {
  std::vector<uint32_t> lostSeqs;
  std::vector<AuxTimeEntry> timeEntries;
  std::vector<AuxChannelStat> channels;
  std::vector<std::array<uint32_t, 256>> posBlocks;
  bool hasAuxRecords = false;
  uint32_t eventCounter = 0;
  // Steps (from the first) whose auxiliary record ranges the channels give: the build's
  // shortest group list over the channels, at most the number of steps.
  uint32_t rangedSteps = 0;

  // The smallest auxiliary record count of a step over the channels (of its group of each
  // channel); 0 for a step the channels give no range of.
  uint32_t StepMinCount(uint32_t step) const
  {
    if (step >= rangedSteps || channels.empty())
      return 0;
    uint32_t least = 0xFFFFFFFFu;
    for (const AuxChannelStat& ch : channels)
      least = std::min(least, step < ch.groupCount.size() ? ch.groupCount[step] : 0u);
    return least;
  }
  // Positions of a step's first and last auxiliary record of one channel; false when the index
  // gives none for that step.
  bool StepRange(uint32_t step, uint32_t channel, uint32_t* first, uint32_t* last) const
  {
    if (step >= rangedSteps || channel >= channels.size())
      return false;
    const AuxChannelStat& ch = channels[channel];
    if (step >= ch.groupStart.size())
      return false;
    *first = ch.groupStart[step];
    *last = step < ch.groupEnd.size() ? ch.groupEnd[step] : ch.lastPos;
    return true;
  }
};

// Boundary of a new step met by the scanning build.
struct StepBoundary {
  uint32_t validity = 0;
  uint16_t stepNo = 0;
};

// Record positions in the order they were added, each kept as its distance from the one before
// (zig-zag, seven bits a byte): a list of step boundaries, which mostly rises by a step's length
// or by one record, costs one to three bytes a position.
class PositionList {
public:
  PositionList() = default;
  PositionList(const PositionList& other);
  PositionList& operator=(const PositionList& other);
  PositionList(PositionList&& other) noexcept;
  PositionList& operator=(PositionList&& other) noexcept;
  ~PositionList() = default;

  // Inline into the builds' loops, which add two positions a step: the bytes are written where
  // the list ends, with room made only when the longest code might not fit.
  [[gnu::always_inline]] void push_back(uint32_t position)
  {
    const int64_t step = int64_t{position} - int64_t{m_last};
    uint64_t z = (static_cast<uint64_t>(step) << 1) ^ static_cast<uint64_t>(step >> 63);
    if (m_room - m_size < kMaxCodeBytes) [[unlikely]]
      MakeRoom(kMaxCodeBytes);
    uint8_t* out = m_bytes.get() + m_size;
    while (z >= 0x80) {
      *out++ = static_cast<uint8_t>(z | 0x80);
      z >>= 7;
    }
    *out++ = static_cast<uint8_t>(z);
    m_size = static_cast<size_t>(out - m_bytes.get());
    m_last = position;
    ++m_count;
  }
  void clear()
  {
    m_size = 0;
    m_last = 0;
    m_count = 0;
  }
  // Appends the positions of `other`, in their order.
  void Append(const PositionList& other);
  // Where the list ends now, to cut it back to (CutTo) when what was added after is dropped.
  struct Mark {
    size_t bytes = 0;
    uint32_t last = 0;
    size_t count = 0;
  };
  Mark End() const { return {m_size, m_last, m_count}; }
  void CutTo(const Mark& end)
  {
    m_size = end.bytes;
    m_last = end.last;
    m_count = end.count;
  }
  // Room for about `positions` more positions.
  void Reserve(size_t positions) { Resize(m_size + positions * 2, false); }
  void ShrinkToFit() { Resize(m_size, true); }
  bool empty() const { return m_count == 0; }
  size_t size() const { return m_count; }
  // Bytes the list holds.
  size_t Capacity() const { return m_room; }
  // The positions, in the order added.
  std::vector<uint32_t> Positions() const;

private:
  // The longest code of a distance between two positions: 33 bits, seven a byte.
  static constexpr size_t kMaxCodeBytes = 5;

  // The distance a code's value `z` holds (push_back's sign folded into the lowest bit).
  static int64_t DistanceOf(uint64_t z)
  {
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
  }
  // The distance of the code at byte `at`, and `at` moved past it (to the end at most).
  int64_t ReadDistance(size_t& at) const;

  // Room for `bytes` bytes more at least, twice the room held where that is short.
  void MakeRoom(size_t bytes);
  // Moves the bytes to room of exactly `room` bytes (not below those held), where that is more
  // than the list holds or, `shrink`, less.
  void Resize(size_t room, bool shrink);

  std::unique_ptr<uint8_t[]> m_bytes;  // m_room bytes, of which the first m_size are the codes
  size_t m_size = 0;
  size_t m_room = 0;
  uint32_t m_last = 0;
  size_t m_count = 0;
};

// The viewer settings the index is built with (from the viewer parameters and the unit scheme);
// the defaults are those of an empty profile.
struct StatisticsSettings {
  int cycleType = 2;        // division mode
  uint32_t cycleStart = 1;  // first step of mode 5, counted from 1
  uint32_t cycleLength = 2;
  int capOverlay = 1;  // capacity overlay of the platform figures
  double platformVoltage = 3.5;
  int platformKind = 2;  // 0 first, 1 second, 2 last discharge step of the cycle
  // The unit scheme's voltage unit: 1 volt, any other value millivolt. Only shown voltages
  // follow it: the platform and super-capacitor voltages are volts, as the records are.
  int voltageUnit = 1;
};

// Everything an index holds; filled by the build, then frozen inside a StepIndex.
struct StepIndexData {
  // What the file and the build were.
  uint16_t format = 0;
  uint32_t recordLength = 0;
  uint32_t varLength = 0;  // bytes of a record's variable part (0 to 768)
  uint32_t auxCount = 0;   // auxiliary channels of the column table (format 130)
  double valueScale = 1.0;
  float maxCurrentRange = 0;  // the channel's largest current range
  float maxVoltageRange = 0;  // the largest of its four voltage ranges
  StatisticsSettings settings;
  int capOverlay = 1;
  uint64_t lostCount = 0;  // lost-record count of the file's head
  bool built = false;

  StepList steps;
  CycleList cycles;
  // The open-circuit and step-end records while the index is built; the published index keeps
  // them compactly (StepIndex::OpenCircuit, StepEnds) and these lists empty.
  IndexRecordList openCircuit;
  IndexRecordList stepEnds;
  // The open-circuit and step-end records before openCircuit's and stepEnds' first, made
  // compact during the build once the steps they are guessed from hold for good what they are
  // guessed from (so that the full-size lists give their room back before the build's later
  // lists are made); empty when none were. Read over `steps`.
  StepRecordList openCircuitHead;
  StepRecordList stepEndsHead;
  // The boundary records met by the build (each step's first and last record and the records
  // found by sequence number while building), in rising sequence numbers. They are records of
  // the record region, so they are kept as their positions there and read back through a
  // cursor; a grown file only appends, so a position keeps naming the same record.
  PositionList boundaryPositions;
  std::vector<VYK90::ChlPos> dcr;
  std::vector<VYK90::ChlPos> auxDcr;
  std::vector<StepLogEvent> events;
  // Per step, the end of its run of events in the event list (a step's events are the ones
  // after the previous step's); empty when the index has no event.
  std::vector<uint32_t> stepEventEnds;
  // Per step, kStepAuxKinds x auxCount auxiliary values (StepAux order, one per channel); empty
  // without auxiliary channels.
  std::vector<double> stepAux;
  // Per step, kStepVarKinds variable-part values kept whole (StepVarValue); empty while every
  // value fits a float.
  std::vector<double> stepWideValues;
  std::map<uint32_t, uint32_t> eventByRecordNo;      // record number -> event index
  std::map<uint32_t, DeviceLogRecord> eventRecords;  // event index -> its log record
  std::vector<StepBoundary> stepBoundaries;
  AuxIndex aux;
  VarPartArena arena;  // variable parts of the steps and of the three record lists
};

// Keeps a variable-part value of a step (whose index is set) in the step and, when a float does
// not hold it, whole in the index's data. Threads that fill different steps of one index at once
// pass one `wideLock`, held while a value is kept whole (the index-wide list may grow).
// A value a float holds is kept in the step at once (the builds keep several a step); another
// goes to SetWideStepValue.
void SetWideStepValue(StepIndexData& data, StepStatRecord& step, StepVar which, double value,
                      std::mutex* wideLock);
inline void SetStepValue(StepIndexData& data, StepStatRecord& step, StepVar which, double value,
                         std::mutex* wideLock = nullptr)
{
  const float narrow = static_cast<float>(value);
  if (!std::isnan(value) && static_cast<double>(narrow) == value) {
    step.varValues[static_cast<size_t>(which)].m_value = narrow;
    return;
  }
  SetWideStepValue(data, step, which, value, wideLock);
}

// Divides steps into cycles by a division mode (1, 2, 3 or 5); empty for no step or another
// mode. firstStep and stepsPerCycle are those of mode 5 (firstStep counted from 0).
CycleList DivideCycles(std::span<const StepStatRecord> steps, int mode, unsigned firstStep,
                       unsigned stepsPerCycle);

class StepIndex {
public:
  // A missing cycle yields this for capacities and ratios (platform capacity: kMissingPlatform).
  static constexpr double kMissing = 1e-7;
  static constexpr double kMissingPlatform = 1e-6;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The compact open-circuit and step-end lists of a build's data (over its steps).
  struct RecordLists {
    StepRecordList openCircuit;
    StepRecordList stepEnds;
  };
  // Lists of at least this many records are made side by side (MakeLists).
  static constexpr size_t kLongList = size_t{1} << 15;

  explicit StepIndex(StepIndexData data);
  // With the lists made of data already (MakeLists); data's own lists are dropped.
  StepIndex(StepIndexData data, RecordLists lists);
  StepIndex(const StepIndex&) = delete;
  StepIndex& operator=(const StepIndex&) = delete;

  // An index of `base`'s steps divided into `cycles`, with `settings`: it shares base's steps,
  // record lists and every other list (nothing is copied, and base may go first), and keeps only
  // the cycles and the settings of its own. Figures computed on request start afresh.
  static std::shared_ptr<StepIndex> Redivided(const StepIndex& base, CycleList cycles,
                                              const StatisticsSettings& settings);

  // --- Lists ----------------------------------------------------------------------------------
  // What the build made, shared with the indexes divided anew from this one: its cycles are
  // empty and its settings are those of the build (Cycles and Settings give this index's own).
  const StepIndexData& Data() const { return m_d; }
  const StepList& Steps() const { return m_d.steps; }
  const CycleList& Cycles() const { return m_cycles; }
  // The open-circuit and step-end records (Data() holds them only while the index is built).
  const StepRecordList& OpenCircuit() const { return m_openCircuit; }
  const StepRecordList& StepEnds() const { return m_stepEnds; }
  // Makes the compact lists of data's open-circuit and step-end records (of the heads the build
  // made and the lists' rest), long ones side by side (the open-circuit list on a thread of its
  // own). Reads data's lists and heads and, of its steps, what the records are guessed from;
  // those must not change meanwhile.
  static RecordLists MakeLists(const StepIndexData& data);
  std::vector<uint32_t> BoundaryPositions() const { return m_d.boundaryPositions.Positions(); }
  const std::vector<StepLogEvent>& Events() const { return m_d.events; }
  const AuxIndex& Aux() const { return m_d.aux; }
  const StatisticsSettings& Settings() const { return m_settings; }
  // A record's or a step's variable part as stored (the file's variable length).
  std::span<const uint8_t> VarPart(const IndexRecord& r) const { return m_d.arena.Span(r); }
  std::span<const uint8_t> StepVarPart(const StepStatRecord& s) const
  {
    return m_d.arena.Span(s.varSlot);
  }
  // A step's 768-byte variable area (zero beyond the stored bytes) to out[0..767].
  void CopyStepVarPart(const StepStatRecord& s, uint8_t* out) const
  {
    m_d.arena.CopyArea(s.varSlot, out);
  }
  // A step's events, in the order of the event list.
  std::span<const StepLogEvent> StepEvents(uint32_t step) const;
  // A variable-part value of a step, as the column table read it.
  double StepValue(const StepStatRecord& s, StepVar which) const;
  // One auxiliary value of every channel of a step (empty without channels).
  std::span<const double> StepAuxValues(uint32_t step, StepAux which) const;
  // A list record in the readers' form, with its own zeroed variable buffer.
  VYK90::ChlPos ToChlPos(const IndexRecord& r) const;
  // Bytes the index holds (lists, arena, per-step lists), for the memory figures.
  size_t MemoryBytes() const;

  // --- Lookups (no record read) --------------------------------------------------------------
  const CycleStatRecord* GetCycle(unsigned cycle) const;
  const StepStatRecord* GetCycleStep(const CycleStatRecord& cycle, size_t k) const;
  unsigned FindCycleOfStep(unsigned step) const;
  const StepStatRecord* FindStepOfRecord(unsigned position) const;
  void LocateRecord(unsigned position, unsigned* cycle, unsigned* stepInCycle) const;
  int SumCycleRecords(unsigned cycle, const std::vector<uint32_t>* excluded) const;
  int GetAuxChannelCount() const;
  unsigned GetMinAuxRecordCount() const;
  void GetFirstChargeDischargeValues(double* charge, double* discharge) const;
  double GetCycleEfficiency(unsigned cycle) const;
  double GetStepChargeMedianVoltage(unsigned step) const;
  double GetStepDischargeMedianVoltage(unsigned step) const;

  // --- Accumulated capacity and energy (built once, on first request) --------------------------
  struct RunSums {
    double capacity = 0;
    double energy = 0;
  };
  // The first step whose last record id is not below recordId (steps run in record-id order);
  // kNone when there is none. A binary search.
  uint32_t FindStepByLastRecordId(uint32_t recordId) const;
  // What a record of `step` with step type `recordType` carries over from the steps before it:
  // the sums over the run of the record's direction, back to the last step of the other
  // direction (not included); steps of neither direction count inside a run. A record whose own
  // type is neither takes the direction of the nearest charge or discharge step before `step`,
  // so every step counts once. A step past the list gives zero sums.
  RunSums PrecedingRunSums(uint32_t step, uint8_t recordType) const;
  // The sums over every step before `step`, whatever its direction (what the test has moved
  // since its start); a step past the list gives the sums of all steps.
  RunSums PrecedingSums(uint32_t step) const;
  // A step's preceding capacity and energy: the sums over the steps before it of its direction.
  // A rest continues the run before it, a charging step a charging run, any other step (a
  // discharging one, or of neither direction) a run of such steps; a step that continues no run
  // starts from zero. A step past the list gives zero sums.
  RunSums StepPreceding(uint32_t step) const;

  // --- Figures that read records through the caller's cursor ----------------------------------
  unsigned FindPosFromTime(uint64_t timeUs, RecordCursor& cursor) const;
  // Position of the record with sequence number seq; hint = records known missing before it.
  bool FindPosFromSeq(unsigned seq, unsigned* pos, unsigned hint, RecordCursor& cursor) const;
  double GetCycleCCCapacity(unsigned cycle, RecordCursor& cursor) const;
  double GetCycleCCRatio(unsigned cycle, RecordCursor& cursor) const;
  double GetCycleCCPercent(const CycleStatRecord* cycle, RecordCursor& cursor) const;
  double GetCycleCVCapacity(const CycleStatRecord* cycle, RecordCursor& cursor) const;
  double GetCycleChargeMedianVoltage(unsigned cycle, RecordCursor& cursor) const;
  double GetCycleDischargeMedianVoltage(unsigned cycle, RecordCursor& cursor) const;
  // Platform capacity of a cycle (1e-6 when missing or when the platform voltage is 0); the
  // platform step capacity and time come with PlatformOf.
  double GetCyclePlatformCapacity(unsigned cycle, RecordCursor& cursor) const;
  PlatformFigures PlatformOf(unsigned cycle, RecordCursor& cursor) const;
  PlatformFigures ComputePlatform(unsigned step, double platformVoltage,
                                  RecordCursor& cursor) const;
  double GetStepCapacitance(unsigned step, double voltage1, double voltage2,
                            RecordCursor& cursor) const;

private:
  // A rebuild by the CDataStatistics that published this index takes its lists over when it
  // holds the only reference (CDataStatistics::BeginBuild).
  friend class CDataStatistics;

  // A copy of the data with the open-circuit and step-end lists, for a rebuild.
  StepIndexData DataWithLists() const;
  // The data with the lists, moved out of an index that nobody else reads.
  StepIndexData TakeDataWithLists();

  // Builds the run sums on the first call (any thread); later calls only wait for that one.
  void EnsureRunSums() const;
  void BuildRunSums() const;

  StepIndex(std::shared_ptr<StepIndexData> data, RecordLists* made);
  StepIndex(const StepIndex& base, CycleList cycles, const StatisticsSettings& settings);

  // The data with the open-circuit and step-end lists taken out, which the index keeps as
  // StepRecordLists (DataWithLists gives a copy with them put back), and with the cycles and the
  // settings taken out: it is shared by the indexes that differ only in those. m_d is *m_data.
  std::shared_ptr<const StepIndexData> m_data;
  const StepIndexData& m_d;
  CycleList m_cycles;
  StatisticsSettings m_settings;
  // Read over m_d.steps; copies share their bytes.
  StepRecordList m_openCircuit;
  StepRecordList m_stepEnds;

  // Per step i, the sums of the steps before i in the current charge run (run[0]), in the
  // current discharge run (run[1]) and over all steps; beside it the direction of the nearest
  // charge or discharge step before i (0 none). Built once, by the first request that needs them
  // (most views never ask, and an index of many steps would hold 49 bytes a step for them).
  struct RunEntry {
    RunSums run[2];
    RunSums all;  // every step before i
  };
  mutable std::once_flag m_runsOnce;
  mutable std::vector<RunEntry> m_runs;
  mutable std::vector<uint8_t> m_nearest;
  mutable RunSums m_allSteps;  // every step
  // Per step, its preceding sums (StepPreceding), built once by the first request (the curves'
  // capacity overlay and the platform figures ask for them; 16 bytes a step).
  void BuildStepPreceding() const;
  mutable std::once_flag m_precedingOnce;
  mutable std::vector<RunSums> m_preceding;

  // Figures computed on first request, kept behind m_figureLock.
  struct LazyCycle {
    double cc = 0;
    double cv = 0;
    PlatformFigures platform;
    bool ccValid = false;
    bool cvValid = false;
    bool platformValid = false;
  };
  // The cycle's kept figures, made on its first request (only the cycles asked for take memory,
  // so a first page of a long test costs no list over every cycle); call with m_figureLock held.
  LazyCycle& LazyOf(unsigned cycle) const;
  mutable std::mutex m_figureLock;
  mutable std::unordered_map<unsigned, LazyCycle> m_lazyCycles;
  mutable std::map<std::tuple<uint32_t, double, double>, double> m_capacitance;
};
