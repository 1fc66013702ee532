// Filling column spans: the rows drawn, empty spans, the clip, and spans far beyond the picture.
#include "platform/qt/column_spans.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/qt/testing/widget_driver.h"

namespace column_spans_test {

using platform::Bitmap;
using platform::ColumnSpan;
using platform::DrawContext;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(200, 10, 20);

// The rows of a column drawn in red, as a span (empty when none); -2 rows when they have a gap.
ColumnSpan RedRows(const Bitmap& bmp, int x)
{
  ColumnSpan s;
  for (int y = 0; y < bmp.Height(); ++y) {
    if (bmp.GetPixel(x, y) != kRed)
      continue;
    if (s.IsEmpty())
      s = {y, y};
    else if (y != s.bottom + 1)
      return {-2, -2};
    else
      s.bottom = y;
  }
  return s;
}

class ColumnSpansTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

// Spans over more than one block of columns, empty ones among them; the rest stays untouched.
TEST_F(ColumnSpansTest, FillsEachColumnsRowsAndNothingElse)
{
  Bitmap bmp(150, 40);
  std::vector<ColumnSpan> spans;
  for (int i = 0; i < 140; ++i)
    spans.push_back(i % 7 == 3 ? ColumnSpan{} : ColumnSpan{i % 30, i % 30 + i % 5});
  {
    DrawContext dc(bmp);
    platform::FillColumnSpans(dc, 5, spans, kRed);
  }
  for (int x = 0; x < 150; ++x) {
    const bool inside = x >= 5 && x < 145;
    const ColumnSpan want = inside ? spans[static_cast<size_t>(x - 5)] : ColumnSpan{};
    EXPECT_EQ(RedRows(bmp, x), want) << "column " << x;
  }
  EXPECT_EQ(bmp.GetPixel(0, 0), kWhite);
}

// Spans reaching to the ends of the pixel range, columns left of the picture and a clip: only
// the clipped part of the picture is drawn.
TEST_F(ColumnSpansTest, CutsOffWhatLiesOutsideThePictureAndTheClip)
{
  Bitmap bmp(30, 20);
  const std::vector<ColumnSpan> spans(40, ColumnSpan{INT_MIN, INT_MAX});
  {
    DrawContext dc(bmp);
    dc.IntersectClipRect({2, 3, 25, 15});
    platform::FillColumnSpans(dc, -10, spans, kRed);
  }
  for (int x = 0; x < 30; ++x)
    EXPECT_EQ(RedRows(bmp, x), (x >= 2 && x < 25 ? ColumnSpan{3, 14} : ColumnSpan{})) << x;

  Bitmap untouched(30, 20);
  {
    DrawContext dc(untouched);
    platform::FillColumnSpans(dc, INT_MAX - 5, spans, kRed);
    platform::FillColumnSpans(dc, 0, {}, kRed);
  }
  for (int x = 0; x < 30; ++x)
    EXPECT_TRUE(RedRows(untouched, x).IsEmpty());
}

}  // namespace column_spans_test
