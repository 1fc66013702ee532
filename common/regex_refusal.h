// What the narrow and the wide pattern matchers (RegexMatchStr, CMyStringW's Regex functions)
// refuse before the standard library compiles a pattern.
//
// A backslash followed by a digit is a back-reference (or an octal-like escape) in the ECMAScript
// grammar. Back-references need the backtracking engine, and libstdc++ reads the number of one
// into an int without a bound check, so a huge number overflows inside the library while it
// compiles. Such patterns come from configuration files and settings, so they are refused by
// looking at the text first. An escaped backslash ("\\" then a digit) is a literal and passes.
//
// A counted repeat ("a{5}", "a{2,9}") makes the standard library copy the repeated part once per
// count while it compiles, and it reads the count into an int without a bound check: a count
// beyond kMaxRepeatCount, or repeats whose nested product makes more than kMaxPatternWeight
// copies of pattern characters, is refused the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NS_ZEQ {

template <typename Char>
bool HasBackslashDigit(const Char* pattern, size_t length)
{
  for (size_t i = 0; i + 1 < length; ++i) {
    if (pattern[i] != Char('\\'))
      continue;
    const Char next = pattern[i + 1];
    if (next >= Char('0') && next <= Char('9'))
      return true;
    ++i;  // the escaped character is done with
  }
  return false;
}

inline constexpr uint64_t kMaxRepeatCount = 1000;
inline constexpr uint64_t kMaxPatternWeight = 100000;

// True when a counted repeat is too large (see above). A '{' that starts no count ("a{", "a{x}")
// is left to the compiler, as is anything inside a bracket expression.
template <typename Char>
bool HasTooLargeRepeat(const Char* pattern, size_t length)
{
  std::vector<uint64_t> outer;  // the weight of each enclosing group before it opened
  uint64_t weight = 0;          // copies of pattern characters in the current group so far
  uint64_t last = 0;            // the weight of the last atom, which a count repeats
  // A decimal count at i; false when there are no digits. Stops reading beyond the bound.
  auto count = [&](size_t& i, uint64_t& value) {
    const size_t start = i;
    value = 0;
    for (; i < length && pattern[i] >= Char('0') && pattern[i] <= Char('9'); ++i) {
      if (value <= kMaxRepeatCount)
        value = value * 10 + static_cast<uint64_t>(pattern[i] - Char('0'));
    }
    return i > start;
  };
  for (size_t i = 0; i < length; ++i) {
    const Char c = pattern[i];
    if (c == Char('(')) {
      outer.push_back(weight);
      weight = 0;
      last = 0;
      continue;
    }
    if (c == Char(')') && !outer.empty()) {
      last = weight > 0 ? weight : 1;
      weight = outer.back() + last;
      outer.pop_back();
    } else if (c == Char('{')) {
      size_t j = i + 1;
      uint64_t low = 0, high = 0;
      if (!count(j, low))
        continue;
      high = low;
      if (j < length && pattern[j] == Char(',')) {
        ++j;
        if (!count(j, high))
          high = low + 1;  // "{m,}": m copies and a loop
      }
      // The library reads the digits into an int before it looks for the closing brace.
      if (low > kMaxRepeatCount || high > kMaxRepeatCount)
        return true;
      if (j >= length || pattern[j] != Char('}'))
        continue;
      const uint64_t copies = high > low ? high : low;
      weight += last * (copies > 0 ? copies - 1 : 0);
      last *= copies;
      i = j;
    } else {
      if (c == Char('\\')) {
        ++i;  // the escaped character is one atom
      } else if (c == Char('[')) {
        // A bracket expression is one atom; a ']' right after "[" or "[^" belongs to it.
        size_t j = i + 1;
        if (j < length && pattern[j] == Char('^'))
          ++j;
        if (j < length && pattern[j] == Char(']'))
          ++j;
        for (; j < length && pattern[j] != Char(']'); ++j) {
          if (pattern[j] == Char('\\'))
            ++j;
        }
        i = j;
      }
      last = 1;
      weight += 1;
    }
    uint64_t total = weight;
    for (uint64_t w : outer)
      total += w;
    if (total > kMaxPatternWeight)
      return true;
  }
  return false;
}

}  // namespace NS_ZEQ
