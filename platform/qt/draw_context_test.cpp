// The drawing context in pixels: where outlines, fills and lines fall, dotted lines, text
// measuring, ellipses, CJK widths and the observer of drawn texts.
#include "platform/qt/draw_context.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

#include <string>
#include <vector>

#include "platform/qt/testing/widget_driver.h"

namespace {

using platform::Bitmap;
using platform::Brush;
using platform::DrawContext;
using platform::Font;
using platform::Pen;
using platform::Point;
using platform::Rect;

// Pixels are compared as whole COLORREF values: kRed is 0x000000FF and kBlue is 0x00FF0000, since
// red sits in the low byte.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Each test gets its own 40 x 30 bitmap. Several tests expect kWhite in places they never drew, so
// they rely on a new bitmap starting out white.
class DrawContextTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite; Qt needs its application object before fonts can
  // be used.
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
  Bitmap bmp{40, 30};
};

TEST_F(DrawContextTest, ColourValuesKeepRedInTheLowByte)
{
  {
    // The inner block ends the context, and with it the QPainter it owns, before the pixels are
    // read back.
    DrawContext dc(bmp);
    dc.FillSolidRect({0, 0, 40, 30}, RGB(10, 20, 30));
  }
  // 30 is 0x1E, 20 is 0x14 and 10 is 0x0A, so blue, green, red from high to low byte give
  // 0x001E140A.
  EXPECT_EQ(bmp.GetPixel(5, 5), 0x001E140Au);
  // The bitmap is 40 wide, so x = 40 is the first column outside it.
  EXPECT_EQ(bmp.GetPixel(40, 0), platform::kInvalidColor);
}

TEST_F(DrawContextTest, RectangleOutlinesWithThePenAndFillsWithTheBrushInsideRightAndBottom)
{
  {
    DrawContext dc(bmp);
    dc.SetPen(Pen::Solid(kRed));
    dc.SetBrush(Brush::Solid(kBlue));
    // Covers columns 2 to 11 and rows 3 to 8; a one-pixel outline leaves columns 3 to 10 and rows
    // 4 to 7 for the brush.
    dc.Rectangle({2, 3, 12, 9});
  }
  EXPECT_EQ(bmp.GetPixel(2, 3), kRed);   // top-left corner
  EXPECT_EQ(bmp.GetPixel(11, 8), kRed);  // bottom-right corner is right - 1, bottom - 1
  EXPECT_EQ(bmp.GetPixel(12, 8), kWhite);
  EXPECT_EQ(bmp.GetPixel(11, 9), kWhite);
  EXPECT_EQ(bmp.GetPixel(3, 4), kBlue);  // inside
  EXPECT_EQ(bmp.GetPixel(10, 7), kBlue);
}

TEST_F(DrawContextTest, DefaultContextIsBlackPenOnWhiteBrushAndNullBrushOnlyOutlines)
{
  // On red ground a white fill can be told from an interior that was never filled; on a new bitmap
  // both would look alike.
  bmp.Fill(kRed);
  {
    DrawContext dc(bmp);
    dc.Rectangle({0, 0, 10, 10});
    dc.SetBrush(Brush::Null());
    dc.Rectangle({20, 0, 30, 10});
  }
  EXPECT_EQ(bmp.GetPixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(bmp.GetPixel(5, 5), kWhite);
  EXPECT_EQ(bmp.GetPixel(20, 0), RGB(0, 0, 0));
  EXPECT_EQ(bmp.GetPixel(25, 5), kRed);
}

TEST_F(DrawContextTest, LinesLeaveOutTheirLastPoint)
{
  {
    DrawContext dc(bmp);
    dc.SetPen(Pen::Solid(kRed));
    dc.MoveTo({2, 2});
    dc.LineTo({10, 2});
    const Point zig[] = {{2, 10}, {2, 20}, {12, 20}};
    dc.Polyline(zig);
    // LineTo moves the position to its end point although that pixel is not drawn, and Polyline
    // leaves the position alone.
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{10, 2}));
  }
  EXPECT_EQ(bmp.GetPixel(2, 2), kRed);
  EXPECT_EQ(bmp.GetPixel(9, 2), kRed);
  EXPECT_EQ(bmp.GetPixel(10, 2), kWhite);
  EXPECT_EQ(bmp.GetPixel(2, 19), kRed);  // the corner of a polyline is drawn by the next line
  EXPECT_EQ(bmp.GetPixel(2, 20), kRed);
  EXPECT_EQ(bmp.GetPixel(11, 20), kRed);
  EXPECT_EQ(bmp.GetPixel(12, 20), kWhite);
}

