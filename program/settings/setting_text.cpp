/*
 * The number readers do their own parsing, by hand or through std::from_chars, so the process
 * locale cannot change a result. The wide ReadDouble narrows its text and hands it to the narrow
 * one, and no function keeps state between calls.
 */
#include "program/settings/setting_text.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace setting_text {

int32_t ReadInt(const std::wstring& text)
{
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    negative = text[i++] == L'-';
  long long v = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    v = v * 10 + (text[i++] - L'0');
    // The cap is one above INT_MAX so that "-2147483648" keeps its full magnitude until the sign
    // is applied. It also keeps v * 10 from overflowing, however many digits follow.
    if (v > static_cast<long long>(INT_MAX) + 1)
      v = static_cast<long long>(INT_MAX) + 1;  // saturated; clamped below
  }
  v = negative ? -v : v;
  return static_cast<int32_t>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
}

double ReadDouble(const char* text)
{
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
    ++text;
  // std::from_chars takes a minus sign but refuses a plus sign.
  if (*text == '+')
    ++text;
  double d = 0.0;
  const auto res = std::from_chars(text, text + std::strlen(text), d);
  return res.ec == std::errc() ? d : 0.0;
}

double ReadDouble(const std::wstring& text)
{
  std::string narrow;
  // A character outside ASCII becomes '?', which ends the number; a plain cast could turn it into
  // a digit.
  for (wchar_t c : text)
    narrow += (c > 0 && c < 128) ? static_cast<char>(c) : '?';
  return ReadDouble(narrow.c_str());
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
  std::vector<std::wstring> out;
  if (text.empty())
    return out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos)
      return out;
    // After a trailing separator, start equals the text's size; substr allows that and gives the
    // last empty piece.
    start = at + 1;
  }
}

}  // namespace setting_text
