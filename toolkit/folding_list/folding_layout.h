// Geometry of the folding list view as plain functions: the fixed metrics, the areas the view
// divides its client rectangle into, the row and glyph rectangles of the page, and the steps of
// its scroll bars (which follow the window system's scroll bars: a bar of range min .. max with a
// page of p rows stops at position max - p + 1, so the last page is full).
// Headless and stateless; the view (view/folding_list_view.h) and its tests call these.
#pragma once

#include "platform/base/geometry.h"

namespace NS_ZEQ_LIST {

// Fixed metrics, in pixels.
inline constexpr int kScrollBarWidth = 16;
inline constexpr int kLeftMargin = 16;  // also the left strip's width and the x origin of cells
inline constexpr int kRightStripWidth = 16;
inline constexpr int kRowHeight = 16;
inline constexpr int kFoldGlyphSize = 14;
inline constexpr int kHeaderHeight = 20;
inline constexpr int kDefaultColumnWidth = 105;
inline constexpr int kIndentPerLayer = 25;
inline constexpr int kBottomStripHeight = 30;
// Rows scrolled by one wheel step.
inline constexpr int kWheelRows = 2;

// The metrics a view may set before it is shown; the defaults are the list's own.
struct FoldingMetrics {
  int leftMargin = kLeftMargin;          // the left strip (mark column) and the x origin of cells
  int rightStrip = kRightStripWidth;     // the strip right of the vertical scroll bar
  int bottomStrip = kBottomStripHeight;  // the strip below the horizontal scroll bar
  int indentPerLayer = kIndentPerLayer;  // the headers' indent item, per layer
};

// The areas of the view, from its client rectangle.
struct FoldingAreas {
  platform::Rect header;
  platform::Rect rows;
  platform::Rect vscroll;
  platform::Rect hscroll;
  platform::Rect leftStrip;
  platform::Rect rightStrip;
  platform::Rect bottomStrip;
  platform::Rect client;
};

// Recomputes the areas; a client height below the header height leaves them as they are and
// returns false.
bool RecalcAreas(const platform::Rect& client, FoldingAreas& areas,
                 const FoldingMetrics& metrics = {});

// Rows that fit the rows area.
int PageRowCapacity(const FoldingAreas& areas);

// The page row under a point: -1 outside the client's width or the rows area's height, or past
// the rows on the page.
int RowFromPoint(const FoldingAreas& areas, int rowsOnPage, platform::Point p);

// The band a page row's background fills.
platform::Rect RowBand(const FoldingAreas& areas, int pageRow);
// The cell of a page row under a header item (item: the header item's rectangle in the header);
// cells start at the left margin.
platform::Rect CellRect(int horizontalOffset, int pageRow, const platform::Rect& item,
                        int leftMargin = kLeftMargin);
// The fold glyph box of the first cell of a row: on layer 0 it starts 2 pixels inside the cell,
// on higher layers it ends 2 pixels left of the cell (inside the indent item).
platform::Rect FoldGlyphBox(const platform::Rect& cell, int layer);
// The frame of a selected page row.
platform::Rect SelectionFrame(const FoldingAreas& areas, int pageRow);

// Scroll actions, with the window system's numbers.
enum ScrollCode : unsigned {
  kSbLineUp = 0,
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
  kSbTop = 6,
  kSbBottom = 7,
  kSbEndScroll = 8,
};

// A scroll bar as the view sets it.
struct ScrollBarState {
  bool enabled = false;
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;

  // The largest position the bar takes: the last full page.
  int LastPosition() const
  {
    return page > 0 ? (max - page + 1 > min ? max - page + 1 : min) : max;
  }
  int Clamp(int p) const { return p < min ? min : (p > LastPosition() ? LastPosition() : p); }
  friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

// Where the vertical bar goes for an action (rows); trackPos is the tracking position.
int VerticalScrollTarget(const ScrollBarState& bar, unsigned code, int trackPos);
// Where the horizontal bar goes for an action (pixels).
int HorizontalScrollTarget(const ScrollBarState& bar, unsigned code, int trackPos);

// The horizontal bar for headers of the widest width over a rows area of the given width: enabled
// with range 0 .. widest - 1 when wider, page the width, so that its last position shows the
// widest layer's last column whole against the rows area's right edge. The auxiliary channels'
// columns are header items too: a bar that went further would scroll every column out of sight.
ScrollBarState HorizontalBarFor(int widest, int width);

}  // namespace NS_ZEQ_LIST
