// Conversions between code page 936 (GBK) bytes, wide text (wchar_t, UTF-32 here) and UTF-8,
// over iconv. A byte sequence that is not valid in the source encoding becomes U+FFFD (or '?'
// when converting to GBK a character GBK has not); the conversions never fail as a whole.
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

}  // namespace platform
