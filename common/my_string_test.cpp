/*
 * Checks the wide string and its narrow copy through their public methods, from growth and
 * aliasing to formatting, cutting, splitting and regular expressions. Cases that differ only in
 * their data sit in local tables; a loop runs them and streams the row's inputs into the message,
 * so a failure names its row. Contents are compared as std::wstring values through one helper.
 * Tests share no strings, so they can run in any order.
 */
#include "common/my_string.h"

#include "platform/base/codepage.h"
#include "platform/base/fs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NS_ZEQ::CMyStringA;
using NS_ZEQ::CMyStringW;

// The copy is made by the stored length and not up to the terminator, so a wrong length shows up
// as a mismatch too.
std::wstring Str(const CMyStringW& s)
{
  return s.ToWString();
}

TEST(MyString, AppendGrowsInsteadOfCutting)
{
  const std::wstring t3000(3000, L'x');
  CMyStringW s;
  EXPECT_EQ(s.GetCapacity(), 2047);
  EXPECT_EQ(s.Append(t3000.c_str()), 1);
  EXPECT_EQ(s.GetLength(), 3000);
  // 3,000 characters and the terminator need two steps of 2,048, and 4,096 less the terminator is
  // 4,095.
  EXPECT_EQ(s.GetCapacity(), 4095);
  EXPECT_EQ(s.Append(t3000.c_str()), 1);
  EXPECT_EQ(s.GetLength(), 6000);
  // Three steps (6,144) would already hold 6,000 characters; 8,191 shows that the buffer doubles
  // from 4,096 instead.
  EXPECT_EQ(s.GetCapacity(), 8191);
  EXPECT_EQ(Str(s), t3000 + t3000);
  EXPECT_EQ(s.GetString()[6000], L'\0');

  EXPECT_EQ(s.Append(static_cast<const wchar_t*>(nullptr)), 1);
  EXPECT_EQ(s.GetLength(), 6000);

  CMyStringW fromLong(t3000.c_str());
  EXPECT_EQ(fromLong.GetLength(), 3000);
  // This constructor fits the buffer to the text, so the capacity lies off the 2,048 steps and the
  // very next character has to grow it.
  CMyStringW fromPlatform(std::wstring(L"abc"));
  EXPECT_EQ(fromPlatform.GetCapacity(), 3);
  EXPECT_EQ(Str(fromPlatform), L"abc");
  fromPlatform.Append(L'd');
  EXPECT_EQ(Str(fromPlatform), L"abcd");
  // Braces are needed: with parentheses the line would declare a function. The string starts at
  // capacity 0, so growth from a buffer that holds only the terminator is covered.
  CMyStringW fromEmptyPlatform{std::wstring()};
  fromEmptyPlatform.AppendTo(L"xy");
  EXPECT_EQ(Str(fromEmptyPlatform), L"xy");
}

TEST(MyString, GrowthIsGeometric)
{
  CMyStringW s;
  int growths = 0;
  int32_t capacity = s.GetCapacity();
  for (int i = 0; i < 1000000; ++i) {
    s.Append(L"0123456789");
    if (s.GetCapacity() != capacity) {
      ++growths;
      capacity = s.GetCapacity();
      EXPECT_EQ((capacity + 1) % 2048, 0);
    }
  }
  EXPECT_EQ(s.GetLength(), 10000000);
  // Thirteen doublings of 2,048 give 16,777,216, the first size above 10,000,001; growing by one
  // step at a time would take nearly 4,900.
  EXPECT_LE(growths, 14);  // doubling from 2,048 to 16 Mi characters
}

