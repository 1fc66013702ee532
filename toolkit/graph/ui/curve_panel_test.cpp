/*
 * Drives a complete plot window with simulated mouse input and messages, then checks both the
 * objects' state and the pixels of a screenshot. PanelWindow builds the rulers, the panel and two
 * curves in distinct colours, so that counting a colour inside a rectangle tells where a curve was
 * drawn. Input may take effect only once events are processed, so the tests wait for a condition
 * or run the event loop before they check.
 */
#include "toolkit/graph/ui/curve_panel.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/graph/graph_test_fixture.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
namespace {

namespace ui = platform::uitest;

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 220);
constexpr size_t kPoints = 20000;

// A curve window as the application builds one: a left and a right Y ruler, the panel between
// them and the X ruler below, with a sine with spikes on the left ruler and a step function on
// the right one.
struct PanelWindow {
  struct App {
    App() { ui::EnsureApplication(); }
  } app;  // before the first widget
  // Members are destroyed in reverse order: the panel goes first, while the managers it points to
  // are alive, and the host window goes last, after its children.
  platform::Window host;
  CCurveManager curves;
  CRulerManager rulers;
  CRulerCtrl left, right, bottom;
  CCurvePanel panel;
  CCurveBase* sine = nullptr;
  CCurveBase* steps = nullptr;

  static constexpr platform::Rect kPanel{70, 0, 930, 500};

  // The order matters: the curves need their rulers, AutoRange needs the curves' data, and the
  // screen points are built once the ranges are final. The last step lets posted messages and
  // paints run.
  PanelWindow()
  {
    ui::ShowWidget(host, 1000, 540);
    left.Create(&host, {0, 0, 70, 500}, kRulerLeft, 11);
    right.Create(&host, {930, 0, 1000, 500}, kRulerRight, 12);
    bottom.Create(&host, {70, 500, 930, 540}, kRulerBottom, 13);
    rulers.SetXRuler(&bottom);
    rulers.AddRuler(&left);
    rulers.AddRuler(&right);
    rulers.SetCurveManager(&curves);
    panel.CreatePanel(&host, &rulers, &curves, kPanel);
    // From here on the rulers report to the panel, which redraws when the ranges change.
    for (CRulerCtrl* r : {&left, &right, &bottom})
      r->SetNotifyWindow(&panel);
    sine = AddCurve(graphtest::SineWithSpikes(kPoints, 997), &left, kRed);
    steps = AddCurve(graphtest::StepFunction(kPoints, 2500), &right, kBlue);
    rulers.AutoRange();
    for (CCurveBase* c : curves.GetCurves())
      c->Build3ScreenPoints();
    ui::ProcessEvents(20);
  }

  CCurveBase* AddCurve(std::vector<stRealPoint> points, CRulerCtrl* y, COLORREF colour)
  {
    auto* curve = new CCurveBase(2);
    curve->SetColour(colour);
    EXPECT_GE(curves.Add(curve, std::make_unique<graphtest::CVectorSource>(std::move(points)),
                         &bottom, y),
              0);
    return curve;
  }
};

