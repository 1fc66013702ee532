// The step build of the index: CreateSteps in its stages (CreateStepsInner runs them in order
// over one BuildState): what it reads of the file once (ReadStepSources); the fast build from
// the open-circuit and step-end sections (FastBuild: plain steps placed at once, the others where
// a search finds them); one pass over the fast build's records for their values (FinishFastSteps);
// the scanning build of every record from where the fast build stopped (ScanSteps); and the
// completion (CompleteSteps). Between them the open-circuit and then the step-end records of the
// steps done for good are made compact (CompactHead), so that their full-size lists give their
// room back to the later stages. Then the search of a record by sequence number, the check of the
// open-circuit and step-end lists (lined up by step_lists.h), and the events of the device log.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/qdr_codes.h"
#include "language/device_log_events.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/large_pages.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/qdr_file.h"
#include "program/data/record_file.h"
#include "program/data/side_by_side.h"
#include "program/data/step_lists.h"

namespace {

constexpr int kStepBuildLogKey = 653;
// The build tells its progress at each piece of records the fast build's pass reads and at every
// kProgressRecords-th record of the scanning build.
constexpr uint64_t kProgressRecords = uint64_t{1} << 16;
constexpr const char* kCreateStepsName = "CDataStatistics::CreateSteps";

// The direction state that the preceding sums follow (ApplyPreceding): 1 after a charging step,
// 2 after any other step that is not a rest (discharging, and the types that are neither), left
// as it was by a rest; 0 before the first. The step type's own state, 0 for a rest.
int DirectionSetBy(uint8_t type)
{
  if (type == VYK90::kStepRest)
    return 0;
  return IsChargeStep(type) ? 1 : 2;
}

}  // namespace

// The run's state and what its stages keep are named in data_statistics.h, so that the stages can
// be members of CDataStatistics.
namespace stats_detail {

// Where a step's start and end values lie in the variable part of the file's records, found once
// a build: the record getters search the layout (its columns and every auxiliary group) at every
// call. A record of another kind or layout is read through its getters.
struct StepColumns {
  const VYK90::VarInfoTable* layout = nullptr;
  CDataRecord::ColumnAt temperature;
  CDataRecord::ColumnAt acResistance;
  CDataRecord::ColumnAt dcResistance;
  CDataRecord::ColumnAt realTime;

  explicit StepColumns(const VYK90::VarInfoTable* layout = nullptr)
      : layout(layout),
        temperature(CDataRecord::FieldColumn(layout, CDataRecord::kTemperatureColumn)),
        acResistance(CDataRecord::FieldColumn(layout, CDataRecord::kAcResistanceColumn)),
        dcResistance(CDataRecord::FieldColumn(layout, CDataRecord::kDcResistanceColumn)),
        realTime(CDataRecord::RealTimeColumn(layout))
  {
  }

  double Temperature(const CDataRecord& r) const
  {
    return Field(r, temperature, &CDataRecord::GetTemperature);
  }
  double AcResistance(const CDataRecord& r) const
  {
    return Field(r, acResistance, &CDataRecord::GetAcResistance);
  }
  double DcResistance(const CDataRecord& r) const
  {
    return Field(r, dcResistance, &CDataRecord::GetDcResistance);
  }
  int64_t RealTime(const CDataRecord& r) const
  {
    const uint8_t* var = VarOf(r);
    return var ? CDataRecord::ReadRealTime(realTime, var, r.VarLength()) : r.GetRealTime();
  }

private:
  // The value at `at` in r's variable part, or what r's getter reads.
  double Field(const CDataRecord& r, const CDataRecord::ColumnAt& at,
               double (CDataRecord::*getter)() const) const
  {
    const uint8_t* var = VarOf(r);
    return var ? CDataRecord::ReadField(at, var, r.VarLength()) : (r.*getter)();
  }
  // r's variable part where it is read at these columns (a kind-130 record of their layout).
  const uint8_t* VarOf(const CDataRecord& r) const
  {
    return layout && r.GetKind() == CDataRecord::kKind9022 && r.GetLayout() == layout ? r.VarPart()
                                                                                      : nullptr;
  }
};

// Working state of one CreateSteps run: what it reads of the file once, and where the step list
// stands (the direction state and the hint, IncrementalStart).
struct BuildState {
  int direction = 0;  // D: 0 none, 1 charge, 2 discharge
  uint32_t hint = 0;  // H
  uint16_t format = 0;
  uint32_t auxCount = 0;
  uint32_t recordLength = 0;
  uint64_t varLength = 0;
  const VYK90::VarInfoTable* layout = nullptr;
  StepColumns columns;                       // of `layout`
  std::vector<VYK90::NewStepInfo> programs;  // the test's step programs
  std::vector<DeviceLogRecord> log;          // the device log, sorted by time
  // The record read last through the cursor (ReadRecordAt) or opening a scanned step.
  std::unique_ptr<RecordCopy> record = std::make_unique<RecordCopy>();
  // Whether the step-end records made compact during the build run in rising sequence numbers
  // (taken before they were made compact, for StepEndsBySeq).
  bool endsHeadRising = true;

  // Files of these versions carry open-circuit and step-end sections (the fast build's).
  bool HasSections() const
  {
    return format == VYK90::kQdrFormat9022 || format == VYK90::kQdrFormat9021;
  }
  // A version-9022 build keeps its steps' first and last records as boundary records.
  bool KeepsBoundaries() const { return format == VYK90::kQdrFormat9022; }
  // The length of the variable part that the file's records keep (1 to kMaxStoredVarLength
  // bytes), or 0 where they keep none.
  uint32_t StoredVarLength() const
  {
    return varLength >= 1 && varLength <= VYK90::kMaxStoredVarLength
               ? static_cast<uint32_t>(varLength)
               : 0;
  }
};

}  // namespace stats_detail

namespace {

using stats_detail::BuildState;
using stats_detail::StepColumns;

// The preceding capacity and energy of a step from the step before it (null: the first step).
void ApplyPreceding(const StepStatRecord* prev, StepStatRecord& st, int& direction)
{
  const bool charge = IsChargeStep(st.type);
  if (!prev || (charge && direction != 1) || (!charge && direction != 2)) {
    st.precedingCapacity = 0;
    st.precedingEnergy = 0;
    if (const int set = DirectionSetBy(st.type); set != 0)
      direction = set;
  } else {
    st.precedingCapacity = prev->precedingCapacity + prev->capacity;
    st.precedingEnergy = prev->precedingEnergy + prev->energy;
  }
}

// Whether two values are the same to the bit.
bool SameBits(double x, double y)
{
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Drops the last step (it is built again) with its per-step values and recomputes the hint and
// direction.
void IncrementalStart(StepIndexData& d, BuildState& b)
{
  StepList& steps = d.steps;
  if (!steps.empty())
    steps.pop_back();
  d.stepAux.resize(std::min(d.stepAux.size(), steps.size() * kStepAuxKinds * d.auxCount));
  d.stepEventEnds.resize(std::min(d.stepEventEnds.size(), steps.size()));
  d.stepWideValues.resize(std::min(d.stepWideValues.size(), steps.size() * kStepVarKinds));
  b.hint = 0;
  b.direction = 0;
  if (steps.empty())
    return;
  const StepStatRecord& last = steps.back();
  b.hint = last.endSeq >= last.endPos + 1u ? last.endSeq - last.endPos - 1 : 0;
  for (size_t i = steps.size(); i-- > 0;) {
    const int d = DirectionSetBy(steps[i].type);
    if (d != 0) {
      b.direction = d;
      break;
    }
  }
}

// What the fast build takes of the open-circuit and step-end lists for its steps.
struct SectionSteps {
  const IndexRecordList& open;
  const IndexRecordList& ends;
  const VarPartArena& arena;
  CDataRecord::ColumnAt rtc;  // where the entries carry their clocks
  uint32_t rtcVarLength = 0;
  uint32_t firstSeq = 0;  // sequence number of the file's first record
  uint32_t hint = 0;      // records lost before the steps (the file's lost count)
  uint64_t recordCount = 0;
};

// A step's values that its open-circuit and step-end entries give (not its place in the file).
StepStatRecord StepFromEntries(const SectionSteps& in, size_t i)
{
  const VYK90::DfFixed9022& o = in.open[i].Fixed;
  StepStatRecord st;
  st.index = static_cast<uint32_t>(i);
  st.type = o.StepType;
  st.startVoltage = stats_detail::EntryF32(o, 3);
  st.startCurrent = stats_detail::EntryF32(o, 2);
  st.startClock = static_cast<uint64_t>(static_cast<double>(
      stats_detail::EntryRtcTime(in.open[i], in.arena, in.rtc, in.rtcVarLength)));
  st.stepNo = o.StepID;
  st.startTime = stats_detail::EntryTimeUs(o);
  return st;
}

// The step's place: its first and last record and their sequence numbers.
void PlaceStep(StepStatRecord& st, const VYK90::DfFixed9022& end, uint32_t startSeq, uint32_t start,
               uint32_t last)
{
  st.startSeq = startSeq;
  st.endSeq = end.DataSN;
  const uint64_t endTime = stats_detail::EntryTimeUs(end);
  st.duration = endTime > st.startTime ? endTime - st.startTime : 0;
  st.startPos = start;
  st.endPos = last;
  st.recordCount = last - start + 1;
  st.lostRecords = (st.endSeq - last) - (st.startSeq - start);
}

// The sequence number of step i's first record by its open-circuit entry (an entry numbered 0
// stands for the file's first record).
uint32_t OpenSeq(const SectionSteps& in, size_t i)
{
  const uint32_t seq = in.open[i].Fixed.DataSN;
  return seq != 0 ? seq : in.firstSeq;
}

// Where record seq lies when the file lost its `hint` records before it (SeekSequence's answer
// without a read); false where SeekSequence would search.
bool PlainPos(const SectionSteps& in, uint32_t seq, uint32_t& pos)
{
  if (seq == 0 || seq <= in.hint || uint64_t{seq} - in.hint - 1 >= in.recordCount)
    return false;
  pos = seq - in.hint - 1;
  return true;
}

// Plain steps are counted and made by up to kPlainWorkers threads, each a stretch of at least
// kStepsPerPlainWorker steps.
constexpr size_t kPlainWorkers = 8;
constexpr size_t kStepsPerPlainWorker = size_t{1} << 14;

size_t PlainWorkers(size_t steps)
{
  return PartsFor(steps, kStepsPerPlainWorker, kPlainWorkers);
}

// Whether step i lies where its sequence numbers say, after prevEnd (the last record of the step
// before it, or kNoStep).
constexpr int64_t kNoStep = -1;
bool IsPlainStep(const SectionSteps& in, size_t i, int64_t prevEnd, uint32_t& last)
{
  uint32_t start = 0;
  return PlainPos(in, OpenSeq(in, i), start) && PlainPos(in, in.ends[i].Fixed.DataSN, last) &&
         int64_t{start} > prevEnd && start <= last && !(start == 0 && last == 0);
}

// The number of steps from `from` on that lie where their sequence numbers say, after each other
// (the steps the fast build places without a read of the file); prevEnd: the last record of the
// step before `from`, or kNoStep. A plain step's last record is where its step-end entry says,
// so stretches of the list are counted side by side, each after the step-end entry before it.
size_t CountPlainSteps(const SectionSteps& in, size_t from, size_t count, int64_t prevEnd)
{
  const size_t steps = count > from ? count - from : 0;
  const size_t parts = PlainWorkers(steps);
  auto begin = [&](size_t k) { return from + steps * k / parts; };
  std::vector<size_t> ends(parts);  // per stretch, its first step that is not plain, or its end
  RunParts(parts, [&](size_t k) {
    uint32_t last = 0;
    int64_t before = prevEnd;
    // When the step before is not plain, the stretch before ends the count there.
    if (k > 0)
      before = PlainPos(in, in.ends[begin(k) - 1].Fixed.DataSN, last) ? int64_t{last} : kNoStep;
    const size_t end = begin(k + 1);
    size_t i = begin(k);
    for (; i < end && IsPlainStep(in, i, before, last); ++i)
      before = last;
    ends[k] = i;
  });
  for (size_t k = 0; k < parts; ++k)
    if (ends[k] < begin(k + 1))
      return ends[k] - from;
  return steps;
}

// Adds `count` steps not yet written (UnwrittenElements: their writer writes them whole) in room
// for `room` steps at least, the fresh pages of theirs made ready by stretches side by side (on up
// to kPlainWorkers threads).
void AddUnwrittenSteps(StepList& steps, size_t count, size_t room)
{
  const UnwrittenElements unwritten;
  GrowReady(steps, count, PlainWorkers(count), room);
}

// The first build's step list made on a thread of its own while the build reads on (its fresh
// pages take long to make ready): `count` steps not yet written in room for one more
// (AddUnwrittenSteps). Nothing is made for a short list, nor when no thread or room can be had.
class StepRoom {
public:
  static constexpr size_t kMinSteps = size_t{1} << 15;

  void Start(size_t count)
  {
    if (count < kMinSteps)
      return;
    try {
      m_thread = std::jthread([this, count] {
        try {
          AddUnwrittenSteps(m_steps, count, count + 1);
        } catch (const std::bad_alloc&) {
          StepList().swap(m_steps);
        }
      });
    } catch (const std::system_error&) {
    }
  }

  bool Started() const { return m_thread.joinable(); }

  // The list made (empty when none was); waits for it.
  StepList Take()
  {
    if (m_thread.joinable())
      m_thread.join();
    return std::move(m_steps);
  }

private:
  StepList m_steps;
  std::jthread m_thread;  // declared last: joined before the list goes
};

// Appends the plain steps from steps.size() on (CountPlainSteps) and gives their number; the
// room for them must be reserved, or, where steps is empty, be `made` (StepRoom: steps takes
// its place when it holds as many). Long runs are made by up to kPlainWorkers threads, each a
// stretch of steps, which first make their stretch's fresh pages ready.
size_t AppendPlainSteps(const SectionSteps& in, size_t count, StepList& steps, StepRoom& made)
{
  const size_t from = steps.size();
  const int64_t prevEnd = from > 0 ? int64_t{steps.back().endPos} : kNoStep;
  const size_t plain = CountPlainSteps(in, from, count, prevEnd);
  StepList ready = made.Take();
  if (from == 0 && ready.size() >= plain) {
    steps = std::move(ready);
    steps.resize(plain);
  } else {
    AddUnwrittenSteps(steps, plain, std::max(count + 1, from + plain));
  }
  RunInStretches(from, plain, PlainWorkers(plain), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const uint32_t seq = OpenSeq(in, i);
      StepStatRecord& st = steps[i];
      st = StepFromEntries(in, i);
      PlaceStep(st, in.ends[i].Fixed, seq, seq - in.hint - 1,
                in.ends[i].Fixed.DataSN - in.hint - 1);
    }
  });
  return plain;
}

