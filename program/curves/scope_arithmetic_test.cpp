#include "program/curves/scope_arithmetic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Rect;
using scope::CycleRange;

// A client of 500 pixels: the scale is 476 wide from x 12.
constexpr Rect kClient{0, 0, 500, 30};
const Rect kBar = scope::BarRect(kClient, 0);

TEST(ScopeArithmetic, LayoutOfButtonsAndScale)
{
  EXPECT_EQ(kBar, (Rect{12, 0, 488, 30}));
  EXPECT_EQ(scope::BarRect(kClient, scope::kBarBottomGap), (Rect{12, 0, 488, 25}));
  EXPECT_EQ(scope::LeftButtonRect(), (Rect{0, 0, 12, 25}));
  EXPECT_EQ(scope::RightButtonRect(kClient), (Rect{488, 0, 500, 25}));
}

TEST(ScopeArithmetic, ScaleStepsAndWindowPixels)
{
  struct Case {
    int count;
    double tickPixels;
    int power;
  } cases[] = {{10, 47.6, 0}, {1000, 7.616, 4}, {119, 4.0, 0}, {120, 476.0 / 120 * 2, 1}};
  for (const Case& c : cases) {
    const scope::ScaleStep s = scope::ComputeScale(476, c.count);
    EXPECT_DOUBLE_EQ(s.tickPixels, c.tickPixels) << c.count;
    EXPECT_EQ(s.tickPower, c.power) << c.count;
    EXPECT_DOUBLE_EQ(s.cyclePixels, 476.0 / c.count) << c.count;
  }
  // Cycles 3 to 7 of 10: pixels 95 to 333 from the scale's left edge.
  const Rect w = scope::WindowRect(kBar, scope::ComputeScale(476, 10), 3, 5);
  EXPECT_EQ(w.left - kBar.left, 95);
  EXPECT_EQ(w.right - kBar.left, 333);
  EXPECT_EQ(w.top, kBar.top);
  EXPECT_EQ(w.bottom, kBar.bottom);
}

// A window narrower than a pixel would leave the scale without any: it keeps a few pixels, on
// the scale.
TEST(ScopeArithmetic, AWindowOfOneCycleAmongThousandsStaysVisible)
{
  const scope::ScaleStep s = scope::ComputeScale(476, 2000);
  for (int first : {1, 1000, 2000}) {
    const Rect w = scope::WindowRect(kBar, s, first, 1);
    EXPECT_EQ(w.Width(), 4) << first;
    EXPECT_GE(w.left, kBar.left) << first;
    EXPECT_LE(w.right, kBar.right) << first;
  }
  EXPECT_EQ(scope::WindowRect(kBar, s, 1000, 1).left, 12 + 238);
  EXPECT_EQ(scope::WindowRect(kBar, s, 2000, 1).right, kBar.right);
}

TEST(ScopeArithmetic, TicksAndLabels)
{
  // 10 cycles: a tick at every cycle but the first position, labels 1 and 5.
  std::vector<scope::Tick> ticks = scope::Ticks(kBar, scope::ComputeScale(476, 10), 10);
  ASSERT_EQ(ticks.size(), 9u);
  EXPECT_EQ(ticks[0].x, 12 + 47);
  EXPECT_EQ(ticks[0].label, 1);
  EXPECT_EQ(ticks[0].height, scope::kLongTick);
  EXPECT_EQ(ticks[1].label, std::nullopt);
  EXPECT_EQ(ticks[1].height, scope::kShortTick);
  EXPECT_EQ(ticks[4].label, 5);

  // 1000 cycles: a tick every 16 cycles, 62 ticks, labels 16, 80, 160, ..., 960.
  ticks = scope::Ticks(kBar, scope::ComputeScale(476, 1000), 1000);
  ASSERT_EQ(ticks.size(), 62u);
  std::vector<int> labels;
  for (const scope::Tick& t : ticks)
    if (t.label)
      labels.push_back(*t.label);
  std::vector<int> expected{16};
  for (int i = 5; i < 63; i += 5)
    expected.push_back(i * 16);
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(labels.back(), 960);
  EXPECT_EQ(ticks[4].x, static_cast<int>(12 + 5 * 7.616));
}

