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

}  // namespace
