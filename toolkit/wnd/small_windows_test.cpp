// The grid tip's size and placement, the flat splitters' bars and row sizes, the coloured static
// and the striped list.
#include <QHeaderView>

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/wnd/grid_tip_wnd.h"
#include "toolkit/wnd/jq_splitter_wnd.h"
#include "toolkit/wnd/list_ctrl_ex_style.h"
#include "toolkit/wnd/x_color_static.h"

namespace {

using platform::Rect;
namespace ui = platform::uitest;

// The tests construct widgets, so the application is set up once before the first of them.
class SmallWindows : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
};

// The tip font's line height, measured the way the tip measures.
int TipLineHeight()
{
  platform::Bitmap b(1, 1);
  platform::DrawContext dc(b);
  // Has to match the font that CGridTipWnd::Create sets, or the expected heights no longer apply.
  dc.SetFont(platform::Font{L"Arial", 14, 100});
  return dc.GetTextMetrics().height;
}

TEST_F(SmallWindows, TipOpensBelowRightOfThePointerSizedToItsTextPlusMargins)
{
  QWidget owner;
  CGridTipWnd tip;
  ASSERT_TRUE(tip.Create(&owner));
  EXPECT_FALSE(tip.isVisible());
  tip.SetTipText(L"Cycle 3");
  EXPECT_FALSE(tip.isVisible());  // setting the text shows nothing
  tip.ShowTip(100, 100);
  ui::ProcessEvents();
  ASSERT_TRUE(tip.isVisible());
  const Rect r = tip.GetWindowRect();
  // The tip opens 15 pixels right of the pointer and 20 below it, provided the screen has room
  // there.
  EXPECT_EQ(r.left, 115);
  EXPECT_EQ(r.top, 120);
  // One line of text plus 5 pixels of margin above and 5 below.
  EXPECT_EQ(r.Height(), TipLineHeight() + 10);
  EXPECT_EQ(r.Width(), tip.GetTipRect().Width());

  const QImage img = ui::Grab(tip);
  EXPECT_EQ(ui::PixelAt(img, 0, 0), platform::kColorWindowText);  // the outline
  // The right and bottom edges are exclusive, so the last outline pixel is at width - 1 and height
  // - 1.
  EXPECT_EQ(ui::PixelAt(img, r.Width() - 1, r.Height() - 1), platform::kColorWindowText);
  EXPECT_EQ(ui::PixelAt(img, 2, 2), CGridTipWnd::kFillColor);
  EXPECT_GT(ui::CountDark(img, {5, 5, r.Width() - 5, r.Height() - 5}), 10);
  // Rows 1 to 3 lie between the outline and the text, which starts at y = 5, so they must show
  // only the fill.
  EXPECT_EQ(ui::CountDark(img, {1, 1, r.Width() - 1, 4}), 0);  // text inside the margin

  tip.HideTip();
  EXPECT_FALSE(tip.isVisible());
}

TEST_F(SmallWindows, TipWithLineBreaksIsTallerAndIsReMeasuredAndMovedWhenShownAgain)
{
  QWidget owner;
  CGridTipWnd tip;
  tip.Create(&owner);
  tip.SetTipText(L"Step 2");
  tip.ShowTip(50, 60);
  const Rect one = tip.GetWindowRect();
  tip.SetTipText(L"Step 2\n电压: 3.65 V\n电流: 1.2 A");
  // The tip is still visible here; a second ShowTip has to measure the new text and move the
  // window without a HideTip in between.
  tip.ShowTip(70, 80);
  const Rect three = tip.GetWindowRect();
  // The margin is added once for the whole text, not for each line.
  EXPECT_EQ(three.Height(), 3 * TipLineHeight() + 10);
  EXPECT_GT(three.Width(), one.Width());
  // 70 + 15 and 80 + 20, the new pointer position with the usual offsets.
  EXPECT_EQ(three.left, 85);
  EXPECT_EQ(three.top, 100);
  ui::SaveScreenshot(ui::Grab(tip), "grid_tip");
}

