// The tile layout of the thumbnail window: columns by width, positions, content height.
#include "program/shell/thumbnail_view.h"

#include <gtest/gtest.h>

namespace {

TEST(ThumbnailLayout, ColumnsPositionsAndContentHeight)
{
  std::vector<ThumbnailTile> tiles(3);
  ThumbnailGrid grid = LayoutThumbnailTiles(tiles, 700, 500);
  EXPECT_EQ(grid.columns, 1) << "700 / 358";
  grid = LayoutThumbnailTiles(tiles, 716, 500);
  EXPECT_EQ(grid.columns, 2);
  EXPECT_EQ(grid.rows, 2);
  EXPECT_EQ(tiles[0].tile.left, 8);
  EXPECT_EQ(tiles[0].tile.top, 8);
  EXPECT_EQ(tiles[1].tile.left, 366);
  EXPECT_EQ(tiles[1].tile.top, 8);
  EXPECT_EQ(tiles[2].tile.left, 8);
  EXPECT_EQ(tiles[2].tile.top, 316);
  EXPECT_EQ(tiles[2].tile.Width(), 350);
  EXPECT_EQ(tiles[2].tile.Height(), 300);
  EXPECT_EQ(grid.contentHeight, 624);
  EXPECT_TRUE(grid.taller);
  // Picture, title bar and close cross inside the tile.
  const ThumbnailTile& t = tiles[1];
  EXPECT_EQ(t.picture.left, 374);
  EXPECT_EQ(t.picture.top, 36);
  EXPECT_EQ(t.picture.right, 708);
  EXPECT_EQ(t.picture.bottom, 300);
  EXPECT_EQ(t.titleRect.bottom, 36);
  EXPECT_EQ(t.closeBox.right, t.titleRect.right - 4);
  EXPECT_EQ(t.closeBox.Width(), 14);
  EXPECT_EQ(t.closeBox.top, 19);

  std::vector<ThumbnailTile> none;
  grid = LayoutThumbnailTiles(none, 100, 240);
  EXPECT_EQ(grid.columns, 1);
  EXPECT_EQ(grid.contentHeight, 240);
  EXPECT_FALSE(grid.taller);

  EXPECT_EQ(ThumbnailTitleOf(L"/data/tests/a.qdr"), L"a.qdr");
  EXPECT_EQ(ThumbnailTitleOf(L"D:\\tests\\b.qdr"), L"b.qdr");
  EXPECT_EQ(ThumbnailTitleOf(L"c.qdr"), L"c.qdr");
}

}  // namespace