TEST(ScopeArithmetic, LabelsOfManyCyclesKeepApart)
{
  // Labels 7 pixels a digit, as the bar's Arial of height 14 draws them.
  const auto width = [](int label) { return 7 * static_cast<int>(std::to_string(label).size()); };
  const auto kept = [](const std::vector<scope::Tick>& ticks) {
    std::vector<const scope::Tick*> out;
    for (const scope::Tick& t : ticks)
      if (t.label)
        out.push_back(&t);
    return out;
  };
  struct Case {
    int barWidth;
    int count;
  } cases[] = {{476, 10}, {476, 1000}, {1560, 3000}, {1560, 150}, {900, 99999}};
  for (const Case& c : cases) {
    const Rect bar{12, 0, 12 + c.barWidth, 30};
    const std::vector<scope::Tick> all = scope::Ticks(bar, scope::ComputeScale(c.barWidth, c.count),
                                                      c.count);
    std::vector<scope::Tick> ticks = all;
    scope::DropCrowdedLabels(ticks, width);
    ASSERT_EQ(ticks.size(), all.size());
    const std::vector<const scope::Tick*> labels = kept(ticks);
    ASSERT_FALSE(labels.empty()) << c.count;
    EXPECT_EQ(labels.front()->label, kept(all).front()->label) << c.count;
    for (size_t i = 1; i < labels.size(); ++i) {
      const int end = labels[i - 1]->x - scope::kLabelOffsetX + width(*labels[i - 1]->label);
      EXPECT_GE(labels[i]->x - scope::kLabelOffsetX - end, scope::kScaleLabelGap)
          << c.count << " cycles: " << *labels[i - 1]->label << " and " << *labels[i]->label;
    }
    // Every tick keeps its place and length; a label that stays keeps its text.
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].x, all[i].x);
      EXPECT_EQ(ticks[i].height, all[i].height);
      if (ticks[i].label) {
        EXPECT_EQ(ticks[i].label, all[i].label);
      }
    }
  }
  // Where the labels have room, all stay: 16, 80, 160, ..., 960 on 476 pixels.
  std::vector<scope::Tick> ticks = scope::Ticks(kBar, scope::ComputeScale(476, 1000), 1000);
  scope::DropCrowdedLabels(ticks, width);
  EXPECT_EQ(kept(ticks).size(), 13u);
}

TEST(ScopeArithmetic, DragsInsideAndPastEitherEnd)
{
  const CycleRange range{10, 3, 5};
  const scope::ScaleStep s = scope::ComputeScale(476, 10);
  const Rect w = scope::WindowRect(kBar, s, 3, 5);  // 107 .. 345
  struct Case {
    int dx;
    int left;
    int shift;
    int firstAfter;
  } cases[] = {
      {0, 107, 0, 3},     // a press without a move changes nothing
      {47, 154, 0, 3},    // less than one cycle (47.6 pixels)
      {48, 155, 1, 4},    // one cycle on
      {-50, 57, -1, 2},   // one cycle back, truncated toward zero
      {-95, 12, -2, 1},   // exactly at the left end
      {-400, 12, -2, 1},  // past the left end: cycle 1
      {143, 250, 3, 6},   // exactly at the right end: the last position
      {900, 250, 3, 6},   // past the right end
  };
  for (const Case& c : cases) {
    const scope::DragResult r = scope::DragWindow(kBar, w, w.left, c.dx, s, range);
    EXPECT_EQ(r.window.left, c.left) << c.dx;
    EXPECT_EQ(r.window.Width(), w.Width()) << c.dx;
    EXPECT_EQ(r.shift, c.shift) << c.dx;
    EXPECT_EQ(scope::ApplyShift(range, r.shift).first, c.firstAfter) << c.dx;
  }
}

