// Small helpers of the database library: code names for log texts, range checks of channel
// addresses, time and hexadecimal texts, and the level code of a device-log code. All are total:
// they return their fallback text, false or 0 and never log. Texts are code page 936; captions
// are the language manager's built-in Chinese texts, whatever language the host loaded.
#pragma once

#include <cstdint>
#include <string>

namespace VYK90 {

// Built-in Chinese text of a language text id ("" when the id has none).
std::string DefaultText(int id);

// Name of a device type for log texts: "Invld" for 0, a short word for each device family
// (0x81 has a second name for a non-zero flag), "Invld(0x%02X)" for any other code.
std::string DevTypeName(uint32_t code, uint16_t flag = 0);
// Name of a condition kind of the condition search; "无效查询条件(0x%08X)" for unknown kinds.
std::string QueryCndName(uint32_t kind);

// Range checks; the first three look at the low byte only.
bool IsValidUnitId(uint32_t id);     // 1 to 250
bool IsValidChlId(uint32_t id);      // 1 to 16
bool IsValidMidType(uint32_t type);  // 0, 0x81 to 0x84, 0x86, 0x87, 0x89
bool IsNonZero(uint32_t value);

// Level code stored beside a device-log code: 1, 2, 80, 90, or 0 for every other code.
uint32_t ClassifyResultCode(int32_t code);

// "Y-M-D h:m:s[.ms[:us]]" as local time, in microseconds since 1970 (missing fractions count as
// 0, so a datetime column's "Y-M-D h:m:s" reads); 0 when any of year to second is missing, the
// year is below 1900, the month is 0, or the time does not exist.
uint64_t StrToTime(const std::string& text);

// Pairs of hexadecimal digits (either case) into bytes. False when the text is empty, of odd
// length, longer than the capacity allows, or holds a character that is not a hex digit; `count`
// is set to half the length before the capacity check (as the stored rows expect).
bool HexToBytes(const std::string& text, uint8_t* out, uint32_t capacity, uint32_t& count);

// Whole-text match in the ECMAScript grammar; false for a pattern that does not compile.
bool RegexMatch(const std::string& pattern, const std::string& text);
// True when a file or folder matches the path.
bool FileExists(const std::string& path);

std::string FormatIntCStr(const int32_t* value);  // "%d"; "" for null
void ClearTwoU64(uint64_t& a, uint64_t& b);

}  // namespace VYK90
