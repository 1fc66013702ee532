// Number, time and text conversions shared by every record dump, setting and view.
//
// Free functions without state; every text is a narrow std::string in code page 936 and is
// returned by value. Safe to call from any thread. None of them throws to its caller.
//
// Microsecond time: unsigned 64-bit microseconds since 1970-01-01 00:00:00 UTC, shown in the
// machine's local time. Second count: unsigned 64-bit seconds (durations).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- numbers to text ----
std::string UIntToStr(uint32_t value);    // decimal digits
std::string IntToStr(int32_t value);      // "%d"
std::string Int64ToStr(int64_t value);    // decimal, '-' before a negative value
std::string UInt64ToStr(uint64_t value);  // decimal digits
std::string IntToHexStr(int32_t value);   // "%08X" of the 32-bit pattern
std::string HexStr(int32_t value);        // "0x%08X"
std::string HashNumStr(uint16_t value);   // "#" + decimal
std::string DoubleToStr(double value);    // "%f"; the whole text however long it is

// Windows-style printf formatting (see common/win_format.h); the result is never cut.
std::string FormatStr(const char* fmt, ...);

// A printf pattern that shows x with six significant digits: "%.0" + (6 - n) + "f", where n is
// the length of the decimal text of |x| truncated to a signed 32-bit integer; "%.00f" when
// 6 - n is not positive.
std::string SixDigitFormat(double x);
// The decimals of that pattern: 6 - n, and 0 where that is not positive.
int SixDigitDecimals(double x);

// x in a field of exactly seven characters (right-aligned, blanks on the left); seven blanks
// when the "%lf" text of x is longer than 63 characters.
std::string DoubleToStr7(double x);

// ---- byte buffers ----
inline constexpr uint32_t kHexBytesMax = 520;  // room of the HexStrToBytes output buffer

std::string BytesToHexStr(const uint8_t* bytes, uint32_t length);  // "01 AB"; "" for 0 bytes
std::string Bytes8ToHexStr(const uint8_t* bytes8);                 // 16 digits, byte 0 first
std::string BytesToHex0x(const uint8_t* bytes8);                   // "0x" + Bytes8ToHexStr
std::string BytesToBinStr(const uint8_t* bytes,
                          uint32_t length);  // 8 of '0'/'1' per byte, MSB first

// Decodes pairs of hexadecimal digits (most significant pair first) into out, which has room
// for kHexBytesMax bytes. Fails, writing neither out nor count, when the text is empty, of odd
// length, longer than 2 * kHexBytesMax digits or holds a character that is not a hex digit.
bool HexStrToBytes(const std::string& text, uint8_t* out, uint32_t& count);

void ReverseBytes(uint8_t* bytes, uint32_t length);  // in place

// ---- times ----
// The last second that the local-time conversion of the times below accepts: 3000-12-31
// 23:59:59 UTC. A later time has no calendar text.
inline constexpr uint64_t kLastLocalTimeSecond = 32535215999ULL;

// "%04d-%02d-%02d %02d:%02d:%02d.%03I64d" local time; "0000-00-00 00:00:00.000" for 0 and for a
// time beyond the year 3000.
std::string TimeMsToStr(uint64_t timeUs);
std::string TimeToStr(uint64_t timeUs);      // the first 19 characters of TimeMsToStr
uint64_t GetNowUs();                         // now, with millisecond resolution; one clock read
std::string GetLocalTimeStr();               // "%04d-%02d-%02d %02d:%02d:%02d"
std::string GetLocalTimeStamp();             // "%04d%02d%02d%02d%02d%02d"
std::string SecondsToHms(uint64_t seconds);  // "%02lu:%02lu:%02lu", hours not wrapped

// "H:M:S" (any number of fields, the rightmost counts seconds, each further one 60 times the
// one to its right) to seconds. Every field must be decimal digits, blanks allowed around them.
// The two-argument form fails on a malformed text or an overflow and leaves seconds unchanged;
// the one-argument form gives 0 then.
bool HmsToSeconds(const std::string& text, uint64_t& seconds);
uint64_t HmsToSeconds(const std::string& text);

// ---- texts ----
// Reads a decimal integer as "%d" does (leading blanks, optional sign, digits; what follows is
// ignored). Empty or blank text: false. A text that does not begin with a number: true and the
// value unchanged (callers rely on this). A number beyond the 32-bit range: false, unchanged.
bool StrToInt(const std::string& text, int32_t& value);

// The characters of a fixed-size field before its first NUL (all of them when there is none).
std::string FixedFieldToStr(const char* field, uint32_t fieldLength);

std::string TrimSpaces(const std::string& text);  // blanks (0x20) only

// The largest length of at most limit bytes that does not split a double-byte character of code
// page 936 (a lead byte 0x81..0xFE takes the byte after it).
size_t GbkPrefixLength(const char* text, size_t length, size_t limit);

// Pieces between separators; an empty final piece is dropped ('a;;b;' -> 'a', '', 'b'). out is
// cleared first and stays empty for an empty text or separator.
void SplitStr(const std::string& text, const std::string& separator, std::vector<std::string>& out);

// Replaces every occurrence of search in text, continuing behind each inserted replacement.
// An empty search changes nothing. Always true.
bool ReplaceAll(const std::string& search, const std::string& replacement, std::string& text);

// Whole-text match in the ECMAScript grammar, on an engine whose time and stack never grow
// exponentially. A pattern that does not compile, a pattern of more than 1,024 characters, a
// pattern with back-references (they need unbounded backtracking), a pattern with a repeat count
// beyond 1,000 or repeats that multiply past 100,000 copies (common/regex_refusal.h) and a match
// the engine cannot complete within its limits give false. Compiled patterns are kept by pattern
// text (at most 256), so repeated checks against one pattern compile it once. Safe to call from any
// thread.
bool RegexMatchStr(const std::string& pattern, const std::string& text);
inline constexpr size_t kMaxRegexPatternLength = 1024;
// Number of compiled patterns held (for tests).
size_t RegexCacheSize();

bool IsValidIndex250(uint32_t value);  // low 8 bits in 1..250
bool IsValidIndex16(uint32_t value);   // low 8 bits in 1..16