using stats_detail::Probe;

// Whether records[0 .. count - 1] run in rising sequence numbers (none lower than the one before),
// checked by stretches side by side.
bool RunsRising(const IndexRecordList& records, size_t count)
{
  constexpr size_t kRecordsPerPart = size_t{1} << 16;
  std::atomic<bool> falls{false};
  RunInStretches(0, count, PartsFor(count, kRecordsPerPart, kPlainWorkers),
                 [&](size_t begin, size_t end) {
                   for (size_t i = std::max<size_t>(begin, 1); i < end; ++i)
                     if (records[i].Fixed.DataSN < records[i - 1].Fixed.DataSN) {
                       falls.store(true, std::memory_order_relaxed);
                       return;
                     }
                 });
  return !falls.load(std::memory_order_relaxed);
}

// Makes the records of `list` (the open-circuit or the step-end records, `kind`) compact into
// `head` up to the last block start among those of the first `placed` steps, which hold for good
// what the records are guessed from, and gives the full-size list's room back: the later stages
// make large lists (the steps' variable parts, the cycles, the compact lists), which then take its
// pages instead of fresh ones. `rising`, where given, tells whether the records made compact run
// in rising sequence numbers.
void CompactHead(const StepList& steps, size_t placed, StepRecordList::Kind kind,
                 IndexRecordList& list, StepRecordList& head, bool* rising = nullptr)
{
  const size_t length = StepRecordList::HeadLength(std::min(placed, list.size()));
  if (length == 0 || !head.empty())
    return;
  if (rising)
    *rising = RunsRising(list, length);
  head = StepRecordList(std::span<const IndexRecord>(list).first(length), &steps, kind,
                        StepRecordList::kMaxPartsAlone);
  IndexRecordList rest(list.begin() + static_cast<ptrdiff_t>(length), list.end());
  list.swap(rest);
}

}  // namespace

namespace stats_detail {

// Capacity and voltage of every record of one step, gathered by the sequential pass, so that the
// step's medians are searched in memory. Only steps that have a median keep them; a step longer
// than kMaxRecords is searched through the cursor instead.
class MedianBuffer {
public:
  static constexpr size_t kMaxRecords = size_t{1} << 23;  // 64 MB

  void Start(const StepStatRecord& st)
  {
    m_values.clear();
    m_start = st.startPos;
    m_wanted = stats_detail::HasMedian(st.type);
    m_overflow = false;
  }
  void Add(const uint8_t* record)
  {
    if (!m_wanted || m_overflow)
      return;
    if (m_values.size() == kMaxRecords) {
      m_overflow = true;
      m_values.clear();
      return;
    }
    m_values.push_back(ValuesOf(record));
  }
  // The capacities and voltages of records that follow those added (as Add keeps them).
  void AddValues(std::span<const std::pair<float, float>> values)
  {
    if (!m_wanted || m_overflow)
      return;
    if (m_values.size() + values.size() > kMaxRecords) {
      m_overflow = true;
      m_values.clear();
      return;
    }
    m_values.insert(m_values.end(), values.begin(), values.end());
  }
  // The capacity and voltage of a record, as the buffer keeps them.
  static std::pair<float, float> ValuesOf(const uint8_t* record)
  {
    return {static_cast<float>(FixedCapacity(record)), static_cast<float>(FixedVoltage(record))};
  }
  // The buffer does not hold the next step finished.
  void Overflow() { m_overflow = true; }
  // Whether the buffer holds every record of the step.
  bool Holds(const StepStatRecord& st) const
  {
    return !m_overflow && m_start == st.startPos &&
           m_values.size() == uint64_t{st.endPos} - st.startPos + 1;
  }
  bool Read(uint64_t pos, Probe& p) const
  {
    if (pos < m_start || pos - m_start >= m_values.size())
      return false;
    p.capacity = m_values[pos - m_start].first;
    p.voltage = m_values[pos - m_start].second;
    return true;
  }

private:
  std::vector<std::pair<float, float>> m_values;
  uint64_t m_start = 0;
  bool m_wanted = false;
  bool m_overflow = false;
};

// The step-end entries by sequence number, for the closing of a scanned step: those of the
// list's compact head, then those of its rest. Searched in the entries themselves when they run
// in rising sequence numbers (as a file writes them), else in a sorted copy of their numbers
// (made at the first search: a build mostly scans a step or two). The lists must outlive this
// object and stay unchanged; any number of threads may search at once.
class StepEndsBySeq {
public:
  // `headRising`: whether the head's entries run in rising numbers.
  StepEndsBySeq(const StepRecordList& head, bool headRising, const IndexRecordList& rest)
      : m_head(head), m_rest(rest), m_count(head.size() + rest.size())
  {
    auto bySeq = [](const IndexRecord& x, const IndexRecord& y) {
      return x.Fixed.DataSN < y.Fixed.DataSN;
    };
    m_sorted = headRising && std::is_sorted(rest.begin(), rest.end(), bySeq) &&
               (head.empty() || rest.empty() || !bySeq(rest.front(), head[head.size() - 1]));
  }

  // The first entry numbered seq, if any.
  std::optional<IndexRecord> Find(uint32_t seq) const
  {
    size_t k = m_count;
    if (m_sorted) {
      // The first entry numbered seq or above, found by halves.
      size_t low = 0;
      size_t high = m_count;
      while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (At(mid).Fixed.DataSN < seq)
          low = mid + 1;
        else
          high = mid;
      }
      k = low;
    } else {
      std::call_once(m_sortOnce, [this] { SortNumbers(); });
      auto it = std::lower_bound(m_bySeq.begin(), m_bySeq.end(), seq,
                                 [](const auto& x, uint32_t v) { return x.first < v; });
      if (it != m_bySeq.end())
        k = it->second;
    }
    if (k == m_count)
      return std::nullopt;
    const IndexRecord entry = At(k);
    if (entry.Fixed.DataSN != seq)
      return std::nullopt;
    return entry;
  }

private:
  IndexRecord At(size_t k) const
  {
    return k < m_head.size() ? m_head[k] : m_rest[k - m_head.size()];
  }

  // The sorted copy of the entries' numbers, with where each entry lies.
  void SortNumbers() const
  {
    m_bySeq.reserve(m_count);
    size_t k = 0;
    for (const IndexRecord& r : m_head)
      m_bySeq.emplace_back(r.Fixed.DataSN, k++);
    for (const IndexRecord& r : m_rest)
      m_bySeq.emplace_back(r.Fixed.DataSN, k++);
    std::stable_sort(m_bySeq.begin(), m_bySeq.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  }

  const StepRecordList& m_head;
  const IndexRecordList& m_rest;
  size_t m_count;
  bool m_sorted = true;
  mutable std::once_flag m_sortOnce;
  mutable std::vector<std::pair<uint32_t, size_t>> m_bySeq;  // (number, entry), where not sorted
};

// What the scanning build keeps while it reads the records one after another.
struct ScanState {
  ScanState(const StepRecordList& endsHead, bool headRising, const IndexRecordList& stepEnds,
            uint32_t recordLength)
      : ends(endsHead, headRising, stepEnds),
        prev(std::max(recordLength, VYK90::kMinRecordLength), 0)
  {
  }

  StepEndsBySeq ends;
  std::vector<uint8_t> prev;  // the record read last, at prevPos, of time prevTime
  uint64_t prevPos = 0;
  uint64_t prevTime = 0;
  std::unique_ptr<RecordCopy> prevRecord = std::make_unique<RecordCopy>();  // prev, as closed
  bool open = false;      // whether the last step of the list is still being read
  double maxVoltage = 0;  // the largest voltage over the open step's records so far
  // Whether the log has a line of a sequence gap of 2 to kMaxReportedGap records.
  static constexpr int64_t kMaxReportedGap = 6;
  bool gapReported[kMaxReportedGap + 1] = {};
  // Capacity and voltage of each record of the open step, for its medians, so that they need no
  // second read of the file; a step too long for it is searched through the cursor.
  MedianBuffer medians;
};

}  // namespace stats_detail

namespace {

using stats_detail::MedianBuffer;
using stats_detail::ScanState;

// The step's medians: from the buffer when it holds the step, else through the cursor.
void FinishMedians(StepStatRecord& st, const MedianBuffer& buffer, RecordCursor& cursor)
{
  if (!stats_detail::HasMedian(st.type)) {
    stats_detail::ComputeStepMedians(st, [](uint64_t, Probe&) { return false; });
  } else if (buffer.Holds(st)) {
    stats_detail::ComputeStepMedians(st,
                                     [&](uint64_t pos, Probe& p) { return buffer.Read(pos, p); });
  } else {
    stats_detail::ComputeStepMedians(st, [&](uint64_t pos, Probe& p) {
      const uint8_t* bytes = cursor.At(pos);
      if (!bytes)
        return false;
      p.capacity = stats_detail::FixedCapacity(bytes);
      p.voltage = stats_detail::FixedVoltage(bytes);
      return true;
    });
  }
}

// Records that lie one after another in a reader's window: record `first` at `bytes`.
struct RecordRun {
  const uint8_t* bytes = nullptr;
  uint64_t first = 0;
  uint64_t length = 0;

