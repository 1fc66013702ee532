// The step build's shared parts: the state of a run (BuildState), the step-end entries by
// sequence number, the buffer of a step's records for its medians, a window of records, and the
// stages' common steps, which both passes (fast_step_pass.h, stretch_scan.h) and the stages of
// step_build.cpp take. Not for use outside the step build.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/qdr_codes.h"
#include "language/type_names.h"
#include "program/data/data_record.h"
#include "program/data/data_statistics.h"
#include "program/data/data_statistics_internal.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

namespace stats_detail {

// Where a step's start and end values lie in the variable part of the file's records, found once
// a build: the record getters search the layout (its columns and every auxiliary group) at every
// call. The values are read by the record's own readers of a found column (CDataRecord::ReadField,
// ReadRealTime); a record of another kind or layout is read through its getters.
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

  // The four values a step takes from its end record, as Temperature, AcResistance,
  // DcResistance and RealTime read them, with the record's variable part looked up once.
  struct EndValues {
    double temperature = 0;
    double acResistance = 0;
    double dcResistance = 0;
    int64_t realTime = 0;
  };
  EndValues EndOf(const CDataRecord& r) const
  {
    const uint8_t* var = VarOf(r);
    if (!var)
      return {r.GetTemperature(), r.GetAcResistance(), r.GetDcResistance(), r.GetRealTime()};
    return EndAt(var, r.VarLength());
  }

  // EndOf for a record copied for the build, its variable part read where the copy holds it.
  EndValues EndOf(const RecordCopy& r) const
  {
    const CDataRecord& rec = r.Rec();
    if (!layout || rec.GetLayout() != layout)
      return EndOf(rec);
    return EndAt(r.Var(), rec.VarLength());
  }
  // EndOf for a kind-130 record of these columns' layout whose variable part of `length` bytes
  // (at most 768) lies at `var`.
  EndValues EndOfPart(const uint8_t* var, uint32_t length) const { return EndAt(var, length); }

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
  // The four end values read at these columns from a variable part of `length` bytes.
  EndValues EndAt(const uint8_t* var, uint32_t length) const
  {
    return {CDataRecord::ReadField(temperature, var, length),
            CDataRecord::ReadField(acResistance, var, length),
            CDataRecord::ReadField(dcResistance, var, length),
            CDataRecord::ReadRealTime(realTime, var, length)};
  }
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

// The boundary records of a run of steps (a share of the fast build's pass, a stretch of the
// scan) kept by their worker as if no step came before the run: a record is kept unless one kept
// before it has its sequence number or a higher one, as the build's own list keeps them
// (CDataStatistics::AddBoundary). Where the first kept lies above the last the build's list
// holds, the run's are the ones the build would have kept, and are appended whole.
struct BoundaryRun {
  PositionList positions;
  uint32_t firstSeq = 0;  // of the first and the last kept
  uint32_t lastSeq = 0;

  // Inline into the pass's loops, which keep two records a step.
  [[gnu::always_inline]] void Add(uint32_t position, uint32_t seq)
  {
    if (!positions.empty() && lastSeq >= seq)
      return;
    if (positions.empty())
      firstSeq = seq;
    positions.push_back(position);
    lastSeq = seq;
  }
};

// Working state of one CreateSteps run: what it reads of the file once, and where the step list
// stands (the hint, IncrementalStart).
struct BuildState {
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
  // The compact open-circuit and step-end records made while the fast build fills its steps
  // (null where none are made so): over the full-size lists, which stay unchanged meanwhile.
  std::unique_ptr<StepRecordList::Maker> openMade;
  std::unique_ptr<StepRecordList::Maker> endsMade;

