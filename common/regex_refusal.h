// What the narrow and the wide pattern matchers (RegexMatchStr, CMyStringW's Regex functions)
// refuse before the standard library compiles a pattern.
//
// A backslash followed by a digit is a back-reference (or an octal-like escape) in the ECMAScript
// grammar. Back-references need the backtracking engine, and libstdc++ reads the number of one
// into an int without a bound check, so a huge number overflows inside the library while it
// compiles. Such patterns come from configuration files and settings, so they are refused by
// looking at the text first. An escaped backslash ("\\" then a digit) is a literal and passes.
#pragma once

#include <cstddef>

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

}  // namespace NS_ZEQ
