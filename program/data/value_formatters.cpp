/*
 * Turns numeric codes into display text: step types, times, column ids and curve groups. Column
 * names are looked for in the built-in catalogues first and then in the variable table the caller
 * passes, so a file's own name is used where no catalogue answers. GetColumnTypeName sorts a code
 * or id to the record, cycle or step title function, and FormatCurveGroupName calls it for each
 * axis. Only ShownLanguage asks the language manager; title functions read the language from their
 * TitleSource. Times are built as narrow text and widened at the end.
 */
#include "program/data/value_formatters.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "common/qdr_codes.h"
#include "records/var_info.h"
#include "common/title_catalogues.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"

namespace {

constexpr int kFormatterLogKey = 651;

// Chinese first, then English.
const wchar_t* const kStepTypeNames[2][24] = {
    {L"未定义",       L"恒流充电",       L"恒流放电",       L"恒压充电",
     L"搁置",         L"循环",           L"结束",           L"恒流恒压充电",
     L"恒功率放电",   L"恒功率充电",     L"恒阻放电",       L"恒阻充电",
     L"测量内阻",     L"挂起",           L"闭环恒压充电",   L"闭环恒流恒压充电",
     L"脉冲工步",     L"模拟工步",       L"电池组恒流恒压", L"恒压放电",
     L"恒流恒压放电", L"恒功率恒压充电", L"恒功率恒压放电", L"自定义"},
    {L"Undefined", L"CC_Chg",   L"CC_DChg",    L"CV_Chg",    L"Rest",       L"Cycle",
     L"End",       L"CCCV_Chg", L"Power_DChg", L"Power_Chg", L"RI_DChg",    L"RI_Chg",
     L"Test IR",   L"Suspend",  L"LCCV",       L"LCCCCV",    L"Pulse Step", L"SIM",
     L"PCCCV",     L"CV_DChg",  L"CCCV_DChg",  L"CPCV_Chg",  L"CPCV_DChg",  L"Constom"},
};

// Column-type codes 11 to 23: fixed two-language names.
const wchar_t* const kFixedTypeNames[13][2] = {
    {L"DCIR", L"DCIR"},
    {L"单体电压", L"Aux Vol"},
    {L"单体温度", L"Aux T"},
    {L"单体内阻", L"Aux IR"},
    {L"单体压力", L"Aux P"},
    {L"红外温度", L"Infrared-T"},
    {L"AUX压差", L"Aux VOL GAP"},
    {L"AUX温差", L"Aux TEMP GAP"},
    {L"AUX最低电压", L"Aux Lowest Vol"},
    {L"AUX最高电压", L"Aux Highest Vol"},
    {L"AUX最低温度", L"Aux Lowest Temp"},
    {L"AUX最高温度", L"Aux Highest Temp"},
    {L"AUX平均温度", L"Aux Aver Temp"},
};

// Shared by the duration and date-time formatters, so both show microseconds for the same format
// codes.
bool IsKeptFormat(int formatCode)
{
  return formatCode == VYK90::kQdrFormat9011 || formatCode == VYK90::kQdrFormat9021 ||
         formatCode == VYK90::kQdrFormat9022;
}

// An absent slot still has its place in a group's array, so a walk over slots asks this before it
// trusts the slot's id.
bool SubRecordSet(const VYK90::VarInfo& v)
{
  return v.IsSet();
}

// The slots of an auxiliary channel in the order titles and ranges take them (AuxValueKind).
constexpr size_t kAuxSlotsInOrder[] = {VYK90::AuxVarGroup::kVoltageSlot,
                                       VYK90::AuxVarGroup::kTemperatureSlot, kAuxPressureSlot};

// Folds any other value to 0, which keeps the result usable as an index into the two-language
// arrays.
int LanguageOf(const TitleSource& source)
{
  return source.language == 1 ? 1 : 0;
}

std::wstring GbkName(const VYK90::VarInfo& v)
{
  return platform::GbkToWide(v.Name());
}

// Compares the entry's own varId, not the one inside its info. The first match wins when an id
// occurs twice. The pointer leads into the table, so it lasts only while the table's columns stay
// unchanged.
const VYK90::VarInfo* FindMainVariable(const VYK90::VarInfoTable& table, uint32_t id)
{
  for (const VYK90::VarInfoEntry& e : table.columns)
    if (e.varId == id)
      return &e.info;
  return nullptr;
}

// Ids that GetColumnTypeName passes to the record titles even without a table. An id missing here
// is named only if the source's table holds it.
bool RecordTitleId(uint32_t id)
{
  switch (id) {
    case 0x01400006:
    case 0x01400007:
    case 0x0140000A:
    case 0x01500012:
    case 0x01700023:
    case 0x01700024:
    case 0x0F400010:
    case 0x0F400011: return true;
    default: return false;
  }
}

// Ids with a cycle or step catalogue title. The ranges leave gaps, such as 0x0D40000A to
// 0x0D400016, 0x0D400021 and 0x0E400014; an id in a gap goes on to the table lookup instead.
bool ShortTitleId(uint32_t id)
{
  if (id >= 0x0D400000 && id <= 0x0D400020)
    return !(id >= 0x0D40000A && id <= 0x0D400016);
  if (id >= 0x0D400022 && id <= 0x0D400025)
    return true;
  if (id == 0x0E000002 || id == 0x0E400000 || id == 0x0E400001)
    return true;
  if (id >= 0x0E400003 && id <= 0x0E400013)
    return true;
  return id >= 0x0E400015 && id <= 0x0E40001F;
}

}  // namespace

