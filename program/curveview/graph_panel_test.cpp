/*
 * Drives the plot panel with synthetic mouse, wheel, command and window-message input, then checks
 * the axis ranges, the zoom history, the markers and the messages its parent receives. All tests
 * but the derived-panel one work on a CurveWindow of their own, so no range, history or marker
 * carries over between them. Commands and sent messages take effect before the call returns and
 * are checked at once. Posted requests, hover and the reload thread need the event loop, so those
 * checks sit behind WaitUntil or ProcessEvents. Settle ticks are called by hand, which keeps the
 * wheel tests independent of real time.
 */
#include "program/curveview/graph_panel.h"

#include <gtest/gtest.h>

#include "language/multi_lang.h"
#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curveview_test_fixture.h"

namespace {

using namespace curveviewtest;
using platform::Point;

TEST(GraphPanel, StartsWithTheArrowToolAndTheFittedHomeRanges)
{
  CurveWindow w;
  EXPECT_EQ(w.panel.GetToolState(), CGraphPanel::kStateArrow);
  EXPECT_EQ(w.panel.GetHistory().GetPos(), CZoomHistory::kAtHome);
  EXPECT_EQ(w.panel.GetHistory().GetHome(), w.Ranges());
  EXPECT_FALSE(w.panel.CanUndo());
  EXPECT_FALSE(w.panel.CanRedo());
  // A panel on which Create was not called has been given no home ranges. Its position is kNoHome,
  // distinct from kAtHome, where a home exists and no entry is applied.
  CGraphPanel fresh;
  EXPECT_EQ(fresh.GetHistory().GetPos(), CZoomHistory::kNoHome);
}

TEST(GraphPanel, ZoomRectangleUndoRedoAndReset)
{
  CurveWindow w;
  const AxisRanges home = w.Ranges();
  w.panel.DispatchCommand(kCmdToolZoomIn);
  EXPECT_EQ(w.panel.GetToolState(), CGraphPanel::kStateZoomIn);

  // A rectangle 9 pixels high zooms nothing and records nothing.
  w.Drag({100, 100}, {300, 109});
  // The drag is 200 pixels wide but 9 high, under kMinZoomPixels (10), so one short side is enough
  // to refuse the zoom.
  EXPECT_EQ(w.Ranges(), home);
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);

  w.Drag({100, 100}, {300, 250});
  const AxisRanges zoomed = w.Ranges();
  EXPECT_NEAR(zoomed.x.min, w.x.GetMin(), 0);
  EXPECT_GT(zoomed.x.min, home.x.min);
  EXPECT_LT(zoomed.x.max, home.x.max);
  EXPECT_LT(zoomed.y[0].max, home.y[0].max);
  // Position 0 is the first entry; home is not an entry itself but lies before it.
  EXPECT_EQ(w.panel.GetHistory().GetPos(), 0);
  ASSERT_NE(w.host.Last(WM_GRAPH_XRANGE), nullptr);
  // wParam points to the minimum, so the value the host recorded is the lower end of the new X
  // range.
  EXPECT_EQ(w.host.Last(WM_GRAPH_XRANGE)->value, zoomed.x.min);

  w.panel.DispatchCommand(kCmdToolUndo);
  EXPECT_EQ(w.Ranges(), home);
  EXPECT_EQ(w.panel.GetHistory().GetPos(), CZoomHistory::kAtHome);
  EXPECT_EQ(w.panel.GetToolState(), CGraphPanel::kStateUndo);
  // Undo at home must leave the position alone. If it stepped further back, the single redo below
  // would not reach the first entry again.
  w.panel.DispatchCommand(kCmdToolUndo);
  EXPECT_EQ(w.Ranges(), home);
  w.panel.DispatchCommand(kCmdToolRedo);
  EXPECT_EQ(w.Ranges(), zoomed);
  EXPECT_EQ(w.panel.GetHistory().GetPos(), 0);