TEST_F(SmallWindows, TipNearTheBottomRightCornerOpensAboveAndLeftOfThePointer)
{
  QWidget owner;
  CGridTipWnd tip;
  tip.Create(&owner);
  tip.SetTipText(L"Record 1024");
  const platform::Size screen = platform::GetScreenSize();
  ASSERT_GT(screen.cx, 100);
  // With 10 pixels left, the room after the edge allowance is 10 - 15 = -5, so the tip fits
  // neither to the right nor below, whatever its size.
  const int x = screen.cx - 10;
  const int y = screen.cy - 10;
  tip.ShowTip(x, y);
  const Rect r = tip.GetWindowRect();
  // The left edge is x - width - 15, so the right edge is x - 15 for a text of whatever width.
  // Vertically there is no gap: the bottom edge touches the pointer's y.
  EXPECT_EQ(r.right, x - 15);
  EXPECT_EQ(r.bottom, y);
}

TEST_F(SmallWindows, OuterSplitterKeepsTheLowerRowAtTwentyFivePixelsWithTheBar)
{
  CJqSplitterWnd_H splitter;
  splitter.AddPane(new QWidget);
  splitter.AddPane(new QWidget);
  // Growing and then shrinking the same splitter checks that the lower row holds in both
  // directions: row 0 becomes 175, 406 and 35.
  for (const int cy : {200, 431, 60}) {
    SCOPED_TRACE(cy);
    ui::ShowWidget(splitter, 300, cy);
    const QList<int> sizes = splitter.sizes();
    EXPECT_EQ(sizes[0], cy - 25);
    // The band of 25 includes the bar of 5, which leaves 20 for the pane.
    EXPECT_EQ(sizes[1], 25 - CJqSplitterWnd_H::kBarHeight);
    EXPECT_EQ(splitter.GetBarWidth(), 5);
  }
  ui::ShowWidget(splitter, 300, 20);  // too short: rows keep their settings, panes still fit
  const QList<int> small = splitter.sizes();
  // Under 25 pixels CJqSplitterWnd_H::OnSize does not set row 0, so only the total is checked, not
  // how the rows share it.
  EXPECT_LE(small[0] + small[1] + splitter.GetBarWidth(), 20);
  // Once there is room again row 0 is worked out afresh as 200 - 25, with nothing left over from
  // the short window.
  ui::ShowWidget(splitter, 300, 200);
  EXPECT_EQ(splitter.sizes()[0], 175);
}

TEST_F(SmallWindows, SplitterBarsAreFlatGreyWithTheirTwoLines)
{
  CJqSplitterWnd_H rows;
  rows.AddPane(new QWidget);
  rows.AddPane(new QWidget);
  // At a height of 100 row 0 takes 75, which is where the bar begins.
  ui::ShowWidget(rows, 100, 100);
  const QImage h = ui::Grab(rows);
  const int top = 75;  // the bar runs from 75 to 79
  EXPECT_EQ(ui::PixelAt(h, 50, top), RGB(153, 153, 153));
  EXPECT_EQ(ui::PixelAt(h, 50, top + 1), RGB(153, 153, 153));
  EXPECT_EQ(ui::PixelAt(h, 50, top + 2), RGB(238, 238, 238));
  EXPECT_EQ(ui::PixelAt(h, 50, top + 3), RGB(204, 204, 204));
  EXPECT_EQ(ui::PixelAt(h, 50, top + 4), RGB(153, 153, 153));

  CJqSplitterWnd columns;
  columns.AddPane(new QWidget);
  columns.AddPane(new QWidget);
  ui::ShowWidget(columns, 200, 50);
  // A first column of 120 puts the 4-pixel bar at x 120 to 123. Its exclusive right edge is 124,
  // so the light line falls on 121 and the dark one on 123.
  columns.SetPaneInfo(0, 120, 10);
  columns.RecalcLayout();
  EXPECT_EQ(columns.sizes()[0], 120);
  EXPECT_EQ(columns.sizes()[1], 200 - 120 - 4);
  const QImage v = ui::Grab(columns);
  EXPECT_EQ(ui::PixelAt(v, 120, 25), RGB(204, 204, 204));
  EXPECT_EQ(ui::PixelAt(v, 121, 25), RGB(238, 238, 238));  // right - 3
  EXPECT_EQ(ui::PixelAt(v, 122, 25), RGB(204, 204, 204));
  EXPECT_EQ(ui::PixelAt(v, 123, 25), RGB(153, 153, 153));  // right - 1

  // Widening keeps the first column's width; the last column takes the rest.
  ui::ShowWidget(columns, 300, 50);
  EXPECT_EQ(columns.sizes()[0], 120);
}

