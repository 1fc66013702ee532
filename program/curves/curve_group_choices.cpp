/*
 * Turns column types and a file's variable table into list rows, names and curve groups. Naming
 * tries the table's variable columns first, then its auxiliary ids, then the built-in names, so a
 * file's own name wins. FindXRow and FindYRow search the rows that FillXList and FillYList made,
 * so both sides have to name columns alike. FilterYType decides which Y types survive a change of
 * X, and ApplyColumnChoice runs it over the four axes. Nothing is kept between calls.
 */
#include "program/curves/curve_group_choices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "records/var_info.h"
#include "platform/base/codepage.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_menus.h"
#include "program/curves/range_fields.h"
#include "program/data/value_formatters.h"

namespace {

namespace cc = curve_columns;

constexpr int32_t kTime = kCurveTestTime;
// Types 2 to 11 count as record-side; the auxiliary types from 12 on fall outside, so a
// cycle-number X keeps them.
constexpr int32_t kFirstRecordSideType = kCurveCurrent;
constexpr int32_t kLastRecordSideType = kCurveDcir;
// Types 12 to 15 show a channel number in their curve text; type 16 has three fixed texts instead.
constexpr int32_t kFirstNumberedAux = kCurveAuxVoltage;
constexpr int32_t kLastNumberedAux = kCurveAuxPressure;
constexpr int32_t kInfrared = kCurveInfraredTemperature;
constexpr int32_t kCycle = static_cast<int32_t>(cc::kCycleNumber);

// The eight record columns in the order the lists show them.
constexpr uint32_t kRecordColumns[] = {cc::kCurrent, cc::kVoltage,   cc::kFlowTime,
                                       cc::kDfSerial, cc::kStepId,   cc::kStepType,
                                       cc::kAccumulatedCapacity, cc::kAccumulatedEnergy};

// The cycle-layer columns a cycle-number X offers, as runs of ids.
struct IdRun {
  uint32_t first;
  uint32_t last;
};
// Both ends belong to a run, so these give 10 + 10 + 4 = 24 ids; with the empty row that makes
// kCycleYRows (25), which has to change along with them.
constexpr IdRun kCycleRuns[] = {{0x0D400000, 0x0D400009}, {0x0D400017, 0x0D400020},
                                {0x0D400022, 0x0D400025}};

// The auxiliary slots in the order a Y list shows an entry's ids: third, second, first.
constexpr size_t kAuxSlotsShown[] = {2, 1, 0};

bool IsRecordColumn(int32_t type)
{
  return IsFixedRecordColumn(static_cast<uint32_t>(type));
}

const VYK90::VarInfoEntry* FindVariable(const VYK90::VarInfoTable* table, int32_t type)
{
  // Type 0 means no axis, so it must not match an entry even if one holds id 0.
  if (table == nullptr || type == 0)
    return nullptr;
  for (const VYK90::VarInfoEntry& e : table->columns)
    if (e.varId == static_cast<uint32_t>(type))
      return &e;
  return nullptr;
}

const VYK90::VarInfo* FindAuxId(const VYK90::VarInfoTable* table, int32_t type)
{
  if (table == nullptr || type == 0)
    return nullptr;
  // An unset slot is skipped whatever id it holds; of equal ids the first in group and slot order
  // wins. The pointer leads into the table and is good only as long as the table is.
  for (const VYK90::AuxVarGroup& g : table->groups)
    for (const VYK90::VarInfo& v : g.slots)
      if (v.IsSet() && v.varId == static_cast<uint32_t>(type))
        return &v;
  return nullptr;
}

// The display language with the file's own table.
TitleSource ChoiceTitles(const VYK90::VarInfoTable* table)
{
  return TitleSource{CurveDisplayLanguage(), table};
}

std::wstring VariableName(const VYK90::VarInfoEntry& e, const VYK90::VarInfoTable* table)
{
  return GetColumnTitle(e.varId, ChoiceTitles(table));
}

// The types a cycle-number X refuses and any other column X keeps.
bool IsRecordSideType(int32_t type, const VYK90::VarInfoTable* table)
{
  // The answer depends on the file: a variable or auxiliary id is record-side with its own table,
  // but not with a null one.
  return (type >= kFirstRecordSideType && type <= kLastRecordSideType) || IsRecordColumn(type) ||
         FindVariable(table, type) != nullptr || FindAuxId(table, type) != nullptr;
}

void AddRecordRows(std::vector<ColumnRow>& rows, const VYK90::VarInfoTable* table)
{
  // The order of these ids fixes row numbers: after time and cycle number in the X list, the flow
  // time lands on row 4, which is kFlowTimerXRow.
  for (uint32_t id : kRecordColumns)
    rows.push_back({static_cast<int32_t>(id), GetColumnTypeName(id, ChoiceTitles(table))});
  if (table == nullptr)
    return;
  for (const VYK90::VarInfoEntry& e : table->columns)
    rows.push_back({static_cast<int32_t>(e.varId), VariableName(e, table)});
}

CurveGroupItem FreshCurve(uint32_t color)
{
  CurveGroupItem item;
  item.color = color;
  item.shown = 1;
  // Sub-channels count from 0, so -1 stands for none.
  item.subChannel = -1;
  return item;
}

}  // namespace

