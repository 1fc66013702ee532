#include "program/curves/graph_wnd_layout.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;

GraphWndMetrics Shown(bool y1, bool y2, bool y3, bool y4)
{
  const bool shown[4] = {y1, y2, y3, y4};
  return GraphWndMetrics::FromShown(shown);
}

TEST(GraphWndLayout, OnlyY1AndY3OnAWideAndTallClientArea)
{
  const GraphWndMetrics m = Shown(true, false, true, false);
  EXPECT_EQ(m.minWidth, 200);
  const int R = 900;
  const int B = 600;
  const GraphWndLayout l = CalcGraphWndLayout(R, B, m);
  EXPECT_EQ(l.inner, (Rect{5, 5, R - 5, B - 5}));
  EXPECT_EQ(l.yRuler[0], (Rect{1, 30, 81, B - 61}));
  EXPECT_EQ(l.yRuler[1], (Rect{81, 30, 91, B - 61}));
  EXPECT_EQ(l.panel, (Rect{91, 30, R - 91, B - 61}));
  EXPECT_EQ(l.yRuler[2], (Rect{R - 91, 30, R - 1, B - 61}));
  EXPECT_EQ(l.yRuler[3], (Rect{R - 31, 30, R - 1, B - 61}));
  EXPECT_EQ(l.xRuler, (Rect{91, B - 61, R - 91, B - 1}));
  EXPECT_EQ(l.tip, (Rect{91, 5, R - 91, 30}));
  EXPECT_EQ(l.label[0], (Rect{0, B - 56, 87, B - 31}));
  EXPECT_EQ(l.label[1], (Rect{0, B - 31, 87, B - 6}));
  EXPECT_EQ(l.label[2], (Rect{R - 87, B - 56, R - 1, B - 31}));
  EXPECT_EQ(l.label[3], (Rect{R - 87, B - 31, R - 1, B - 6}));
}

TEST(GraphWndLayout, AllFourRulersWideAndEveryRulerHidden)
{
  const GraphWndLayout all = CalcGraphWndLayout(1000, 500, Shown(true, true, true, true));
  EXPECT_EQ(all.yRuler[1], (Rect{81, 30, 141, 439}));
  EXPECT_EQ(all.yRuler[3], (Rect{919, 30, 999, 439}));
  EXPECT_EQ(all.yRuler[2], (Rect{859, 30, 919, 439}));
  EXPECT_EQ(all.panel.left, 141);
  EXPECT_EQ(all.panel.right, 859);
  const GraphWndLayout none = CalcGraphWndLayout(1000, 500, Shown(false, false, false, false));
  EXPECT_EQ(none.yRuler[0], (Rect{1, 30, 31, 439}));
  EXPECT_EQ(none.yRuler[1], (Rect{1, 30, 41, 439}));
  EXPECT_EQ(none.panel.left, 41);
  EXPECT_EQ(none.panel.right, 959);
}

TEST(GraphWndLayout, NarrowAndShortClientAreasKeepTheMinimumPanel)
{
  // MW = 200: a client 210 wide (inner 200) is not wider than MW.
  const GraphWndMetrics m = Shown(true, false, true, false);
  const GraphWndLayout l = CalcGraphWndLayout(210, 170, m);
  EXPECT_EQ(l.panel, (Rect{91, 30, 191, 130}));
  EXPECT_EQ(l.xRuler, (Rect{91, 130, 191, 190}));
  EXPECT_EQ(l.yRuler[2], (Rect{210 - 91, 30, 209, 130}));
  EXPECT_EQ(l.yRuler[3], (Rect{209, 30, 209, 130}));
  // With Y4 shown the narrow Y3 starts 10 left of the panel's right edge.
  const GraphWndLayout four = CalcGraphWndLayout(210, 170, Shown(true, false, true, true));
  EXPECT_EQ(four.yRuler[2], (Rect{181, 30, 231, 130}));
  EXPECT_EQ(four.yRuler[3], (Rect{231, 30, 209, 130}));
  // One pixel more in each direction makes the panel wide and tall.
  const GraphWndLayout big = CalcGraphWndLayout(211, 171, m);
  EXPECT_EQ(big.panel, (Rect{91, 30, 120, 110}));
}

TEST(GraphWndLayout, ATitleWiderThanItsSideMovesThatSidesRulersInward)
{
  // Y1 and Y3 shown: 91 pixels left of the panel, 91 right of it. A title 120 wide needs 129: 5
  // from the window's edge and 4 from the panel's side, up to which the X ruler's labels reach.
  const bool shown[4] = {true, false, true, false};
  const int titles[2] = {120, 82};
  const GraphWndMetrics m = GraphWndMetrics::FromShown(shown, titles);
  EXPECT_EQ(m.titleRoom[0], 38);
  EXPECT_EQ(m.titleRoom[1], 0);  // 82 + 5 + 4 fits
  EXPECT_EQ(m.minWidth, 238);
  const int R = 900;
  const GraphWndLayout l = CalcGraphWndLayout(R, 600, m);
  EXPECT_EQ(l.yRuler[0], (Rect{39, 30, 119, 539}));
  EXPECT_EQ(l.panel.left, 129);
  EXPECT_EQ(l.label[0], (Rect{0, 544, 125, 569}));
  EXPECT_EQ(l.panel.right, R - 91);
  // On the right: the rulers move left by what the title lacks; the label box reaches the edge.
  const int wideRight[2] = {0, 100};
  const GraphWndLayout r = CalcGraphWndLayout(R, 600, GraphWndMetrics::FromShown(shown, wideRight));
  EXPECT_EQ(r.panel.left, 91);
  EXPECT_EQ(r.yRuler[2], (Rect{R - 109, 30, R - 19, 539}));
  EXPECT_EQ(r.label[2], (Rect{R - 105, 544, R - 1, 569}));
  // The room counts towards the minimum width: one pixel below it the panel is narrow.
  EXPECT_EQ(CalcGraphWndLayout(248, 600, m).panel.Width(), 100);
  EXPECT_EQ(CalcGraphWndLayout(249, 600, m).panel, (Rect{129, 30, 249 - 91, 539}));
}

TEST(GraphWndLayout, RulerColoursPicksCyclesAndLevels)
{
  EXPECT_EQ(LightenRulerColour(RGB(0, 0, 0)), RGB(210, 210, 210));
  EXPECT_EQ(LightenRulerColour(RGB(255, 0, 100)), RGB(255, 210, 225));
  EXPECT_EQ(LightenRulerColour(RGB(200, 30, 7)), RGB(245, 215, 212));

  EXPECT_EQ(PickedCycleIndex(2.6), 2u);
  EXPECT_EQ(PickedCycleIndex(0.2), 0u);
  EXPECT_EQ(PickedCycleIndex(2.5), 1u);
  EXPECT_EQ(PickedCycleIndex(1.0), 0u);
  EXPECT_EQ(PickedCycleIndex(-7.0), 0u);
  EXPECT_EQ(PickedRecordTime(1.5), 5400000000ull);
  EXPECT_EQ(PickedRecordTime(-2.0), 0u);

  EXPECT_TRUE(LoadsLevel(1, 0));
  EXPECT_FALSE(LoadsLevel(4, 2000));
  EXPECT_FALSE(LoadsLevel(4, 2559));
  EXPECT_TRUE(LoadsLevel(4, 2560));
  EXPECT_TRUE(LoadsLevel(4, 3000));
  EXPECT_FALSE(LoadsLevel(7, 100000000));
}

}  // namespace
