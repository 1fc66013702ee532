/*
 * Checks FormatA and FormatW by comparing their results with fixed texts. The tests go from
 * numbers through string widths and code page 936 to very long results, conversions that are
 * refused or unknown, and the process locale. Each call stands by itself; only the locale test
 * changes state outside its own scope, and it puts the locale back at its end.
 */
#include "common/win_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

using NS_ZEQ::FormatA;
using NS_ZEQ::FormatW;

TEST(WinFormat, NarrowNumbersMatchWindowsMeaning)
{
  // The lowest 64-bit value is built by subtraction, because 9223372036854775808 does not fit
  // int64_t before a minus could apply to it.
  const int64_t big = INT64_C(-9223372036854775807) - 1;
  // The results are formatted while the array is filled. The narrowing cases keep the low bits:
  // 70000 - 65536 = 4464 with h, and 300 - 256 = 44 with hh. In %#08X the prefix counts towards
  // the width, so 255 gets four zeros and not six.
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {FormatA("%d|%i|%u", -1, 42, 4294967295u), "-1|42|4294967295"},
      {FormatA("%08X|%08x|0x%08X", -1, 255, 0xABCDu), "FFFFFFFF|000000ff|0x0000ABCD"},
      {FormatA("%03I64d", int64_t{7}), "007"},
      {FormatA("%I64d|%I64u|%I64x", big, UINT64_MAX, uint64_t{0xDEADBEEFCAFE}),
       "-9223372036854775808|18446744073709551615|deadbeefcafe"},
      {FormatA("%lld|%0003lld", int64_t{-5}, int64_t{9}), "-5|009"},
      {FormatA("%02lu:%02lu:%02lu", 100u, 0u, 5u), "100:00:05"},
      {FormatA("%04hu%02hu%02hu_%u", uint16_t{2021}, uint16_t{9}, uint16_t{16}, 4312u),
       "20210916_4312"},
      {FormatA("%hd|%hhu", 70000, 300), "4464|44"},
      {FormatA("%f|%.05f|%lf|%0.1f|%.00f", 1.5, 0.25, 2.0, 3.14159, 2.5),
       "1.500000|0.25000|2.000000|3.1|2"},
      {FormatA("%#08X|%+d|% d|%-4d|", 255, 3, 3, 7), "0X0000FF|+3| 3|7   |"},
      {FormatA("%*d|%-*d|%.*f", 5, 1, 3, 2, 2, 1.0), "    1|2  |1.00"},
      {FormatA("%%|100%%"), "%|100%"},
      {FormatA("%Iu|%zu", size_t{1} << 40, size_t{3}), "1099511627776|3"},
      {FormatA("%I32d", -3), "-3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(WinFormat, StringWidthsConvertThroughCodePage936)
{
  // In this file narrow literals are code page 936 bytes: "通道" is CD A8 B5 C0.
  EXPECT_EQ(FormatA("%s-%S", "通道", L"号"), "通道-号");
  EXPECT_EQ(FormatA("%hs|%ls|%ws", "a", L"b", L"c"), "a|b|c");
  EXPECT_EQ(FormatW(L"%s-%S", L"通道", "号"), L"通道-号");
  EXPECT_EQ(FormatW(L"%hs|%ls|%ws", "a", L"b", L"c"), L"a|b|c");
  // Escapes fix the bytes on both sides, so this check does not depend on how the compiler encodes
  // narrow literals.
  EXPECT_EQ(std::string("\xCD\xA8\xB5\xC0"), FormatA("%S", L"\u901A\u9053"));
  EXPECT_EQ(FormatW(L"%S", "\xCD\xA8\xB5\xC0\xBA\xC5"), L"\u901A\u9053\u53F7");
  EXPECT_EQ(FormatA("%c%C", 'x', L'y'), "xy");
  EXPECT_EQ(FormatW(L"%c%C%hc%lc", L'通', 'a', 'b', L'c'), L"通abc");
  // Width and precision count characters of the output.
  EXPECT_EQ(FormatW(L"[%5s][%-4s][%.1s]", L"通道", L"a", L"通道"), L"[   通道][a   ][通]");
  EXPECT_EQ(FormatA("[%5s][%.2s]", "ab", "xyz"), "[   ab][xy]");
  // The casts give each null the pointer type its conversion reads from the variable arguments.
  EXPECT_EQ(
      FormatA("%s|%S", static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)),
      "(null)|(null)");
  EXPECT_EQ(FormatW(L"%d %u %08X %I64d %.2f", -2, 7u, 0xFFu, int64_t{1} << 40, 0.5),
            L"-2 7 000000FF 1099511627776 0.50");
}

TEST(WinFormat, GrowsWithoutLimit)
{
  std::string longNarrow(100000, 'n');
  std::wstring longWide(70000, L'宽');
  EXPECT_EQ(FormatA("<%s>", longNarrow.c_str()), "<" + longNarrow + ">");
  EXPECT_EQ(FormatW(L"<%s>", longWide.c_str()), L"<" + longWide + L">");
  EXPECT_EQ(FormatA("%20000d", 1).size(), 20000u);
  // One digit, the point and 300 decimals make 302 characters.
  EXPECT_EQ(FormatA("%.300f", 1.0).size(), 302u);
}

TEST(WinFormat, OddConversionsAreSafe)
{
  // Starts at 5 so that a write through %n would show.
  int target = 5;
  EXPECT_EQ(FormatA("a%nb", &target), "ab");
  EXPECT_EQ(target, 5);
  // %y takes no argument, so the 4 is still there for %d.
  EXPECT_EQ(FormatA("%y|%d", 4), "%y|4");
  EXPECT_EQ(FormatA("%*y|%d", 4), "%*y|4");  // no argument taken for a conversion not understood
  // A negative star width means left-aligned in that width, and a negative star precision counts
  // as none given, so abc comes out whole.
  EXPECT_EQ(FormatA("%*d|%.*s|", -3, 1, -1, "abc"), "1  |abc|");
  EXPECT_EQ(FormatA("tail%"), "tail%");
  // A wide character whose low byte is a conversion letter ('d' + 0x100) is not a conversion.
  const wchar_t* notAConversion = L"%\u0164|%d";
  const wchar_t* shown = L"%\u0164|4";
  EXPECT_EQ(FormatW(notAConversion, 4), shown);
  EXPECT_EQ(FormatA(nullptr), "");
  EXPECT_EQ(FormatA("%p", reinterpret_cast<void*>(uintptr_t{0xAB})), "00000000000000AB");
}

TEST(WinFormat, DecimalPointIgnoresProcessLocale)
{
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
  std::string saved = old ? old : "C";
  // For a locale that is not installed setlocale returns null and changes nothing, so a second one
  // with a decimal comma is tried.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(FormatA("%.1f", 2.5), "2.5");
  EXPECT_EQ(FormatW(L"%.1f", 2.5), L"2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