bool IsCycleYColumn(int32_t type)
{
  const auto id = static_cast<uint32_t>(type);
  // Ids in the gaps between runs, such as 0x0D400015, give false.
  for (const IdRun& run : kCycleRuns)
    if (id >= run.first && id <= run.last)
      return true;
  return false;
}

int GetXCategory(int32_t xType, const VYK90::VarInfoTable* table)
{
  if (xType == kCycle)
    return kXCategoryCycle;
  if (IsRecordColumn(xType) || FindVariable(table, xType) != nullptr)
    return kXCategoryRecord;
  // Everything else counts as time, including a variable column this file lacks.
  return kXCategoryTime;
}

int32_t FilterYType(int32_t xType, int32_t yType, const VYK90::VarInfoTable* table)
{
  // Under test time only the listed cycle columns are dropped; an unlisted id such as 0x0D400015
  // stays.
  if (xType == kTime)
    return IsCycleYColumn(yType) ? 0 : yType;
  // The other two kinds of X are opposites. Voltage (0x01700024) becomes 0 under the cycle number
  // and stays under a current X; auxiliary type 13 stays under the cycle number and becomes 0
  // under current.
  const bool recordSide = IsRecordSideType(yType, table);
  if (xType == kCycle)
    return recordSide ? 0 : yType;
  return recordSide ? yType : 0;
}

std::vector<ColumnRow> FillXList(const VYK90::VarInfoTable* table)
{
  std::vector<ColumnRow> rows;
  rows.push_back({kTime, GetColumnTypeName(kCurveTestTime, ChoiceTitles(table))});
  rows.push_back({kCycle, GetColumnTypeName(cc::kCycleNumber, ChoiceTitles(table))});
  AddRecordRows(rows, table);
  return rows;
}

std::vector<ColumnRow> FillYList(int category, const VYK90::VarInfoTable* table)
{
  // Row 0 has type 0, so FindYRow selects it for an axis without a column.
  std::vector<ColumnRow> rows{{0, L""}};
  if (category == kXCategoryCycle) {
    for (const IdRun& run : kCycleRuns)
      for (uint32_t id = run.first; id <= run.last; ++id)
        rows.push_back({static_cast<int32_t>(id), GetColumnTypeName(id, ChoiceTitles(table))});
    return rows;
  }
  AddRecordRows(rows, table);
  if (table == nullptr)
    return rows;
  for (const VYK90::AuxVarGroup& g : table->groups)
    for (size_t slot : kAuxSlotsShown)
      if (g.slots[slot].IsSet())
        rows.push_back({static_cast<int32_t>(g.slots[slot].varId),
                        platform::GbkToWide(g.slots[slot].Name())});
  return rows;
}

int FindXRow(const std::vector<ColumnRow>& rows, int32_t xType)
{
  // Clipped to the list's size, so a list with fewer than ten rows is not overrun. The fixed rows
  // come first, so they win over a file column with the same id.
  const int fixed = std::min<int>(kFixedXRows, static_cast<int>(rows.size()));
  for (int i = 0; i < fixed; ++i)
    if (rows[i].type == xType)
      return i;
  for (size_t i = fixed; i < rows.size(); ++i)
    if (rows[i].type == xType)
      return static_cast<int>(i);
  return 0;
}

int FindYRow(const std::vector<ColumnRow>& rows, int32_t yType, const VYK90::VarInfoTable* table)
{
  // For ids the table knows, text and type must both match: if one id is both a variable column
  // and an auxiliary slot, the row with the variable's name is taken. The text is made in the
  // current display language, so the rows must have been filled under that language.
  const bool byText = FindVariable(table, yType) != nullptr || FindAuxId(table, yType) != nullptr;
  const std::wstring text = byText ? ColumnTypeName(yType, table) : std::wstring();
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool match = byText ? rows[i].text == text && rows[i].type == yType
                              : rows[i].type == yType;
    if (match)
      return static_cast<int>(i);
  }
  return -1;
}

std::wstring ColumnTypeName(int32_t type, const VYK90::VarInfoTable* table)
{
  if (const VYK90::VarInfoEntry* e = FindVariable(table, type))
    return VariableName(*e, table);
  if (const VYK90::VarInfo* v = FindAuxId(table, type))
    return platform::GbkToWide(v->Name());
  return GetColumnTypeName(static_cast<uint32_t>(type), ChoiceTitles(table));
}

std::wstring GeneratedGroupName(const CurveGroup& group, const VYK90::VarInfoTable* table)
{
  std::wstring text = ColumnTypeName(group.xType, table) + L"--";
  bool first = true;
  for (int32_t y : group.yTypes) {
    // An empty axis adds neither name nor separator: Y types {0, voltage, 0, current} give the X
    // name, "--", then voltage&&current.
    if (y == 0)
      continue;
    if (!first)
      text += L"&&";
    text += ColumnTypeName(y, table);
    first = false;
  }
  return text;
}

