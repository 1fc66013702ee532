/*
 * Turns numbers, byte buffers and times into text, parses some of them back, and matches texts
 * against patterns. The parsers work on local values and store their result as the last step, so a
 * failure leaves the caller's variables untouched. Calendar texts of given times come from
 * TimeMsToStr, which TimeToStr merely shortens. RegexMatchStr asks LookupPattern for a compiled
 * pattern, which calls CompilePattern on a miss. The pattern cache is the one piece of shared
 * mutable state here, and its mutex guards each access.
 */
#include "common/conversions.h"

#include "common/regex_refusal.h"
#include "common/win_format.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <regex>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Stands in for a time without calendar text. It has the same 23-character shape as a real time,
// so the cut to 19 characters in TimeToStr works on it too.
constexpr const char* kZeroTimeMs = "0000-00-00 00:00:00.000";

// Accepts both letter cases and gives -1 for other characters; callers must rule out -1 before
// shifting or combining the result.
int HexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Compares ranges directly because std::isdigit is undefined for a negative char, which the bytes
// of a double-byte character can be.
bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// Patterns longer than this are refused: a pattern is a short configuration text.
constexpr size_t kMaxPatternLength = kMaxRegexPatternLength;

}  // namespace

std::string UIntToStr(uint32_t value)
{
  return std::to_string(value);
}
std::string IntToStr(int32_t value)
{
  return std::to_string(value);
}
std::string Int64ToStr(int64_t value)
{
  return std::to_string(value);
}
std::string UInt64ToStr(uint64_t value)
{
  return std::to_string(value);
}
std::string IntToHexStr(int32_t value)
{
  return NS_ZEQ::FormatA("%08X", value);
}
std::string HexStr(int32_t value)
{
  return NS_ZEQ::FormatA("0x%08X", value);
}
std::string HashNumStr(uint16_t value)
{
  return "#" + std::to_string(value);
}
std::string DoubleToStr(double value)
{
  return NS_ZEQ::FormatA("%f", value);
}

std::string FormatStr(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  std::string out = NS_ZEQ::VFormatA(fmt, ap);
  va_end(ap);
  return out;
}

// Counts the integer digits of |x| by repeated division; the sign does not count. 123.4 has 3
// digits and gets 3 decimals, -99999 has 5 and gets 1. The range test must come before the cast,
// since converting an out-of-range double to an integer is undefined; NaN fails the comparison and
// keeps n = 11, which ends as 0 decimals.
int SixDigitDecimals(double x)
{
  const double a = std::fabs(x);
  int n = 11;  // beyond the 32-bit range, and NaN: the text of INT32_MIN
  if (a < 2147483648.0) {
    n = 1;
    for (uint32_t whole = static_cast<uint32_t>(a); whole >= 10; whole /= 10)
      ++n;
  }
  return std::max(6 - n, 0);
}

std::string SixDigitFormat(double x)
{
  const int decimals = SixDigitDecimals(x);
  if (decimals > 0)
    return "%.0" + std::to_string(decimals) + "f";
  return "%.00f";
}

std::string DoubleToStr7(double x)
{
  std::string t = NS_ZEQ::FormatA("%lf", x);
  if (t.size() > 63)
    return std::string(7, ' ');
  // Saved before the cut because the correction below may need it. For 12345678.9 the cut text is
  // "1234567" and the eighth character '8'; the difference exceeds 1, so the result is "1234568".
  // For 1234567.5 the difference is 0.5 and the cut text stays.
  char eighth = t.size() > 7 ? t[7] : '\0';
  if (t.size() > 7)
    t.resize(7);
  if (x - std::strtod(t.c_str(), nullptr) > 1.0) {
    // Eight or more integer digits: the seventh place shows the rounded-off digit.
    if (eighth == '\0')
      t.resize(6);
    else
      t[6] = eighth;
  }
  if (t.size() < 7)
    t.insert(0, 7 - t.size(), ' ');
  return t;
}

