/*
 * Applies five axis ranges in one call, either through the toolkit's fit or directly on the
 * rulers. Both ways end alike: the ranges are read back from the rulers, handed to the home
 * target, and the Y rulers' sides are set again.
 */
#include "program/curves/ruler_manager_ex.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight;
using NS_ZEQ::NS_ZEQ_GRAPH::stFitRangesParams;

AxisRange RangeOf(const CRulerAxis* ruler)
{
  if (ruler == nullptr)
    return {};
  const CRulerAxis::View v = ruler->GetView();
  return {v.min, v.max};
}

}  // namespace

AxisRanges CRulerManagerEx::CurrentRanges() const
{
  AxisRanges r;
  r.x = RangeOf(GetXRuler());
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    r.y[i] = RangeOf(GetRuler(i));
  return r;
}

AxisRanges CRulerManagerEx::ApplyRanges(const AxisRanges& ranges)
{
  const bool hasCurves = GetCurveManager() != nullptr && !GetCurveManager()->GetCurves().empty();
  if (hasCurves) {
    stFitRangesParams params;
    // Ranges that are not valid are passed on as well; FitRanges fits those axes to the data.
    for (int i = 0; i < stFitRangesParams::kSavedRulers; ++i) {
      params.savedYMin[i] = ranges.y[i].min;
      params.savedYMax[i] = ranges.y[i].max;
    }
    params.savedXMin = ranges.x.min;
    params.savedXMax = ranges.x.max;
    FitRanges(params);
  } else {
    if (GetXRuler() != nullptr && ranges.x.IsValid()) {
      GetXRuler()->SetFullRange(ranges.x.min, ranges.x.max);
      // SetRange takes the maximum first, SetFullRange the minimum first.
      GetXRuler()->SetRange(ranges.x.max, ranges.x.min);
    }
    for (int i = 0; i < AxisRanges::kYAxes && i < GetRulerCount(); ++i) {
      if (ranges.y[i].IsValid())
        GetRuler(i)->SetRange(ranges.y[i].max, ranges.y[i].min);
    }
  }
  // Read back rather than copied from the argument, because fitted or skipped axes differ from
  // what was given.
  const AxisRanges applied = CurrentRanges();
  if (m_home != nullptr)
    m_home->SetHomeRanges(applied);
  ApplyYRulerSides();
  return applied;
}

void CRulerManagerEx::ApplyYRulerSides()
{
  // The loops below use four settings and dereference four rulers.
  if (GetRulerCount() < AxisRanges::kYAxes)
    return;
  bool shown[AxisRanges::kYAxes] = {};
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    shown[i] = Setting(i).visible != 0;
  // A ruler between its neighbour and the panel turns only when both of the pair are shown: Y1, Y2
  // and Y3 without Y4 give left, right, right, right.
  const int sides[AxisRanges::kYAxes] = {
      kRulerLeft,
      shown[0] && shown[1] ? kRulerRight : kRulerLeft,
      shown[2] && shown[3] ? kRulerLeft : kRulerRight,
      kRulerRight,
  };
  for (int i = 0; i < AxisRanges::kYAxes; ++i)
    GetRuler(i)->SetPosition(sides[i]);
}
