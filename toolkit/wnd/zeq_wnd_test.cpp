// The double-buffered window base and the drawing shapes, in pixels.
#include "toolkit/wnd/zeq_wnd.h"

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/wnd/draw_shapes.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CDrawShapes;
using platform::Bitmap;
using platform::DrawContext;
using platform::Rect;
namespace ui = platform::uitest;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

// A window whose own picture is one green square of 10 x 10 pixels drawn over the base's fill. It
// counts its draws, and clearing ownPicture leaves the base's fill as the whole picture.
class Picture : public NS_ZEQ_WND::CZeqWnd {
public:
  using CZeqWnd::CZeqWnd;
  int draws = 0;
  bool ownPicture = true;

protected:
  void DrawBackground(DrawContext& dc) override
  {
    ++draws;
    // The base comes first because its fill covers the whole client rectangle; called after the
    // square, it would wipe the square out.
    CZeqWnd::DrawBackground(dc);
    if (ownPicture)
      dc.FillSolidRect({10, 10, 20, 20}, kGreen);
  }
};

class ZeqWndTest : public ::testing::Test {
protected:
  // Widgets can only be built once the application object exists, so it is made before the first
  // test of the suite.
  static void SetUpTestSuite() { ui::EnsureApplication(); }
};

TEST_F(ZeqWndTest, PaintsTheDerivedPictureOverTheBackgroundInOneStep)
{
  Picture w;
  w.SetBackgroundColor(RGB(230, 230, 230));
  ui::ShowWidget(w, 40, 30);
  const QImage img = ui::Grab(w);
  // How often a shown window repaints is up to the window system, so the test asks for at least
  // one draw, not an exact number.
  EXPECT_GT(w.draws, 0);
  EXPECT_EQ(ui::PixelAt(img, 0, 0), RGB(230, 230, 230));
  EXPECT_EQ(ui::PixelAt(img, 39, 29), RGB(230, 230, 230));
  EXPECT_EQ(ui::PixelAt(img, 15, 15), kGreen);
  // The square's right and bottom edges are exclusive: it covers pixels 10 to 19, so (20, 20)
  // already shows the background.
  EXPECT_EQ(ui::PixelAt(img, 20, 20), RGB(230, 230, 230));
}

TEST_F(ZeqWndTest, TheBaseFillsWithTheButtonFaceColour)
{
  Picture w;
  w.ownPicture = false;
  ui::ShowWidget(w, 20, 20);
  // 20 x 20 = 400, so not one pixel may differ from the default colour.
  EXPECT_EQ(ui::CountColor(ui::Grab(w), {0, 0, 20, 20}, platform::kColorButtonFace), 400);
}

TEST_F(ZeqWndTest, CheckMarkRunsAlongItsTwoSegments)
{
  Bitmap bmp(40, 40);
  {
    DrawContext dc(bmp);
    CDrawShapes(&dc).DrawCheckMark(kGreen, 10, 20);
    EXPECT_EQ(dc.GetPen(), platform::Pen::Solid(0));  // the context's pen is kept
  }
  // On the segments (10, 24) - (14, 28) and (14, 27) - (19, 22).
  for (const auto& [x, y] : {std::pair{10, 24},
                             {11, 25},
                             {12, 26},
                             {13, 27},
                             {14, 27},
                             {15, 26},
                             {16, 25},
                             {17, 24},
                             {18, 23}})
    EXPECT_EQ(bmp.GetPixel(x, y), kGreen) << x << "," << y;
  // Off them: above the corner, inside the V, beyond the ends.
  for (const auto& [x, y] : {std::pair{14, 23}, {10, 20}, {10, 28}, {21, 22}, {19, 28}, {8, 24}})
    EXPECT_EQ(bmp.GetPixel(x, y), kWhite) << x << "," << y;
  // The nine points above are only a sample. The total must lie between 15 and 39 pixels, so a
  // mark that is too faint fails as well as one that spreads.
  const int ink = ui::CountColor(bmp.Image(), {0, 0, 40, 40}, kGreen);
  EXPECT_GT(ink, 14);
  EXPECT_LT(ink, 40);
  // Together with the next check this confines the ink to rows 20 to 29.
  EXPECT_EQ(ui::CountColor(bmp.Image(), {0, 0, 40, 20}, kGreen), 0);
  EXPECT_EQ(ui::CountColor(bmp.Image(), {0, 30, 40, 40}, kGreen), 0);
}

