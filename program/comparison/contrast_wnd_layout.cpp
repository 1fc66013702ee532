/*
 * Turns a client rectangle and the widths of the four Y rulers into the rectangles of the curve
 * window. FromShown gives a hidden ruler the width 0, so its neighbours close up without a special
 * case. CalcContrastWndLayout then places the rulers from both sides, and the panel between them
 * takes the remaining width; the X ruler, readout and legends follow from the panel's edges.
 */
#include "program/comparison/contrast_wnd_layout.h"

namespace {

constexpr int kInnerMargin = 5;
constexpr int kPanelTopGap = 50;
constexpr int kNarrowPanelWidth = 100;
constexpr int kXRulerHeight = 70;
constexpr int kShortXRulerOffset = 100;  // below the panel's top when the window is short
constexpr int kReadoutHeight = 25;
constexpr int kLegendWidth = 150;
constexpr int kLegendHeight = 25;
constexpr int kLegendLeft = 5;
constexpr int kLegendGap = 5;

}  // namespace

ContrastWndMetrics ContrastWndMetrics::FromShown(const bool shown[4])
{
  ContrastWndMetrics m;
  m.minWidth = kMinPanelBase;
  for (int i = 0; i < 4; ++i) {
    m.w[i] = shown[i] ? kShownRulerWidth : 0;
    m.minWidth += m.w[i];
  }
  return m;
}

ContrastWndLayout CalcContrastWndLayout(const platform::Rect& client, const ContrastWndMetrics& m)
{
  ContrastWndLayout l;
  const platform::Rect in = client.Deflated(kInnerMargin, kInnerMargin);
  l.inner = in;
  const int top = in.top + kPanelTopGap;
  platform::Rect* y = l.yRuler;
  y[0].left = in.left;
  y[0].right = in.left + m.w[0];
  y[1].left = y[0].right;
  y[1].right = y[1].left + m.w[1];
  l.panel.left = y[1].right;
  // With all four rulers the minimum is 100 + 4 * 70 = 380: an inner width of 390 leaves a panel
  // of 110, while 380 or less fixes it at 100 and lets the right rulers run past the client area.
  if (in.Width() > m.minWidth) {
    y[3].right = in.right;
    y[3].left = in.right - m.w[3];
    y[2].right = y[3].left;
    y[2].left = y[2].right - m.w[2];
    l.panel.right = y[2].left;
  } else {
    l.panel.right = l.panel.left + kNarrowPanelWidth;
    y[2].left = l.panel.right;
    y[2].right = y[2].left + m.w[2];
    y[3].left = y[2].right;
    y[3].right = y[3].left + m.w[3];
  }
  const int xTop = in.Height() > m.minHeight ? in.bottom - kXRulerHeight : top + kShortXRulerOffset;
  l.xRuler = {l.panel.left, xTop, l.panel.right, xTop + kXRulerHeight};
  for (int i = 0; i < 4; ++i) {
    y[i].top = top;
    y[i].bottom = xTop;
  }
  l.panel.top = top;
  l.panel.bottom = xTop;
  l.readout = {l.panel.left, top - kReadoutHeight, l.panel.right, top};
  const int rowTop[2] = {xTop + kLegendGap, xTop + kLegendGap + kLegendHeight};
  const int left[2] = {kLegendLeft, l.panel.right};
  for (int i = 0; i < 4; ++i) {
    // Legends 0 and 1 stack at the left, 2 and 3 at the panel's right edge.
    const int x = left[i / 2];
    const int yTop = rowTop[i % 2];
    l.legend[i] = {x, yTop, x + kLegendWidth, yTop + kLegendHeight};
  }
  return l;
}
