/*
 * Tests a ruler axis without opening a window: a recording subclass gets a size, a range and mouse
 * events, and the tests read back its scale, ticks, labels and notifications. SetRange fixes the
 * step and the label interval, RebuildTicks turns them into tick points and, when given a text
 * measure, widens the interval and stores the label texts. Mouse tests follow a press with hovers
 * or moves, because the axis keeps the button state, the anchor and the range between calls. Most
 * expected numbers follow from a 400 px axis over a span of 100, which is 4 px a unit.
 */
#include "toolkit/graph/ruler_axis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/graph/graph_test_fixture.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {
namespace {

// An axis that records its notifications.
class CRecordingAxis : public CRulerAxis {
public:
  // The id is fixed at 7, which the notification test expects back. Resize runs in the constructor
  // body, when the two vectors already exist and a virtual call already reaches this class's
  // SendNotify. Vertical rulers are 60 px wide and horizontal ones 40 px high; the layout test and
  // the mouse points depend on both sizes.
  CRecordingAxis(int position, int pixels) : CRulerAxis(position, 7)
  {
    if (IsVerticalPosition(position))
      Resize({0, 0, 60, pixels});
    else
      Resize({0, 0, pixels, 40});
  }
  // Grows in step with records, but several tests clear codes alone, after which the indexes of
  // the two no longer match.
  std::vector<int> codes;
  std::vector<stNotify> records;

protected:
  // Stores a copy of the record instead of passing it on, so a test can read it after the call
  // that sent it. The second argument is dropped.
  void SendNotify(const stNotify& record, const void*) override
  {
    codes.push_back(record.code);
    records.push_back(record);
  }
};

// One table for the scale, the range and the default labels.
struct RulerCase {
  // Selects the branch of the table test, and with it which of the fields below are read.
  enum Kind { kScale, kRange, kLabel } kind;
  const char* what;
  // kScale / kRange: axis length and the two values given to SetRange.
  int pixels;
  double a, b;
  // kScale: expected step and label interval; kRange: whether SetRange takes the values and the
  // range afterwards.
  double step, interval;
  // Read by kRange rows alone, as are min and max; kScale rows fill them in, but their branch does
  // not compare them.
  bool accepted;
  double min, max;
  // kLabel: value, step and label.
  double value;
  // Null except in kLabel rows, the one branch that compares it.
  const wchar_t* label;
};

// Fills columns the row's kind does not read. It is a plain 0, so it is no wildcard: a branch that
// started to read such a column would compare against 0.
constexpr double kAny = 0.0;

// The scale rows show how the interval makes up for a tight step: 300 units on 400 px give 13.3 px
// a step, so a label every 2 steps leaves 26.7 px; 600 units give 6.7 px, and every 5 steps leaves
// 33.3 px. In the label rows the step, not the value, picks the format: 5000 is "5k" at step 1000.
// 2.25 is exact in binary, so at one decimal it is a true tie, and the even "2.2" is expected.
const RulerCase kRulerCases[] = {
    {RulerCase::kScale, "400 px over 0..100", 400, 0, 100, 10, 1, true, 0, 100, kAny, nullptr},
    {RulerCase::kScale, "400 px over 0..1000", 400, 0, 1000, 100, 1, true, 0, 1000, kAny, nullptr},
    {RulerCase::kScale, "400 px over 0..10000", 400, 0, 10000, 1000, 1, true, 0, 10000, kAny,
     nullptr},
    {RulerCase::kScale, "400 px over 0..300: 13 px a step", 400, 0, 300, 10, 2, true, 0, 300, kAny,
     nullptr},
    {RulerCase::kScale, "400 px over 0..600: 6.7 px a step", 400, 0, 600, 10, 5, true, 0, 600, kAny,
     nullptr},
    {RulerCase::kScale, "span too small for any step", 400, 0, 0.000002, 0.000001, 1, true, 0,
     0.000002, kAny, nullptr},
    {RulerCase::kRange, "equal ends", 400, 5, 5, kAny, kAny, true, -1, 1, kAny, nullptr},
    {RulerCase::kRange, "an end beyond the limit", 400, 0, 2000000, kAny, kAny, false, 0, 100, kAny,
     nullptr},
    {RulerCase::kRange, "ends in either order", 400, 30, -20, kAny, kAny, true, -20, 30, kAny,
     nullptr},
    {RulerCase::kRange, "span below the minimum", 400, 1, 1.0000000001, kAny, kAny, true, 1,
     1.000001, kAny, nullptr},
    {RulerCase::kRange, "ends at the limit", 400, -1000000, 1000000, kAny, kAny, true, -1000000,
     1000000, kAny, nullptr},
    {RulerCase::kLabel, "below a millionth", 0, kAny, kAny, 0.000001, kAny, true, kAny, kAny,
     0.0000004, L"0"},
    {RulerCase::kLabel, "six decimals", 0, kAny, kAny, 0.000001, kAny, true, kAny, kAny, 0.000123,
     L"0.000123"},
    {RulerCase::kLabel, "two decimals", 0, kAny, kAny, 0.01, kAny, true, kAny, kAny, -3.14159,
     L"-3.14"},
    {RulerCase::kLabel, "one decimal", 0, kAny, kAny, 0.1, kAny, true, kAny, kAny, 2.25, L"2.2"},
    {RulerCase::kLabel, "whole numbers", 0, kAny, kAny, 100, kAny, true, kAny, kAny, 250, L"250"},
    {RulerCase::kLabel, "thousands", 0, kAny, kAny, 1000, kAny, true, kAny, kAny, 5000, L"5k"},
    {RulerCase::kLabel, "millions", 0, kAny, kAny, 1000000, kAny, true, kAny, kAny, 2500000,
     L"2.5M"},
    {RulerCase::kLabel, "a step off the ladder", 0, kAny, kAny, 10000000, kAny, true, kAny, kAny,
     30000000, L"0"},
    {RulerCase::kLabel, "zero", 0, kAny, kAny, 1, kAny, true, kAny, kAny, 0.0, L"0"},
};

TEST(RulerAxis, ScaleRangeAndLabelTable)
{
  for (const RulerCase& c : kRulerCases) {
    // Adds the row's name to a failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.what);
    switch (c.kind) {
      case RulerCase::kScale: {
        CRecordingAxis axis(kRulerBottom, c.pixels);
        // A failed ASSERT returns from the whole test, so the rows after it would not run; the
        // EXPECT checks let the loop go on.
        ASSERT_TRUE(axis.SetRange(c.a, c.b));
        EXPECT_DOUBLE_EQ(axis.GetTickStep(), c.step);
        EXPECT_DOUBLE_EQ(axis.GetLabelInterval(), c.interval);
        // Pixels per unit: 400 px over 0..100 gives 4.
        EXPECT_DOUBLE_EQ(axis.GetScale(), c.pixels / (c.b - c.a));
        break;
      }
      case RulerCase::kRange: {
        CRecordingAxis axis(kRulerLeft, c.pixels);
        // The axis is new for each row, so the refused row expects 0..100, the range the axis had
        // before the call.
        EXPECT_EQ(axis.SetRange(c.a, c.b), c.accepted);
        EXPECT_DOUBLE_EQ(axis.GetMin(), c.min);
        EXPECT_DOUBLE_EQ(axis.GetMax(), c.max);
        // An accepted range must send at least one notification and a refused one none. This also
        // relies on the constructor's Resize sending nothing.
        EXPECT_EQ(axis.codes.empty(), !c.accepted);
        break;
      }
      case RulerCase::kLabel: EXPECT_EQ(FormatTickLabel(c.value, c.step), c.label); break;
    }
  }
}

TEST(RulerAxis, LabelsGoThroughTheInstalledFormatter)
{
  // Writes the flag behind the value, so that one string shows both what was formatted and which
  // flag the axis passed. The object is declared before the axis and therefore outlives it, which
  // matters because the axis is handed its address.
  struct Hours : CClassFormatObject {
    std::wstring& FormatLabel(std::wstring& out, double value, int flag, const CRulerAxis&) override
    {
      out = std::to_wstring(static_cast<int>(value)) + L"h" + std::to_wstring(flag);
      return out;
    }
  } hours;
  CRecordingAxis axis(kRulerBottom, 400);
  axis.SetRange(0, 100);
  // Step 10 keeps the number whole; the same 5000 would read "5k" at step 1000.
  EXPECT_EQ(axis.LabelOf(5000), L"5000");
  axis.SetFormatter(&hours);
  axis.SetFormatter(nullptr);  // ignored
  EXPECT_EQ(axis.LabelOf(12), L"12h0");
  axis.SetRange(0, 15);  // step 1, a label every 2 ticks: the span holds more than 2 intervals
  EXPECT_EQ(axis.LabelOf(12), L"12h0");
  // Step 0.000001 with a label on each tick makes exactly 2 label intervals in the span, and the
  // flag turns to 1. The range 0..15 above holds 7.5 intervals and keeps it at 0.
  axis.SetRange(0, 0.000002);  // the fallback step: the span holds two label intervals
  EXPECT_EQ(axis.LabelOf(0), L"0h1");
}

TEST(RulerAxis, LabelsAreCountedFromEachTickRebuild)
{
  CRecordingAxis axis(kRulerBottom, 400);
  axis.SetRange(0, 100);
  axis.RebuildTicks();
  EXPECT_EQ(axis.GetLabelNumber(), 0);
  axis.LabelOf(1);
  axis.LabelOf(2);
  EXPECT_EQ(axis.GetLabelNumber(), 2);
  // Restarts the count; without that the next label would bring it to 3 instead of 1.
  axis.RebuildTicks();
  axis.LabelOf(1);
  EXPECT_EQ(axis.GetLabelNumber(), 1);
}

TEST(RulerAxis, ShrinkingIsRefusedOnceBelowTheMinimumSpan)
{
  CRecordingAxis axis(kRulerBottom, 400);
  ASSERT_TRUE(axis.SetRange(0, 0.5));
  axis.SetMinSpan(1.0);
  // The current span of 0.5 already lies below the new minimum of 1.0, so a still narrower one is
  // refused. From a span above the minimum, a too narrow request is taken and stretched instead,
  // as the table's "span below the minimum" row shows.
  EXPECT_FALSE(axis.SetRange(0, 0.25));
  EXPECT_TRUE(axis.SetRange(0, 0.75));  // widening is still taken, and held at the minimum span
  EXPECT_DOUBLE_EQ(axis.GetMax(), 1.0);
}

TEST(RulerAxis, LayoutOfEachPosition)
{
  // Rectangles are left, top, right, bottom. The inner band lies nearer the axis line and the
  // outer band on the far side; on the left ruler the line is at x = 59, the inner band spans
  // 27..53 and the outer one 0..26. Mouse tests choose their points by these bands.
  struct Case {
    int position;
    stGraphRect inner, outer;
    stScreenPoint from, to;
  } cases[] = {
      {kRulerLeft, {27, 0, 53, 200}, {0, 0, 26, 200}, {59, 0}, {59, 200}},
      {kRulerTop, {0, 17, 300, 33}, {0, 0, 300, 17}, {0, 39}, {300, 39}},
      {kRulerRight, {7, 0, 34, 200}, {34, 0, 60, 200}, {1, 0}, {1, 200}},
      {kRulerBottom, {0, 7, 300, 24}, {0, 24, 300, 40}, {0, 1}, {300, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    CRecordingAxis axis(c.position, IsVerticalPosition(c.position) ? 200 : 300);
    EXPECT_EQ(axis.GetInnerBand(), c.inner);
    EXPECT_EQ(axis.GetOuterBand(), c.outer);
    EXPECT_EQ(axis.GetAxisStart(), c.from);
    EXPECT_EQ(axis.GetAxisEnd(), c.to);
  }
}

TEST(RulerAxis, FirstTickSitsOnTheEdgeOnlyWhenTheEdgeIsNotAPositiveMultiple)
{
  CRecordingAxis bottom(kRulerBottom, 400);
  bottom.SetRange(0, 100);
  bottom.RebuildTicks();
  std::vector<stScreenPoint> ticks = bottom.GetMajorTicks();
  ASSERT_EQ(ticks.size(), 11u);
  EXPECT_EQ(ticks.front().x, 0);
  EXPECT_EQ(ticks.back().x, 400);
  EXPECT_EQ(bottom.GetMajorValues().front(), 0.0);

  bottom.SetRange(10, 110);  // a positive whole multiple of the step: first tick one step in
  bottom.RebuildTicks();
  // The first tick is at 20, not 10: (20 - 10) * 4 px = 40.
  EXPECT_EQ(bottom.GetMajorTicks().front().x, 40);
  EXPECT_DOUBLE_EQ(bottom.GetMajorValues().front(), 20.0);

  bottom.SetRange(-15, 85);  // not a multiple: first tick at the first multiple inside
  bottom.RebuildTicks();
  // The first multiple of 10 inside is -10, so (-10 + 15) * 4 px = 20.
  EXPECT_EQ(bottom.GetMajorTicks().front().x, 20);
  EXPECT_DOUBLE_EQ(bottom.GetMajorValues().front(), -10.0);

  CRecordingAxis left(kRulerLeft, 400);
  left.SetRange(-110, -10);  // the maximum a negative whole multiple: one step down from the top
  left.RebuildTicks();
  // A vertical ruler has its maximum at the top and counts ticks downwards: (-10 + 20) * 4 px =
  // 40.
  EXPECT_EQ(left.GetMajorTicks().front().y, 40);
  EXPECT_DOUBLE_EQ(left.GetMajorValues().front(), -20.0);
  left.SetRange(-100, 0);
  left.RebuildTicks();
  EXPECT_EQ(left.GetMajorTicks().front().y, 0);
  // Minor ticks every step, major every label interval.
  left.SetRange(0, 300);
  left.RebuildTicks();
  // Step 10 gives 0, 10, ... 300, which is 31 ticks; with a label every 2 steps, 0, 20, ... 300
  // makes 16 major ones.
  EXPECT_EQ(left.GetMinorTicks().size(), 31u);
  EXPECT_EQ(left.GetMajorTicks().size(), 16u);
}

// Blanks every label but each third of a drawing, as the application's X formats do.
struct EveryThird : CClassFormatObject {
  std::wstring& FormatLabel(std::wstring& out, double value, int, const CRulerAxis& ruler) override
  {
    // Depends on the running label count, so the same value may get a text in one call and a blank
    // in another. The test below therefore skips its text comparison for rows with a formatter.
    out = ruler.GetLabelNumber() % 3 == 0 ? FormatTickLabel(value, ruler.GetTickStep()) : L"";
    return out;
  }
};

TEST(RulerAxis, LabelIntervalWidensUntilTheLabelsKeepApart)
{
  EveryThird everyThird;
  // Worked rows: with a tick each 40 px, 60 px labels overlap, while every 2nd tick leaves 80 - 60
  // = 20 px. Over 0..300, 2 steps are 26.7 px and 5 steps 66.7 px, so the interval goes to 5. From
  // -0.04 to 99.96 the labelled ticks are 0, 20, 40, 60 and 80; 100 falls outside, hence 5 instead
  // of 6.
  struct Case {
    const char* what;
    int position, pixels;
    double min, max;
    int labelSize;  // pixels a label takes along the axis; 0: 7 a character
    CClassFormatObject* format;
    double step, interval;  // after the fitted rebuild
    size_t majors;
  } cases[] = {
      {"short labels 40 px apart stay", kRulerBottom, 400, 0, 100, 0, nullptr, 10, 1, 11},
      {"60 px labels 40 px apart: every 2nd tick", kRulerBottom, 400, 0, 100, 60, nullptr, 10, 2,
       6},
      {"a label every 2 ticks widens to 5", kRulerBottom, 400, 0, 300, 60, nullptr, 10, 5, 7},
      {"a label every 5 ticks widens to 10", kRulerBottom, 400, 0, 600, 60, nullptr, 10, 10, 7},
      {"blank labels take no room", kRulerBottom, 400, 0, 100, 60, &everyThird, 10, 1, 11},
      {"tall labels on a vertical ruler", kRulerLeft, 200, 0, 600, 40, nullptr, 100, 2, 4},
      {"a label longer than the ruler is left out, the ticks stay", kRulerBottom, 400, 0, 100, 1000,
       nullptr, 10, 1, 11},
      {"a slightly negative start", kRulerBottom, 400, -0.04, 99.96, 60, nullptr, 10, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecordingAxis axis(c.position, c.pixels);
    if (c.format != nullptr)
      axis.SetFormatter(c.format);
    ASSERT_TRUE(axis.SetRange(c.min, c.max));
    const CRulerAxis::LabelExtent extent = [&c](const std::wstring& text) {
      return c.labelSize != 0 ? c.labelSize : 7 * static_cast<int>(text.size());
    };
    // The plain rebuild comes first to record the unfitted interval and minor ticks, with which
    // the later results are compared.
    axis.RebuildTicks();
    const double scaleInterval = axis.GetLabelInterval();
    const std::vector<stScreenPoint> minor = axis.GetMinorTicks();
    axis.RebuildTicks(extent);
    EXPECT_DOUBLE_EQ(axis.GetTickStep(), c.step);
    EXPECT_DOUBLE_EQ(axis.GetLabelInterval(), c.interval);
    EXPECT_EQ(axis.GetMajorTicks().size(), c.majors);
    // Fitting may thin out the major ticks but must leave the minor ones where they were.
    EXPECT_EQ(axis.GetMinorTicks(), minor);
    EXPECT_GE(graphtest::LeastRoomBetweenLabels(axis, extent), CRulerAxis::kLabelGap);
    // The texts are those of their values, but for one longer than the ruler and an end label
    // that has no room where it moves inward; the plain rebuild starts from the scale's interval.
    const std::vector<double> values = axis.GetMajorValues();
    const std::vector<std::wstring> labels = axis.GetMajorLabels();
    if (c.format == nullptr) {
      for (size_t i = 0; i < values.size(); ++i) {
        // An end label may be blank: a 60 px label for 0 moves inward to 0..60, while the one for
        // 20, centred at 80 px, begins at 50.
        const bool end = i == 0 || i + 1 == values.size();
        const std::wstring text = c.labelSize > c.pixels ? L"" : FormatTickLabel(values[i], c.step);
        EXPECT_TRUE(labels[i] == text || (end && labels[i].empty())) << i;
      }
    }
    axis.RebuildTicks();
    EXPECT_TRUE(axis.GetMajorLabels().empty());
    EXPECT_EQ(axis.GetLabelInterval(), scaleInterval);
  }
}

// Where the text of a label drawn in `box` lies along the axis, for a text `size` pixels long.
std::pair<int, int> TextSpanAlong(const CRulerAxis& axis, const CRulerAxis::LabelBox& box, int size)
{
  // The box is measured along the ruler, top to bottom or left to right. Alignment counts on
  // horizontal rulers only, so on a vertical one a label can move inward only by its box moving.
  const bool vertical = axis.IsVertical();
  const int low = vertical ? box.rect.top : box.rect.left;
  const int high = vertical ? box.rect.bottom : box.rect.right;
  if (vertical)
    return {(low + high - size) / 2, (low + high - size) / 2 + size};  // centred in its height
  if (box.align == CRulerAxis::kAlignLeft)
    return {low, low + size};
  if (box.align == CRulerAxis::kAlignRight)
    return {high - size, high};
  return {(low + high - size) / 2, (low + high - size) / 2 + size};
}

TEST(RulerAxis, EndLabelsLieWholeWithinTheRuler)
{
  // In the 401 px row the label of 0 moves to 0..60 and would run into that of 20 at 50..110; the
  // same happens at 100, so 4 of 6 labels keep a text. On the 40 px ruler the two 15 px labels
  // move to 0..15 and 25..40 and both fit.
  struct Case {
    const char* what;
    int position, pixels;
    double min, max;
    int width;  // pixels of every label along a horizontal axis (vertical: the text height)
    double interval;
    size_t shown;  // labels that keep a text
  } cases[] = {
      {"bottom: 0 and 100 move inward", kRulerBottom, 400, 0, 100, 40, 2, 6},
      {"top: 0 and 100 move inward", kRulerTop, 400, 0, 100, 40, 2, 6},
      {"moved inward, 0 and 100 would crowd 20 and 80: left out", kRulerBottom, 401, 0, 100.2, 60,
       2, 4},
      {"left: 100 and 0 move inward", kRulerLeft, 300, 0, 100, 15, 1, 11},
      {"right: 50 and -50 move inward", kRulerRight, 300, -50, 50, 15, 1, 11},
      {"left, 40 px: a tick at each end, both labels inward", kRulerLeft, 40, 0, 1, 15, 1, 2},
  };
  // Equals the width in the vertical rows, where that column holds the text height, so the two
  // sizes given to LabelBoxOf agree there.
  const int h = 15;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecordingAxis axis(c.position, c.pixels);
    ASSERT_TRUE(axis.SetRange(c.min, c.max));
    const CRulerAxis::LabelExtent extent = [&c](const std::wstring&) { return c.width; };
    axis.RebuildTicks(extent);
    const std::vector<stScreenPoint> ticks = axis.GetMajorTicks();
    const std::vector<std::wstring> labels = axis.GetMajorLabels();
    ASSERT_GE(ticks.size(), 2u);
    const stGraphRect& client = axis.GetAxisClient();
    const int low = axis.IsVertical() ? client.top : client.left;
    const int high = axis.IsVertical() ? client.bottom : client.right;
    size_t shown = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
      if (labels[i].empty())
        continue;
      ++shown;
      const int at = axis.IsVertical() ? ticks[i].y : ticks[i].x;
      const auto [from, to] = TextSpanAlong(axis, axis.LabelBoxOf(ticks[i], h, c.width), c.width);
      EXPECT_GE(from, low) << i;
      EXPECT_LE(to, high) << i;
      // A label away from the ends stays centred on its tick.
      if (at - c.width / 2 >= low && at + c.width - c.width / 2 <= high) {
        // One pixel of slack covers the halving of odd sizes, such as 15 / 2 = 7.
        EXPECT_LE(std::abs(from + c.width / 2 - at), 1) << i;
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_DOUBLE_EQ(axis.GetLabelInterval(), c.interval);
    EXPECT_GE(graphtest::LeastRoomBetweenLabels(axis, extent), CRulerAxis::kLabelGap);
  }
}

TEST(RulerAxis, AnAxisWithoutLengthGetsNoTicks)
{
  // With no pixels to spread the range over, all ticks would fall on one point.
  CRecordingAxis axis(kRulerBottom, 0);
  axis.SetRange(0, 100);
  axis.RebuildTicks();
  EXPECT_TRUE(axis.GetMinorTicks().empty());
  EXPECT_TRUE(axis.GetMajorTicks().empty());
}

TEST(RulerAxis, PanMovesTheRangeWithTheMouseAndStopsAtTheLimit)
{
  CRecordingAxis axis(kRulerBottom, 400);
  axis.SetRange(0, 100);
  // SetRange records notifications of its own; they are removed so that the search below sees
  // those of the drag.
  axis.codes.clear();
  const stScreenPoint inner{200, 10};
  ASSERT_EQ(axis.ZoneAt(inner), CRulerAxis::kZoneInner);
  axis.OnButtonDown(inner);
  axis.OnHover({240, 10}, true);  // 40 px right: the values move right, the range left by 10
  EXPECT_TRUE(axis.IsPanning());
  EXPECT_DOUBLE_EQ(axis.GetMin(), -10);
  EXPECT_DOUBLE_EQ(axis.GetMax(), 90);
  // The anchor follows the pointer during a pan, so each hover moves the range by the distance
  // since the previous one.
  EXPECT_EQ(axis.GetAnchor(), (stScreenPoint{240, 10}));
  EXPECT_NE(std::find(axis.codes.begin(), axis.codes.end(), CRulerAxis::kNotifyRangeChanged),
            axis.codes.end());
  // A pan that would move an end beyond 1,000,000 is refused.
  axis.SetRange(999950, 1000000);
  // The button is still down and the anchor still at x = 240. Moving 200 px left over a span of 50
  // on 400 px would raise both ends by 25, to a maximum of 1000025, so the range stays as it was.
  axis.OnHover({40, 10}, true);
  EXPECT_DOUBLE_EQ(axis.GetMax(), 1000000);
  // Vertical rulers: dragging down raises both ends.
  CRecordingAxis left(kRulerLeft, 400);
  left.SetRange(0, 100);
  left.OnButtonDown({40, 100});
  // 40 px down at 4 px a unit adds 10 to both ends, so the values move down with the pointer.
  left.OnHover({40, 140}, true);
  EXPECT_DOUBLE_EQ(left.GetMin(), 10);
  EXPECT_DOUBLE_EQ(left.GetMax(), 110);
}

TEST(RulerAxis, ZoomDragAnchorsOnTheFirstHoverAndRefusesTooNarrowSpans)
{
  CRecordingAxis axis(kRulerBottom, 400);
  axis.SetRange(0, 100);
  axis.codes.clear();
  const stScreenPoint outer{100, 30};
  ASSERT_EQ(axis.ZoneAt(outer), CRulerAxis::kZoneOuter);
  axis.OnButtonDown(outer);
  // The first hover starts the zoom and fixes its anchor without changing the range.
  axis.OnHover(outer, true);
  EXPECT_TRUE(axis.IsZoomDragging());
  EXPECT_EQ(axis.codes.back(), CRulerAxis::kNotifyZoomStart);
  EXPECT_DOUBLE_EQ(axis.GetMin(), 0);
  // 200 px right over a 400 px band: factor 0.5 around the value 25 at the anchor.
  axis.OnHover({300, 30}, true);
  // The anchor value keeps its place: 25 - 25 * 0.5 = 12.5 and 25 + 75 * 0.5 = 62.5.
  EXPECT_DOUBLE_EQ(axis.GetMin(), 12.5);
  EXPECT_DOUBLE_EQ(axis.GetMax(), 62.5);
  EXPECT_EQ(axis.GetAnchor(), outer);
  // Left zooms out.
  axis.OnHover({0, 30}, true);
  // The zoom is worked out from the range at the start of the drag, not from the last hover's
  // 12.5..62.5. 100 px left of the anchor gives the factor 1 + 100/400 = 1.25, a span of 125 with
  // a quarter of it below 25, so the minimum is -6.25.
  EXPECT_DOUBLE_EQ(axis.GetMin(), 25 - 100 * 1.25 / 4);
  // All the way right: the span would be 0 and is refused.
  const double before = axis.GetMax();
  // 400 px right of the anchor gives the factor 1 - 400/400 = 0.
  axis.OnHover({500, 30}, true);
  EXPECT_DOUBLE_EQ(axis.GetMax(), before);
  axis.OnButtonUp({500, 30});
  EXPECT_FALSE(axis.IsZoomDragging());
  EXPECT_FALSE(axis.IsButtonDown());
}

TEST(RulerAxis, ButtonUpNotifiesOnlyOnABottomRuler)
{
  for (int position : {kRulerLeft, kRulerTop, kRulerRight, kRulerBottom}) {
    SCOPED_TRACE(position);
    CRecordingAxis axis(position, 300);
    axis.OnButtonDown({5, 5});
    // Drops what the press sent, so the checks see the release alone.
    axis.codes.clear();
    axis.OnButtonUp({6, 7});
    const bool sent = std::find(axis.codes.begin(), axis.codes.end(),
                                CRulerAxis::kNotifyButtonUp) != axis.codes.end();
    EXPECT_EQ(sent, position == kRulerBottom);
    // Whatever the position, the end of the guide is the last notification of a release.
    EXPECT_EQ(axis.codes.back(), CRulerAxis::kNotifyGuideEnd);
  }
}

TEST(RulerAxis, LeavingTowardsThePanelKeepsTheDragForItsContinuation)
{
  CRecordingAxis axis(kRulerBottom, 400);
  axis.SetRange(0, 100);
  axis.OnButtonDown({200, 10});
  // x stays at 200, so this move pans by nothing and ContinueDrag below starts from 0..100.
  axis.OnMouseMove({200, -3}, true);  // up, out of the ruler onto the panel
  axis.codes.clear();
  axis.OnMouseLeave();
  EXPECT_EQ(axis.codes,
            (std::vector<int>{CRulerAxis::kNotifyLeave, CRulerAxis::kNotifyLeftToPanel}));
  EXPECT_TRUE(axis.IsButtonDown());
  axis.ContinueDrag({220, -3});  // the panel hands the drag back
  // 20 px right of the last point, at 4 px a unit, lowers the range by 5.
  EXPECT_DOUBLE_EQ(axis.GetMin(), -5);
  // Leaving away from the panel ends the drag.
  axis.OnMouseMove({200, 60}, true);
  axis.OnMouseLeave();
  EXPECT_FALSE(axis.IsButtonDown());
  EXPECT_EQ(axis.GetHoverZone(), CRulerAxis::kZoneNone);
}

TEST(RulerAxis, NotificationRecordCarriesIdRulerAndPoint)
{
  CRecordingAxis axis(kRulerLeft, 300);
  axis.OnButtonDown({10, 20});
  // CancelDrag takes no point, so the record's x and y are those of the press.
  axis.CancelDrag();
  ASSERT_FALSE(axis.records.empty());
  const CRulerAxis::stNotify& r = axis.records.back();
  EXPECT_EQ(r.code, CRulerAxis::kNotifyGuideEnd);
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.ruler, &axis);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_FALSE(axis.IsButtonDown());
}

}  // namespace
}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
