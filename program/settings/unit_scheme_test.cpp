/*
 * Checks the unit scheme on a loaded profile: what missing and empty elements read as, the text
 * and factor of the unit kinds, the kinds of column codes, and a round trip through Save and Load.
 * Units are changed either through the profile or by setting the public members directly, which
 * also reaches values that Load would refuse.
 */
#include "program/settings/unit_scheme.h"

#include <gtest/gtest.h>

#include "program/settings/settings_test_support.h"
#include "toolkit/xml_profile.h"

namespace {

class UnitSchemeTest : public settingstest::SettingsTest {
protected:
  void SetUp() override
  {
    SettingsTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a profile
    // that did not load.
    ASSERT_TRUE(m_profile.Load(WPathOf("ketrin_param.r5.xml")));
  }
  NS_ZEQ::CXmlProfile m_profile;
};

TEST_F(UnitSchemeTest, WithoutUnitParamsTheDefaultsAreMilliampereVoltAndSoOn)
{
  // Counts on the loaded file setting none of these units, so that each read falls back to the
  // default Load passes: 1 for UnitV, 0 for the rest.
  CUnitScheme units(&m_profile);
  units.Load();
  EXPECT_EQ(units.GetUnitText(2), L"(mA)");
  EXPECT_EQ(units.GetUnitText(3), L"(V)");
  EXPECT_EQ(units.GetUnitText(8), L"(mWh)");
  EXPECT_EQ(units.GetUnitText(4), L"(℃)");
  EXPECT_EQ(units.GetUnitText(5), L"(mΩ)");
  EXPECT_EQ(units.GetUnitText(1), L"(h:m:s:ms)");
  EXPECT_EQ(units.GetScale(3), 1.0);

  // An element without a value reads 0, also for UnitV.
  ASSERT_NE(m_profile.FindOrCreateNode(CUnitScheme::kSection, L"UnitV"), nullptr);
  // Loading again into the same object moves UnitV from the default 1 to 0, and the voltage factor
  // from 1 to 1000.
  units.Load();
  EXPECT_EQ(units.m_nUnitV, 0);
  EXPECT_EQ(units.GetScale(3), 1000.0);
  EXPECT_EQ(units.GetUnitText(3), L"(mV)");
}

TEST_F(UnitSchemeTest, TextsAndScalesOfEveryKind)
{
  CUnitScheme units(&m_profile);
  // Milli-units, Celsius, time type 9 (unknown).
  units.m_nUnitA = 0, units.m_nUnitV = 0, units.m_nUnitE = 0, units.m_nUnitT = 0;
  units.m_nUnitO = 0, units.m_nTimeType = 9;
  // The index is the kind. The outer entries, 0 and 10, have no unit, and the unknown time type 9
  // falls back to "(ms)".
  const wchar_t* milli[] = {L"",      L"(ms)",    L"(mA)",  L"(mV)",    L"(℃)", L"(mΩ)",
                            L"(mAh)", L"(mAh/g)", L"(mWh)", L"(mWh/g)", L""};
  const double milliScale[] = {1, 1, 1, 1000, 1, 1, 1, 1, 1, 1, 1};
  for (int kind = 0; kind <= 10; ++kind) {
    EXPECT_EQ(units.GetUnitText(kind), milli[kind]) << kind;
    EXPECT_EQ(units.GetScale(kind), milliScale[kind]) << kind;
  }
  // Whole units, Fahrenheit.
  units.m_nUnitA = 1, units.m_nUnitV = 1, units.m_nUnitE = 1, units.m_nUnitT = 1;
  units.m_nUnitO = 1;
  // The time type is still 9 here, so entry 1 stays "(ms)".
  const wchar_t* whole[] = {L"",     L"(ms)",    L"(A)",  L"(V)",     L"(°F)", L"(Ω)",
                            L"(Ah)", L"(Ah/kg)", L"(Wh)", L"(Wh/kg)", L""};
  // Records hold mΩ: a resistance in Ω is a thousandth of the stored number.
  const double wholeScale[] = {1, 1, 0.001, 1, 1, 0.001, 0.001, 1, 0.001, 1, 1};
  for (int kind = 0; kind <= 10; ++kind) {
    EXPECT_EQ(units.GetUnitText(kind), whole[kind]) << kind;
    EXPECT_EQ(units.GetScale(kind), wholeScale[kind]) << kind;
  }
  // A voltage unit other than 0 or 1 (a profile edited by hand) is millivolt, in the text and
  // in the scale alike.
  for (const int other : {2, -1}) {
    units.m_nUnitV = other;
    EXPECT_EQ(units.GetUnitText(3), L"(mV)") << other;
    EXPECT_EQ(units.GetScale(3), 1000.0) << other;
  }
  // Index 7 is the first value past the known types and gets the fallback text.
  const wchar_t* times[] = {L"(h:m:s:ms)", L"(day)", L"(hour)", L"(min)",
                            L"(sec)",      L"(ms)",  L"(us)",   L"(ms)"};
  for (int t = 0; t <= 7; ++t) {
    units.m_nTimeType = t;
    EXPECT_EQ(units.GetUnitText(1), times[t]) << t;
  }
}

TEST_F(UnitSchemeTest, UnitKindOfColumns)
{
  // The last row holds codes without a unit. 0x0E400008 differs from the capacity code 0x0D400008
  // only in its top byte, which shows that the whole code is compared.
  const struct {
    uint32_t column;
    int kind;
  } cases[] = {{1, 1},          {2, 2},          {3, 3},          {12, 3},         {17, 3},
               {4, 4},          {13, 4},         {16, 4},         {18, 4},         {5, 6},
               {0x0D400007, 6}, {0x0D400008, 6}, {6, 7},          {0x0D40001D, 7}, {0x0D40001E, 7},
               {7, 8},          {10, 8},         {0x0D400017, 8}, {0x0D400018, 8}, {8, 9},
               {0x0D40001F, 9}, {0x0D400020, 9}, {9, 5},          {11, 5},         {0, 0},
               {14, 0},         {0x0D400021, 0}, {0x0E400008, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GetUnitKindOfColumn(c.column), c.kind) << std::hex << c.column;
}

TEST_F(UnitSchemeTest, SaveLoadAndTimeTypeOfAConfiguration)
{
  CUnitScheme units(&m_profile);
  // Each value differs from what Load gives for a missing element, so a member that Save left out
  // would be noticed.
  units.m_nUnitA = 1, units.m_nUnitV = 0, units.m_nUnitE = 1, units.m_nUnitT = 1;
  units.m_nUnitO = 1, units.m_nTimeType = 4;
  units.Save();
  // A second object on the same profile, so the values can only have come through the profile.
  CUnitScheme other(&m_profile);
  other.Load();
  EXPECT_EQ(other.m_nUnitA, 1);
  EXPECT_EQ(other.m_nUnitV, 0);
  EXPECT_EQ(other.m_nUnitE, 1);
  EXPECT_EQ(other.m_nUnitT, 1);
  EXPECT_EQ(other.m_nUnitO, 1);
  EXPECT_EQ(other.m_nTimeType, 4);

  // The time type goes to the profile only; the formatters keep theirs until the next load.
  EXPECT_TRUE(other.SetTimeType(2, L"DEFAULT"));
  EXPECT_EQ(other.m_nTimeType, 4);
  EXPECT_TRUE(other.SetTimeType(6, L"A"));
  // The default -1 cannot be mistaken for the 6 just written.
  EXPECT_EQ(m_profile.GetInt(L"KetrinParameterA\\UnitParams", L"TimeType", -1), 6);
  other.Load();
  // The plain section still holds its own 2, untouched by the 6 of configuration "A".
  EXPECT_EQ(other.m_nTimeType, 2);

  // Without a profile there is nowhere to write, which must give false and not a crash.
  CUnitScheme none;
  EXPECT_FALSE(none.SetTimeType(1, L"DEFAULT"));
}

}  // namespace
