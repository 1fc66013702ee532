// The picture of a curve panel's plot: background, frame, the grid at the rulers' tick positions
// and the curves, drawn from the managers alone, so that the panel window and an off-screen
// picture of a whole graph draw the plot with the same code.
//
// Plain functions over a drawing context; the managers are read, not kept. The rulers' tick lists
// must be those of their last picture (PaintRuler rebuilds them). Any thread that owns the
// context and the managers' curves for the drawing (a window's user-interface thread, or a report
// thread drawing curves of its own into an image).
#pragma once

#include "platform/qt/draw_context.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ruler_manager.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

struct PlotColours {
  COLORREF background = 0x00FFFFFF;
  COLORREF frame = 0x00E6E6E6;
};

// Fills `plot` (in the context's coordinates, from 0, 0) and frames it, then the grid and the
// curves. Null managers draw no grid or no curves.
void PaintPlot(platform::DrawContext& dc, const platform::Rect& plot, const PlotColours& colours,
               const CRulerManager* rulers, const CCurveManager* curves);
// The grid lines of the shown rulers that switch them on: dotted, at the rulers' tick positions.
void PaintPlotGrid(platform::DrawContext& dc, const platform::Rect& plot,
                   const CRulerManager& rulers);
// The visible curves: plain ones first, then the selected ones, then the last highlighted one.
void PaintPlotCurves(platform::DrawContext& dc, const CCurveManager& curves);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
