/*
 * Reads numbers from the start of a text without using the process locale. Both readers skip
 * blanks, take an optional sign and stop at the first character that does not fit. LeadingInt adds
 * up the digits itself, while LeadingDouble first marks where the number ends and then hands that
 * span to from_chars.
 */
#include "config/cnfg_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace cnfg {
namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

size_t SkipBlanks(std::string_view text)
{
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  return i;
}

}  // namespace

int32_t LeadingInt(std::string_view text)
{
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  // One above the largest int32_t, because the negative range reaches one further. For 99999999999
  // the value is held at 2147483648 from the tenth digit on, which gives 2147483647, or
  // -2147483648 with a minus sign. Holding it at each digit also keeps the int64_t from
  // overflowing.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit)
      value = kLimit;  // held: more digits cannot bring it back
  }
  if (negative)
    return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

double LeadingDouble(std::string_view text)
{
  size_t i = SkipBlanks(text);
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  const size_t mantissa = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i]))
    ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i, ++digits;
  }
  if (digits == 0)
    return 0.0;
  size_t end = i;
  // An exponent counts only if a digit follows. In "1e+" end stays behind the 1, so the text reads
  // as 1.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
      ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j]))
        ++j;
      end = j;
    }
  }
  // from_chars takes no leading '+'; the sign is applied here.
  const bool negative = text[start] == '-';
  double value = 0.0;
  const char* first = text.data() + mantissa;
  const char* last = text.data() + end;
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: decide by the exponent's sign.
    std::string_view rest(first, static_cast<size_t>(last - first));
    const size_t e = rest.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

int32_t TruncToInt32(double value)
{
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace cnfg
