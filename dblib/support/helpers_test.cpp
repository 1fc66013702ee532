/*
 * Checks the small helpers against tables of boundary values and against literal texts. The range
 * and level tests loop over cases and print the failing value, so a new case needs just one more
 * row. Expected times are computed with the C library in the local zone, which keeps the time test
 * independent of where it runs.
 */
#include "dblib/support/helpers.h"

#include <gtest/gtest.h>

#include <ctime>

// This target compiles narrow literals as code page 936, as the library's texts are.
namespace VYK90 {
namespace {

TEST(Helpers, RangeChecksLookAtTheLowByte)
{
  // Values such as 0x101 and 0x110 pass because their low bytes are 1 and 16. IsNonZero is the
  // exception: 0x80000000 has a zero low byte and still counts as non-zero. Type 133 (0x85) is
  // refused here although DevTypeName has a name for it.
  struct Case {
    bool (*check)(uint32_t);
    uint32_t value;
    bool ok;
  } cases[] = {
      {IsValidUnitId, 0, false},    {IsValidUnitId, 1, true},     {IsValidUnitId, 250, true},
      {IsValidUnitId, 251, false},  {IsValidUnitId, 0x101, true}, {IsValidChlId, 0, false},
      {IsValidChlId, 16, true},     {IsValidChlId, 17, false},    {IsValidChlId, 0x110, true},
      {IsValidMidType, 0, true},    {IsValidMidType, 129, true},  {IsValidMidType, 137, true},
      {IsValidMidType, 133, false}, {IsValidMidType, 136, false}, {IsValidMidType, 1, false},
      {IsValidMidType, 138, false}, {IsNonZero, 0, false},        {IsNonZero, 0x80000000u, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.check(c.value), c.ok) << c.value;
}

TEST(Helpers, CodeNames)
{
  // 0x88 and 0x8A are the holes between the named device codes, so they must reach the fallback
  // that prints the code.
  EXPECT_EQ(DevTypeName(0x88), "Invld(0x88)");
  EXPECT_EQ(DevTypeName(0x8A), "Invld(0x8A)");
  EXPECT_EQ(DevTypeName(0x100), "Invld");
  EXPECT_NE(DevTypeName(0x81), DevTypeName(0x81, 1));
  for (uint32_t code : {0x81u, 0x82u, 0x83u, 0x84u, 0x85u, 0x86u, 0x87u, 0x89u, 0x8Bu})
    EXPECT_EQ(DevTypeName(code).find("Invld"), std::string::npos) << code;
  // Kind 8 lies between the listed kinds 7 and 9 but has no entry of its own, so the fallback
  // caption and the eight-digit code are expected.
  EXPECT_EQ(QueryCndName(8), std::string("无效查询条件(0x00000008)"));
  EXPECT_EQ(QueryCndName(160), std::string("第六位图"));
  EXPECT_EQ(QueryCndName(1), std::string("通道行列号"));
}

TEST(Helpers, LevelCodesOfDeviceLogCodes)
{
  // The rows sit on the edges of the ranges and just outside them, so a bound moved by one makes a
  // row fail. The high codes are written unsigned and cast to the signed parameter in the loop.
  struct Case {
    uint32_t code;
    uint32_t level;
  } cases[] = {
      {3, 0},
      {4, 1},
      {8, 1},
      {9, 2},
      {10, 2},
      {11, 0},
      {19, 2},
      {23, 2},
      {24, 0},
      {0xFFF00001u, 80},
      {0xFFF0000Fu, 80},
      {0xFFF00010u, 0},
      {0xFFF00011u, 80},
      {0xFFF0003Au, 80},
      {0xFFF0003Bu, 0},
      {0xFFF0003Cu, 80},
      {0xFFF00041u, 80},
      {0xFFF00042u, 90},
      {0xFFF00043u, 0},
      {0xFFFF0001u, 90},
      {0xFFFF0012u, 90},
      {0xFFFF0013u, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyResultCode(static_cast<int32_t>(c.code)), c.level) << std::hex << c.code;
}

TEST(Helpers, TimeTexts)
{
  std::tm tm{};
  tm.tm_year = 120;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  const uint64_t seconds = static_cast<uint64_t>(std::mktime(&tm));
  // 6 milliseconds and 7 microseconds add 6 * 1000 + 7 = 6007.
  EXPECT_EQ(StrToTime("2020-01-02 03:04:05.6:7"), seconds * 1000000 + 6007);
  EXPECT_EQ(StrToTime("2020-01-02 03:04:05.6"), seconds * 1000000 + 6000);
  EXPECT_EQ(StrToTime("2020-01-02 03:04:05"), seconds * 1000000);  // a datetime column's text
  // Five numbers are read where at least six are needed.
  EXPECT_EQ(StrToTime("2020-01-02 03:04"), 0u);
  EXPECT_EQ(StrToTime(""), 0u);
  EXPECT_EQ(StrToTime("1899-01-02 03:04:05.6"), 0u);
  EXPECT_EQ(StrToTime("2020-00-02 03:04:05.6"), 0u);
}

TEST(Helpers, HexTexts)
{
  uint8_t out[4] = {};
  uint32_t count = 99;
  EXPECT_FALSE(HexToBytes("0A1", out, 4, count));  // odd length
  EXPECT_FALSE(HexToBytes("", out, 4, count));
  ASSERT_TRUE(HexToBytes("0aff", out, 4, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_FALSE(HexToBytes("0g", out, 4, count));  // not hexadecimal
  EXPECT_FALSE(HexToBytes("zz00", out, 4, count));
  EXPECT_FALSE(HexToBytes("0011223344", out, 4, count));  // five bytes into four
  // The call above failed for lack of room, yet count holds the five bytes the text needs.
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(RegexMatch("a+b", "aab"));
  // The trailing 'c' shows that the whole text has to match, not just a part of it.
  EXPECT_FALSE(RegexMatch("a+b", "aabc"));
  EXPECT_FALSE(RegexMatch("(", "("));
  int32_t v = -5;
  EXPECT_EQ(FormatIntCStr(&v), "-5");
}

}  // namespace
}  // namespace VYK90
