/*
 * Checks the unit functions through tables of cases: labels from kind and choice, kind and choice
 * from text, and values between two choices. The last test joins the steps, feeding what the text
 * lookups return for K into ConvertUnit. Cases at and past the ends of the lists pin down the
 * fallbacks, on which columns without a setting depend.
 */
#include "program/grid/grid_units.h"

#include <gtest/gtest.h>

namespace {

TEST(GridUnits, TextsOfEveryKindAndChoice)
{
  // Several choices lie just past the end of a list, such as 7 for time and 3 for energy, to catch
  // an off-by-one in the bound. Kind 11 is one beyond the last kind.
  struct Case {
    int kind;
    uint8_t choice;
    const wchar_t* text;
  } cases[] = {
      {kUnitTime, 0, L"(h:m:s:ms:us)"},  {kUnitTime, 6, L"(us)"},       {kUnitTime, 7, L"(ms)"},
      {kUnitCurrent, 1, L"A"},           {kUnitCurrent, 9, L"mA"},      {kUnitVoltage, 0, L"mV"},
      {kUnitVoltage, 0xFF, L"V"},        {kUnitTemperature, 1, L"℉"},   {kUnitTemperature, 2, L"℃"},
      {kUnitResistance, 1, L"Ω"},        {kUnitResistance, 5, L"mΩ"},   {kUnitCapacity, 0, L"mAh"},
      {kUnitSpecificCapacity, 1, L"Ah"}, {kUnitCapacity, 0xFF, L"mAS"}, {kUnitEnergy, 2, L"mWS"},
      {kUnitSpecificEnergy, 0, L"mWh"},  {kUnitEnergy, 3, L"mWS"},      {kUnitPercent, 1, L"%"},
      {kUnitPercent, 0xFF, L"%"},        {kUnitNone, 0, L""},           {11, 0, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatUnitText(c.choice, c.kind), c.text) << c.kind << "/" << int(c.choice);
}

TEST(GridUnits, ChoiceAndKindFromText)
{
  // The last rows must not be recognised: "mah" differs only in case, and the percent sign has a
  // label but no entry among the named units.
  struct Case {
    const wchar_t* text;
    uint8_t choice;
    int kind;
  } cases[] = {
      {L"(h:m:s:ms:us)", 0, kUnitTime}, {L"(us)", 6, kUnitTime},     {L"A", 1, kUnitCurrent},
      {L"mV", 0, kUnitVoltage},         {L"℃", 0, kUnitTemperature}, {L"K", 2, kUnitTemperature},
      {L"℉", 0xFF, kUnitNone},          {L"Ω", 1, kUnitResistance},  {L"mAS", 2, kUnitCapacity},
      {L"Wh", 1, kUnitEnergy},          {L"mWS", 2, kUnitEnergy},    {L"%", 0xFF, kUnitNone},
      {L"mah", 0xFF, kUnitNone},        {L" ", 0xFF, kUnitNone},     {L"", 0xFF, kUnitNone},
  };
  // Both lookups are run on each text, so a table entry with the right choice under the wrong kind
  // still fails.
  for (const Case& c : cases) {
    EXPECT_EQ(UnitChoiceFromText(c.text), c.choice) << c.text;
    EXPECT_EQ(UnitKindFromText(c.text), c.kind) << c.text;
  }
}

TEST(GridUnits, Conversions)
{
  // The display choice stands before the stored one, as in ConvertUnit: {1, 2, 1} reads as 1 in
  // choice 1 shown in choice 2.
  struct Case {
    double value;
    uint8_t display;
    uint8_t stored;
    int kind;
    double result;
  } cases[] = {
      {1, 2, 1, kUnitCapacity, 3600000},     // 1 Ah -> mAS
      {7200, 0, 2, kUnitCapacity, 2},        // 7200 mAS -> mAh
      {7200000, 1, 2, kUnitEnergy, 2},       // mWS -> Wh
      {3, 0, 1, kUnitSpecificEnergy, 3000},  // Wh -> mWh
      {2, 1, 0, kUnitCapacity, 0.002},
      {5, 2, 0, kUnitSpecificCapacity, 18000},
      {1500, 1, 0, kUnitCurrent, 1.5},
      {1.5, 0, 1, kUnitVoltage, 1500},
      {100, 1, 0, kUnitTemperature, 212},
      {212, 0, 1, kUnitTemperature, 100},
      {5, 1, 1, kUnitCapacity, 5},  // same choice
      {5, 5, 0, kUnitCapacity, 5},  // pair not listed
      {5, 1, 0, kUnitTime, 5},      // kind without conversions
      {5, 1, 0, kUnitPercent, 5},
  };
  // Compares with a tolerance of a few units in the last place, since results such as 0.002 have
  // no exact binary form.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ConvertUnit(c.value, c.display, c.stored, c.kind), c.result)
        << c.value << " " << int(c.display) << "<-" << int(c.stored) << " kind " << c.kind;
  // These two results are whole numbers that a double holds exactly, so strict equality is
  // demanded.
  EXPECT_EQ(ConvertUnit(1, 2, 1, kUnitCapacity), 3600000.0);
  EXPECT_EQ(ConvertUnit(7200, 0, 2, kUnitCapacity), 2.0);
}

TEST(GridUnits, VariableRecordedInKelvin)
{
  // A variable whose own unit text is "K" holds kelvin: 298.15 K is 25 degrees Celsius and 77
  // degrees Fahrenheit, and without a unit choice of its column it shows as recorded.
  const uint8_t stored = UnitChoiceFromText(L"K");
  const int kind = UnitKindFromText(L"K");
  // Fatal, because a wrong kind would make every conversion below fail without showing the cause.
  ASSERT_EQ(kind, kUnitTemperature);
  // The Celsius and Fahrenheit scales meet at -40, so 233.15 K expects the same number in both.
  // kNoUnitChoice lies above kKelvinChoice, so ConvertTemperature returns the value unchanged.
  const struct {
    double kelvin;
    uint8_t display;
    double shown;
  } cases[] = {
      {298.15, 0, 25.0}, {298.15, 1, 77.0}, {233.15, 0, -40.0}, {233.15, 1, -40.0},
      {298.15, kNoUnitChoice, 298.15},
  };
  // A tolerance is needed because 273.15 is not exact in binary, and subtracting it leaves a small
  // rounding error.
  for (const auto& c : cases)
    EXPECT_NEAR(ConvertUnit(c.kelvin, c.display, stored, kind), c.shown, 1e-9)
        << c.kelvin << " K in choice " << int(c.display);
  // And back: a column shown in kelvin of a variable recorded in degrees Celsius.
  EXPECT_NEAR(ConvertUnit(25.0, stored, 0, kind), 298.15, 1e-9);
}

}  // namespace
