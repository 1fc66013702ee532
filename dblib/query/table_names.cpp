/*
 * Turns base names into concrete table names and finds or takes apart the names that exist. A base
 * is looked up in fixed lists, which decide whether a unit, a middle machine or a time period is
 * appended. The period suffix made from a time also serves as the bound when the server's tables
 * are filtered by name. Time comes in through the clock given at construction, and the server
 * queries use the connection passed to them.
 */
#include "dblib/query/table_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "dblib/core/table_schema.h"
#include "logging/log_file.h"

namespace DovrelSchema {

namespace {

constexpr int kCodeTimeConvert = 0x0500003f;
constexpr int kCodeShowTables = 0x01000046;

constexpr int32_t kMinute = 60;
constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;

// These lists select the naming rule in GetRealTableName, and this one also decides which names
// ParseSplitTableName accepts. A base missing from all of them, apart from kBackMidTestInfo, gets
// an empty name.
constexpr const char* kPerUnitBases[] = {kDataDFBlob, kTestInfo, kTestInfoMemory,
                                         kTestInfoBackUpdate, kDataComprehensive};
constexpr const char* kDateSplitBases[] = {kChlMap, kBarcode, kVykLog};
constexpr const char* kFixedBases[] = {kDBVer,          kMid,       kUnit, kChl,
                                       kChlLastDataDF,  kChlMove,   kCnfg, kCnfgItem,
                                       kDFRecordUpdate, kDevUpgrade};

bool IsOneOf(std::string_view base, std::span<const char* const> list)
{
  return std::any_of(list.begin(), list.end(), [&](const char* name) { return base == name; });
}

int64_t SystemNowSeconds()
{
  return static_cast<int64_t>(std::time(nullptr));
}

bool SystemToLocal(int64_t seconds, std::tm& local)
{
  // localtime_r fills the caller's structure instead of a shared one, so several threads can
  // convert at once.
  const std::time_t t = static_cast<std::time_t>(seconds);
  return localtime_r(&t, &local) != nullptr;
}

// Rounds a calendar field down to a multiple of the step (a step of 0 or 1 leaves it).
int RoundDown(int value, int32_t step)
{
  // With a step of 10 the value 37 becomes 37 - 7 = 30.
  return step > 1 ? value - value % step : value;
}

// Reads "  -12x" as -12: optional blanks, an optional sign and at least one digit.
bool LeadingInteger(std::string_view text, int64_t& value)
{
  size_t pos = 0;
  // The cast matters because isspace and isdigit are undefined for negative char values other than
  // EOF.
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    negative = text[pos++] == '-';
  const size_t digits = pos;
  // Unsigned arithmetic wraps on a very long number, where signed overflow would be undefined. The
  // low 8 bits, which ParseSplitTableName keeps, stay correct.
  uint64_t number = 0;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos)
    number = number * 10 + static_cast<uint64_t>(text[pos] - '0');
  if (pos == digits)
    return false;
  value = negative ? static_cast<int64_t>(0 - number) : static_cast<int64_t>(number);
  return true;
}

// A LIKE pattern matching names that begin with the base, its wildcards and backslashes escaped.
std::string PrefixPattern(std::string_view base)
{
  // The base "a_b" becomes "a\_b%", so the underscore matches only itself and not any character.
  std::string out;
  for (const char c : base) {
    if (c == '_' || c == '%' || c == '\\')
      out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

}  // namespace

SplitClock SplitClock::System()
{
  return SplitClock{&SystemNowSeconds, &SystemToLocal};
}

CTableNames::CTableNames(int32_t splitPeriod, SplitClock clock)
    : m_period(splitPeriod), m_clock(clock)
{
}

bool CTableNames::IsPerUnitBase(std::string_view base)
{
  return IsOneOf(base, kPerUnitBases);
}

std::string CTableNames::GetRealTableName(const VYK90::ChlTestIdS& chl, std::string_view base,
                                          uint64_t timeUs) const
{
  char name[256];
  // The copy supplies the terminating zero that %s needs and a string_view does not promise.
  const std::string b(base);
  if (IsPerUnitBase(base)) {
    if (chl.DevType == kDevTypeSplitPerChannel)
      std::snprintf(name, sizeof name, "%s_%08x_%d", b.c_str(), chl.UnitNuid, chl.PhyChlID);
    else
      std::snprintf(name, sizeof name, "%s_%08x", b.c_str(), chl.UnitNuid);
    return name;
  }
  // One table serves the whole middle machine, whatever the device type, so its readers have to
  // select the unit and channel in their where clause.
  if (base == kBackMidTestInfo) {
    std::snprintf(name, sizeof name, "%s_%08x", b.c_str(), chl.MidNuid);
    return name;
  }
  if (IsOneOf(base, kDateSplitBases))
    return b + FormatTimeSuffix(timeUs);
  if (IsOneOf(base, kFixedBases))
    return b;
  return {};
}

std::string CTableNames::FormatTimeSuffix(uint64_t timeUs) const
{
  std::tm local{};
  // The time is cut to whole seconds first. The conversion comes before the check of the period,
  // so a time that does not convert is logged even when the period is too short for a suffix.
  if (!m_clock.ToLocal(static_cast<int64_t>(timeUs / 1000000), local)) {
    char text[64];
    std::snprintf(text, sizeof text, "转换时间为: %llu", static_cast<unsigned long long>(timeUs));
    CLogFile::GetInstance().WriteCodeEx(kCodeTimeConvert, kLogLineKey, text);
    return kBadTimeSuffix;
  }
  const int year = local.tm_year + 1900;
  const int month = local.tm_mon + 1;
  char suffix[64];
  if (m_period < kMinute)
    return kBadTimeSuffix;
  // A period of 600 seconds gives a step of 10 minutes, so 10:37 becomes 1030.
  if (m_period < kHour) {
    std::snprintf(suffix, sizeof suffix, "_%04d%02d%02d%02d%02d", year, month, local.tm_mday,
                  local.tm_hour, RoundDown(local.tm_min, m_period / kMinute));
  } else if (m_period < kDay) {
    // A period of 28800 seconds gives a step of 8 hours: hour 9 becomes 08 and hour 23 becomes 16.
    std::snprintf(suffix, sizeof suffix, "_%04d%02d%02d%02d", year, month, local.tm_mday,
                  RoundDown(local.tm_hour, m_period / kHour));
  } else {
    // With 15 days, day 14 becomes 00, day 29 becomes 15 and day 31 becomes 30. Day 00 is only a
    // label for the first period, and the count starts again each month.
    std::snprintf(suffix, sizeof suffix, "_%04d%02d%02d", year, month,
                  RoundDown(local.tm_mday, m_period / kDay));
  }
  return suffix;
}

bool CTableNames::GetTablesName(CMainConnect* conn, std::string_view base, uint64_t fromUs,
                                uint64_t toUs, std::vector<std::string>& names) const
{
  SqlStatement statement("show tables like ?;");
  statement.Text(PrefixPattern(base));
  CRecordSet rs;
  if (!ExeSQL(conn, statement, rs)) {
    CLogFile::GetInstance().WriteCodeEx(kCodeShowTables, kLogLineKey, statement.Template());
    return false;
  }
  // Cleared only after the query succeeded, so a failure leaves the caller's list intact.
  names.clear();
  const std::string b(base);
  const bool hasLower = fromUs != 0, hasUpper = toUs != 0;
  // Suffixes of one period setting have fixed width and run from year to minute, so comparing text
  // compares time. The lower bound is itself rounded down, which keeps the table that holds
  // fromUs: 29 February gives _20240215, and _20240230 passes.
  const std::string lower = hasLower ? b + FormatTimeSuffix(fromUs) : std::string();
  const std::string upper = hasUpper ? b + FormatTimeSuffix(toUs) : std::string();
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const char* text = rs.GetText(0);
    std::string name = text ? std::string(text, rs.GetLength(0)) : std::string();
    if ((hasLower && name < lower) || (hasUpper && name > upper))
      continue;
    // Checked after the bounds, so an odd name outside the wanted range causes no log line.
    if (!SqlStatement::IsValidName(name)) {
      CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 跳过非法表名: %s",
                                       "CDovrel::GetTablesName", name.c_str());
      continue;
    }
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  // Finding no table at all without bounds is logged but is still a success with an empty list.
  if (!hasLower && !hasUpper && names.empty()) {
    CLogFile::GetInstance().WriteLog(kLogError, kLogLineKey, "%s: 执行 SQL 语句失败, SQL: %s",
                                     "CDovrel::GetTablesName", statement.Template().c_str());
  }
  return true;
}

bool CTableNames::ParseSplitTableName(std::string_view name, uint8_t& number)
{
  // The name is cut from the right because the bases contain underscores themselves.
  // "vyk902_data_comprehensive_0a0b0c0d_3" gives the number "3", then the unit part, and what
  // remains is the base. The unit part is not checked.
  const size_t last = name.rfind('_');
  if (last == std::string_view::npos || last < 1)
    return false;
  const std::string_view numberText = name.substr(last + 1);
  const std::string_view head = name.substr(0, last);
  const size_t nuidCut = head.rfind('_');
  if (nuidCut == std::string_view::npos || nuidCut < 1)
    return false;
  // A name without a channel number fails here: "vyk902_testinfo_h_0a0b0c0d" is cut down to
  // "vyk902_testinfo", which is no base.
  if (!IsPerUnitBase(head.substr(0, nuidCut)))
    return false;
  int64_t value = 0;
  if (!LeadingInteger(numberText, value))
    return false;
  // Only the low 8 bits are kept, so 258 gives 2 and -1 gives 255.
  number = static_cast<uint8_t>(value);
  return true;
}

bool CTableNames::GetChlAuxIndex(CMainConnect* conn, uint8_t& unitId, uint8_t& auxIndex,
                                 uint8_t phyChl, uint32_t unitNuid, uint32_t midNuid)
{
  SqlStatement statement(
      "select unit_id, chl_idauxchlindex from {} where mid_nuid=? and "
      "unit_nuid= ? and chl_phyid= ?;");
  statement.Name(kChl).Value(midNuid).Value(unitNuid).Value(uint32_t{phyChl});
  CRecordSet rs;
  // Both outputs keep their values when the query fails or finds no row.
  if (!ExeSQL(conn, statement, rs) || rs.RowCount() == 0)
    return false;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    unitId = static_cast<uint8_t>(rs.GetInt(0));
    auxIndex = static_cast<uint8_t>(rs.GetInt(1));
  }
  return true;
}

}  // namespace DovrelSchema
