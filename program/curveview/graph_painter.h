// The picture of a test's curve window, drawn from its parts without the window: the axis
// titles in their label boxes, the shown Y rulers, the X ruler with its title, and the plot with
// its grid and curves. The curve window paints through it (its rulers and panel use the toolkit
// painters it calls) and so does the off-screen picture of a curve group (CChartPictureRenderer),
// so both draw the same pixels for the same curves at the same size.
//
// Plain functions and a view of borrowed parts; nothing is kept. Any thread that owns the drawing
// context and the parts (the window's user-interface thread, or a report thread drawing its own
// curves into an image).
#pragma once

#include <array>
#include <string>

#include "program/curves/graph_wnd_layout.h"
#include "program/curves/ruler_manager_ex.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ui/plot_painter.h"
#include "toolkit/graph/ui/ruler_painter.h"

// The colours of the curve window: its background, the rulers' grey axis and band.
inline constexpr COLORREF kGraphBackground = RGB(255, 255, 255);
inline constexpr COLORREF kGraphRulerAxisGrey = 0x00C0C0C0;
inline constexpr COLORREF kGraphRulerBand = 0x00E1E1E1;

// A ruler of the window before any curve colours it.
NS_ZEQ::NS_ZEQ_GRAPH::RulerColours PlainGraphRulerColours();
// A Y ruler coloured by its axis's first curve: axis and labels in the colour, the bands in its
// lightened form.
NS_ZEQ::NS_ZEQ_GRAPH::RulerColours AxisGraphRulerColours(const NS_ZEQ::NS_ZEQ_GRAPH::RulerColours& plain,
                                                         COLORREF colour);

// What the painter borrows of a window (or of an off-screen copy of one).
struct GraphPaintParts {
  const GraphWndLayout* layout = nullptr;
  platform::Font font;  // the window's font: axis titles and ruler labels
  const std::wstring* labels = nullptr;  // the four axis titles
  const COLORREF* labelColours = nullptr;  // their colours
  const CRulerManagerEx* rulers = nullptr;
  const NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves = nullptr;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis* xRuler = nullptr;
  std::array<NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis*, 4> yRulers{};
  NS_ZEQ::NS_ZEQ_GRAPH::RulerColours xColours;
  std::array<NS_ZEQ::NS_ZEQ_GRAPH::RulerColours, 4> yColours;
  std::wstring xTitle;
  NS_ZEQ::NS_ZEQ_GRAPH::PlotColours plot;
};

// The axis titles in their label boxes (an empty Y1 or Y3 title gives its box to Y2 or Y4).
void PaintGraphAxisLabels(platform::DrawContext& dc, const GraphPaintParts& parts);
// The metrics of the layout for the shown Y rulers, with room for the four axis titles as
// PaintGraphAxisLabels draws them in `font`: the widest of Y1 and Y2 left of the panel, of Y3 and
// Y4 right of it, whole within the window.
GraphWndMetrics GraphMetricsFor(const bool shown[4], const std::wstring labels[4],
                                const platform::Font& font);
// The X ruler's title centred below its labels and the letter "X" left of the middle, over a
// ruler picture of `client`.
void PaintXRulerTitle(platform::DrawContext& dc, const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& axis,
                      const platform::Font& font, COLORREF colour, const std::wstring& title,
                      const platform::Rect& client);
// The whole graph over `rect` filled with the background first: titles, the rulers (the hidden
// Y rulers left out) and then the plot, each at its place in the layout.
void PaintGraph(platform::DrawContext& dc, const GraphPaintParts& parts, const platform::Rect& rect);
