#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
  // 0x80 (the euro sign) and 0xFF stand alone: the pair after them is read whole, also where
  // its trail byte looks like ASCII (E7 4B).
  EXPECT_EQ(platform::GbkToWide("\x80\xE7\x4B"), L"\u20AC\u93DA");
  EXPECT_EQ(platform::GbkToWide("\xFF\xE7\x4B"), L"\uFFFD\u93DA");
  EXPECT_EQ(platform::GbkToWide("\xFF\x80\xE7\x4B"), L"\uFFFD\u20AC\u93DA");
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
      // Forms that are no UTF-8 although a decoder of the old 31-bit form reads them: five
      // bytes, a value past U+10FFFF, an encoded surrogate, an overlong slash.
      {"/tmp/\xF9\x83\x83\x83\x83.qdr", L"/tmp/\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD.qdr"},
      {"/tmp/\xF4\x90\x80\x80.qdr", L"/tmp/\xFFFD\xFFFD\xFFFD\xFFFD.qdr"},
      {"/tmp/\xED\xA0\x80.qdr", L"/tmp/\xFFFD\xFFFD\xFFFD.qdr"},
      {"/tmp/\xC0\xAF.qdr", L"/tmp/\xFFFD\xFFFD.qdr"},
  };
  for (const auto& c : cases) {
    const std::wstring wide = platform::FsPathToWide(c.bytes);
    EXPECT_EQ(platform::WideToUtf8(wide), c.bytes);
    EXPECT_EQ(platform::ShownText(wide), c.shown);
  }
}

// A narrow path holds every character of a file-system name: code page 936 where it has the
// character, the escape where it has not, and reads back whole; its plain code page 936 text has
// a '?' for each escape, as WideToGbk writes the name.
TEST(CodePage, NarrowPathsCarryNamesThatCodePage936CannotHold)
{
  const struct {
    std::string fs;    // the file-system bytes
    std::string gbk;   // the narrow path
    std::string shown;  // its plain code page 936 text
  } cases[] = {
      {"/tmp/a b.qdr", "/tmp/a b.qdr", "/tmp/a b.qdr"},
      {"/tmp/\xE6\xB5\x8B\xE8\xAF\x95/", "/tmp/\xB2\xE2\xCA\xD4/", "/tmp/\xB2\xE2\xCA\xD4/"},
      {"/tmp/Gr\xC3\xB6\xC3\x9F" "e/", "/tmp/Gr\xFF" "0000F6\xFF" "0000DFe/", "/tmp/Gr??e/"},
      {"/tmp/\xEC\x8B\x9C\xED\x97\x98 \xF0\x9F\x98\x80.qdr",
       "/tmp/\xFF" "00C2DC\xFF" "00D5D8 \xFF" "01F600.qdr", "/tmp/?? ?.qdr"},
      {"/tmp/\xE6\xB5\x8B\xC3\xB6", "/tmp/\xB2\xE2\xFF" "0000F6", "/tmp/\xB2\xE2?"},
      {"/tmp/\xFF.qdr", "/tmp/\xFF" "00DCFF.qdr", "/tmp/?.qdr"},  // a byte that is no UTF-8
      // A backslash within a name: the narrow path's own backslashes are separators.
      {"/tmp/ket\\dir/a.qdr", "/tmp/ket\xFF" "00005Cdir/a.qdr", "/tmp/ket\\dir/a.qdr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fs);
    const std::string gbk = platform::FsPathToGbkPath(c.fs);
    EXPECT_EQ(gbk, c.gbk);
    EXPECT_EQ(platform::WideToUtf8(platform::GbkPathToWide(gbk)), c.fs);
    EXPECT_EQ(platform::GbkPathShown(gbk), c.shown);
    EXPECT_EQ(platform::GbkPathShown(gbk), platform::WideToGbk(platform::FsPathToWide(c.fs)));
    EXPECT_EQ(platform::GbkPathShown(gbk), platform::Utf8ToGbk(c.fs));
    EXPECT_EQ(platform::GbkPathToShownUtf8(gbk),
              platform::WideToUtf8(platform::ShownText(platform::FsPathToWide(c.fs))));
  }
}

// Only an escape of a character that code page 936 has not, or of a backslash within a name, is
// one: an escape of '/', a control character, another ASCII or a Chinese character, a value beyond
// Unicode or a cut escape is read as the bytes it is, its 0xFF as U+FFFD as GbkToWide reads it.
TEST(CodePage, OnlyEscapesOfCharactersOutsideCodePage936AreRead)
{
  const std::string stray[] = {
      "a\xFF" "00002F",  // '/'
      "a\xFF" "000000",  // NUL
      "a\xFF" "00000A",  // line feed
      "a\xFF" "006D4B",  // a Chinese character code page 936 has
      "a\xFF" "110000",  // beyond Unicode
      "a\xFF" "00D800",  // a surrogate that stands for no byte
      "a\xFF" "0000f6",  // lower-case digits
      "a\xFF" "0000F",   // cut
  };
  for (const std::string& text : stray) {
    SCOPED_TRACE(text);
    EXPECT_EQ(platform::GbkPathToWide(text), platform::GbkToWide(text));
    EXPECT_EQ(platform::GbkPathShown(text), text);
  }
  // U+FFFE and U+FFFF are read back into the path, but shown as U+FFFD: a workbook's XML cannot
  // carry them.
  EXPECT_EQ(platform::GbkPathToWide("\xFF" "00FFFE"), L"\xFFFE");
  EXPECT_EQ(platform::GbkPathToShownUtf8("a\xFF" "00FFFE\xFF" "00FFFF"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Every character a file-system name may hold comes back from its narrow path, the tag
// characters U+E0000 to U+E007F (which the converter drops without a word) among them.
TEST(CodePage, EveryCharacterSurvivesANarrowPath)
{
  std::vector<uint32_t> lost;
  for (uint32_t v = 1; v <= 0x10FFFF; ++v) {
    if (v >= 0xD800 && v <= 0xDFFF && !(v >= 0xDC80 && v <= 0xDCFF))
      continue;  // no character, and no file-system byte either
    const std::wstring wide = std::wstring(L"a") + static_cast<wchar_t>(v) + L"b";
    if (platform::GbkPathToWide(platform::WideToGbkPath(wide)) != wide)
      lost.push_back(v);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first U+" << std::hex << lost.front();
}