  // The same reset by window message instead of by command. It drops the entries as well as
  // restoring the ranges, so there is nothing left to redo.
  w.panel.SendMessage(WM_GRAPH_RESET);
  EXPECT_EQ(w.Ranges(), home);
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);
  EXPECT_EQ(w.panel.GetToolState(), CGraphPanel::kStateReset);
  // After Reset the panel is in a state without a drag action.
  w.Drag({100, 100}, {300, 250});
  EXPECT_EQ(w.Ranges(), home);
}

TEST(GraphPanel, UndoRestoresThePointSetsOfTheEntryWithoutCopies)
{
  CurveWindow w;
  w.panel.DispatchCommand(kCmdToolZoomIn);
  // Each zoom's reload is requested through the event queue: wait until the reload has replaced
  // the points shown before the zoom and has run to its end (a loaded machine is slow to do both).
  const auto settle = [&](const CurvePointSet& before) {
    // ASSERT_TRUE returns from the function it stands in, so the lambda has to return void, and a
    // failure here leaves the lambda only. Both conditions are needed: new points alone could be
    // seen while the thread is still running, and an idle thread alone could mean that the posted
    // request has not been handled yet.
    ASSERT_TRUE(ui::WaitUntil([&] {
      return w.sine->ShareDisplayPoints().get() != before.get() && !w.panel.IsReloading();
    }));
    ui::ProcessEvents(20);
  };
  // Point sets are compared by address through get(), so a match means the very same set, not one
  // with equal values. That is how the test shows that the history shares sets instead of copying
  // them.
  const CurvePointSet overview = w.sine->ShareDisplayPoints();
  w.Drag({100, 100}, {300, 250});
  settle(overview);
  const CurvePointSet first = w.sine->ShareDisplayPoints();
  w.Drag({50, 50}, {400, 300});
  settle(first);
  // Ends the thread before the sets are compared. The checks below run no event loop, so a reload
  // request still in the queue cannot swap the shown points between an undo and its check.
  w.panel.StropThreadLoading3ScrnPoints();
  const CZoomHistory& h = w.panel.GetHistory();
  ASSERT_EQ(h.GetCount(), 2u);
  EXPECT_EQ(h.GetEntry(1).points[0].get(), first.get());  // taken before the reload replaced it
  w.panel.DispatchCommand(kCmdToolUndo);
  // The panel stood on entry 1, so one undo shows entry 0 and the exact set recorded with it.
  // Index 0 is the sine's place in the entry.
  EXPECT_EQ(w.sine->ShareDisplayPoints().get(), h.GetEntry(0).points[0].get());
  w.panel.DispatchCommand(kCmdToolUndo);
  // The second undo goes past entry 0 to home, where the curve shows its overview set again.
  EXPECT_EQ(w.sine->ShareDisplayPoints().get(), w.sine->ShareOverviewPoints().get());
}

TEST(GraphPanel, AWheelBurstMakesOneEntryAfterTheSettleTimerSeesNoNotch)
{
  CurveWindow w;
  const AxisRange x0 = w.Ranges().x;
  const Point at{350, 200};
  // The X value under the pointer. It is read before the first notch because it is the fixed point
  // of the zoom and the expected ranges are computed from it.
  const double c = w.x.PixelToValue(at);
  for (int i = 0; i < 3; ++i)
    ui::Wheel(w.panel, at, 120);
  EXPECT_TRUE(w.timer.running);
  EXPECT_EQ(w.timer.interval, CGraphPanel::kSettleMs);
  // The count rests at -1 between bursts, so three notches bring it to 2.
  EXPECT_EQ(w.panel.GetWheelCount(), 2);
  // Each inward notch multiplies the distance from the pointer's value to either end by 0.9. Three
  // notches leave 0.729 of it, and the value under the pointer stays in place.
  const double f = 0.9 * 0.9 * 0.9;
  EXPECT_NEAR(w.Ranges().x.min, c - (c - x0.min) * f, 1e-6 * (x0.max - x0.min));
  EXPECT_NEAR(w.Ranges().x.max, c + (x0.max - c) * f, 1e-6 * (x0.max - x0.min));
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);
  w.panel.OnSettleTick();  // notches since the last tick: wait on
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);
  ui::Wheel(w.panel, at, -120);  // one more notch: wait on again
  w.panel.OnSettleTick();
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);
  w.panel.OnSettleTick();  // a whole tick without a notch
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 1u);
  EXPECT_FALSE(w.timer.running);
  EXPECT_EQ(w.panel.GetWheelCount(), -1);
  // The entry holds the range at the end of the burst, the outward notch included: 0.729 * 1.1 =
  // 0.8019 of the home width.
  EXPECT_EQ(w.panel.GetHistory().GetEntry(0).ranges.x, w.Ranges().x);
}

