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
  EXPECT_EQ(SplitHours(1e20).hours, 0);
}

TEST(RangeFields, FieldsSumInSinglePrecision)
{
  EXPECT_EQ(SumHms(2, 15, 30), 2.258333444595337);
  EXPECT_EQ(SumHms(1, 75, 0), 2.25);
  EXPECT_EQ(SumHms(0, 0, 0), 0.0);
}

TEST(RangeFields, TypedTextsReadTheirLeadingNumber)
{
  EXPECT_EQ(LeadingNumber(L"12.5"), 12.5);
  EXPECT_EQ(LeadingNumber(L" -3abc"), -3.0);
  EXPECT_EQ(LeadingNumber(L"abc"), 0.0);
  EXPECT_EQ(LeadingNumber(L""), 0.0);
  EXPECT_EQ(LeadingNumber(L"7\u4e2d"), 7.0);
  EXPECT_EQ(RangeText(2.256), L"2.26");
}

}  // namespace
