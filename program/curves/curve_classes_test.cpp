#include "program/curves/curve_classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint;
using Runs = std::vector<std::pair<size_t, size_t>>;

Runs RunsOfX(const std::vector<int>& xs)
{
  std::vector<stScreenPoint> p;
  for (int x : xs)
    p.push_back({x, 0});
  return FloatCurveRuns(p.data(), p.size());
}

TEST(FloatCurve, BreaksTheLineWhereXTurnsAndDrawsTheFirstSegmentAfterATurn)
{
  // 0->5, 5->10 drawn; the jump 10->3 not; 3->6 and 6->9 drawn.
  EXPECT_EQ(RunsOfX({0, 5, 10, 3, 6, 9}), (Runs{{0, 2}, {3, 5}}));
  EXPECT_EQ(RunsOfX({9, 6, 6, 3}), (Runs{{0, 3}}));
  EXPECT_EQ(RunsOfX({0, 1, 0, 1, 0}), (Runs{{0, 1}, {2, 3}}));
  EXPECT_EQ(RunsOfX({0, 4, 2, 1, 0}), (Runs{{0, 1}, {2, 4}}));
  // A second step starting again at 0 with a single segment of its own.
  EXPECT_EQ(RunsOfX({0, 40, 80, 0, 40}), (Runs{{0, 2}, {3, 4}}));
  EXPECT_EQ(RunsOfX({0, 40}), (Runs{{0, 1}}));
  // A discharge stored negative whose first point comes twice: its direction is that of its
  // first segment that moves.
  EXPECT_EQ(RunsOfX({0, 40, 80, 0, 0, -40, -80}), (Runs{{0, 2}, {3, 6}}));
  EXPECT_EQ(RunsOfX({5, 5, 3, 1}), (Runs{{0, 3}}));
  EXPECT_EQ(RunsOfX({4}), (Runs{}));
  EXPECT_EQ(RunsOfX({}), (Runs{}));
}

// A capacity-voltage curve of a charge and the discharge after it: capacity counts from 0 again
// in the discharge, whose first two records (0 mAh, 3.9 V) and (8.33 mAh, 3.7 V) make the first
// segment of its line (records of 1,000 mA every 30 s: 30,000 mA·s apart). A file may store the
// discharge's capacity negative; a window build over the steps' runs repeats each run's first
// point. Every point is drawn, the line broken only at the jump back to 0.
// A test of one record (or records that all fall on one pixel) has no line to draw: its curve
// shows as a dot at the record, over time and over another X alike. A curve of two pixels or more
// is the line alone.
TEST(LineCurves, ACurveOnOnePixelIsDrawnAsADot)
{
  using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
  using NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;
  const std::vector<stRealPoint> one{{0.5, 3.7f}};
  const std::vector<stRealPoint> same{{0.5, 3.7f}, {0.5, 3.7f}, {0.5, 3.7f}};
  const std::vector<stRealPoint> line{{0.25, 3.7f}, {0.75, 3.9f}};
  for (const bool time : {true, false}) {
    for (const auto* pts : {&one, &same, &line}) {
      SCOPED_TRACE(testing::Message() << (time ? "time X" : "other X") << ", " << pts->size());
      graphtest::CFakePanel panel;
      auto x = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, 100, 0.0, 1.0);
      auto y = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, 100, 3.0, 4.2);
      std::unique_ptr<CCurveBase> curve;
      if (time)
        curve = std::make_unique<CLineCurve>(CCurveBase::kStyleLine);
      else
        curve = std::make_unique<CFloatCurve>(CCurveBase::kStyleLine);
      curve->SetColour(RGB(220, 0, 0));
      ASSERT_EQ(curve->Attach(&panel, std::make_unique<graphtest::CVectorSource>(*pts, 0), x.get(),
                              y.get()),
                1);
      curve->UpdateCurveData(0.0, 0.0, 0);
      const std::vector<stScreenPoint> screen = curve->GetScreenPoints();
      ASSERT_EQ(screen.size(), pts->size());
      graphtest::CRecordingDevice dc;
      curve->Draw(dc);
      if (pts == &line) {
        EXPECT_EQ(dc.polylines.size(), 1u);
        EXPECT_TRUE(dc.ellipses.empty());
        continue;
      }
      EXPECT_TRUE(dc.polylines.empty());
      ASSERT_EQ(dc.ellipses.size(), 1u);
      const auto& dot = dc.ellipses[0];
      EXPECT_EQ((dot.left + dot.right) / 2, screen[0].x);
      EXPECT_EQ((dot.top + dot.bottom) / 2, screen[0].y);
      EXPECT_GT(dot.right - dot.left, 2);
      EXPECT_EQ(dc.brushColour, RGB(220, 0, 0));
    }
  }
}

