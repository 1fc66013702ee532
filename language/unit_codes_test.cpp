// Tests of unit codes, scaling and value display. Compiled with -fexec-charset=GBK: the unit
// texts "μ", "Ω", "℃", "℉" and "→" below are the code page 936 bytes the functions use.
#include "language/unit_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "language/multi_lang.h"

namespace {

struct UnitCodeText {
  uint32_t code;
  const char* text;
};

// Every code that has a text.
const UnitCodeText kNames[] = {
    {0x100, "V"},
    {0x101, "mV"},
    {0x200, "mA"},
    {0x201, "A"},
    {0x202, "μA"},
    {0x300, "μs"},
    {0x301, "ms"},
    {0x302, "s"},
    {0x303, "M:S"},
    {0x304, "H:M:S"},
    {0x305, "H:M:S.mS"},
    {0x306, "H:M:S.mS.μs"},
    {0x307, "Y-M-D"},
    {0x308, "Y-M-D H:M:S"},
    {0x309, "Y-M-D H:M:S.mS"},
    {0x30A, "Y-M-D H:M:S.mS.μs"},
    {0x30E, "D H:M:S.mS"},
    {0x30F, "M"},
    {0x310, "H"},
    {0x400, "℃"},
    {0x401, "℉"},
    {0x500, "mAS"},
    {0x501, "mAh"},
    {0x502, "Ah"},
    {0x600, "mWS"},
    {0x601, "mWh"},
    {0x602, "Wh"},
    {0x700, "mΩ"},
    {0x701, "Ω"},
    {0x800, "mW"},
    {0x801, "W"},
    {1, "V"},
    {2, "mA"},
    {3, "μs"},
    {4, "℃"},
    {5, "mAS"},
    {6, "mWS"},
    {7, "mΩ"},
    {8, "mW"},
    {9, "V"},
    {11, "C"},
    {12, "C"},
    {17, ""},
    {18, "HEX"},
    {19, "Min"},
    {20, "OK/NO"},
    {21, "K"},
    {22, "%"},
    {23, "Integer"},
    {24, "Data"},
    {25, "→"},
    {32, "string[<=16]"},
    {33, "string[<=32]"},
    {34, "string[<=64]"},
};

TEST(UnitCodesTest, DataFormatNamesOfEveryCode)
{
  for (const UnitCodeText& c : kNames)
    EXPECT_EQ(DataFormatNames(c.code), c.text) << std::hex << c.code;

  // The named units are fixed texts and were checked without choosing a language; the invalid-unit
  // text comes from the language tables, so Chinese must be current from here on.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  // 0x30B to 0x30D can be formatted as times and 16 has a scale, yet none of them has a name.
  // 0x10100 shows that the full 32 bits are compared, not just the low 16 that would spell 0x100.
  for (uint32_t code : {0u, 10u, 13u, 16u, 26u, 35u, 0x102u, 0x30Bu, 0x30Cu, 0x30Du, 0x311u, 0x402u,
                        0x900u, 0x10100u, 0xFFFFFFFFu}) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "(0x%08X)", code);
    EXPECT_EQ(DataFormatNames(code), std::string("无效单位类型") + hex) << std::hex << code;
  }
  EXPECT_EQ(DataFormatNames(0x30B), "无效单位类型(0x0000030B)");
}

TEST(UnitCodesTest, TextsAreCodePage936)
{
  // The literal is split because a hex escape takes in as many hex digits as follow: the letter A
  // would join \xCC and form a value too large for a char.
  EXPECT_EQ(DataFormatNames(0x202),
            "\xA6\xCC"
            "A");
  EXPECT_EQ(DataFormatNames(0x701), "\xA6\xB8");
  EXPECT_EQ(DataFormatNames(0x400), "\xA1\xE6");
  EXPECT_EQ(DataFormatNames(0x401), "\xA8\x48");
  EXPECT_EQ(DataFormatNames(25), "\xA1\xFA");
}

