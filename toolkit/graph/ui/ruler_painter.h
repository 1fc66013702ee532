// The picture of a ruler: what the ruler window shows, drawn from the axis alone, so that the
// window and an off-screen picture of a whole graph draw a ruler with the same code.
//
// Plain functions over a drawing context and an axis; no window is touched. The axis must have
// been sized (CRulerAxis::Resize) to `client`. Any thread that owns the context and the axis
// (a window's user-interface thread, or a report thread drawing into an image of its own).
#pragma once

#include "platform/qt/draw_context.h"
#include "toolkit/graph/ruler_axis.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// The colours of a ruler picture.
struct RulerColours {
  COLORREF background = 0x00E6E6E6;
  COLORREF innerBand = 0x00FFC0C0;
  COLORREF outerBand = 0x00F28313;
  COLORREF axis = 0x000000FF;
  COLORREF guide = 0;
  COLORREF text = 0;
};

// The whole ruler: background, the band under the mouse, the axis line, ticks and labels (the
// tick lists are rebuilt from the axis's range) and, during a zoom drag, the dotted guide line.
void PaintRuler(platform::DrawContext& dc, CRulerAxis& axis, const RulerColours& colours,
                const platform::Font& font, const platform::Rect& client);

// Ticks and labels alone, from freshly rebuilt tick lists whose labels, measured in `font`, keep
// apart (CRulerAxis::RebuildTicks with the texts' extents).
void PaintRulerTicks(platform::DrawContext& dc, CRulerAxis& axis, const RulerColours& colours,
                     const platform::Font& font);

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
