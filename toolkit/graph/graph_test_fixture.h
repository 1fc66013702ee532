// Fixtures of the curve library's tests and benchmarks: a point source over a vector, synthetic
// series, a panel and a drawing device that record what the curves do, and axes laid out over a
// given number of pixels. Header only; used by tests and benchmarks, never by the library.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/graph/curve_base.h"
#include "toolkit/graph/ruler_axis.h"

namespace graphtest {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource;
using NS_ZEQ::NS_ZEQ_GRAPH::COLORREF;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::ICurvePanel;
using NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice;
using NS_ZEQ::NS_ZEQ_GRAPH::IsVerticalPosition;
using NS_ZEQ::NS_ZEQ_GRAPH::stGraphRect;
using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;

// The point lists one after the other.
inline std::vector<stScreenPoint> JoinPoints(
    std::initializer_list<std::vector<stScreenPoint>> parts)
{
  std::vector<stScreenPoint> all;
  for (const std::vector<stScreenPoint>& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A source over a point set held in memory. The overview is the whole set; a window is every
// point with X in [from, to] (by bisection when X ascends).
class CVectorSource : public CCurveDataSource {
public:
  explicit CVectorSource(std::shared_ptr<const std::vector<stRealPoint>> points,
                         int xKind = kXAscending)
      : m_points(std::move(points))
  {
    SetXKind(xKind);
    SetLoading(false);
  }
  explicit CVectorSource(std::vector<stRealPoint> points, int xKind = kXAscending)
      : CVectorSource(std::make_shared<const std::vector<stRealPoint>>(std::move(points)), xKind)
  {
  }

  int GetPoints(std::vector<stRealPoint>& out, double from, double to, int mode) override
  {
    const std::vector<stRealPoint>& p = *m_points;
    if (mode == kModeWindow) {
      ++windowCalls;
      out.clear();
      if (GetXKind() == kXAscending) {
        auto lo = std::lower_bound(p.begin(), p.end(), from,
                                   [](const stRealPoint& a, double v) { return a.x < v; });
        auto hi = std::upper_bound(lo, p.end(), to,
                                   [](double v, const stRealPoint& a) { return v < a.x; });
        out.assign(lo, hi);
      } else {
        for (const stRealPoint& q : p)
          if (q.x >= from && q.x <= to)
            out.push_back(q);
      }
    } else {
      out = p;
    }
    return CCurveDataSource::GetPoints(out, from, to, mode);
  }

  std::atomic<int> windowCalls{0};

private:
  std::shared_ptr<const std::vector<stRealPoint>> m_points;
};

// A panel that has a window, paints nothing and counts what it is asked for.
class CFakePanel : public ICurvePanel {
public:
  bool HasWindow() const override { return hasWindow; }
  COLORREF GetBackgroundColour() const override { return background; }
  void DrawCurveNow(CCurveBase& curve) override
  {
    drawn.push_back({curve.GetId(), curve.GetColour(), curve.IsHighlighted()});
  }
  COLORREF GetPixelColour(int x, int y) const override { return pixel ? pixel(x, y) : background; }
  void RepaintAll() override { ++repaints; }

  struct Drawn {
    int id;
    COLORREF colour;
    bool highlighted;
  };
  bool hasWindow = true;
  COLORREF background = 0x00FFFFFF;
  std::function<COLORREF(int, int)> pixel;
  std::vector<Drawn> drawn;
  int repaints = 0;
};

// A device that records the curve's drawing.
class CRecordingDevice : public IPlotDevice {
public:
  void SelectSolidPen(COLORREF colour, int width) override
  {
    penColour = colour;
    penWidth = width;
  }
  void SelectSolidBrush(COLORREF colour) override { brushColour = colour; }
  void Polyline(const stScreenPoint* points, size_t count) override
  {
    polylines.emplace_back(points, points + count);
  }
  void Ellipse(int left, int top, int right, int bottom) override
  {
    ellipses.push_back({left, top, right, bottom});
  }
  void RestorePenAndBrush() override { ++restores; }

  COLORREF penColour = 0;
  int penWidth = 0;
  COLORREF brushColour = 0;
  std::vector<std::vector<stScreenPoint>> polylines;
  std::vector<stGraphRect> ellipses;
  int restores = 0;
};

// An axis at `position` whose axis line is `pixels` long, showing [min, max].
inline std::unique_ptr<CRulerAxis> MakeAxis(int position, int pixels, double min, double max,
                                            int id = 0)
{
  auto axis = std::make_unique<CRulerAxis>(position, id);
  const int thickness = 40;
  if (IsVerticalPosition(position))
    axis->Resize({0, 0, thickness, pixels});
  else
    axis->Resize({0, 0, pixels, thickness});
  axis->SetRange(min, max);
  axis->SetFullRange(min, max);
  return axis;
}

// The least room, in pixels, between two neighbouring labels that have a text, each centred on its
// tick or, at the ruler's ends, shifted inward, as the last RebuildTicks(extent) left them;
// INT_MAX with fewer than two.
inline int LeastRoomBetweenLabels(const CRulerAxis& axis, const CRulerAxis::LabelExtent& extent)
{
  const std::vector<stScreenPoint> ticks = axis.GetMajorTicks();
  const std::vector<std::wstring> labels = axis.GetMajorLabels();
  int least = INT_MAX;
  double lastEnd = 0;
  bool any = false;
  for (size_t i = 0; i < labels.size() && i < ticks.size(); ++i) {
    if (labels[i].empty())
      continue;
    const int size = extent(labels[i]);
    const double start = axis.LabelStartAlong(axis.IsVertical() ? ticks[i].y : ticks[i].x, size);
    if (any)
      least = std::min(least, static_cast<int>(std::floor(start - lastEnd)));
    lastEnd = start + size;
    any = true;
  }
  return least;
}

// Synthetic series of n points with X = 0, dx, 2 dx, ... (dx 1 unless given)
inline std::vector<stRealPoint> SineWithSpikes(size_t n, size_t spikeEvery = 9973, double dx = 1.0)
{
  std::vector<stRealPoint> p(n);
  for (size_t i = 0; i < n; ++i) {
    float y = static_cast<float>(std::sin(i * 0.001) * 10.0);
    if (i % spikeEvery == spikeEvery / 2)
      y = (i / spikeEvery) % 2 == 0 ? 50.0f : -50.0f;
    p[i] = {static_cast<double>(i) * dx, y};
  }
  return p;
}

inline std::vector<stRealPoint> StepFunction(size_t n, size_t stepLength = 1000)
{
  std::vector<stRealPoint> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = {static_cast<double>(i), static_cast<float>((i / stepLength) % 4) * 2.5f};
  return p;
}

inline std::vector<stRealPoint> AllNegative(size_t n)
{
  std::vector<stRealPoint> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = {static_cast<double>(i), static_cast<float>(-20.0 - 5.0 * std::cos(i * 0.01))};
  return p;
}

}  // namespace graphtest
