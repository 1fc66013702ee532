/*
 * Converts between a time in hours and the three typed fields. SplitHours and HmsTexts lead to the
 * display; HmsTextsToHours goes back through LeadingNumber and SumHms. The sign travels apart from
 * the sizes, so it survives when the hour field is zero.
 */
#include "program/curves/range_fields.h"

#include <cmath>
#include <cstdlib>

#include "common/win_format.h"

namespace {

constexpr double kMinutesPerHour = 60.0;
constexpr float kSixty = 60.0f;

// A field that no int holds reads as 0.
int TruncatedField(double v)
{
  // NaN fails the comparison too and gives 0, which keeps the cast defined.
  return std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : 0;
}

}  // namespace

HmsFields SplitHours(double hours)
{
  HmsFields f;
  f.negative = hours < 0;
  hours = std::fabs(hours);
  f.hours = TruncatedField(hours);
  // Each field is cut from what the larger one left: 1.1856 leaves 11.136 minutes, then 0.136 * 60
  // = 8.16 seconds.
  const double fraction = (hours - f.hours) * kMinutesPerHour;
  f.minutes = TruncatedField(fraction);
  f.seconds = TruncatedField((fraction - f.minutes) * kMinutesPerHour);
  return f;
}

void HmsTexts(const HmsFields& f, std::wstring& hours, std::wstring& minutes, std::wstring& seconds)
{
  hours = NS_ZEQ::FormatW(f.negative ? L"-%d" : L"%d", f.hours);
  minutes = NS_ZEQ::FormatW(L"%02d", f.minutes);
  seconds = NS_ZEQ::FormatW(L"%02d", f.seconds);
}

double SumHms(float hours, float minutes, float seconds)
{
  const float sum = (hours + minutes / kSixty) + seconds / kSixty / kSixty;
  return static_cast<double>(sum);
}

double HmsTextsToHours(const std::wstring& hours, const std::wstring& minutes,
                       const std::wstring& seconds)
{
  const auto field = [](const std::wstring& text) {
    return static_cast<float>(LeadingNumber(text));
  };
  const float h = field(hours);
  // signbit, not h < 0, because "-0" parses to negative zero, which compares equal to 0.
  if (!std::signbit(h))
    return SumHms(h, field(minutes), field(seconds));
  return -SumHms(-h, std::fabs(field(minutes)), std::fabs(field(seconds)));
}

double LeadingNumber(const std::wstring& text)
{
  // Typed numbers are plain ASCII; anything else ends the number.
  std::string narrow;
  for (wchar_t c : text) {
    // A null character ends the number as well, as does a negative value where wchar_t is signed.
    if (c <= 0 || c > 0x7F)
      break;
    narrow.push_back(static_cast<char>(c));
  }
  // strtod skips leading white space and accepts exponents, so "1e2" reads 100.
  return std::strtod(narrow.c_str(), nullptr);
}

std::wstring RangeText(double value)
{
  return NS_ZEQ::FormatW(L"%.2f", value);
}