int ShownLanguage()
{
  return MultiLang::MultiLangMng::Instance().GetCurLangType() == 1 ? 1 : 0;
}

std::wstring GetStepTypeName(uint32_t code)
{
  return GetStepTypeName(code, ShownLanguage());
}

std::wstring GetStepTypeName(uint32_t code, int language)
{
  // The code is unsigned, so this one test also stops a negative number that was converted on the
  // way in. 23 is the last valid index.
  if (code >= 24)
    return std::wstring();
  return kStepTypeNames[language == 1 ? 1 : 0][code];
}

namespace {

// `digits` decimal digits of a value below 10^digits, leading zeros kept.
char* PutDigits(char* at, unsigned value, int digits)
{
  // Fills from the last place backwards, so 5 with three digits becomes "005". No terminator is
  // written; the caller goes on at the returned position.
  for (int k = digits - 1; k >= 0; --k) {
    at[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + digits;
}

}  // namespace

bool AppendTimeByType(std::string& out, int timeType, uint64_t timeUs, int formatCode)
{
  // Splits without rounding: 3723004005 gives 3723004 ms and 5 us. Types 1 to 4 use only the
  // milliseconds, so the remainder is dropped there.
  const unsigned long long ms = timeUs / 1000;
  const unsigned long long us = timeUs % 1000;
  char buf[96];
  int n = 0;
  switch (timeType) {
    case 0: {
      // "%llu:%02llu:%02llu:%03llu" and ".%03llu", written directly (a report writes one a row).
      const unsigned long long rest = ms % 3600000;
      // Hours are not wrapped at a day: 360000000005 us starts with "100". The largest 64-bit
      // input gives ten digits, well inside the 24 characters allowed. For 3723004 ms this writes
      // 1 and leaves 123004, which becomes 02, 03 and 004.
      char* at = std::to_chars(buf, buf + 24, ms / 3600000).ptr;
      *at++ = ':';
      at = PutDigits(at, static_cast<unsigned>(rest / 60000), 2);
      *at++ = ':';
      at = PutDigits(at, static_cast<unsigned>(rest % 60000 / 1000), 2);
      *at++ = ':';
      at = PutDigits(at, static_cast<unsigned>(rest % 1000), 3);
      // Type 0 is the only type that looks at the format code.
      if (IsKeptFormat(formatCode)) {
        *at++ = '.';
        at = PutDigits(at, static_cast<unsigned>(us), 3);
      }
      n = static_cast<int>(at - buf);
      break;
    }
    case 1:
      // Days: 3723004 ms gives "0.043". The next types show the same time as hours "1.0", minutes
      // "62.05" and seconds "3723.00".
      n = std::snprintf(buf, sizeof buf, "%0.3f", static_cast<double>(ms) / 86400000.0);
      break;
    case 2: n = std::snprintf(buf, sizeof buf, "%0.1f", static_cast<double>(ms) / 3600000.0); break;
    case 3: n = std::snprintf(buf, sizeof buf, "%0.2f", static_cast<double>(ms) / 60000.0); break;
    case 4: n = std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(ms) / 1000.0); break;
    // Milliseconds with the microseconds as three decimals, joined from integers so that long
    // times lose no digits to floating point.
    case 5: n = std::snprintf(buf, sizeof buf, "%llu.%03llu", ms, us); break;
    case 6:
      n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(timeUs));
      break;
    default:
      CLogFile::GetInstance().WriteLog(2, kFormatterLogKey, "没有这种时间类型: %d", timeType);
      return false;
  }
  // snprintf returns a negative number on failure and the full length when text was cut, so the
  // count is held within 0 to 95 before it is used to read buf. Nothing touches `out` before this
  // line.
  out.append(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  return true;
}

void FormatTimeByType(std::wstring& out, int timeType, uint64_t timeUs, int formatCode)
{
  // A separate string lets success replace the old content of `out`, while an unknown type leaves
  // it as it was.
  std::string text;
  if (AppendTimeByType(text, timeType, timeUs, formatCode))
    out = platform::Utf8ToWide(text);
}

std::wstring FormatDateTimeUs(std::wstring& out, int formatCode, uint64_t timeUs)
{
  // For 1631781015123456 this gives 1631781015 seconds, 123 ms and 456 us.
  const uint64_t seconds = timeUs / 1000000;
  const unsigned long long millis = (timeUs % 1000000) / 1000;
  const unsigned long long micros = timeUs % 1000;
  char date[64] = {};
  bool ok = false;
  if (seconds <= static_cast<uint64_t>(INT64_MAX)) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tmv {};
    // localtime_r fills the caller's own struct; localtime shares one buffer between threads. The
    // result depends on the process time zone.
    if (localtime_r(&t, &tmv) != nullptr)
      ok = std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tmv) != 0;
  }
  char buf[128];
  if (!ok) {
    std::snprintf(
        buf, sizeof buf, "%s",
        IsKeptFormat(formatCode) ? "0000-00-00 00:00:00:000:000" : "0000-00-00 00:00:00:000");
  } else if (IsKeptFormat(formatCode)) {
    std::snprintf(buf, sizeof buf, "%s:%03llu.%03llu", date, millis, micros);
  } else {
    std::snprintf(buf, sizeof buf, "%s:%03llu", date, millis);
  }
  out = platform::Utf8ToWide(buf);
  return out;
}

