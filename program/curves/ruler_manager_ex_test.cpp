#include "program/curves/ruler_manager_ex.h"

#include <gtest/gtest.h>

#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight;

struct HomeSink : IHomeRanges {
  void SetHomeRanges(const AxisRanges& r) override
  {
    home = r;
    ++calls;
  }
  AxisRanges home;
  int calls = 0;
};

struct Rig {
  graphtest::CFakePanel panel;
  CCurveManager curves;
  CRulerManagerEx rulers;
  HomeSink sink;
  std::unique_ptr<CRulerAxis> x = graphtest::MakeAxis(kRulerBottom, 600, 0, 1);
  std::unique_ptr<CRulerAxis> y[2] = {graphtest::MakeAxis(kRulerLeft, 300, 0, 1, 10001),
                                      graphtest::MakeAxis(kRulerLeft, 300, 0, 1, 10002)};
  Rig()
  {
    curves.SetPanel(&panel);
    rulers.SetCurveManager(&curves);
    rulers.SetXRuler(x.get());
    rulers.AddRuler(y[0].get());
    rulers.AddRuler(y[1].get());
    rulers.SetHomeTarget(&sink);
  }
  void AddCurve(int ruler)
  {
    curves.Add(new CCurveBase(2),
               std::make_unique<graphtest::CVectorSource>(graphtest::StepFunction(4000)), x.get(),
               y[ruler].get());
  }
};

TEST(RulerManagerEx, ZeroRangesFitTheCurvesAndBecomeHome)
{
  Rig rig;
  rig.AddCurve(0);
  rig.AddCurve(1);
  const AxisRanges applied = rig.rulers.ApplyRanges(AxisRanges{});
  EXPECT_EQ(rig.sink.calls, 1);
  EXPECT_EQ(rig.sink.home, applied);
  // The step function spans X 0..3999 and Y 0..7.5; the fit adds margins.
  EXPECT_LT(applied.x.min, 0.0);
  EXPECT_GT(applied.x.max, 3999.0);
  EXPECT_LT(applied.y[0].min, 0.0);
  EXPECT_GT(applied.y[0].max, 7.5);
  EXPECT_EQ(applied.x, (AxisRange{rig.x->GetMin(), rig.x->GetMax()}));
  EXPECT_EQ(applied.y[2], AxisRange{});  // no third ruler
}

TEST(RulerManagerEx, ValidGivenRangesAreKept)
{
  Rig rig;
  rig.AddCurve(0);
  AxisRanges given;
  given.x = {10, 20};
  given.y[0] = {-1, 1};
  given.y[1] = {5, 5};  // not valid: fitted
  const AxisRanges applied = rig.rulers.ApplyRanges(given);
  EXPECT_EQ(applied.x, given.x);
  EXPECT_EQ(applied.y[0], given.y[0]);
  EXPECT_TRUE(applied.y[1].IsValid());
  EXPECT_NE(applied.y[1], given.y[1]);
}

TEST(RulerManagerEx, WithoutCurvesTheValidRangesAreSetAsGiven)
{
  Rig rig;
  AxisRanges given;
  given.x = {3, 4};
  given.y[1] = {-2, 2};
  const AxisRanges applied = rig.rulers.ApplyRanges(given);
  EXPECT_EQ(applied.x, given.x);
  EXPECT_EQ(applied.y[0], (AxisRange{0, 1}));
  EXPECT_EQ(applied.y[1], given.y[1]);
  EXPECT_EQ(rig.sink.home, applied);
}

// A Y ruler's axis line runs along the edge next to the panel, or next to its neighbour's when
// that neighbour is shown: the sides follow which rulers are shown at every range change.
TEST(RulerManagerEx, YRulerSidesFollowTheShownNeighbours)
{
  constexpr int L = kRulerLeft;
  constexpr int R = kRulerRight;
  struct Case {
    bool shown[4];
    int sides[4];
  };
  const Case cases[] = {
      {{true, true, true, true}, {L, R, L, R}},   // as the rulers are created
      {{false, true, true, true}, {L, L, L, R}},  // Y2 alone on the left: next to the panel
      {{true, true, true, false}, {L, R, R, R}},  // Y3 alone on the right: next to the panel
      {{true, false, false, false}, {L, L, R, R}},  {{false, true, true, false}, {L, L, R, R}},
      {{false, false, false, false}, {L, L, R, R}},
  };
  const int starts[4] = {L, R, L, R};
  for (const Case& c : cases) {
    Rig rig;
    std::unique_ptr<CRulerAxis> more[2] = {graphtest::MakeAxis(L, 300, 0, 1, 10003),
                                           graphtest::MakeAxis(R, 300, 0, 1, 10004)};
    rig.rulers.AddRuler(more[0].get());
    rig.rulers.AddRuler(more[1].get());
    for (int i = 0; i < 4; ++i) {
      rig.rulers.GetRuler(i)->SetPosition(starts[i]);
      rig.rulers.ShowRuler(c.shown[i] ? 1 : 0, i);
    }
    rig.rulers.ApplyRanges(AxisRanges{});
    for (int i = 0; i < 4; ++i) {
      const CRulerAxis* ruler = rig.rulers.GetRuler(i);
      EXPECT_EQ(ruler->GetPosition(), c.sides[i]) << "ruler Y" << i + 1 << " shown " << c.shown[0]
                                                  << c.shown[1] << c.shown[2] << c.shown[3];
      // The axis line moved with the side: along the right edge on the left, and the reverse.
      const int edge =
          c.sides[i] == L ? ruler->GetAxisClient().right - 1 : ruler->GetAxisClient().left + 1;
      EXPECT_EQ(ruler->GetAxisStart().x, edge);
    }
  }
}

}  // namespace
