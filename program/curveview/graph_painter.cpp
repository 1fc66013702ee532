#include "program/curveview/graph_painter.h"

#include <algorithm>

#include "program/curveview/curve_messages.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::RulerColours;
using platform::Rect;

namespace {

// The "X" sits this far left of the ruler's middle, in a box this wide.
constexpr int kXLetterOffset = 60;
constexpr int kXLetterWidth = 30;
constexpr int kXLetterMargin = 2;
// Space between the tick labels and the title.
constexpr int kTitleGap = 2;

// Paints one part into a picture of its own size and puts that at the part's place, as the part's
// window would be shown.
template <typename Paint>
void PaintAt(platform::DrawContext& dc, const Rect& at, Paint paint)
{
  if (at.Width() <= 0 || at.Height() <= 0)
    return;
  platform::Bitmap bitmap(at.Width(), at.Height());
  bitmap.Fill(kGraphBackground);
  {
    platform::DrawContext part(bitmap);
    paint(part, Rect{0, 0, at.Width(), at.Height()});
  }
  dc.DrawBitmap({at.left, at.top}, bitmap);
}

bool IsYShown(const GraphPaintParts& parts, int i)
{
  const int index = parts.rulers->FindRulerById(static_cast<int>(kRulerIdY1) + i);
  return index >= 0 && parts.rulers->Setting(index).visible != 0;
}

}  // namespace

RulerColours PlainGraphRulerColours()
{
  RulerColours c;
  c.background = kGraphBackground;
  c.axis = kGraphRulerAxisGrey;
  c.innerBand = kGraphRulerBand;
  c.outerBand = kGraphRulerBand;
  return c;
}

RulerColours AxisGraphRulerColours(const RulerColours& plain, COLORREF colour)
{
  RulerColours c = plain;
  const COLORREF light = LightenRulerColour(colour);
  c.axis = colour;
  c.text = colour;
  c.background = kGraphBackground;
  c.outerBand = light;
  c.innerBand = light;
  return c;
}

void PaintGraphAxisLabels(platform::DrawContext& dc, const GraphPaintParts& parts)
{
  const platform::Font old = dc.SetFont(parts.font);
  dc.SetBkMode(platform::BkMode::kTransparent);
  for (int i = 0; i < 4; ++i) {
    // An empty Y1 (Y3) title gives its box to the Y2 (Y4) title.
    const int from = (i == 0 || i == 2) && parts.labels[i].empty() ? i + 1 : i;
    dc.SetTextColor(parts.labelColours[from]);
    dc.FillSolidRect(parts.layout->label[i], kGraphBackground);
    const unsigned align = i < 2 ? platform::kTextRight : platform::kTextLeft;
    dc.DrawText(parts.labels[from], parts.layout->label[i],
                align | platform::kTextVCenter | platform::kTextSingleLine);
  }
  dc.SetFont(old);
}

GraphWndMetrics GraphMetricsFor(const bool shown[4], const std::wstring labels[4],
                                const platform::Font& font)
{
  platform::Bitmap scratch(1, 1);
  platform::DrawContext dc(scratch);
  dc.SetFont(font);
  int widths[2] = {0, 0};
  for (int i = 0; i < 4; ++i) {
    int& side = widths[i < 2 ? 0 : 1];
    side = std::max(side, labels[i].empty() ? 0 : dc.GetTextExtent(labels[i]).cx);
  }
  return GraphWndMetrics::FromShown(shown, widths);
}

void PaintXRulerTitle(platform::DrawContext& dc, const CRulerAxis& axis, const platform::Font& font,
                      COLORREF colour, const std::wstring& title, const Rect& client)
{
  const platform::Font old = dc.SetFont(font);
  dc.SetTextColor(colour);
  dc.SetBkMode(platform::BkMode::kTransparent);
  // The title band starts below the tick labels.
  const int labelsBottom =
      axis.GetAxisStart().y + CRulerAxis::kMajorTickLength + dc.GetTextMetrics().height;
  const int top = labelsBottom + kTitleGap;
  dc.DrawText(title, Rect{client.left, top, client.right, client.bottom},
              platform::kTextCenter | platform::kTextSingleLine);
  int x = (client.left + client.right) / 2 - kXLetterOffset;
  // A font wider than the one the offset was made for must not put the "X" over the title: it
  // then stands a letter's space before the title's start.
  const int titleLeft = (client.left + client.right - dc.GetTextExtent(title).cx) / 2;
  x = std::min(x, titleLeft - 2 * dc.GetTextExtent(L"X").cx);
  if (x < 0)
    x = client.left + kXLetterMargin;
  dc.DrawText(L"X", Rect{x, top, x + kXLetterWidth, client.bottom},
              platform::kTextLeft | platform::kTextSingleLine);
  dc.SetFont(old);
}

void PaintGraph(platform::DrawContext& dc, const GraphPaintParts& parts, const Rect& rect)
{
  dc.FillSolidRect(rect, kGraphBackground);
  PaintGraphAxisLabels(dc, parts);
  // The rulers first: their pictures rebuild the tick lists that the plot's grid follows.
  for (int i = 0; i < 4; ++i) {
    if (!IsYShown(parts, i))
      continue;
    PaintAt(dc, parts.layout->yRuler[i], [&](platform::DrawContext& part, const Rect& client) {
      NS_ZEQ::NS_ZEQ_GRAPH::PaintRuler(part, *parts.yRulers[i], parts.yColours[i], parts.font,
                                       client);
    });
  }
  PaintAt(dc, parts.layout->xRuler, [&](platform::DrawContext& part, const Rect& client) {
    NS_ZEQ::NS_ZEQ_GRAPH::PaintRuler(part, *parts.xRuler, parts.xColours, parts.font, client);
    PaintXRulerTitle(part, *parts.xRuler, parts.font, parts.xColours.text, parts.xTitle, client);
  });
  PaintAt(dc, parts.layout->panel, [&](platform::DrawContext& part, const Rect& client) {
    NS_ZEQ::NS_ZEQ_GRAPH::PaintPlot(part, client, parts.plot, parts.rulers, parts.curves);
  });
}
