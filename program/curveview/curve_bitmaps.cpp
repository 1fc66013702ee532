/*
 * Draws the curve window's small button glyphs, tab stripes and bar pieces in code and hands them
 * out by id. The first CurveBitmap call has MakeAll paint every image into one map; later calls
 * only look up in it. The map is not changed after that, so callers share the same bitmaps by
 * reference.
 */
#include "program/curveview/curve_bitmaps.h"

#include <QPainter>
#include <QPolygon>

#include <map>

namespace curveview {

namespace {

enum class Glyph { kLeft, kRight, kList, kAdd };

// Button glyph inks by state: normal, under the mouse, disabled.
constexpr QRgb kInkNormal = 0xFF505050;
constexpr QRgb kInkHot = 0xFF2D6FD6;
constexpr QRgb kInkOff = 0xFFBCBCBC;

// Shapes are placed from the integer centre, so one drawing serves several sizes: at 24 by 16 the
// centre is (12, 8) and the left arrow runs from x 9 to 14.
QImage GlyphImage(Glyph glyph, int width, int height, QRgb ink)
{
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the area around the glyph must be cleared first.
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Without a pen drawRect fills exactly the given size; an outline would add a pixel each way and
  // thicken the one-pixel bar of kList.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ink));
  const int cx = width / 2;
  const int cy = height / 2;
  switch (glyph) {
    case Glyph::kLeft:
      p.drawPolygon(QPolygon({QPoint(cx - 3, cy), QPoint(cx + 2, cy - 5), QPoint(cx + 2, cy + 5)}));
      break;
    case Glyph::kRight:
      p.drawPolygon(QPolygon({QPoint(cx + 3, cy), QPoint(cx - 2, cy - 5), QPoint(cx - 2, cy + 5)}));
      break;
    case Glyph::kList:
      p.drawRect(cx - 4, cy - 4, 8, 1);
      p.drawPolygon(QPolygon({QPoint(cx - 4, cy - 1), QPoint(cx + 4, cy - 1), QPoint(cx, cy + 4)}));
      break;
    case Glyph::kAdd:
      p.drawRect(cx - 5, cy - 1, 10, 2);
      p.drawRect(cx - 1, cy - 5, 2, 10);
      break;
  }
  return image;
}

// Light stripes for tabs in the background.
QImage TabPattern()
{
  QImage image(4, 4, QImage::Format_RGB32);
  // The diagonal repeats every 4 pixels both ways, so copies laid side by side join without a
  // seam.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixel(x, y, (x + y) % 4 == 0 ? 0xFFD8D8D8 : 0xFFE4E4E4);
  return image;
}

// The bar's window: a column of blue with a lighter edge, repeated across the shown cycles.
QImage WindowPattern()
{
  QImage image(4, 20, QImage::Format_RGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixel(x, y, x == 0 ? 0xFF6C9BD2 : (y % 2 ? 0xFF4A7FC0 : 0xFF5289C8));
  return image;
}

// An end button of the bar: a grey face with a dark arrow.
QImage EndButton(bool left)
{
  QImage image(12, 20, QImage::Format_RGB32);
  image.fill(0xFFC8C8C8);
  QPainter p(&image);
  p.setPen(QColor(0x80, 0x80, 0x80));
  // The outline adds a pixel to the size, so 11 by 19 reaches the last column and row of the 12 by
  // 20 image.
  p.drawRect(0, 0, 11, 19);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  if (left)
    p.drawPolygon(QPolygon({QPoint(3, 10), QPoint(8, 5), QPoint(8, 15)}));
  else
    p.drawPolygon(QPolygon({QPoint(8, 10), QPoint(3, 5), QPoint(3, 15)}));
  return image;
}

std::map<int, platform::Bitmap> MakeAll()
{
  std::map<int, platform::Bitmap> all;
  auto glyph = [&](int id, Glyph g, int w, QRgb ink) {
    // emplace keeps the first entry of an id, so a repeated id would silently lose its later
    // picture.
    all.emplace(id, platform::Bitmap(GlyphImage(g, w, 16, ink)));
  };
  glyph(kBmpPrev, Glyph::kLeft, 24, kInkNormal);
  glyph(kBmpPrevHot, Glyph::kLeft, 24, kInkHot);
  glyph(kBmpPrevOff, Glyph::kLeft, 24, kInkOff);
  glyph(kBmpNext, Glyph::kRight, 24, kInkNormal);
  glyph(kBmpNextHot, Glyph::kRight, 24, kInkHot);
  glyph(kBmpNextOff, Glyph::kRight, 24, kInkOff);
  glyph(kBmpList, Glyph::kList, 10, kInkNormal);
  glyph(kBmpListHot, Glyph::kList, 10, kInkHot);
  glyph(kBmpAdd, Glyph::kAdd, 16, kInkNormal);
  glyph(kBmpAddHot, Glyph::kAdd, 16, kInkHot);
  all.emplace(kBmpTabPattern, platform::Bitmap(TabPattern()));
  all.emplace(kBmpWindowPattern, platform::Bitmap(WindowPattern()));
  all.emplace(kBmpScopeLeft, platform::Bitmap(EndButton(true)));
  all.emplace(kBmpScopeRight, platform::Bitmap(EndButton(false)));
  return all;
}

}  // namespace

// An unknown id gives a default-made bitmap, not an error. The references stay valid until the
// statics are destroyed at program exit.
const platform::Bitmap& CurveBitmap(int id)
{
  static const std::map<int, platform::Bitmap> all = MakeAll();
  static const platform::Bitmap none;
  const auto it = all.find(id);
  return it == all.end() ? none : it->second;
}

}  // namespace curveview