TEST_F(DrawContextTest, DottedLinesSetEveryOtherPixelAndFillGapsOnlyWhenOpaque)
{
  // Blue ground keeps three results apart: pen (red), filled gap (white) and untouched gap (blue).
  bmp.Fill(kBlue);
  {
    DrawContext dc(bmp);
    dc.SetPen(Pen::Dotted(kRed));
    dc.SetBkColor(kWhite);
    dc.MoveTo({0, 5});
    dc.LineTo({20, 5});  // opaque (the default): gaps in the background colour
    dc.SetBkMode(platform::BkMode::kTransparent);
    dc.MoveTo({0, 10});
    dc.LineTo({20, 10});
  }
  // Both lines start at x = 0, so the pen falls on even columns and the gaps on odd ones.
  for (int x = 0; x < 20; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(bmp.GetPixel(x, 5), x % 2 == 0 ? kRed : kWhite);
    EXPECT_EQ(bmp.GetPixel(x, 10), x % 2 == 0 ? kRed : kBlue);
  }
  // Column 20 is even and would be a pen pixel if the line drew its last point.
  EXPECT_EQ(bmp.GetPixel(20, 5), kBlue);
}

TEST_F(DrawContextTest, EllipseStaysInsideItsBox)
{
  {
    DrawContext dc(bmp);
    dc.SetPen(Pen::Solid(kRed));
    dc.SetBrush(Brush::Solid(kBlue));
    dc.Ellipse({4, 4, 16, 16});
  }
  EXPECT_EQ(bmp.GetPixel(10, 10), kBlue);  // centre filled
  EXPECT_EQ(bmp.GetPixel(4, 4), kWhite);   // corners of the box stay
  EXPECT_EQ(bmp.GetPixel(15, 15), kWhite);
  EXPECT_EQ(platform::uitest::CountColor(bmp.Image(), {0, 0, 40, 30}, kRed) > 20, true);
  // The box ends at column 15; row 10 runs through the middle, where the ellipse is widest and
  // would first spill over on the right.
  for (int x = 16; x < 40; ++x)
    EXPECT_EQ(bmp.GetPixel(x, 10), kWhite) << x;
}

TEST_F(DrawContextTest, SaveAndRestoreBringBackPenColoursAndMode)
{
  DrawContext dc(bmp);
  // Set before SaveDC so that the restored colour differs from the default black; a restore that
  // merely reset the state would fail here.
  dc.SetTextColor(kRed);
  dc.SaveDC();
  dc.SetPen(Pen::Dotted(kBlue));
  dc.SetTextColor(kBlue);
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.RestoreDC();
  EXPECT_EQ(dc.GetPen(), Pen::Solid(0));
  EXPECT_EQ(dc.GetTextColor(), kRed);
  EXPECT_EQ(dc.GetBkMode(), platform::BkMode::kOpaque);
  dc.RestoreDC();  // nothing saved: no effect
  EXPECT_EQ(dc.GetTextColor(), kRed);
}

TEST_F(DrawContextTest, FontHeightsFollowCellAndCharacterRules)
{
  Bitmap b(10, 10);
  DrawContext dc(b);
  dc.SetFont(Font{L"Arial", 14, Font::kNormal});
  const int cell = dc.GetTextMetrics().height;
  EXPECT_NEAR(cell, 14, 1);  // positive: the cell height
  dc.SetFont(Font{L"Arial", -14, Font::kNormal});
  // The same number with a minus sign sets the em height, and ascent plus descent of this font
  // exceed its em, so the cell grows beyond the one measured above.
  EXPECT_GT(dc.GetTextMetrics().height, cell);  // negative: the character (em) height
  EXPECT_EQ(platform::ToQFont(Font{L"Arial", -14, Font::kBold, true}).weight(), QFont::Bold);
  EXPECT_TRUE(platform::ToQFont(Font{L"Arial", -14, Font::kBold, true}).underline());
}

