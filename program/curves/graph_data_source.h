// CGraphDataSource: the source of one curve of a test's curve window (and of the comparison
// window's whole-test mode): an X key and a Y key over one opened test-data file. GetPoints fills
// a caller's vector with the points of an X range at a level of detail, read on demand from the
// file's records and the statistics' index:
//   - time axis (X key 1 or the flow time): the records of the shown cycles thinned to about
//     256 x 10^level per range (level 0 over the whole range: one step-end record per step);
//     above the point budget each bucket of records keeps only its lowest and highest value
//     (one pass: the bucket's running extremes); the curve's bounds are worked out step by step
//     as the points are appended; the walks over many records read the time and the Y column
//     straight from the records' bytes in each window the reader brings (RecordColumn, its
//     decoding chosen once a step), and the point vector is reserved once for the walk (advised
//     onto large pages: it is fresh memory every load);
//     pulse steps are drawn as square waves; records whose time runs backwards are dropped;
//   - cycle-number X: one point per shown cycle from the cycle layer's values;
//   - any other X: every step as its own run of points (the base's run list);
//   - Y type 11 (DCIR): the statistics' DCIR records.
// With the capacity overlay on, capacity and energy continue across steps.
//
// Threads: GetPoints runs on the curve window's loading thread, on the panel's 3-screen reload
// thread and on the user-interface thread, each call into a vector its caller owns. A call reads
// only what the source took at construction (data_source.h) through a CurveRecordReader of its
// own, plus the atomics below: the cycle range (one word), the settings snapshot, the loading
// and 3-screen flags of the base. Clearing the loading flag (any thread) ends a running call
// before its next step or record with an empty, released vector. SetCycleRange, SetSettings and
// CommitSegments belong to the user-interface thread (or the loading thread that owns the
// source's loading flag).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "program/curves/data_source.h"

class CurveRecordReader;
struct StepStatRecord;

class CGraphDataSource : public CDataSource {
public:
  using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
  using Segment = std::pair<uint32_t, uint32_t>;

  // Point budgets: of a 3-screen reload, and of every other load.
  static constexpr size_t kScreenBudget = 8192;
  static constexpr size_t kFullBudget = 500000;
  // Records a level reads per range: kLevelBase x 10^level.
  static constexpr double kLevelBase = 256.0;
  // The level whose walk reads every record of any file (256 x 10^9 records a range), the point
  // budget still kept by each bucket's extremes.
  static constexpr int kEveryRecordLevel = 9;
  static constexpr uint8_t kRestStep = 4;
  static constexpr uint8_t kPulseStep = 16;
  static constexpr int kReversedLogLevel = 2;
  static constexpr int kReversedLogCode = 655;

  // Cycle range [0, cycles - 1], loading flag set, settings at their defaults (capacity overlay
  // on) until the creator sets the viewer's (SetSettings, user-interface thread).
  CGraphDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache, CDataStatistics* statistics,
                   int32_t auxIndex);
  // The same over a snapshot of the file, on any thread (no cache or statistics is kept).
  CGraphDataSource(uint32_t xKey, uint32_t yKey, const SourceFileSnapshot& file, int32_t auxIndex);
  ~CGraphDataSource() override;

  // Stores the shown cycle range: a reversed pair is swapped, a first cycle past the test
  // becomes 0, a last cycle past it the last cycle. A test without cycles shows nothing.
  void SetCycleRange(uint32_t first, uint32_t last);
  uint32_t FirstCycle() const { return Range().first; }
  uint32_t LastCycle() const { return Range().second; }
  // The number of cycles of the index the source reads.
  uint32_t CycleCount() const;

  // The points of [from, to] (both 0: the whole shown range) at `level` (0 to 4) into out;
  // returns their number, or 0 with out empty and released when loading was cancelled.
  int GetPoints(std::vector<Point>& out, double from, double to, int level) override;
  // Writes the file's format code (130 for the files that open).
  void GetFormatCode(int* code) override;

  // Makes the runs built by the last walk of a non-time X the ones the curve reads (level 0 does
  // this itself; the loading thread does it for the other levels once the points are in).
  void CommitSegments();

private:
  struct Walk;
  struct GapBucket;
  struct YSpan;

  void Initialise(int32_t auxIndex);
  std::pair<uint32_t, uint32_t> Range() const;
  bool Loading() const { return IsLoading(); }
  // Empties out and releases its storage (a cancelled walk).
  static void Release(std::vector<Point>& out);

  bool AcceptsY(bool timeAxis) const;
  double OverlayOffset(const StepIndex& index, const StepStatRecord& step, uint32_t key,
                       const CurveValueSettings& s) const;
  // The value of a statistics' position record (step-end or DCIR record).
  double PositionValue(const VYK90::st_NEWDFDATA_9022& raw, uint32_t key) const;
  // Appends p unless its X lies before the last point's; a dropped point is logged.
  inline bool AppendForward(Walk& w, const Point& p, const char* where,
                            const uint32_t* serial) const;

  void TimePoints(Walk& w, double from, double to, int level);
  void StepEndPoints(Walk& w, bool timeAxis);
  bool NarrowRange(Walk& w, double from, double to, uint64_t& first, uint64_t& last,
                   double& span) const;
  bool TimeStep(Walk& w, uint32_t j, uint64_t first, uint64_t last, double& px);
  // True when the time walk reduces every step by buckets of records (StepGapPoints).
  static bool Buckets(const Walk& w);
  // The stride of a step's records a..b in the time walk, and of a pulse step's records.
  static uint64_t StepStride(const Walk& w, const StepStatRecord& step, uint64_t a, uint64_t b);
  static uint64_t PulseStride(uint64_t stride);
  // At least the points the time walk appends for the records first..last, so that the point
  // vector is sized once.
  static size_t PointBound(const Walk& w, uint64_t first, uint64_t last);
  // Reduces a step's records a..b (those of the walk's range) by buckets of `bucket` records and
  // takes their points into the walk's bounds; GapPoints appends them and widens `span` by their
  // Y values.
  bool StepGapPoints(Walk& w, const StepStatRecord& step, uint64_t a, uint64_t b, uint64_t bucket);
  bool GapPoints(Walk& w, const StepStatRecord& step, uint64_t a, uint64_t b, uint64_t bucket,
                 YSpan& span) const;
  // GapPoints' buckets of the records from..to - 1, whose Y column `value` reads (a reader of
  // RecordColumn::WithReader); lastUs is the time of the last record taken, before and after.
  template <class Value>
  bool GapRecords(Walk& w, uint64_t from, uint64_t to, uint64_t bucket, double offset,
                  uint64_t& lastUs, YSpan& span, Value value) const;
  // Appends a bucket's extremes.
  inline void KeepExtremes(Walk& w, const GapBucket& gap, double offset, YSpan& span) const;
  void DcirPoints(Walk& w);
  void LevelPoints(Walk& w, double from, double to, int level);
  void CyclePoints(Walk& w);
  double CycleValue(Walk& w, uint32_t cycle, double previous);

  std::atomic<uint64_t> m_range{0};      // first cycle in the high word, last in the low
  std::mutex m_segmentLock;                    // guards m_builtSegments
  std::shared_ptr<const RunList> m_builtSegments;  // of the last walk of a non-time X
  uint16_t m_deviceId = 0;               // read at construction for the device-number Y
};
