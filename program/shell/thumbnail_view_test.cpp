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

// A snapshot of a test window five times the picture's size: white, with one-pixel lines as a
// curve pane draws them, at columns and rows that a shrink by sampling would step over.
QImage WindowShot()
{
  QImage shot(50, 40, QImage::Format_RGB32);
  shot.fill(Qt::white);
  for (int y = 0; y < 40; ++y)
    shot.setPixel(12, y, qRgb(255, 0, 0));  // a red vertical curve segment
  for (int x = 0; x < 50; ++x)
    shot.setPixel(x, 23, qRgb(0, 0, 255));  // a blue horizontal one
  shot.setPixel(41, 7, qRgb(0, 0, 0));      // a lone dark point
  return shot;
}

TEST(ThumbnailPicture, ShrunkSnapshotKeepsOnePixelLines)
{
  const QImage picture = ShrinkSnapshot(WindowShot(), 10, 8);
  ASSERT_EQ(picture.size(), QSize(10, 8));
  struct Case {
    const char* what;
    int x, y;
    QRgb expected;
  };
  const Case cases[] = {
      {"red column 12 falls in picture column 2", 2, 1, qRgb(255, 0, 0)},
      {"blue row 23 falls in picture row 4", 7, 4, qRgb(0, 0, 255)},
      {"red over blue where they cross", 2, 4, qRgb(0, 0, 0)},
      {"the lone point in picture pixel (8, 1)", 8, 1, qRgb(0, 0, 0)},
      {"white stays white", 5, 6, qRgb(255, 255, 255)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture.pixel(c.x, c.y) & 0xFFFFFF, c.expected & 0xFFFFFF) << c.what;
}

TEST(ThumbnailPicture, EmptySnapshotOrSizeGivesNoPicture)
{
  EXPECT_TRUE(ShrinkSnapshot(QImage(), 10, 8).isNull());
  EXPECT_TRUE(ShrinkSnapshot(WindowShot(), 0, 8).isNull());
  EXPECT_TRUE(ShrinkSnapshot(WindowShot(), 10, -1).isNull());
  // A snapshot smaller than the picture is stretched: each picture pixel takes its source pixel.
  const QImage up = ShrinkSnapshot(WindowShot(), 100, 80);
  ASSERT_EQ(up.size(), QSize(100, 80));
  EXPECT_EQ(up.pixel(25, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(up.pixel(0, 0) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
}

}  // namespace
