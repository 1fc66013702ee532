// Unit codes: their texts, the parse of a unit text, the scale and decimals of each display unit,
// and the display text of a value given in its base unit.
//
// Record values are stored in base units: V, mA, mA·s, mW·s, mΩ, mW, ℃, and microseconds for
// times. A unit code is 16 bits: from 0x100 upward the high byte is the quantity and the low byte
// the unit; the single-byte codes 1 to 34 are the older data-type codes, accepted as well.
//
//   0x100 V    0x101 mV                         0x400 ℃    0x401 ℉
//   0x200 mA   0x201 A    0x202 μA              0x500 mAS  0x501 mAh  0x502 Ah
//   0x300..0x30E times (see TimeValueToStr)     0x600 mWS  0x601 mWh  0x602 Wh
//   0x30F M    0x310 H    (named, not shown)    0x700 mΩ   0x701 Ω
//                                               0x800 mW   0x801 W
//
// Unit texts are narrow code page 936: "μ" is A6 CC, "Ω" A6 B8, "℃" A1 E6, "℉" A8 48, "→" A1 FA.
// Free functions without state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

// Unit codes with a meaning of their own in the functions below.
inline constexpr uint32_t kUnitVolt = 0x100;
inline constexpr uint32_t kUnitMilliAmp = 0x200;
inline constexpr uint32_t kUnitAmp = 0x201;
inline constexpr uint32_t kUnitMicroAmp = 0x202;
inline constexpr uint32_t kUnitTimeFirst = 0x300;  // microseconds
inline constexpr uint32_t kUnitTimeLast = 0x30E;   // "D H:M:S.mS"
inline constexpr uint32_t kUnitCelsius = 0x400;
inline constexpr uint32_t kUnitFahrenheit = 0x401;
inline constexpr uint32_t kUnitInteger = 17;  // the code of an empty or unknown unit text

// The text of a unit code; for a code without text the current language's invalid-unit text
// (text id 577) followed by "(0x%08X)" with the code. Code 17 has the empty text.
std::string DataFormatNames(uint32_t code);

// The unit code of a unit text: exact, case-sensitive; 17 for an empty or unlisted text. The
// texts of the older codes parse to the 16-bit codes ("V" gives 0x100), "C" gives 11.
uint16_t StrToDataFormat(const std::string& text);

// The factor from the base unit to the display unit and the display decimals. False, with
// factor 1 and decimals 0, for a code that is not shown as a number (times among them). For ℉
// the factor 1.8 is that of a temperature difference; FormatDecimals adds the offset 32.
bool DataFormatScale(uint32_t code, double& factor, int& decimals);

// The display text of a value given in its base unit:
// - times (0x300 to 0x30E): TimeValueToStr;
// - code 17: the scaled value truncated toward zero to an integer;
// - currents (2, 0x200, 0x201, 0x202): exactly 0 gives "0.000" (μA) or "0.000000"; else 6
//   decimals (9 for A, 3 for μA), cut after the sixth significant digit (CutToSixDigits);
// - every other scaled unit: the table's decimals, not cut;
// - a code without scale gives an empty text.
std::string FormatDecimals(uint32_t code, double value);
// The unit code comes first; a call with the value first is refused at compile time.
std::string FormatDecimals(double value, uint32_t code) = delete;

// The text of a time in a time unit 0x300 to 0x30E; the value counts microseconds, for 0x30C
// and 0x30D seconds. Empty for a negative value, a value too large for 64 bits or not a number,
// a calendar time after 3000-12-31 23:59:59 UTC (kLastLocalTimeSecond) or that the platform
// cannot convert, and any other code.
//   0x300 μs, 0x301 ms, 0x302 s   the number without trailing zeros ("1.5", "0")
//   0x303 "%02u:%02u"              total minutes, seconds
//   0x304 "%02u:%02u:%02u"         total hours, minutes, seconds (also 0x30C)
//   0x305 ... ".%03hu"             with milliseconds
//   0x306 ... ".%03hu.%03hu"       with milliseconds and microseconds
//   0x307..0x30A                   local date; date and time; with ms; with ms and μs
//   0x30B "%02u:%02u.%03hu"        total minutes, seconds, milliseconds
//   0x30D "%ud %02u:%02u:%02u"     days, hour of the day, minutes, seconds
//   0x30E "%ud %02u:%02u:%02u.%03hu"  days, hour of the day, minutes, seconds, milliseconds
std::string TimeValueToStr(uint32_t code, double value);

// Cuts a number text after its sixth significant digit, never inside the integer part:
// "1234567.89" -> "1234567", "12345.678" -> "12345.6", "-0.001234567" -> "-0.00123456".
void CutToSixDigits(std::string& text);

// The text without trailing zeros after its decimal point (and without a bare point):
// "12.500000" -> "12.5", "3.000000" -> "3", ".000" -> "0", "100" stays "100".
std::string TrimTrailingZeros(const std::string& text);