TEST(UnitCodesTest, StrToDataFormatParsesTheListedTextsOnly)
{
  // Where several codes share a text, only the expected parse result is listed: "V" belongs to
  // 0x100, 1 and 9 but must give 0x100, and "C" must give 11 and not 12.
  const UnitCodeText parsed[] = {
      {0x100, "V"},
      {0x101, "mV"},
      {0x200, "mA"},
      {0x201, "A"},
      {0x202, "μA"},
      {0x300, "μs"},
      {0x301, "ms"},
      {0x302, "s"},
      {0x303, "M:S"},
      {0x304, "H:M:S"},
      {0x305, "H:M:S.mS"},
      {0x306, "H:M:S.mS.μs"},
      {0x307, "Y-M-D"},
      {0x308, "Y-M-D H:M:S"},
      {0x309, "Y-M-D H:M:S.mS"},
      {0x30A, "Y-M-D H:M:S.mS.μs"},
      {0x400, "℃"},
      {0x401, "℉"},
      {0x500, "mAS"},
      {0x501, "mAh"},
      {0x502, "Ah"},
      {0x600, "mWS"},
      {0x601, "mWh"},
      {0x602, "Wh"},
      {0x700, "mΩ"},
      {0x701, "Ω"},
      {0x800, "mW"},
      {0x801, "W"},
      {11, "C"},
      {17, ""},
      {18, "HEX"},
      {19, "Min"},
      {20, "OK/NO"},
      {21, "K"},
      {22, "%"},
      {23, "Integer"},
      {24, "Data"},
      {25, "→"},
      {32, "string[<=16]"},
      {33, "string[<=32]"},
      {34, "string[<=64]"},
  };
  for (const UnitCodeText& c : parsed)
    EXPECT_EQ(StrToDataFormat(c.text), c.code) << c.text;

  // Unlisted, differently cased, padded or unparsed texts become 17.
  for (const char* text :
       {"MAH", "mah", "D H:M:S.mS", "M", "H", " V", "V ", "volt", "℃ ", "string[<=8]"}) {
    EXPECT_EQ(StrToDataFormat(text), 17) << text;
  }
  // The length of 3 puts a zero byte inside the string. The comparison uses the full length, so
  // this is not taken for "mA".
  EXPECT_EQ(StrToDataFormat(std::string("mA\0", 3)), 17);
}

TEST(UnitCodesTest, DataFormatScaleTable)
{
  struct Scale {
    uint32_t code;
    double factor;
    int decimals;
  };
  // The factors for hours are written as divisions to match the base units: 1 / 3600 turns mA·s
  // into mAh, and a further 1000 turns that into Ah.
  const Scale scales[] = {
      {0x100, 1, 5},
      {0x101, 1000, 2},
      {0x200, 1, 2},
      {0x201, 0.001, 5},
      {0x202, 1000, 3},
      {0x400, 1, 1},
      {0x401, 1.8, 2},
      {0x500, 1, 2},
      {0x501, 1 / 3600.0, 6},
      {0x502, 1 / 3600000.0, 6},
      {0x600, 1, 2},
      {0x601, 1 / 3600.0, 5},
      {0x602, 1 / 3600000.0, 6},
      {0x700, 1, 2},
      {0x701, 0.001, 5},
      {0x800, 1, 2},
      {0x801, 0.001, 5},
      {1, 1, 5},
      {2, 1, 2},
      {4, 1, 1},
      {5, 1, 2},
      {6, 1, 2},
      {7, 1, 2},
      {8, 1, 2},
      {11, 1, 2},
      {16, 1, 2},
      {17, 1, 0},
  };
  for (const Scale& s : scales) {
    // The value -7 occurs in no expected result, so an output that the function leaves untouched
    // is noticed, here and in the failure cases below.
    double factor = -7;
    int decimals = -7;
    EXPECT_TRUE(DataFormatScale(s.code, factor, decimals)) << std::hex << s.code;
    // Allows for a few units in the last place, as 1.8 and 1 / 3600 have no exact binary form.
    EXPECT_DOUBLE_EQ(factor, s.factor) << std::hex << s.code;
    EXPECT_EQ(decimals, s.decimals) << std::hex << s.code;
  }
  // Includes codes that have a name but no number display, such as 3, 9 and 18, and time codes,
  // whose text is made elsewhere.
  for (uint32_t code :
       {0u, 3u, 9u, 12u, 18u, 25u, 34u, 0x102u, 0x300u, 0x303u, 0x30Eu, 0x30Fu, 0x310u, 0x10100u}) {
    double factor = -7;
    int decimals = -7;
    EXPECT_FALSE(DataFormatScale(code, factor, decimals)) << std::hex << code;
    // Exact comparison is right here: the fallback factor is assigned as 1.0 and not calculated.
    EXPECT_EQ(factor, 1.0) << std::hex << code;
    EXPECT_EQ(decimals, 0) << std::hex << code;
  }
}