TEST(GraphPanel, ShiftPansATenthAndControlScalesOnlyTheYRulerUnderThePointer)
{
  CurveWindow w;
  const AxisRanges home = w.Ranges();
  const double width = home.x.max - home.x.min;
  // A negative delta with Shift moves the range towards larger X, a positive one back. The width
  // stays the same, so one notch each way returns to the start.
  ui::Wheel(w.panel, {300, 200}, -120, Qt::ShiftModifier);
  EXPECT_NEAR(w.Ranges().x.min, home.x.min + 0.1 * width, 1e-9 * width);
  EXPECT_NEAR(w.Ranges().x.max, home.x.max + 0.1 * width, 1e-9 * width);
  ui::Wheel(w.panel, {300, 200}, 120, Qt::ShiftModifier);
  EXPECT_NEAR(w.Ranges().x.min, home.x.min + 0.1 * width - 0.1 * width, 1e-9 * width);
  // Unlike a plain notch, a Shift pan neither starts the settle timer nor adds an entry.
  EXPECT_FALSE(w.timer.running);
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);

  // The pointer rests on Y2's ruler.
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::stNotify hover;
  hover.id = kRulerIdY1 + 1;
  hover.code = NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::kNotifyHover;
  hover.ruler = &w.y2;
  w.panel.SendMessage(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl::kMsgRulerNotify,
                      reinterpret_cast<platform::WParam>(&hover));
  const AxisRanges before = w.Ranges();
  // The wheel position is inside the plot, so the choice of Y2 comes from the hover report, not
  // from the point passed here. Only Y2 shrinks; Y1 and X must stay exactly as they were.
  ui::Wheel(w.panel, {300, 200}, 120, Qt::ControlModifier);
  EXPECT_EQ(w.Ranges().y[0], before.y[0]);
  EXPECT_LT(w.Ranges().y[1].max - w.Ranges().y[1].min, before.y[1].max - before.y[1].min);
  EXPECT_EQ(w.Ranges().x, before.x);
  EXPECT_FALSE(w.timer.running);
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 0u);

  // Keys tracked by the panel count as well: Control held scales both rulers off the rulers.
  hover.code = NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::kNotifyLeave;
  w.panel.SendMessage(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl::kMsgRulerNotify,
                      reinterpret_cast<platform::WParam>(&hover));
  // Sets the panel's own key flag in place of a key press. The wheel call below passes no
  // modifier, so the flag alone must select the Y zoom, and after the leave report it applies to
  // both rulers.
  w.panel.m_bCtrlDown = true;
  const AxisRanges again = w.Ranges();
  ui::Wheel(w.panel, {300, 200}, -120);
  EXPECT_GT(w.Ranges().y[0].max - w.Ranges().y[0].min, again.y[0].max - again.y[0].min);
  EXPECT_GT(w.Ranges().y[1].max - w.Ranges().y[1].min, again.y[1].max - again.y[1].min);
}