TEST(MyString, SelfAppendAndAssignAreSafe)
{
  CMyStringW s;
  const std::wstring base(2000, L'a');
  s.Append(base.c_str());
  // 4,000 characters exceed the capacity of 2,047, so the buffer is replaced while the argument
  // still points into the old one; that one must live until its text is copied.
  s.Append(s.GetString());  // grows while reading its own text
  EXPECT_EQ(Str(s), base + base);

  CMyStringW t(L"abcdef");
  // Nothing grows here, but the first character written lands on the terminator that ends the
  // source. The count must be taken beforehand, or the copy would chase its own output.
  t.Append(t.GetString() + 3);
  EXPECT_EQ(Str(t), L"abcdefdef");
  // Source and destination overlap: "def" at index 6 moves to the front, so the string must not be
  // emptied before it is read.
  t.Assign(t.GetString() + 6);
  EXPECT_EQ(Str(t), L"def");
  t.Assign(t.GetString());
  EXPECT_EQ(Str(t), L"def");
  t.Assign(L"xyz");
  EXPECT_EQ(Str(t), L"xyz");

  CMyStringW copy(s);
  EXPECT_EQ(copy.GetCapacity(), s.GetCapacity());
  EXPECT_EQ(Str(copy), Str(s));
  copy = t;
  EXPECT_EQ(Str(copy), L"xyz");
  // Self-assignment must not release the buffer before copying from it.
  copy = copy;
  EXPECT_EQ(Str(copy), L"xyz");
  CMyStringW moved(std::move(copy));
  EXPECT_EQ(Str(moved), L"xyz");
  EXPECT_EQ(Str(copy), L"");  // NOLINT(bugprone-use-after-move): stays usable
  copy.Append(L"again");
  EXPECT_EQ(Str(copy), L"again");
}

TEST(MyString, FormatNeverCuts)
{
  const std::wstring longText(5000, L'z');
  CMyStringW s(L"old");
  s.Format(L"%s|%d", longText.c_str(), 7);
  EXPECT_EQ(Str(s), longText + L"|7");
  // In a wide pattern %S takes narrow text, while %s takes wide text. 1 << 40 needs the full 64
  // bits: its low 32 bits are all zero, so a short read would print 0.
  s.AppendFormat(L"-%S-%I64d", "通道", int64_t{1} << 40);
  EXPECT_EQ(Str(s), longText + L"|7-通道-1099511627776");
  s.FormatA("%s%d", "通道", 3);  // narrow pattern, code page 936 text
  EXPECT_EQ(Str(s), L"通道3");
  // The number is appended to the text, not put in its place.
  s.FromInt(-12);
  EXPECT_EQ(Str(s), L"通道3-12");
}

TEST(MyString, ColumnLetters)
{
  // The letters count in base 26 without a zero digit: 16384 = 24*676 + 6*26 + 4 gives X, F, D.
  // 26/27, 52/53 and 702/703 lie on either side of a carry.
  struct Case {
    int32_t column;
    const wchar_t* want;
  } cases[] = {{1, L"A"},    {26, L"Z"},    {27, L"AA"},     {52, L"AZ"}, {53, L"BA"},
               {702, L"ZZ"}, {703, L"AAA"}, {16384, L"XFD"}, {0, L""},    {-5, L""}};
  // One string serves all rows, so each row also shows that the earlier content is replaced, even
  // by an empty result.
  CMyStringW s(L"junk");
  for (const auto& c : cases)
    EXPECT_EQ(Str(s.FromColumnNumber(c.column)), c.want) << c.column;
}

