/*
 * Builds the points of one step's curve. GetPoints empties the caller's vector, lets the X and Y
 * keys choose between RecordSeries and AuxSeries, and ends in the base class's GetPoints with
 * whatever was filled in. Both series methods take their time zero from Origin and push records
 * through a min/max thinning sink into that same vector; they differ in where the records come
 * from.
 */
#include "program/curves/contrast_step_data_source.h"

#include "program/curves/contrast_series.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_record_reader.h"
#include "program/data/step_index.h"

namespace {

bool IsAuxRecordKey(uint32_t key)
{
  return key == kCurveAuxVoltage || key == kCurveAuxTemperature;
}

bool IsSpreadKey(uint32_t key)
{
  return key == kCurveAuxVoltageSpread || key == kCurveAuxTemperatureSpread;
}

}  // namespace

CContrastStepDataSource::CContrastStepDataSource(uint32_t xKey, uint32_t yKey, CDataCache* cache,
                                                 CDataStatistics* statistics, uint32_t step,
                                                 int absoluteTime, int32_t auxIndex)
    : CDataSource(xKey, yKey, cache, statistics, kStepContrastSource),
      m_relativeTime(absoluteTime == 0),
      m_step(step)
{
  SetAuxIndex(auxIndex);
}

CContrastStepDataSource::~CContrastStepDataSource() = default;

int CContrastStepDataSource::GetPoints(std::vector<Point>& out, double from, double to, int level)
{
  out.clear();
  // Holding the shared pointer keeps the index alive while `step`, a reference into it, is in use.
  // With no index or a step number past its end, the vector stays empty.
  const std::shared_ptr<const StepIndex> index = Index();
  const uint32_t x = GetXKey();
  const uint32_t y = GetYKey();
  if (index && m_step < index->Steps().size() && x != curve_columns::kCycleNumber) {
    const StepStatRecord& step = index->Steps()[m_step];
    const bool timeMode = contrast::IsTimeKey(x);
    // The order matters: Y 12 in time mode goes to the channel's own records even if the layout
    // has such a column, and in column mode falls through to HasColumn.
    if (contrast::IsRecordKey(y))
      RecordSeries(out, step, timeMode);
    else if (timeMode && IsAuxRecordKey(y))
      AuxSeries(out, step);
    else if (!(timeMode && IsSpreadKey(y)) && HasColumn(y))
      RecordSeries(out, step, timeMode);  // every column with this id reads the same values
  }
  return CCurveDataSource::GetPoints(out, from, to, level);
}

uint64_t CContrastStepDataSource::Origin(const StepStatRecord& step) const
{
  // A record at 9,000,000,000 µs in a step starting at 7,200,000,000 µs lands at 0.5 h in relative
  // time, and at 2.5 h with origin 0.
  return m_relativeTime ? step.startTime : 0;
}

void CContrastStepDataSource::RecordSeries(std::vector<Point>& out, const StepStatRecord& step,
                                           bool timeMode)
{
  contrast::MinMaxThinning sink(
      out, contrast::BucketSize(step.RecordCount(), contrast::Budget(IsWindowLoad())));
  const contrast::SeriesAxes axes{*this, timeMode, Origin(step), false};
  CurveRecordReader reader(*this);
  contrast::ReadStepRecords(reader, step.startPos, step.endPos, nullptr, axes, sink);
}

void CContrastStepDataSource::AuxSeries(std::vector<Point>& out, const StepStatRecord& step)
{
  const int32_t channel = GetAuxIndex();
  // Channels run from 0 to the count less one; any other index leaves the vector as GetPoints
  // cleared it.
  if (channel < 0 || channel >= AuxChannelCount())
    return;
  contrast::MinMaxThinning sink(
      out, contrast::BucketSize(step.RecordCount(), contrast::Budget(IsWindowLoad())));
  const contrast::SeriesAxes axes{*this, true, Origin(step), true};
  contrast::ReadStepAuxRecords(GetCache(), Index()->Aux(), step, channel, nullptr, axes, sink);
}

void CContrastStepDataSource::AddTimePoint(const CDataRecord& record, uint64_t origin,
                                           std::vector<Point>& out) const
{
  // Uses the same axes as the series, but without thinning, and the caller's origin replaces the
  // one m_relativeTime would select.
  out.push_back(contrast::SeriesAxes{*this, true, origin, false}.Of(record));
}

void CContrastStepDataSource::AddAuxTimePoint(const CDataRecord& record, uint64_t origin,
                                              std::vector<Point>& out) const
{
  out.push_back(contrast::SeriesAxes{*this, true, origin, true}.Of(record));
}