// The first column and row that hold dark pixels, or -1.
platform::Point FirstInk(const QImage& img)
{
  // Stays at -1 in both fields when the image has no dark pixel, because the two scans set them
  // only on a hit.
  platform::Point p{-1, -1};
  // Scans column by column for the leftmost dark pixel. The break leaves only the inner loop; the
  // test of p.x ends the outer one.
  for (int x = 0; x < img.width() && p.x < 0; ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 128) {
        p.x = x;
        break;
      }
  // A separate scan by rows, since the topmost dark pixel may be in another column: ink at (3, 9)
  // and (7, 2) gives {3, 2}.
  for (int y = 0; y < img.height() && p.y < 0; ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        p.y = y;
        break;
      }
  return p;
}

TEST_F(SmallWindows, ColourStaticDrawsFromItsMarginsInItsColours)
{
  CXColorStatic label;
  label.SetWindowText(L"Ketrin 电池数据分析");
  label.SetBackgroundColor(RGB(255, 255, 255));
  label.SetTextColor(RGB(0, 0, 0));
  ui::ShowWidget(label, 240, 40);
  const QImage plain = ui::Grab(label);
  const platform::Point at = FirstInk(plain);
  // Upper limits instead of exact values, because the blank space before and above the first glyph
  // depends on the font.
  EXPECT_LE(at.x, 2);
  EXPECT_LE(at.y, 6);

  label.m_nXMargin = 15;
  label.m_nYMargin = 4;
  // Writing the margin fields does not request a repaint, so the test does it.
  label.Invalidate();
  const platform::Point moved = FirstInk(ui::Grab(label));
  // Comparing with the first picture cancels the font's own blank space, so the shift must equal
  // the margins exactly.
  EXPECT_EQ(moved.x, at.x + 15);
  EXPECT_EQ(moved.y, at.y + 4);

  label.SetBackgroundColor(RGB(0, 0, 128));
  label.SetTextColor(RGB(255, 255, 0));
  const QImage coloured = ui::Grab(label);
  // This pixel is outside the margins of 15 and 4, so it can only show the background.
  EXPECT_EQ(ui::PixelAt(coloured, 1, 1), RGB(0, 0, 128));
  EXPECT_GT(ui::CountColor(coloured, {0, 0, 240, 40}, RGB(255, 255, 0)), 5);
}