  const uint8_t* At(uint64_t pos) const { return bytes + (pos - first) * length; }
  // The voltage of largest magnitude over the records from .. last and `start` (the earliest of
  // equal magnitudes).
  double LargestVoltage(uint64_t from, uint64_t last, double start) const
  {
    double largest = start;
    for (uint64_t p = from; p <= last; ++p) {
      const double v = stats_detail::FixedVoltage(At(p));
      if (std::fabs(v) > std::fabs(largest))
        largest = v;
    }
    return largest;
  }
};

// The values a step takes from its end record (those of its variable part as `at` reads them).
// `wideLock`: as for SetStepValue.
void TakeEndValues(StepIndexData& d, StepStatRecord& st, const CDataRecord& r,
                   const StepColumns& at, std::mutex* wideLock = nullptr)
{
  st.endVoltage = r.GetVoltage();
  st.endCurrent = r.GetCurrent();
  st.capacity = r.GetCapacity();
  st.energy = r.GetEnergy();
  SetStepValue(d, st, StepVar::kEndTemperature, at.Temperature(r), wideLock);
  SetStepValue(d, st, StepVar::kAcResistance, at.AcResistance(r), wideLock);
  SetStepValue(d, st, StepVar::kDcResistance, at.DcResistance(r), wideLock);
  st.endClock = static_cast<uint64_t>(at.RealTime(r));
}

// Room in d's auxiliary values for `steps` steps, kept without writing them.
void ReserveAux(StepIndexData& d, size_t steps)
{
  if (d.auxCount > 0)
    d.stepAux.reserve(steps * kStepAuxKinds * d.auxCount);
}

// Writes the auxiliary voltages and temperatures of a record as step `step`'s start or end
// values, making the step's slot when it is missing.
void PutAux(StepIndexData& d, size_t step, bool end, const CDataRecord& r)
{
  const size_t n = d.auxCount;
  const size_t need = (step + 1) * kStepAuxKinds * n;
  if (d.stepAux.size() < need) {
    // Within the room kept, only the step's slot is added; past it the list grows by halves.
    if (need > d.stepAux.capacity())
      d.stepAux.reserve(std::max(need, d.stepAux.capacity() + d.stepAux.capacity() / 2));
    d.stepAux.resize(need);
  }
  auto slot = [&](StepAux which) {
    return d.stepAux.data() + (step * kStepAuxKinds + static_cast<size_t>(which)) * n;
  };
  double* volts = slot(end ? StepAux::kEndVoltage : StepAux::kStartVoltage);
  double* temps = slot(end ? StepAux::kEndTemperature : StepAux::kStartTemperature);
  for (size_t c = 0; c < n; ++c) {
    volts[c] = r.GetAuxVoltage(static_cast<int>(c));
    temps[c] = r.GetAuxTemperature(static_cast<int>(c));
  }
}

// The medians of a step whose records all lie in the run.
void FinishMedians(StepStatRecord& st, const RecordRun& run)
{
  if (!stats_detail::HasMedian(st.type)) {
    stats_detail::ComputeStepMedians(st, [](uint64_t, Probe&) { return false; });
    return;
  }
  stats_detail::ComputeStepMedians(st, [&](uint64_t pos, Probe& p) {
    if (pos < st.startPos || pos > st.endPos)
      return false;
    const uint8_t* bytes = run.At(pos);
    p.capacity = stats_detail::FixedCapacity(bytes);
    p.voltage = stats_detail::FixedVoltage(bytes);
    return true;
  });
}

// What the pass over the fast build's steps took from a step's records for the part of its
// finishing that goes in step order: the positions and sequence numbers of its first and last
// record, and the direction state after it as its worker took the preceding sums. Written only
// for the steps the pass finishes (left unset before, so that no thread but the step's worker
// touches its memory), so that the caller need not read the step's record for them: the step's
// lines are still its worker's, and each read on the caller's thread would cross between the two
// cores (a pass of a million steps took a quarter longer so).
struct FastStepFound {
  uint32_t startPos;
  uint32_t endPos;
  uint32_t startSeq;
  uint32_t endSeq;
  int32_t direction;
};

// The pass over the records of the fast build's steps first .. end - 1. The steps are cut into
// shares of about equal records, which up to kMaxWorkers threads take in turn, in step order;
// each share is read once, with plain preads in pieces that stay in the processor's cache (records the sequential reader of the open holds
// already are taken from its window instead), and takes of each step, in step order, what
// concerns that step alone: the largest voltage, the medians, the end values, the auxiliary
// values and the variable part (into a slot of the index's arena kept for each step at Start).
// The boundary records depend on the steps before and are left to the caller, who takes the
// steps in step order as they are finished (WaitFinished) while the workers go on. The preceding
// sums depend on the steps before too: each worker takes them over its share as if no step came
// before the share's first, and the caller takes them again from a share's first step on until
// they come out as the worker's (and so do all after them in the share: ShareEnd).
// Threads: each worker writes only the step records of the shares it took, their auxiliary slots
// (made before the workers start), their variable-part slots and their entries here, and
// publishes each finished step with a release store of its share's progress; the record file, the sequential
// reader's window and the column table are only read (the adapter does not move until the pass
// is joined). The step list and the arena must not change until the pass is joined (Join, or the
// destructor), but for PutPart.
class FastStepPass {
public:
  static constexpr unsigned kMaxWorkers = 8;
  // A worker takes at least this many records, so that small files need no thread.
  static constexpr uint64_t kRecordsPerWorker = uint64_t{1} << 16;
  // The records are cut into this many shares a worker, which the workers take in turn, in
  // order: a worker held up (on a busy machine) leaves the shares it has not taken to the others.
  static constexpr size_t kSharesPerWorker = 4;
  // Records read with one pread (about 256 KB of records of 64 bytes: they are taken while the
  // processor's cache still holds them).
  static constexpr uint64_t kPieceRecords = uint64_t{1} << 12;
  // How far a worker is past a step before the step is handed to the caller (WaitFinished).
  static constexpr size_t kSettleSteps = 32;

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
        m_shown(shown)
  {
  }
  ~FastStepPass() { Join(); }
  FastStepPass(const FastStepPass&) = delete;
  FastStepPass& operator=(const FastStepPass&) = delete;

  // Starts the workers (a single share, or one no thread can be had for, is read here at once).
  void Start()
  {
    const size_t count = m_end - m_first;
    if (count == 0 || !m_file)
      return;
    // Each worker makes the pages of its own steps' entries ready (Work); those of the variable
    // parts are touched only where a step takes a part of its own (KeepPart).
    {
      const UnwrittenElements unwritten;
      m_found.resize(count);
    }
    if (m_varLength > 0) {
      m_firstSlot = m_d.arena.AddUnwritten(static_cast<uint32_t>(count), m_varLength);
      m_slotLength = m_d.arena.SlotLength();
      m_parts = m_d.arena.Writable(m_firstSlot);
    }
    if (m_b.auxCount > 0 && m_d.stepAux.size() < m_end * kStepAuxKinds * m_d.auxCount)
      m_d.stepAux.resize(m_end * kStepAuxKinds * m_d.auxCount);
    m_cuts = Shares();
    const size_t shares = m_cuts.size() - 1;
    m_progress = std::make_unique<Progress[]>(shares);
    for (size_t k = 0; k < shares; ++k)
      m_progress[k].next.store(m_cuts[k], std::memory_order_relaxed);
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

  // Waits until step i is finished or its worker gave it up; true when finished. A finished
  // step is handed over once its worker is kSettleSteps steps past it (or at the end of its
  // share): the caller then writes to the step's record, and lines the worker still writes would
  // go back and forth between the two cores.
  // For the caller's thread only (it keeps how far a share was seen handed over).
  bool WaitFinished(size_t i)
  {
    if (i >= m_handedFrom && i < m_handedTo)
      return true;
    if (!m_progress || i < m_first || i >= m_end)
      return false;
    const size_t k = Share(i);
    const Progress& p = m_progress[k];
    const size_t end = m_cuts[k + 1];
    m_handedFrom = m_cuts[k];
    for (;;) {
      // Steps below this are handed over: all of the share once its worker is through it.
      const size_t next = p.next.load(std::memory_order_acquire);
      m_handedTo = next >= end ? end : next > kSettleSteps ? next - kSettleSteps : 0;
      if (i < m_handedTo)
        return true;
      if (p.ended.load(std::memory_order_acquire)) {
        m_handedTo = p.next.load(std::memory_order_acquire);
        return i < m_handedTo;
      }
      std::this_thread::yield();
    }
  }

  // The first step after the share of step i (m_end when the pass did not start).
  size_t ShareEnd(size_t i) const
  {
    return m_progress && i >= m_first ? m_cuts[Share(i) + 1] : m_end;
  }

  void Join()
  {
    for (std::thread& w : m_workers)
      if (w.joinable())
        w.join();
    m_workers.clear();
  }

  const FastStepFound& Found(size_t i) const { return m_found[i - m_first]; }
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
  // The progress of one share: the first step not yet finished, and whether its worker ended.
  // Its worker's alone until the pass is joined: whether a step of the share took a variable part
  // of its own, and the first of the share's slots not yet written or zeroed since.
  struct Progress {
    std::atomic<size_t> next{0};
    std::atomic<bool> ended{false};
    bool ownParts = false;
    size_t filledTo = 0;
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
  uint32_t KeepPart(size_t k, size_t i, const uint8_t* var)
  {
    const uint32_t n = std::min(m_varLength, m_slotLength);
    if (i < m_d.stepEnds.size()) {
      const uint32_t entry = m_d.stepEnds[i].varSlot;
      const std::span<const uint8_t> same = m_d.arena.Span(entry);
      if (same.size() == m_slotLength && std::memcmp(same.data(), var, n) == 0 &&
          std::all_of(same.begin() + n, same.end(), [](uint8_t b) { return b == 0; }))
        return entry;
    }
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
    const uint32_t n = std::min(m_varLength, m_slotLength);
    std::memcpy(slot, var, n);
    std::memset(slot + n, 0, m_slotLength - n);
  }

  // What a worker reads with: a cursor for the medians of a step too long for the buffer, the
  // record's copy, the buffer of a step's medians, and the piece read into (not zeroed first:
  // read into before it is read from; its pages made ready in one go).
  struct WorkerTools {
    RecordCursor cursor;
    stats_detail::RecordCopy copy;
    MedianBuffer medians;
    platform::LargeBlock piece;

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
    const size_t from = m_cuts[k] - m_first;
    const size_t steps = m_cuts[k + 1] - m_cuts[k];
    platform::MakePagesReady(m_found.data() + from, steps * sizeof(FastStepFound));
    try {
      if (tools)
        WorkOn(k, m_cuts[k], m_cuts[k + 1], m_progress[k].next, *tools);
    } catch (const std::bad_alloc&) {
    }
    // The slots of the steps given up hold zeros until the caller stores their parts (PutPart);
    // once a slot of the share is written, so do those after it that no step took.
    Progress& p = m_progress[k];
    const size_t next = p.next.load(std::memory_order_relaxed);
    if (m_parts && (p.ownParts || next < m_cuts[k + 1])) {
      const size_t zeroFrom = p.ownParts ? std::max(p.filledTo, m_cuts[k]) : m_cuts[k];
      std::memset(m_parts + (zeroFrom - m_first) * m_slotLength, 0,
                  (m_cuts[k + 1] - zeroFrom) * m_slotLength);
      p.ownParts = true;
      p.filledTo = m_cuts[k + 1];
    }
    p.ended.store(true, std::memory_order_release);
  }

  void WorkOn(size_t k, size_t from, size_t to, std::atomic<size_t>& next, WorkerTools& tools)
  {
    StepList& steps = m_d.steps;
    const uint32_t length = m_b.recordLength;
    RecordCursor& cursor = tools.cursor;
    stats_detail::RecordCopy* const copy = &tools.copy;
    const int32_t aux = static_cast<int32_t>(m_b.auxCount);
    MedianBuffer& medians = tools.medians;
    const platform::LargeBlock& piece = tools.piece;
    size_t s = from;
    double largest = 0;
    int direction = 0;  // the preceding sums' state, from none before the share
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
        StepStatRecord& st = steps[s];
        FastStepFound& found = m_found[s - m_first];
        const uint64_t begin = std::max<uint64_t>(st.startPos, at);
        const uint64_t end = std::min<uint64_t>(st.endPos, pieceEnd);
        const bool whole = st.startPos >= at && st.endPos <= pieceEnd;
        if (st.startPos >= at) {
          const uint8_t* bytes = run.At(st.startPos);
          found.startSeq = stats_detail::FixedSeq(bytes);
          found.startPos = st.startPos;
          largest = 0;
          medians.Start(st);
          if (aux > 0) {
            copy->Assign(bytes, length, m_b.layout, aux);
            PutAux(m_d, s, false, copy->Rec());
          }
        }
        largest = run.LargestVoltage(begin, end, largest);
        if (!whole)
          for (uint64_t p = begin; p <= end; ++p)
            medians.Add(run.At(p));
        if (end < st.endPos)
          break;  // the step goes on in the next piece
        const uint8_t* bytes = run.At(end);
        st.maxVoltage = largest;
        copy->Assign(bytes, length, m_b.layout, aux);
        TakeEndValues(m_d, st, copy->Rec(), m_b.columns, &m_wideLock);
        if (aux > 0)
          PutAux(m_d, s, true, copy->Rec());
        if (m_parts)
          st.varSlot = KeepPart(k, s, copy->Var());
        found.endSeq = stats_detail::FixedSeq(bytes);
        found.endPos = st.endPos;
        ApplyPreceding(s > from ? &steps[s - 1] : nullptr, st, direction);
        found.direction = direction;
        if (whole)
          FinishMedians(st, run);
        else
          FinishMedians(st, medians, cursor);
        next.store(s + 1, std::memory_order_release);
      }
      at += got;
    }
  }