std::wstring GroupDisplayText(const CurveGroup& group, const VYK90::VarInfoTable* table)
{
  return group.name.empty() ? GeneratedGroupName(group, table) : group.name;
}

CurveGroup MakeNewDialogGroup()
{
  CurveGroup group;
  group.xType = kTime;
  for (int axis = 0; axis < 4; ++axis)
    group.items[axis].push_back(FreshCurve(kNewGroupColors[axis]));
  return group;
}

bool MakeAddedGroup(const std::wstring& name, int32_t xType, const int32_t (&yTypes)[4],
                    const VYK90::VarInfoTable* table, CurveGroup& group)
{
  // The output is overwritten before the check below, so it changes even when the result is false.
  group = MakeNewDialogGroup();
  group.name = name;
  group.xType = xType;
  for (int axis = 0; axis < 4; ++axis)
    group.yTypes[axis] = yTypes[axis];
  CurveGroup unnamed = group;
  unnamed.name.clear();
  const std::wstring generated = GeneratedGroupName(unnamed, table);
  // Without a Y name the text ends in the dashes: in "时间--" the last dash is at 3, and 3 + 1 is
  // not below the size of 4, so the result is false.
  const size_t dash = generated.rfind(L'-');
  return dash != std::wstring::npos && dash + 1 < generated.size();
}

CurveGroup MakeEmptyTimeGroup()
{
  CurveGroup group;
  group.xType = kTime;
  return group;
}

void ApplyColumnChoice(CurveGroup& group, int32_t xType, const int32_t (&chosenY)[4],
                       int usedAxis, const VYK90::VarInfoTable* table)
{
  group.xType = xType;
  for (int axis = 0; axis < 4; ++axis) {
    group.yTypes[axis] = FilterYType(xType, chosenY[axis], table);
    // Replaces all curves the axis had, along with their colours and sub-channels.
    group.items[axis].assign(1, FreshCurve(kRechosenColors[axis]));
  }
  // A usedAxis of 2 clears yRanges[1] and leaves the other ranges; a value outside 0 to 4 clears
  // none.
  if (usedAxis == 0)
    group.xRange = {};
  else if (usedAxis >= 1 && usedAxis <= 4)
    group.yRanges[usedAxis - 1] = {};
}

bool HasYAxis(const CurveGroup& group)
{
  for (int32_t y : group.yTypes)
    if (y != 0)
      return true;
  return false;
}

std::wstring InvalidNameChars(const std::wstring& name)
{
  std::wstring bad;
  // Repeats are kept, so "a__b" gives two underscores. An embedded null character is reported too,
  // since wcschr also finds the terminator.
  for (wchar_t c : name)
    if (std::wcschr(kCurveGroupSeparators, c) != nullptr)
      bad += c;
  return bad;
}

std::wstring InvalidNameMessage(const std::wstring& badChars)
{
  return L"存在不合法的字符 \"" + badChars + L"\",\r\n名称中不能包含字符\"{[, _;]:\"";
}

double ParseRangeText(const std::wstring& text)
{
  const double value = LeadingNumber(text);
  return std::isfinite(value) ? value : 0.0;
}

std::wstring RangeEditText(double value)
{
  constexpr size_t kWidth = 7;
  char buffer[512];
  // Six decimals are printed, and the largest double has 309 digits before the point, so 512 bytes
  // are enough.
  std::snprintf(buffer, sizeof buffer, "%lf", value);
  std::string text = buffer;
  const size_t point = text.find('.');
  // 12.7 prints as "12.700000" and is cut to "12.7000". 12345678 has its point at 8, so 8
  // characters stay and the number keeps its size. The cut drops digits without rounding.
  const size_t keep = std::max(kWidth, point == std::string::npos ? text.size() : point);
  if (text.size() > keep)
    text.resize(keep);
  // A finite number has at least eight characters before the cut, so only texts such as "inf" are
  // padded.
  if (text.size() < kWidth)
    text.insert(0, kWidth - text.size(), ' ');
  return std::wstring(text.begin(), text.end());
}

std::wstring CurveRowText(int32_t yType, int32_t subChannel, const TitleSource& titles)
{
  const int language = titles.language;
  if (yType >= kFirstNumberedAux && yType <= kLastNumberedAux)
    return GetColumnTypeName(static_cast<uint32_t>(yType), titles) +
           std::to_wstring(subChannel + 1);
  if (yType == kInfrared) {
    if (subChannel == 0)
      return language == 1 ? L"Min-T" : L"最低温";
    if (subChannel == 1)
      return language == 1 ? L"Max-T" : L"最高温";
    // Any other sub-channel, -1 included, means the average.
    return language == 1 ? L"Avg-T" : L"平均温";
  }
  return GetColumnTypeName(static_cast<uint32_t>(yType), titles);
}
