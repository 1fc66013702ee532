/*
 * Reads the records of one step in order, turns each into a point through SeriesAxes and thins the
 * points into the caller's vector. One sink serves a whole series, but the readers open and close
 * it around each step, so a bucket never spans two steps. Left-out records are dropped before they
 * reach the sink and take no place in a bucket.
 */
#include "program/curves/contrast_series.h"

#include <algorithm>
#include <cmath>

#include "program/curves/curve_column_type.h"
#include "program/curves/graph_curve_builder.h"
#include "program/data/data_cache.h"
#include "program/data/step_index.h"

namespace contrast {

namespace cc = curve_columns;

void MinMaxThinning::BeginStep()
{
  EndStep();
  m_firstTaken = false;
}

// The range test is written as a negation because every comparison with a not-a-number value is
// false; the plain opposite test would let such a value through.
void MinMaxThinning::Add(const Point& p, bool last)
{
  // A record without a measured value (not a number, infinite, or beyond what the rulers can
  // show) gives no point: a line through it would run to the edge of the plot, and a bucket it
  // opened would keep it in place of the bucket's extremes.
  if (!(std::fabs(+p.x) <= kGraphRulerValueLimit && std::fabs(p.y) <= kGraphRulerValueLimit))
    return;
  if (m_bucket == 0) {
    m_out.push_back(p);
    return;
  }
  // A dropped record does not set the flag, so the step's first point is its first record with a
  // value.
  if (!m_firstTaken) {
    m_firstTaken = true;
    m_out.push_back(p);
    return;
  }
  // The open bucket goes out before the last point, or the points would leave reading order.
  if (last) {
    Flush();
    m_out.push_back(p);
    return;
  }
  // The first of equal values stays.
  if (m_fill == 0 || p.y > m_high.y) {
    m_high = p;
    m_highAt = m_fill;
  }
  // An empty bucket takes its first record as both extremes, so the values left from the bucket
  // before never count.
  if (m_fill == 0 || p.y < m_low.y) {
    m_low = p;
    m_lowAt = m_fill;
  }
  if (++m_fill == m_bucket)
    Flush();
}

void MinMaxThinning::EndStep()
{
  Flush();
}

void MinMaxThinning::Flush()
{
  if (m_fill == 0)
    return;
  // Equal places mean one record is both extremes, as in a bucket of equal values, where place 0
  // holds both.
  if (m_highAt == m_lowAt) {
    m_out.push_back(m_high);
  } else if (m_highAt < m_lowAt) {
    m_out.push_back(m_high);
    m_out.push_back(m_low);
  } else {
    m_out.push_back(m_low);
    m_out.push_back(m_high);
  }
  m_fill = 0;
}

double HoursSince(const CDataRecord& r, uint64_t origin)
{
  const uint64_t t = r.GetTestTimeUs();
  // The times are unsigned, so the smaller is always subtracted from the larger and the sign added
  // afterwards. A record at 2 s with an origin of 5 s gives -3,000,000 microseconds rather than a
  // wrapped, huge number.
  const double us =
      t >= origin ? static_cast<double>(t - origin) : -static_cast<double>(origin - t);
  return us / CurveRecordReader::kMicrosecondsPerHour;
}

double SeriesAxes::X(const CDataRecord& r) const
{
  return timeMode ? HoursSince(r, origin) : source.GetValue(r, source.GetXKey());
}

float SeriesAxes::Y(const CDataRecord& r) const
{
  const uint32_t key = source.GetYKey();
  return static_cast<float>(auxY ? source.GetAuxValue(r, key) : source.GetValue(r, key));
}

namespace {

bool LeftOut(const CDataRecord& r, const std::vector<uint32_t>* leftOut)
{
  if (!leftOut)
    return false;
  const uint32_t id = static_cast<uint32_t>(r.GetStepId());
  return std::find(leftOut->begin(), leftOut->end(), id) != leftOut->end();
}

}  // namespace

bool ReadStepRecords(CurveRecordReader& reader, uint64_t first, uint64_t last,
                     const std::vector<uint32_t>* leftOut, const SeriesAxes& axes,
                     MinMaxThinning& sink)
{
  sink.BeginStep();
  for (uint64_t i = first; i <= last; ++i) {
    const CDataRecord* r = reader.Read(i);
    if (!r) {
      sink.EndStep();
      return i != first;
    }
    // A step of one record passes it as the first, not the last. If the last record is left out,
    // the sink never sees the flag and EndStep writes the partial bucket.
    if (!LeftOut(*r, leftOut))
      sink.Add(axes.Of(*r), i == last && i != first);
  }
  sink.EndStep();
  return true;
}

bool ReadStepAuxRecords(CDataCache* cache, const AuxIndex& aux, const StepStatRecord& step,
                        int32_t channel, const std::vector<uint32_t>* leftOut,
                        const SeriesAxes& axes, MinMaxThinning& sink)
{
  uint32_t firstPos = 0, lastPos = 0;
  if (!cache || channel < 0 ||
      !aux.StepRange(step.index, static_cast<uint32_t>(channel), &firstPos, &lastPos))
    return false;
  const uint64_t first = firstPos;
  const uint64_t last = lastPos;
  CDataCacheCursor cursor{cache};
  if (first > last || !cursor.SeekAux(first))
    return false;
  sink.BeginStep();
  for (uint64_t pos = first; pos <= last; ++pos) {
    uint64_t at = 0;
    const CDataRecord* r = cursor.Read(at);
    if (!r)
      break;
    if (!LeftOut(*r, leftOut))
      sink.Add(axes.Of(*r), pos == last && pos != first);
    // The cursor moves only while records remain, so it is not pushed past the step's last one.
    if (pos < last && !cursor.MoveNextAux())
      break;
  }
  sink.EndStep();
  return true;
}

bool IsRecordKey(uint32_t key)
{
  // A key can be one of the small curve types from current to power or the id of a fixed record
  // column.
  return (key >= kCurveCurrent && key <= kCurvePower) || IsFixedRecordColumn(key);
}

bool IsTimeKey(uint32_t key)
{
  return key == kCurveTestTime || key == cc::kFlowTime;
}

}  // namespace contrast