TEST(MyString, SearchAndCut)
{
  const CMyStringW abc(L"abc");
  struct MidCase {
    int32_t from, to;
    const wchar_t* want;
  } mids[] = {{2, 2, L""}, {-1, 3, L""}, {1, 100, L"bc"}, {0, 2, L"ab"}, {3, 5, L""}, {2, 1, L""}};
  for (const auto& c : mids)
    EXPECT_EQ(Str(abc.Mid(c.from, c.to)), c.want) << c.from << "," << c.to;
  const std::wstring longText(5000, L'q');
  // The second argument is an exclusive end: 4999 - 1 = 4998 characters, where a count would give
  // 4,999.
  EXPECT_EQ(CMyStringW(longText.c_str()).Mid(1, 4999).GetLength(), 4998);

  // With index 1 and count 2147483647 the sum passes the 32-bit range, so the count has to be held
  // against the remaining length, 3 - 1 = 2. Index 3 equals the length and is already outside.
  struct DeleteCase {
    int32_t index, count;
    const wchar_t* want;
  } deletes[] = {{1, 5, L"a"},    {3, 1, L"abc"}, {0, 1, L"bc"},   {1, 1, L"ac"},
                 {-1, 1, L"abc"}, {1, 0, L"abc"}, {1, -2, L"abc"}, {1, 2147483647, L"a"}};
  for (const auto& c : deletes) {
    CMyStringW s(L"abc");
    s.Delete(c.index, c.count);
    EXPECT_EQ(Str(s), c.want) << c.index << "," << c.count;
  }

  // A start equal to the length (3) is within range but leaves no room for a match, while 4 is out
  // of range; both give -1.
  struct FindCase {
    const wchar_t* text;
    int32_t start, want;
  } finds[] = {{L"b", 0, 1},  {L"bc", 1, 1}, {L"bc", 2, -1}, {L"", 0, -1},    {nullptr, 0, -1},
               {L"c", 3, -1}, {L"c", 4, -1}, {L"a", -1, -1}, {L"abcd", 0, -1}};
  for (const auto& c : finds)
    EXPECT_EQ(abc.Find(c.text, c.start), c.want) << (c.text ? c.text : L"null") << c.start;

  EXPECT_EQ(CMyStringW(L"a.b.c").ReverseFind(L'.'), 3);
  EXPECT_EQ(abc.ReverseFind(L'x'), -1);
  // The start does not move the search: only its sign matters, and 0 still yields the last
  // underscore.
  EXPECT_EQ(CMyStringW(L"ab_cd_ef").SplitLast(0), 5);
  EXPECT_EQ(CMyStringW(L"ab_cd_ef").SplitLast(-1), -1);
  EXPECT_EQ(abc.SplitLast(0), -1);

  CMyStringW digits(L"old");
  const CMyStringW mixed(L"ab12cd345");
  EXPECT_EQ(mixed.RegexNumberAt(0, digits), 2);
  EXPECT_EQ(Str(digits), L"12");
  // Index 3 is inside the run "12"; the search does not look back, so the run found is just "2".
  EXPECT_EQ(mixed.RegexNumberAt(3, digits), 3);
  EXPECT_EQ(Str(digits), L"2");
  EXPECT_EQ(mixed.RegexNumberAt(4, digits), 6);
  EXPECT_EQ(Str(digits), L"345");
  EXPECT_EQ(abc.RegexNumberAt(0, digits), -1);
  EXPECT_EQ(Str(digits), L"");
  EXPECT_EQ(mixed.RegexNumberAt(10, digits), -1);
  EXPECT_EQ(mixed.RegexNumberAt(-1, digits), -1);
}

