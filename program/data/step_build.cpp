// The step build of the index in its stages (BuildSteps runs them in order over one BuildState,
// for the statistics' CreateSteps): what it reads of the file once (ReadStepSources); the fast
// build from the open-circuit and step-end sections (FastBuild: plain steps placed at once, the
// others where a search finds them); one pass over the fast build's records for their values
// (FinishFastSteps); the scanning build of every record from where the fast build stopped
// (ScanSteps); and the completion of the step list (CompleteSteps). The open-circuit and the
// step-end records are made compact by the threads that place the plain steps and that read the
// fast build's records, block by block as their steps hold for good what they are guessed from
// (StepRecordList::Maker), and made whole between the stages (CompactHead), so that their full-size
// lists give their room back to the later stages. Then the search of a record by
// sequence number and the check of the open-circuit and step-end lists (lined up by
// step_lists.h). What follows the build (the compact lists, the events of the device log,
// step_events.cpp) is the statistics' (data_statistics.cpp).
// The two passes that read the records on threads of their own have files of their own: the fast
// build's (fast_step_pass.h) and the scanning build's by stretches (stretch_scan.h); the state and
// steps they share with the stages here are in step_build_parts.h.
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
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/large_pages.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/fast_step_pass.h"
#include "program/data/qdr_file.h"
#include "program/data/record_file.h"
#include "program/data/side_by_side.h"
#include "program/data/step_build_parts.h"
#include "program/data/step_lists.h"
#include "program/data/stretch_scan.h"
#include "records/qdr_head.h"

namespace {

constexpr int kStepBuildLogKey = 653;
// The build tells its progress at each piece of records the fast build's pass reads and at every
// kProgressRecords-th record of the scanning build.
constexpr uint64_t kProgressRecords = uint64_t{1} << 16;
constexpr const char* kCreateStepsName = "CDataStatistics::CreateSteps";

}  // namespace

