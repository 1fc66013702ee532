/*
 * Moves the custom report's choices between CReportSetting, the profile and the grid's column
 * states. Tables of member pointers pair profile keys with fields, so one loop serves the seven
 * sheets and one pair of functions serves both the step and the record ranges. Opening the
 * settings takes SetReportDefaults first and LoadReportSetting second, because a short
 * test-information text leaves some fields untouched. SaveReportSetting writes the same keys back,
 * with switches as 1 or 0 and column lists as strings of those digits.
 */
#include "program/reports/report_setting.h"

#include <algorithm>

#include "toolkit/xml_profile.h"

namespace reports {
namespace {

// Must stay the first of these strings: they are initialized in the order written, and each one
// below is built from it.
const std::wstring kSection = kCustomReportSection;
const std::wstring kProperty = kSection + L"\\ReportProperty";
const std::wstring kUnit = kSection + L"\\UnitSetting";
const std::wstring kTest = kSection + L"\\CustomTest";
const std::wstring kCycle = kSection + L"\\CustomCycle";
const std::wstring kStep = kSection + L"\\CustomStep";
const std::wstring kRecord = kSection + L"\\CustomRecord";
const std::wstring kCurve = kSection + L"\\CustomCurve";
const std::wstring kAux = kSection + L"\\CustomAux";

// Longer than the nine test-information items; LoadTestInfo stops at the ninth, so a missing
// element switches all nine on.
constexpr const wchar_t* kTestInfoDefault = L"11111111111";
constexpr int kMissing = 1;  // a missing boolean element reads true

// How a stored number becomes a boolean.
enum class BoolRule { NonZero, OnlyOne };

// The profile texts of the sheet switches and names, with their fields and defaults.
struct SheetKeys {
  const wchar_t* switchKey;
  bool CReportSetting::*on;
  const wchar_t* nameKey;
  std::wstring CReportSetting::*name;
  const wchar_t* defaultName;
};
// Load and save both go through this table, so a key changed here changes for both, and texts
// already stored under the old key are no longer found.
constexpr SheetKeys kSheets[] = {
    {L"bReportUnit", &CReportSetting::m_bReportUnit, L"SheetName_Unit",
     &CReportSetting::m_strSheetName_Unit, L"Unit"},
    {L"bReportTest", &CReportSetting::m_bReportTest, L"SheetName_Test",
     &CReportSetting::m_strSheetName_Test, L"test"},
    {L"bReportCycle", &CReportSetting::m_bReportCycle, L"SheetName_Cycle",
     &CReportSetting::m_strSheetName_Cycle, L"cycle"},
    {L"bReportStep", &CReportSetting::m_bReportStep, L"SheetName_Step",
     &CReportSetting::m_strSheetName_Step, L"step"},
    {L"bReportRecord", &CReportSetting::m_bReportRecord, L"SheetName_Record",
     &CReportSetting::m_strSheetName_Record, L"record"},
    {L"bReportCurve", &CReportSetting::m_bReportCurve, L"SheetName_Curve",
     &CReportSetting::m_strSheetName_Curve, L"curve"},
    {L"bReportAux", &CReportSetting::m_bReportAux, L"SheetName_Aux",
     &CReportSetting::m_strSheetName_Aux, L"aux"},
};

// The range and kind switches of the step and record pages, by key.
struct RangeKeys {
  bool CReportSetting::*allStep;
  int32_t CReportSetting::*fromStep;
  int32_t CReportSetting::*toStep;
  bool CReportSetting::*allKind;
  bool CReportSetting::*charge;
  bool CReportSetting::*discharge;
};
// Entries are matched to RangeKeys by position, and four of the six are bool members, so two
// swapped switches would still compile. Both tables are used with the same six key names; only the
// section passed along keeps the step page's values apart from the record page's, so a table and
// its section must stay paired.
constexpr RangeKeys kStepRange = {
    &CReportSetting::m_bAllStep,    &CReportSetting::m_nFromStep,
    &CReportSetting::m_nToStep,     &CReportSetting::m_bAllStepKind,
    &CReportSetting::m_bChargeStep, &CReportSetting::m_bDischargeStep};
constexpr RangeKeys kRecordRange = {
    &CReportSetting::m_bRecAllStep,    &CReportSetting::m_nRecFromStep,
    &CReportSetting::m_nRecToStep,     &CReportSetting::m_bRecAllStepKind,
    &CReportSetting::m_bRecChargeStep, &CReportSetting::m_bRecDischargeStep};

bool ReadBool(NS_ZEQ::CXmlProfile& p, const std::wstring& section, const wchar_t* key,
              BoolRule rule)
{
  // The rules differ only for numbers other than 0 and 1: a stored 2 is true under NonZero and
  // false under OnlyOne. The default of 1 is true under both.
  const int value = p.GetInt(section.c_str(), key, kMissing);
  return rule == BoolRule::NonZero ? value != 0 : value == 1;
}

int32_t ReadInt(NS_ZEQ::CXmlProfile& p, const std::wstring& section, const wchar_t* key)
{
  return p.GetInt(section.c_str(), key, 0);
}

// "%d" of each state.
std::wstring StatesText(const std::vector<uint8_t>& states, size_t count)
{
  // States 1, 0, 1 give "101". The count limits how many states are taken, and a shorter vector
  // simply gives a shorter text.
  std::wstring text;
  for (size_t i = 0; i < std::min(count, states.size()); ++i)
    text += std::to_wstring(states[i]);
  return text;
}

// One bit per character: "1" is on.
std::vector<bool> BitsOf(const std::wstring& text)
{
  std::vector<bool> bits(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    bits[i] = text[i] == L'1';
  return bits;
}

// The reverse of BitsOf, a template because it takes both the fixed arrays and the vector<bool>
// column lists.
template <class Bits>
std::wstring TextOf(const Bits& bits)
{
  std::wstring text;
  for (bool b : bits)
    text += b ? L'1' : L'0';
  return text;
}

// Goes through the same digit text as the cycle columns, but without a fixed count, so the result
// is as long as the grid's list.
std::vector<bool> ShownColumns(const std::vector<uint8_t>& states)
{
  return BitsOf(StatesText(states, states.size()));
}

void LoadRange(NS_ZEQ::CXmlProfile& p, const std::wstring& section, const RangeKeys& keys,
               CReportSetting& s)
{
  s.*keys.allStep = ReadBool(p, section, L"bAllStep", BoolRule::OnlyOne);
  s.*keys.fromStep = ReadInt(p, section, L"nFromStep");
  s.*keys.toStep = ReadInt(p, section, L"nToStep");
  s.*keys.allKind = ReadBool(p, section, L"bAllStepKind", BoolRule::OnlyOne);
  s.*keys.charge = ReadBool(p, section, L"bChargeStep", BoolRule::OnlyOne);
  s.*keys.discharge = ReadBool(p, section, L"bDischargeStep", BoolRule::OnlyOne);
}

void LoadTestInfo(NS_ZEQ::CXmlProfile& p, CReportSetting& s)
{
  // Only the characters present are applied: "01" switches item 0 off and item 1 on, while items 2
  // to 8 keep the values they had. An empty text switches off item 0 alone.
  const std::wstring text = p.GetString(kTest.c_str(), L"TestInfoSetting", kTestInfoDefault);
  if (text.empty())
    s.m_bTestInfo[0] = false;
  for (size_t i = 0; i < std::min(text.size(), s.m_bTestInfo.size()); ++i)
    s.m_bTestInfo[i] = text[i] == L'1';
}

void LoadCycleColumns(NS_ZEQ::CXmlProfile& p, const ReportSettingSource& grid, CReportSetting& s)
{
  const std::wstring fallback = StatesText(grid.cycleStates, kCustomCycleColumns);
  std::wstring text = p.GetString(kCycle.c_str(), L"bCycleCols", fallback.c_str());
  // The length is the only check on the stored text: with 24 single-digit states in the grid, a
  // stored text of 20 characters is dropped whole for the grid's. An empty grid list gives an
  // empty fallback and thus no columns.
  if (text.empty() || text.size() != fallback.size())
    text = fallback;
  // Cleared first because the loop stops at the end of the text; columns past it would otherwise
  // keep their earlier values.
  s.m_bCycleCols.fill(false);
  for (size_t i = 0; i < std::min(text.size(), kCustomCycleColumns); ++i)
    s.m_bCycleCols[i] = text[i] == L'1';
}

void WriteBool(NS_ZEQ::CXmlProfile& p, const std::wstring& section, const wchar_t* key, bool value)
{
  p.WriteInt(section.c_str(), key, value ? 1 : 0);
}

// Mirrors LoadRange key by key; a key added to one must be added to the other.
void SaveRange(NS_ZEQ::CXmlProfile& p, const std::wstring& section, const RangeKeys& keys,
               const CReportSetting& s)
{
  WriteBool(p, section, L"bAllStep", s.*keys.allStep);
  WriteBool(p, section, L"bAllStepKind", s.*keys.allKind);
  p.WriteInt(section.c_str(), L"nFromStep", s.*keys.fromStep);
  p.WriteInt(section.c_str(), L"nToStep", s.*keys.toStep);
  WriteBool(p, section, L"bChargeStep", s.*keys.charge);
  WriteBool(p, section, L"bDischargeStep", s.*keys.discharge);
}

}  // namespace

void SetReportDefaults(CReportSetting& s, const ReportSettingSource& grid)
{
  // The reset also empties the two column vectors, which are filled by push_back below; without it
  // a second call would append the grid's columns to the old ones. It leaves the ranges at 0 as
  // well.
  s = CReportSetting();
  for (const SheetKeys& k : kSheets) {
    s.*k.on = true;
    s.*k.name = k.defaultName;
  }
  s.m_bUnitProj = s.m_bHasUnit = true;
  s.m_bTestInfo.fill(true);
  s.m_bAllCycle = s.m_bAllStep = s.m_bAllStepKind = s.m_bChargeStep = s.m_bDischargeStep = true;
  s.m_bRecAllCycle = s.m_bRecAllStep = s.m_bRecAllStepKind = true;
  s.m_bRecChargeStep = s.m_bRecDischargeStep = true;
  s.m_bAuxVol = s.m_bAuxTemp = true;
  for (size_t i = 0; i < std::min(kCustomCycleColumns, grid.cycleStates.size()); ++i)
    s.m_bCycleCols[i] = grid.cycleStates[i] != 0;
  for (uint8_t state : grid.stepStates)
    s.m_vStepCols.push_back(state != 0);
  for (uint8_t state : grid.recordStates)
    s.m_vRecordCols.push_back(state != 0);
  s.m_strGroupsName = grid.curveGroups;
}

void LoadReportSetting(NS_ZEQ::CXmlProfile& p, const ReportSettingSource& grid, CReportSetting& s)
{
  for (const SheetKeys& k : kSheets) {
    s.*k.on = ReadBool(p, kProperty, k.switchKey, BoolRule::NonZero);
    s.*k.name = p.GetString(kProperty.c_str(), k.nameKey, k.defaultName);
  }
  s.m_bUnitProj = ReadBool(p, kUnit, L"bUnitProj", BoolRule::NonZero);
  s.m_bHasUnit = ReadBool(p, kUnit, L"bHasUnit", BoolRule::NonZero);
  LoadTestInfo(p, s);
  s.m_bAllCycle = ReadBool(p, kCycle, L"bAllCycle", BoolRule::NonZero);
  s.m_nFromCycle = ReadInt(p, kCycle, L"nFromCycle");
  s.m_nToCycle = ReadInt(p, kCycle, L"nToCycle");
  LoadCycleColumns(p, grid, s);
  LoadRange(p, kStep, kStepRange, s);
  // Replaces the whole list, including any choice made in the dialog before, so its length matches
  // the grid as it is now.
  s.m_vStepCols = ShownColumns(grid.stepStates);
  // Same key name as on the cycle page but the stricter rule: a stored 2 means all cycles there
  // and not here.
  s.m_bRecAllCycle = ReadBool(p, kRecord, L"bAllCycle", BoolRule::OnlyOne);
  s.m_nRecFromCycle = ReadInt(p, kRecord, L"nFromCycle");
  s.m_nRecToCycle = ReadInt(p, kRecord, L"nToCycle");
  LoadRange(p, kRecord, kRecordRange, s);
  s.m_vRecordCols = ShownColumns(grid.recordStates);
  s.m_strGroupsName = p.GetString(kCurve.c_str(), L"strGroupsName", grid.curveGroups.c_str());
  s.m_bAuxVol = ReadBool(p, kAux, L"bAuxVol", BoolRule::OnlyOne);
  s.m_bAuxTemp = ReadBool(p, kAux, L"bAuxTemp", BoolRule::OnlyOne);
}

void SaveReportSetting(NS_ZEQ::CXmlProfile& p, const CReportSetting& s)
{
  for (const SheetKeys& k : kSheets)
    WriteBool(p, kProperty, k.switchKey, s.*k.on);
  for (const SheetKeys& k : kSheets)
    p.WriteString(kProperty.c_str(), k.nameKey, (s.*k.name).c_str());
  WriteBool(p, kUnit, L"bUnitProj", s.m_bUnitProj);
  WriteBool(p, kUnit, L"bHasUnit", s.m_bHasUnit);
  p.WriteString(kTest.c_str(), L"TestInfoSetting", TextOf(s.m_bTestInfo).c_str());
  WriteBool(p, kCycle, L"bAllCycle", s.m_bAllCycle);
  p.WriteInt(kCycle.c_str(), L"nFromCycle", s.m_nFromCycle);
  p.WriteInt(kCycle.c_str(), L"nToCycle", s.m_nToCycle);
  // Writes 24 characters whatever the grid holds, so the next load accepts them only if the grid's
  // state text is also 24 long.
  p.WriteString(kCycle.c_str(), L"bCycleCols", TextOf(s.m_bCycleCols).c_str());
  SaveRange(p, kStep, kStepRange, s);
  p.WriteString(kStep.c_str(), L"bStepCols", TextOf(s.m_vStepCols).c_str());
  WriteBool(p, kRecord, L"bAllCycle", s.m_bRecAllCycle);
  SaveRange(p, kRecord, kRecordRange, s);
  p.WriteInt(kRecord.c_str(), L"nFromCycle", s.m_nRecFromCycle);
  p.WriteInt(kRecord.c_str(), L"nToCycle", s.m_nRecToCycle);
  p.WriteString(kRecord.c_str(), L"bRecordCols", TextOf(s.m_vRecordCols).c_str());
  p.WriteString(kCurve.c_str(), L"strGroupsName", s.m_strGroupsName.c_str());
  WriteBool(p, kAux, L"bAuxVol", s.m_bAuxVol);
  WriteBool(p, kAux, L"bAuxTemp", s.m_bAuxTemp);
}

}  // namespace reports
