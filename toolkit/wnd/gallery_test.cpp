// A gallery window of the toolkit's small windows and drawings, written as a screenshot
// (screenshots/wnd_gallery.png in the build folder) for a person to look at, and checked at a few
// landmarks.
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/wnd/draw_shapes.h"
#include "toolkit/wnd/grid_tip_wnd.h"
#include "toolkit/wnd/jq_splitter_wnd.h"
#include "toolkit/wnd/list_ctrl_ex_style.h"
#include "toolkit/wnd/x_color_static.h"
#include "toolkit/wnd/zeq_wnd.h"

namespace {

using platform::DrawContext;
using platform::Font;
using platform::Pen;
using platform::Rect;
namespace ui = platform::uitest;

// Check marks, cut texts, pens, shapes and Chinese text, double-buffered.
class Showcase : public NS_ZEQ_WND::CZeqWnd {
public:
  using CZeqWnd::CZeqWnd;

protected:
  // Draws on the off-screen context that CZeqWnd::OnPaint hands over, so the shapes reach the
  // window together. The fill has to come first because it covers the whole client area.
  void DrawBackground(DrawContext& dc) override
  {
    // FillBackground reads this field, so it is set before the call.
    m_crBackground = RGB(255, 255, 255);
    FillBackground(dc);
    NS_ZEQ::NS_ZEQ_GRAPH::CDrawShapes shapes(&dc);
    dc.SetFont(Font{L"Arial", 14});
    dc.SetBkMode(platform::BkMode::kTransparent);
    const std::wstring texts[] = {L"Capacity(Ah)", L"Discharge energy (Wh)", L"放电容量(Ah)",
                                  L"电池测试数据分析系统"};
    // The row tops are 8, 32, 56 and 80; rows 0 and 2 get a check mark. Its offset places it at x
    // 11 to 20 and y + 5 to y + 11, inside the box.
    for (int i = 0; i < 4; ++i) {
      const int y = 8 + i * 24;
      dc.SetBrush(platform::Brush::Solid(RGB(255, 255, 255)));
      dc.SetPen(Pen::Solid(RGB(120, 120, 120)));
      dc.Rectangle({8, y, 24, y + 16});
      if (i % 2 == 0)
        shapes.DrawCheckMark(RGB(0, 128, 0), 11, y + 3);
      const Rect cell{30, y, 150, y + 16};
      // The frame lies one pixel outside the cell, so it does not take space from the rectangle
      // the text is fitted to.
      dc.FrameRect(cell.Inflated(1, 1), RGB(200, 200, 200));
      shapes.DrawTextEllipsis(texts[i], &cell);
    }
    dc.SetPen(Pen::Dotted(RGB(0, 0, 255)));
    dc.MoveTo({8, 110});
    dc.LineTo({150, 110});
    dc.SetPen(Pen::Solid(RGB(220, 0, 0), 2));
    const platform::Point wave[] = {{8, 150}, {40, 120}, {70, 140}, {100, 118}, {150, 135}};
    dc.Polyline(wave);
    dc.SetBrush(platform::Brush::Solid(RGB(255, 200, 0)));
    dc.SetPen(Pen::Solid(RGB(0, 0, 0)));
    dc.Ellipse({160, 110, 190, 140});
    dc.SetFont(Font{L"SimSun", -16});
    dc.SetTextColor(RGB(0, 0, 128));
    dc.TextOut(160, 10, L"宋体 SimSun");
    dc.SetFont(Font{L"Microsoft YaHei", -16, Font::kBold});
    dc.TextOut(160, 34, L"微软雅黑 粗体");
    dc.SetFont(Font{L"Arial", -14, Font::kNormal, true});
    dc.TextOut(160, 58, L"Arial underlined");
  }
};

class Gallery : public ::testing::Test {
protected:
  // Qt widgets cannot be constructed before the application object exists.
  static void SetUpTestSuite() { ui::EnsureApplication(); }
};

// The showcase and the label share the top 160 pixels, and the nested splitters fill the 260 below
// them. The nested panes are made without a parent because their splitter takes ownership.
TEST_F(Gallery, SmallWindowsAndDrawingsTogether)
{
  QWidget gallery;
  gallery.setStyleSheet(QString());
  auto* showcase = new Showcase(&gallery);
  showcase->setGeometry(0, 0, 300, 160);

  auto* about = new CXColorStatic(&gallery);
  about->setGeometry(300, 0, 340, 160);
  about->SetWindowText(L"Ketrin 电池测试数据分析\n版本 1.0\n\n彩色标签: 文本边距 15, 8");
  about->SetBackgroundColor(RGB(32, 64, 112));
  about->SetTextColor(RGB(255, 255, 255));
  about->SetTextFont(L"Microsoft YaHei", 11);
  // The margins are plain fields that ask for no repaint, so they are set before the gallery is
  // shown.
  about->m_nXMargin = 15;
  about->m_nYMargin = 8;

  auto* outer = new CJqSplitterWnd_H(&gallery);
  outer->setGeometry(0, 160, 640, 260);
  auto* inner = new CJqSplitterWnd;
  auto* curves = new Showcase;
  auto* list = new CListCtrlExStyle;
  list->InsertColumn(0, L"循环", 60);
  list->InsertColumn(1, L"DCIR(mΩ)", 90);
  list->InsertColumn(2, L"容量(Ah)", 90);
  // Row 0 reads 1, 12.5 and 2.40; row 5 reads 6, 17.5 and 2.45.
  list->SetTextSource([](int row, int column) {
    switch (column) {
      case 0: return std::to_wstring(row + 1);
      case 1: return std::to_wstring(12 + row) + L".5";
      default: return L"2.4" + std::to_wstring(row);
    }
  });
  list->SetItemCount(6);
  inner->AddPane(curves);
  inner->AddPane(list);
  // A first pane of 300 pixels puts the inner bar at x 300 to 303, which the last check depends
  // on.
  inner->SetPaneInfo(0, 300, 50);
  outer->AddPane(inner);
  outer->AddPane(new CXColorStatic);
  ui::ShowWidget(gallery, 640, 420);
  list->setCurrentIndex({});

  CGridTipWnd tip;
  tip.Create(&gallery);
  tip.SetTipText(L"循环 3, 工步 2\n电压: 3.6521 V\n电流: -1.2000 A");
  // The position is in screen coordinates, not relative to the gallery.
  tip.ShowTip(360, 200);

  QImage shot = ui::Grab(gallery);
  {
    // The tip is a window of its own: put it where it shows, relative to the gallery.
    QPainter p(&shot);
    // Both positions are in screen coordinates, so a tip at 375 with the gallery's origin at 100
    // is drawn at x = 275. The block ends the painter before the image is used again.
    const Rect r = tip.GetWindowRect();
    const QPoint origin = gallery.mapToGlobal(QPoint(0, 0));
    p.drawImage(QPoint(r.left - origin.x(), r.top - origin.y()), ui::Grab(tip));
  }
  const std::string path = ui::SaveScreenshot(shot, "wnd_gallery");
  EXPECT_FALSE(path.empty());

  // The label starts at x = 300 and its text at 315, so x = 310 shows plain background.
  EXPECT_EQ(ui::PixelAt(shot, 310, 150), RGB(32, 64, 112));            // the coloured static
  EXPECT_EQ(outer->sizes()[0], 260 - 25);                              // the lower band
  // The splitter starts at 160, its bar 235 below that, and the light line is 2 pixels into the
  // bar.
  EXPECT_EQ(ui::PixelAt(shot, 5, 160 + 235 + 2), RGB(238, 238, 238));  // the outer bar's line
  EXPECT_EQ(ui::PixelAt(shot, 303, 170), RGB(153, 153, 153));          // the inner bar's edge
}

}  // namespace