// Shared by the tests of FormatDecimals and TimeValueToStr; the value is in the base unit, not in
// the unit shown.
struct Display {
  uint32_t code;
  double value;
  const char* text;
};

TEST(UnitCodesTest, FormatDecimalsExamples)
{
  // The pairs show one quantity at several scales: 36000 mA·s is "36000.00" as mAS and 36000 /
  // 3600 = 10 as mAh. For currents, 1.5 mA in μA is 1500, printed with 3 decimals as "1500.000"
  // and cut to "1500.00".
  const Display cases[] = {
      {0x501, 36000, "10.000000"},
      {0x502, 36000000, "10.000000"},
      {0x500, 36000, "36000.00"},
      {0x601, 7200, "2.00000"},
      {0x100, 3.7, "3.70000"},
      {1, 3.7, "3.70000"},
      {0x101, 3.7, "3700.00"},
      {0x400, 25.04, "25.0"},
      {0x700, 1.234, "1.23"},
      {0x701, 1234, "1.23400"},
      {0x801, 500, "0.50000"},
      {11, 0.5, "0.50"},
      // Currents: six significant digits, the integer part never cut.
      {0x200, 1.5, "1.50000"},
      {2, 1.5, "1.50000"},
      {0x201, 1500, "1.50000"},
      {0x202, 1.5, "1500.00"},
      {0x200, 1234567.891, "1234567"},
      {0x200, -12345.678, "-12345.6"},
      {0x200, 0.000123456789, "0.000123"},
      {0x202, 0, "0.000"},
      {0x200, 0, "0.000000"},
      {0x201, 0, "0.000000"},
      {2, -0.0, "0.000000"},
      // Integer display truncates toward zero.
      {17, 12.9, "12"},
      {17, -12.9, "-12"},
      {17, 0, "0"},
      {17, 1e300, "9223372036854775807"},
      {17, -1e300, "-9223372036854775808"},
      {17, std::nan(""), "0"},
      // No rule.
      {0x30F, 5, ""},
      {0x310, 5, ""},
      {3, 5, ""},
      {18, 5, ""},
      {0x999, 5, ""},
      // Times go to TimeValueToStr.
      {0x304, 3723000000.0, "01:02:03"},
      {0x30E, 90061001000.0, "1d 01:01:01.001"},
  };
  for (const Display& c : cases)
    EXPECT_EQ(FormatDecimals(c.code, c.value), c.text) << std::hex << c.code << " " << c.value;
}

TEST(UnitCodesTest, FahrenheitShowsTheConvertedTemperature)
{
  EXPECT_EQ(FormatDecimals(kUnitFahrenheit, 0), "32.00");
  EXPECT_EQ(FormatDecimals(kUnitFahrenheit, 100), "212.00");
  // Both scales meet at -40, since -40 * 1.8 = -72 and -72 + 32 = -40. Together with 0 and 100
  // this fixes the factor and the offset.
  EXPECT_EQ(FormatDecimals(kUnitFahrenheit, -40), "-40.00");
  EXPECT_EQ(FormatDecimals(kUnitFahrenheit, 36.6), "97.88");
  EXPECT_EQ(FormatDecimals(kUnitCelsius, 36.6), "36.6");
}