std::wstring FormatDateTime(std::wstring& out, uint64_t timeUs)
{
  FormatDateTimeUs(out, 0, timeUs);
  // A date with a four-digit year and its time take 19 characters, so the cut removes the ":123"
  // behind them.
  if (out.size() > 19)
    out.resize(19);
  return out;
}

TitleSource ShownTitles(const VYK90::VarInfoTable* table)
{
  return TitleSource{ShownLanguage(), table};
}

std::wstring GetColumnTitleShort(uint32_t id, const TitleSource& source)
{
  const wchar_t* t = g_CycleColumnTitles.Find(LanguageOf(source), static_cast<int32_t>(id));
  return t ? t : std::wstring();
}

std::wstring GetColumnTitle(uint32_t id, const TitleSource& source)
{
  // The catalogue comes first, so a title in the display language wins over the name stored in the
  // file.
  if (const wchar_t* t = g_RecordColumnTitles.Find(LanguageOf(source), static_cast<int32_t>(id)))
    return t;
  if (!source.table)
    return std::wstring();
  if (const VYK90::VarInfo* v = FindMainVariable(*source.table, id))
    return GbkName(*v);
  // Channels are searched in table order, so the first set slot with the id gives the name.
  for (const VYK90::AuxVarGroup& g : source.table->groups) {
    for (size_t slot : kAuxSlotsInOrder) {
      const VYK90::VarInfo& v = g.slots[slot];
      if (SubRecordSet(v) && v.varId == id)
        return GbkName(v);
    }
  }
  return std::wstring();
}

std::wstring GetRangeColumnTitle(uint32_t id, const TitleSource& source)
{
  if (const wchar_t* t = g_StepColumnTitles.Find(LanguageOf(source), static_cast<int32_t>(id)))
    return t;
  if (!source.table)
    return std::wstring();
  if (const VYK90::VarInfo* v = FindMainVariable(*source.table, id))
    return GbkName(*v);
  // On success range.channel is a valid index into this same table and its slot is set, so the
  // reads below need no further test.
  RangeColumn range;
  if (!FindRangeColumn(*source.table, id, range))
    return std::wstring();
  const VYK90::AuxVarGroup& g = source.table->groups[range.channel];
  // Named after the range's own value: the channel's voltage name on its temperature would read
  // as a voltage, and a channel without a voltage would give its ranges no name at all.
  std::wstring title = GbkName(g.slots[AuxSlotOf(range.kind)]);
  // The parts are joined without a space: "T1" and "Start Voltage" give "T1Start Voltage".
  title += RangeText(range.kind, range.end, LanguageOf(source));
  return title;
}

