// The arithmetic of the axis range dialog: a time in hours split into hour, minute and second
// fields and summed back, and the reading of a typed number.
// Plain functions; safe on any thread.
#pragma once

#include <string>

// A time as whole hours, minutes and seconds of its size, and its sign.
struct HmsFields {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  bool negative = false;
};

// Hours as whole hours, minutes and seconds, each truncated: 1.5 gives 1, 30, 0; -1.1856 gives
// 1, 11, 8, negative.
HmsFields SplitHours(double hours);
// The fields' texts: "%d", "%02d", "%02d", with the sign of a negative time once, before the hours
// (-1.1856 h reads "-1", "11", "08"; -0.5 h "-0", "30", "00").
void HmsTexts(const HmsFields& f, std::wstring& hours, std::wstring& minutes,
              std::wstring& seconds);
// The typed fields back as hours: SumHms of their leading numbers; a minus sign on the hour field
// ("-0" too) makes the whole time negative, the minutes and seconds adding to its size.
double HmsTextsToHours(const std::wstring& hours, const std::wstring& minutes,
                       const std::wstring& seconds);
// (h + m / 60) + s / 60 / 60 in single precision, widened: fields above 59 add their share, and
// 2, 15, 30 gives 2.258333444595337.
double SumHms(float hours, float minutes, float seconds);
// The leading number of a typed text, 0 when it does not start with one (" 12abc" reads 12).
double LeadingNumber(const std::wstring& text);
// A range end as the dialog shows it: "%.2f".
std::wstring RangeText(double value);