TEST(MyString, TrimAndEdit)
{
  CMyStringW s(L"a.txt.txt");
  EXPECT_EQ(Str(s.TrimRightStr(L".txt")), L"a");
  // Every string ends with the empty text, so without a special case the trimming loop would never
  // finish.
  EXPECT_EQ(Str(s.TrimRightStr(L"")), L"a");
  EXPECT_EQ(Str(s.TrimRightStr(L"longer")), L"a");
  EXPECT_EQ(Str(CMyStringW(L"xxx").TrimRightStr(L"x")), L"");
  EXPECT_EQ(Str(CMyStringW(L"a.b.c").RemoveExtension()), L"a.b");
  EXPECT_EQ(Str(CMyStringW(L"abc").RemoveExtension()), L"abc");
  EXPECT_EQ(Str(CMyStringW(L"hwnd=hwnd=12").TrimHwndPrefix()), L"12");
  EXPECT_EQ(Str(CMyStringW(L"x hwnd=12").TrimHwndPrefix()), L"x hwnd=12");
  EXPECT_EQ(Str(CMyStringW(L"hwnd").TrimHwndPrefix()), L"hwnd");
  EXPECT_EQ(Str(CMyStringW(L"  a  ").TrimLeft(L' ')), L"a  ");
  EXPECT_EQ(Str(CMyStringW(L"  a  ").TrimRight(L' ')), L"  a");
  EXPECT_EQ(Str(CMyStringW(L"\\\\").TrimRight(L'\\')), L"");
  // Kept out of the assertion macro: its text is also made a narrow (code page 936) literal.
  const wchar_t* upper = L"ABC xyz ÄÖ";
  // The umlauts stay in upper case, since only ASCII letters are lowered.
  const wchar_t* lower = L"abc xyz ÄÖ";
  EXPECT_EQ(Str(CMyStringW(upper).MakeLower()), lower);
  EXPECT_EQ(Str(CMyStringW(L"ab通").Reverse()), L"通ba");

  CMyStringW k(L"a1b2");
  EXPECT_EQ(k.KeepChars(L"0123456789"), 2);
  EXPECT_EQ(Str(k), L"12");
  // An empty set is refused rather than taken as "keep nothing", so the text survives.
  EXPECT_EQ(k.KeepChars(L""), 0);
  EXPECT_EQ(k.KeepChars(nullptr), 0);
  EXPECT_EQ(Str(k), L"12");

  EXPECT_EQ(CMyStringW(L"abc").Compare(L"abc"), 0);
  EXPECT_LT(CMyStringW(L"abc").Compare(L"abd"), 0);
  EXPECT_TRUE(CMyStringW(L"") == nullptr);
  EXPECT_EQ(CMyStringW(L" -42x").ToInt(), -42);
  EXPECT_EQ(CMyStringW(L"x").ToInt(), 0);
  // A number beyond 32 bits gives 0, not a clamped or wrapped value.
  EXPECT_EQ(CMyStringW(L"99999999999").ToInt(), 0);
}

TEST(MyString, SplitBySeparator)
{
  // "aaaa" by "aa" matches at 0 and 2 but not at 1, hence three empty pieces. An absent separator
  // gives the whole text as one piece, whereas one longer than the text gives no array.
  struct Case {
    const wchar_t* text;
    const wchar_t* separator;
    std::vector<std::wstring> want;
  } cases[] = {
      {L",a", L",", {L"", L"a"}},
      {L"a,", L",", {L"a", L""}},
      {L"a,,b", L",", {L"a", L"", L"b"}},
      {L"abc", L",", {L"abc"}},
      {L"abc", L"abc", {L"", L""}},
      {L"aaaa", L"aa", {L"", L"", L""}},
      {L"ab", L"abc", {}},
      {L"ab", L"", {}},
      {L"", L",", {}},
  };
  for (const auto& c : cases) {
    // The outputs start with leftovers, so rows without a result show that both are reset.
    std::unique_ptr<CMyStringW[]> pieces(new CMyStringW[1]);
    int32_t count = 99;
    CMyStringW(c.text).Split(c.separator, pieces, count);
    // A wrong count must end the test here, before the loop below indexes past either array.
    ASSERT_EQ(count, static_cast<int32_t>(c.want.size())) << c.text;
    if (c.want.empty()) {
      EXPECT_EQ(pieces, nullptr);
    }
    for (int32_t i = 0; i < count; ++i)
      EXPECT_EQ(Str(pieces[i]), c.want[static_cast<size_t>(i)]) << c.text << " " << i;
  }
  // Long pieces stay whole.
  const std::wstring longText(5000, L'L');
  std::unique_ptr<CMyStringW[]> pieces;
  int32_t count = 0;
  CMyStringW((longText + L"," + longText).c_str()).Split(L",", pieces, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Str(pieces[1]), longText);
}

