// Conversions between code page 936 (GBK) bytes, wide text (wchar_t, UTF-32 here) and UTF-8,
// over iconv. A byte sequence that is not valid in the source encoding becomes U+FFFD (or '?'
// when converting to GBK a character GBK has not); the conversions never fail as a whole.
//
// File-system paths are bytes in no particular encoding. FsPathToWide keeps every byte that is
// no part of valid UTF-8 as the unit U+DC00 + byte, and WideToUtf8 turns such a unit back into
// its byte, so any path the system gives survives wide text unchanged. ShownText gives the text
// to show a person: those units become U+FFFD.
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

}  // namespace platform
