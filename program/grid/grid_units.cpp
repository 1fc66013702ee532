/*
 * Names, recognises and converts units, each given as a kind and a choice within that kind. One
 * table per kind turns a choice into its label, and a flat table turns a text back into kind and
 * choice; ConvertUnit picks the arithmetic by kind. A choice means the same unit in both tables
 * and in the conversions, so a change to one has to be carried through the others. The two
 * directions are not exact inverses: a percent sign has a label but is not recognised, while K is
 * recognised but has no label here.
 */
#include "program/grid/grid_units.h"

#include <array>

namespace {

// Texts of the choices of one kind and the text of any other choice.
struct KindTexts {
  // Sized for the seven time units. Shorter lists leave null pointers at the end, so an index must
  // be checked against count, not against the array's size.
  std::array<const wchar_t*, 7> choices;
  int count;
  // Not always the first choice: voltage falls back to V (choice 1), capacity to mAS (choice 2).
  const wchar_t* fallback;
};

// The result points at a static table, so it stays valid after the call; it is null for a kind
// without texts.
const KindTexts* TextsOfKind(int kind)
{
  static const KindTexts kTime{
      {L"(h:m:s:ms:us)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"}, 7, L"(ms)"};
  static const KindTexts kCurrent{{L"mA", L"A"}, 2, L"mA"};
  static const KindTexts kVoltage{{L"mV", L"V"}, 2, L"V"};
  static const KindTexts kTemperature{{L"℃", L"℉"}, 2, L"℃"};
  static const KindTexts kResistance{{L"mΩ", L"Ω"}, 2, L"mΩ"};
  static const KindTexts kCapacity{{L"mAh", L"Ah", L"mAS"}, 3, L"mAS"};
  static const KindTexts kEnergy{{L"mWh", L"Wh", L"mWS"}, 3, L"mWS"};
  static const KindTexts kPercent{{L"%", L"%", L"%"}, 3, L"%"};
  switch (kind) {
    case kUnitTime: return &kTime;
    case kUnitCurrent: return &kCurrent;
    case kUnitVoltage: return &kVoltage;
    case kUnitTemperature: return &kTemperature;
    case kUnitResistance: return &kResistance;
    case kUnitCapacity:
    case kUnitSpecificCapacity: return &kCapacity;
    case kUnitEnergy:
    case kUnitSpecificEnergy: return &kEnergy;
    case kUnitPercent: return &kPercent;
    default: return nullptr;
  }
}

// Every unit text the settings recognise, with its kind and choice. "℉" is not among them: a
// layout never stores it as text.
struct NamedUnit {
  const wchar_t* text;
  int kind;
  // Has to equal the position of the same text in its KindTexts list, kelvin excepted, which has
  // no entry there.
  uint8_t choice;
};
// Each text occurs once, so the order of entries does not matter. Capacity and energy texts name
// the plain kinds, never the specific ones.
constexpr NamedUnit kNamedUnits[] = {
    {L"(h:m:s:ms:us)", kUnitTime, 0}, {L"(day)", kUnitTime, 1},    {L"(hour)", kUnitTime, 2},
    {L"(min)", kUnitTime, 3},         {L"(sec)", kUnitTime, 4},    {L"(ms)", kUnitTime, 5},
    {L"(us)", kUnitTime, 6},          {L"A", kUnitCurrent, 1},     {L"mA", kUnitCurrent, 0},
    {L"V", kUnitVoltage, 1},          {L"mV", kUnitVoltage, 0},    {L"℃", kUnitTemperature, 0},
    {L"K", kUnitTemperature, kKelvinChoice},      {L"mΩ", kUnitResistance, 0}, {L"Ω", kUnitResistance, 1},
    {L"mAh", kUnitCapacity, 0},       {L"Ah", kUnitCapacity, 1},   {L"mAS", kUnitCapacity, 2},
    {L"Wh", kUnitEnergy, 1},          {L"mWh", kUnitEnergy, 0},    {L"mWS", kUnitEnergy, 2},
};

const NamedUnit* FindNamed(std::wstring_view text)
{
  for (const NamedUnit& u : kNamedUnits)
    if (text == u.text)
      return &u;
  return nullptr;
}

// Temperatures between degrees Celsius (0), degrees Fahrenheit (1) and kelvin (kKelvinChoice).
double ConvertTemperature(double v, uint8_t display, uint8_t stored)
{
  constexpr double kZeroCelsius = 273.15;
  // Equal choices return early, which also spares the value the rounding of a trip through
  // Celsius.
  if (display > kKelvinChoice || stored > kKelvinChoice || display == stored)
    return v;
  // Every pair goes through Celsius, so three scales need no formula per pair: 298.15 K becomes
  // 25, then 25 * 1.8 + 32 = 77 degrees Fahrenheit.
  const double celsius = stored == 1 ? (v - 32.0) / 1.8 : stored == 0 ? v : v - kZeroCelsius;
  return display == 1 ? celsius * 1.8 + 32.0 : display == 0 ? celsius : celsius + kZeroCelsius;
}

// Capacity and energy: choice 0 milli-hours, 1 hours, 2 milli-seconds (mAh, Ah, mAS).
double ConvertMilliSeconds(double v, uint8_t display, uint8_t stored)
{
  // Must come before the switch: stored 0 with display 5 would otherwise give 5, the code of
  // stored 1 with display 2.
  if (display > 2 || stored > 2)
    return v;
  // Packs the pair into one number: stored 2 and display 0 give 6, so 7200 mAS is divided by 3600
  // to 2 mAh. The codes left to the default, 0, 4 and 8, are equal choices.
  switch (stored * 3 + display) {
    case 0 * 3 + 1: return v / 1000.0;
    case 0 * 3 + 2: return v * 3600.0;
    case 1 * 3 + 0: return v * 1000.0;
    case 1 * 3 + 2: return v * 1000.0 * 3600.0;
    case 2 * 3 + 0: return v / 3600.0;
    case 2 * 3 + 1: return v / 3600.0 / 1000.0;
    default: return v;
  }
}

}  // namespace

std::wstring FormatUnitText(uint8_t choice, int kind)
{
  const KindTexts* texts = TextsOfKind(kind);
  if (!texts)
    return std::wstring();
  // The choice is unsigned, so the upper bound is the only check needed; 0xFF for no setting takes
  // the fallback as well.
  return choice < texts->count ? texts->choices[choice] : texts->fallback;
}

uint8_t UnitChoiceFromText(std::wstring_view text)
{
  const NamedUnit* u = FindNamed(text);
  return u ? u->choice : kNoUnitChoice;
}

int UnitKindFromText(std::wstring_view text)
{
  const NamedUnit* u = FindNamed(text);
  return u ? u->kind : kUnitNone;
}

double ConvertUnit(double value, uint8_t display, uint8_t stored, int kind)
{
  // The display choice comes before the stored one in the parameters; swapping them at a call
  // compiles and inverts the conversion.
  switch (kind) {
    case kUnitCurrent:
    case kUnitVoltage:
    case kUnitResistance:
      if (stored == 0 && display == 1)
        return value / 1000.0;
      if (stored == 1 && display == 0)
        return value * 1000.0;
      return value;
    case kUnitTemperature: return ConvertTemperature(value, display, stored);
    case kUnitCapacity:
    case kUnitSpecificCapacity:
    case kUnitEnergy:
    case kUnitSpecificEnergy: return ConvertMilliSeconds(value, display, stored);
    default: return value;
  }
}