TEST(GraphPanel, HandPansAndFlexStretchesButRefusesAnEmptyRange)
{
  CurveWindow w;
  const AxisRanges home = w.Ranges();
  w.panel.DispatchCommand(kCmdToolHand);
  ui::MousePress(w.panel, {300, 200});
  w.panel.OnDragMove(300, 200, 370, 200);
  const double dx = w.x.PixelToValue({370, 0}) - w.x.PixelToValue({300, 0});
  // The plot is 700 pixels wide, so dragging 70 pixels to the right moves the range down by a
  // tenth of its width.
  EXPECT_NEAR(w.Ranges().x.min, home.x.min - (home.x.max - home.x.min) * 70 / 700, 1e-6 * dx * 100);
  EXPECT_EQ(w.Ranges().y[0], home.y[0]);
  ui::MouseRelease(w.panel, {370, 200});
  // A whole drag makes one entry, recorded by the time the button is released.
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 1u);

  w.panel.DispatchCommand(kCmdToolFlex);
  ui::MousePress(w.panel, {300, 200});
  // Flex is measured against the ranges at the press, so they are kept for both moves below.
  const AxisRanges pressed = w.Ranges();
  w.panel.OnDragMove(300, 200, 300, 600);  // down by the whole height: an empty X range
  // The plot is 400 pixels high and the drag is 400 down, which would shrink the width to nothing.
  // The update is refused and the ranges of the press stay.
  EXPECT_EQ(w.Ranges(), pressed);
  w.panel.OnDragMove(300, 200, 300, 100);  // up by a quarter height: widened by an eighth each side
  const double width = pressed.x.max - pressed.x.min;
  // 100 of 400 pixels up is a quarter: the width grows to 1.25 times its value at the press, split
  // evenly between both ends. The refused move before it leaves no trace.
  EXPECT_NEAR(w.Ranges().x.min, pressed.x.min - width / 8, 1e-9 * width);
  EXPECT_NEAR(w.Ranges().x.max, pressed.x.max + width / 8, 1e-9 * width);
  ui::MouseRelease(w.panel, {300, 100});
  EXPECT_EQ(w.panel.GetHistory().GetCount(), 2u);
}

TEST(GraphPanel, DoubleClickLeftOfAllCurvesMarksTheirFirstPoints)
{
  CurveWindow w;
  // 15000 units over 700 pixels put pixel 20 at about -4571, left of the first points at X = 0.
  // With no point on the left to choose, each curve must take its point 0.
  w.panel.SetXRange(-5000, 10000);
  ui::ProcessEvents(10);
  ui::MouseDoubleClick(w.panel, {20, 200});
  const std::vector<GraphMarker> markers = w.panel.GetMarkers();
  ASSERT_EQ(markers.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(markers[i].curve, i);
    EXPECT_EQ(markers[i].point, 0);
    EXPECT_EQ(markers[i].x, 0.0);
  }
  ASSERT_NE(w.host.Last(WM_GRAPH_POINT_PICKED), nullptr);
  EXPECT_EQ(w.host.Last(WM_GRAPH_POINT_PICKED)->value, 0.0);
  EXPECT_EQ(w.host.Last(WM_GRAPH_POINT_PICKED)->l, 0);

  // Between points: the nearer screen point, its values read back from the rulers.
  ui::MouseDoubleClick(w.panel, {500, 200});
  const std::vector<GraphMarker> middle = w.panel.GetMarkers();
  ASSERT_EQ(middle.size(), 2u);
  EXPECT_NEAR(middle[0].x, w.x.PixelToValue({500, 0}), 2.0 / w.x.GetScale());
}

TEST(GraphPanel, LocateRecentresAndPlacesTheYRangeAroundAMarkerOutsideIt)
{
  CurveWindow w;
  w.panel.SetXRange(0, 1000);
  w.panel.SetYRange(0, 100, 200);  // the sine (at most 50) lies below Y1
  // Lies between two points, so the marker snaps to a neighbouring point while the range is
  // centred on the exact value: 4500.5 to 5500.5, with the width of 1000 kept.
  double a = 5000.5;
  w.panel.SendMessage(WM_GRAPH_LOCATE_X, reinterpret_cast<platform::WParam>(&a));
  EXPECT_DOUBLE_EQ(w.Ranges().x.min, a - 500);
  EXPECT_DOUBLE_EQ(w.Ranges().x.max, a + 500);
  const std::vector<GraphMarker> markers = w.panel.GetMarkers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NEAR(markers[0].x, a, 0.5);
  EXPECT_GT(markers[0].y, w.Ranges().y[0].min);
  EXPECT_LT(markers[0].y, w.Ranges().y[0].max);
  // The Y range is moved to hold the marker, not stretched: it is still 100 wide.
  EXPECT_DOUBLE_EQ(w.Ranges().y[0].max - w.Ranges().y[0].min, 100);

  // The view is 4500.5 to 5500.5, so three screens reach from 3500.5 to 6500.5 and the value is
  // found there. The marker sits on the point at 6000, while the range is centred on 6000.2 and
  // starts at 5500.2.
  double cycle = 6000.2;  // off screen but inside the three screens read
  w.panel.SendMessage(WM_GRAPH_LOCATE_CYCLE, reinterpret_cast<platform::WParam>(&cycle));
  ASSERT_EQ(w.panel.GetMarkers().size(), 2u);
  EXPECT_EQ(w.panel.GetMarkers()[1].x, 6000.0);
  EXPECT_DOUBLE_EQ(w.Ranges().x.min, cycle - 500);
}