std::string BytesToHexStr(const uint8_t* bytes, uint32_t length)
{
  std::string out;
  if (bytes == nullptr || length == 0)
    return out;
  // Widened before multiplying, since a 32-bit product would wrap for lengths above a third of the
  // 32-bit range.
  out.reserve(static_cast<size_t>(length) * 3);
  for (uint32_t i = 0; i < length; ++i) {
    if (i != 0)
      out += ' ';
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Reads exactly 8 bytes, so the caller must supply that many. A null pointer gives an empty text,
// which BytesToHex0x turns into a bare "0x".
std::string Bytes8ToHexStr(const uint8_t* bytes8)
{
  std::string out;
  if (bytes8 == nullptr)
    return out;
  for (int i = 0; i < 8; ++i) {
    out += kHexDigits[bytes8[i] >> 4];
    out += kHexDigits[bytes8[i] & 0x0F];
  }
  return out;
}

std::string BytesToHex0x(const uint8_t* bytes8)
{
  return "0x" + Bytes8ToHexStr(bytes8);
}

std::string BytesToBinStr(const uint8_t* bytes, uint32_t length)
{
  std::string out;
  if (bytes == nullptr)
    return out;
  out.reserve(static_cast<size_t>(length) * 8);
  for (uint32_t i = 0; i < length; ++i)
    for (int bit = 7; bit >= 0; --bit)
      out += (bytes[i] >> bit) & 1 ? '1' : '0';
  return out;
}

bool HexStrToBytes(const std::string& text, uint8_t* out, uint32_t& count)
{
  if (out == nullptr || text.empty() || text.size() % 2 != 0 || text.size() / 2 > kHexBytesMax)
    return false;
  // The whole text is checked before the first byte is stored; merging this loop with the decoding
  // one would leave partial output on failure.
  for (char c : text)
    if (HexValue(c) < 0)
      return false;
  const uint32_t n = static_cast<uint32_t>(text.size() / 2);
  for (uint32_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  count = n;
  return true;
}

void ReverseBytes(uint8_t* bytes, uint32_t length)
{
  // Besides skipping pointless work, this keeps length - 1 from wrapping to 4294967295 for an
  // empty buffer.
  if (bytes == nullptr || length < 2)
    return;
  for (uint32_t i = 0, j = length - 1; i < j; ++i, --j) {
    uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

// The argument is in microseconds; milliseconds are just the precision of the text.
std::string TimeMsToStr(uint64_t timeUs)
{
  if (timeUs == 0)
    return kZeroTimeMs;
  const uint64_t s = timeUs / 1000000;
  if (s > kLastLocalTimeSecond)
    return kZeroTimeMs;
  std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  // localtime_r fills the caller's own struct, whereas localtime shares a static buffer between
  // threads.
  if (localtime_r(&t, &tm) == nullptr)
    return kZeroTimeMs;
  // Truncates instead of rounding, so 999999 microseconds show as 999 and cannot reach 1000.
  const int ms = static_cast<int>((timeUs - s * 1000000) / 1000);
  // "%04d-%02d-%02d %02d:%02d:%02d.%03d", written digit by digit: a grid or a report prints a
  // clock for every record. Every field is at least 0 and the year at most 3000.
  std::string out;
  out.reserve(23);
  // Collects the digits from the right, pads with zeros up to width, then writes them in reverse:
  // 7 with width 3 becomes "007". The do-while makes zero yield one digit.
  auto put = [&out](int v, int width, char after) {
    char digits[8];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && n < 8);
    for (int k = n; k < width; ++k)
      out += '0';
    while (n > 0)
      out += digits[--n];
    if (after != '\0')
      out += after;
  };
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  put(tm.tm_year + 1900, 4, '-');
  put(tm.tm_mon + 1, 2, '-');
  put(tm.tm_mday, 2, ' ');
  put(tm.tm_hour, 2, ':');
  put(tm.tm_min, 2, ':');
  put(tm.tm_sec, 2, '.');
  put(ms, 3, '\0');
  return out;
}

std::string TimeToStr(uint64_t timeUs)
{
  return TimeMsToStr(timeUs).substr(0, 19);
}

uint64_t GetNowUs()
{
  // One read of the clock: the whole seconds and the milliseconds come from the same instant.
  const uint64_t us = platform::NowMicroseconds();
  return us / 1000 * 1000;
}

std::string GetLocalTimeStr()
{
  // A single reading supplies all the fields, so they cannot straddle a change of second or day.
  const platform::LocalTime t = platform::NowLocal();
  return NS_ZEQ::FormatA("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                         t.second);
}

std::string GetLocalTimeStamp()
{
  const platform::LocalTime t = platform::NowLocal();
  return NS_ZEQ::FormatA("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                         t.second);
}

std::string SecondsToHms(uint64_t seconds)
{
  if (seconds == 0)
    return "00:00:00";
  const uint32_t hours = static_cast<uint32_t>(seconds / 3600);
  const uint32_t minutes = static_cast<uint32_t>(seconds % 3600 / 60);
  const uint32_t secs = static_cast<uint32_t>(seconds % 60);
  return NS_ZEQ::FormatA("%02lu:%02lu:%02lu", hours, minutes, secs);
}

// Walks the fields from right to left, multiplying the weight by 60 at each step: "1:02:03" gives
// 3 + 2 * 60 + 1 * 3600 = 3723. An empty field fails, so "1::3" and "1:00:" are refused.
bool HmsToSeconds(const std::string& text, uint64_t& seconds)
{
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t total = 0;
  uint64_t place = 1;  // 60 to the power of the field's index from the right
  // A weight beyond 64 bits is no error by itself; it matters once a nonzero field would use it,
  // so long runs of leading zero fields still parse.
  bool placeOverflow = false;
  size_t end = text.size();
  for (;;) {
    // After a leading colon end is 0, and end - 1 would wrap and make rfind search the whole text
    // again. The guard yields an empty field instead, which fails below.
    size_t colon = end == 0 ? std::string::npos : text.rfind(':', end - 1);
    size_t begin = colon == std::string::npos ? 0 : colon + 1;
    // One field: blanks, digits, blanks.
    size_t i = begin;
    while (i < end && text[i] == ' ')
      ++i;
    if (i == end || !IsDigit(text[i]))
      return false;
    uint64_t value = 0;
    while (i < end && IsDigit(text[i])) {
      const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
      // Tests before multiplying: value * 10 + digit fits exactly when value is at most (kMax -
      // digit) / 10.
      if (value > (kMax - digit) / 10)
        return false;
      value = value * 10 + digit;
      ++i;
    }
    while (i < end && text[i] == ' ')
      ++i;
    if (i != end)
      return false;
    if (value != 0) {
      // The order matters: the division test proves that value * place fits before the last test
      // computes that product.
      if (placeOverflow || value > kMax / place || total > kMax - value * place)
        return false;
      total += value * place;
    }
    if (colon == std::string::npos)
      break;
    end = colon;
    if (place > kMax / 60)
      placeOverflow = true;
    else
      place *= 60;
  }
  seconds = total;
  return true;
}

// A result of 0 can mean a zero duration or a malformed text; use the two-argument form to tell
// them apart.
uint64_t HmsToSeconds(const std::string& text)
{
  uint64_t seconds = 0;
  return HmsToSeconds(text, seconds) ? seconds : 0;
}

bool StrToInt(const std::string& text, int32_t& value)
{
  size_t i = 0;
  // "%d" skips white space of every kind.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  if (i == text.size())
    return false;  // empty or blank
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size() || !IsDigit(text[i]))
    return true;  // no number: the value stays as it was
  int64_t v = 0;
  while (i < text.size() && IsDigit(text[i])) {
    v = v * 10 + (text[i] - '0');
    // Checking after each digit keeps v far from the 64-bit limit however long the number is. The
    // bound is one above INT32_MAX so that -2147483648 gets through; the test after the negation
    // then refuses +2147483648.
    if (v > int64_t{2147483648})
      return false;
    ++i;
  }
  if (negative)
    v = -v;
  if (v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

std::string FixedFieldToStr(const char* field, uint32_t fieldLength)
{
  if (field == nullptr)
    return std::string();
  uint32_t n = 0;
  // The length test comes first because a completely filled field has no NUL to stop at.
  while (n < fieldLength && field[n] != '\0')
    ++n;
  return std::string(field, n);
}

std::string TrimSpaces(const std::string& text)
{
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return std::string();
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Has to walk from the start: a second byte may have a lead-byte value, so the byte at the limit
// alone does not show where a character begins. With two double-byte characters and a limit of 3
// the result is 2.
size_t GbkPrefixLength(const char* text, size_t length, size_t limit)
{
  if (length <= limit)
    return length;
  size_t i = 0;
  while (i < limit) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t width = (platform::IsGbkLeadByte(c) && i + 1 < length) ? 2 : 1;
    if (i + width > limit)
      break;
    i += width;
  }
  return i;
}

void SplitStr(const std::string& text, const std::string& separator, std::vector<std::string>& out)
{
  // Clearing first means that text and separator must not refer to elements of out.
  out.clear();
  if (text.empty() || separator.empty())
    return;
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(separator, start);
    if (hit == std::string::npos)
      break;
    out.push_back(text.substr(start, hit - start));
    start = hit + separator.size();
  }
  if (start < text.size())
    out.push_back(text.substr(start));
}

bool ReplaceAll(const std::string& search, const std::string& replacement, std::string& text)
{
  // An empty search text is found at every position, so the loop below would not end.
  if (search.empty())
    return true;
  size_t pos = 0;
  while ((pos = text.find(search, pos)) != std::string::npos) {
    text.replace(pos, search.size(), replacement);
    // Skipping the inserted text keeps a replacement that contains the search text, such as "a" to
    // "aa", from being replaced again forever.
    pos += replacement.size();
  }
  return true;
}

namespace {

// Compiled patterns by pattern text, so that validating hundreds of configuration items compiles
// each distinct pattern once. Bounded: outside files may bring any number of distinct patterns.
constexpr size_t kMaxCachedPatterns = 256;

// The shared pointers let a match run outside the lock and survive a clearing of the map by
// another thread.
struct RegexCache {
  std::mutex lock;
  // A null entry: the pattern does not compile.
  std::map<std::string, std::shared_ptr<const std::regex>, std::less<>> patterns;
};

RegexCache& TheRegexCache()
{
  static RegexCache cache;
  return cache;
}

// The textual refusals come before the constructor, so a refused pattern costs no compilation.
// __polynomial is a libstdc++ extension, which ties this code to that library.
std::shared_ptr<const std::regex> CompilePattern(const std::string& pattern)
{
  if (pattern.size() > kMaxPatternLength ||
      NS_ZEQ::HasBackslashDigit(pattern.data(), pattern.size()) ||
      NS_ZEQ::HasTooLargeRepeat(pattern.data(), pattern.size()))
    return nullptr;
  try {
    // The polynomial engine's time grows with text and pattern, never exponentially, and its
    // recursion is bounded by the pattern, not by the text. Back-references need the
    // backtracking engine, whose time and stack have no bound: such patterns are refused.
    return std::make_shared<const std::regex>(
        pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
  } catch (...) {  // regex_error, or bad_alloc for a pattern with too many states
    return nullptr;
  }
}

std::shared_ptr<const std::regex> LookupPattern(const std::string& pattern)
{
  RegexCache& cache = TheRegexCache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.patterns.find(pattern);
    if (it != cache.patterns.end())
      return it->second;
  }
  // Two threads may compile the same pattern at once; emplace keeps the entry that arrived first,
  // and each caller can use its own copy.
  auto compiled = CompilePattern(pattern);  // outside the lock: compiling can take a while
  std::lock_guard<std::mutex> guard(cache.lock);
  // A full cache is emptied as a whole rather than by age. Refused patterns count too, since their
  // null entries spare a second attempt.
  if (cache.patterns.size() >= kMaxCachedPatterns)
    cache.patterns.clear();
  cache.patterns.emplace(pattern, compiled);
  return compiled;
}

}  // namespace

bool RegexMatchStr(const std::string& pattern, const std::string& text)
{
  // Matching itself can throw, for instance when memory runs out, so the try block covers it as
  // well as the lookup.
  try {
    auto re = LookupPattern(pattern);
    return re && std::regex_match(text, *re);
  } catch (...) {
    return false;
  }
}

size_t RegexCacheSize()
{
  RegexCache& cache = TheRegexCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.patterns.size();
}

// The upper 24 bits are ignored: 0x101 counts as 1 and passes, 0x100 counts as 0 and fails.
bool IsValidIndex250(uint32_t value)
{
  const uint32_t b = value & 0xFF;
  return b >= 1 && b <= 250;
}

bool IsValidIndex16(uint32_t value)
{
  const uint32_t b = value & 0xFF;
  return b >= 1 && b <= 16;
}
