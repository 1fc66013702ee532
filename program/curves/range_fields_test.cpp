/*
 * Checks the range dialog's arithmetic in both directions: hours to fields and texts, and typed
 * texts back to hours. The cases centre on truncation, on where a minus sign may stand, and on
 * single-precision sums.
 */
#include "program/curves/range_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(RangeFields, HoursSplitIntoTruncatedFields)
{
  const HmsFields f = SplitHours(1.5);
  EXPECT_EQ(f.hours, 1);
  EXPECT_EQ(f.minutes, 30);
  EXPECT_EQ(f.seconds, 0);
  std::wstring h, m, s;
  HmsTexts(f, h, m, s);
  EXPECT_EQ(h, L"1");
  EXPECT_EQ(m, L"30");
  EXPECT_EQ(s, L"00");
  const HmsFields g = SplitHours(2.75 + 5.0 / 3600.0);
  EXPECT_EQ(g.minutes, 45);
  EXPECT_EQ(g.seconds, 5);
  // Too large for an int, so the field falls back to 0.
  EXPECT_EQ(SplitHours(1e20).hours, 0);
}

TEST(RangeFields, ANegativeTimeCarriesOneSignBeforeTheHoursAndReadsBack)
{
  struct Case {
    double hours;
    const wchar_t* h;
    const wchar_t* m;
    const wchar_t* s;
  };
  // The extra half second keeps the value away from a whole second, so a rounding error cannot
  // change the truncated 8.
  for (const Case& c : {Case{-(1 + 11 / 60.0 + 8.5 / 3600.0), L"-1", L"11", L"08"},
                        Case{-0.5, L"-0", L"30", L"00"}, Case{-25.25, L"-25", L"15", L"00"},
                        Case{0.5, L"0", L"30", L"00"}}) {
    std::wstring h, m, s;
    HmsTexts(SplitHours(c.hours), h, m, s);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(s, c.s);
    // Seconds are truncated: back within one second.
    EXPECT_NEAR(HmsTextsToHours(h, m, s), c.hours, 1 / 3600.0) << c.hours;
  }
  // A sign typed on every field still means one negative time; a sign on the minutes alone
  // subtracts them, as the sum always did.
  EXPECT_NEAR(HmsTextsToHours(L"-1", L"-30", L"-0"), -1.5, 1e-6);
  // The hour field has no sign, so the plain sum applies: 0 + -30 / 60.
  EXPECT_NEAR(HmsTextsToHours(L"0", L"-30", L"0"), -0.5, 1e-6);
}

TEST(RangeFields, FieldsSumInSinglePrecision)
{
  // Exact equality pins the float arithmetic; a sum in double would give about 2.2583333333.
  EXPECT_EQ(SumHms(2, 15, 30), 2.258333444595337);
  // 75 minutes are not capped at 59 but add 1.25 hours.
  EXPECT_EQ(SumHms(1, 75, 0), 2.25);
  EXPECT_EQ(SumHms(0, 0, 0), 0.0);
}

TEST(RangeFields, TypedTextsReadTheirLeadingNumber)
{
  EXPECT_EQ(LeadingNumber(L"12.5"), 12.5);
  EXPECT_EQ(LeadingNumber(L" -3abc"), -3.0);
  EXPECT_EQ(LeadingNumber(L"abc"), 0.0);
  EXPECT_EQ(LeadingNumber(L""), 0.0);
  // The first character outside ASCII ends the number.
  EXPECT_EQ(LeadingNumber(L"7\u4e2d"), 7.0);
  EXPECT_EQ(RangeText(2.256), L"2.26");
}

}  // namespace
