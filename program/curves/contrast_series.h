// What the comparison window's two record sources (CContrastCycleDataSource,
// CContrastStepDataSource) share: the point budget and its thinning, the X and Y of one record,
// and the one-pass read of a step's records.
//
// Thinning: a series of N records is thinned when N exceeds twice the budget (8,192 for a
// reduced-detail load, else 100,000), with buckets of N / budget records. The decision is taken
// once, from the statistics' record count, before any record is read. Per step, the first record
// kept gives a point; the records after it up to the one before the step's last fill buckets,
// and every full bucket (and the partial one at the end) gives its largest and its smallest Y in
// reading order, one point when both are the same record; the step's last record gives a point.
// So a thinned series keeps narrow peaks and buckets whose values are all negative.
//
// Threads: everything here belongs to the thread that builds one series; it reads the records
// through a CurveRecordReader of its own over the file's shared record region.
#pragma once

#include <cstdint>
#include <vector>

#include "program/curves/curve_record_reader.h"
#include "program/curves/data_source.h"

class CDataCache;
struct StepStatRecord;

namespace contrast {

using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

inline constexpr uint64_t kFullBudget = 100000;
inline constexpr uint64_t kReducedBudget = 8192;

// The budget of a load: reduced detail or not.
inline uint64_t Budget(bool reducedDetail)
{
  return reducedDetail ? kReducedBudget : kFullBudget;
}
// Records per bucket for a series of n records, 0 when it is not thinned.
inline uint64_t BucketSize(uint64_t n, uint64_t budget)
{
  return n > 2 * budget ? n / budget : 0;
}

// Writes the points of a series into a caller's vector, bucket by bucket when thinned.
class MinMaxThinning {
public:
  // bucket 0: every record gives a point.
  MinMaxThinning(std::vector<Point>& out, uint64_t bucket) : m_out(out), m_bucket(bucket) {}

  // A step begins: its next record is its first.
  void BeginStep();
  // A record of the step (`last`: the step's last record); one without a measured value (not a
  // number, infinite, beyond the rulers) gives no point.
  void Add(const Point& p, bool last);
  // The step ends (also after a read failure or a left-out last record): the partial bucket.
  void EndStep();

  uint64_t Bucket() const { return m_bucket; }

private:
  void Flush();

  std::vector<Point>& m_out;
  uint64_t m_bucket;
  bool m_firstTaken = false;
  // The current bucket: its fill and its extremes with their places in reading order.
  uint64_t m_fill = 0;
  Point m_high{};
  Point m_low{};
  uint64_t m_highAt = 0;
  uint64_t m_lowAt = 0;
};

// How a series turns a record into a point: X as time (hours since `origin`, in microseconds)
// or as the value of the source's X key; Y as the source's Y key (or an auxiliary record's own
// value).
struct SeriesAxes {
  const CDataSource& source;
  bool timeMode = true;
  uint64_t origin = 0;
  bool auxY = false;

  double X(const CDataRecord& r) const;
  float Y(const CDataRecord& r) const;
  Point Of(const CDataRecord& r) const { return {X(r), Y(r)}; }
};

// Hours from `origin` to the record's test time (negative when the record lies before it).
double HoursSince(const CDataRecord& r, uint64_t origin);

// Reads the records at positions [first, last] in one pass and hands each to the thinning, left
// out when its step id is in `leftOut` (null: none). False when the first record cannot be read;
// a later record that cannot be read ends the step.
bool ReadStepRecords(CurveRecordReader& reader, uint64_t first, uint64_t last,
                     const std::vector<uint32_t>* leftOut, const SeriesAxes& axes,
                     MinMaxThinning& sink);

// Reads the auxiliary-channel records that `aux` lists for `step` and `channel` through the cache's
// auxiliary traversal (which moves the cache's cursor), left out as above. False when the step
// lists nothing for the channel or its first auxiliary record cannot be reached; a later record
// that cannot be reached ends the step.
bool ReadStepAuxRecords(CDataCache* cache, const AuxIndex& aux, const StepStatRecord& step,
                        int32_t channel, const std::vector<uint32_t>* leftOut,
                        const SeriesAxes& axes, MinMaxThinning& sink);

// The series reads a record series for this Y key in either mode (the fixed and derived columns).
bool IsRecordKey(uint32_t key);
// X 1 or the flow time: the time mode.
bool IsTimeKey(uint32_t key);

}  // namespace contrast