// With more cycles than pixels a window that is not at either end can still touch one, by
// rounding: only a move toward that end takes the range there.
TEST(ScopeArithmetic, AWindowTouchingAnEndMovesOnlyWhenDraggedTowardIt)
{
  const scope::ScaleStep s = scope::ComputeScale(476, 1000);
  struct Case {
    int first;
    int dx;
    int shift;
  } cases[] = {
      {2, 0, 0},      // cycle 2 starts on the scale's left pixel: a move without dx stays
      {2, -3, -1},    // toward the left end: cycle 1
      {2, 3, 6},      // away from it: three pixels of 0.476
      {980, 0, 0},    // cycle 999 ends on the scale's right pixel
      {980, 2, 1},    // toward the right end: the last position, 981
      {980, -3, -6},  // away from it
  };
  for (const Case& c : cases) {
    const CycleRange range{1000, c.first, 20};
    const Rect w = scope::WindowRect(kBar, s, c.first, 20);
    ASSERT_TRUE(w.left == kBar.left || w.right == kBar.right) << c.first;
    const scope::DragResult r = scope::DragWindow(kBar, w, w.left, c.dx, s, range);
    EXPECT_EQ(r.shift, c.shift) << c.first << " " << c.dx;
  }
}

TEST(ScopeArithmetic, EndButtonsClampAndAnnounce)
{
  EXPECT_EQ(scope::StepLeft({10, 1, 5}).first, 1);
  EXPECT_EQ(scope::StepLeft({10, 4, 5}).first, 3);
  EXPECT_EQ(scope::StepRight({10, 6, 5}).first, 6);
  EXPECT_EQ(scope::StepRight({10, 5, 5}).first, 6);
  EXPECT_EQ(scope::ApplyShift({10, 5, 5}, 40).first, 6);
  EXPECT_EQ(scope::ApplyShift({10, 5, 5}, -40).first, 1);

  struct Case {
    CycleRange range;
    int statistics;
    std::optional<std::pair<int, int>> sent;
  } cases[] = {
      {{10, 3, 5}, 10, std::pair{2, 6}},  {{10, 1, 10}, 10, std::pair{0, 9}},
      {{10, 1, 12}, 10, std::pair{0, 9}},  // the shown count is cut to the statistics
      {{0, 1, 1}, 0, std::nullopt},        // an empty test sends nothing
      {{5, 1, 0}, 5, std::nullopt},        // nor does a range of no cycles
  };
  for (const Case& c : cases) {
    const auto a = scope::Announce(c.range, c.statistics);
    ASSERT_EQ(a.has_value(), c.sent.has_value()) << c.range.show;
    if (a) {
      EXPECT_EQ(a->first, c.sent->first);
      EXPECT_EQ(a->last, c.sent->second);
    }
  }
}

TEST(ScopeArithmetic, DialogFieldsAndRange)
{
  EXPECT_EQ(scope::ParseCycleField(L""), 0);
  EXPECT_EQ(scope::ParseCycleField(L"012"), 12);
  EXPECT_EQ(scope::ParseCycleField(L"2147483647"), 2147483647);
  // A number past every test's cycles is still a number: it reads as the largest one, which the
  // range then clamps to the test's last cycle.
  EXPECT_EQ(scope::ParseCycleField(L"2147483648"), 2147483647);
  EXPECT_EQ(scope::ParseCycleField(L"000000000000000000000000000000000000000012"), 12);
  EXPECT_EQ(scope::ParseCycleField(std::wstring(5000, L'9')), 2147483647);
  for (const wchar_t* bad : {L"-1", L"+3", L"1 2", L"1a", L"1.5", L"99999999999x", L"１"})
    EXPECT_EQ(scope::ParseCycleField(bad), std::nullopt) << bad;

  struct Case {
    int from, to, count, first, show;
  } cases[] = {
      {12, 5, 20, 5, 8},   // swapped: 5 .. 12
      {0, 0, 20, 1, 1},    // cycle 1 alone
      {3, 99, 20, 3, 18},  // clamped to the last cycle
      {99, 98, 20, 20, 1},
  };
  for (const Case& c : cases) {
    const auto r = scope::DialogRange(c.from, c.to, c.count);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, c.first) << c.from << " " << c.to;
    EXPECT_EQ(r->show, c.show) << c.from << " " << c.to;
  }
  EXPECT_EQ(scope::DialogRange(1, 2, 0), std::nullopt);
}

}  // namespace