TEST_F(SmallWindows, ColourStaticFontsFollowPointSizesAndTheBoldFlag)
{
  CXColorStatic label;
  label.SetTextFont(L"Microsoft YaHei", 12);
  // Adding 36, half of 72, rounds the integer division to the nearest value as SetTextFont does:
  // at 96 dpi, (1152 + 36) / 72 gives 16.
  const int expected = (12 * platform::ScreenDpiY() + 36) / 72;
  EXPECT_EQ(label.GetTextFont().height, -expected);
  EXPECT_EQ(label.GetTextFont().family, L"Microsoft YaHei");
  EXPECT_EQ(label.GetTextFont().weight, 400);
  label.SetBold(true);
  EXPECT_EQ(label.GetTextFont().weight, 700);
  label.SetTextFont(nullptr, 9);
  // The bold flag is kept apart from the font, so it survives a new face or size.
  EXPECT_EQ(label.GetTextFont().weight, 700);
  EXPECT_EQ(label.GetTextFont().family, label.GetFont().family);
  label.SetTextFont(std::wstring(40, L'F').c_str(), 9);
  // A face of 40 characters is cut to 31.
  EXPECT_EQ(label.GetTextFont().family.size(), 31u);
}

TEST_F(SmallWindows, ColourStaticStylesPlaceTheText)
{
  CXColorStatic label;
  label.SetWindowText(L"Mid");
  label.SetBackgroundColor(RGB(255, 255, 255));
  label.SetStyle(CXColorStatic::kStyleCenter | CXColorStatic::kStyleCenterImage);
  ui::ShowWidget(label, 200, 60);
  const QImage img = ui::Grab(label);
  // Three letters centred in 200 by 60 sit around (100, 30), so 70 columns on either side and the
  // top 15 rows must stay free of ink.
  EXPECT_EQ(ui::CountDark(img, {0, 0, 70, 60}), 0);
  EXPECT_EQ(ui::CountDark(img, {130, 0, 200, 60}), 0);
  EXPECT_EQ(ui::CountDark(img, {0, 0, 200, 15}), 0);  // vertically centred
  EXPECT_GT(ui::CountDark(img, {70, 15, 130, 45}), 10);
}

TEST_F(SmallWindows, StripedListPaintsOddRowsLightBlue)
{
  CListCtrlExStyle list;
  list.InsertColumn(0, L"通道", 120);
  list.InsertColumn(1, L"DCIR(mΩ)", 120);
  list.SetTextSource([](int row, int column) {
    return column == 0 ? L"CH" + std::to_wstring(row + 1) : std::wstring(L"1.5");
  });
  list.SetItemCount(3);
  ui::ShowWidget(list, 260, 120);
  list.setCurrentIndex({});  // the focused current row has a focus tint of its own
  // The viewport is grabbed by itself because visualRect answers in viewport coordinates, which
  // leave out the header.
  const QImage img = ui::Grab(*list.viewport());
  ui::SaveScreenshot(ui::Grab(list), "striped_list");
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QRect item = list.visualRect(list.model()->index(row, 0));
    const COLORREF bg = ui::PixelAt(img, 100, item.center().y());  // right of the text
    // Of rows 0 to 2 only row 1 is odd; the others keep the window colour.
    EXPECT_EQ(bg, row == 1 ? CListCtrlExStyle::kOddRowColor : platform::kColorWindow);
  }
}

TEST_F(SmallWindows, HeaderItemTextIsTheColumnTitleOrEmpty)
{
  CListCtrlExStyle list;
  list.InsertColumn(0, L"通道", 80);
  // Longer than the limit of 255, to check the cut.
  list.InsertColumn(1, std::wstring(300, L'x'), 80);
  list.InsertColumn(1, L"容量", 80);  // inserted before the long one
  EXPECT_EQ(GetHeaderItemText(list, 0), L"通道");
  EXPECT_EQ(GetHeaderItemText(list, 1), L"容量");
  EXPECT_EQ(GetHeaderItemText(list, 2), std::wstring(255, L'x'));
  // Valid columns are 0 to 2, so 3 and -1 lie just beyond either end and must give an empty text.
  EXPECT_EQ(GetHeaderItemText(list, 3), L"");
  EXPECT_EQ(GetHeaderItemText(list, -1), L"");
  // Column 0 still exists, but without a visible header its title is not reported.
  list.SetHeaderVisible(false);
  EXPECT_EQ(GetHeaderItemText(list, 0), L"");
}

}  // namespace