TEST(GraphPanel, HoverReadOutAndLeave)
{
  CurveWindow w;
  // One X unit and one Y1 unit per pixel, and a tenth of a unit for Y2, so pixel (350, 200) reads
  // X = 350, Y1 = 200 and Y2 = 20.
  w.panel.SetXRange(0, 700);
  w.panel.SetYRange(0, 0, 400);
  w.panel.SetYRange(1, 0, 40);
  const std::wstring text = w.panel.ReadOutAt({350, 200});
  EXPECT_EQ(text.substr(0, 10), L"Y1 = 200, ");
  EXPECT_NE(text.find(L"Y2 = 20, "), std::wstring::npos);
  EXPECT_EQ(text.substr(text.size() - 7), L"X = 350");
  ui::MouseMove(w.panel, {350, 200});
  // The tip follows the pointer's rest, not the move itself, so the test waits for it.
  ASSERT_TRUE(ui::WaitUntil([&] { return w.host.Count(WM_GRAPH_TIP) > 0; }));
  EXPECT_EQ(w.host.Last(WM_GRAPH_TIP)->text, text);
  ui::MouseLeave(w.panel);
  ui::ProcessEvents(10);
  EXPECT_EQ(w.host.Last(WM_GRAPH_TIP)->text, L"");
}

// An axis shown in another unit than its points' (capacity in Ah over points in mAh): the
// read-out gives the X under the pointer in the unit of the axis's labels, as it gives the Y.
TEST(GraphPanel, HoverReadOutShowsXInTheUnitOfItsAxis)
{
  CurveWindow w;
  // Pixel 300 of 700 is 3000 in the points' unit and reads 3.0 after the scale. Pixel 200 of 400
  // is 2000 on Y1 and reads 2.0.
  w.xFormat.m_dScale = 0.001;
  w.y1Format.m_dScale = 0.001;
  w.panel.SetXRange(0, 7000);
  w.panel.SetYRange(0, 0, 4000);
  const std::wstring text = w.panel.ReadOutAt({300, 200});
  EXPECT_EQ(text.substr(0, 10), L"Y1 = 2.0, ") << text;
  EXPECT_EQ(text.substr(text.size() - 7), L"X = 3.0") << text;
}

TEST(GraphPanel, AComparisonPanelHighlightsTheHoveredCurveUntilThePointerLeaves)
{
  CurveWindow w;
  w.panel.SetHoverHighlight(true);
  ui::Grab(w.panel);  // the picture the hit test reads
  const std::vector<platform::Point> s = w.steps->GetScreenPoints();
  ASSERT_GT(s.size(), 10u);
  // A point from the middle of the steps curve's own screen points, so the pointer is certain to
  // be on that curve.
  const Point on = s[s.size() / 2];
  ui::MouseMove(w.panel, on);
  ASSERT_TRUE(ui::WaitUntil([&] { return w.steps->IsHighlighted(); }));
  EXPECT_FALSE(w.sine->IsHighlighted());
  ui::MouseLeave(w.panel);
  ui::ProcessEvents(10);
  EXPECT_FALSE(w.steps->IsHighlighted());
}

