// The curve classes and the cycle-number label of both curve windows (the test's and the
// comparison's):
//   CFloatCurve   a line curve over X that may run back: one 1-pixel line through the screen
//                 points, broken wherever X turns (the segment into the turn is left out, the
//                 one after it drawn), never with point markers;
//   CLineCurve    a line curve over time, drawn as the base draws;
//                 both line curves draw a curve whose points all stand on one pixel (a test of
//                 one record) as a dot there, which no line would show;
//   CCycleCurve   a per-cycle curve drawn as the base draws (the windows make it with line and
//                 dots, 8-pixel points);
//   CJqGrpahFormatCycleID  tick labels of a cycle-number X: whole numbers, whatever the step or
//                 the scale; a tick between two cycles gets no label, so that no number repeats.
// Threads as for their bases (curve_base.h, graph_format.h).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "program/curves/graph_format.h"
#include "toolkit/graph/curve_base.h"

// The index ranges [first, last] of the polylines a CFloatCurve draws through `points`: a run
// holds every point between two turns of the X direction; the point at a turn starts the next
// run, the segment into it dropped (a step whose X starts again from 0 shows no line back to its
// start, and its own first segment is drawn), so each run has at least two points.
std::vector<std::pair<size_t, size_t>> FloatCurveRuns(const NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint* p,
                                                      size_t count);

// True when the points are there and all stand on one pixel.
bool IsOnePixel(const NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint* p, size_t count);

class CFloatCurve : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase {
public:
  using CCurveBase::CCurveBase;
  void Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc) override;
};

class CLineCurve : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase {
public:
  // The dot of a curve on one pixel: its width in pixels.
  static constexpr int kLoneDotSize = 5;
  using CCurveBase::CCurveBase;
  void Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc) override;
};

class CCycleCurve : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase {
public:
  static constexpr int kStyle = kStyleDots | kStyleLine;
  static constexpr int kMarkerSize = 8;
  CCycleCurve() : CCurveBase(kStyle) { SetDiameter(kMarkerSize); }
};

// Whether a tick of a ruler of tick step `step` stands on a whole cycle: within half a step of
// one (the ruler's arithmetic leaves a tick a hair off its value), at most half a cycle.
bool IsWholeCycleTick(double value, double step);

class CJqGrpahFormatCycleID : public CJqGraphFormat {
public:
  // Format of a tick on a whole cycle (IsWholeCycleTick with the ruler's tick step); an empty
  // text between cycles, where a whole number would repeat its neighbour's.
  std::wstring& FormatLabel(std::wstring& out, double value, int flag,
                            const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;
  // "%.0f" of the value; "0" (never "-0") within half a cycle of 0.
  void Format(std::wstring& out, double value,
              const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& ruler) override;
};
