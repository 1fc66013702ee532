/*
 * Tests the ruler and curve managers together on a fake panel, with real axes and curves but no
 * window. A rig wires the panel, both managers, one X ruler and some Y rulers; a test adds
 * two-point lines, calls a manager, then reads the result back from the axes, the curves or the
 * panel's record of drawings. The expected ranges are worked out by hand from a margin of 5% of
 * the data span and, for several visible Y rulers, from stacked bands.
 */
#include <gtest/gtest.h>

#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/graph_test_fixture.h"
#include "toolkit/graph/ruler_manager.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
namespace {

using graphtest::CFakePanel;
using graphtest::CVectorSource;
using graphtest::MakeAxis;

// A Y axis that records whether it was shown.
class CShowAxis : public CRulerAxis {
public:
  // The axis is 300 pixels high, so a range of 0 to 300 maps one unit to one pixel.
  explicit CShowAxis(int id) : CRulerAxis(kRulerLeft, id) { Resize({0, 0, 40, 300}); }
  void ShowAxisWindow(bool show) override { shown = show; }
  bool shown = true;
};

// A panel with its managers, an X ruler and Y rulers.
struct PanelRig {
  // Members are destroyed in reverse order, so the panel, whose address the curve manager is
  // given, outlives both managers.
  CFakePanel panel;
  CCurveManager curves;
  CRulerManager rulers;
  std::unique_ptr<CRulerAxis> x = MakeAxis(kRulerBottom, 600, 0, 1);
  std::vector<std::unique_ptr<CShowAxis>> y;