  StepIndexData& m_d;
  const BuildState& m_b;
  std::shared_ptr<const RecordFile> m_file;
  size_t m_first;
  size_t m_end;
  RecordRun m_held;
  uint64_t m_heldCount;
  uint32_t m_varLength;  // of the file's records, 0 where they keep none
  BuildProgress* m_shown;
  std::vector<FastStepFound, UnwrittenAllocator<FastStepFound>> m_found;  // one for each step
  // The steps' variable parts, in slots of the index's arena kept for them at Start, from
  // m_firstSlot on (m_slotLength bytes each); each written once, by its worker or by PutPart.
  uint8_t* m_parts = nullptr;
  uint32_t m_firstSlot = 0;
  uint32_t m_slotLength = 0;
  std::vector<size_t> m_cuts;  // the first step of each share, then m_end
  size_t m_workerCount = 1;
  std::atomic<size_t> m_nextShare{0};  // the first share no worker took yet
  std::unique_ptr<Progress[]> m_progress;
  std::vector<std::thread> m_workers;
  std::mutex m_wideLock;
  bool m_putParts = false;  // whether the caller's thread put a part (PutPart)
  // The steps the caller's thread last saw handed over (WaitFinished).
  size_t m_handedFrom = 0;
  size_t m_handedTo = 0;
};

// The preceding sums of the fast build's steps, taken in step order. The pass's workers take them
// over their shares as if no step came before a share; here they are taken again from a share's
// first step on until they come out as its worker's, which then stand for the rest of the share.
class StepOrderSums {
public:
  // `direction`: the direction state before the step `first`, the fast build's first.
  StepOrderSums(const FastStepPass& pass, size_t first, int direction)
      : m_pass(pass), m_shareEnd(first), m_direction(direction)
  {
  }

  // Before step i: from the first step of a share on, the sums are taken here.
  void Enter(size_t i)
  {
    if (i < m_shareEnd)
      return;
    m_shareEnd = m_pass.ShareEnd(i);
    TakeFrom(i);
  }
  // From step i on the sums are taken here again, from the state the worker left them in.
  void TakeFrom(size_t i)
  {
    if (!m_taking)
      m_direction = m_pass.Found(i - 1).direction;
    m_taking = true;
  }
  // The sums of step i, which its worker finished with the direction state `worker` after it.
  void Take(StepList& steps, size_t i, int worker)
  {
    if (!m_taking)
      return;
    StepStatRecord& st = steps[i];
    const double capacity = st.precedingCapacity;
    const double energy = st.precedingEnergy;
    ApplyPreceding(i > 0 ? &steps[i - 1] : nullptr, st, m_direction);
    m_taking =
        st.precedingCapacity != capacity || st.precedingEnergy != energy || m_direction != worker;
  }
  // The direction state before the next step whose sums are taken here.
  int& Direction() { return m_direction; }

private:
  const FastStepPass& m_pass;
  size_t m_shareEnd;  // where the share of the step taken last ends
  int m_direction;
  bool m_taking = true;  // whether the sums are taken here (else they are the worker's)
};

// The records that the sequential reader of the file adapter holds from position 0 on, when the
// adapter stands there (none otherwise, nor without a file adapter).
struct HeldRecords {
  RecordRun run;
  uint64_t count = 0;
};

HeldRecords HeldFromStart(CDataAdapter& a, CDataAdapterFile* file, uint32_t length)
{
  uint64_t at = 0;
  const uint8_t* bytes = nullptr;
  if (!file || !a.GetPosition(at, bytes) || !bytes || at != 0)
    return {};
  return {RecordRun{bytes, 0, length}, file->RecordsAhead()};
}

// Whether the adapter stands on a record.
bool StandsOnRecord(CDataAdapter& a)
{
  uint64_t at = 0;
  const uint8_t* bytes = nullptr;
  return a.GetPosition(at, bytes) && bytes;
}

// The record at `bytes` as b.record.
const CDataRecord& AssignRecord(BuildState& b, const uint8_t* bytes)
{
  b.record->Assign(bytes, b.recordLength, b.layout, static_cast<int32_t>(b.auxCount));
  return b.record->Rec();
}

// The record at pos read into b.record through the cursor (single records of the fast build are
// read with one pread each, away from the sequential pass); false when it cannot be read.
bool ReadRecordAt(RecordCursor& cursor, BuildState& b, uint64_t pos)
{
  const uint8_t* bytes = cursor.At(pos);
  if (!bytes)
    return false;
  AssignRecord(b, bytes);
  return true;
}

// The DC resistance lists and the device log (sorted by time) of a file of a known version.
void ReadDeviceLists(IQdrFile& reader, StepIndexData& d, std::vector<DeviceLogRecord>& log)
{
  d.dcr.clear();
  d.auxDcr.clear();
  reader.GetDcrInfo(d.dcr);
  reader.GetAuxDcrInfo(d.auxDcr);
  reader.GetLogExInfo(log);
  std::stable_sort(log.begin(), log.end(), [](const DeviceLogRecord& x, const DeviceLogRecord& y) {
    return x.LogTimeUs < y.LogTimeUs;
  });
}

// Whether the open-circuit and step-end lists can place steps: both hold entries, every step
// program has steps, and the lists pair up.
bool SectionsUsable(const StepIndexData& d, const std::vector<VYK90::NewStepInfo>& programs)
{
  if (d.openCircuit.empty() || d.stepEnds.empty())
    return false;
  for (const VYK90::NewStepInfo& p : programs)
    if (p.steps.empty())
      return false;
  return ListsPairUp(d.openCircuit, d.stepEnds);
}

// What the fast build takes of the lists of d for its steps; the entries' clocks are read where
// the reader's layout has its real-time column.
SectionSteps SectionStepsOf(IQdrFile& reader, const StepIndexData& d, uint32_t firstSeq,
                            uint32_t hint, uint64_t recordCount)
{
  const VYK90::VarInfoTable* layout = nullptr;
  const CDataRecord::ColumnAt rtc = reader.GetVarInfo(layout) && layout
                                        ? CDataRecord::RealTimeColumn(layout)
                                        : CDataRecord::ColumnAt{};
  const uint32_t rtcVarLength =
      static_cast<uint32_t>(std::min<uint64_t>(reader.GetVarPartLength(), VYK90::kVarPartSize));
  return SectionSteps{d.openCircuit, d.stepEnds, d.arena, rtc,
                      rtcVarLength,  firstSeq,   hint,    recordCount};
}

// Step i, which its entries place inside the step before it, begins at the record after that
// step instead (start), with that record's start values; false when that record cannot be read.
bool StartAfterStepBefore(StepIndexData& d, RecordCursor& cursor, BuildState& b, size_t i,
                          StepStatRecord& st, unsigned& start)
{
  CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                   "%s:数据统计错误,第%u个工步和起始序号比第%u个工步的结束序号大",
                                   kCreateStepsName, static_cast<unsigned>(i),
                                   static_cast<unsigned>(i - 1));
  start = d.steps[i - 1].endPos + 1;
  if (!ReadRecordAt(cursor, b, start)) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                     "%s:数据统计错误后进一步处理失败,设置起始位置%u 时失败",
                                     kCreateStepsName, start);
    return false;
  }
  const CDataRecord& r = b.record->Rec();
  st.type = r.GetStepType();
  SetStepValue(d, st, StepVar::kStartTemperature, b.columns.Temperature(r));
  st.startVoltage = r.GetVoltage();
  st.startCurrent = r.GetCurrent();
  st.startClock = static_cast<uint64_t>(b.columns.RealTime(r));
  st.startSeq = r.GetDfSerial();
  return true;
}

// Appends step i of the fast build where a search through the cursor finds its first and last
// record (st: its values from its entries, StepFromEntries; openSeq: its first record's number,
// OpenSeq), and takes the hint from it; false where the fast build stops.
bool AppendSearchedStep(StepIndexData& d, RecordCursor& cursor, BuildState& b, size_t i,
                        StepStatRecord st, uint32_t openSeq)
{
  const VYK90::DfFixed9022& end = d.stepEnds[i].Fixed;
  unsigned start = 0;
  if (!stats_detail::SeekSequence(cursor, openSeq, b.hint, d.lostCount, &start))
    return false;
  st.startSeq = openSeq;
  if (i > 0 && start <= d.steps[i - 1].endPos && !StartAfterStepBefore(d, cursor, b, i, st, start))
    return false;
  unsigned last = 0;
  if (!stats_detail::SeekSequence(cursor, end.DataSN, b.hint, d.lostCount, &last) || start > last ||
      (start == 0 && last == 0))
    return false;
  if (last >= cursor.RecordCount()) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey, "%s:设置起始位置%u 时失败",
                                     kCreateStepsName, last);
    return false;
  }
  PlaceStep(st, end, st.startSeq, start, last);
  b.hint = st.endSeq >= last + 1u ? st.endSeq - last - 1 : 0;
  d.steps.push_back(std::move(st));
  return true;
}

// The fast build's steps from d.steps.size() on, up to `count` or the first step that cannot be
// placed. Once no lost record is left ahead, the steps that lie where their sequence numbers say
// are placed at once, without a read of the file (AppendPlainSteps, in room that `made` may hold);
// the others are placed where a search finds them (AppendSearchedStep).
void PlaceSectionSteps(StepIndexData& d, RecordCursor& cursor, BuildState& b, SectionSteps& in,
                       size_t count, StepRoom& made)
{
  bool plainTaken = false;
  for (size_t i = d.steps.size(); i < count; ++i) {
    if (!plainTaken && b.hint == d.lostCount) {
      plainTaken = true;
      in.hint = b.hint;
      i += AppendPlainSteps(in, count, d.steps, made);
      if (i >= count)
        break;
    }
    if (!AppendSearchedStep(d, cursor, b, i, StepFromEntries(in, i), OpenSeq(in, i)))
      break;
  }
}

// The size of the gap by which the sequence number of the record at pos (its bytes) runs ahead
// of its position, where it is one the log tells (2 to ScanState::kMaxReportedGap); else 0.
int64_t ReportedGapOf(uint64_t pos, const uint8_t* bytes)
{
  const int64_t gap = int64_t{stats_detail::FixedSeq(bytes)} - static_cast<int64_t>(pos);
  return gap >= 2 && gap <= ScanState::kMaxReportedGap ? gap : 0;
}

// The log's line of a sequence gap first met at the record at pos (its fixed part at `bytes`).
void LogSeqGap(uint64_t pos, const uint8_t* bytes)
{
  const uint32_t seq = stats_detail::FixedSeq(bytes);
  CLogFile::GetInstance().WriteLog(
      logging::kError, kStepBuildLogKey,
      "%s: 读数据Pos: %d, 预期DataSN: %d,实际TestDataSN: %d, Time-S: %d, Time-NS: %d",
      kCreateStepsName, static_cast<int>(pos), static_cast<int>(seq - 1), static_cast<int>(seq),
      static_cast<int>(stats_detail::FixedU32(bytes, 12)),
      static_cast<int>(stats_detail::FixedU32(bytes, 16)));
}

// A record whose sequence number runs 2 to kMaxReportedGap ahead of its position: a line in the
// log, once for each size of the gap.
void ReportSeqGap(ScanState& scan, uint64_t pos, const uint8_t* bytes)
{
  const int64_t gap = ReportedGapOf(pos, bytes);
  if (gap == 0 || scan.gapReported[gap])
    return;
  scan.gapReported[gap] = true;
  LogSeqGap(pos, bytes);
}

// Whether the record at `bytes` opens a step: the first record read, one older than the record
// before it, or one of another step number or type than the open step (the last of `steps`).
bool OpensStep(const ScanState& scan, const StepList& steps, const uint8_t* bytes)
{
  return !scan.open || stats_detail::FixedTimeUs(bytes) < scan.prevTime ||
         stats_detail::FixedStepNo(bytes) != steps.back().stepNo ||
         stats_detail::FixedStepType(bytes) != steps.back().type;
}

// The start values of step `index` that the record r at pos (its bytes at `bytes`) opens, of
// clock `clock` (its variable part is the caller's to keep). `wideLock`: as for SetStepValue.
StepStatRecord ScannedStepStart(StepIndexData& d, const BuildState& b, const CDataRecord& r,
                                uint64_t pos, const uint8_t* bytes, uint64_t clock, size_t index,
                                std::mutex* wideLock = nullptr)
{
  const uint32_t validity = stats_detail::FixedValidity(bytes);
  StepStatRecord st;
  st.index = static_cast<uint32_t>(index);
  st.type = stats_detail::FixedStepType(bytes);
  st.capacity = r.GetCapacity();
  st.energy = r.GetEnergy();
  SetStepValue(d, st, StepVar::kStartTemperature, b.columns.Temperature(r), wideLock);
  st.startVoltage = r.GetVoltage();
  st.startCurrent = r.GetCurrent();
  SetStepValue(d, st, StepVar::kStartAcResistance, b.columns.AcResistance(r), wideLock);
  st.startClock = clock;
  st.startPos = static_cast<uint32_t>(pos);
  st.startSeq = stats_detail::FixedSeq(bytes);
  st.stepNo = stats_detail::FixedStepNo(bytes);
  st.validity = validity;
  st.startTime = stats_detail::FixedTimeUs(bytes);
  return st;
}