TEST(FloatCurve, DrawsTheFirstSegmentOfAStepWhoseCapacityStartsAgain)
{
  constexpr float kMah = 30000.0f / 3600.0f;
  struct Case {
    const char* what;
    float sign;      // of the discharge's capacity
    bool throughRuns;  // the display built over the steps' runs
  } cases[] = {{"capacity counted up", 1.0f, false}, {"capacity stored negative", -1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    graphtest::CFakePanel panel;
    auto x = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, 100, -20.0, 20.0);
    auto y = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, 100, 3.0, 4.2);
    CFloatCurve curve(2);
    const float d = c.sign * kMah;
    const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> pts{
        {0, 3.6f}, {kMah, 3.8f}, {2 * kMah, 4.0f}, {0, 3.9f}, {d, 3.7f}, {2 * d, 3.5f}};
    auto source = std::make_unique<graphtest::CVectorSource>(pts, 0);
    source->SetRuns({{0, 2}, {3, 5}});
    ASSERT_EQ(curve.Attach(&panel, std::move(source), x.get(), y.get()), 1);
    curve.UpdateCurveData(0.0, 0.0, 0);
    if (c.throughRuns) {
      curve.Build3ScreenPoints();
      ASSERT_EQ(curve.GetDisplayPoints().size(), pts.size() + 2);
    }
    const std::vector<stScreenPoint> screen = curve.GetScreenPoints();
    graphtest::CRecordingDevice dc;
    curve.Draw(dc);
    ASSERT_EQ(dc.polylines.size(), 2u);
    EXPECT_EQ(graphtest::JoinPoints({dc.polylines[0], dc.polylines[1]}), screen);
  }
}

TEST(FloatCurve, DrawsOnePixelRunsInTheCurveColourWithoutMarkers)
{
  graphtest::CFakePanel panel;
  auto x = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, 100, 0.0, 10.0);
  auto y = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft, 100, 0.0, 10.0);
  CFloatCurve curve(3);
  curve.SetPenWidth(4);
  curve.SetColour(RGB(1, 2, 3));
  const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> pts{{0, 1}, {5, 2}, {10, 3},
                                                           {3, 4}, {6, 5}, {9, 6}};
  ASSERT_EQ(
      curve.Attach(&panel, std::make_unique<graphtest::CVectorSource>(pts, 0), x.get(), y.get()),
      1);
  curve.UpdateCurveData(0.0, 0.0, 0);
  graphtest::CRecordingDevice dc;
  curve.Draw(dc);
  EXPECT_EQ(dc.penWidth, 1);
  EXPECT_EQ(dc.penColour, RGB(1, 2, 3));
  ASSERT_EQ(dc.polylines.size(), 2u);
  EXPECT_EQ(dc.polylines[0].size(), 3u);
  EXPECT_EQ(dc.polylines[1].size(), 3u);
  EXPECT_TRUE(dc.ellipses.empty());
}

TEST(FloatCurve, CycleLabelsAreWholeNumbersAndCycleCurvesCarryMarkers)
{
  CJqGrpahFormatCycleID format;
  format.m_dScale = 1000.0;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis ruler;
  std::wstring out;
  EXPECT_EQ(format.FormatLabel(out, 12.6, 0, ruler), L"13");
  EXPECT_EQ(format.FormatLabel(out, 3.2, 1, ruler), L"3");
  // Within half a cycle of 0 the label is "0" from either side, never "-0".
  const std::pair<double, const wchar_t*> nearZero[] = {
      {0.0, L"0"}, {-1e-17, L"0"}, {-0.3, L"0"}, {-0.5, L"0"}, {0.4, L"0"}, {-0.7, L"-1"}};
  for (const auto& [value, text] : nearZero) {
    format.Format(out, value, ruler);
    EXPECT_EQ(out, text) << value;
  }
  CCycleCurve cycle;
  EXPECT_EQ(cycle.GetStyle(), 3);
  EXPECT_EQ(cycle.GetDiameter(), 8);
}

TEST(FloatCurve, CycleRulerLabelsOnlyWholeCyclesAndRepeatsNone)
{
  struct Case {
    const char* what;
    double min, max;
    std::vector<std::wstring> labels;  // the texts shown, in order
  } cases[] = {
      {"a few cycles: ticks of 0.2", 0.8, 3.2, {L"1", L"2", L"3"}},
      {"ends on whole cycles (a positive start gets no tick)", 1, 3, {L"2", L"3"}},
      {"inside one cycle", 2.4, 2.6, {}},
      {"steps of 10 cycles",
       0,
       100,
       {L"0", L"10", L"20", L"30", L"40", L"50", L"60", L"70", L"80", L"90", L"100"}},
  };
  CJqGrpahFormatCycleID format;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ruler = graphtest::MakeAxis(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, 470, c.min, c.max);
    ruler->SetFormatter(&format);
    ruler->RebuildTicks([](const std::wstring& text) { return 7 * static_cast<int>(text.size()); });
    std::vector<std::wstring> shown;
    for (const std::wstring& label : ruler->GetMajorLabels())
      if (!label.empty())
        shown.push_back(label);
    EXPECT_EQ(shown, c.labels);
  }
}

}  // namespace
