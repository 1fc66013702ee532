#include "program/curves/graph_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/base/codepage.h"
#include "program/data/value_formatters.h"
#include "toolkit/graph/graph_test_fixture.h"

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;

TEST(FloatLabel, DecimalsFollowTheTickStepAndScale)
{
  struct Case {
    double step;
    double scale;
    double value;
    const wchar_t* text;
  } cases[] = {
      {0.001, 1.0, 2.5, L"2.500"},  // three decimals (0.001 x 1e6 lies just below 1,000)
      {0.000001, 1.0, 0.0000025, L"0.000003"},
      {0.01, 1.0, 2.5, L"2.50"},
      {1.0, 1.0, 2.5, L"2"},  // no decimals (rounded as printf rounds)
      {10.0, 1.0, 37.0, L"37"},
      {100.0, 1.0, 300.0, L"300"},
      {1000.0, 1.0, 25000.0, L"25K"},
      {100000.0, 1.0, 2500000.0, L"2500K"},
      {1000000.0, 1.0, 2500000.0, L"2.5M"},
      {1e7, 1.0, 0.0, L"0.0M"},     // millions keep a zero as it is
      {0.001, 1000.0, 2.5, L"2"},   // scale 1,000 and step 0.001: "%0.0f"
      {1.0, 3.0, 2.5, L"2.500"},    // a key off the ladder: three decimals
      {1.0, 1.0, 0.0000009, L"0"},  // |v| < 1e-6
      {0.000001, 1.0, -0.0000005, L"0"},
      {1.0, -1.0, 2.5, L"2.500"},  // a negative key reads as off the ladder
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloatLabel(c.value, FloatLabelKey(c.step, c.scale)), c.text)
        << "step " << c.step << " scale " << c.scale << " value " << c.value;
}

TEST(FloatLabel, KeyIsRoundedSoNoPowerOfTenIsMissed)
{
  for (double step = 0.000001; step < 1e12; step *= 10.0) {
    const uint64_t key = FloatLabelKey(step, 1.0);
    const double expected = step * 1e6;
    EXPECT_NEAR(static_cast<double>(key), expected, expected * 1e-9) << step;
  }
  EXPECT_EQ(FloatLabelKey(1e300, 1.0), kMillionsKey);
}

TEST(LabelThinning, BottomRulerShowsOnlyTheLabelsOnARoundThinnedStepUnlessFlagged)
{
  const NS_ZEQ::NS_ZEQ_GRAPH::StepLadder decimal = NS_ZEQ::NS_ZEQ_GRAPH::DecimalStepLadder(1e-9);
  // A label step of 0.02 thinned to every 3rd: the round step 0.1, not 0.06 from the first.
  EXPECT_TRUE(ShowsThinnedLabel(kRulerBottom, 0, 0.0, 0.02, 3, decimal.labels));
  EXPECT_FALSE(ShowsThinnedLabel(kRulerBottom, 0, 0.06, 0.02, 3, decimal.labels));
  EXPECT_TRUE(ShowsThinnedLabel(kRulerBottom, 0, 0.1, 0.02, 3, decimal.labels));
  EXPECT_TRUE(ShowsThinnedLabel(kRulerBottom, 0, 0.3 - 1e-15, 0.02, 3, decimal.labels));
  EXPECT_FALSE(ShowsThinnedLabel(kRulerBottom, 0, 0.12, 0.02, 3, decimal.labels));
  // Every label with the flag set, and on other rulers.
  EXPECT_TRUE(ShowsThinnedLabel(kRulerBottom, 1, 0.06, 0.02, 3, decimal.labels));
  EXPECT_TRUE(ShowsThinnedLabel(kRulerLeft, 0, 0.06, 0.02, 3, decimal.labels));
  EXPECT_EQ(TimeLabelEvery(1), 2);
  EXPECT_EQ(TimeLabelEvery(2), 2);
  EXPECT_EQ(TimeLabelEvery(0), 3);
  EXPECT_EQ(TimeLabelEvery(4), 3);
}

