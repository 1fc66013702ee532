/*
 * Turns codes, addresses and texts of the database library into names, yes-or-no answers and
 * numbers. The code lookups walk small constant tables from the top and return the first match,
 * with a fallback text or level 0 when no entry fits. Condition names are stored as text ids and
 * get their words through DefaultText. No state is kept between calls, and the parsers report bad
 * input through a 0 or false result, so a caller has to test for it.
 */
#include "dblib/support/helpers.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "records/device_types.h"
#include "language/multi_lang.h"

namespace VYK90 {

namespace {

constexpr int kTextBadCondition = 403;

struct CodeText {
  uint32_t code;
  int textId;
};

// Condition kinds and their caption ids.
constexpr CodeText kCndNames[] = {
    {0, 386},  {1, 393},  {2, 394},  {3, 395},   {4, 396},   {5, 397},
    {6, 398},  {7, 392},  {9, 399},  {10, 400},  {11, 401},  {12, 402},
    {32, 387}, {64, 388}, {96, 389}, {128, 390}, {160, 391},
};

struct DevName {
  uint8_t code;
  const char* name;
};

// Device families: main-channel tester generations, auxiliary-channel unit, calibration unit,
// bus unit, DC-resistance unit, split-tank unit and instrument-bus unit.
constexpr DevName kDevNames[] = {
    {0x81, "Main9022"}, {0x82, "Main9023"}, {0x83, "Main9024"}, {0x84, "Main9025"}, {0x85, "Aux"},
    {0x86, "Cali"},     {0x87, "Bus"},      {0x89, "Dcir"},     {0x8B, "Tank"},
};
constexpr const char* kDevName81Alt = "Main9022B";
constexpr const char* kDevNameNone = "Invld";

struct Range {
  uint32_t from;
  uint32_t to;
  uint32_t level;
};

// Both bounds are inclusive and the ranges do not overlap, so their order does not affect the
// result. Codes in the gaps, such as 0xFFF00010 and 0xFFF0003B, belong to no range and get level
// 0.
constexpr Range kLevelRanges[] = {
    {4, 8, 1},
    {9, 10, 2},
    {19, 23, 2},
    {0xFFF00001u, 0xFFF0000Fu, 80},
    {0xFFF00011u, 0xFFF0003Au, 80},
    {0xFFF0003Cu, 0xFFF00041u, 80},
    {0xFFF00042u, 0xFFF00042u, 90},
    {0xFFFF0001u, 0xFFFF0012u, 90},
};

}  // namespace

std::string DefaultText(int id)
{
  auto text = MultiLang::MultiLangMng::DefaultLangStr(id);
  return text ? std::string(*text) : std::string();
}

std::string DevTypeName(uint32_t code, uint16_t flag)
{
  // The upper bytes are dropped before the lookup: 0x100 gives "Invld" like 0, and 0x181 is named
  // like 0x81.
  const uint8_t low = static_cast<uint8_t>(code);
  if (low == 0)
    return kDevNameNone;
  // This has to come before the table search, because the table's own 0x81 entry would answer
  // whatever the flag is.
  if (low == 0x81 && flag != 0)
    return kDevName81Alt;
  for (const DevName& d : kDevNames)
    if (d.code == low)
      return d.name;
  return FormatStr("Invld(0x%02X)", low);
}

std::string QueryCndName(uint32_t kind)
{
  for (const CodeText& c : kCndNames)
    if (c.code == kind)
      return DefaultText(c.textId);
  return DefaultText(kTextBadCondition) + FormatStr("(0x%08X)", kind);
}

bool IsValidUnitId(uint32_t id)
{
  // Subtracting 1 in eight bits turns 0 into 255, so one comparison refuses both ends: 250 becomes
  // 249 and passes, 251 becomes 250 and fails. IsValidChlId uses the same trick with 16.
  return static_cast<uint8_t>(static_cast<uint8_t>(id) - 1) < 250;
}

bool IsValidChlId(uint32_t id)
{
  return static_cast<uint8_t>(static_cast<uint8_t>(id) - 1) < 16;
}

bool IsValidMidType(uint32_t type)
{
  return IsChannelDevType(type);
}

bool IsNonZero(uint32_t value)
{
  return value != 0;
}

uint32_t ClassifyResultCode(int32_t code)
{
  // The table holds unsigned bounds, so a negative code is compared by its bit pattern: -1048575
  // is 0xFFF00001 and gets level 80.
  const uint32_t u = static_cast<uint32_t>(code);
  for (const Range& r : kLevelRanges)
    if (u >= r.from && u <= r.to)
      return r.level;
  return 0;
}

uint64_t StrToTime(const std::string& text)
{
  constexpr unsigned kUnset = 0xFFFFFFFFu;
  unsigned year = kUnset, month = kUnset, day = kUnset, hour = kUnset, minute = kUnset,
           second = kUnset, milli = 0, micro = 0;
  // The fractions are plain integers and not decimal places, so ".6" means 6 milliseconds, not
  // 600. They start at 0 because a text with just the first six numbers is accepted.
  int n = std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u.%u:%u", &year, &month, &day, &hour, &minute,
                      &second, &milli, &micro);
  // The server's datetime columns come without fractions: a plain date and time reads as whole
  // seconds.
  if (n == EOF || n < 6 || year < 1900 || month == 0)
    return 0;
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(month - 1);
  tm.tm_mday = static_cast<int>(day);
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  tm.tm_sec = static_cast<int>(second);
  tm.tm_isdst = -1;  // the C library decides daylight saving for the local zone
  // A year from 1900 to 1969 passes the check above but still ends as 0, because the result must
  // not lie before 1970.
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || t < 0)
    return 0;
  return static_cast<uint64_t>(t) * 1000000u + static_cast<uint64_t>(milli) * 1000u + micro;
}

bool HexToBytes(const std::string& text, uint8_t* out, uint32_t capacity, uint32_t& count)
{
  if (text.empty() || text.size() % 2 != 0)
    return false;
  // Set before the capacity check, so a caller whose buffer is too small learns the size needed.
  // An empty or odd-length text returns earlier and leaves count as it was.
  count = static_cast<uint32_t>(text.size() / 2);
  if (capacity < count || !out)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* pair = text.data() + 2 * i;
    unsigned value = 0;
    // The end pointer is checked as well as the error code, since parsing "0g" succeeds after one
    // digit and stops at the 'g'. On a failure here, pairs converted earlier are already in out.
    auto res = std::from_chars(pair, pair + 2, value, 16);
    if (res.ec != std::errc() || res.ptr != pair + 2)
      return false;  // a sign or any other character that is not a hexadecimal digit
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

bool RegexMatch(const std::string& pattern, const std::string& text)
{
  return RegexMatchStr(pattern, text);
}

bool FileExists(const std::string& path)
{
  return IsFileExist(path);
}

std::string FormatIntCStr(const int32_t* value)
{
  return value ? IntToStr(*value) : std::string();
}

void ClearTwoU64(uint64_t& a, uint64_t& b)
{
  a = 0;
  b = 0;
}

}  // namespace VYK90
