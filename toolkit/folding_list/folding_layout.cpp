/*
 * Turns a client rectangle and metrics into the view's areas, and page rows and header items into
 * pixel rectangles. RecalcAreas comes first, since hit testing, page capacity and the row frames
 * read the areas it fills. The scroll functions work apart from the areas: ActionTarget proposes a
 * position and the two public targets clamp it to the bar's range. Nothing is kept between calls.
 */
#include "toolkit/folding_list/folding_layout.h"

#include <algorithm>

namespace NS_ZEQ_LIST {

using platform::Point;
using platform::Rect;

bool RecalcAreas(const Rect& client, FoldingAreas& areas, const FoldingMetrics& metrics)
{
  // Only the header's height is required. A client 40 high passes although the strips leave a
  // negative rows height, which PageRowCapacity turns into 0 rows.
  if (client.Height() < kHeaderHeight)
    return false;
  const int l = client.left, t = client.top, r = client.right, b = client.bottom;
  // Rows end where the scroll bars begin. With the default metrics a 600 x 400 client gives 600 -
  // 16 - 16 = 568 and 400 - 30 - 16 = 354.
  const int rowsRight = r - metrics.rightStrip - kScrollBarWidth;
  const int rowsBottom = b - metrics.bottomStrip - kScrollBarWidth;
  areas.client = client;
  areas.header = {l + metrics.leftMargin, t, r - metrics.rightStrip, t + kHeaderHeight};
  areas.rows = {l + metrics.leftMargin, t + kHeaderHeight, rowsRight, rowsBottom};
  areas.vscroll = {rowsRight, t + kHeaderHeight, r - metrics.rightStrip, rowsBottom};
  areas.hscroll = {l + metrics.leftMargin, rowsBottom, rowsRight, b - metrics.bottomStrip};
  areas.leftStrip = {l, t, l + metrics.leftMargin, b};
  areas.rightStrip = {r - metrics.rightStrip, t, r, b};
  areas.bottomStrip = {l, b - metrics.bottomStrip, r, b};
  return true;
}

int PageRowCapacity(const FoldingAreas& areas)
{
  return std::max(0, areas.rows.Height() / kRowHeight);
}

int RowFromPoint(const FoldingAreas& areas, int rowsOnPage, Point p)
{
  if (p.x < areas.client.left || p.x >= areas.client.right || p.y < areas.rows.top ||
      p.y >= areas.rows.bottom)
    return -1;
  // The rows area may end in a partial row: at height 334, y offset 325 gives row 20, which a page
  // of 20 rows rejects.
  const int row = (p.y - areas.rows.top) / kRowHeight;
  return row < rowsOnPage ? row : -1;
}

Rect RowBand(const FoldingAreas& areas, int pageRow)
{
  // Measured from the header height and not from areas.rows.top, so the result lines up with the
  // areas for a client whose top is 0.
  const int top = kHeaderHeight + kRowHeight * pageRow;
  return {areas.rows.left + 1, top + 1, areas.rows.right - 1, top + kRowHeight - 1};
}

Rect CellRect(int horizontalOffset, int pageRow, const Rect& item, int leftMargin)
{
  const int x = leftMargin - horizontalOffset;
  const int top = kHeaderHeight + kRowHeight * pageRow + item.top;
  return {x + item.left, top, x + item.right, top + kRowHeight};
}

Rect FoldGlyphBox(const Rect& cell, int layer)
{
  const int top = cell.top + (cell.Height() - kFoldGlyphSize) / 2;
  const int left = layer == 0 ? cell.left + 2 : cell.left - 2 - kFoldGlyphSize;
  return {left, top, left + kFoldGlyphSize, top + kFoldGlyphSize};
}

Rect SelectionFrame(const FoldingAreas& areas, int pageRow)
{
  const int top = kHeaderHeight + kRowHeight * pageRow;
  return {areas.rows.left, top, areas.vscroll.left, top + kRowHeight};
}

namespace {

// The position an action moves a bar to (before clamping). A line is a hundredth of the range
// (rounded towards zero); lineDownRoom tells whether a line down (right) may move.
int ActionTarget(const ScrollBarState& bar, unsigned code, int trackPos, bool lineDownRoom)
{
  int pos = bar.pos;
  const int line = (bar.max - bar.min) / 100;
  switch (code) {
    case kSbLineUp:
      if (pos > bar.min)
        pos -= line;
      break;
    case kSbLineDown:
      if (lineDownRoom)
        pos += line;
      break;
    case kSbPageUp: pos -= std::min(bar.page, pos - bar.min); break;
    // May propose a position past the last full page; the caller's Clamp pulls it back.
    case kSbPageDown: pos += std::min(bar.page, bar.max - pos); break;
    case kSbThumbTrack: pos = trackPos; break;
    case kSbTop: pos = bar.min; break;
    case kSbBottom: pos = bar.max; break;
    default: break;  // thumb position, end of scrolling
  }
  return pos;
}

}  // namespace

int VerticalScrollTarget(const ScrollBarState& bar, unsigned code, int trackPos)
{
  // A line down only while the page does not reach the end.
  return bar.Clamp(ActionTarget(bar, code, trackPos, bar.pos + bar.page - 1 < bar.max));
}

int HorizontalScrollTarget(const ScrollBarState& bar, unsigned code, int trackPos)
{
  return std::max(0, bar.Clamp(ActionTarget(bar, code, trackPos, bar.pos < bar.max)));
}

ScrollBarState HorizontalBarFor(int widest, int width)
{
  ScrollBarState bar;
  if (widest > width) {
    bar.enabled = true;
    // For widest 1000 over width 300 the range is 0 .. 999 and the last position 999 - 300 + 1 =
    // 700, where pixels 700 .. 999 are in view.
    bar.max = widest - 1;
    bar.page = width;
  }
  return bar;
}

}  // namespace NS_ZEQ_LIST