TEST(UnitCodesTest, TimeValueToStrDurations)
{
  // 90061 seconds are 1 day, 1 hour, 1 minute and 1 second, so a mixed-up field shows at once:
  // 0x304 counts 25 hours, while 0x30D and 0x30E split off the day. 59999999 μs must give 59
  // seconds, as rounding up would show a full minute.
  const Display cases[] = {
      {0x300, 1500, "1500"},
      {0x300, 0.25, "0.25"},
      {0x301, 1500, "1.5"},
      {0x301, 1000, "1"},
      {0x302, 0, "0"},
      {0x302, 2500000, "2.5"},
      {0x303, 3723000000.0, "62:03"},
      {0x303, 59999999, "00:59"},
      {0x303, 0, "00:00"},
      {0x304, 3723000000.0, "01:02:03"},
      {0x304, 90061001000.0, "25:01:01"},  // hours not wrapped
      {0x305, 3723456000.0, "01:02:03.456"},
      {0x306, 3723456789.0, "01:02:03.456.789"},
      {0x306, 0, "00:00:00.000.000"},
      {0x30B, 3723456000.0, "62:03.456"},
      {0x30C, 3723, "01:02:03"},
      {0x30C, 3723.9, "01:02:03"},
      {0x30D, 90061, "1d 01:01:01"},
      {0x30D, 59, "0d 00:00:59"},
      {0x30E, 90061001000.0, "1d 01:01:01.001"},
      {0x30E, 86399999999.0, "0d 23:59:59.999"},
      {0x30E, 864000000000.0 * 3 + 1, "30d 00:00:00.000"},
  };
  for (const Display& c : cases)
    EXPECT_EQ(TimeValueToStr(c.code, c.value), c.text) << std::hex << c.code << " " << c.value;
}

TEST(UnitCodesTest, TimeValueToStrRefusesWhatIsNoTime)
{
  for (uint32_t code = 0x300; code <= 0x30E; ++code) {
    EXPECT_EQ(TimeValueToStr(code, -1), "") << std::hex << code;
    // A fraction below zero must be refused before truncation, which would turn it into a
    // plausible 0.
    EXPECT_EQ(TimeValueToStr(code, -0.001), "") << std::hex << code;
    EXPECT_EQ(TimeValueToStr(code, std::nan("")), "") << std::hex << code;
    EXPECT_EQ(TimeValueToStr(code, std::numeric_limits<double>::infinity()), "") << code;
    // Just above 2^64, which is about 1.8447e19; the 1.8e19 used further down is still below it.
    EXPECT_EQ(TimeValueToStr(code, 1.9e19), "") << std::hex << code;
    EXPECT_EQ(FormatDecimals(code, -1), "") << std::hex << code;
  }
  // The largest values still give a text (the 32-bit fields wrap as they are printed).
  EXPECT_FALSE(TimeValueToStr(0x30E, 1.8e19).empty());
  EXPECT_FALSE(TimeValueToStr(0x30D, 1.8e19).empty());
  // These are the direct neighbours of the time range 0x300 to 0x30E. The value 5 is valid, so
  // only the code can cause the empty result.
  EXPECT_EQ(TimeValueToStr(0x2FF, 5), "");
  EXPECT_EQ(TimeValueToStr(0x30F, 5), "");
}