bool FindRangeColumn(const VYK90::VarInfoTable& table, uint32_t id, RangeColumn& range)
{
  if (id < kFirstRangeColumnId)
    return false;
  // Ids are not stored anywhere; they are counted out by walking the table. With a first channel
  // holding only a temperature and a second holding all three values, 31 and 32 go to the first,
  // and 36 is the end temperature of the second.
  uint32_t next = kFirstRangeColumnId;
  for (size_t c = 0; c < table.groups.size(); ++c) {
    for (size_t k = 0; k < std::size(kAuxSlotsInOrder); ++k) {
      // An absent value uses up no ids, so the following pairs move down.
      if (!SubRecordSet(table.groups[c].slots[kAuxSlotsInOrder[k]]))
        continue;
      if (id == next || id == next + 1) {
        // The cast from k holds only while AuxValueKind lists its kinds in the order of
        // kAuxSlotsInOrder. `range` is written here alone, so a failed search leaves it unchanged.
        range = RangeColumn{c, static_cast<AuxValueKind>(k), id == next + 1};
        return true;
      }
      next += 2;
    }
  }
  return false;
}

size_t AuxSlotOf(AuxValueKind kind)
{
  // The kind is itself the index, so a new kind needs an entry at the same place in the slot list.
  return kAuxSlotsInOrder[static_cast<int>(kind)];
}

const wchar_t* RangeText(AuxValueKind kind, bool end, int language)
{
  // Indexed by language, kind and end. The texts are literals, so callers may keep the pointer.
  static const wchar_t* const kTexts[2][3][2] = {
      {{L"起始电压", L"终止电压"}, {L"起始温度", L"终止温度"}, {L"起始压力", L"终止压力"}},
      {{L"Start Voltage", L"End Voltage"},
       {L"Start Temperature", L"End Temperature"},
       {L"Start Pressure", L"End Pressure"}},
  };
  return kTexts[language == 1 ? 1 : 0][static_cast<int>(kind)][end ? 1 : 0];
}

std::wstring GetColumnTypeName(uint32_t type, const TitleSource& source)
{
  const int lang = LanguageOf(source);
  if (type == 0)
    return std::wstring();
  // Small numbers are type codes, not column ids, and must be settled before the id lookups below.
  if (type <= 23) {
    switch (type) {
      case 1: return lang == 1 ? L"Time" : L"时间";
      // Type codes and column ids differ: type 2 (current) is column 3, and type 3 (voltage) is
      // column 2.
      case 2: return GetColumnTitle(3, source);
      case 3: return GetColumnTitle(2, source);
      case 4: return GetColumnTitle(4, source);
      case 5: return GetColumnTitle(5, source);
      case 6: return GetColumnTitle(6, source);
      case 7: return GetColumnTitle(7, source);
      case 8: return GetColumnTitle(8, source);
      // Code 9 alone takes its name from the cycle titles, which shifts code 10 to record column
      // 9.
      case 9: return GetColumnTitleShort(18, source);
      case 10: return GetColumnTitle(9, source);
      // Only 11 to 23 arrive here, giving indexes 0 to 12; code 12 reads entry 1, "Aux Vol".
      default: return kFixedTypeNames[type - 11][lang];
    }
  }
  if (RecordTitleId(type))
    return GetColumnTitle(type, source);
  // The cycle-title function answers cycle ids only: step ids go to the step titles.
  if (ShortTitleId(type))
    return (type >> 24) == 0x0E ? GetRangeColumnTitle(type, source)
                                : GetColumnTitleShort(type, source);
  if (!source.table)
    return std::wstring();
  // GetColumnTitle asks the record catalogue again, so a catalogue title still wins over the
  // table's name for this id.
  if (FindMainVariable(*source.table, type))
    return GetColumnTitle(type, source);
  for (const VYK90::AuxVarGroup& g : source.table->groups) {
    for (const VYK90::VarInfo& v : g.slots) {
      if (SubRecordSet(v) && v.varId == type)
        return GbkName(v);
    }
  }
  return std::wstring();
}

std::wstring FormatCurveGroupName(const CurveGroupTypes* group, const TitleSource& source)
{
  if (!group)
    return std::wstring();
  std::wstring text = GetColumnTypeName(group->xType, source);
  text += L"--";
  // A flag is needed because a zero may stand anywhere among the Y types: {3, 0, 2, 0} gives
  // "Voltage&&Current", with no separator for the gap. A type without a name still gets its
  // separator.
  bool first = true;
  for (uint32_t y : group->yTypes) {
    if (y == 0)
      continue;
    if (!first)
      text += L"&&";
    text += GetColumnTypeName(y, source);
    first = false;
  }
  return text;
}