TEST(GraphPanel, ContextMenuAndCommandsGoToTheParent)
{
  CurveWindow w;
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  std::vector<std::wstring> texts;
  unsigned pick = kCmdGraphPrint;
  platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        texts.clear();
        for (int i = 0; i < r.menu->GetItemCount(); ++i)
          texts.push_back(r.menu->GetItemText(i));
        return platform::ModalAnswer{static_cast<int>(pick), {}};
      });
  ui::MousePress(w.panel, {200, 200}, Qt::RightButton);
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[2], L"Reset    Ctrl+R");
  EXPECT_EQ(texts[9], L"Print  Ctrl+P");
  ASSERT_NE(w.host.Last(WM_CURVE_COMMAND), nullptr);
  // Print reaches the parent under the file menu's command id, while the range command below keeps
  // its own.
  EXPECT_EQ(w.host.Last(WM_CURVE_COMMAND)->w, kCmdFilePrint);

  pick = kCmdGraphRange;
  ui::MousePress(w.panel, {200, 200}, Qt::RightButton);
  EXPECT_EQ(w.host.Last(WM_CURVE_COMMAND)->w, kCmdGraphRange);
  pick = kCmdGraphCopy;
  ui::MousePress(w.panel, {200, 200}, Qt::RightButton);
  // The menu's copy and the copy tool both end in WM_GRAPH_COPY, hence the count of 1 here and 2
  // after the tool command.
  EXPECT_EQ(w.host.Count(WM_GRAPH_COPY), 1);
  w.panel.DispatchCommand(kCmdToolCopy);
  EXPECT_EQ(w.host.Count(WM_GRAPH_COPY), 2);
  EXPECT_EQ(w.panel.GetToolState(), CGraphPanel::kStateCopy);

  // The ruler's menu sends its commands with the ruler's id.
  pick = kCmdRulerShowCurves;
  ui::MousePress(w.y2, {30, 100}, Qt::RightButton);
  EXPECT_EQ(texts[0], L"Setting Scale");
  EXPECT_EQ(w.host.Last(WM_CURVE_COMMAND)->w, kCmdRulerShowCurves);
  EXPECT_EQ(w.host.Last(WM_CURVE_COMMAND)->l, static_cast<platform::LParam>(kRulerIdY1 + 1));
  // The language changes between two openings of the same menu, so the texts must be looked up at
  // each opening.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  ui::MousePress(w.y2, {30, 100}, Qt::RightButton);
  EXPECT_EQ(texts[0], L"刻度设置");
  // The responder refers to this test's local variables, so it must be taken out before they go.
  platform::SetModalResponder(previous);
}

TEST(GraphPanel, TheReloadReadsThreeScreensAndRepaints)
{
  CurveWindow w;
  w.panel.SetXRange(5000, 5100);
  w.panel.PostMessage(WM_LOAD_3SCREEN_POINTS);
  ASSERT_TRUE(ui::WaitUntil([&] {
    const std::vector<stRealPoint> d = w.sine->GetDisplayPoints();
    // Three screens about 5000 to 5100 span 4900 to 5200; one unit of slack on either side gives
    // these bounds. The overview points reach far beyond them, so only reloaded points pass.
    return !d.empty() && d.front().x >= 4899.0 && d.back().x <= 5201.0;
  }));
  ASSERT_TRUE(ui::WaitUntil([&] { return !w.panel.IsReloading(); }));
  const QImage shot = ui::Grab(w.host);
  EXPECT_GT(ui::CountColor(shot, CurveWindow::kPanel, kRed), 100);
}