// The values that scanned step `step` takes from its last record p at pos (of time `time`):
// closed before a step that opens at a record of validity nextValidity (hasNext), with the
// largest voltage over its records. Its step-end entry and its medians are the caller's.
// `wideLock`: as for SetStepValue.
void CloseAtRecord(StepIndexData& d, const BuildState& b, size_t step, const CDataRecord& p,
                   uint64_t pos, uint64_t time, bool hasNext, uint32_t nextValidity,
                   double maxVoltage, std::mutex* wideLock = nullptr)
{
  StepStatRecord& st = d.steps[step];
  st.endPos = static_cast<uint32_t>(pos);
  st.endSeq = p.GetDfSerial();
  TakeEndValues(d, st, p, b.columns, wideLock);
  st.duration = time > st.startTime ? time - st.startTime : 0;
  if (hasNext)
    st.validity = nextValidity;
  if (b.auxCount > 0)
    PutAux(d, step, true, p);
  st.maxVoltage = maxVoltage;
}

// The end values that a scanned step takes from its step-end entry, where the file has one.
void TakeEndEntry(StepStatRecord& st, const VYK90::DfFixed9022& e)
{
  st.endSeq = e.DataSN;
  st.validity = 0;
  st.capacity = stats_detail::EntryF32(e, 4);
  st.energy = stats_detail::EntryF32(e, 5);
  st.endCurrent = stats_detail::EntryF32(e, 2);
  st.endVoltage = stats_detail::EntryF32(e, 3);
  const uint64_t t = stats_detail::EntryTimeUs(e);
  st.duration = t > st.startTime ? t - st.startTime : 0;
}

// The step-end entry numbered one below the step's last record's number gives the step's end
// values (st.endSeq: that record's number).
void TakeEndEntryOf(StepStatRecord& st, const stats_detail::StepEndsBySeq& ends)
{
  if (st.endSeq == 0)
    return;
  if (const std::optional<IndexRecord> entry = ends.Find(st.endSeq - 1))
    TakeEndEntry(st, entry->Fixed);
}

// What the older formats' auxiliary index takes of a record numbered seq of time timeUs after
// one numbered prevSeq: the numbers lost between them, and its time entry when the file has
// auxiliary records.
void AddAuxTimes(AuxIndex& aux, uint32_t prevSeq, uint32_t seq, uint64_t timeUs)
{
  for (uint32_t missing = prevSeq + 1; missing < seq && missing > prevSeq; ++missing) {
    aux.lostSeqs.push_back(missing);
    aux.timeEntries.push_back(AuxTimeEntry{1, missing, 0, 0});
  }
  if (aux.hasAuxRecords)
    aux.timeEntries.push_back(AuxTimeEntry{0, seq, static_cast<uint64_t>(0), timeUs});
}

// The record at pos, one of the open step (the last of d.steps): counted, and its values taken
// for the step's medians and largest voltage (and in the older formats for the auxiliary
// index); it becomes the record read last.
void TakeScannedRecord(StepIndexData& d, const BuildState& b, ScanState& scan, uint64_t pos,
                       const uint8_t* bytes)
{
  StepStatRecord& st = d.steps.back();
  ++st.recordCount;
  scan.medians.Add(bytes);
  const double v = stats_detail::FixedVoltage(bytes);
  if (std::fabs(v) > std::fabs(scan.maxVoltage))
    scan.maxVoltage = v;
  const uint64_t time = stats_detail::FixedTimeUs(bytes);
  if (b.format < VYK90::kQdrFormat9022 && pos > 0)
    AddAuxTimes(d.aux, stats_detail::FixedSeq(scan.prev.data()), stats_detail::FixedSeq(bytes),
                time);
  std::memcpy(scan.prev.data(), bytes, std::min<size_t>(scan.prev.size(), b.recordLength));
  scan.prevPos = pos;
  scan.prevTime = time;
}

// The scanning build counts the steps ahead before it reads them, so that the step list is made
// once at its size (a list grown step by step is copied over and over, into fresh pages each
// time); the count runs on up to kPlainWorkers threads, each a stretch of at least
// kRecordsPerCountWorker records read kCountWindow records at a time (a window small enough to be
// taken from the heap's free memory rather than from fresh pages).
constexpr size_t kRecordsPerCountWorker = size_t{1} << 15;
// The scanning build reads up to kMaxScanStretches stretches side by side, on up to kPlainWorkers
// threads taking turns.
constexpr uint64_t kMaxScanStretches = 32;
constexpr uint64_t kCountWindow = 1 << 10;
// Bytes of records in a stretch of the scan side by side at most.
constexpr uint64_t kStretchBytes = uint64_t{1} << 19;

// Whether `rec` opens a step after `before` (OpensStep's test, against the record before it).
bool OpensAfter(const uint8_t* before, const uint8_t* rec)
{
  return stats_detail::FixedTimeUs(rec) < stats_detail::FixedTimeUs(before) ||
         stats_detail::FixedStepNo(rec) != stats_detail::FixedStepNo(before) ||
         stats_detail::FixedStepType(rec) != stats_detail::FixedStepType(before);
}

// The records of begin .. end - 1 that open a step after the record before each (begin's own
// test against begin - 1 where that is after `from`; the record at `from` opens one).
uint64_t CountOpeningsIn(const RecordFile& file, uint64_t from, uint64_t begin, uint64_t end)
{
  const uint32_t length = file.RecordLength();
  const auto window = std::make_unique_for_overwrite<uint8_t[]>(kCountWindow * length);
  std::vector<uint8_t> before(length);  // the last record of the window before
  uint64_t count = begin == from ? 1 : 0;
  bool held = false;
  for (uint64_t at = begin > from ? begin - 1 : begin; at < end;) {
    const uint64_t got = file.ReadRecords(at, std::min(kCountWindow, end - at), window.get());
    if (got == 0)
      break;
    const uint8_t* prev = held ? before.data() : nullptr;
    const uint8_t* rec = window.get();
    for (uint64_t k = 0; k < got; ++k, rec += length) {
      if (prev && OpensAfter(prev, rec))
        ++count;
      prev = rec;
    }
    std::memcpy(before.data(), prev, length);
    held = true;
    at += got;
  }
  return count;
}

// The first record of stretch k of `parts` stretches of about equal length of the `records`
// records from `from` on (stretch `parts`: the end).
uint64_t StretchBegin(uint64_t from, uint64_t records, size_t parts, size_t k)
{
  return from + records * k / parts;
}

// The number of steps that open in each of `parts` stretches of the records from `from` to the
// end of the file (StretchBegin), counted on up to `threads` threads taking turns.
std::vector<uint64_t> CountOpeningsByStretch(const RecordFile& file, uint64_t from, size_t parts,
                                             size_t threads)
{
  const uint64_t records = file.RecordCount() > from ? file.RecordCount() - from : 0;
  std::vector<uint64_t> counts(parts);
  RunTakingTurns(parts, threads, [&](size_t k) {
    counts[k] = CountOpeningsIn(file, from, StretchBegin(from, records, parts, k),
                                StretchBegin(from, records, parts, k + 1));
  });
  return counts;
}

// The number of steps that the records from `from` to the end of the file open, counted by
// stretches side by side: a hint for the room of the step list (where the adapter reads other
// records than the file holds, only the room is wrong).
uint64_t CountStepOpenings(const RecordFile& file, uint64_t from)
{
  const uint64_t records = file.RecordCount() > from ? file.RecordCount() - from : 0;
  const size_t parts =
      PartsFor(static_cast<size_t>(records), kRecordsPerCountWorker, kPlainWorkers);
  uint64_t total = 0;
  for (const uint64_t c : CountOpeningsByStretch(file, from, parts, parts))
    total += c;
  return total;
}

// Room in d's step list, in its lists of a step's boundaries and, where it holds none yet, in its
// arena (parts of `varLength` bytes) for the steps that the records from `from` on open, counted
// first, when the file is long enough for the count to pay. The room's pages are made ready side
// by side: written one at a time by the scan, each would fault on its own.
void RoomForScannedSteps(StepIndexData& d, const RecordFile* file, uint64_t from,
                         uint32_t varLength)
{
  if (!file || file->RecordCount() < from + StepRoom::kMinSteps)
    return;
  const size_t count = static_cast<size_t>(CountStepOpenings(*file, from));
  if (count < StepRoom::kMinSteps)
    return;
  const size_t workers = PlainWorkers(count);
  ReserveAux(d, d.steps.size() + count + 1);
  ReserveReady(d.steps, d.steps.size() + count + 1, workers);
  ReserveReady(d.stepBoundaries, d.stepBoundaries.size() + count, workers);
  // Each step's first and last record become boundary records.
  d.boundaryPositions.Reserve(2 * count);
  if (count <= UINT32_MAX)
    d.arena.Reserve(static_cast<uint32_t>(count), varLength, workers);
}

}  // namespace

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
// Threads: any; every call takes the lock, under which alone the room (d's step list, the lists
// beside it, its arena) changes, and then while no stretch writes into it.
class StretchPlaces {
public:
  // The first step of a stretch and where the variable part of that step goes (null: none kept).
  struct Place {
    size_t first = 0;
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

  // Stretch k, of `records` records, opens `opens` steps.
  void Counted(size_t k, size_t opens, uint64_t records)
  {
    std::unique_lock hold(m_lock);
    m_opens[k] = opens;
    m_counted[k] = 1;
    ++m_countedStretches;
    m_countedOpens += opens;
    m_countedRecords += records;
    Advance();
  }

  // Waits until stretch k has its place; false once the pass failed.
  bool WaitPlaced(size_t k, Place& at)
  {
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || m_next > k; });
    at = m_places[k];
    return !m_failed;
  }

  // Stretch k wrote its steps.
  void Done(size_t k)
  {
    std::unique_lock hold(m_lock);
    m_done[k] = 1;
    Advance();
  }

  // The pass failed: every stretch waiting goes on (and writes nothing).
  void Fail()
  {
    std::unique_lock hold(m_lock);
    m_failed = true;
    m_changed.notify_all();
  }

  // After the pass (all stretches placed): the room cut to the steps written; each stretch's
  // first step, then the end.
  std::vector<size_t> Finish()
  {
    std::vector<size_t> firsts;
    for (const Place& p : m_places)
      firsts.push_back(p.first);
    firsts.push_back(m_firstStep + m_placed);
    m_d.steps.resize(m_firstStep + m_placed);
    m_d.stepBoundaries.resize(m_firstBoundary + m_placed);
    if (!m_blocks.empty())
      m_d.arena.CutUnwritten(m_blocks.back().firstSlot,
                             static_cast<uint32_t>(m_firstStep + m_placed - m_blocks.back().step));
    return firsts;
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
      const size_t need = m_placed + m_opens[m_next];
      if (need > m_room) {
        // The stretches before are to be written before the room moves.
        if (std::find(m_done.begin(), m_done.begin() + static_cast<ptrdiff_t>(m_next), 0) !=
                m_done.begin() + static_cast<ptrdiff_t>(m_next) ||
            !Grow(Foretold(need)))
          break;
      }
      Place& p = m_places[m_next];
      p.first = m_firstStep + m_placed;
      p.boundary = m_firstBoundary + m_placed;
      if (!m_blocks.empty() && m_opens[m_next] > 0) {
        p.firstSlot =
            m_blocks.back().firstSlot + static_cast<uint32_t>(p.first - m_blocks.back().step);
        p.parts = m_d.arena.Writable(p.firstSlot);
        p.slotLength = m_d.arena.SlotLength();
      }
      m_placed = need;
      ++m_next;
    }
    if (m_next != before)
      m_changed.notify_all();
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
        // Only the steps placed are carried over when the list moves.
        const UnwrittenElements unwritten;
        m_d.steps.resize(m_firstStep + m_placed);
        m_d.steps.reserve(m_firstStep + steps + 1);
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
  std::vector<size_t> m_opens;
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
  bool m_failed = false;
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
};

