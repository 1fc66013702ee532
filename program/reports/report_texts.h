// Small texts of the report writers: a record's current and voltage in the unit the user chose,
// and the two path and cell helpers of the general and visual reports.
//
// Free functions without state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/data/value_formatters.h"
#include "program/settings/unit_scheme.h"

namespace reports {

// Unit choices of the unit scheme: 0 the milli unit (mA, mV), anything else the whole unit.
inline constexpr int kMilliUnit = 0;

// A current given in mA, shown in mA (six decimals) or A (nine), cut after the sixth significant
// digit; exactly 0 gives "0.000000". Assigned to `out`, which is also the result.
const std::wstring& FormatCurrentText(double milliAmps, std::wstring& out, int unitChoice);
// A voltage given in V, shown in mV (two decimals) or V (five). Assigned to `out` and returned.
const std::wstring& FormatVoltageText(double volts, std::wstring& out, int unitChoice);
// The same two texts as narrow (ASCII) text, for writers that build narrow rows.
std::string CurrentText(double milliAmps, int unitChoice);
std::string VoltageText(double volts, int unitChoice);

// Appenders of narrow row texts: the same characters as the C library's "%llu", "%.<d>f" and
// the six-significant-digit format (SixDigitFormat), without parsing a format each time, but
// for a value that the decimals round to zero: it is written without a sign ("0.00000", not
// "-0.00000"), as every other zero is.
void AppendUnsigned(std::string& out, uint64_t value);
void AppendFixed(std::string& out, double value, int decimals);
void AppendSixDigits(std::string& out, double value);
// Removes the sign of a number text from `from` on that reads zero ("-0", "-0.000").
void UnsignZero(std::string& text, size_t from = 0);
void UnsignZero(std::wstring& text, size_t from = 0);

// The unit scheme's list in the custom report: the titles of current, voltage, capacity,
// specific capacity, energy, specific energy, AC resistance, temperature and record time, and
// the unit text of each (the time by the time type, in the report's language).
std::vector<std::wstring> UnitSchemeTitles(const TitleSource& titles);
std::vector<std::wstring> UnitSchemeTexts(const CUnitScheme& units, int language);
// The record grid's unit choice (ApplyUnitRule's mA/mV/mAh/mWh/mΩ/℃ 0 or A/V/Ah/Wh/Ω/°F 1)
// that shows a value of grid unit kind `kind` (GridUnitKind) in the unit UnitSchemeTexts names
// for it; -1 for a kind the list does not name (time, percent, none). A specific capacity or
// energy takes 0: mAh/g and Ah/kg (mWh/g and Wh/kg) are the same number.
int SchemeUnitChoice(const CUnitScheme& units, int kind);

// Removes a trailing ".txt" from the path, if it has one.
void TrimTxtExtension(std::wstring& path);
// Replaces every blank by "_"; the number replaced.
int ReplaceBlanksWithUnderscores(std::wstring& text);

}  // namespace reports