TEST(CurvePanel, TwoCurvesInBandsWithTwoYRulersAndAnXRuler)
{
  PanelWindow w;
  const QImage shot = ui::Grab(w.host);
  ui::SaveScreenshot(shot, "curve_panel");
  // Two visible rulers share 500 rows, so the bands are 0 to 250 for the left ruler, added first,
  // and 250 to 500 for the right one.
  const platform::Rect top{70, 0, 930, 250};
  const platform::Rect lower{70, 250, 930, 500};
  // Each ruler's data fill its own band: the sine the upper half, the steps the lower one.
  EXPECT_GT(ui::CountColor(shot, top, kRed), 800);
  EXPECT_EQ(ui::CountColor(shot, lower, kRed), 0);
  EXPECT_GT(ui::CountColor(shot, lower, kBlue), 800);
  EXPECT_EQ(ui::CountColor(shot, top, kBlue), 0);
  // The spikes of the sine reach the top of its band.
  EXPECT_GT(ui::CountColor(shot, {70, 0, 930, 40}, kRed), 0);
  // Rulers: their background, the red axis line and labels.
  EXPECT_EQ(ui::PixelAt(shot, 5, 490), 0x00E6E6E6u);
  // Column 69 is the last one of the left ruler, next to the panel. A COLORREF keeps red in its
  // low byte, so 0x000000FF is pure red.
  EXPECT_EQ(ui::PixelAt(shot, 69, 300), 0x000000FFu);
  EXPECT_GT(ui::CountDark(shot, {0, 0, 60, 500}), 50);
  EXPECT_GT(ui::CountDark(shot, {931, 0, 1000, 500}), 50);
  EXPECT_GT(ui::CountDark(shot, {70, 512, 930, 540}), 50);
  // The grid: dotted light lines at the X ruler's major ticks.
  const std::vector<platform::Point> ticks = w.bottom.GetMajorTicks();
  ASSERT_GE(ticks.size(), 3u);
  // Tick positions count from the ruler's own left edge, which lies at column 70 of the host.
  const int gx = 70 + ticks[1].x;
  // The line is dotted and curves may cross it, so far fewer than 500 pixels are asked for.
  EXPECT_GT(ui::CountColor(shot, {gx, 0, gx + 1, 500}, 0x00D2D2D2), 100);
}

TEST(CurvePanel, DraggingTheXRulerPansAndRebuildsTheWindowsOnRelease)
{
  PanelWindow w;
  const double min0 = w.bottom.GetMin();
  const double scale = w.bottom.GetScale();
  // A copy, to compare with the points after the drag.
  const std::vector<platform::Point> before = w.sine->GetScreenPoints();
  const platform::Point start{400, 12};
  ASSERT_EQ(w.bottom.ZoneAt(start), CRulerAxis::kZoneInner);
  ui::MousePress(w.bottom, start);
  ui::MouseMove(w.bottom, {486, 12}, Qt::LeftButton);
  ASSERT_TRUE(ui::WaitUntil([&] { return w.bottom.GetMin() != min0; }));
  // The drag goes 86 pixels to the right (400 to 486), so the minimum falls by 86 pixels' worth of
  // units. The scale is in pixels per unit: at 0.04 this would be 2150 units.
  EXPECT_NEAR(w.bottom.GetMin(), min0 - 86 / scale, 1e-6);
  EXPECT_NE(w.sine->GetScreenPoints(), before);
  ui::MouseRelease(w.bottom, {486, 12});
  ui::ProcessEvents(20);
  // The window was rebuilt around the new view: it reaches a screen beyond each side.
  const std::vector<stRealPoint> shown = w.sine->GetDisplayPoints();
  ASSERT_FALSE(shown.empty());
  // The view moved towards lower values, so the rebuilt window takes in the curve's first point,
  // at x = 0.
  EXPECT_EQ(shown.front().x, 0.0);
  const QImage shot = ui::Grab(w.host);
  EXPECT_GT(ui::CountColor(shot, PanelWindow::kPanel, kRed), 800);
}

TEST(CurvePanel, ZoomDragShowsTheGuideLineUntilRelease)
{
  PanelWindow w;
  const platform::Point outer{300, 34};
  ASSERT_EQ(w.bottom.ZoneAt(outer), CRulerAxis::kZoneOuter);
  ui::MousePress(w.bottom, outer);
  // A move on the spot brings up the guide line before the zoom has gone any distance.
  ui::MouseMove(w.bottom, outer, Qt::LeftButton);
  ASSERT_TRUE(ui::WaitUntil([&] { return w.panel.HasGuideLine(); }));
  QImage shot = ui::Grab(w.host);
  // Ruler and panel both start at host column 70, so ruler position 300 is column 370 of the
  // screenshot. The guide is black and dotted, hence more than 100 of 500 rows.
  EXPECT_GT(ui::CountColor(shot, {70 + 300, 0, 70 + 301, 500}, 0), 100);
  ui::MouseMove(w.bottom, {500, 34}, Qt::LeftButton);
  ASSERT_TRUE(ui::WaitUntil([&] { return w.bottom.GetScale() > 0.04; }));
  ui::MouseRelease(w.bottom, {500, 34});
  ui::ProcessEvents(20);
  EXPECT_FALSE(w.panel.HasGuideLine());
  shot = ui::Grab(w.host);
  ui::SaveScreenshot(shot, "curve_panel_zoomed");
  EXPECT_GT(ui::CountColor(shot, PanelWindow::kPanel, kRed), 400);
}

TEST(CurvePanel, TheCurveUnderTheMouseIsDrawnWideInItsColour)
{
  PanelWindow w;
  // A pixel of the sine in the kept picture of the panel.
  const platform::Bitmap& picture = w.panel.GetPicture();
  // A negative x means not found yet. The search goes down column 430 and stops at the first pixel
  // of exactly the sine's colour.
  platform::Point on{-1, -1};
  for (int y = 0; y < picture.Height() && on.x < 0; ++y) {
    if (picture.GetPixel(430, y) == kRed)
      on = {430, y};
  }
  ASSERT_GE(on.x, 0);
  w.curves.OnHoverCurve(on.x, on.y);
  EXPECT_EQ(w.curves.GetHighlightedCurve(), w.sine);
  EXPECT_EQ(w.sine->GetPenWidth(), 2);
  const QImage shot = ui::Grab(w.host);
  // The limit is well above the 800 used for the one-pixel line, since a pen two pixels wide
  // leaves more ink.
  EXPECT_GT(ui::CountColor(shot, PanelWindow::kPanel, kRed), 1500);
  w.curves.OnHoverCurve(5, 480);  // background: nothing highlighted any more
  EXPECT_EQ(w.curves.GetHighlightedCurve(), nullptr);
  EXPECT_EQ(w.sine->GetPenWidth(), 1);
}

TEST(CurvePanel, KnowsTheRulerUnderTheMouse)
{
  PanelWindow w;
  ui::MouseMove(w.bottom, {300, 12});
  // 13 is the control id given to the bottom ruler; 0 stands for no ruler.
  ASSERT_TRUE(ui::WaitUntil([&] { return w.panel.GetRulerUnderMouse() == 13; }));
  EXPECT_EQ(w.bottom.GetHoverZone(), CRulerAxis::kZoneInner);
  ui::MouseLeave(w.bottom);
  ui::ProcessEvents(10);
  EXPECT_EQ(w.panel.GetRulerUnderMouse(), 0);
  EXPECT_EQ(w.bottom.GetHoverZone(), CRulerAxis::kZoneNone);
}

TEST(RulerCtrl, MessagesSetRangeColoursAndFormatter)
{
  PanelWindow w;
  const double lo = 2, hi = 12;
  // Both ends are passed by address, the upper one in the first parameter and the lower one in the
  // second.
  w.left.SendMessage(CRulerCtrl::kMsgSetRange, reinterpret_cast<platform::WParam>(&hi),
                     reinterpret_cast<platform::LParam>(&lo));
  EXPECT_DOUBLE_EQ(w.left.GetMin(), 2);
  EXPECT_DOUBLE_EQ(w.left.GetMax(), 12);
  w.left.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourBackground, RGB(0, 128, 0));
  w.left.SendMessage(CRulerCtrl::kMsgSetColour, 9, RGB(1, 2, 3));  // unknown: nothing
  // Cuts the value to a whole number and adds the unit: 7.9 becomes "7V".
  struct Volts : CClassFormatObject {
    std::wstring& FormatLabel(std::wstring& out, double v, int, const CRulerAxis&) override
    {
      out = std::to_wstring(static_cast<int>(v)) + L"V";
      return out;
    }
  } volts;
  w.left.SendMessage(CRulerCtrl::kMsgSetFormat, reinterpret_cast<platform::WParam>(&volts));
  EXPECT_EQ(w.left.GetFormatter(), &volts);
  const QImage shot = ui::Grab(w.host);
  EXPECT_EQ(ui::PixelAt(shot, 3, 3), RGB(0, 128, 0));
  // A null formatter is ignored: the one set before stays in use.
  w.left.SendMessage(CRulerCtrl::kMsgSetFormat, 0);
  EXPECT_EQ(w.left.GetFormatter(), &volts);
}

}  // namespace
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