  explicit PanelRig(int yCount)
  {
    curves.SetPanel(&panel);
    rulers.SetCurveManager(&curves);
    rulers.SetXRuler(x.get());
    for (int i = 0; i < yCount; ++i) {
      // Ids start at 100 so that they differ from the indices 0, 1, ...; a test that mixed up the
      // two would fail.
      y.push_back(std::make_unique<CShowAxis>(100 + i));
      rulers.AddRuler(y.back().get());
    }
  }
  // Adds a line curve of two points on Y ruler `ruler`.
  CCurveBase* AddLine(int ruler, double x0, double y0, double x1, double y1)
  {
    auto* curve = new CCurveBase(2);
    std::vector<stRealPoint> p{{x0, static_cast<float>(y0)}, {x1, static_cast<float>(y1)}};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void.
    EXPECT_GE(curves.Add(curve, std::make_unique<CVectorSource>(p), x.get(), y[ruler].get()), 0);
    return curve;
  }
};

// Two visible rulers each get a range of 2.15 data spans: both bands plus gaps of 5% below,
// between and above them. Data 0 to 10 lies in the upper band, so its range reaches down 1.1 spans
// to -11 and up to 10.5; data 100 to 200 lies in the lower one, from 95 up to 310. Flat data is
// opened before the margin is added: 50 becomes 49.5 to 50.5 and then 49.45 to 50.55, while all
// zeros are treated as 0 to 100.
TEST(RulerManager, AutoRangeStacksVisibleRulersInBands)
{
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> data;  // per Y ruler: data minimum and maximum
    std::vector<bool> visible;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {"two visible rulers", {{0, 10}, {100, 200}}, {true, true}, {{-11, 10.5}, {95, 310}}},
      {"all-negative data", {{-5, 0}}, {true}, {{-5.25, 0.25}}},
      {"data all zero", {{0, 0}}, {true}, {{-5, 105}}},
      {"flat data open by a hundredth", {{50, 50}}, {true}, {{49.45, 50.55}}},
      {"a hidden ruler gets a range but no band",
       {{0, 10}, {100, 200}},
       {false, true},
       {{-0.5, 10.5}, {95, 205}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelRig rig(static_cast<int>(c.data.size()));
    for (size_t i = 0; i < c.data.size(); ++i) {
      rig.AddLine(static_cast<int>(i), 0, c.data[i].first, 10, c.data[i].second);
      // Set directly in the setting, not through ShowRuler, so that AutoRange alone is tested on
      // the flag.
      rig.rulers.Setting(static_cast<int>(i)).visible = c.visible[i] ? 1 : 0;
    }
    rig.rulers.AutoRange();
    for (size_t i = 0; i < c.data.size(); ++i) {
      EXPECT_NEAR(rig.y[i]->GetMin(), c.expected[i].first, 1e-9) << i;
      EXPECT_NEAR(rig.y[i]->GetMax(), c.expected[i].second, 1e-9) << i;
    }
  }
}

// A fit past a ruler's value limit gives the ruler the nearest range it takes instead of leaving
// it on the range it had (a refused range changes nothing).
TEST(RulerManager, FitsPastTheValueLimitAreCutToIt)
{
  PanelRig rig(2);
  for (auto& y : rig.y)
    y->SetValueLimit(1e6);
  rig.x->SetValueLimit(1e6);
  // Data 0 .. 960000 in the upper of two bands: [-1056000, 1008000].
  rig.AddLine(0, 0, 0, 980000, 960000);
  // The lower band's upper end is 4 + 0.1 + 2.1 = 6.2: the margin, then room for the band above.
  // Its X values lie inside the first line's, so they don't affect the X fit.
  rig.AddLine(1, 0, 2, 10, 4);
  rig.rulers.AutoRange();
  EXPECT_DOUBLE_EQ(rig.y[0]->GetMin(), -1e6);
  EXPECT_DOUBLE_EQ(rig.y[0]->GetMax(), 1e6);
  EXPECT_NEAR(rig.y[1]->GetMin(), 1.9, 1e-9);  // a band within the limit is as fitted
  EXPECT_NEAR(rig.y[1]->GetMax(), 6.2, 1e-9);
  // X data 0 .. 980000: [-49000, 1029000].
  EXPECT_DOUBLE_EQ(rig.x->GetMin(), -49000);
  // The two ends are cut separately: the lower end keeps its fitted -49000 while the upper drops
  // from 1029000 to the limit.
  EXPECT_DOUBLE_EQ(rig.x->GetMax(), 1e6);
  EXPECT_DOUBLE_EQ(rig.x->GetView().fullMax, 1e6);
}

TEST(RulerManager, NarrowSpansAreWidenedByTheirSetting)
{
  PanelRig rig(1);
  rig.AddLine(0, 0, 2, 10, 4);
  // Widening comes before the margin: 2 to 4 becomes 0 to 6, and 5% of that span of 6 is the 0.3
  // added at each end.
  rig.rulers.Setting(0).narrowSpan = 5;  // the span 2 is narrower: add 1 x 2 above and below
  rig.rulers.AutoRange();
  EXPECT_NEAR(rig.y[0]->GetMin(), -0.3, 1e-9);
  EXPECT_NEAR(rig.y[0]->GetMax(), 6.3, 1e-9);
}

TEST(RulerManager, XRangeFitsTheCurvesWithAMargin)
{
  // A single X value is opened as well, since a range needs a width: 5 is fitted as 0 to 10 and -5
  // as -10 to 0, each then with a margin of 0.5.
  struct Case {
    double x0, x1, min, max;
  } cases[] = {{0, 100, -5, 105}, {5, 5, -0.5, 10.5}, {-5, -5, -10.5, 0.5}};
  for (const Case& c : cases) {
    PanelRig rig(1);
    rig.AddLine(0, c.x0, 1, c.x1, 2);
    rig.rulers.AutoRange();
    const CRulerAxis::View v = rig.x->GetView();
    EXPECT_DOUBLE_EQ(v.min, c.min);
    EXPECT_DOUBLE_EQ(v.max, c.max);
    EXPECT_DOUBLE_EQ(v.fullMin, c.min);
    EXPECT_DOUBLE_EQ(v.fullMax, c.max);
  }
}

// A curve without points (every pair of a DCIR-P computation without a current change) takes no
// part in the X fit: the X ruler fits the points of the other curves, not a default range.
TEST(RulerManager, XRangeFitsOnlyTheCurvesThatHavePoints)
{
  PanelRig rig(2);
  auto* empty = new CCurveBase(2);
  ASSERT_GE(rig.curves.Add(empty, std::make_unique<CVectorSource>(std::vector<stRealPoint>{}),
                           rig.x.get(), rig.y[0].get()),
            0);
  rig.AddLine(1, 10, 1, 20, 2);
  rig.rulers.AutoRange();
  const CRulerAxis::View v = rig.x->GetView();
  EXPECT_DOUBLE_EQ(v.min, 9.5);
  EXPECT_DOUBLE_EQ(v.max, 20.5);
}

// A saved range with its minimum below its maximum wins over the fit on the ruler, yet the fitted
// values are still written through the pointers. So Y ruler 0 shows 2 to 8 while yMin[0] receives
// -11, the upper-band fit of its data.
TEST(RulerManager, FitRangesRestoresValidSavedRangesAndReportsTheFits)
{
  PanelRig rig(2);
  rig.AddLine(0, 0, 0, 100, 10);
  rig.AddLine(1, 0, 100, 100, 200);
  stFitRangesParams params;
  double yMin[2] = {}, yMax[2] = {}, xMin = 0, xMax = 0;
  params.savedYMin[0] = 2;
  params.savedYMax[0] = 8;  // valid: restored
  params.savedYMin[1] = 5;
  params.savedYMax[1] = 5;  // not: fitted
  params.savedXMin = 20;
  params.savedXMax = 40;
  for (int i = 0; i < 2; ++i) {
    params.fittedYMin[i] = &yMin[i];
    params.fittedYMax[i] = &yMax[i];
  }
  params.fittedXMin = &xMin;
  params.fittedXMax = &xMax;
  rig.rulers.FitRanges(params);
  EXPECT_DOUBLE_EQ(rig.y[0]->GetMin(), 2);
  EXPECT_DOUBLE_EQ(rig.y[0]->GetMax(), 8);
  EXPECT_NEAR(yMin[0], -11, 1e-9);
  EXPECT_NEAR(rig.y[1]->GetMax(), 310, 1e-9);
  EXPECT_DOUBLE_EQ(rig.x->GetMin(), 20);
  // Restoring a saved X range sets the full range too, not just the visible one.
  EXPECT_DOUBLE_EQ(rig.x->GetView().fullMax, 40);
  EXPECT_DOUBLE_EQ(xMin, -5);
  EXPECT_DOUBLE_EQ(xMax, 105);
  // A saved X range that starts before the fitted one, or past its end, is not restored.
  for (const double start : {-50.0, 105.0, 200.0}) {
    params.savedXMin = start;
    params.savedXMax = start + 20;
    rig.rulers.FitRanges(params);
    EXPECT_DOUBLE_EQ(rig.x->GetMin(), -5) << start;
    EXPECT_DOUBLE_EQ(rig.x->GetMax(), 105) << start;
  }
}

TEST(RulerManager, RulersAreFoundByIdAndOnlyVerticalOnesAccepted)
{
  PanelRig rig(2);
  // Both refusals return 0 and leave the indices untouched, so id 101 is still found at index 1
  // afterwards.
  EXPECT_EQ(rig.rulers.AddRuler(nullptr), 0);
  EXPECT_EQ(rig.rulers.AddRuler(rig.x.get()), 0);
  EXPECT_EQ(rig.rulers.FindRulerById(101), 1);
  EXPECT_EQ(rig.rulers.GetRulerById(100), rig.y[0].get());
  EXPECT_EQ(rig.rulers.FindRulerById(5), -1);
  EXPECT_EQ(rig.rulers.GetRuler(2), nullptr);
  EXPECT_EQ(rig.rulers.ShowRulerById(0, 5), -1);
  rig.rulers.SetGridLines(0, 1, 101);
  EXPECT_EQ(rig.rulers.Setting(1).majorGrid, 0);
  EXPECT_EQ(rig.rulers.Setting(1).minorGrid, 1);
  EXPECT_EQ(rig.panel.repaints, 1);
  rig.rulers.SetGridColours(1, 2, 999);  // unknown: nothing
  EXPECT_EQ(rig.panel.repaints, 1);
}

TEST(RulerManager, HidingARulerErasesItsCurvesAndShowingRedrawsThem)
{
  PanelRig rig(2);
  CCurveBase* a = rig.AddLine(0, 0, 0, 10, 10);
  CCurveBase* b = rig.AddLine(1, 0, 0, 10, 10);
  // Discards anything drawn while the curves were added, so the counts below cover only hiding and
  // showing.
  rig.panel.drawn.clear();
  EXPECT_EQ(rig.rulers.ShowRulerById(0, 100), 0);
  EXPECT_FALSE(rig.y[0]->shown);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_TRUE(b->IsVisible());
  ASSERT_EQ(rig.panel.drawn.size(), 1u);
  // Erasing is a drawing in the background colour, and only the hidden ruler's curve gets one.
  EXPECT_EQ(rig.panel.drawn[0].colour, rig.panel.background);
  // ShowRuler takes the ruler's index where ShowRulerById takes its id. The list isn't cleared in
  // between, so the count of 2 is one erasure plus one redraw.
  rig.rulers.ShowRuler(1, 0);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_EQ(rig.panel.drawn.size(), 2u);
  EXPECT_EQ(rig.rulers.Setting(0).visible, 1);
}

TEST(CurveManager, AddGivesIdsAndRefusesCurvesThatCannotAttach)
{
  PanelRig rig(1);
  struct DeadAxis : CRulerAxis {
    DeadAxis() : CRulerAxis(kRulerLeft, 1) {}
    bool IsLiveWindow() const override { return false; }
  } dead;
  CCurveBase* first = rig.AddLine(0, 0, 0, 1, 1);
  EXPECT_EQ(first->GetId(), 0);
  EXPECT_TRUE(first->HasLoadedPoints());
  // This curve is on the stack, so an Add that refuses it must neither delete it nor keep a
  // pointer to it. The refusal uses up no id either: the next curve gets 1.
  CCurveBase refused(2);
  EXPECT_EQ(rig.curves.Add(&refused, std::make_unique<CVectorSource>(std::vector<stRealPoint>{}),
                           rig.x.get(), &dead),
            -1);
  EXPECT_EQ(rig.curves.Add(nullptr, nullptr, rig.x.get(), rig.y[0].get()), -1);
  CCurveBase* second = rig.AddLine(0, 0, 0, 1, 1);
  EXPECT_EQ(second->GetId(), 1);
  EXPECT_EQ(rig.curves.FindCurve(1), second);
  std::vector<CCurveBase*> onRuler;
  rig.curves.CurvesOfRuler(onRuler, rig.y[0].get());
  EXPECT_EQ(onRuler, (std::vector<CCurveBase*>{first, second}));
  rig.curves.RemoveAll();
  EXPECT_EQ(rig.curves.FindCurve(0), nullptr);
  // RemoveAll also restarts the numbering; without that this curve would get id 2.
  EXPECT_EQ(rig.AddLine(0, 0, 0, 1, 1)->GetId(), 0);
}

// The ranges map one unit to one pixel, with Y counted down from the top. The first probe sees
// background at all 25 pixels it reads, so no curve is returned even though the line runs exactly
// through the point. Once row 150 has another colour, a point one row off finds the line and one
// ten rows off does not.
TEST(CurveManager, CurveAtPointHitTestsOnlyWherePixelsAreNotBackground)
{
  PanelRig rig(1);
  rig.x->SetRange(0, 600);
  rig.y[0]->SetRange(0, 300);
  CCurveBase* line = rig.AddLine(0, 0, 150, 600, 150);  // horizontal at pixel y 150
  int probes = 0;
  rig.panel.pixel = [&](int, int) {
    ++probes;
    return rig.panel.background;
  };
  EXPECT_EQ(rig.curves.CurveAtPoint(300, 150), nullptr);
  EXPECT_EQ(probes, 25);
  rig.panel.pixel = [&](int, int y) { return y == 150 ? 0x0u : rig.panel.background; };
  EXPECT_EQ(rig.curves.CurveAtPoint(300, 149), line);
  EXPECT_EQ(rig.curves.CurveAtPoint(300, 160), nullptr);
}

TEST(CurveManager, HoverHighlightsTheCurveUnderTheMouseAndSelectionClears)
{
  PanelRig rig(1);
  rig.x->SetRange(0, 600);
  rig.y[0]->SetRange(0, 300);
  CCurveBase* low = rig.AddLine(0, 0, 100, 600, 100);   // pixel y 200
  CCurveBase* high = rig.AddLine(0, 0, 200, 600, 200);  // pixel y 100
  low->SetColour(0x0000FF);
  // No pixel reads as background, so the hit test alone decides which curve is under the mouse.
  rig.panel.pixel = [](int, int) { return 0x0u; };
  rig.curves.OnHoverCurve(300, 200);
  EXPECT_EQ(rig.curves.GetHighlightedCurve(), low);
  EXPECT_EQ(low->GetPenWidth(), 2);
  EXPECT_EQ(low->GetHighlightColour(), 0x0000FFu);
  // Moving to another curve must undo the first one's highlight, pen width included, so that one
  // curve at a time stands out.
  rig.curves.OnHoverCurve(300, 100);
  EXPECT_EQ(rig.curves.GetHighlightedCurve(), high);
  EXPECT_EQ(low->GetPenWidth(), 1);
  EXPECT_FALSE(low->IsHighlighted());
  high->SetSelected(1);
  // Emptied so that the count at the end covers only what ClearSelection draws, not the hover
  // drawings before it.
  rig.panel.drawn.clear();
  rig.curves.ClearSelection(true);
  EXPECT_EQ(high->GetSelected(), 0);
  EXPECT_EQ(rig.panel.drawn.size(), 2u);
}

}  // namespace
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
