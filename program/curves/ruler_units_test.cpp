#include "program/curves/ruler_units.h"

#include <gtest/gtest.h>

#include <string>

#include "program/settings/unit_scheme.h"

namespace {

TEST(RulerUnits, EachKindListsItsEntriesAndEditsItsSetting)
{
  struct Case {
    int kind;
    std::vector<std::wstring> entries;
    int32_t CUnitScheme::*setting;
  };
  const Case cases[] = {
      {1,
       {L"(h:m:s:ms)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"},
       &CUnitScheme::m_nTimeType},
      {2, {L"(mA)", L"(A)"}, &CUnitScheme::m_nUnitA},
      {3, {L"(mV)", L"(V)"}, &CUnitScheme::m_nUnitV},
      {4, {L"(℃)", L"(°F)"}, &CUnitScheme::m_nUnitT},
      {5, {L"(mΩ)", L"(Ω)"}, &CUnitScheme::m_nUnitO},
      {6, {L"(mAh)", L"(Ah)"}, &CUnitScheme::m_nUnitA},
      {7, {L"(mAh/g)", L"(Ah/kg)"}, &CUnitScheme::m_nUnitA},
      {8, {L"(mWh)", L"(Wh)"}, &CUnitScheme::m_nUnitE},
      {9, {L"(mWh/g)", L"(Wh/kg)"}, &CUnitScheme::m_nUnitE},
  };
  for (const Case& c : cases) {
    const std::vector<const wchar_t*>& entries = RulerUnitEntries(c.kind);
    EXPECT_EQ(std::vector<std::wstring>(entries.begin(), entries.end()), c.entries) << c.kind;
    CUnitScheme units;
    const int last = static_cast<int>(c.entries.size()) - 1;
    EXPECT_TRUE(StoreRulerUnit(units, c.kind, last)) << c.kind;
    EXPECT_EQ(units.*c.setting, last) << c.kind;
    EXPECT_EQ(RulerUnitChoice(units, c.kind), last) << c.kind;
    // A value beyond the entries changes nothing.
    EXPECT_FALSE(StoreRulerUnit(units, c.kind, last + 1)) << c.kind;
    EXPECT_FALSE(StoreRulerUnit(units, c.kind, -1)) << c.kind;
    EXPECT_EQ(units.*c.setting, last) << c.kind;
  }
  for (int kind : {0, 10, -1}) {
    CUnitScheme units;
    EXPECT_TRUE(RulerUnitEntries(kind).empty()) << kind;
    EXPECT_EQ(RulerUnitChoice(units, kind), -1) << kind;
    EXPECT_FALSE(StoreRulerUnit(units, kind, 0)) << kind;
  }
}

TEST(RulerUnits, AmpereHoursOnCapacityShowAmperesForCurrent)
{
  CUnitScheme units;
  ASSERT_TRUE(StoreRulerUnit(units, 6, 1));
  EXPECT_EQ(std::wstring(RulerUnitEntries(2)[RulerUnitChoice(units, 2)]), L"(A)");
  EXPECT_EQ(units.GetUnitText(2), L"(A)");
}

}  // namespace