  // Files of these versions carry open-circuit and step-end sections (the fast build's).
  bool HasSections() const
  {
    return format == VYK90::kQdrFormat9022 || format == VYK90::kQdrFormat9021;
  }
  // A version-9022 build keeps its steps' first and last records as boundary records.
  bool KeepsBoundaries() const { return format == VYK90::kQdrFormat9022; }
  // Whether a version-9022 record's values are read straight from its bytes, as a copy of it
  // would give them: where the build's columns are of the file's layout and no auxiliary value
  // is taken (those are read through the record).
  bool ReadsRecordBytes() const
  {
    return format == VYK90::kQdrFormat9022 && auxCount == 0 && layout &&
           columns.layout == layout && recordLength >= VYK90::kMinRecordLength;
  }
  // The length of a record's variable part as a copy of it holds it (RecordCopy).
  uint32_t RecordVarLength() const
  {
    return std::min<uint32_t>(recordLength - std::min(recordLength, VYK90::kMinRecordLength),
                              VYK90::kVarPartSize);
  }
  // The length of the variable part that the file's records keep (1 byte to the whole 768-byte
  // area), or 0 where they keep none.
  uint32_t StoredVarLength() const
  {
    return varLength >= 1 && varLength <= VYK90::kVarPartSize
               ? static_cast<uint32_t>(varLength)
               : 0;
  }
};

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
  // Room for `records` records more, where the step keeps them.
  void Reserve(uint64_t records)
  {
    if (m_wanted && !m_overflow)
      m_values.reserve(m_values.size() +
                       static_cast<size_t>(std::min<uint64_t>(records, kMaxRecords)));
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

// Records that lie one after another in a reader's window: record `first` at `bytes`.
struct RecordRun {
  const uint8_t* bytes = nullptr;
  uint64_t first = 0;
  uint64_t length = 0;

  const uint8_t* At(uint64_t pos) const { return bytes + (pos - first) * length; }
  // The voltage of largest magnitude over the records from .. last and `start` (the earliest of
  // equal magnitudes; `start` a voltage as a record holds it). Compared as the records hold them,
  // as floats, which order as the values do.
  double LargestVoltage(uint64_t from, uint64_t last, double start) const
  {
    float largest = static_cast<float>(start);
    const uint8_t* record = At(from);
    for (uint64_t p = from; p <= last; ++p, record += length) {
      const float v = FixedF32(record, kVoltageOffset);
      if (std::fabs(v) > std::fabs(largest))
        largest = v;
    }
    return largest;
  }
};

// The steps are shared out among up to kPlainWorkers threads, each at least a stretch of
// kStepsPerPlainWorker of them; PlainWorkers: how many for `steps`.
inline constexpr size_t kPlainWorkers = 8;
inline constexpr size_t kStepsPerPlainWorker = size_t{1} << 14;
size_t PlainWorkers(size_t steps);

// The values of a step's end record's variable part, as a StepColumns read them. Inline, as the
// next few, for the passes, which take them for every step. `wideLock`: as for SetStepValue.
inline void TakeEndColumns(StepIndexData& d, StepStatRecord& st, const StepColumns::EndValues& end,
                           std::mutex* wideLock)
{
  SetStepValue(d, st, StepVar::kEndTemperature, end.temperature, wideLock);
  SetStepValue(d, st, StepVar::kAcResistance, end.acResistance, wideLock);
  SetStepValue(d, st, StepVar::kDcResistance, end.dcResistance, wideLock);
  st.endClock = static_cast<uint64_t>(end.realTime);
}
// The values a step takes from its end record (those of its variable part as `at` reads them).
// `wideLock`: as for SetStepValue.
void TakeEndValues(StepIndexData& d, StepStatRecord& st, const CDataRecord& r,
                   const StepColumns& at, std::mutex* wideLock = nullptr);
// TakeEndValues of a record copied for the build: the values of its fixed part as a version-9022
// record holds them (CDataRecord's getters read the same words), the others as EndOf reads them.
void TakeEndValues(StepIndexData& d, StepStatRecord& st, const RecordCopy& r,
                   const StepColumns& at, std::mutex* wideLock = nullptr);
// TakeEndValues of a version-9022 record whose bytes lie at `record`, its variable part's values
// as `end` holds them (StepColumns::EndOfPart): what a copy of it gives.
inline void TakeEndValues(StepIndexData& d, StepStatRecord& st, const uint8_t* record,
                          const StepColumns::EndValues& end, std::mutex* wideLock = nullptr)
{
  st.endVoltage = FixedVoltage(record);
  st.endCurrent = FixedCurrent(record);
  st.capacity = FixedCapacity(record);
  st.energy = FixedEnergy(record);
  TakeEndColumns(d, st, end, wideLock);
}
// Writes the auxiliary voltages and temperatures of a record as step `step`'s start or end
// values, making the step's slot when it is missing.
void PutAux(StepIndexData& d, size_t step, bool end, const CDataRecord& r);
// The step's medians: from the buffer when it holds the step, else through the cursor.
void FinishMedians(StepStatRecord& st, const MedianBuffer& buffer, RecordCursor& cursor);
// The medians of a step whose records all lie in the run. The search reads only records of the
// step, so that no read fails; it is made inline whole, so that a short step takes only its few
// reads.
[[gnu::flatten]] inline void FinishMedians(StepStatRecord& st, const RecordRun& run)
{
  if (!HasMedian(st.type)) {
    ComputeStepMedians(st, [](uint64_t, Probe&) { return false; });
    return;
  }
  ComputeStepMedians(st, [&](uint64_t pos, Probe& p) {
    const uint8_t* bytes = run.At(pos);
    p.capacity = FixedCapacity(bytes);
    p.voltage = FixedVoltage(bytes);
    return true;
  });
}

// Whether the record at `rec` opens a step after the one at `before` (its time goes back, or its
// step number or type changes). Inline, as the next, for the scan's loops over every record.
inline bool OpensAfter(const uint8_t* before, const uint8_t* rec)
{
  return FixedTimeUs(rec) < FixedTimeUs(before) || FixedStepNo(rec) != FixedStepNo(before) ||
         FixedStepType(rec) != FixedStepType(before);
}
// The size of the gap by which the sequence number of the record at pos (its bytes) runs ahead
// of its position, where it is one the log tells (2 to ScanState::kMaxReportedGap); else 0.
inline int64_t ReportedGapOf(uint64_t pos, const uint8_t* bytes)
{
  const int64_t gap = int64_t{FixedSeq(bytes)} - static_cast<int64_t>(pos);
  return gap >= 2 && gap <= ScanState::kMaxReportedGap ? gap : 0;
}
// The log's line of a sequence gap first met at the record at pos (its fixed part at `bytes`).
void LogSeqGap(uint64_t pos, const uint8_t* bytes);
// The values a scanned step takes from the record that opens it, beside those of its fixed part
// that every format's records hold at the same place.
struct StartValues {
  double capacity = 0;
  double energy = 0;
  double temperature = 0;
  double voltage = 0;
  double current = 0;
  double acResistance = 0;
  uint64_t clock = 0;
};
// A scanned step's start values as record r gives them (its getters, the build's columns).
inline StartValues StartValuesOf(const BuildState& b, const CDataRecord& r)
{
  return {r.GetCapacity(), r.GetEnergy(), b.columns.Temperature(r), r.GetVoltage(),
          r.GetCurrent(), b.columns.AcResistance(r),
          static_cast<uint64_t>(b.columns.RealTime(r))};
}
// A scanned step's start values read straight from a record's bytes, where the build reads them
// so (ReadsRecordBytes): what StartValuesOf gives of the record copied.
inline StartValues StartValuesAt(const BuildState& b, const uint8_t* bytes)
{
  const uint8_t* var = bytes + VYK90::kMinRecordLength;
  const uint32_t length = b.RecordVarLength();
  return {FixedCapacity(bytes),
          FixedEnergy(bytes),
          CDataRecord::ReadField(b.columns.temperature, var, length),
          FixedVoltage(bytes),
          FixedCurrent(bytes),
          CDataRecord::ReadField(b.columns.acResistance, var, length),
          static_cast<uint64_t>(CDataRecord::ReadRealTime(b.columns.realTime, var, length))};
}
// A scanned step opened at a record at pos (its bytes, its start values `v`), the index-th of
// the list, written over st: in place in the list, where a copy of the record made apart would be
// read back in wider pieces than it was written in, each waiting for its pieces' writes.
// `wideLock`: as for SetStepValue.
void ScannedStepStart(StepIndexData& d, const StartValues& v, uint64_t pos, const uint8_t* bytes,
                      size_t index, StepStatRecord& st, std::mutex* wideLock = nullptr);
// The values that scanned step `step` takes from its last record p at pos (of time `time`):
// closed before a step that opens at a record of validity nextValidity (hasNext), with the
// largest voltage over its records. Its step-end entry and its medians are the caller's.
// `wideLock`: as for SetStepValue.
void CloseAtRecord(StepIndexData& d, const BuildState& b, size_t step, const CDataRecord& p,
                   uint64_t pos, uint64_t time, bool hasNext, uint32_t nextValidity,
                   double maxVoltage, std::mutex* wideLock = nullptr);
// CloseAtRecord of a last record read straight from its bytes, where the build reads them so
// (ReadsRecordBytes).
void CloseAtBytes(StepIndexData& d, const BuildState& b, size_t step, const uint8_t* bytes,
                  uint64_t pos, bool hasNext, uint32_t nextValidity, double maxVoltage,
                  std::mutex* wideLock = nullptr);
// The step-end entry numbered one below the step's last record's number gives the step's end
// values (st.endSeq: that record's number).
void TakeEndEntryOf(StepStatRecord& st, const StepEndsBySeq& ends);

}  // namespace stats_detail