// The labels a ruler of [0, 100] over 600 pixels gets in one drawing, through the ruler's own
// label path, for the ticks 10, 20 ... 10 x count.
std::vector<std::wstring> DrawLabels(NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis& axis, int count)
{
  axis.RebuildTicks();
  std::vector<std::wstring> labels;
  for (int i = 0; i < count; ++i)
    labels.push_back(axis.LabelOf(10.0 * (i + 1)));
  return labels;
}

TEST(LabelThinning, RulersThinThroughTheirFormats)
{
  auto bottom = graphtest::MakeAxis(kRulerBottom, 600, 0, 100);
  auto left = graphtest::MakeAxis(kRulerLeft, 600, 0, 100);
  CJqGraphFormatFloat number;
  bottom->SetFormatter(&number);
  left->SetFormatter(&number);
  // Labels every 5 thinned to every 3rd: on the round step 20, not every 15 from the first.
  ASSERT_DOUBLE_EQ(bottom->GetTickStep() * bottom->GetLabelInterval(), 5.0);
  const std::vector<std::wstring> x = DrawLabels(*bottom, 6);
  EXPECT_EQ(x, (std::vector<std::wstring>{L"", L"20", L"", L"40", L"", L"60"}));
  for (const std::wstring& label : DrawLabels(*left, 6))
    EXPECT_FALSE(label.empty());

  int32_t timeType = 2;  // hours: labels every 5 h thinned to every 2nd, 10 h
  CJqGrpahFormatTime time;
  time.SetTimeTypeSource(&timeType);
  bottom->SetFormatter(&time);
  ASSERT_DOUBLE_EQ(bottom->GetTickStep() * bottom->GetLabelInterval(), 5.0);
  bottom->RebuildTicks();
  EXPECT_TRUE(bottom->LabelOf(5.0).empty());
  EXPECT_TRUE(bottom->LabelOf(15.0).empty());
  for (const std::wstring& label : DrawLabels(*bottom, 4))
    EXPECT_FALSE(label.empty());
  timeType = 0;  // h:m:s:ms: round times, the labels every 6 h thinned to every 24 h
  bottom->SetFormatter(&number);
  bottom->SetFormatter(&time);
  ASSERT_DOUBLE_EQ(bottom->GetTickStep() * bottom->GetLabelInterval(), 6.0);
  bottom->RebuildTicks();
  EXPECT_TRUE(bottom->LabelOf(18.0).empty());
  EXPECT_EQ(bottom->LabelOf(48.0), L"48:00:00:000");
}