TEST(MyString, RegexSplitAndMatch)
{
  // For "abc" and (?=b) the match at index 1 lies past the search start and cuts off "a". The next
  // search begins at "b", where the empty match is at its start, so it moves on and "bc" stays
  // whole.
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    std::vector<std::wstring> want;
  } cases[] = {
      {L"a,b,,c", L",", {L"a", L"b", L"", L"c"}},
      {L"", L",", {L""}},
      {L"1-2,3", L",|-", {L"1", L"2", L"3"}},
      {L"a\\b", L"\\\\", {L"a", L"b"}},
      {L"x< br> y", L"< br> ", {L"x", L"y"}},
      {L"abc", L"x*", {L"abc"}},  // empty matches never split and always move on
      {L"a,b", L",*", {L"a", L"b"}},
      {L"abc", L"(?=b)", {L"a", L"bc"}},  // an empty match after the search start splits
      {L"ab", L"(", {L"ab"}},             // a pattern that does not compile matches nothing
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> out{L"old"};
    EXPECT_EQ(CMyStringW(c.text).RegexSplit(c.pattern, out), static_cast<int32_t>(c.want.size()))
        << c.text << " / " << c.pattern;
    EXPECT_EQ(out, c.want) << c.text << " / " << c.pattern;
  }
  std::vector<std::wstring> out{L"old"};
  EXPECT_EQ(CMyStringW(L"a").RegexSplit(L"", out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(CMyStringW(L"a").RegexSplit(nullptr, out), 0);

  const std::wstring longText(5000, L'p');
  std::vector<CMyStringW> arr;
  EXPECT_EQ(CMyStringW((L"a\t" + longText).c_str()).SplitToArray(L"\t", arr), 2);
  ASSERT_EQ(arr.size(), 2u);
  EXPECT_EQ(Str(arr[1]), longText);

  EXPECT_TRUE(CMyStringW(L"hwnd=123").RegexCount(L"hwnd=\\d+"));
  EXPECT_FALSE(CMyStringW(L"hwnd=123x").RegexCount(L"hwnd=\\d+"));
  EXPECT_TRUE(CMyStringW(L"ab,c_1,d").RegexCount(L"\\w+(,\\w+)*"));
  EXPECT_FALSE(CMyStringW(L"a").RegexCount(L""));
  EXPECT_FALSE(CMyStringW(L"a").RegexCount(L"("));

  // Long text against patterns that make a backtracking engine recurse per character.
  std::wstring huge;
  for (int i = 0; i < 200000; ++i)
    huge += L"ab,";
  const CMyStringW big(huge.c_str());
  EXPECT_TRUE(big.RegexCount(L"\\w+(,\\w+)*,"));
  EXPECT_FALSE(big.RegexCount(L"(a)\\1*"));
  // The text ends with a comma, so 200,000 separators leave an empty last piece.
  EXPECT_EQ(big.RegexSplit(L",", out), 200001);
}

TEST(MyString, NarrowCopyIsCodePage936)
{
  const CMyStringA a(CMyStringW(L"通道号1"));
  EXPECT_EQ(std::string(a.GetString()), "通道号1");  // narrow literals here are code page 936
  // The length counts bytes: three two-byte characters and one digit make 7.
  EXPECT_EQ(a.GetLength(), 7);
  EXPECT_EQ(a.GetCapacity(), 7);
  const CMyStringA missing(CMyStringW(L"a\U0001F600b"));
  EXPECT_EQ(std::string(missing.GetString()), "a?b");
  CMyStringA copy(a);
  copy = missing;
  EXPECT_EQ(std::string(copy.GetString()), "a?b");
}

TEST(MyString, ModuleFileNameIsTheRunningProgram)
{
  CMyStringW path;
  path.GetModuleFileName();
  ASSERT_GT(path.GetLength(), 0);
  const int32_t slash = path.ReverseFind(L'/');
  ASSERT_GE(slash, 0);
  // The end is exclusive, so slash + 1 keeps the slash that the expected directory also ends with.
  EXPECT_EQ(Str(path.Mid(0, slash + 1)), platform::Utf8ToWide(platform::ProgramDir()));
  EXPECT_TRUE(platform::FileExists(platform::WideToUtf8(Str(path))));
}

}  // namespace