// Requests that restart the reload in a tight loop, some stopped at once: a stopped reload has
// ended when the stop returns, the last request's reload leaves the points of the last range,
// and requests still queued when the panel goes are dropped with it.
TEST(GraphPanel, ReloadRequestsStartAndStopInATightLoopAndDieWithThePanel)
{
  constexpr int kRequests = 40;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    platform::WindowRef ref;
    {
      CurveWindow w;
      ref = w.panel.Ref();
      double from = 0, to = 0;
      for (int i = 0; i < kRequests; ++i) {
        from = 100.0 * i;
        // The round widens the range by one unit each time, so the expected limits differ from
        // round to round.
        to = from + 300 + round;
        w.panel.SetXRange(from, to);
        // Sent, not posted: the handler restarts the reload at once, often while the one before is
        // still running.
        w.panel.SendMessage(WM_LOAD_3SCREEN_POINTS);
        // Stops after every fourth request but never after the last, whose reload must finish.
        // With 40 requests the last index is 39 and is not a multiple of 4 anyway; the second
        // condition keeps this true for other counts.
        if (i % 4 == 0 && i + 1 < kRequests) {
          w.panel.StropThreadLoading3ScrnPoints();
          ASSERT_FALSE(w.panel.IsReloading()) << i;
        }
      }
      // Three screens about the last range: one width of it on either side.
      const double width = to - from;
      ASSERT_TRUE(ui::WaitUntil(
          [&] {
            if (w.panel.IsReloading())
              return false;
            const std::vector<stRealPoint> d = w.sine->GetDisplayPoints();
            // In round 0 the last range is 3900 to 4200, so the points must start at 3599 or later
            // and end between 4200 and 4501. Points of the request before it (3800 to 4100) would
            // start near 3500 and fail.
            return !d.empty() && d.front().x >= from - width - 1 && d.back().x <= to + width + 1 &&
                   d.back().x >= to;
          }));
      // Both requests are accepted into the queue, but no event loop runs before the window is
      // destroyed at the end of this block.
      EXPECT_TRUE(w.panel.PostMessage(WM_LOAD_3SCREEN_POINTS));
      EXPECT_TRUE(w.panel.PostMessage(WM_LOAD_3SCREEN_POINTS));
    }
    // The reference outlives the window: it must report the window gone and refuse further posts.
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_FALSE(ref.PostMessage(WM_LOAD_3SCREEN_POINTS));
  }
  // The queue passes the dropped requests: a marker posted after them arrives.
  platform::Window marker;
  bool arrived = false;
  marker.OnMessage(WM_LOAD_3SCREEN_POINTS, [&](platform::WParam, platform::LParam) {
    arrived = true;
    return platform::LResult{0};
  });
  ASSERT_TRUE(marker.PostMessage(WM_LOAD_3SCREEN_POINTS));
  EXPECT_TRUE(ui::WaitUntil([&] { return arrived; }));
}

// A comparison panel replaces the locate handler; the message reaches the replacement.
class CLocateIgnoringPanel : public CGraphPanel {
public:
  // Counts the locate messages that reach the replacement.
  int calls = 0;

protected:
  platform::LResult OnLocateX(platform::WParam, platform::LParam) override
  {
    ++calls;
    return 0;
  }
};

TEST(GraphPanel, DerivedPanelsReplaceTheLocateHandler)
{
  // Qt needs an application object before any widget is built, and this test makes its panel
  // without a CurveWindow.
  ui::EnsureApplication();
  // Create is not called, so the panel has neither rulers nor curves. The message still reaches
  // the handler, as dispatch does not depend on them.
  CLocateIgnoringPanel panel;
  double a = 3;
  panel.SendMessage(WM_GRAPH_LOCATE_X, reinterpret_cast<platform::WParam>(&a));
  EXPECT_EQ(panel.calls, 1);
}

TEST(GraphPanel, Screenshot)
{
  CurveWindow w;
  w.x.m_strTitle = L"Time(h)";
  w.panel.SetXRange(0, 12000);
  ui::ProcessEvents(10);
  ui::MouseDoubleClick(w.panel, {300, 200});
  w.panel.DispatchCommand(kCmdToolZoomIn);
  // The button stays down while the picture is taken, so the zoom rectangle is shown in mid-drag
  // together with the markers of the double click. The release at the end closes the drag.
  ui::MousePress(w.panel, {400, 80});
  w.panel.OnDragMove(400, 80, 600, 300);
  const QImage shot = ui::Grab(w.host);
  ui::SaveScreenshot(shot, "graph_panel");
  EXPECT_GT(ui::CountColor(shot, CurveWindow::kPanel, CGraphPanel::kMarkerFill), 20);
  // The X ruler's title and letter below its labels.
  EXPECT_GT(ui::CountDark(shot, {120, 440, 820, 470}), 20);
  ui::MouseRelease(w.panel, {600, 300});
}

}  // namespace