// The log's lines of the gaps that the stretches met (in the stretches' order), as one scan of
// them all writes them: each size once, at its first record, in the records' order.
void LogGapsMet(const std::vector<SeqGapsMet>& met)
{
  std::vector<const SeqGapsMet::First*> lines;
  for (size_t gap = 0; gap < ScanState::kMaxReportedGap + 1; ++gap) {
    for (const SeqGapsMet& m : met) {
      if (m.first[gap].pos != SeqGapsMet::kNotMet) {
        lines.push_back(&m.first[gap]);
        break;
      }
    }
  }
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
  double maxVoltage = 0;  // the largest in magnitude, the earliest of equal magnitudes
  uint64_t opening = kNoOpening;  // where the stretch's first step opens
  uint32_t openingValidity = 0;   // of that record
  std::vector<uint8_t> beforeOpening;  // the record before it, where that is in the stretch
  std::vector<uint8_t> last;           // the stretch's last record
  // The records' capacities and voltages (MedianBuffer::ValuesOf), for the medians of that step.
  std::vector<std::pair<float, float>> values;
};

// The scan of one stretch of the records, read side by side with the others. The stretch is read
// once, whole, into its thread's buffer; its step openings are counted there, and once the
// stretches before it are counted (StretchPlaces) the steps that open in it are read from the
// buffer and written into the room kept for them. It takes of each step what the scan of one
// thread takes (OpenScannedStep, TakeScannedRecord, CloseScannedStep); what depends on the
// steps before the stretch, it takes as if none came before: the preceding sums from no
// direction, and the boundary records into a list of its own (Boundaries) from none kept; the
// caller takes both again in step order where they differ (FinishScannedSteps). The records
// before the stretch's first step belong to the step open at the end of the stretches before: the
// count keeps what they give that step (Lead), and the caller closes that step from the leads of
// the stretches after its own (CloseAcross), so that no record is read twice.
// Threads: one per stretch. It writes only its own steps' records, boundaries, auxiliary slots
// and variable parts (values kept whole under the shared lock, SetStepValue); the file, the
// build state and the column table are only read.
class StretchScan {
public:
  struct Shared {
    StepIndexData& d;
    const BuildState& b;
    std::shared_ptr<const RecordFile> file;
    uint64_t from;  // the first record scanned: it opens a step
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

  // Reads, counts and scans the stretch into `buffer` (room for the stretch's records and the one
  // before it); false where a read failed or the pass failed.
  bool Run(uint8_t* buffer)
  {
    const RecordFile& file = *m_s.file;
    const uint32_t length = file.RecordLength();
    // The record before the stretch tells whether its first record opens a step.
    const uint64_t first = m_begin > m_s.from ? m_begin - 1 : m_begin;
    if (file.ReadRecords(first, m_end - first, buffer) != m_end - first)
      return false;
    const RecordRun run{buffer, first, length};
    m_steps = Count(run);
    if (m_s.shown)
      m_s.shown->Add(m_end - m_begin);
    m_s.places.Counted(m_k, m_steps, m_end - m_begin);
    if (m_steps > 0) {
      StretchPlaces::Place at;
      if (!m_s.places.WaitPlaced(m_k, at))
        return false;
      m_place = at;
      Scan(run);
    }
    m_s.places.Done(m_k);
    return true;
  }

  // Closes the stretch's last step where it is still open at the stretch's end, from the leads of
  // the stretches after it (`after`, in order; all of the pass's after this one). For the caller,
  // once every stretch was read.
  void CloseAcross(std::span<const std::unique_ptr<StretchScan>> after)
  {
    if (!m_open)
      return;
    const uint8_t* closing = m_lead.last.data();
    uint64_t lastPos = m_end - 1;
    for (const std::unique_ptr<StretchScan>& next : after) {
      const StretchLead& lead = next->Lead();
      m_s.d.steps[m_step].recordCount += static_cast<uint32_t>(lead.records);
      m_medians.AddValues(lead.values);
      if (std::fabs(lead.maxVoltage) > std::fabs(m_maxVoltage))
        m_maxVoltage = lead.maxVoltage;
      if (lead.opening != StretchLead::kNoOpening) {
        if (lead.records > 0)
          closing = lead.beforeOpening.data();
        Close(lead.opening - 1, closing, true, lead.openingValidity, nullptr);
        return;
      }
      closing = lead.last.data();
      lastPos = next->m_end - 1;
    }
    Close(lastPos, closing, false, 0, nullptr);
  }

  const StretchLead& Lead() const { return m_lead; }
  const SeqGapsMet& Gaps() const { return m_gaps; }
  // The direction state of the preceding sums after the stretch's last step.
  int Direction() const { return m_direction; }
  // The boundary records of the stretch's steps, kept as if none came before, and the sequence
  // numbers of the first and the last of them.
  const PositionList& Boundaries() const { return m_boundaries; }
  uint32_t FirstBoundarySeq() const { return m_firstBoundarySeq; }
  uint32_t LastBoundarySeq() const { return m_lastBoundarySeq; }
  // The sequence number of the last record of step i of the stretch (a step-end entry gave the
  // step the number below it).
  uint32_t LastRecordSeq(size_t i) const
  {
    const uint32_t seq = m_s.d.steps[i].endSeq;
    return m_tookEntry[i - m_place.first] ? seq + 1 : seq;
  }

private:
  // The step openings of the stretch in `run`, and its lead: the records before the first one,
  // with their sequence gaps noted.
  size_t Count(const RecordRun& run)
  {
    const uint32_t length = static_cast<uint32_t>(run.length);
    const uint8_t* prev = m_begin > m_s.from ? run.At(m_begin - 1) : nullptr;
    size_t opens = 0;
    for (uint64_t pos = m_begin; pos < m_end; ++pos) {
      const uint8_t* rec = run.At(pos);
      if (!prev || OpensAfter(prev, rec)) {
        if (opens++ == 0) {
          m_lead.opening = pos;
          m_lead.openingValidity = stats_detail::FixedValidity(rec);
          if (pos > m_begin)
            m_lead.beforeOpening.assign(prev, prev + length);
        }
      } else if (opens == 0) {
        ++m_lead.records;
        m_lead.values.push_back(MedianBuffer::ValuesOf(rec));
        const double v = stats_detail::FixedVoltage(rec);
        if (std::fabs(v) > std::fabs(m_lead.maxVoltage))
          m_lead.maxVoltage = v;
        m_gaps.Note(pos, rec);
      }
      prev = rec;
    }
    m_lead.last.assign(run.At(m_end - 1), run.At(m_end - 1) + length);
    return opens;
  }

  // Reads the steps that open in the stretch from `run`, which holds all of its records; the last
  // is closed at the file's end, or left open for CloseAcross.
  void Scan(const RecordRun& run)
  {
    platform::MakePagesReady(&m_s.d.steps[m_place.first], m_steps * sizeof(StepStatRecord));
    platform::MakePagesReady(&m_s.d.stepBoundaries[m_place.boundary],
                             m_steps * sizeof(StepBoundary));
    if (m_place.parts)
      platform::MakePagesReady(m_place.parts, m_steps * m_place.slotLength);
    const uint8_t* prev = m_begin > m_s.from ? run.At(m_begin - 1) : nullptr;
    for (uint64_t pos = m_begin; pos < m_end; ++pos) {
      const uint8_t* rec = run.At(pos);
      if (!prev || OpensAfter(prev, rec)) {
        if (m_open)
          Close(pos - 1, prev, true, stats_detail::FixedValidity(rec), &run);
        Open(pos, rec);
      }
      if (m_open)
        Take(pos, rec);
      prev = rec;
    }
    if (m_open && m_end == m_s.file->RecordCount()) {
      Close(m_end - 1, prev, false, 0, &run);
    } else if (m_open) {
      // The step runs on into the stretches after: its records here are kept for its medians.
      const StepStatRecord& st = m_s.d.steps[m_step];
      m_medians.Start(st);
      for (uint64_t p = st.startPos; p < m_end; ++p)
        m_medians.Add(run.At(p));
    }
  }

  uint8_t* PartOf(size_t step) const
  {
    return m_place.parts + (step - m_place.first) * m_place.slotLength;
  }

  // Opens the next step of the stretch at the record at pos.
  void Open(uint64_t pos, const uint8_t* bytes)
  {
    StepIndexData& d = m_s.d;
    const BuildState& b = m_s.b;
    m_step = m_place.first + m_opened++;
    d.stepBoundaries[m_place.boundary + (m_step - m_place.first)] = StepBoundary{stats_detail::FixedValidity(bytes), stats_detail::FixedStepNo(bytes)};
    Record().Assign(bytes, b.recordLength, b.layout, static_cast<int32_t>(b.auxCount));
    const CDataRecord& r = m_record->Rec();
    const uint64_t clock = static_cast<uint64_t>(b.columns.RealTime(r));
    StepStatRecord st = ScannedStepStart(d, b, r, pos, bytes, clock, m_step, &m_s.wideLock);
    if (m_place.parts) {
      // As the arena keeps a part: cut to its slots' length or padded with zeros.
      uint8_t* slot = PartOf(m_step);
      const uint32_t n = std::min(b.StoredVarLength(), m_place.slotLength);
      std::memcpy(slot, bytes + VYK90::kMinRecordLength, n);
      std::memset(slot + n, 0, m_place.slotLength - n);
      st.varSlot = m_place.firstSlot + static_cast<uint32_t>(m_step - m_place.first);
    }
    ApplyPreceding(m_step > m_place.first ? &d.steps[m_step - 1] : nullptr, st, m_direction);
    d.steps[m_step] = st;
    AddBoundary(st.startPos, st.startSeq);
    if (b.auxCount > 0)
      PutAux(d, m_step, false, r);
    m_open = true;
    m_maxVoltage = 0;
  }

  // The record at pos, one of the open step.
  void Take(uint64_t pos, const uint8_t* bytes)
  {
    ++m_s.d.steps[m_step].recordCount;
    const double v = stats_detail::FixedVoltage(bytes);
    if (std::fabs(v) > std::fabs(m_maxVoltage))
      m_maxVoltage = v;
    m_gaps.Note(pos, bytes);
  }

  // Closes the open step at its last record, at pos (its bytes); `run`: the stretch's records,
  // which hold all of the step's (null where the step runs on past the stretch: its medians are
  // taken from m_medians).
  void Close(uint64_t pos, const uint8_t* bytes, bool hasNext, uint32_t nextValidity,
             const RecordRun* run)
  {
    const BuildState& b = m_s.b;
    Record().Assign(bytes, b.recordLength, b.layout, static_cast<int32_t>(b.auxCount));
    CloseAtRecord(m_s.d, b, m_step, m_record->Rec(), pos, stats_detail::FixedTimeUs(bytes), hasNext,
                  nextValidity, m_maxVoltage, &m_s.wideLock);
    StepStatRecord& st = m_s.d.steps[m_step];
    const uint32_t lastSeq = st.endSeq;
    TakeEndEntryOf(st, m_s.ends);
    m_tookEntry.push_back(st.endSeq != lastSeq);
    AddBoundary(st.endPos, lastSeq);
    if (run)
      FinishMedians(st, *run);
    else
      FinishMedians(st, m_medians, m_cursor);
    m_open = false;
  }

  // Keeps the record at `position` (sequence number seq) as a boundary record unless the list
  // reaches seq (as the build's AddBoundary does).
  void AddBoundary(uint32_t position, uint32_t seq)
  {
    if (!m_s.b.KeepsBoundaries() || (!m_boundaries.empty() && m_lastBoundarySeq >= seq))
      return;
    if (m_boundaries.empty())
      m_firstBoundarySeq = seq;
    m_boundaries.push_back(position);
    m_lastBoundarySeq = seq;
  }

  stats_detail::RecordCopy& Record()
  {
    if (!m_record)
      m_record = std::make_unique<stats_detail::RecordCopy>();
    return *m_record;
  }

  const Shared& m_s;
  size_t m_k;
  uint64_t m_begin;
  uint64_t m_end;
  size_t m_steps = 0;              // the steps that open in it
  StretchPlaces::Place m_place;  // where they are written
  size_t m_opened = 0;
  size_t m_step = 0;  // the step opened last
  bool m_open = false;
  double m_maxVoltage = 0;
  int m_direction = 0;  // of the preceding sums, from none before the stretch
  StretchLead m_lead;
  PositionList m_boundaries;
  uint32_t m_firstBoundarySeq = 0;
  uint32_t m_lastBoundarySeq = 0;
  std::vector<bool> m_tookEntry;  // per step of the stretch: whether a step-end entry was taken
  // The records of the step that runs on past the stretch, for its medians; the cursor, for one
  // too long for the buffer.
  MedianBuffer m_medians;
  RecordCursor m_cursor;
  std::unique_ptr<stats_detail::RecordCopy> m_record;  // made at the stretch's first step
  SeqGapsMet m_gaps;
};

}  // namespace stats_detail

