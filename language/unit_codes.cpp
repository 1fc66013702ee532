/*
 * Converts between unit codes and their texts, and formats values given in base units for display.
 * One constant table pairs codes with texts for both directions, a second holds the factor and
 * decimals. FormatDecimals hands time codes to TimeValueToStr, scales the rest and then picks
 * integer, current or plain fixed-point output. TimeValueToStr checks the value's range before it
 * calls the duration and calendar helpers, which convert doubles to integers and rely on that
 * check. The invalid-unit text depends on the current language, calendar texts on the local time
 * zone.
 */
#include "language/unit_codes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "common/conversions.h"
#include "language/multi_lang.h"

namespace {

constexpr int kInvalidUnitTextId = 577;

struct UnitText {
  uint32_t code;
  const char* text;
  // False marks a text that is shown but not read back: "V" of code 1 yields to 0x100, and "H" of
  // 0x310 is not accepted at all, so parsing it ends in the fallback 17.
  bool parsed;  // StrToDataFormat gives this code for the text
};

// Codes with a text. The 16-bit codes come first so that a text that two codes share parses to
// the 16-bit one.
constexpr UnitText kUnitTexts[] = {
    {0x100, "V", true},
    {0x101, "mV", true},
    {0x200, "mA", true},
    {0x201, "A", true},
    {0x202, "μA", true},
    {0x300, "μs", true},
    {0x301, "ms", true},
    {0x302, "s", true},
    {0x303, "M:S", true},
    {0x304, "H:M:S", true},
    {0x305, "H:M:S.mS", true},
    {0x306, "H:M:S.mS.μs", true},
    {0x307, "Y-M-D", true},
    {0x308, "Y-M-D H:M:S", true},
    {0x309, "Y-M-D H:M:S.mS", true},
    {0x30A, "Y-M-D H:M:S.mS.μs", true},
    {0x30E, "D H:M:S.mS", false},
    {0x30F, "M", false},
    {0x310, "H", false},
    {0x400, "℃", true},
    {0x401, "℉", true},
    {0x500, "mAS", true},
    {0x501, "mAh", true},
    {0x502, "Ah", true},
    {0x600, "mWS", true},
    {0x601, "mWh", true},
    {0x602, "Wh", true},
    {0x700, "mΩ", true},
    {0x701, "Ω", true},
    {0x800, "mW", true},
    {0x801, "W", true},
    {1, "V", false},
    {2, "mA", false},
    {3, "μs", false},
    {4, "℃", false},
    {5, "mAS", false},
    {6, "mWS", false},
    {7, "mΩ", false},
    {8, "mW", false},
    {9, "V", false},
    {11, "C", true},
    {12, "C", false},
    {17, "", true},
    {18, "HEX", true},
    {19, "Min", true},
    {20, "OK/NO", true},
    {21, "K", true},
    {22, "%", true},
    {23, "Integer", true},
    {24, "Data", true},
    {25, "→", true},
    {32, "string[<=16]", true},
    {33, "string[<=32]", true},
    {34, "string[<=64]", true},
};

struct UnitScale {
  uint32_t code;
  double factor;  // base unit -> display unit
  int decimals;
};

// A code left out here has no numeric display. Times are missing on purpose of the lookup's false
// result, and so is the older time code 3, which FormatDecimals therefore turns into an empty
// text.
constexpr UnitScale kUnitScales[] = {
    {0x100, 1.0, 5},
    {0x101, 1000.0, 2},
    {0x200, 1.0, 2},
    {0x201, 0.001, 5},
    {0x202, 1000.0, 3},
    {0x400, 1.0, 1},
    {0x401, 1.8, 2},  // plus 32, added by FormatDecimals
    {0x500, 1.0, 2},
    {0x501, 1.0 / 3600.0, 6},
    {0x502, 1.0 / 3600000.0, 6},
    {0x600, 1.0, 2},
    {0x601, 1.0 / 3600.0, 5},
    {0x602, 1.0 / 3600000.0, 6},
    {0x700, 1.0, 2},
    {0x701, 0.001, 5},
    {0x800, 1.0, 2},
    {0x801, 0.001, 5},
    {1, 1.0, 5},
    {2, 1.0, 2},
    {4, 1.0, 1},
    {5, 1.0, 2},
    {6, 1.0, 2},
    {7, 1.0, 2},
    {8, 1.0, 2},
    {11, 1.0, 2},
    {16, 1.0, 2},
    {17, 1.0, 0},
};

constexpr double kFahrenheitOffset = 32.0;

// These codes get the six-significant-digit display in FormatDecimals. Code 2 is the older mA code
// and must behave like 0x200.
bool IsCurrentCode(uint32_t code)
{
  return code == 2 || code == kUnitMilliAmp || code == kUnitAmp || code == kUnitMicroAmp;
}

// Truncation toward zero that saturates instead of overflowing; not-a-number gives 0.
int64_t TruncToInt64(double v)
{
  if (std::isnan(v))
    return 0;
  // The bound is 2^63, which a double holds exactly; the largest int64_t, 2^63 - 1, has no exact
  // double. Converting a value at or above the bound would be undefined behaviour.
  if (v >= 9223372036854775808.0)
    return std::numeric_limits<int64_t>::max();
  // Strictly less, because -2^63 itself is a valid int64_t and may go through the cast.
  if (v < -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Truncation of a value already known to lie in [0, 2^64).
uint64_t TruncU64(double v)
{
  return static_cast<uint64_t>(v);
}

// The fields of a duration.
struct Duration {
  uint32_t totalHours = 0;  // not wrapped at 24, printed as a 32-bit value
  uint32_t totalMinutes = 0;
  uint32_t hour = 0;  // of the day
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t days = 0;
  uint16_t millisecond = 0;
  uint16_t microsecond = 0;
};

// Each field is truncated from the full value, not rounded, so nothing carries upward. 3723456789
// gives 789 μs, 456 ms, 3 s, minute 62 % 60 = 2 and 1 hour. The caller must have checked that the
// value lies in [0, 2^64).
Duration FromMicroseconds(double us)
{
  Duration d;
  d.microsecond = static_cast<uint16_t>(TruncU64(us) % 1000u);
  d.millisecond = static_cast<uint16_t>(TruncU64(us / 1000.0) % 1000u);
  d.second = static_cast<uint32_t>(TruncU64(us / 1e6) % 60u);
  d.minute = static_cast<uint32_t>(TruncU64(us / 6e7) % 60u);
  const uint64_t hours = TruncU64(us / 3.6e9);
  d.totalHours = static_cast<uint32_t>(hours);
  // Built from the hours and the minute already reduced to 0..59, so the two agree: 1 hour and 2
  // minutes give 62. The sum is formed in 64 bits and cut to 32 afterwards.
  d.totalMinutes = static_cast<uint32_t>(hours * 60u + d.minute);
  d.hour = static_cast<uint32_t>(hours % 24u);
  d.days = static_cast<uint32_t>(TruncU64(us / 8.64e10));
  return d;
}

// Milliseconds and microseconds keep their zero defaults, since the two formats counted in seconds
// print neither; 3723.9 becomes 01:02:03.
Duration FromSeconds(double s)
{
  Duration d;
  d.second = static_cast<uint32_t>(TruncU64(s) % 60u);
  d.minute = static_cast<uint32_t>(TruncU64(s / 60.0) % 60u);
  const uint64_t hours = TruncU64(s / 3600.0);
  d.totalHours = static_cast<uint32_t>(hours);
  d.totalMinutes = static_cast<uint32_t>(hours * 60u + d.minute);
  d.hour = static_cast<uint32_t>(hours % 24u);
  d.days = static_cast<uint32_t>(TruncU64(s / 86400.0));
  return d;
}

// Local calendar time of a microsecond time since 1970 UTC; empty for a time after the year
// 3000, which the local-time conversion refuses (its year would not fit the four digits, and
// past 65535 it would wrap to a plausible wrong one), and when the platform refuses it.
std::string CalendarText(uint32_t code, double us, const Duration& d)
{
  const int64_t whole = TruncToInt64(us / 1e6);
  // This check comes before the conversion to time_t and struct tm, so the year below stays within
  // four digits.
  if (whole < 0 || static_cast<uint64_t>(whole) > kLastLocalTimeSecond)
    return {};
  const time_t seconds = static_cast<time_t>(whole);
  struct tm tm {};
  // localtime_r fills the caller's own struct, where localtime would use a buffer shared between
  // threads.
  if (localtime_r(&seconds, &tm) == nullptr)
    return {};
  const unsigned year = static_cast<uint16_t>(tm.tm_year + 1900);
  const unsigned month = static_cast<unsigned>(tm.tm_mon + 1);
  const unsigned day = static_cast<unsigned>(tm.tm_mday);
  const unsigned hour = static_cast<unsigned>(tm.tm_hour);
  const unsigned minute = static_cast<unsigned>(tm.tm_min);
  const unsigned second = static_cast<unsigned>(tm.tm_sec);
  switch (code) {
    case 0x307: return FormatStr("%04hu-%02u-%02u", year, month, day);
    case 0x308:
      return FormatStr("%04hu-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
    case 0x309:
      return FormatStr("%04hu-%02u-%02u %02u:%02u:%02u.%03hu", year, month, day, hour, minute,
                       second, unsigned{d.millisecond});
    default:  // 0x30A
      return FormatStr("%04hu-%02u-%02u %02u:%02u:%02u.%03hu.%03hu", year, month, day, hour, minute,
                       second, unsigned{d.millisecond}, unsigned{d.microsecond});
  }
}

}  // namespace

std::string DataFormatNames(uint32_t code)
{
  for (const UnitText& u : kUnitTexts) {
    if (u.code == code)
      return u.text;
  }
  return MultiLang::MultiLangMng::Instance().GetLangStr(kInvalidUnitTextId) +
         FormatStr("(0x%08X)", code);
}

uint16_t StrToDataFormat(const std::string& text)
{
  for (const UnitText& u : kUnitTexts) {
    if (u.parsed && text == u.text)
      return static_cast<uint16_t>(u.code);
  }
  // An empty text has already matched the entry of code 17 in the table, so this line serves
  // unlisted texts. The caller can't tell the two cases apart.
  return static_cast<uint16_t>(kUnitInteger);
}

bool DataFormatScale(uint32_t code, double& factor, int& decimals)
{
  for (const UnitScale& s : kUnitScales) {
    if (s.code == code) {
      factor = s.factor;
      decimals = s.decimals;
      return true;
    }
  }
  // Both outputs are set on failure too, so a caller that ignores the result still works with a
  // neutral scale.
  factor = 1.0;
  decimals = 0;
  return false;
}

namespace {

constexpr int kMaxFixedDecimals = 20;

// "%.0<decimals>f" of the value; the exact decimal rounding of printf, without its format
// parsing (a report formats a value of every record).
std::string FixedDecimals(double value, int decimals)
{
  // The slower printf route takes infinities, not-a-number and unusual decimal counts. The inner
  // call builds the pattern: 2 decimals give "%.02f".
  if (!std::isfinite(value) || decimals <= 0 || decimals > kMaxFixedDecimals)
    return FormatStr(FormatStr("%%.0%df", decimals).c_str(), value);
  // Sized for the largest double: a sign, 309 integer digits, the point and 20 decimals make 331
  // characters, and the array holds 336.
  char buf[std::numeric_limits<double>::max_exponent10 + kMaxFixedDecimals + 8];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // to_chars writes no terminating zero, so the end pointer must set the length.
  return std::string(buf, r.ptr);
}

}  // namespace

std::string FormatDecimals(uint32_t code, double value)
{
  if (code >= kUnitTimeFirst && code <= kUnitTimeLast)
    return TimeValueToStr(code, value);

  double factor = 1.0;
  int decimals = 0;
  if (!DataFormatScale(code, factor, decimals))
    return {};
  double scaled = value * factor;
  // The offset follows the factor: 36.6 ℃ gives 65.88 + 32 = 97.88.
  if (code == kUnitFahrenheit)
    scaled += kFahrenheitOffset;

  if (decimals == 0)
    return Int64ToStr(TruncToInt64(scaled));

  if (IsCurrentCode(code)) {
    // Also true for -0.0, which would otherwise print with a minus sign. The fixed texts skip the
    // cut to six digits.
    if (value == 0.0)
      return code == kUnitMicroAmp ? "0.000" : "0.000000";
    // Replaces the table's decimals for currents, giving the cut enough digits to work on. 1500 mA
    // shown in A is first "1.500000000" and then "1.50000".
    const int currentDecimals = code == kUnitAmp ? 9 : code == kUnitMicroAmp ? 3 : 6;
    std::string s = FixedDecimals(scaled, currentDecimals);
    CutToSixDigits(s);
    return s;
  }
  return FixedDecimals(scaled, decimals);
}

std::string TimeValueToStr(uint32_t code, double value)
{
  // Negative, not-a-number and values beyond 64 bits have no time text.
  if (!(value >= 0.0) || value >= 18446744073709551616.0)
    return {};
  // The switch below relies on this: its default branch stands for 0x30E alone because other codes
  // have left here or have their own case.
  if (code < kUnitTimeFirst || code > kUnitTimeLast)
    return {};

  const bool inSeconds = code == 0x30C || code == 0x30D;
  const Duration d = inSeconds ? FromSeconds(value) : FromMicroseconds(value);
  const unsigned ms = d.millisecond;
  const unsigned us = d.microsecond;
  switch (code) {
    case 0x300: return TrimTrailingZeros(DoubleToStr(value));
    case 0x301: return TrimTrailingZeros(DoubleToStr(value / 1000.0));
    case 0x302: return TrimTrailingZeros(DoubleToStr(value / 1000000.0));
    case 0x303: return FormatStr("%02u:%02u", d.totalMinutes, d.second);
    case 0x304:
    case 0x30C: return FormatStr("%02u:%02u:%02u", d.totalHours, d.minute, d.second);
    case 0x305: return FormatStr("%02u:%02u:%02u.%03hu", d.totalHours, d.minute, d.second, ms);
    case 0x306:
      return FormatStr("%02u:%02u:%02u.%03hu.%03hu", d.totalHours, d.minute, d.second, ms, us);
    case 0x307:
    case 0x308:
    case 0x309:
    case 0x30A: return CalendarText(code, value, d);
    case 0x30B: return FormatStr("%02u:%02u.%03hu", d.totalMinutes, d.second, ms);
    case 0x30D: return FormatStr("%ud %02u:%02u:%02u", d.days, d.hour, d.minute, d.second);
    default:  // 0x30E
      return FormatStr("%ud %02u:%02u:%02u.%03hu", d.days, d.hour, d.minute, d.second, ms);
  }
}

// Zeros count only after the first other digit, so "-0.001234567" keeps 1 to 6 as its six digits.
// A text without a point is never shortened, since that would change its magnitude.
void CutToSixDigits(std::string& text)
{
  int significant = 0;
  bool pointSeen = false;
  bool nonZeroSeen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      pointSeen = true;
    } else if (c == '-' || c == '+') {
      // signs count nothing
    } else if (c == '0') {
      if (nonZeroSeen)
        ++significant;
    } else {
      nonZeroSeen = true;
      ++significant;
    }
    if (significant >= 6 && pointSeen) {
      // When the sixth digit came before the point, the cut happens at the point and drops it:
      // "1234567.89" becomes "1234567". Otherwise the current digit is the sixth and stays.
      text.resize((c == '.' && i > 0) ? i : i + 1);
      return;
    }
  }
}

std::string TrimTrailingZeros(const std::string& text)
{
  const size_t point = text.rfind('.');
  if (point == std::string::npos)
    return text;
  size_t end = text.size();
  // The walk stops at the last point at the latest, so zeros of the integer part survive: "10.0"
  // loses ".0" and stays "10".
  while (end > point) {
    const char c = text[end - 1];
    if (c == '.') {
      --end;
      break;
    }
    if (c != '0')
      break;
    --end;
  }
  std::string s = text.substr(0, end);
  if (s.empty())
    s = "0";
  return s;
}