// The ruler's ladder over a table of spans: the first labelled tick is a round value, the labels
// step by round values, and short spans get steps of their own size. Labels at 8 px a character
// on a ruler below a plot of 800 px, starting a little past a round value.
TEST(RulerLadder, SpansGetRoundTicksAndLabels)
{
  constexpr double kS = 1.0 / 3600.0;
  constexpr double kMin = 1.0 / 60.0;
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent extent = [](const std::wstring& text) {
    return 8 * static_cast<int>(text.size());
  };
  struct Case {
    int32_t timeType;  // -1: a number ruler
    double from, span;
    double tickStep;
    std::vector<std::wstring> labels;  // the labels shown, in order
  };
  const Case cases[] = {
      // h:m:s:ms: seconds, minutes, hours and days, never 0:02:24 or 10, 25, 40 h.
      {0,
       0.0,
       1 * kS,
       50 * kS / 1000.0,
       {L"0", L"0:00:00:200", L"0:00:00:400", L"0:00:00:600", L"0:00:00:800", L"0:00:01:000"}},
      {0,
       0.0,
       10 * kS,
       0.5 * kS,
       {L"0", L"0:00:02:000", L"0:00:04:000", L"0:00:06:000", L"0:00:08:000", L"0:00:10:000"}},
      {0,
       0.0,
       1 * kMin,
       2 * kS,
       {L"0", L"0:00:10:000", L"0:00:20:000", L"0:00:30:000", L"0:00:40:000", L"0:00:50:000"}},
      {0, 0.0, 0.3, 1 * kMin, {L"0", L"0:05:00:000", L"0:10:00:000", L"0:15:00:000"}},
      {0,
       0.0,
       7.0,
       15 * kMin,
       {L"0", L"1:00:00:000", L"2:00:00:000", L"3:00:00:000", L"4:00:00:000", L"5:00:00:000",
        L"6:00:00:000"}},
      {0,
       0.0,
       100.0,
       3.0,
       {L"0", L"24:00:00:000", L"48:00:00:000", L"72:00:00:000", L"96:00:00:000"}},
      {0,
       3.7,
       1.0,
       2 * kMin,
       {L"3:50:00:000", L"4:00:00:000", L"4:10:00:000", L"4:20:00:000", L"4:30:00:000",
        L"4:40:00:000"}},
      // Hours as decimals: round hours.
      {2,
       0.0,
       100.0,
       1.0,
       {L"0", L"10.0", L"20.0", L"30.0", L"40.0", L"50.0", L"60.0", L"70.0", L"80.0", L"90.0",
        L"100.0"}},
      // Numbers: round values from a round start, down to a span of a millionth.
      {-1, 0.013, 0.5, 0.01, {L"0.10", L"0.20", L"0.30", L"0.40", L"0.50"}},
      {-1, 3.0, 37.0, 1.0, {L"10", L"20", L"30", L"40"}},
      {-1,
       99.9,
       0.000001,
       0.00000001,
       {L"99.90000020", L"99.90000040", L"99.90000060", L"99.90000080", L"99.90000100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "time type " << c.timeType << ", from " << c.from << ", span " << c.span);
    auto bottom = graphtest::MakeAxis(kRulerBottom, 800, c.from, c.from + c.span);
    int32_t timeType = c.timeType;
    CJqGrpahFormatTime time;
    time.SetTimeTypeSource(&timeType);
    CJqGraphFormatFloat number;
    if (c.timeType >= 0)
      bottom->SetFormatter(&time);
    else
      bottom->SetFormatter(&number);
    bottom->RebuildTicks(extent);
    EXPECT_NEAR(bottom->GetTickStep(), c.tickStep, c.tickStep * 1e-9);
    std::vector<std::wstring> shown;
    for (const std::wstring& label : bottom->GetMajorLabels())
      if (!label.empty())
        shown.push_back(label);
    EXPECT_EQ(shown, c.labels);
    EXPECT_GE(graphtest::LeastRoomBetweenLabels(*bottom, extent),
              NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::kLabelGap);
  }
}

// A vertical ruler's labels fit across it: on a tiny span around 99.9 the tick step grows until
// its labels are narrow enough, never a clipped "99.90000(".
TEST(RulerLadder, VerticalLabelsFitAcrossTheRuler)
{
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent height = [](const std::wstring&) {
    return 14;
  };
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent width = [](const std::wstring& text) {
    return 8 * static_cast<int>(text.size());
  };
  for (double span : {0.00001, 0.0001, 0.01, 1.0, 37.0}) {
    SCOPED_TRACE(span);
    auto left = graphtest::MakeAxis(kRulerLeft, 400, 99.9 - span / 2, 99.9 + span / 2);
    CJqGraphFormatFloat number;
    left->SetFormatter(&number);
    left->RebuildTicks(height, width);
    const std::vector<std::wstring> labels = left->GetMajorLabels();
    size_t shown = 0;
    for (const std::wstring& label : labels) {
      if (label.empty())
        continue;
      ++shown;
      EXPECT_LE(width(label), left->LabelRoomAcross()) << platform::ShownText(label);
    }
    EXPECT_GE(shown, 1u);
  }
}

TEST(TimeLabel, TheZeroAndTheHoverTextAreNeverThinned)
{
  auto bottom = graphtest::MakeAxis(kRulerBottom, 600, 0, 100);
  int32_t timeType = 2;
  CJqGrpahFormatTime time;
  time.SetTimeTypeSource(&timeType);
  std::wstring out;
  EXPECT_EQ(time.FormatLabel(out, 0.0, 0, *bottom), L"0");
  time.Format(out, -0.5, *bottom);
  EXPECT_EQ(out, L"0");
  // The hover read-out calls Format: a text for every value, unscaled.
  time.m_dScale = 1000.0;
  for (double v : {0.25, 1.5, 2.0, 100.0}) {
    time.Format(out, v, *bottom);
    std::wstring direct;
    FormatTimeByType(direct, timeType, HoursToMicroseconds(v), 0);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out, direct) << v;
  }
  CJqGraphFormatFloat number;
  number.m_dScale = 1000.0;
  number.Format(out, 2.5, *bottom);
  EXPECT_EQ(out, FormatFloatLabel(2.5, FloatLabelKey(bottom->GetTickStep(), 1000.0)));
}

TEST(TimeLabel, TheZeroTickReadsZeroFromEitherSide)
{
  struct Case {
    double value, step;
    bool zero;
  } cases[] = {
      {0.0, 0.1, true},     {-1.1e-16, 0.1, true}, {4e-19, 0.1, true},     {-0.049, 0.1, true},
      {-0.051, 0.1, false}, {-0.5, 1.0, false},    {0.00004, 1e-5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsZeroTick(c.value, c.step), c.zero) << c.value << " at step " << c.step;

  // 820 px over [-0.0035, 1.9965] hours: a label every 5 minutes, the first at (or a hair off) 0.
  auto bottom = graphtest::MakeAxis(kRulerBottom, 820, -0.0035, 1.9965);
  int32_t timeType = 0;
  CJqGrpahFormatTime time;
  time.SetTimeTypeSource(&timeType);
  bottom->SetFormatter(&time);
  bottom->RebuildTicks();
  ASSERT_DOUBLE_EQ(bottom->GetTickStep() * bottom->GetLabelInterval(), 5.0 / 60.0);
  const double first = bottom->GetMajorValues().front();
  ASSERT_NEAR(first, 0.0, 1e-12);
  EXPECT_EQ(bottom->LabelOf(first), L"0");
  // Below zero the ticks are thinned as above it (to every third, a quarter of an hour): the
  // tick 5 minutes before the start, which the fit's margin reaches, gets no "-0" beside the "0".
  EXPECT_EQ(bottom->LabelOf(-5.0 / 60.0), L"");
  EXPECT_EQ(bottom->LabelOf(-10.0 / 60.0), L"");
  EXPECT_EQ(bottom->LabelOf(-0.25), L"-0");
  EXPECT_EQ(bottom->LabelOf(0.25), L"0:15:00:000");
}

TEST(TimeLabel, DecimalTypesWriteAsManyDecimalsAsTheTickStepNeeds)
{
  struct Case {
    int timeType;
    double stepHours;
    int decimals;
    double hours;  // a tick's value
    const wchar_t* label;
  } cases[] = {
      // 0.0004 h is 1.44 s: 1/60,000 of a day, 0.024 minutes.
      {2, 0.0001, 4, 0.0004, L"0.0004"},
      {1, 0.0001, 6, 0.0004, L"0.000017"},
      {3, 0.0001, 3, 0.0004, L"0.024"},
      {4, 0.0001, 2, 0.0004, L"1.44"},
      // Coarse steps keep the type's own decimals.
      {2, 1.0, 1, 2.5, L"2.5"},
      {2, 0.1, 1, 2.5, L"2.5"},
      {1, 10.0, 3, 36.0, L"1.500"},
      {4, 0.000001, 3, 0.000005, L"0.018"},
      // The finest tick step the ruler takes, in days.
      {1, 0.000001, 8, 0.000005, L"0.00000021"},
      // The other types do not depend on the step.
      {0, 0.0001, -1, 0.0004, L"0:00:01:440"},
      {6, 0.0001, -1, 0.0004, L"1440000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time type " << c.timeType << ", step " << c.stepHours);
    EXPECT_EQ(TimeLabelDecimals(c.timeType, c.stepHours), c.decimals);
    // A ruler of that tick step: 470 px over 47 steps.
    auto bottom = graphtest::MakeAxis(kRulerBottom, 470, 0, 47 * c.stepHours);
    ASSERT_DOUBLE_EQ(bottom->GetTickStep(), c.stepHours);
    int32_t timeType = c.timeType;
    CJqGrpahFormatTime time;
    time.SetTimeTypeSource(&timeType);
    std::wstring out;
    time.Format(out, c.hours, *bottom);
    EXPECT_EQ(out, c.label);
  }
}

// The labels of a time ruler below a plot, at 8 px a character, over spans from half a second to
// days, each starting a little below 0: they keep apart, each says its tick's time, and no two
// neighbours read alike.
TEST(TimeLabel, LabelsOfEverySpanKeepApartAndTellTheirTime)
{
  constexpr double kSecond = 1.0 / 3600.0;
  const double spans[] = {0.5 * kSecond, kSecond, 2 * kSecond, 10 * kSecond, 60 * kSecond,
                          600 * kSecond, 1.0,     7.0,         100.0};
  const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::LabelExtent extent = [](const std::wstring& text) {
    return 8 * static_cast<int>(text.size());
  };
  for (int32_t timeType : {0, 1, 2, 3, 4}) {
    for (int pixels : {300, 600, 1000}) {
      for (double span : spans) {
        SCOPED_TRACE(testing::Message()
                     << "time type " << timeType << ", " << pixels << " px, span " << span << " h");
        auto bottom = graphtest::MakeAxis(kRulerBottom, pixels, -0.0017 * span, 0.9983 * span);
        CJqGrpahFormatTime time;
        time.SetTimeTypeSource(&timeType);
        bottom->SetFormatter(&time);
        bottom->RebuildTicks(extent);
        EXPECT_GE(graphtest::LeastRoomBetweenLabels(*bottom, extent),
                  NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::kLabelGap);
        const std::vector<double> values = bottom->GetMajorValues();
        const std::vector<std::wstring> labels = bottom->GetMajorLabels();
        ASSERT_EQ(labels.size(), values.size());
        for (size_t i = 0; i < labels.size(); ++i) {
          // An end label without room where it moves inside the ruler is left out.
          if (labels[i].empty() && (i == 0 || i + 1 == labels.size()))
            continue;
          std::wstring told;
          if (IsZeroTick(values[i], bottom->GetTickStep()))
            told = L"0";
          else if (!labels[i].empty())
            time.Format(told, values[i], *bottom);
          EXPECT_EQ(labels[i], told) << values[i];
        }
        std::vector<std::wstring> shown;
        for (const std::wstring& label : labels)
          if (!label.empty())
            shown.push_back(label);
        EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
      }
    }
  }
}

TEST(TimeLabel, HoursToMicrosecondsClampsAtBothEnds)
{
  EXPECT_EQ(HoursToMicroseconds(1.5), 5400000000ULL);
  // A tick the ruler's steps reach a hair below the hour still reads the hour.
  EXPECT_EQ(HoursToMicroseconds(8.0 - 1e-12), 28800000000ULL);
  EXPECT_EQ(HoursToMicroseconds(-1.0), 0ULL);
  EXPECT_EQ(HoursToMicroseconds(1e30), UINT64_MAX);
}

}  // namespace
