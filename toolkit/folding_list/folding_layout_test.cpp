/*
 * Pins the layout functions to worked pixel numbers, using the default metrics and mostly a 600 x
 * 400 client at the origin. The cases lean on the edges: exclusive right and bottom borders, a
 * partial last row, and scroll positions that have to be clamped. A change to one of the fixed
 * metrics shifts many of the expected values.
 */
#include "toolkit/folding_list/folding_layout.h"

#include <gtest/gtest.h>

namespace NS_ZEQ_LIST {
namespace {

using platform::Point;
using platform::Rect;

TEST(FoldingLayoutTest, AreasOfAClientRectangle)
{
  FoldingAreas areas;
  ASSERT_TRUE(RecalcAreas({0, 0, 600, 400}, areas));
  EXPECT_EQ(areas.header, (Rect{16, 0, 584, 20}));
  EXPECT_EQ(areas.rows, (Rect{16, 20, 568, 354}));
  EXPECT_EQ(areas.vscroll, (Rect{568, 20, 584, 354}));
  EXPECT_EQ(areas.hscroll, (Rect{16, 354, 568, 370}));
  EXPECT_EQ(areas.leftStrip, (Rect{0, 0, 16, 400}));
  EXPECT_EQ(areas.rightStrip, (Rect{584, 0, 600, 400}));
  EXPECT_EQ(areas.bottomStrip, (Rect{0, 370, 600, 400}));
  EXPECT_EQ(PageRowCapacity(areas), 20);  // 334 / 16

  // A client lower than a header leaves the areas as they were.
  const FoldingAreas before = areas;
  // Height 19 is one pixel short of the header's 20, the largest height that is refused.
  EXPECT_FALSE(RecalcAreas({0, 0, 300, 19}, areas));
  EXPECT_EQ(areas.rows, before.rows);
}

TEST(FoldingLayoutTest, RowFromPointCoversTheClientWidthAndThePage)
{
  FoldingAreas areas;
  ASSERT_TRUE(RecalcAreas({0, 0, 600, 400}, areas));
  // x = 2 and x = 590 lie in the side strips and still hit row (60 - 20) / 16 = 2. y = 180 gives
  // row 10, one past a page of 10, while y = 354 and x = 600 are the first coordinates outside.
  const struct {
    Point p;
    int rowsOnPage;
    int expected;
  } cases[] = {
      {{20, 20}, 10, 0},   {{20, 35}, 10, 0},   {{20, 36}, 10, 1},   {{2, 60}, 10, 2},
      {{590, 60}, 10, 2},  {{20, 19}, 10, -1},  {{20, 180}, 10, -1}, {{20, 179}, 10, 9},
      {{20, 354}, 30, -1}, {{600, 60}, 10, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RowFromPoint(areas, c.rowsOnPage, c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST(FoldingLayoutTest, CellsAndFoldGlyphs)
{
  // Header item 0 of width 105 on layer 0; scrolled 10 pixels to the right.
  const Rect cell = CellRect(10, 2, {0, 0, 105, 20});
  // x is 16 - 10 = 6 and the top 20 + 2 * 16 = 52.
  EXPECT_EQ(cell, (Rect{6, 52, 111, 68}));
  EXPECT_EQ(FoldGlyphBox(cell, 0), (Rect{8, 53, 22, 67}));
  // Layer 2: the first column starts after an indent item of 50; the glyph sits left of it.
  const Rect indented = CellRect(0, 0, {50, 0, 155, 20});
  // The cell starts at 16 + 50 = 66, so the box starts at 66 - 2 - 14 = 50.
  EXPECT_EQ(FoldGlyphBox(indented, 2), (Rect{50, 21, 64, 35}));
  FoldingAreas areas;
  ASSERT_TRUE(RecalcAreas({0, 0, 600, 400}, areas));
  EXPECT_EQ(SelectionFrame(areas, 1), (Rect{16, 36, 568, 52}));
  EXPECT_EQ(RowBand(areas, 0), (Rect{17, 21, 567, 35}));
}

TEST(FoldingLayoutTest, ScrollTargets)
{
  // Range 0 .. 49 with page 20 stops at 49 - 20 + 1 = 30, which both the page down from 10 and the
  // tracking position 99 reach.
  ScrollBarState bar{true, 0, 49, 20, 10};
  EXPECT_EQ(VerticalScrollTarget(bar, kSbLineDown, 0), 10);  // 49 / 100 = 0
  EXPECT_EQ(VerticalScrollTarget(bar, kSbPageDown, 0), 30);
  EXPECT_EQ(VerticalScrollTarget(bar, kSbPageUp, 0), 0);
  EXPECT_EQ(VerticalScrollTarget(bar, kSbThumbTrack, 99), 30);
  EXPECT_EQ(VerticalScrollTarget(bar, kSbEndScroll, 0), 10);
  ScrollBarState wide{true, 0, 999, 300, 0};
  // A line is 999 / 100 = 9 pixels after truncation.
  EXPECT_EQ(HorizontalScrollTarget(wide, kSbLineDown, 0), 9);
  EXPECT_EQ(HorizontalScrollTarget(wide, kSbLineUp, 0), 0);
  EXPECT_EQ(HorizontalScrollTarget(wide, kSbThumbTrack, -5), 0);
  // Headers exactly as wide as the rows area need no bar.
  EXPECT_EQ(HorizontalBarFor(700, 700).enabled, false);
}

}  // namespace
}  // namespace NS_ZEQ_LIST