namespace stats_detail {

// Drops the last step (it is built again) with its per-step values and recomputes the hint.
void IncrementalStart(StepIndexData& d, BuildState& b)
{
  StepList& steps = d.steps;
  if (!steps.empty())
    steps.pop_back();
  d.stepAux.resize(std::min(d.stepAux.size(), steps.size() * kStepAuxKinds * d.auxCount));
  d.stepEventEnds.resize(std::min(d.stepEventEnds.size(), steps.size()));
  d.stepWideValues.resize(std::min(d.stepWideValues.size(), steps.size() * kStepVarKinds));
  b.hint = 0;
  if (steps.empty())
    return;
  const StepStatRecord& last = steps.back();
  b.hint = last.endSeq >= last.endPos + 1u ? last.endSeq - last.endPos - 1 : 0;
}

// What the fast build takes of the open-circuit and step-end lists for its steps (the lists stay
// unchanged while it places them). A copy that the placing loop keeps of its own holds where the
// entries lie, which the loop's writes of whole step records do not make it read again.
struct SectionSteps {
  std::span<const IndexRecord> open;
  std::span<const IndexRecord> ends;
  const VarPartArena& arena;
  CDataRecord::ColumnAt rtc;  // where the entries carry their clocks
  uint32_t rtcVarLength = 0;
  uint32_t firstSeq = 0;  // sequence number of the file's first record
  uint32_t hint = 0;      // records lost before the steps (the file's lost count)
  uint64_t recordCount = 0;
};

// A new step record's values (all zero), copied whole over a step record that is filled anew in
// the list. Filled as a value on the stack and then copied into the list, a step was zeroed by a
// string store and written field by field there, and the copy's wide loads waited for those
// narrow stores to land (a fifth of the time to place a million plain steps).
constexpr StepStatRecord kNewStep{};

// The variable part of an entry read after others (Span's bytes), whose slots mostly follow each
// other in one block of the arena: `run` names the block found last (VarPartArena::SlotIn), so
// that it is not found by halves at each entry.
inline std::span<const uint8_t> EntryPart(const VarPartArena& arena, const IndexRecord& entry,
                                          VarPartArena::SlotRun& run)
{
  const uint8_t* bytes = arena.SlotIn(entry.varSlot, run);
  return bytes ? std::span<const uint8_t>(bytes, arena.SlotLength()) : std::span<const uint8_t>();
}

// A step's start clock from its open-circuit entry's variable part `var` (as the arena holds it).
inline uint64_t StartClockOf(const SectionSteps& in, std::span<const uint8_t> var)
{
  // The column is read from a copy: where it is handed to the reader of a padded part, which is
  // not inline, only the copy is taken as seen outside (not the placing loop's SectionSteps).
  const CDataRecord::ColumnAt rtc = in.rtc;
  return static_cast<uint64_t>(
      static_cast<double>(stats_detail::EntryRtcTimeOf(var, rtc, in.rtcVarLength)));
}

// Makes `st` the step whose values its open-circuit and step-end entries give (not its place in the
// file), its start clock `clock` (StartClockOf): every other value as a new step record's.
inline void FillFromEntries(const SectionSteps& in, size_t i, uint64_t clock, StepStatRecord& st)
{
  const VYK90::DfFixed9022& o = in.open[i].Fixed;
  std::memcpy(static_cast<void*>(&st), &kNewStep, sizeof st);
  st.index = static_cast<uint32_t>(i);
  st.type = o.StepType;
  st.startVoltage = stats_detail::EntryF32(o, 3);
  st.startCurrent = stats_detail::EntryF32(o, 2);
  st.startClock = clock;
  st.stepNo = o.StepID;
  st.startTime = stats_detail::EntryTimeUs(o);
}

StepStatRecord StepFromEntries(const SectionSteps& in, size_t i)
{
  StepStatRecord st;
  FillFromEntries(in, i, StartClockOf(in, in.arena.Span(in.open[i])), st);
  return st;
}

// The step's place: its first and last record and their sequence numbers (a step the fast build
// placed).
inline void PlaceStep(StepStatRecord& st, const VYK90::DfFixed9022& end, uint32_t startSeq,
                      uint32_t start, uint32_t last)
{
  st.startSeq = startSeq;
  st.endSeq = end.DataSN;
  const uint64_t endTime = stats_detail::EntryTimeUs(end);
  st.duration = endTime > st.startTime ? endTime - st.startTime : 0;
  st.startPos = start;
  st.endPos = last;
  st.fastBuilt = 1;
}

// The sequence number of step i's first record by its open-circuit entry (an entry numbered 0
// stands for the file's first record).
inline uint32_t OpenSeq(const SectionSteps& in, size_t i)
{
  const uint32_t seq = in.open[i].Fixed.DataSN;
  return seq != 0 ? seq : in.firstSeq;
}

// Where record seq lies when the file lost its `hint` records before it (SeekSequence's answer
// without a read); false where SeekSequence would search.
inline bool PlainPos(const SectionSteps& in, uint32_t seq, uint32_t& pos)
{
  if (seq == 0 || seq <= in.hint || uint64_t{seq} - in.hint - 1 >= in.recordCount)
    return false;
  pos = seq - in.hint - 1;
  return true;
}

// Plain steps are counted and made by up to kPlainWorkers threads, each a stretch of at least
// kStepsPerPlainWorker steps.

size_t PlainWorkers(size_t steps)
{
  return PartsFor(steps, kStepsPerPlainWorker, kPlainWorkers);
}

// Whether step i lies where its sequence numbers say, after prevEnd (the last record of the step
// before it, or kNoStep).
constexpr int64_t kNoStep = -1;
inline bool IsPlainStep(const SectionSteps& in, size_t i, int64_t prevEnd, uint32_t& last)
{
  uint32_t start = 0;
  return PlainPos(in, OpenSeq(in, i), start) && PlainPos(in, in.ends[i].Fixed.DataSN, last) &&
         int64_t{start} > prevEnd && start <= last && !(start == 0 && last == 0);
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

// The plain steps are written, and their entries read, one after another far beyond what the
// processor's cache holds: those kPlainAhead on are asked for meanwhile (the step's room to be
// written), so that more of them are on their way at once than the processor's own foresight
// (which starts again at each page's small parts) has.
constexpr size_t kPlainAhead = 32;

// Asks for step i + kPlainAhead (the last of [.., end) near the end), its entries and its
// open-circuit entry's clock (where `parts`, the block found last, holds that entry's part).
// Inline into the loop: the compiler takes a call of a function that only asks for bytes as one
// that does nothing.
[[gnu::always_inline]] inline void FetchPlainAhead(const SectionSteps& in, const StepList& steps,
                                                   size_t i, size_t end,
                                                   const VarPartArena::SlotRun& parts)
{
  const size_t a = std::min(i + kPlainAhead, end - 1);
  const char* const step = reinterpret_cast<const char*>(&steps[a]);
  for (size_t at = 0; at < sizeof(StepStatRecord); at += 64)
    __builtin_prefetch(step + at, 1);
  __builtin_prefetch(&in.open[a]);
  __builtin_prefetch(&in.ends[a]);
  if (const uint8_t* var = parts.At(in.open[a].varSlot, in.arena.SlotLength());
      var && in.rtc.found && in.rtc.offset < in.arena.SlotLength())
    __builtin_prefetch(var + in.rtc.offset);
}

// Appends the plain steps from steps.size() on and gives their number: the steps up to `count`
// that lie where their sequence numbers say, after each other (the steps the fast build places
// without a read of the file). The room for them must be reserved, or, where steps is empty, be
// `made` (StepRoom: steps takes its place when it holds as many). Long runs are made by up to
// kPlainWorkers threads, each a stretch of steps, which first make their stretch's fresh pages
// ready; a plain step's last record is where its step-end entry says, so that each stretch is
// made after the step-end entry before it, until its first step that is not plain (the steps
// after the first such step are dropped again). Each makes the compact open-circuit records of its
// steps as it goes (`openMade`, where given: a step's start values hold for good once it is
// placed, but for the last, which the scanning build makes again).
size_t AppendPlainSteps(const SectionSteps& in, size_t count, StepList& steps, StepRoom& made,
                        StepRecordList::Maker* openMade)
{
  const size_t from = steps.size();
  const int64_t prevEnd = from > 0 ? int64_t{steps.back().endPos} : kNoStep;
  const size_t candidates = count > from ? count - from : 0;
  StepList ready = made.Take();
  if (from == 0 && ready.size() >= candidates) {
    steps = std::move(ready);
    steps.resize(candidates);
  } else {
    AddUnwrittenSteps(steps, candidates, std::max(count + 1, from + candidates));
  }
  const size_t parts = PlainWorkers(candidates);
  auto begin = [&](size_t k) { return from + candidates * k / parts; };
  std::vector<size_t> ends(parts);  // per stretch, its first step that is not plain, or its end
  RunParts(parts, [&](size_t k) {
    const SectionSteps at = in;  // the loop's own (SectionSteps)
    uint32_t last = 0;
    int64_t before = prevEnd;
    // When the step before is not plain, the stretch before ends the plain steps there.
    if (k > 0)
      before = PlainPos(at, at.ends[begin(k) - 1].Fixed.DataSN, last) ? int64_t{last} : kNoStep;
    const size_t end = begin(k + 1);
    StepRecordList::Maker::Run compact =
        openMade ? openMade->StartRun(begin(k), end) : StepRecordList::Maker::Run();
    VarPartArena::SlotRun openParts;  // the block of the open-circuit entries' parts
    size_t i = begin(k);
    for (; i < end && IsPlainStep(at, i, before, last); ++i) {
      FetchPlainAhead(at, steps, i, end, openParts);
      before = last;
      const uint32_t seq = OpenSeq(at, i);
      StepStatRecord& st = steps[i];
      FillFromEntries(at, i, StartClockOf(at, EntryPart(at.arena, at.open[i], openParts)), st);
      PlaceStep(st, at.ends[i].Fixed, seq, seq - at.hint - 1, last);
      compact.MadeUpTo(i + 1);
    }
    ends[k] = i;
    if (openMade)
      openMade->EndRun(compact);
  });
  size_t plain = candidates;
  for (size_t k = 0; k < parts; ++k)
    if (ends[k] < begin(k + 1)) {
      plain = ends[k] - from;
      break;
    }
  steps.resize(from + plain);
  // The last plain step is made again, and the steps after it are placed otherwise.
  if (openMade)
    openMade->Unmake(plain > 0 ? from + plain - 1 : from);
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
// pages instead of fresh ones. `made`, where given, made the head's records as the steps were
// filled, but for those it left (it is used up). `rising`, where given, tells whether the records
// made compact run in rising sequence numbers.
void CompactHead(const StepList& steps, size_t placed, StepRecordList::Kind kind,
                 IndexRecordList& list, StepRecordList& head,
                 std::unique_ptr<StepRecordList::Maker>& made, bool* rising = nullptr)
{
  const std::unique_ptr<StepRecordList::Maker> maker = std::move(made);
  const size_t length = StepRecordList::HeadLength(std::min(placed, list.size()));
  if (length == 0 || !head.empty())
    return;
  if (maker) {
    head = maker->Finish(length, StepRecordList::kMaxPartsAlone, rising);
  } else {
    if (rising)
      *rising = RunsRising(list, length);
    head = StepRecordList(std::span<const IndexRecord>(list).first(length), &steps, kind,
                          StepRecordList::kMaxPartsAlone);
  }
  IndexRecordList rest(list.begin() + static_cast<ptrdiff_t>(length), list.end());
  list.swap(rest);
}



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

// The voltage of largest magnitude over the records of step st that the cursor can read (of
// `length` bytes each), taken as the fast pass takes it from its pieces, record by record.
double LargestVoltageThrough(RecordCursor& cursor, const StepStatRecord& st, uint32_t length)
{
  double largest = 0;
  for (uint64_t p = st.startPos; p <= st.endPos; ++p)
    if (const uint8_t* bytes = cursor.At(p))
      largest = RecordRun{bytes, p, length}.LargestVoltage(p, p, largest);
  return largest;
}

// The values a step takes from its end record (those of its variable part as `at` reads them).
// `wideLock`: as for SetStepValue.
void TakeEndValues(StepIndexData& d, StepStatRecord& st, const CDataRecord& r,
                   const StepColumns& at, std::mutex* wideLock)
{
  st.endVoltage = r.GetVoltage();
  st.endCurrent = r.GetCurrent();
  st.capacity = r.GetCapacity();
  st.energy = r.GetEnergy();
  TakeEndColumns(d, st, at.EndOf(r), wideLock);
}

void TakeEndValues(StepIndexData& d, StepStatRecord& st, const RecordCopy& r,
                   const StepColumns& at, std::mutex* wideLock)
{
  const VYK90::DfFixed9022& f = r.Raw().Fixed;
  st.endVoltage = EntryF32(f, 3);
  st.endCurrent = EntryF32(f, 2);
  st.capacity = EntryF32(f, 4);
  st.energy = EntryF32(f, 5);
  TakeEndColumns(d, st, at.EndOf(r), wideLock);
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

// Whether the open-circuit and step-end lists can place steps where they pair up: both hold
// entries and every step program has steps.
bool SectionsUsable(const StepIndexData& d, const std::vector<VYK90::NewStepInfo>& programs)
{
  if (d.openCircuit.empty() || d.stepEnds.empty())
    return false;
  for (const VYK90::NewStepInfo& p : programs)
    if (p.steps.empty())
      return false;
  return true;
}

// The entries a version-9022 file's step sections hold at most, by its head (a step takes one of
// each section, and a section holds one a step as its writer writes it), but for the step-end
// entry that the region's last record may add; 0 where the head is not there or counts no device
// records (a section then gives its first entry alone). No more than the `records` of the file's
// region, each of which opens a step at most: a head that claims longer sections makes no room
// beyond what the region can need.
size_t SectionEntriesAtMost(IQdrFile& reader, uint32_t recordLength, uint64_t records)
{
  const uint8_t* bytes = reader.GetHead();
  if (!bytes || recordLength == 0)
    return 0;
  VYK90::st_QDR_HeadInfo_9022 head;
  std::memcpy(static_cast<void*>(&head), bytes, sizeof head);
  if (head.DevEntryCount == 0)
    return 0;
  const uint64_t open = head.OpenVoltSeg.Len;  // copied out of the packed head
  const uint64_t end = head.StepEndDataSeg.Len;
  return static_cast<size_t>(std::min(std::min(open, end) / recordLength, records));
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
      i += AppendPlainSteps(in, count, d.steps, made, b.openMade.get());
      if (i >= count)
        break;
    }
    if (!AppendSearchedStep(d, cursor, b, i, StepFromEntries(in, i), OpenSeq(in, i)))
      break;
  }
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

// The start values of step `index` that the record at pos (its bytes at `bytes`, its values
// `v`) opens, written over st (its variable part is the caller's to keep). `wideLock`: as for
// SetStepValue.
void ScannedStepStart(StepIndexData& d, const StartValues& v, uint64_t pos, const uint8_t* bytes,
                      size_t index, StepStatRecord& st, std::mutex* wideLock)
{
  const uint32_t validity = stats_detail::FixedValidity(bytes);
  // A fresh record copied from one made once: one made here is built apart and copied.
  static const StepStatRecord kFresh{};
  std::memcpy(static_cast<void*>(&st), &kFresh, sizeof st);
  st.index = static_cast<uint32_t>(index);
  st.type = stats_detail::FixedStepType(bytes);
  st.capacity = v.capacity;
  st.energy = v.energy;
  SetStepValue(d, st, StepVar::kStartTemperature, v.temperature, wideLock);
  st.startVoltage = v.voltage;
  st.startCurrent = v.current;
  SetStepValue(d, st, StepVar::kStartAcResistance, v.acResistance, wideLock);
  st.startClock = v.clock;
  st.startPos = static_cast<uint32_t>(pos);
  st.startSeq = stats_detail::FixedSeq(bytes);
  st.stepNo = stats_detail::FixedStepNo(bytes);
  st.validity = validity;
  st.startTime = stats_detail::FixedTimeUs(bytes);
}

// The values that scanned step `step` takes from its last record p at pos (of time `time`):
// closed before a step that opens at a record of validity nextValidity (hasNext), with the
// largest voltage over its records. Its step-end entry and its medians are the caller's.
// `wideLock`: as for SetStepValue.
void CloseAtRecord(StepIndexData& d, const BuildState& b, size_t step, const CDataRecord& p,
                   uint64_t pos, uint64_t time, bool hasNext, uint32_t nextValidity,
                   double maxVoltage, std::mutex* wideLock)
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

void CloseAtBytes(StepIndexData& d, const BuildState& b, size_t step, const uint8_t* bytes,
                  uint64_t pos, bool hasNext, uint32_t nextValidity, double maxVoltage,
                  std::mutex* wideLock)
{
  StepStatRecord& st = d.steps[step];
  st.endPos = static_cast<uint32_t>(pos);
  st.endSeq = stats_detail::FixedSeq(bytes);
  TakeEndValues(d, st, bytes,
                b.columns.EndOfPart(bytes + VYK90::kMinRecordLength, b.RecordVarLength()),
                wideLock);
  const uint64_t time = stats_detail::FixedTimeUs(bytes);
  st.duration = time > st.startTime ? time - st.startTime : 0;
  if (hasNext)
    st.validity = nextValidity;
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
// values (st.endSeq: that record's number). A step of one record has no such entry of its own:
// the entry below its record ends the step before.
void TakeEndEntryOf(StepStatRecord& st, const stats_detail::StepEndsBySeq& ends)
{
  if (st.endSeq == 0 || st.endSeq - 1 < st.startSeq)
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

// The scanning build reads a file of the current format by stretches side by side, on up to
// kPlainWorkers threads taking turns, where it holds two stretches of the scan's length at least
// (SetScanStretch): each as long as that or a thirty-second of the file, whichever is longer, and
// StretchBytes of records at most (a thread's buffer). The buffers are most of the pass's
// memory where a file has few steps (3,000 steps over 3 million records take about half a
// megabyte of index; eight buffers of 512 KiB took 4 MiB), so all of them together take
// kStretchBuffersBytes (768 KiB); but smaller ones cost more stretches, each a few waits for the
// stretches before it and a few turns of the places' lock, so each is as large as that allows
// (the fewer the threads, the larger), kMinStretchBytes at least. A thread takes a stretch fewer
// than kStretchesAhead stretches a thread after the first not done: the stretches done after one
// not done are held meanwhile, those next to it with their leads.
constexpr uint64_t kMaxScanStretches = 32;
constexpr uint64_t kStretchBuffersBytes = uint64_t{3} << 18;
constexpr uint64_t kMinStretchBytes = uint64_t{1} << 17;
constexpr uint64_t kMaxStretchBytes = uint64_t{1} << 19;
constexpr size_t kStretchesAhead = 4;

// The bytes of records a stretch of the scan reads at most, where `threads` threads read them.
uint64_t StretchBytes(size_t threads)
{
  return std::clamp<uint64_t>(kStretchBuffersBytes / std::max<size_t>(threads, 1),
                              kMinStretchBytes, kMaxStretchBytes);
}

// The room of a scan that one thread reads, foretold from its first records: once it is a
// kSampleParts-th of the way through the records from `resume` on (kMinSampleRecords at least),
// the steps it opened so far in proportion to all its records, and a sixteenth more. A list grown
// step by step is copied over and over, into fresh pages each time; a count of the steps before
// the scan would read the file twice. A file too short for the room to pay has none made: its
// lists grow as it is read.
class ScanSample {
public:
  static constexpr uint64_t kSampleParts = 32;
  static constexpr uint64_t kMinSampleRecords = uint64_t{1} << 16;

  // The scan reads from `resume` to `recordCount`, after `steps` steps.
  ScanSample(uint64_t resume, uint64_t recordCount, size_t steps)
  {
    if (recordCount < resume + StepRoom::kMinSteps)
      return;
    m_from = resume;
    m_records = recordCount - resume;
    m_stepsBefore = steps;
    const uint64_t end = resume + std::max(kMinSampleRecords, m_records / kSampleParts);
    if (end < recordCount)
      m_end = end;
  }

  // Whether the room is made at the record at pos (once, at the sample's end).
  bool EndsAt(uint64_t pos) const { return pos == m_end; }
  // The steps still to come after the `steps` the list holds at the sample's end, foretold; 0
  // where the scan's steps are too few for the room to pay.
  size_t StepsAhead(size_t steps) const
  {
    const uint64_t opened = steps - m_stepsBefore;
    const uint64_t all = opened * m_records / (m_end - m_from);
    const uint64_t room = all + all / 16 + 64;
    return all >= StepRoom::kMinSteps ? static_cast<size_t>(room - opened) : 0;
  }

private:
  uint64_t m_from = 0;
  uint64_t m_records = 0;
  size_t m_stepsBefore = 0;
  uint64_t m_end = UINT64_MAX;  // the record at which the room is made (none: never)
};

// Room in d's step list, in its lists of a step's boundaries and, where it holds none yet, in its
// arena (parts of `varLength` bytes) for `count` steps more. The room's pages are made ready side
// by side: written one at a time by the scan, each would fault on its own.
void RoomForScannedSteps(StepIndexData& d, size_t count, uint32_t varLength)
{
  const size_t workers = PlainWorkers(count);
  ReserveAux(d, d.steps.size() + count + 1);
  ReserveReady(d.steps, d.steps.size() + count + 1, workers);
  ReserveReady(d.stepBoundaries, d.stepBoundaries.size() + count, workers);
  // Each step's first and last record become boundary records.
  d.boundaryPositions.Reserve(2 * count);
  if (count <= UINT32_MAX)
    d.arena.Reserve(static_cast<uint32_t>(count), varLength, workers);
}

}  // namespace stats_detail

using namespace stats_detail;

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

int CDataStatistics::BuildSteps(BuildState& b)
{
  ShowProgress(0);
  m_work.built = false;
  // A growing file may have lost further records since the last build.
  m_lostRead = false;
  m_work.boundaryPositions.clear();
  CDataAdapter* a = m_cache ? m_cache->Adapter() : nullptr;
  if (!a || !ReadStepSources(b))
    return 0;
  IncrementalStart(m_work, b);
  CompactArena(b.HasSections());
  // The steps the fast build adds start here.
  const size_t fastFirst = m_work.steps.size();
  if (b.HasSections() && !m_entriesDisagree)
    FastBuild(b);
  // The scanning build makes the fast build's last step again and reads on from there.
  IncrementalStart(m_work, b);
  // The open-circuit records are guessed from a step's number, type, first record and start
  // values, which the steps placed so far hold for good: the later stages fill their other values
  // or add steps. The step-end records are guessed from its end values too, which the pass over
  // the fast build's steps takes.
  const size_t fastEnd = m_work.steps.size();
  CompactHead(m_work.steps, fastEnd, StepRecordList::Kind::kOpening, m_work.openCircuit,
              m_work.openCircuitHead, b.openMade);
  if (!a->SeekMain(0) || !a->IsMainValid() || !StandsOnRecord(*a))
    return 0;
  if (!FinishFastSteps(b, fastFirst, fastEnd)) {
    CLogFile::GetInstance().WriteLog(logging::kError, kStepBuildLogKey,
                                     "%s:工步开路或者结路信息与记录数据不符, 按记录数据重新统计",
                                     kCreateStepsName);
    m_entriesDisagree = true;
    return kEntriesDisagree;
  }
  CompactHead(m_work.steps, fastEnd, StepRecordList::Kind::kClosing, m_work.stepEnds,
              m_work.stepEndsHead, b.endsMade, &b.endsHeadRising);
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
  // A first build's step list is made while the sections are read and the lists checked, when
  // its steps will be placed from the first on (AppendPlainSteps takes it): for as many steps as
  // the file's head says its sections hold entries, where it says so, else once they are read.
  const bool placesFromFirst = m_work.steps.empty() && b.hint == m_work.lostCount;
  StepRoom stepRoom;
  if (placesFromFirst && b.format == VYK90::kQdrFormat9022) {
    const size_t entries = SectionEntriesAtMost(reader, b.recordLength, m_cursor.RecordCount());
    if (entries > 0)
      stepRoom.Start(entries + 1);
  }
  const bool gotSections =
      reader.GetStepSections(m_work.openCircuit, m_work.stepEnds, m_work.arena);
  const bool gotFirst = reader.ReadFirstRecord(first);
  if (!gotSections || !gotFirst)
    return;
  if (placesFromFirst && !stepRoom.Started())
    stepRoom.Start(std::min(m_work.openCircuit.size(), m_work.stepEnds.size()));
  if (!CheckOpenEndStep(SectionsUsable(m_work, b.programs)))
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
  // The open-circuit records are made compact as the steps are placed, where they will be.
  if (m_work.openCircuitHead.empty())
    b.openMade = std::make_unique<StepRecordList::Maker>(m_work.openCircuit, &m_work.steps,
                                                         StepRecordList::Kind::kOpening);
  PlaceSectionSteps(m_work, m_cursor, b, in, count, stepRoom);
}

bool CDataStatistics::FinishFastSteps(BuildState& b, size_t first, size_t end)
{
  const HeldRecords held =
      HeldFromStart(*m_cache->Adapter(), m_cache->FileAdapter(), b.recordLength);
  // The auxiliary values get their room once: for the steps the open-circuit entries name and
  // the one after them that the scan may open, so that its last steps do not move the list.
  const size_t entries = m_work.openCircuitHead.size() + m_work.openCircuit.size();
  ReserveAux(m_work, std::max(end + 1, entries) + 1);
  // The step-end records are made compact as the pass finishes their steps.
  if (m_work.stepEndsHead.empty())
    b.endsMade = std::make_unique<StepRecordList::Maker>(m_work.stepEnds, &m_work.steps,
                                                         StepRecordList::Kind::kClosing);
  FastStepPass pass(m_work, b, m_cache->GetRecordFile(), first, end, held.run, held.count,
                    m_progress);
  pass.Start();
  bool disagree = false;  // a step read here holds a record of another step
  // The shares in step order, each once its worker is through it: the boundary records of the
  // steps it finished appended, then the steps it gave up read one by one.
  for (size_t i = first; i < end;) {
    const size_t shareEnd = pass.ShareEnd(i);
    const size_t finished = pass.WaitShare(i);
    if (finished > i && b.KeepsBoundaries())
      KeepShareBoundaries(pass, i, finished);
    for (size_t s = finished; s < shareEnd; ++s)
      if (ReadFastStep(b, s, pass.WideLock(), disagree))
        m_work.steps[s].varSlot = pass.PutPart(s, b.record->Var());
    i = shareEnd;
  }
  pass.SettleParts();
  pass.Join();
  return !disagree && !pass.RecordsDisagree();
}

void CDataStatistics::KeepShareBoundaries(const FastStepPass& pass, size_t from, size_t finished)
{
  const BoundaryRun& run = pass.ShareBoundaries(from);
  if (!pass.ShareBoundariesWhole(from)) {
    // The worker could not keep them: the records are read again.
    for (size_t s = from; s < finished; ++s)
      for (const uint32_t pos : {m_work.steps[s].startPos, m_work.steps[s].endPos})
        if (const uint8_t* bytes = m_cursor.At(pos))
          AddBoundary(pos, FixedSeq(bytes));
    return;
  }
  if (AppendBoundaries(run))
    return;
  // Those kept here are the ones of the run numbered above the last kept before it (each of the
  // run's is numbered above those before it in the share): a tail of the run, found by halves
  // through the numbers of its records.
  const std::vector<uint32_t> positions = run.positions.Positions();
  auto seqAt = [&](uint32_t pos) {
    const uint8_t* bytes = m_cursor.At(pos);
    return bytes ? FixedSeq(bytes) : 0u;
  };
  const auto tail = std::partition_point(positions.begin(), positions.end(), [&](uint32_t pos) {
    return seqAt(pos) <= m_lastBoundarySeq;
  });
  for (auto it = tail; it != positions.end(); ++it)
    if (const uint8_t* bytes = m_cursor.At(*it))
      AddBoundary(*it, FixedSeq(bytes));
}

bool CDataStatistics::ReadFastStep(BuildState& b, size_t i, std::mutex* wideLock, bool& disagree)
{
  StepStatRecord& st = m_work.steps[i];
  auto noteStepOf = [&](const uint8_t* bytes) {
    if (stats_detail::FixedStepNo(bytes) != st.stepNo ||
        stats_detail::FixedStepType(bytes) != st.type)
      disagree = true;
  };
  if (const uint8_t* bytes = m_cursor.At(st.startPos)) {
    noteStepOf(bytes);
    if (b.KeepsBoundaries())
      AddBoundary(st.startPos, stats_detail::FixedSeq(bytes));
    const CDataRecord& r = AssignRecord(b, bytes);
    SetStepValue(m_work, st, StepVar::kStartTemperature, b.columns.Temperature(r), wideLock);
    if (b.auxCount > 0)
      PutAux(m_work, st.index, false, r);
  }
  const uint8_t* bytes = m_cursor.At(st.endPos);
  const bool lastRead = bytes != nullptr;
  if (lastRead) {
    noteStepOf(bytes);
    const CDataRecord& r = AssignRecord(b, bytes);
    TakeEndValues(m_work, st, r, b.columns, wideLock);
    if (b.auxCount > 0)
      PutAux(m_work, i, true, r);
    if (b.KeepsBoundaries())
      AddBoundary(st.endPos, stats_detail::FixedSeq(bytes));
  }
  st.maxVoltage = LargestVoltageThrough(m_cursor, st, b.recordLength);
  MedianBuffer unread;
  unread.Overflow();
  FinishMedians(st, unread, m_cursor);
  return lastRead;
}

void CDataStatistics::ScanSteps(BuildState& b)
{
  const uint64_t resume = m_work.steps.empty() ? 0 : uint64_t{m_work.steps.back().endPos} + 1;
  m_scanStretchesHeld = 0;
  if (ScanStepsSideBySide(b, resume))
    return;
  CDataAdapter& a = *m_cache->Adapter();
  // The per-record calls go straight to the file adapter (a final class) when the cache has one.
  CDataAdapterFile* const file = m_cache->FileAdapter();
  ScanState scan(m_work.stepEndsHead, b.endsHeadRising, m_work.stepEnds, b.recordLength);
  // Every file is read once: the room of its lists is foretold from its first records.
  const ScanSample sample(resume, file ? file->GetRecordCount() : 0, m_work.steps.size());
  for (bool ok = a.SeekMain(resume); ok; ok = file ? file->NextMain() : a.NextMain()) {
    uint64_t pos = 0;
    const uint8_t* bytes = nullptr;
    if (!(file ? file->GetPosition(pos, bytes) : a.GetPosition(pos, bytes)) || !bytes)
      break;
    if (pos % kProgressRecords == 0)
      ShowProgress(pos);
    if (sample.EndsAt(pos))
      if (const size_t ahead = sample.StepsAhead(m_work.steps.size()))
        RoomForScannedSteps(m_work, ahead, b.StoredVarLength());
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
  using stats_detail::StretchesInOrder;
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
  const size_t threads =
      std::min(PartsFor(static_cast<size_t>(shares), 1, kPlainWorkers), UsableCores());
  if (shares < 2 || threads < 2)
    return false;
  // Each stretch is read whole into its thread's buffer, small enough to stay in the processor's
  // cache while its steps are read there; several stretches a thread, so that a thread held up
  // leaves its further ones to the others.
  const uint64_t stretch =
      std::min(records / shares, std::max<uint64_t>(1, StretchBytes(threads) / b.recordLength));
  const size_t parts = static_cast<size_t>((records + stretch - 1) / stretch);
  ShowProgress(resume);
  std::mutex wideLock;
  const stats_detail::StepEndsBySeq ends(m_work.stepEndsHead, b.endsHeadRising, m_work.stepEnds);
  StretchPlaces places(m_work, b, parts, records);
  const StretchScan::Shared shared{m_work, b, file, places, ends, wideLock, m_progress};
  // What the steps take in step order is taken as the stretches are done, in their order, under
  // the places' lock (StretchesInOrder): the stretches before are finished then. A failed pass
  // gives back what they took.
  const PositionList::Mark boundariesBefore = m_work.boundaryPositions.End();
  const uint32_t lastBoundarySeqBefore = m_lastBoundarySeq;
  StretchesInOrder inOrder(parts, [&](const StretchScan& done) {
    FinishScannedSteps(b, done, done.FirstStep(), done.FirstStep() + done.StepCount());
  });
  // The threads' buffers, one block from the system: each taken by its thread from its own heap,
  // they would stay in those heaps beside the stretches' lists, each heap growing to hold both.
  const size_t bufferBytes = stretch * b.recordLength;
  platform::LargeBlock buffers;
  try {
    buffers = platform::LargeBlock(threads * bufferBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each thread takes the next stretch not yet taken, so that the stretches are counted in order.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> faults(threads);
  auto read = [&](size_t t) {
    try {
      uint8_t* const buffer = buffers.get() + t * bufferBytes;
      stats_detail::RecordCopy record;
      stats_detail::StretchOpenings openings;
      for (size_t k = next.fetch_add(1); k < parts && !failed; k = next.fetch_add(1)) {
        if (!places.WaitTurn(k, kStretchesAhead * threads))
          break;
        auto scan =
            std::make_unique<StretchScan>(shared, k, resume + k * stretch,
                                          std::min(resume + (k + 1) * stretch, resume + records));
        if (!scan->Run(buffer, record, openings)) {
          failed = true;  // a read failed: the sequential scan reads the file
          break;
        }
        places.Done(k, [&] { inOrder.Take(std::move(scan)); });
      }
    } catch (const std::bad_alloc&) {
      failed = true;  // no memory for a stretch's lists: as for a failed read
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
  if (failed || !inOrder.AllTaken()) {
    places.Drop();
    m_work.boundaryPositions.CutTo(boundariesBefore);
    m_lastBoundarySeq = lastBoundarySeqBefore;
    for (const std::exception_ptr& fault : faults)
      if (fault)
        std::rethrow_exception(fault);
    return false;
  }
  places.Finish();
  LogGapsMet(inOrder.Gaps());
  m_scanStretchesHeld = inOrder.MostHeld();
  return true;
}

void CDataStatistics::FinishScannedSteps(BuildState& b, const stats_detail::StretchScan& scan,
                                         size_t first, size_t end)
{
  const StepList& steps = m_work.steps;
  if (!b.KeepsBoundaries() || first == end)
    return;
  // The stretch's boundary records stand as they are when the first is above those kept before
  // (each one kept is above all before it); else they are kept again.
  if (AppendBoundaries(scan.Boundaries()))
    return;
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
  const stats_detail::StartValues values = stats_detail::StartValuesOf(b, r);
  if (scan.open)
    CloseScannedStep(b, scan, true, validity);
  StepStatRecord st;
  ScannedStepStart(m_work, values, pos, bytes, m_work.steps.size(), st);
  if (const uint32_t stored = b.StoredVarLength())
    st.varSlot = m_work.arena.Add(bytes + VYK90::kMinRecordLength, stored);
  if (b.KeepsBoundaries())
    AddBoundary(st.startPos, st.startSeq);
  if (b.auxCount > 0)
    PutAux(m_work, st.index, false, r);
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
  return 1;
}

bool CDataStatistics::CheckOpenEndStep(bool usable)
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
  const bool lined =
      PairAndLineUp(m_work.openCircuit, m_work.stepEnds, usable, deviceCount, findings);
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
