// The curve device draws a line's dense stretches as column spans: the same picture as the line.
// Each point set of the table is drawn through the device and as a line, into pictures compared
// column by column:
//  - one-pixel pen: the spans hold exactly the pixels of the line's segments, each drawn whole
//    (the reference); against the line stroked in one go, whose drop-out control leaves out or
//    adds a pixel or two where a line turns upward below the column's lowest point, the top of
//    every column is the same and the bottom within that slack;
//  - wider pens: every column from the same top to the same bottom as the line;
//  - a dotted pen: the line as before, pixel for pixel.
#include "toolkit/graph/ui/plot_device.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CDrawContextDevice;
using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;
using platform::Bitmap;
using platform::ColumnSpan;
using platform::DrawContext;
using platform::Pen;
using graphtest::JoinPoints;
using Points = std::vector<stScreenPoint>;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr COLORREF kInk = RGB(200, 0, 40);
// How far the bottom of a column of the line stroked in one go may lie below (+) or above (-)
// that of the spans.
constexpr int kStrokeBelow = 2;
constexpr int kStrokeAbove = 1;

struct Column {
  ColumnSpan rows;
  bool gap = false;
};

Column InkRows(const Bitmap& bmp, int x)
{
  Column c;
  for (int y = 0; y < kHeight; ++y) {
    if (bmp.GetPixel(x, y) != kInk)
      continue;
    if (c.rows.IsEmpty())
      c.rows = {y, y};
    else
      c.gap = c.gap || y != c.rows.bottom + 1;
    c.rows.bottom = y;
  }
  return c;
}

Bitmap ThroughDevice(const Points& p, int width)
{
  Bitmap bmp(kWidth, kHeight);
  DrawContext dc(bmp);
  CDrawContextDevice device(dc);
  device.SelectSolidPen(kInk, width);
  device.Polyline(p.data(), p.size());
  device.RestorePenAndBrush();
  return bmp;
}

Bitmap AsLine(const Points& p, const Pen& pen)
{
  Bitmap bmp(kWidth, kHeight);
  DrawContext dc(bmp);
  dc.SetPen(pen);
  dc.Polyline(p);
  return bmp;
}

// Every segment drawn on its own with both its ends; the last one as a line draws it.
Bitmap SegmentsWhole(const Points& p)
{
  Bitmap bmp(kWidth, kHeight);
  DrawContext dc(bmp);
  dc.SetPen(Pen::Solid(kInk));
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    dc.SetPixel(p[i], kInk);
    dc.MoveTo(p[i]);
    dc.LineTo(p[i + 1]);
  }
  return bmp;
}

// A walk to the right: in each column `perColumn` points moving by up to `step` rows.
Points Walk(unsigned seed, int x, int columns, int perColumn, int step, int low = 2,
            int high = kHeight - 3)
{
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> move(-step, step);
  Points p;
  int y = (low + high) / 2;
  for (int c = 0; c < columns; ++c) {
    for (int k = 0; k < perColumn; ++k) {
      y = std::clamp(y + move(rng), low, high);
      p.push_back({x + c, y});
    }
  }
  return p;
}

Points FullHeightZigzag(int x, int columns)
{
  Points p;
  for (int c = 0; c < columns; ++c) {
    p.push_back({x + c, c % 2 == 0 ? 3 : kHeight - 4});
    p.push_back({x + c, c % 2 == 0 ? kHeight - 4 : 3});
  }
  return p;
}

struct Case {
  std::string name;
  Points points;
};

std::vector<Case> Table()
{
  Points offPicture = Walk(7, -20, 200, 3, 30, -400, 500);
  return {
      {"full-height zigzag", FullHeightZigzag(5, 150)},
      {"noisy flat line", Walk(1, 5, 150, 4, 2, 50, 70)},
      {"random walk with big steps", Walk(2, 5, 150, 3, 12)},
      {"ramp", [] {
         Points p = Walk(3, 5, 150, 5, 3, 0, 20);
         for (stScreenPoint& q : p)
           q.y += q.x / 2;
         return p;
       }()},
      {"sparse, dense, sparse",
       JoinPoints({{{0, 10}, {6, 100}, {12, 20}}, Walk(4, 13, 60, 3, 9), {{80, 30}, {90, 110}},
             Walk(5, 91, 50, 2, 20), {{150, 5}}})},
      {"beyond the picture", offPicture},
  };
}

class PlotDeviceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

TEST_F(PlotDeviceTest, OnePixelSpansAreTheLinesPixels)
{
  for (const Case& c : Table()) {
    const Bitmap spans = ThroughDevice(c.points, 1);
    const Bitmap reference = SegmentsWhole(c.points);
    const Bitmap stroke = AsLine(c.points, Pen::Solid(kInk));
    const bool allDense = c.name != "sparse, dense, sparse";
    for (int x = 0; x < kWidth; ++x) {
      const Column s = InkRows(spans, x);
      if (allDense) {
        EXPECT_FALSE(s.gap) << c.name << " column " << x;
        EXPECT_EQ(s.rows, InkRows(reference, x).rows) << c.name << " column " << x;
      }
      const ColumnSpan line = InkRows(stroke, x).rows;
      ASSERT_EQ(s.rows.IsEmpty(), line.IsEmpty()) << c.name << " column " << x;
      if (line.IsEmpty())
        continue;
      EXPECT_EQ(s.rows.top, line.top) << c.name << " column " << x;
      EXPECT_LE(line.bottom - s.rows.bottom, kStrokeBelow) << c.name << " column " << x;
      EXPECT_LE(s.rows.bottom - line.bottom, kStrokeAbove) << c.name << " column " << x;
    }
  }
}

TEST_F(PlotDeviceTest, WidePensGiveTheSameColumnsAsTheLine)
{
  for (const int width : {2, 3}) {
    for (const Case& c : Table()) {
      const Bitmap spans = ThroughDevice(c.points, width);
      const Bitmap stroke = AsLine(c.points, Pen::Solid(kInk, width));
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(InkRows(spans, x).rows, InkRows(stroke, x).rows)
            << c.name << " width " << width << " column " << x;
    }
  }
}

TEST_F(PlotDeviceTest, DottedPensDrawTheLineAsBefore)
{
  const Points p = FullHeightZigzag(5, 40);
  Bitmap bmp(kWidth, kHeight);
  {
    DrawContext dc(bmp);
    dc.SetPen(Pen::Dotted(kInk));
    CDrawContextDevice device(dc);
    device.Polyline(p.data(), p.size());
  }
  const Bitmap line = AsLine(p, Pen::Dotted(kInk));
  EXPECT_EQ(bmp.Image(), line.Image());
}

}  // namespace
