#include "common/conversions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RegexMatchStr, WholeTextMatches) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"[0-9]+", "12", true},        {"[0-9]+", "12a", false},     {"m?W[hS]", "mWh", true},
      {"m?W[hS]", "xmWh", false},    {"^([0])|([1-9][0-9]*)$", "0", true},
      {"^([0])|([1-9][0-9]*)$", "07", false},                      {"(", "", false},
      {"^\\d*$", "", true},          {"(a)\\1", "aa", false},      // back-references are refused
      {"^(A|mA|μA)$", "μA", true}, {"^(A|mA|μA)$", "uA", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegexMatchStr(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
  EXPECT_FALSE(RegexMatchStr(std::string(kMaxRegexPatternLength + 1, 'a'),
                                      std::string(kMaxRegexPatternLength + 1, 'a')));
}

// Long texts and patterns that make a backtracking matcher recurse per character or explode.
TEST(RegexMatchStr, LongTextsNeitherOverflowNorHang) {
  std::string symbols;
  for (int i = 0; i < 200000; ++i) symbols += "+;";
  EXPECT_TRUE(RegexMatchStr("^([+-_=#\\*\\[\\]];)*([+-_=#\\*\\[\\]])?$", symbols));
  EXPECT_FALSE(RegexMatchStr("(a*)*b", std::string(5000, 'a')));
  EXPECT_TRUE(RegexMatchStr("^0x[0-9a-zA-Z]*$", "0x" + std::string(1000000, 'F')));
}

TEST(RegexMatchStr, PatternsAreCompiledOnceAndShared) {
  const size_t before = RegexCacheSize();
  const std::string pattern = "^cache-test-[0-9]{3}$";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) EXPECT_TRUE(RegexMatchStr(pattern, "cache-test-123"));
    });
  }
  for (auto& t : threads) t.join();
  const size_t after = RegexCacheSize();
  EXPECT_TRUE(after == before + 1 || after == 1) << before << " -> " << after;
  // Many distinct patterns keep the cache bounded.
  for (int i = 0; i < 1000; ++i) RegexMatchStr("^p" + std::to_string(i) + "$", "x");
  EXPECT_LE(RegexCacheSize(), 256u);
}

}  // namespace
