/*
 * Draws the two line curves and writes cycle-number tick labels. Both Draw methods read the screen
 * points between BeginUse and EndUse and ask IsOnePixel whether a dot must stand in for the line.
 * Otherwise CFloatCurve strokes the ranges from FloatCurveRuns itself, while CLineCurve leaves the
 * line to its base. For labels, IsWholeCycleTick decides whether FormatLabel calls Format or
 * returns an empty text.
 */
#include "program/curves/curve_classes.h"

#include <cmath>
#include <cwchar>

using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;

namespace {

constexpr double kHalfCycle = 0.5;

void DrawLoneDot(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc, COLORREF colour, const stScreenPoint& p)
{
  // Integer division gives 2, and the extra 1 on the far sides restores the full width: a point at
  // x 10 gets a box from 8 to 13.
  constexpr int half = CLineCurve::kLoneDotSize / 2;
  dc.SelectSolidPen(colour, 1);
  dc.SelectSolidBrush(colour);
  dc.Ellipse(p.x - half, p.y - half, p.x + half + 1, p.y + half + 1);
  dc.RestorePenAndBrush();
}

}  // namespace

bool IsOnePixel(const stScreenPoint* p, size_t count)
{
  // Both Draw methods call front() after a true result, so an empty list has to answer false.
  if (count == 0)
    return false;
  for (size_t i = 1; i < count; ++i) {
    if (p[i].x != p[0].x || p[i].y != p[0].y)
      return false;
  }
  return true;
}

std::vector<std::pair<size_t, size_t>> FloatCurveRuns(const stScreenPoint* p, size_t count)
{
  std::vector<std::pair<size_t, size_t>> runs;
  if (count < 2)
    return runs;
  // A run takes its direction from its first segment that moves in X (a run's first point comes
  // twice from a window build); a segment against it is the jump to the next run.
  size_t start = 0;
  bool known = false;
  bool rising = true;
  for (size_t i = 1; i < count; ++i) {
    if (p[i].x == p[i - 1].x)
      continue;
    const bool up = p[i].x > p[i - 1].x;
    if (!known) {
      rising = up;
      known = true;
      continue;
    }
    if (up == rising)
      continue;
    // For X 0, 5, 10, 3, 6, 9 the step to 3 closes (0, 2) and starts a run at index 3, whose
    // direction is open again; the end adds (3, 5).
    runs.emplace_back(start, i - 1);
    start = i;
    known = false;
  }
  // A turn at the very last point leaves it alone in its run, and it is dropped.
  if (count - 1 > start)
    runs.emplace_back(start, count - 1);
  return runs;
}

void CFloatCurve::Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc)
{
  if (!BeginUse())
    return;
  const std::vector<stScreenPoint>& pts = ScreenPointsInUse();
  if (IsOnePixel(pts.data(), pts.size())) {
    DrawLoneDot(dc, DrawColour(), pts.front());
  } else if (pts.size() >= 2) {
    dc.SelectSolidPen(DrawColour(), 1);
    for (const auto& [first, last] : FloatCurveRuns(pts.data(), pts.size()))
      dc.Polyline(pts.data() + first, last - first + 1);
    dc.RestorePenAndBrush();
  }
  EndUse();
}

void CLineCurve::Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc)
{
  if (!BeginUse())
    return;
  const std::vector<stScreenPoint>& pts = ScreenPointsInUse();
  const bool onePixel = IsOnePixel(pts.data(), pts.size());
  if (onePixel)
    DrawLoneDot(dc, DrawColour(), pts.front());
  // The points are not touched after this, so the one-pixel answer is kept in a local for the test
  // below.
  EndUse();
  if (!onePixel)
    CCurveBase::Draw(dc);
}

bool IsWholeCycleTick(double value, double step)
{
  // With ticks of 0.2 the tolerance is 0.1, so 1.2 fails; from a step of 1 upwards it is 0.5,
  // which every value meets.
  return std::fabs(value - std::round(value)) <= std::fmin(kHalfCycle, step / 2.0);
}

std::wstring& CJqGrpahFormatCycleID::FormatLabel(std::wstring& out, double value, int,
                                                 const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler)
{
  if (!IsWholeCycleTick(value, ruler.GetTickStep())) {
    out.clear();
    return out;
  }
  Format(out, value, ruler);
  return out;
}

void CJqGrpahFormatCycleID::Format(std::wstring& out, double value,
                                   const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis&)
{
  // A value that rounds to no cycle reads "0" from either side: the zero tick, reached a hair
  // below 0, would print "-0".
  if (std::fabs(value) <= kHalfCycle) {
    out = L"0";
    return;
  }
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%.0f", value);
  out = text;
}
