// CContrastCycleDataSource: the source of one curve of the comparison window in cycle mode: one
// cycle of one test-data file, one Y key. Build (the curve's GetPoints) replaces the caller's
// vector with the whole series; the X range and the detail level are not used:
//   - X 1 or the flow time (time mode): the records of the cycle's steps, X in hours from the
//     start of the cycle's first step (relative time) or from the start of the test;
//   - X the cycle number 0x0D400003: one point per cycle of the file (BuildColumnSeries),
//     whichever cycle the source was made for;
//   - any other X (column mode): the records of the cycle, X the value of the X key.
// The records are thinned to the point budget (contrast_series.h); Y types 12 and 13 read the
// chosen auxiliary channel's own records through the cache's auxiliary traversal.
//
// The step list: a record whose step id equals an entry gives no point, while the thinning
// decision counts the cycle's records without the steps whose index into the statistics' step
// list equals an entry. The comparison hands over one list for both, so the two agree only when
// its entries are step ids that coincide with step indices; otherwise the count (and so the
// bucket size) is that of the steps the index comparison leaves out.
//
// The source reads its own file's layout (taken at construction, data_source.h), so sources of
// files with different layouts read each its own offsets in one window.
//
// Threads: Build runs on the thread that asks the curve for its points; it reads the records
// through a reader of its own and takes no lock. The auxiliary series (when the file's adapter
// offers an auxiliary traversal) moves the cache's cursor: the caller keeps other readers of the
// cache away meanwhile. The keep-loading flag is not consulted.
#pragma once

#include <cstdint>
#include <vector>

#include "program/curves/data_source.h"

class CContrastCycleDataSource : public CDataSource {
public:
  using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

  // The per-cycle range is [0, number of cycles - 1] of the statistics given. The step list is
  // copied; absoluteTime 0 measures time from the start of the cycle.
  CContrastCycleDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                           CDataStatistics* statistics, const std::vector<uint32_t>& stepList,
                           uint32_t cycle, int absoluteTime, int32_t auxIndex);
  ~CContrastCycleDataSource() override;

  // The whole series into out (replaced); returns the number of points.
  int GetPoints(std::vector<Point>& out, double from, double to, int level) override;
  int Build(std::vector<Point>& out, double from, double to, int level)
  {
    return GetPoints(out, from, to, level);
  }
  // One point per cycle of the per-cycle range: X the cycle number + 1, Y the cycle value of the
  // Y key (cycle_column_value.h). Appends to out.
  void BuildColumnSeries(std::vector<Point>& out);

  uint32_t GetCycle() const { return m_cycle; }
  bool IsRelativeTime() const { return m_relativeTime; }
  const std::vector<uint32_t>& GetStepList() const { return m_stepList; }
  uint32_t FirstCycle() const { return m_firstCycle; }
  uint32_t LastCycle() const { return m_lastCycle; }

private:
  void RecordSeries(std::vector<Point>& out, bool timeMode);
  void AuxSeries(std::vector<Point>& out);
  // The thinning's bucket size for this cycle (0: not thinned).
  uint64_t CycleBucket() const;
  // Microseconds the time mode measures from.
  uint64_t Origin() const;

  bool m_relativeTime;
  uint32_t m_cycle;
  std::vector<uint32_t> m_stepList;
  uint32_t m_firstCycle = 0;
  uint32_t m_lastCycle = 0;
  uint16_t m_deviceId = 0;
};
