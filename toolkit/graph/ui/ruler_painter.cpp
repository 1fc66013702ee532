/*
 * Draws a ruler from back to front, each layer over the one before: background, hovered band, axis
 * line, ticks with labels, then the guide of a zoom drag. Nothing is kept here between calls, but
 * the axis is changed: its tick lists are rebuilt with text sizes measured in the given context,
 * and the drawing then uses those lists.
 */
#include "toolkit/graph/ui/ruler_painter.h"

#include <string>
#include <vector>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

void PaintRuler(platform::DrawContext& dc, CRulerAxis& axis, const RulerColours& colours,
                const platform::Font& font, const platform::Rect& client)
{
  dc.FillSolidRect(client, colours.background);
  if (axis.GetHoverZone() == CRulerAxis::kZoneInner)
    dc.FillSolidRect(axis.GetInnerBand(), colours.innerBand);
  else if (axis.GetHoverZone() == CRulerAxis::kZoneOuter)
    dc.FillSolidRect(axis.GetOuterBand(), colours.outerBand);
  dc.SetPen(platform::Pen::Solid(colours.axis));
  dc.MoveTo(axis.GetAxisStart());
  dc.LineTo(axis.GetAxisEnd());
  PaintRulerTicks(dc, axis, colours, font);
  // Drawn last, so that the guide lies over ticks and labels. It crosses the ruler at the anchor:
  // on a vertical ruler with the anchor at y 40 it runs from left to right at y 40.
  if (axis.GetHoverZone() == CRulerAxis::kZoneOuter && axis.IsZoomDragging()) {
    const platform::Point a = axis.GetAnchor();
    dc.SetPen(platform::Pen::Dotted(colours.guide));
    dc.SetBkMode(platform::BkMode::kTransparent);
    if (axis.IsVertical()) {
      dc.MoveTo({client.left, a.y});
      dc.LineTo({client.right, a.y});
    } else {
      dc.MoveTo({a.x, client.top});
      dc.LineTo({a.x, client.bottom});
    }
  }
}

void PaintRulerTicks(platform::DrawContext& dc, CRulerAxis& axis, const RulerColours& colours,
                     const platform::Font& font)
{
  // The font must be selected before any measuring, since the metrics and text extents below are
  // those of the current font.
  dc.SetFont(font);
  const int h = dc.GetTextMetrics().height;
  const bool vertical = axis.IsVertical();
  // Room a label takes along the axis: a text 30 wide and 12 high takes 12 on a vertical ruler and
  // 30 on a horizontal one.
  const auto extent = [&dc, h, vertical](const std::wstring& text) {
    return vertical ? h : dc.GetTextExtent(text).cx;
  };
  // A vertical ruler's labels must also fit across it, beside the ticks.
  const auto across = [&dc](const std::wstring& text) { return dc.GetTextExtent(text).cx; };
  // Has to come before the lists are fetched, or the old ticks would be drawn.
  axis.RebuildTicks(extent, across);
  const std::vector<platform::Point> minor = axis.GetMinorTicks();
  const std::vector<platform::Point> major = axis.GetMajorTicks();
  const std::vector<std::wstring> labels = axis.GetMajorLabels();
  dc.SetPen(platform::Pen::Solid(colours.axis));
  for (const platform::Point& t : minor) {
    dc.MoveTo(t);
    dc.LineTo(axis.TickEnd(t, CRulerAxis::kMinorTickLength));
  }
  dc.SetTextColor(colours.text);
  dc.SetBkMode(platform::BkMode::kTransparent);
  // Stops at the shorter list, so labels[i] is always valid. An empty label still gets its tick
  // line; just the text is skipped.
  for (size_t i = 0; i < major.size() && i < labels.size(); ++i) {
    dc.MoveTo(major[i]);
    dc.LineTo(axis.TickEnd(major[i], CRulerAxis::kMajorTickLength));
    if (labels[i].empty())
      continue;
    const CRulerAxis::LabelBox box = axis.LabelBoxOf(major[i], h, extent(labels[i]));
    const unsigned align = box.align == CRulerAxis::kAlignLeft    ? platform::kTextLeft
                           : box.align == CRulerAxis::kAlignRight ? platform::kTextRight
                                                                  : platform::kTextCenter;
    dc.DrawText(labels[i], box.rect,
                align | platform::kTextSingleLine | platform::kTextVCenter | platform::kTextNoClip);
  }
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