TEST_F(DrawContextTest, ChineseCharactersAreAboutOneEmWide)
{
  Bitmap b(10, 10);
  DrawContext dc(b);
  dc.SetFont(Font{L"SimSun", -16});
  const int one = dc.GetTextExtent(L"电").cx;
  EXPECT_NEAR(one, 16, 2);
  // Exact, unlike the check above: full-width characters must advance equally, with no rounding
  // drift along the string.
  EXPECT_EQ(dc.GetTextExtent(L"电池测试").cx, 4 * one);
  EXPECT_LT(dc.GetTextExtent(L"ab").cx, 2 * one);
}

TEST_F(DrawContextTest, TextOutStartsAtTheTopLeftCornerAndPaintsTheBackgroundWhenOpaque)
{
  Bitmap b(60, 30);
  b.Fill(kBlue);
  {
    DrawContext dc(b);
    dc.SetFont(Font{L"Arial", -14});
    dc.SetBkColor(kWhite);
    dc.TextOut(10, 5, L"Hg");
  }
  EXPECT_EQ(b.GetPixel(10, 5), kWhite);  // the text's cell is filled from its top-left corner
  EXPECT_EQ(b.GetPixel(9, 5), kBlue);
  EXPECT_EQ(b.GetPixel(10, 4), kBlue);
  EXPECT_GT(platform::uitest::CountDark(b.Image(), {10, 5, 40, 25}), 10);
}

TEST_F(DrawContextTest, MeasuringTextGivesSizeWithoutDrawing)
{
  Bitmap b(200, 100);
  DrawContext dc(b);
  dc.SetFont(Font{L"Arial", -14});
  const int lineHeight = dc.GetTextMetrics().height;

  Rect one{10, 10, 10, 10};
  dc.DrawText(L"Battery", one, platform::kTextCalcRect | platform::kTextSingleLine);
  EXPECT_EQ(one.left, 10);
  EXPECT_EQ(one.Width(), dc.GetTextExtent(L"Battery").cx);
  EXPECT_EQ(one.Height(), lineHeight);

  Rect two{0, 0, 0, 0};
  const int h = dc.DrawText(L"Cell\nvoltage", two, platform::kTextCalcRect);
  EXPECT_EQ(h, two.Height());
  EXPECT_GE(two.Height(), 2 * lineHeight);
  // Without word wrapping the width is that of the widest line, here the second.
  EXPECT_EQ(two.Width(), dc.GetTextExtent(L"voltage").cx);

  Rect wrapped{0, 0, 60, 0};
  dc.DrawText(L"one two three four five six", wrapped,
              platform::kTextCalcRect | platform::kTextWordBreak);
  EXPECT_EQ(wrapped.Width(), 60);  // word-wrapped text keeps the width
  EXPECT_GE(wrapped.Height(), 3 * lineHeight);
  // The context drew nothing in any of the calls above, so all 20000 pixels are still white.
  EXPECT_EQ(platform::uitest::CountColor(b.Image(), {0, 0, 200, 100}, kWhite), 200 * 100);
}

// As DrawText shows it: "&&" is one '&' (a curve group's "Voltage&&Current" shows one), a single
// '&' is a mnemonic mark and not drawn; kTextNoPrefix draws the text as it stands.
TEST_F(DrawContextTest, DrawTextShowsDoubledAmpersandsOnceUnlessTheTextHasNoPrefixes)
{
  Bitmap b(300, 40);
  DrawContext dc(b);
  dc.SetFont(Font{L"Arial", -14});
  const struct {
    const wchar_t* text;
    unsigned flags;
    const wchar_t* shown;
  } cases[] = {
      {L"Time--Voltage&&Current", 0, L"Time--Voltage&Current"},
      {L"&Open", 0, L"Open"},
      {L"a&&&b", 0, L"a&b"},
      {L"Time--Voltage&&Current", platform::kTextNoPrefix, L"Time--Voltage&&Current"},
  };
  for (const auto& c : cases) {
    Rect measured{0, 0, 0, 0};
    dc.DrawText(c.text, measured, c.flags | platform::kTextCalcRect | platform::kTextSingleLine);
    // Widths stand in for the drawn text: GetTextExtent takes '&' literally, so measuring the
    // expected string gives the width DrawText must report.
    EXPECT_EQ(measured.Width(), dc.GetTextExtent(c.shown).cx) << platform::WideToUtf8(c.text);
  }
}

