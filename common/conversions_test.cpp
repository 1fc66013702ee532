/*
 * Checks the conversions against fixed texts and values, with weight on limits, malformed input
 * and outputs that must survive a failure. Variables are preset to sentinel values, so an unwanted
 * write or a missing one is noticed. Calendar tests run in a fixture that forces the process time
 * zone to UTC and restores it afterwards; the remaining tests need no setup. The pattern tests
 * also guard running time and stack use, where a regression would show as a hang or crash.
 */
#include "common/conversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(Conversions, NumbersToText)
{
  // The results are computed while the table is built. Its six-digit cases cover the sign, which
  // is not counted, and values such as 1e12 that lie beyond the 32-bit range; 12345678.9 covers
  // the replaced seventh digit, and 1e70 the text of more than 63 characters.
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {UIntToStr(4294967295u), "4294967295"},
      {IntToStr(-1), "-1"},
      {IntToHexStr(-1), "FFFFFFFF"},
      {HexStr(255), "0x000000FF"},
      {HashNumStr(7), "#7"},
      {Int64ToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {UInt64ToStr(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {DoubleToStr(1.5), "1.500000"},
      {FormatStr("%s-0x%08X-%d", "A", 16u, -3), "A-0x00000010--3"},
      {SixDigitFormat(0.25), "%.05f"},
      {SixDigitFormat(-99999.0), "%.01f"},
      {SixDigitFormat(123.4), "%.03f"},
      {SixDigitFormat(123456.0), "%.00f"},
      {SixDigitFormat(1e12), "%.00f"},
      {DoubleToStr7(3.14159265), "3.14159"},
      {DoubleToStr7(-1.5), "-1.5000"},
      {DoubleToStr7(0), "0.00000"},
      {DoubleToStr7(12345678.9), "1234568"},
      {DoubleToStr7(1e70), "       "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(Conversions, LongResultsAreNeverCut)
{
  // 1e300 has 301 integer digits, followed by the point and six decimals.
  EXPECT_EQ(DoubleToStr(1e300).size(), 301u + 7u);
  std::string big(20000, 'x');
  EXPECT_EQ(FormatStr("%s", big.c_str()), big);
}

TEST(Conversions, ByteBuffers)
{
  const uint8_t two[] = {0x01, 0xAB};
  const uint8_t one[] = {0x0F};
  const uint8_t bin[] = {0x05, 0xA0};
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(BytesToHexStr(two, 2), "01 AB");
  EXPECT_EQ(BytesToHexStr(one, 1), "0F");
  EXPECT_EQ(BytesToHexStr(two, 0), "");
  EXPECT_EQ(BytesToBinStr(bin, 2), "0000010110100000");
  EXPECT_EQ(Bytes8ToHexStr(eight), "0102030405060708");
  EXPECT_EQ(BytesToHex0x(eight), "0x0102030405060708");

  uint8_t r[] = {1, 2, 3, 4, 5};
  // An odd length leaves the middle byte, 3, in place.
  ReverseBytes(r, 5);
  EXPECT_EQ(BytesToHexStr(r, 5), "05 04 03 02 01");
  // Has no expectation of its own: it must simply return, without length - 1 wrapping and indexing
  // far outside the array.
  ReverseBytes(r, 0);
}

TEST(Conversions, HexStrToBytesFailsWithOutputsUnchanged)
{
  uint8_t out[kHexBytesMax];
  uint32_t count = 0;
  ASSERT_TRUE(HexStrToBytes("0aFF", out, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);

  // Exactly 1040 digits, the longest accepted text, fill the buffer to its last byte.
  ASSERT_TRUE(HexStrToBytes(std::string(2 * kHexBytesMax, 'e'), out, count));
  EXPECT_EQ(count, kHexBytesMax);

  // 1042 digits decode to 521 bytes, one too many. The entries with a prefix, sign or blank have
  // even length, so they get past the length test and must fail on the character check.
  const std::string bad[] = {"",   "ABC", std::string(1042, 'A'), "G1", "1G", "0x", " 1",
                             "+1", "12 3"};
  for (const auto& text : bad) {
    uint8_t sentinel[kHexBytesMax];
    std::fill(std::begin(sentinel), std::end(sentinel), 0x5A);
    uint32_t n = 77;
    EXPECT_FALSE(HexStrToBytes(text, sentinel, n)) << text;
    EXPECT_EQ(n, 77u) << text;
    EXPECT_EQ(sentinel[0], 0x5A) << text;
  }
}

// Changes the environment of the whole process, so tests using it must not run alongside threads
// that read the time zone.
class LocalTimeInUtc : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    // Copied right away, because the setenv call below may invalidate the pointer from getenv.
    if (m_hadTz)
      m_oldTz = tz;
    setenv("TZ", "UTC0", 1);
    // Makes the C library pick up the new TZ; localtime_r is not required to look at it again by
    // itself.
    tzset();
  }
  void TearDown() override
  {
    // An unset variable must be removed again, not set to an empty text, since the two can select
    // different zones.
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool m_hadTz = false;
  std::string m_oldTz;
};

TEST_F(LocalTimeInUtc, Times)
{
  const uint64_t t = 1631750400ULL * 1000000;  // 2021-09-16 00:00:00 UTC
  EXPECT_EQ(TimeMsToStr(0), "0000-00-00 00:00:00.000");
  EXPECT_EQ(TimeToStr(0), "0000-00-00 00:00:00");
  EXPECT_EQ(TimeMsToStr(t), "2021-09-16 00:00:00.000");
  EXPECT_EQ(TimeMsToStr(t + 999999), "2021-09-16 00:00:00.999");
  // 3723.999999 seconds are 1 h 2 min 3 s and a fraction, which is cut and not rounded up to 04.
  EXPECT_EQ(TimeToStr(t + 3723999999ULL), "2021-09-16 01:02:03");
  // 100 days after 16 September is 25 December, and 45296.007 seconds are 12:34:56.007; the 7 also
  // checks the zero padding.
  EXPECT_EQ(TimeMsToStr(t + 86400000000ULL * 100 + 45296007000ULL), "2021-12-25 12:34:56.007");
  EXPECT_EQ(TimeMsToStr(uint64_t{1000000}), "1970-01-01 00:00:01.000");
  // The last accepted second and the first refused one (year 3001).
  EXPECT_EQ(TimeMsToStr(32535215999ULL * 1000000), "3000-12-31 23:59:59.000");
  EXPECT_EQ(TimeMsToStr(32535216000ULL * 1000000), "0000-00-00 00:00:00.000");
  EXPECT_EQ(TimeToStr(std::numeric_limits<uint64_t>::max()), "0000-00-00 00:00:00");
}

TEST(Conversions, NowReadsWholeMilliseconds)
{
  // Bracketed by the standard clock read before and after, however long the reads take; the
  // whole second that time() reads may lag the finer clock by a tick, so one second is allowed.
  const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
  const uint64_t now = GetNowUs();
  const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
  // The clock value is cut to whole milliseconds, so its last three digits are zero.
  EXPECT_EQ(now % 1000, 0u);
  EXPECT_GE(now / 1000000, before);
  EXPECT_LE(now / 1000000, after + 1);
  EXPECT_EQ(GetLocalTimeStr().size(), 19u);
  EXPECT_EQ(GetLocalTimeStamp().size(), 14u);
}

TEST(Conversions, Durations)
{
  EXPECT_EQ(SecondsToHms(0), "00:00:00");
  EXPECT_EQ(SecondsToHms(86399), "23:59:59");
  // Hours are not wrapped into days, and the field grows beyond two digits.
  EXPECT_EQ(SecondsToHms(360000), "100:00:00");

  // In "2:00:00:00" the fourth field weighs 60 * 60 * 60, not a day, so the result is 2 * 216000 =
  // 432000.
  struct Case {
    const char* text;
    uint64_t want;
  } good[] = {{"00:00:10", 10}, {"1:00", 60},           {"1:02:03", 3723},
              {"90", 90},       {"2:00:00:00", 432000}, {" 1 : 02 :03 ", 3723}};
  for (const auto& c : good) {
    // Starts at a value no case expects, so a success that stores nothing is caught.
    uint64_t s = 1;
    EXPECT_TRUE(HmsToSeconds(c.text, s)) << c.text;
    EXPECT_EQ(s, c.want) << c.text;
    EXPECT_EQ(HmsToSeconds(c.text), c.want) << c.text;
  }
  // Besides malformed fields, the last two entries overflow: one within a single number, the other
  // once its leading field is multiplied by its weight.
  const char* bad[] = {"",
                       ":",
                       "1::3",
                       "a:00",
                       "-1:00",
                       "1:00:",
                       "1.5",
                       "99999999999999999999",
                       "9999999999:00:00:00:00:00:00:00:00:00:00:00"};
  for (const char* text : bad) {
    uint64_t s = 42;
    EXPECT_FALSE(HmsToSeconds(text, s)) << text;
    EXPECT_EQ(s, 42u) << text;
    EXPECT_EQ(HmsToSeconds(text), 0u) << text;
  }
}

TEST(Conversions, StrToInt)
{
  // Success and storing are separate: "abc" and "-" return true yet leave 99 in place, while blank
  // texts and numbers out of range return false.
  struct Case {
    const char* text;
    bool ok;
    int32_t want;  // the value afterwards, starting from 99
  } cases[] = {
      {"", false, 99},
      {"   ", false, 99},
      {"12", true, 12},
      {"  -7x", true, -7},
      {"+3", true, 3},
      {"abc", true, 99},
      {"-", true, 99},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"2147483648", false, 99},
      {"99999999999999", false, 99},
  };
  for (const auto& c : cases) {
    int32_t v = 99;
    EXPECT_EQ(StrToInt(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
}

TEST(Conversions, Texts)
{
  // Fills the array without a terminating NUL, so the given length alone ends the scan.
  const char field[6] = {'Q', 'D', 'R', '9', '0', '2'};
  EXPECT_EQ(FixedFieldToStr(field, 6), "QDR902");
  EXPECT_EQ(FixedFieldToStr("ab\0cd", 5), "ab");
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta "), "\ta");

  // The old element must be gone after the split, which shows that out is cleared first.
  std::vector<std::string> out{"old"};
  SplitStr("a;;b;", ";", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b"}));
  SplitStr("a,b", ",", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
  SplitStr("", ",", out);
  EXPECT_TRUE(out.empty());
  SplitStr("a", "", out);
  EXPECT_TRUE(out.empty());
  SplitStr("a<>b", "<>", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));

  // The replacement contains the search text; scanning it again would not end.
  std::string s = "xax";
  EXPECT_TRUE(ReplaceAll("a", "aa", s));
  EXPECT_EQ(s, "xaax");
  s = "aaa";
  ReplaceAll("a", "", s);
  EXPECT_EQ(s, "");
  s = "abc";
  ReplaceAll("", "z", s);
  EXPECT_EQ(s, "abc");

  EXPECT_TRUE(IsValidIndex250(250));
  EXPECT_FALSE(IsValidIndex250(251));
  EXPECT_FALSE(IsValidIndex250(0));
  EXPECT_TRUE(IsValidIndex250(0x101));  // low 8 bits only
  EXPECT_TRUE(IsValidIndex16(16));
  EXPECT_FALSE(IsValidIndex16(0));
  EXPECT_FALSE(IsValidIndex16(17));
}

TEST(Conversions, RegexMatchStrNeverThrowsOrOverflows)
{
  EXPECT_TRUE(RegexMatchStr("[0-9]+", "12"));
  EXPECT_FALSE(RegexMatchStr("[0-9]+", "12a"));
  EXPECT_FALSE(RegexMatchStr("(", "("));
  // The bounds are reversed, so the pattern does not compile and the exception must turn into
  // false.
  EXPECT_FALSE(RegexMatchStr("a{2,1}", "aa"));
  // Back-references would need a backtracking engine without bounds: refused.
  EXPECT_FALSE(RegexMatchStr("(a)\\1", "aa"));
  // 2000 characters exceed the pattern limit of 1024, so it is refused before compilation.
  EXPECT_FALSE(RegexMatchStr(std::string(2000, 'a'), "a"));

  // Long texts that make a backtracking engine recurse per character.
  const std::string longText(1 << 20, 'a');
  EXPECT_TRUE(RegexMatchStr("(a|b)*", longText));
  EXPECT_FALSE(RegexMatchStr("(a|b)*c", longText));
  // Would match the text if back-references were supported; false shows the refusal.
  EXPECT_FALSE(RegexMatchStr("(a)\\1*", longText));
  // A backtracking engine would try the many ways of dividing 40 letters among the nested repeats
  // before giving up.
  EXPECT_FALSE(RegexMatchStr("(a+)+b", std::string(40, 'a')));  // no exponential time
  EXPECT_TRUE(RegexMatchStr("(a+)+", std::string(5000, 'a')));
}

}  // namespace
