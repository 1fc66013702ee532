/*
 * Draws splitter bars as a flat fill with two lines on it, and keeps the lower row of
 * CJqSplitterWnd_H at a fixed height. The constructors choose the bar's thickness by orientation.
 * The drawing overrides place their lines by fixed offsets from one edge of the bar.
 */
#include "toolkit/wnd/jq_splitter_wnd.h"

namespace {

constexpr COLORREF kLight = RGB(238, 238, 238);
constexpr COLORREF kMiddle = RGB(204, 204, 204);
constexpr COLORREF kDark = RGB(153, 153, 153);

void Line(platform::DrawContext& dc, COLORREF color, platform::Point from, platform::Point to)
{
  // The previous pen is put back so that drawing a line leaves the context's pen unchanged.
  const platform::Pen old = dc.SetPen(platform::Pen::Solid(color));
  dc.MoveTo(from);
  dc.LineTo(to);
  dc.SetPen(old);
}

}  // namespace

CJqSplitterWnd::CJqSplitterWnd(QWidget* parent, Qt::Orientation orientation)
    : platform::Splitter(orientation, parent)
{
  SetBarWidth(orientation == Qt::Horizontal ? kBarWidth : kBarHeight);
}

void CJqSplitterWnd::OnDrawSplitter(platform::DrawContext& dc, const platform::Rect& rect)
{
  dc.FillSolidRect(rect, kMiddle);
  Line(dc, kDark, {rect.right - 1, rect.top}, {rect.right - 1, rect.bottom});
  Line(dc, kLight, {rect.right - 3, rect.top}, {rect.right - 3, rect.bottom});
}

CJqSplitterWnd_H::CJqSplitterWnd_H(QWidget* parent, Qt::Orientation orientation)
    : platform::Splitter(orientation, parent)
{
  SetBarWidth(orientation == Qt::Horizontal ? kBarWidth : kBarHeight);
}

void CJqSplitterWnd_H::OnDrawSplitter(platform::DrawContext& dc, const platform::Rect& rect)
{
  dc.FillSolidRect(rect, kDark);
  Line(dc, kLight, {rect.left, rect.top + 2}, {rect.right, rect.top + 2});
  Line(dc, kMiddle, {rect.left, rect.top + 3}, {rect.right, rect.top + 3});
}

void CJqSplitterWnd_H::OnSize(int cx, int cy)
{
  // Set before the base class handles the size, so that it works with the new value: a height of
  // 200 gives row 0 175. Below 25 the result would be negative, so the earlier setting stays.
  if (cy >= kLowerBand)
    SetPaneInfo(0, cy - kLowerBand, kLowerBand);
  platform::Splitter::OnSize(cx, cy);
}
