// How the check-box report list orders rows by the texts of a column: hexadecimal numbers,
// decimal numbers (with an optional trailing "%"), date-times in the fixed form
// "yyyy-MM-dd HH:mm:ss" (also without seconds or without the time), and otherwise UTF-16
// code-unit order. Plain functions, no widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT {

// The value of a non-empty text that is entirely hexadecimal digits; none otherwise (or when it
// does not fit 64 bits).
std::optional<unsigned long long> ReadHex(const std::wstring& text);
// The value of a non-empty text that is a decimal number followed by nothing or one "%".
std::optional<double> ReadDecimal(const std::wstring& text);
// Seconds since 0001-01-01 of a date-time in the fixed form; none when it is not one.
std::optional<long long> ReadDateTime(const std::wstring& text);

// Negative, 0 or positive as a sorts before, with or after b: both hexadecimal, else both
// decimal, else both dates, else code-unit order.
int CompareReportTexts(const std::wstring& a, const std::wstring& b);

// The row order for the column's texts: a quicksort with Hoare partition around the middle
// element (not stable), ascending or descending.
std::vector<int> SortReportRows(const std::vector<std::wstring>& texts, bool ascending);

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT
