#include "platform/base/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, GbkToWideKnownCharacters)
{
  // 通道号 in code page 936.
  EXPECT_EQ(platform::GbkToWide("\xCD\xA8\xB5\xC0\xBA\xC5"), L"\u901A\u9053\u53F7");
  EXPECT_EQ(platform::WideToGbk(L"\u901A\u9053\u53F7"), "\xCD\xA8\xB5\xC0\xBA\xC5");
  // A trail byte of 0x5C stays inside its character.
  EXPECT_EQ(platform::GbkToWide("\xD5\x5C"), L"\u8AA0");
}

TEST(CodePage, AsciiIsTakenAsItStandsByBothDecoders)
{
  // Every byte below 0x80, a NUL and the last one included, is its own character.
  const std::string_view ascii("0:09.5\0\t\x7F", 9);
  const std::wstring wide(L"0:09.5\0\t\x7F", 9);
  EXPECT_EQ(platform::GbkToWide(ascii), wide);
  EXPECT_EQ(platform::Utf8ToWide(ascii), wide);
}

TEST(CodePage, InvalidInputIsReplacedNotDropped)
{
  EXPECT_EQ(platform::GbkToWide("a\xFF"
                                "b"),
            L"a\uFFFDb");
  EXPECT_EQ(platform::WideToGbk(L"a\U0001F600b"), "a?b");
  EXPECT_EQ(platform::WideToGbk(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(platform::GbkToWide(""), L"");
  // A lead byte cut off at the end.
  EXPECT_EQ(platform::GbkToWide("x\xCD"), L"x\uFFFD");
}

TEST(CodePage, Utf8RoundTrips)
{
  const std::string utf8 = "电池 ℃ mΩ";
  EXPECT_EQ(platform::GbkToUtf8(platform::Utf8ToGbk(utf8)), utf8);
  EXPECT_EQ(platform::WideToUtf8(platform::Utf8ToWide(utf8)), utf8);
}

// Texts far longer than the converters' window (a copied column of many rows), two-byte
// characters throughout, and an unconvertible character at the end of one.
TEST(CodePage, LongTextsConvertWholeAcrossTheConverterWindow)
{
  std::wstring wide;
  std::string gbk;
  for (int row = 0; row < 40000; ++row) {
    wide += L"\u7535\u538B" + std::to_wstring(row) + L"\t\r\n";  // 电压
    gbk += "\xB5\xE7\xD1\xB9" + std::to_string(row) + "\t\r\n";
  }
  ASSERT_GT(gbk.size(), 4u * 64 * 1024);
  EXPECT_TRUE(platform::WideToGbk(wide) == gbk);
  EXPECT_TRUE(platform::GbkToWide(gbk) == wide);
  EXPECT_TRUE(platform::WideToGbk(wide + L"x\U0001F600y") == gbk + "x?y");
}

}  // namespace

TEST(CodePage, FileSystemPathsSurviveWideTextWhateverTheirBytes)
{
  const struct {
    std::string bytes;
    std::wstring shown;
  } cases[] = {
      {"/tmp/\xFF\xFE.qdr", L"/tmp/\xFFFD\xFFFD.qdr"},
      {"/tmp/\xE6\xB5\x8B\xE8\xAF\x95.qdr", L"/tmp/测试.qdr"},              // valid UTF-8
      {"/tmp/\xB2\xE2\xCA\xD4.qdr", L"/tmp/\xFFFD\xFFFD\xFFFD\xFFFD.qdr"},  // GBK bytes
      {"/tmp/\xE6\xB5.qdr", L"/tmp/\xFFFD\xFFFD.qdr"},                      // cut sequence
  };
  for (const auto& c : cases) {
    const std::wstring wide = platform::FsPathToWide(c.bytes);
    EXPECT_EQ(platform::WideToUtf8(wide), c.bytes);
    EXPECT_EQ(platform::ShownText(wide), c.shown);
  }
}