namespace {

}  // namespace

void CDataStatistics::CompactArena(bool sectionsReread)
{
  // Only the variable parts still named are carried over, so that rebuilds do not pile up.
  VarPartArena fresh;
  auto move = [&](uint32_t& slot) {
    const std::span<const uint8_t> bytes = m_work.arena.Span(slot);
    slot = fresh.Add(bytes.data(), static_cast<uint32_t>(bytes.size()));
  };
  for (StepStatRecord& st : m_work.steps)
    move(st.varSlot);
  if (sectionsReread) {
    m_work.openCircuit.clear();
    m_work.stepEnds.clear();
  }
  for (IndexRecord& r : m_work.openCircuit)
    move(r.varSlot);
  for (IndexRecord& r : m_work.stepEnds)
    move(r.varSlot);
  m_work.arena = std::move(fresh);
}

void CDataStatistics::ShowProgress(uint64_t position)
{
  if (m_progress)
    m_progress->Set(position, m_cursor.RecordCount());
}

int CDataStatistics::CreateStepsInner()
{
  CAutoLock<TARVOX::CCriticalSection> guard(m_lock);
  ShowProgress(0);
  m_work.built = false;
  // A growing file may have lost further records since the last build.
  m_lostRead = false;
  m_work.boundaryPositions.clear();
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  BuildState b;
  if (!a || !ReadStepSources(b))
    return 0;
  IncrementalStart(m_work, b);
  CompactArena(b.HasSections());
  // The steps the fast build adds start here, after this direction state.
  const size_t fastFirst = m_work.steps.size();
  const int fastDirection = b.direction;
  if (b.HasSections())
    FastBuild(b);
  // The scanning build makes the fast build's last step again and reads on from there.
  IncrementalStart(m_work, b);
  // The open-circuit records are guessed from a step's number, type, first record and start
  // values, which the steps placed so far hold for good: the later stages fill their other values
  // or add steps. The step-end records are guessed from its end values too, which the pass over
  // the fast build's steps takes.
  const size_t fastEnd = m_work.steps.size();
  CompactHead(m_work.steps, fastEnd, StepRecordList::Kind::kOpening, m_work.openCircuit,
              m_work.openCircuitHead);
  if (!a->SeekMain(0) || !a->IsMainValid() || !StandsOnRecord(*a))
    return 0;
  FinishFastSteps(b, fastFirst, fastEnd, fastDirection);
  CompactHead(m_work.steps, fastEnd, StepRecordList::Kind::kClosing, m_work.stepEnds,
              m_work.stepEndsHead, &b.endsHeadRising);
  ScanSteps(b);
  return CompleteSteps(b);
}

bool CDataStatistics::ReadStepSources(BuildState& b)
{
  IQdrFile* reader = Reader();
  if (!reader)
    return false;
  b.format = Format();
  reader->GetHead();
  m_work.lostCount = reader->GetLostRecordCount();
  m_lostRead = true;
  if (b.format == VYK90::kQdrFormat9022)
    b.auxCount = std::min<uint32_t>(reader->GetVarInfoCount(), 65535);
  if (m_work.auxCount != b.auxCount)
    m_work.stepAux.clear();
  m_work.auxCount = b.auxCount;
  reader->GetVarInfo(b.layout);
  b.columns = StepColumns(b.layout);
  b.recordLength = reader->GetRecordLength();
  b.varLength = reader->GetVarPartLength();
  reader->GetStepsInfo(b.programs);
  {
    std::vector<VYK90::TestInfo> tests;
    std::string error;
    reader->GetTestInfo(tests, error);
  }
  if (VYK90::IsKnownQdrFormat(b.format))
    ReadDeviceLists(*reader, m_work, b.log);
  return true;
}

void CDataStatistics::FastBuild(BuildState& b)
{
  IQdrFile& reader = *Reader();
  m_work.openCircuit.clear();
  m_work.stepEnds.clear();
  VYK90::ChlPos first;
  const bool gotSections =
      reader.GetStepSections(m_work.openCircuit, m_work.stepEnds, m_work.arena);
  const bool gotFirst = reader.ReadFirstRecord(first);
  if (!gotSections || !gotFirst)
    return;
  // A first build's step list is made while the lists are checked, when its steps will be
  // placed from the first on (AppendPlainSteps takes it).
  StepRoom stepRoom;
  if (m_work.steps.empty() && b.hint == m_work.lostCount)
    stepRoom.Start(std::min(m_work.openCircuit.size(), m_work.stepEnds.size()));
  if (!SectionsUsable(m_work, b.programs))
    m_work.openCircuit.clear();
  if (!CheckOpenEndStep())
    return;
  const size_t count = std::min(m_work.openCircuit.size(), m_work.stepEnds.size());
  // The pages are made ready by those who fill them (AppendPlainSteps), or when written.
  if (!stepRoom.Started()) {
    m_work.steps.reserve(count + 1);
    platform::AdviseLargePages(m_work.steps.data(),
                               m_work.steps.capacity() * sizeof(StepStatRecord));
  }
  // Each step's first and last record become boundary records.
  if (count > m_work.steps.size())
    m_work.boundaryPositions.Reserve(2 * (count - m_work.steps.size()) + 2);
  SectionSteps in =
      SectionStepsOf(reader, m_work, first.Fixed.DataSN, b.hint, m_cursor.RecordCount());
  PlaceSectionSteps(m_work, m_cursor, b, in, count, stepRoom);
}

void CDataStatistics::FinishFastSteps(BuildState& b, size_t first, size_t end, int direction)
{
  const HeldRecords held =
      HeldFromStart(*m_cache->Adapter(), m_cache->FileAdapter(), b.recordLength);
  // The auxiliary values get their room once: for the steps the open-circuit entries name and
  // the one after them that the scan may open, so that its last steps do not move the list.
  const size_t entries = m_work.openCircuitHead.size() + m_work.openCircuit.size();
  ReserveAux(m_work, std::max(end + 1, entries) + 1);
  FastStepPass pass(m_work, b, m_cache->GetRecordFile(), first, end, held.run, held.count,
                    m_progress);
  pass.Start();
  StepOrderSums sums(pass, first, direction);
  for (size_t i = first; i < end; ++i) {
    sums.Enter(i);
    if (pass.WaitFinished(i)) {
      const FastStepFound& found = pass.Found(i);
      if (b.KeepsBoundaries())
        AddBoundary(found.startPos, found.startSeq);
      sums.Take(m_work.steps, i, found.direction);
      if (b.KeepsBoundaries())
        AddBoundary(found.endPos, found.endSeq);
      continue;
    }
    sums.TakeFrom(i);
    if (ReadFastStep(b, i, sums.Direction(), pass.WideLock()))
      m_work.steps[i].varSlot = pass.PutPart(i, b.record->Var());
  }
  pass.SettleParts();
}

bool CDataStatistics::ReadFastStep(BuildState& b, size_t i, int& direction, std::mutex* wideLock)
{
  StepStatRecord& st = m_work.steps[i];
  if (const uint8_t* bytes = m_cursor.At(st.startPos)) {
    if (b.KeepsBoundaries())
      AddBoundary(st.startPos, stats_detail::FixedSeq(bytes));
    if (b.auxCount > 0)
      PutAux(m_work, st.index, false, AssignRecord(b, bytes));
  }
  const uint8_t* bytes = m_cursor.At(st.endPos);
  const bool lastRead = bytes != nullptr;
  if (lastRead) {
    const CDataRecord& r = AssignRecord(b, bytes);
    TakeEndValues(m_work, st, r, b.columns, wideLock);
    if (b.auxCount > 0)
      PutAux(m_work, i, true, r);
    ApplyPreceding(i > 0 ? &m_work.steps[i - 1] : nullptr, st, direction);
    if (b.KeepsBoundaries())
      AddBoundary(st.endPos, stats_detail::FixedSeq(bytes));
  }
  MedianBuffer unread;
  unread.Overflow();
  FinishMedians(st, unread, m_cursor);
  return lastRead;
}

void CDataStatistics::ScanSteps(BuildState& b)
{
  const uint64_t resume = m_work.steps.empty() ? 0 : uint64_t{m_work.steps.back().endPos} + 1;
  if (ScanStepsSideBySide(b, resume))
    return;
  CDataAdapter& a = *m_cache->Adapter();
  // The per-record calls go straight to the file adapter (a final class) when the cache has one.
  CDataAdapterFile* const file = m_cache->FileAdapter();
  ScanState scan(m_work.stepEndsHead, b.endsHeadRising, m_work.stepEnds, b.recordLength);
  if (file)
    RoomForScannedSteps(m_work, m_cache->GetRecordFile().get(), resume, b.StoredVarLength());
  for (bool ok = a.SeekMain(resume); ok; ok = file ? file->NextMain() : a.NextMain()) {
    uint64_t pos = 0;
    const uint8_t* bytes = nullptr;
    if (!(file ? file->GetPosition(pos, bytes) : a.GetPosition(pos, bytes)) || !bytes)
      break;
    if (pos % kProgressRecords == 0)
      ShowProgress(pos);
    ReportSeqGap(scan, pos, bytes);
    if (OpensStep(scan, m_work.steps, bytes))
      OpenScannedStep(b, scan, pos, bytes);
    TakeScannedRecord(m_work, b, scan, pos, bytes);
  }
  if (scan.open)
    CloseScannedStep(b, scan, false, 0);
}