// What DrawTextEllipsis draws, against the text it should show drawn right-aligned.
class TextEllipsisTest : public ZeqWndTest {
protected:
  static constexpr int kHeight = 20;

  QImage Ellipsis(const std::wstring& text, int width)
  {
    Bitmap bmp(width + 20, kHeight);
    DrawContext dc(bmp);
    dc.SetFont(font);
    // The rectangle leaves 10 free pixels on each side of the bitmap, so text that spills out of
    // it shows up when the images are compared.
    Rect r{10, 0, 10 + width, kHeight};
    CDrawShapes(&dc).DrawTextEllipsis(text, &r);
    return bmp.Image();
  }
  // Uses the same bitmap size, font and rectangle as Ellipsis, so equal text in an equal place
  // gives equal images.
  QImage Plain(const std::wstring& text, int width)
  {
    Bitmap bmp(width + 20, kHeight);
    DrawContext dc(bmp);
    dc.SetFont(font);
    dc.DrawText(text, Rect{10, 0, 10 + width, kHeight}, platform::kTextRight);
    return bmp.Image();
  }
  int Width(const std::wstring& text)
  {
    // Nothing is drawn here; the bitmap only provides a context to measure in.
    Bitmap bmp(1, 1);
    DrawContext dc(bmp);
    dc.SetFont(font);
    return dc.GetTextExtent(text).cx;
  }

  platform::Font font{L"Arial", -14};
};

TEST_F(TextEllipsisTest, TextThatFitsExactlyIsDrawnWhole)
{
  const std::wstring text = L"Capacity(Ah)";
  const int w = Width(text);
  EXPECT_EQ(Ellipsis(text, w), Plain(text, w));
  EXPECT_EQ(Ellipsis(text, w + 30), Plain(text, w + 30));
}

TEST_F(TextEllipsisTest, TextThatDoesNotFitKeepsTheCharactersThatFitBeforeTheDots)
{
  const std::wstring text = L"ABCDEFGH";
  // The single widths are added, not the width of "AB", because the characters are measured one by
  // one.
  const int room = Width(L"A") + Width(L"B");
  EXPECT_EQ(Ellipsis(text, Width(L"...") + room), Plain(L"AB...", Width(L"...") + room));
  // One spare pixel is too little for the C, while one pixel less than the exact room, in the next
  // check, costs the B.
  EXPECT_EQ(Ellipsis(text, Width(L"...") + room + 1), Plain(L"AB...", Width(L"...") + room + 1));
  EXPECT_EQ(Ellipsis(text, Width(L"...") + room - 1), Plain(L"A...", Width(L"...") + room - 1));
  // Chinese characters are measured one by one as well.
  const std::wstring cjk = L"电池测试数据";
  const int two = Width(L"电") + Width(L"池");
  EXPECT_EQ(Ellipsis(cjk, Width(L"...") + two), Plain(L"电池...", Width(L"...") + two));
}

TEST_F(TextEllipsisTest, ARectangleNotWiderThanTheDotsShowsOnlyTheDots)
{
  const int dots = Width(L"...");
  EXPECT_EQ(Ellipsis(L"Voltage", dots - 1), Plain(L"...", dots - 1));
  EXPECT_EQ(Ellipsis(L"Voltage", dots), Plain(L"...", dots));
  // Two blank images would compare equal too, so this makes sure that the dots leave ink.
  EXPECT_GT(ui::CountDark(Ellipsis(L"Voltage", dots), {0, 0, dots + 20, kHeight}), 0);
}

}  // namespace
