// Conversions between code page 936 (GBK) bytes, wide text (wchar_t, UTF-32 here) and UTF-8,
// over iconv. A byte sequence that is not valid in the source encoding becomes U+FFFD (or '?'
// when converting to GBK a character GBK has not); the conversions never fail as a whole.
//
// File-system paths are bytes in no particular encoding. FsPathToWide keeps every byte that is
// no part of valid UTF-8 as the unit U+DC00 + byte, and WideToUtf8 turns such a unit back into
// its byte, so any path the system gives survives wide text unchanged. ShownText gives the text
// to show a person: those units become U+FFFD.
//
// Narrow paths. The program's narrow paths are code page 936 texts (they are joined with names
// from its files and written into its logs). A character of a path that code page 936 has not (a
// Latin letter such as U+00F6, Hangul, an emoji, a file-system byte that is no UTF-8) stands in
// the narrow path as the escape 0xFF followed by the six upper-case hexadecimal digits of its
// value. No code page 936 text holds the byte 0xFF, so the escape never meets a character of its
// own, and no escape stands for a character that code page 936 has, a control character or a
// separator, with one exception: a backslash within a file-system name (which may hold one) is
// escaped by FsPathToGbkPath, as the narrow path reads its own backslashes as separators.
// WideToGbkPath makes such a path, GbkPathToWide reads it back whole (and reads plain code page
// 936 as GbkToWide does); GbkPathShown gives the plain code page 936 text for a log or a stored
// code page 936 field, each escape there a '?' (a name's backslash '\'), as WideToGbk writes it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::wstring FsPathToWide(std::string_view bytes);
std::wstring ShownText(std::wstring_view wide);

// Whether a byte opens a two-byte character of code page 936 (0x81 to 0xFE); 0x80 (the euro sign)
// and 0xFF stand alone.
constexpr bool IsGbkLeadByte(unsigned char c)
{
  return c >= 0x81 && c <= 0xFE;
}

inline constexpr char kPathEscapeByte = '\xFF';
inline constexpr size_t kPathEscapeBytes = 7;  // the byte 0xFF and six hexadecimal digits

std::string WideToGbkPath(std::wstring_view wide);
std::wstring GbkPathToWide(std::string_view gbkPath);
// The narrow path of a file-system path (FsPathToWide, then WideToGbkPath), each backslash of
// its names escaped.
std::string FsPathToGbkPath(std::string_view fsPath);
// The character an escape at the start of `text` stands for, or 0 when `text` does not start
// with a valid escape.
wchar_t PathEscapeAt(std::string_view text);
std::string GbkPathShown(std::string_view gbkPath);
// The UTF-8 text of a narrow path (or of any code page 936 text) to show a person: its escapes
// read back, a file-system byte that is no UTF-8 and the non-characters U+FFFE and U+FFFF, which
// XML cannot carry, U+FFFD.
std::string GbkPathToShownUtf8(std::string_view gbkPath);

}  // namespace platform