// Calendar texts use the process's local time zone, so expected dates hold only with a fixed zone.
// The fixture sets UTC for the test and restores the former state afterwards.
class CalendarUnitsInUtc : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* tz = std::getenv("TZ");
    // Kept apart from the text, because an unset TZ and an empty one are different states and
    // TearDown must bring back the right one.
    hadTz_ = tz != nullptr;
    if (hadTz_)
      oldTz_ = tz;
    setenv("TZ", "UTC0", 1);
    // localtime_r need not read TZ again by itself, so tzset must follow a change of the variable.
    tzset();
  }
  void TearDown() override
  {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(CalendarUnitsInUtc, CalendarTimes)
{
  // 2021-09-16 08:30:05.123456 UTC
  const double t = 1631781005123456.0;
  EXPECT_EQ(TimeValueToStr(0x307, t), "2021-09-16");
  EXPECT_EQ(TimeValueToStr(0x308, t), "2021-09-16 08:30:05");
  EXPECT_EQ(TimeValueToStr(0x309, t), "2021-09-16 08:30:05.123");
  // The value is below 2^53, so the double holds its microseconds exactly and the last three
  // digits can be compared.
  EXPECT_EQ(TimeValueToStr(0x30A, t), "2021-09-16 08:30:05.123.456");
  EXPECT_EQ(TimeValueToStr(0x308, 0), "1970-01-01 00:00:00");
}

// A time past the year 3000 (a record time read from damaged bytes) has no calendar text: its
// year does not fit the pattern, and past the year 65535 it would wrap to a plausible one.
TEST_F(CalendarUnitsInUtc, CalendarTimesEndWithTheYear3000)
{
  const double lastSecond = 32535215999e6;  // 3000-12-31 23:59:59 UTC
  EXPECT_EQ(TimeValueToStr(0x308, lastSecond), "3000-12-31 23:59:59");
  // At this size doubles lie 4 apart, and both the second and the added 999000 are multiples of 4,
  // so the sum is exact. The fraction must not push the last valid second over the limit.
  EXPECT_EQ(TimeValueToStr(0x30A, lastSecond + 999000), "3000-12-31 23:59:59.999.000");
  for (uint32_t code = 0x307; code <= 0x30A; ++code) {
    // One second later is the first refused time, which together with the line above pins the
    // limit from both sides.
    EXPECT_EQ(TimeValueToStr(code, lastSecond + 1e6), "") << std::hex << code;
    // Cut to 16 bits, 68516 would read 68516 - 65536 = 2980, a year that looks real.
    EXPECT_EQ(TimeValueToStr(code, 2.1e18), "") << std::hex << code;  // the year 68516
    EXPECT_EQ(FormatDecimals(code, 1.8e19), "") << std::hex << code;
  }
}

TEST_F(CalendarUnitsInUtc, CalendarTimesFollowTheLocalZone)
{
  // POSIX zone strings count westward, so CST-8 lies 8 hours east of UTC and 08:30 becomes 16:30.
  // TearDown undoes this setting too.
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(TimeValueToStr(0x308, 1631781005123456.0), "2021-09-16 16:30:05");
}

TEST(UnitCodesTest, CutToSixDigits)
{
  // Zeros count once another digit has come: "100.000000" keeps three of its decimals. "0.000000"
  // never reaches a counted digit and "1234567" has no point, so both stay whole.
  const std::pair<const char*, const char*> cases[] = {
      {"1234567.89", "1234567"},
      {"12345.678", "12345.6"},
      {"0.000123456", "0.000123456"},
      {"-0.001234567", "-0.00123456"},
      {"1.500000", "1.50000"},
      {"123456.7", "123456"},
      {"+1.2345678", "+1.23456"},
      {"100.000000", "100.000"},
      {"0.000000", "0.000000"},
      {"123", "123"},
      {"1234567", "1234567"},
      {".1234567", ".123456"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    // The function changes its argument in place, so it gets a copy while the literal remains for
    // the failure message.
    std::string s = in;
    CutToSixDigits(s);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(UnitCodesTest, TrimTrailingZeros)
{
  // "1.2.30" shows that the last point counts. ".000" loses its zeros and then its point, and the
  // empty rest becomes "0", while an empty input has no point and comes back empty.
  const std::pair<const char*, const char*> cases[] = {
      {"12.500000", "12.5"}, {"3.000000", "3"}, {".000", "0"},
      {"100", "100"},        {"", ""},          {"0.000000", "0"},
      {"10.0", "10"},        {"1.05", "1.05"},  {"-2.50", "-2.5"},
      {"1.2.30", "1.2.3"},   {"7.", "7"},       {"0", "0"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(TrimTrailingZeros(in), out) << in;
}

}  // namespace