bool CDataStatistics::ScanStepsSideBySide(BuildState& b, uint64_t resume)
{
  using stats_detail::SeqGapsMet;
  using stats_detail::StretchPlaces;
  using stats_detail::StretchScan;
  CDataAdapterFile* const adapter = m_cache->FileAdapter();
  const std::shared_ptr<const RecordFile> file = m_cache->GetRecordFile();
  // The stretches are read from the record file, which must hold the records the adapter reads,
  // of the length the build reads them at; the older formats' auxiliary index is taken in the
  // records' order, on one thread.
  if (!adapter || !file || file->RecordCount() != adapter->GetRecordCount() ||
      file->RecordLength() != b.recordLength || b.recordLength < VYK90::kMinRecordLength ||
      b.format < VYK90::kQdrFormat9022 || resume >= file->RecordCount())
    return false;
  const uint64_t records = file->RecordCount() - resume;
  const uint64_t shares = std::min<uint64_t>(records / m_scanStretch, kMaxScanStretches);
  const size_t threads = PartsFor(static_cast<size_t>(shares), 1, kPlainWorkers);
  if (shares < 2 || threads < 2)
    return false;
  // Each stretch is read whole into its thread's buffer, small enough to stay in the processor's
  // cache while its steps are read there; several stretches a thread, so that a thread held up
  // leaves its further ones to the others.
  const uint64_t stretch =
      std::min(records / shares, std::max<uint64_t>(1, kStretchBytes / b.recordLength));
  const size_t parts = static_cast<size_t>((records + stretch - 1) / stretch);
  ShowProgress(resume);
  std::mutex wideLock;
  const stats_detail::StepEndsBySeq ends(m_work.stepEndsHead, b.endsHeadRising, m_work.stepEnds);
  StretchPlaces places(m_work, b, parts, records);
  const StretchScan::Shared shared{m_work, b, file, resume, places, ends, wideLock, m_progress};
  std::vector<std::unique_ptr<StretchScan>> scans;
  scans.reserve(parts);
  for (size_t k = 0; k < parts; ++k)
    scans.push_back(std::make_unique<StretchScan>(
        shared, k, resume + k * stretch, std::min(resume + (k + 1) * stretch, resume + records)));
  // Each thread takes the next stretch not yet taken, so that the stretches are counted in order.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> faults(threads);
  auto read = [&](size_t t) {
    try {
      const auto buffer =
          std::make_unique_for_overwrite<uint8_t[]>((stretch + 1) * b.recordLength);
      for (size_t k = next.fetch_add(1); k < parts && !failed; k = next.fetch_add(1)) {
        if (!scans[k]->Run(buffer.get())) {
          failed = true;  // a read failed: the sequential scan reads the file
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      failed = true;  // no memory for the buffer or a stretch's lists: as for a failed read
    } catch (...) {
      failed = true;
      faults[t] = std::current_exception();
    }
    if (failed)
      places.Fail();
  };
  {
    std::vector<std::jthread> readers;
    for (size_t t = 1; t < threads; ++t) {
      try {
        readers.emplace_back(read, t);
      } catch (const std::system_error&) {
        break;  // the threads started read the stretches
      }
    }
    // The room is made once each thread has counted its first stretch.
    places.SetSample(readers.size() + 1);
    read(0);
  }  // the readers are joined here
  if (failed) {
    places.Drop();
    for (const std::exception_ptr& fault : faults)
      if (fault)
        std::rethrow_exception(fault);
    return false;
  }
  const std::vector<size_t> firsts = places.Finish();
  for (size_t k = 0; k < parts; ++k)
    scans[k]->CloseAcross(std::span(scans).subspan(k + 1));
  std::vector<SeqGapsMet> gaps;
  for (size_t k = 0; k < parts; ++k) {
    gaps.push_back(scans[k]->Gaps());
    FinishScannedSteps(b, *scans[k], firsts[k], firsts[k + 1]);
  }
  LogGapsMet(gaps);
  return true;
}

void CDataStatistics::FinishScannedSteps(BuildState& b, const stats_detail::StretchScan& scan,
                                         size_t first, size_t end)
{
  StepList& steps = m_work.steps;
  // The sums are taken again until they and the direction state come out as the stretch's.
  int own = 0;  // the stretch's direction state after step i
  for (size_t i = first; i < end; ++i) {
    StepStatRecord& st = steps[i];
    const double capacity = st.precedingCapacity;
    const double energy = st.precedingEnergy;
    StepStatRecord alone;  // the direction state's change alone
    alone.type = st.type;
    ApplyPreceding(i > first ? &alone : nullptr, alone, own);
    ApplyPreceding(i > 0 ? &steps[i - 1] : nullptr, st, b.direction);
    if (SameBits(st.precedingCapacity, capacity) && SameBits(st.precedingEnergy, energy) &&
        b.direction == own) {
      b.direction = scan.Direction();
      break;
    }
  }
  if (!b.KeepsBoundaries() || first == end)
    return;
  // The stretch's boundary records stand as they are when the first is above those kept before
  // (each one kept is above all before it); else they are kept again.
  if (m_work.boundaryPositions.empty() || scan.FirstBoundarySeq() > m_lastBoundarySeq) {
    m_work.boundaryPositions.Append(scan.Boundaries());
    m_lastBoundarySeq = scan.LastBoundarySeq();
    return;
  }
  for (size_t i = first; i < end; ++i) {
    AddBoundary(steps[i].startPos, steps[i].startSeq);
    AddBoundary(steps[i].endPos, scan.LastRecordSeq(i));
  }
}

void CDataStatistics::OpenScannedStep(BuildState& b, ScanState& scan, uint64_t pos,
                                      const uint8_t* bytes)
{
  const uint32_t validity = stats_detail::FixedValidity(bytes);
  m_work.stepBoundaries.push_back({validity, stats_detail::FixedStepNo(bytes)});
  const CDataRecord& r = AssignRecord(b, bytes);
  const uint64_t clock = static_cast<uint64_t>(b.columns.RealTime(r));
  if (scan.open)
    CloseScannedStep(b, scan, true, validity);
  StepStatRecord st = ScannedStepStart(m_work, b, r, pos, bytes, clock, m_work.steps.size());
  if (const uint32_t stored = b.StoredVarLength())
    st.varSlot = m_work.arena.Add(bytes + VYK90::kMinRecordLength, stored);
  if (b.KeepsBoundaries())
    AddBoundary(st.startPos, st.startSeq);
  if (b.auxCount > 0)
    PutAux(m_work, st.index, false, r);
  ApplyPreceding(m_work.steps.empty() ? nullptr : &m_work.steps.back(), st, b.direction);
  scan.medians.Start(st);
  m_work.steps.push_back(std::move(st));
  scan.open = true;
  scan.maxVoltage = 0;
}

void CDataStatistics::CloseScannedStep(BuildState& b, ScanState& scan, bool hasNext,
                                       uint32_t nextValidity)
{
  const size_t step = m_work.steps.size() - 1;
  StepStatRecord& st = m_work.steps[step];
  scan.prevRecord->Assign(scan.prev.data(), b.recordLength, b.layout,
                          static_cast<int32_t>(b.auxCount));
  const CDataRecord& p = scan.prevRecord->Rec();
  CloseAtRecord(m_work, b, step, p, scan.prevPos, scan.prevTime, hasNext, nextValidity,
                scan.maxVoltage);
  TakeEndEntryOf(st, scan.ends);
  if (b.KeepsBoundaries())
    AddBoundary(static_cast<uint32_t>(scan.prevPos), p.GetDfSerial());
  FinishMedians(st, scan.medians, m_cursor);
}

int CDataStatistics::CompleteSteps(const BuildState& b)
{
  m_work.built = true;
  m_work.boundaryPositions.ShrinkToFit();
  if (m_work.steps.empty())
    return 0;
  m_work.stepAux.resize(m_work.steps.size() * kStepAuxKinds * b.auxCount);
  if (!m_work.stepWideValues.empty())
    m_work.stepWideValues.resize(m_work.steps.size() * kStepVarKinds);
  // The compact open-circuit and step-end lists are made meanwhile: nothing below changes what
  // they are made of.
  StartMakingLists();
  if (VYK90::IsKnownQdrFormat(b.format))
    BuildEvents(b.log, b.format);
  return 1;
}

void CDataStatistics::BuildEvents(const std::vector<DeviceLogRecord>& log, uint16_t format)
{
  m_work.events.clear();
  m_work.eventByRecordNo.clear();
  m_work.eventRecords.clear();
  if (m_work.steps.empty())
    return;
  const uint32_t lastEnd = m_work.steps.back().endSeq;
  for (const DeviceLogRecord& rec : log) {
    if (rec.LogKind != DeviceLogRecord::kHardwareLog || rec.RecordNo > lastEnd)
      continue;
    StepLogEvent ev;
    ev.kind = DeviceLogRecord::kHardwareLog;
    ev.formatCode = format;
    ev.eventIndex = static_cast<uint32_t>(m_work.events.size());
    const bool zero = rec.RecordNo == 0;
    ev.recordNo = zero ? 1 : rec.RecordNo;
    ev.logTimeUs = rec.LogTimeUs;
    if (!zero) {
      unsigned pos = 0;
      FindPosFromSeq(rec.RecordNo, &pos, 0);
      ev.position = pos;
    }
    ev.eventCode = rec.EventCode;
    m_work.eventRecords.emplace(ev.eventIndex, rec);
    m_work.events.push_back(ev);
  }
  // The log arrives sorted by time; keep the list so and number it in that order.
  std::stable_sort(
      m_work.events.begin(), m_work.events.end(),
      [](const StepLogEvent& x, const StepLogEvent& y) { return x.logTimeUs < y.logTimeUs; });
  for (const StepLogEvent& ev : m_work.events)
    m_work.eventByRecordNo[ev.recordNo] = ev.eventIndex;
  // Every step's events are attached anew, so that no step keeps a run of an older list. Only
  // an older list gave steps a class, and then every step its run's end: without one, the steps
  // past the last event are left as they are.
  const bool classesGiven = !m_work.stepEventEnds.empty();
  m_work.stepEventEnds.clear();
  StepList& steps = m_work.steps;
  if (m_work.events.empty()) {
    if (classesGiven)
      for (StepStatRecord& st : steps)
        st.eventClass = 0;
    return;
  }
  m_work.stepEventEnds.reserve(steps.size());
  size_t c = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (c == m_work.events.size() && !classesGiven) {
      m_work.stepEventEnds.resize(steps.size(), static_cast<uint32_t>(c));
      break;
    }
    StepStatRecord& st = steps[i];
    st.eventClass = 0;
    const size_t began = c;
    while (c < m_work.events.size() && m_work.events[c].recordNo <= st.endSeq)
      ++c;
    m_work.stepEventEnds.push_back(static_cast<uint32_t>(c));
    if (c > began)
      st.eventClass =
          static_cast<uint8_t>(ClassifyCode(static_cast<int32_t>(m_work.events[began].eventCode)));
  }
}

bool CDataStatistics::CheckOpenEndStep()
{
  // The log's line for each finding of the lining up, in the finding's order.
  static constexpr const char* kFindingLines[] = {
      "%s:工步开路或者结路信息为空",
      "%s:工步开路信息为空",
      "%s:工步开路信息为空或者开路信息和结路信息条目数不一致,需要经过处理",
      "%s:开路信息和结路信息不匹配1",
      "%s:开路信息和结路信息不匹配2",
      "%s:结路信息的序号比开路信息的小(1)",
      "%s:结路信息的序号比开路信息的小(2)",
  };
  static_assert(std::size(kFindingLines) ==
                static_cast<size_t>(LineUpFinding::kEndBelowOpenLate) + 1);
  const char* op = "CDataStatistics::checkOpenEndStep";
  IQdrFile* reader = Reader();
  uint32_t deviceCount = 0;
  if (reader && reader->GetHead())
    std::memcpy(&deviceCount, reader->GetHead() + 322, 4);
  std::vector<LineUpFinding> findings;
  const bool lined = LineUpOpenAndEnd(m_work.openCircuit, m_work.stepEnds, deviceCount, findings);
  for (const LineUpFinding f : findings)
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                     kFindingLines[static_cast<size_t>(f)], op);
  return lined;
}

namespace stats_detail {

bool SeekSequence(RecordCursor& cursor, unsigned seq, unsigned hint, uint64_t lostCount,
                  unsigned* pos)
{
  const char* op = "CDataStatistics::FindPosFromSeq";
  *pos = 0;
  if (seq == 0)
    return false;
  const uint64_t expected =
      uint64_t{seq} >= uint64_t{hint} + 1 ? uint64_t{seq} - hint - 1 : seq - 1u;
  uint64_t g = expected;
  const uint64_t count = cursor.RecordCount();
  if (count == 0)
    return false;
  if (hint == lostCount && g < count) {
    *pos = static_cast<unsigned>(g);
    return true;
  }
  if (g >= count) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey, "%s:数字序号比DF数据长度大",
                                     op);
    g = count - 1;
  }
  bool stepped = false;
  const uint8_t* bytes = nullptr;
  bool found = false;
  bool done = false;
  uint64_t result = 0;
  while ((bytes = cursor.At(g)) == nullptr) {
    if (g == 0) {
      done = true;
      break;
    }
    --g;
    stepped = true;
  }
  if (!done) {
    const uint32_t s = FixedSeq(bytes);
    if (s != 0 && s <= seq) {
      result = g;
      found = !stepped;
    } else {
      uint64_t lo = 0;
      uint64_t hi = g;
      uint64_t m = g / 2;
      bool invalid = false;
      do {
        if ((bytes = cursor.At(m)) == nullptr) {
          invalid = true;
          break;
        }
        const uint32_t sm = FixedSeq(bytes);
        if (sm == seq) {
          result = m;
          found = true;
          break;
        }
        if (sm > seq)
          hi = m;
        else
          lo = m;
        m = (lo + hi) / 2;
      } while (hi > lo + 1);
      if (!found && !invalid) {
        result = lo;
        if (lo != hi) {
          for (uint64_t probe : {lo, hi}) {
            if ((bytes = cursor.At(probe)) == nullptr) {
              invalid = true;
              break;
            }
            if (FixedSeq(bytes) == seq) {
              result = probe;
              found = true;
              break;
            }
          }
        }
        if (!found && !invalid)
          CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                           "%s:没有找到该条数据, 序号为: %u,位置为:%u", op, seq,
                                           static_cast<unsigned>(lo));
      }
      if (invalid)
        result = lo;
    }
  }
  *pos = static_cast<unsigned>(result);
  if (g != expected)
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                     "%s:数据不连续, 序号为: %u,位置为:%u", op, seq,
                                     static_cast<unsigned>(g));
  return found;
}

}  // namespace stats_detail

bool StepIndex::FindPosFromSeq(unsigned seq, unsigned* pos, unsigned hint,
                               RecordCursor& cursor) const
{
  unsigned scratch = 0;
  return stats_detail::SeekSequence(cursor, seq, hint, m_d.lostCount, pos ? pos : &scratch);
}

bool CDataStatistics::FindPosFromSeq(unsigned seq, unsigned* pos, unsigned hint)
{
  unsigned scratch = 0;
  if (!pos)
    pos = &scratch;
  // Outside a build the published index answers.
  if (!m_lock.IsLocked())
    return m_index->FindPosFromSeq(seq, pos, hint, m_cursor);
  const bool found = stats_detail::SeekSequence(m_cursor, seq, hint, m_work.lostCount, pos);
  // Records found while the steps are built are kept as boundary records.
  // (The record found may carry a lower number than the one sought.)
  const uint8_t* bytes = found && !m_work.built ? m_cursor.At(*pos) : nullptr;
  if (bytes)
    AddBoundary(*pos, stats_detail::FixedSeq(bytes));
  return found;
}
