// CContrastStepDataSource: the source of one curve of the comparison window in step mode: one
// step of one test-data file, one Y key. Build (the curve's GetPoints) replaces the caller's
// vector with the step's whole series; the X range and the detail level are not used:
//   - X 1 or the flow time (time mode): X in hours from the step's start (relative time) or from
//     the start of the test; Y types 12 and 13 read the chosen auxiliary channel's own records,
//     types 17 and 18 give nothing;
//   - X the cycle number 0x0D400003: nothing;
//   - any other X (column mode): X the value of the X key; Y types 12, 13, 17 and 18 read a
//     column of that id when the file's layout holds one.
// The records are thinned to the point budget as the cycle source does (contrast_series.h).
//
// CContrastDataMgr::AddStepDataSource makes every such source; the source reads its own file's
// layout, taken at creation.
//
// Threads: as CContrastCycleDataSource (contrast_cycle_data_source.h).
#pragma once

#include <cstdint>
#include <vector>

#include "program/curves/data_source.h"

class CContrastStepDataSource : public CDataSource {
public:
  using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

  // CContrastDataMgr::AddStepDataSource makes the window's step sources with this. absoluteTime
  // 0 measures time from the step's start.
  CContrastStepDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                          CDataStatistics* statistics, uint32_t step, int absoluteTime,
                          int32_t auxIndex);
  ~CContrastStepDataSource() override;

  // The whole series of the step into out (replaced); returns the number of points.
  int GetPoints(std::vector<Point>& out, double from, double to, int level) override;
  int Build(std::vector<Point>& out, double from, double to, int level)
  {
    return GetPoints(out, from, to, level);
  }
  // Appends the record's point in time mode: X hours since `origin` (microseconds), Y the value
  // of the Y key.
  void AddTimePoint(const CDataRecord& record, uint64_t origin, std::vector<Point>& out) const;
  // The same for an auxiliary channel's own record: Y its voltage (Y 12), its temperature (13),
  // else 0.
  void AddAuxTimePoint(const CDataRecord& record, uint64_t origin, std::vector<Point>& out) const;

  uint32_t GetStep() const { return m_step; }
  bool IsRelativeTime() const { return m_relativeTime; }

private:
  void RecordSeries(std::vector<Point>& out, const StepStatRecord& step, bool timeMode);
  void AuxSeries(std::vector<Point>& out, const StepStatRecord& step);
  uint64_t Origin(const StepStatRecord& step) const;

  bool m_relativeTime;
  uint32_t m_step;
};
