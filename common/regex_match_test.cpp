#include "common/conversions.h"
#include "common/my_string.h"
#include "common/regex_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RegexMatchStr, WholeTextMatches)
{
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"[0-9]+", "12", true},
      {"[0-9]+", "12a", false},
      {"m?W[hS]", "mWh", true},
      {"m?W[hS]", "xmWh", false},
      {"^([0])|([1-9][0-9]*)$", "0", true},
      {"^([0])|([1-9][0-9]*)$", "07", false},
      {"(", "", false},
      {"^\\d*$", "", true},
      {"(a)\\1", "aa", false},  // back-references are refused
      {"^(A|mA|μA)$", "μA", true},
      {"^(A|mA|μA)$", "uA", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegexMatchStr(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
  EXPECT_FALSE(RegexMatchStr(std::string(kMaxRegexPatternLength + 1, 'a'),
                             std::string(kMaxRegexPatternLength + 1, 'a')));
}

// Long texts and patterns that make a backtracking matcher recurse per character or explode.
TEST(RegexMatchStr, LongTextsNeitherOverflowNorHang)
{
  std::string symbols;
  for (int i = 0; i < 200000; ++i)
    symbols += "+;";
  EXPECT_TRUE(RegexMatchStr("^([+-_=#\\*\\[\\]];)*([+-_=#\\*\\[\\]])?$", symbols));
  EXPECT_FALSE(RegexMatchStr("(a*)*b", std::string(5000, 'a')));
  EXPECT_TRUE(RegexMatchStr("^0x[0-9a-zA-Z]*$", "0x" + std::string(1000000, 'F')));
}

TEST(RegexMatchStr, PatternsAreCompiledOnceAndShared)
{
  const size_t before = RegexCacheSize();
  const std::string pattern = "^cache-test-[0-9]{3}$";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(RegexMatchStr(pattern, "cache-test-123"));
    });
  }
  for (auto& t : threads)
    t.join();
  const size_t after = RegexCacheSize();
  EXPECT_TRUE(after == before + 1 || after == 1) << before << " -> " << after;
  // Many distinct patterns keep the cache bounded.
  for (int i = 0; i < 1000; ++i)
    RegexMatchStr("^p" + std::to_string(i) + "$", "x");
  EXPECT_LE(RegexCacheSize(), 256u);
}

// The fuzz finding: a back-reference number past int overflowed inside the standard library
// while it compiled the pattern, before the engine could refuse the back-reference. A backslash
// followed by a digit is refused by reading the text, in the narrow and in the wide matcher; an
// escaped backslash followed by a digit is a literal and still matches.
TEST(RegexMatchStr, BackslashDigitIsRefusedBeforeCompiling)
{
  const struct {
    const char* pattern;
    const wchar_t* wide;
    const char* text;
    bool refused;
  } cases[] = {
      {"(a)\\99999999999999999999", L"(a)\\99999999999999999999", "a", true},  // the finding
      {"(a)\\2147483648", L"(a)\\2147483648", "aa", true},
      {"[\\1]", L"[\\1]", "1", true},
      {"a\\0", L"a\\0", "a", true},
      {"x\\", L"x\\", "x", false},  // a trailing backslash does not compile: no match
      {"a\\\\1", L"a\\\\1", "a\\1", false},
      {"\\d+", L"\\d+", "12", false},
  };
  for (const auto& c : cases) {
    const std::string pattern(c.pattern);
    EXPECT_EQ(NS_ZEQ::HasBackslashDigit(pattern.data(), pattern.size()), c.refused) << c.pattern;
    EXPECT_EQ(NS_ZEQ::HasBackslashDigit(c.wide, std::wcslen(c.wide)), c.refused) << c.pattern;
    if (c.refused) {
      EXPECT_FALSE(RegexMatchStr(c.pattern, c.text)) << c.pattern;
      EXPECT_FALSE(NS_ZEQ::CMyStringW(L"aa").RegexCount(c.wide)) << c.pattern;
    }
  }
  EXPECT_TRUE(RegexMatchStr("a\\\\1", "a\\1"));
  EXPECT_TRUE(NS_ZEQ::CMyStringW(L"a\\1").RegexCount(L"a\\\\1"));
}

// Counted repeats whose count would overflow the compiler's int, or whose copies would take the
// compiler minutes and gigabytes, are refused before it sees them; small ones still match.
TEST(RegexMatchStr, LargeRepeatCountsAreRefusedBeforeCompiling)
{
  const struct {
    const wchar_t* pattern;
    const char* text;
    bool refused;
  } cases[] = {
      {L"a{79999999999999999999}", "a", true},  // the finding: beyond an int
      {L"a{2147483648}", "a", true},
      {L"a{1001}", "a", true},
      {L"a{1,1001}", "a", true},
      {L"7{41133333333333333333333333", "7", true},  // a fuzz finding: no closing brace
      {L"a{1,41133333333333333333333333x", "a", true},
      {L"(a{1000}){1000}", "a", true},
      {L"((ab){100}c){1000}", "a", true},
      {L"[0-9]{3}", "123", false},
      {L"a{1000}", "a", false},
      {L"a{2,}", "aaa", false},
      {L"[{99999}]", "{", false},    // inside brackets a brace is a character
      {L"\\{99999}", "{", false},    // an escaped brace is a character too
      {L"\\\\{99999}", "\\", true},  // an escaped backslash, repeated
      {L"a{x}", "a{x}", false},
      {L"(a|b){3}c", "abac", false},
  };
  for (const auto& c : cases) {
    const std::wstring wide(c.pattern);
    const std::string pattern(wide.begin(), wide.end());
    EXPECT_EQ(NS_ZEQ::HasTooLargeRepeat(pattern.data(), pattern.size()), c.refused) << c.text;
    EXPECT_EQ(NS_ZEQ::HasTooLargeRepeat(wide.data(), wide.size()), c.refused) << c.text;
    if (c.refused) {
      EXPECT_FALSE(RegexMatchStr(pattern, c.text)) << pattern;
      EXPECT_FALSE(NS_ZEQ::CMyStringW(L"aa").RegexCount(c.pattern)) << pattern;
    }
  }
  EXPECT_TRUE(RegexMatchStr("[0-9]{3}", "123"));
  EXPECT_TRUE(RegexMatchStr("(a|b){3}c", "abac"));
}

}  // namespace
