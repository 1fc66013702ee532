/*
 * Paints a plot in layers, each over the one before: background, frame, grid, curves. PaintPlot
 * runs them all and skips the grid or the curves when their manager is null. The grid takes its
 * positions from the rulers' tick lists, so these must be up to date before painting.
 */
#include "toolkit/graph/ui/plot_painter.h"

#include <vector>

#include "toolkit/graph/ui/plot_device.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// Draws across the whole plot. Height() and Width() are used as end coordinates, which fits a plot
// whose top left corner is 0, 0.
void GridLines(platform::DrawContext& dc, const platform::Rect& plot,
               const std::vector<platform::Point>& ticks, bool vertical, COLORREF colour)
{
  dc.SetPen(platform::Pen::Dotted(colour));
  for (const platform::Point& t : ticks) {
    if (vertical) {
      dc.MoveTo({t.x, plot.top});
      dc.LineTo({t.x, plot.Height()});
    } else {
      dc.MoveTo({plot.left, t.y});
      dc.LineTo({plot.Width(), t.y});
    }
  }
}

void GridOf(platform::DrawContext& dc, const platform::Rect& plot, const CRulerAxis& ruler,
            const stRulerSetting& s, bool vertical)
{
  // Minor lines come first, so that major lines lie on top where both fall on one position.
  if (s.minorGrid != 0)
    GridLines(dc, plot, ruler.GetMinorTicks(), vertical, s.minorColour);
  if (s.majorGrid != 0)
    GridLines(dc, plot, ruler.GetMajorTicks(), vertical, s.majorColour);
}

}  // namespace

void PaintPlot(platform::DrawContext& dc, const platform::Rect& plot, const PlotColours& colours,
               const CRulerManager* rulers, const CCurveManager* curves)
{
  dc.FillSolidRect(plot, colours.background);
  dc.FrameRect(plot, colours.frame);
  if (rulers != nullptr)
    PaintPlotGrid(dc, plot, *rulers);
  if (curves != nullptr)
    PaintPlotCurves(dc, *curves);
}

void PaintPlotGrid(platform::DrawContext& dc, const platform::Rect& plot,
                   const CRulerManager& rulers)
{
  // Keeps the gaps of the dotted lines clear, so what lies beneath shows through.
  dc.SetBkMode(platform::BkMode::kTransparent);
  if (const CRulerAxis* x = rulers.GetXRuler())
    GridOf(dc, plot, *x, rulers.XSetting(), true);
  // A hidden ruler is not drawn, so its tick lists are not those of its range: no grid.
  for (int i = 0; i < rulers.GetRulerCount(); ++i) {
    if (rulers.Setting(i).visible != 0)
      GridOf(dc, plot, *rulers.GetRuler(i), rulers.Setting(i), false);
  }
}

void PaintPlotCurves(platform::DrawContext& dc, const CCurveManager& curves)
{
  const std::vector<CCurveBase*>& all = curves.GetCurves();
  if (all.empty())
    return;
  CDrawContextDevice device(dc);
  // Three passes set the stacking: plain curves, then those whose selected value is 1, then the
  // highlighted one on top.
  for (CCurveBase* c : all) {
    if (c->IsVisible() && !c->IsHighlighted() && c->GetSelected() != 1)
      c->Draw(device);
  }
  for (CCurveBase* c : all) {
    if (c->IsVisible() && c->GetSelected() == 1 && !c->IsHighlighted())
      c->Draw(device);
  }
  // Searched from the end, and the loop stops at the first hit: if curves 1 and 3 were both
  // highlighted, just curve 3 would be drawn.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->IsVisible() && (*it)->IsHighlighted()) {
      (*it)->Draw(device);
      break;
    }
  }
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
