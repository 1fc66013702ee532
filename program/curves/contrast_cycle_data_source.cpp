/*
 * Turns the records of one cycle, or one value per cycle of the file, into the points of a
 * comparison curve. GetPoints picks the route from the X and Y keys, fills an emptied vector and
 * passes it on to the base class. The record and auxiliary routes take the cycle's range of steps
 * from the index, fix one bucket size for the whole cycle, and let the shared step readers thin
 * the points as they read.
 */
#include "program/curves/contrast_cycle_data_source.h"

#include "program/curves/contrast_series.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_record_reader.h"
#include "program/curves/cycle_column_value.h"
#include "program/data/record_file.h"
#include "program/data/step_index.h"

CContrastCycleDataSource::CContrastCycleDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                                                   CDataStatistics* statistics,
                                                   const std::vector<uint32_t>& stepList,
                                                   uint32_t cycle, int absoluteTime,
                                                   int32_t auxIndex)
    : CDataSource(xKey, yKey, cache, statistics, kCycleContrastSource),
      m_relativeTime(absoluteTime == 0),
      m_cycle(cycle),
      m_stepList(stepList)
{
  SetAuxIndex(auxIndex);
  // n - 1 of the cycle count (all ones without cycles); the walk stops at the index's end.
  m_lastCycle = static_cast<uint32_t>(Index() ? Index()->Cycles().size() : 0) - 1u;
  // Read once here and handed to each cycle's value later; for other Y keys the number stays 0.
  if (yKey == cycle_columns::kDeviceNo)
    m_deviceId = DeviceNumberOf(cache);
}

CContrastCycleDataSource::~CContrastCycleDataSource() = default;

int CContrastCycleDataSource::GetPoints(std::vector<Point>& out, double from, double to, int level)
{
  out.clear();
  const uint32_t x = GetXKey();
  const uint32_t y = GetYKey();
  // Tested first, because with the cycle number on X even a Y key such as the voltage means one
  // value per cycle, not a record series.
  if (x == curve_columns::kCycleNumber) {
    BuildColumnSeries(out);
  } else if (contrast::IsRecordKey(y)) {
    RecordSeries(out, contrast::IsTimeKey(x));
  } else if (y == kCurveAuxVoltage || y == kCurveAuxTemperature) {
    // With two channels, indexes 0 and 1 pass; -1 and 2 leave the series empty.
    if (GetAuxIndex() >= 0 && GetAuxIndex() < AuxChannelCount())
      AuxSeries(out);
  } else if (HasColumn(y)) {
    // Every column of the layout with this id reads the same values: one series.
    RecordSeries(out, contrast::IsTimeKey(x));
  }
  // The range and level go only to the base class, which also receives an empty series.
  return CCurveDataSource::GetPoints(out, from, to, level);
}

uint64_t CContrastCycleDataSource::CycleBucket() const
{
  // Needs an index, which both callers have checked. A negative sum must become 0 before the cast,
  // or it would turn into a huge count and a huge bucket. For example, 150,000 records under the
  // reduced budget give 150000 / 8192 = 18 per bucket.
  const int n = Index()->SumCycleRecords(m_cycle, &m_stepList);
  return contrast::BucketSize(n > 0 ? static_cast<uint64_t>(n) : 0,
                              contrast::Budget(IsWindowLoad()));
}

uint64_t CContrastCycleDataSource::Origin() const
{
  const CycleStatRecord* c = Index()->GetCycle(m_cycle);
  // An origin of 0 leaves X as the time since the start of the test; a cycle whose first step lies
  // outside the step list falls back to it too.
  if (!m_relativeTime || !c || c->firstStep >= Index()->Steps().size())
    return 0;
  return Index()->Steps()[c->firstStep].startTime;
}

void CContrastCycleDataSource::RecordSeries(std::vector<Point>& out, bool timeMode)
{
  const CycleStatRecord* c = Index() ? Index()->GetCycle(m_cycle) : nullptr;
  if (!c)
    return;
  const StepList& steps = Index()->Steps();
  contrast::MinMaxThinning sink(out, CycleBucket());
  const contrast::SeriesAxes axes{*this, timeMode, Origin(), false};
  CurveRecordReader reader(*this);
  // The size check stops the walk if lastStep points past the step list. The reader's result is
  // ignored, so a step that cannot be read leaves a gap and the next one is still tried.
  for (uint64_t j = c->firstStep; j <= c->lastStep && j < steps.size(); ++j)
    contrast::ReadStepRecords(reader, steps[j].startPos, steps[j].endPos, &m_stepList, axes, sink);
}

void CContrastCycleDataSource::AuxSeries(std::vector<Point>& out)
{
  const CycleStatRecord* c = Index() ? Index()->GetCycle(m_cycle) : nullptr;
  if (!c)
    return;
  const StepList& steps = Index()->Steps();
  contrast::MinMaxThinning sink(out, CycleBucket());
  // The final true makes Y come from the auxiliary record's own value instead of the source's Y
  // column.
  const contrast::SeriesAxes axes{*this, contrast::IsTimeKey(GetXKey()), Origin(), true};
  for (uint64_t j = c->firstStep; j <= c->lastStep && j < steps.size(); ++j)
    contrast::ReadStepAuxRecords(GetCache(), Index()->Aux(), steps[j], GetAuxIndex(), &m_stepList,
                                 axes, sink);
}

void CContrastCycleDataSource::BuildColumnSeries(std::vector<Point>& out)
{
  // Holding the pointer keeps this one index alive for the whole walk.
  const std::shared_ptr<const StepIndex> index = Index();
  if (!index)
    return;
  RecordCursor cursor(Records());
  const CycleColumnContext context{*this, *index, cursor, GetSettings(), m_deviceId};
  double y = 0.0;
  for (uint32_t c = m_firstCycle; c <= m_lastCycle && c < index->Cycles().size(); ++c) {
    // The value of the cycle before goes back in as the last argument, 0.0 for the first cycle.
    y = CycleColumnValue(context, c, y);
    out.push_back({static_cast<double>(index->Cycles()[c].index) + 1.0, static_cast<float>(y)});
  }
}
