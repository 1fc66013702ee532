#include "program/curves/ruler_units.h"

#include "program/settings/unit_scheme.h"

namespace {

enum UnitKind {
  kKindNone,
  kKindTime,
  kKindCurrent,
  kKindVoltage,
  kKindTemperature,
  kKindResistance,
  kKindCapacity,
  kKindSpecificCapacity,
  kKindEnergy,
  kKindSpecificEnergy,
  kKindCount
};

}  // namespace

const std::vector<const wchar_t*>& RulerUnitEntries(int kind)
{
  static const std::vector<const wchar_t*> kEntries[kKindCount] = {
      {},
      {L"(h:m:s:ms)", L"(day)", L"(hour)", L"(min)", L"(sec)", L"(ms)", L"(us)"},
      {L"(mA)", L"(A)"},
      {L"(mV)", L"(V)"},
      {L"(℃)", L"(°F)"},
      {L"(mΩ)", L"(Ω)"},
      {L"(mAh)", L"(Ah)"},
      {L"(mAh/g)", L"(Ah/kg)"},
      {L"(mWh)", L"(Wh)"},
      {L"(mWh/g)", L"(Wh/kg)"},
  };
  return kind > kKindNone && kind < kKindCount ? kEntries[kind] : kEntries[kKindNone];
}

namespace {

// The setting of a kind in a scheme, const or not.
template <class Scheme>
auto* SettingOf(Scheme& units, int kind)
{
  using Setting = decltype(&units.m_nUnitA);
  switch (kind) {
    case kKindTime: return &units.m_nTimeType;
    case kKindCurrent:
    case kKindCapacity:
    case kKindSpecificCapacity: return &units.m_nUnitA;
    case kKindVoltage: return &units.m_nUnitV;
    case kKindTemperature: return &units.m_nUnitT;
    case kKindResistance: return &units.m_nUnitO;
    case kKindEnergy:
    case kKindSpecificEnergy: return &units.m_nUnitE;
    default: return Setting{nullptr};
  }
}

}  // namespace

int32_t* RulerUnitSetting(CUnitScheme& units, int kind)
{
  return SettingOf(units, kind);
}

int RulerUnitChoice(const CUnitScheme& units, int kind)
{
  const int32_t* setting = SettingOf(units, kind);
  return setting != nullptr ? *setting : -1;
}

bool StoreRulerUnit(CUnitScheme& units, int kind, int choice)
{
  int32_t* setting = RulerUnitSetting(units, kind);
  if (setting == nullptr || choice < 0 ||
      static_cast<size_t>(choice) >= RulerUnitEntries(kind).size())
    return false;
  *setting = choice;
  return true;
}

std::wstring ColumnUnitText(const CUnitScheme* units, uint32_t columnType)
{
  return units != nullptr ? units->GetUnitText(GetUnitKindOfColumn(columnType)) : std::wstring();
}

double ColumnUnitScale(const CUnitScheme* units, uint32_t columnType)
{
  return units != nullptr ? units->GetScale(GetUnitKindOfColumn(columnType)) : 1.0;
}