TEST_F(DrawContextTest, EndEllipsisCutsTextThatDoesNotFitAndAlignmentPlacesIt)
{
  Bitmap b(200, 60);
  {
    DrawContext dc(b);
    dc.SetFont(Font{L"Arial", -14});
    dc.SetBkMode(platform::BkMode::kTransparent);
    const unsigned flags = platform::kTextSingleLine | platform::kTextVCenter;
    // The three texts use separate bands 20 pixels high, so each can be counted on its own.
    dc.DrawText(L"A long channel name that cannot fit", Rect{0, 0, 60, 20},
                flags | platform::kTextEndEllipsis);
    dc.DrawText(L"Right", Rect{0, 20, 200, 40}, flags | platform::kTextRight);
    dc.DrawText(L"Mid", Rect{0, 40, 200, 60}, flags | platform::kTextCenter);
  }
  const QImage& img = b.Image();
  EXPECT_GT(platform::uitest::CountDark(img, {0, 0, 60, 20}), 20);
  EXPECT_EQ(platform::uitest::CountDark(img, {60, 0, 200, 20}), 0);  // cut at the rectangle
  EXPECT_EQ(platform::uitest::CountDark(img, {0, 20, 140, 40}), 0);  // right-aligned
  EXPECT_GT(platform::uitest::CountDark(img, {150, 20, 200, 40}), 20);
  EXPECT_EQ(platform::uitest::CountDark(img, {0, 40, 80, 60}), 0);  // centred
  EXPECT_EQ(platform::uitest::CountDark(img, {120, 40, 200, 60}), 0);
  EXPECT_GT(platform::uitest::CountDark(img, {80, 40, 120, 60}), 20);
}

TEST_F(DrawContextTest, BitmapsCopyIntoOtherContextsAndSaveAsPng)
{
  Bitmap src(4, 4);
  src.Fill(kRed);
  {
    DrawContext dc(bmp);
    dc.DrawBitmap({10, 10}, src);
    // The 2 x 2 part lands on columns 20 and 21, rows 10 and 11, which makes (22, 12) the first
    // pixel diagonally past it.
    dc.DrawBitmap({20, 10}, src, Rect{0, 0, 2, 2});
  }
  EXPECT_EQ(bmp.GetPixel(10, 10), kRed);
  EXPECT_EQ(bmp.GetPixel(13, 13), kRed);
  EXPECT_EQ(bmp.GetPixel(14, 14), kWhite);
  EXPECT_EQ(bmp.GetPixel(21, 11), kRed);
  EXPECT_EQ(bmp.GetPixel(22, 12), kWhite);
  EXPECT_FALSE(platform::uitest::SaveScreenshot(bmp.Image(), "draw_context_bitmap").empty());
}

TEST_F(DrawContextTest, TheTextObserverSeesWhatIsDrawnAndNotWhatIsMeasured)
{
  // Declared before the observer, which holds it by reference, and must outlive its installation.
  std::vector<std::wstring> seen;
  const platform::DrawnTextObserver previous = platform::SetDrawnTextObserver(
      [&seen](std::wstring_view text) { seen.emplace_back(text); });
  {
    DrawContext dc(bmp);
    dc.TextOut(0, 0, L"电压");
    Rect box{0, 0, 40, 30};
    // box is a modifiable Rect, so this picks the overload that can write the measured size back.
    dc.DrawText(L"measured", box, platform::kTextCalcRect);
    dc.DrawText(L"drawn\r\nin two lines", Rect{0, 0, 40, 30}, 0);
  }
  // The observer is shared by all contexts; putting the previous one back keeps later drawing from
  // reaching the local vector.
  platform::SetDrawnTextObserver(previous);
  {
    DrawContext dc(bmp);
    dc.TextOut(0, 0, L"after");
  }
  // The two-line text arrives as one entry with its "\r\n" intact, so the observer is called per
  // DrawText and not per line.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"电压", L"drawn\r\nin two lines"}));
}

}  // namespace
