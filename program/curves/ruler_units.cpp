/*
 * Maps a column id to a unit kind, and the kind to dialog entries, a setting of the unit scheme, a
 * unit text and a factor. CurveColumnUnitKind is the hub: text, scale and offset all depend on the
 * kind it returns. A pre-scaled column has its factor in the values (ColumnValueScale), another
 * column in the labels (ColumnUnitScale), so no value is scaled twice. When the scheme changes,
 * MoveGroupRangesToUnits carries stored axis ranges over by the value factor.
 */
#include "program/curves/ruler_units.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/column_ids.h"
#include "program/curves/curve_column_type.h"
#include "program/settings/curve_group.h"
#include "program/settings/unit_scheme.h"

namespace {

// The numbers matter: they index kEntries and are exchanged unconverted with GetUnitKindOfColumn,
// GetUnitText and GetScale. A new kind goes before kKindCount, with a row at the same position in
// kEntries and a case in SettingOf.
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
  // A kind out of range, such as -1 or 10, falls back to the empty row 0, so callers can ask for
  // the size without checking the kind. The table is a function-local static, so the reference
  // outlives the call.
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
    // The typed null keeps the deduced return type equal in all branches: int32_t* for a mutable
    // scheme, const int32_t* for a const one. A bare nullptr would not compile with auto*.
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

namespace {

struct RulerColumnKind {
  uint32_t id;
  int kind;
};

// Record and cycle columns the curve groups offer that GetUnitKindOfColumn leaves without a unit.
// The record capacities and energies 0x0170002F to 0x01700034 are read in mAh and mWh; the
// other stored capacities stay in mA·s and get no unit. The flow timer gets none either: as a Y
// column its values are plain microseconds, not the scheme's time format.
constexpr RulerColumnKind kCurveColumnKinds[] = {
    {curve_columns::kCurrent, kKindCurrent},
    {curve_columns::kVoltage, kKindVoltage},
    {0x01700028, kKindTemperature},
    {0x01700029, kKindVoltage},
    {0x0170002F, kKindCapacity},
    {0x01700030, kKindCapacity},
    {0x01700031, kKindCapacity},
    {0x01700032, kKindEnergy},
    {0x01700033, kKindEnergy},
    {0x01700034, kKindEnergy},
    {curve_columns::kAccumulatedCapacity, kKindCapacity},
    {curve_columns::kAccumulatedEnergy, kKindEnergy},
    {0x0D400004, kKindCapacity},
    {0x0D400005, kKindCapacity},
    {0x0D400019, kKindVoltage},
    {0x0D40001A, kKindVoltage},
    {0x0D40001B, kKindVoltage},
    {0x0D40001C, kKindVoltage},
    {0x0D400022, kKindCapacity},
    {0x0D400023, kKindSpecificCapacity},
};

// Columns the sources convert to the scheme's unit themselves (CDataSource::GetAccumulatedValue,
// CycleColumnValue).
constexpr uint32_t kPreScaledColumns[] = {
    curve_columns::kAccumulatedCapacity, curve_columns::kAccumulatedEnergy,
    0x0D400004, 0x0D400005, 0x0D400007, 0x0D400008, 0x0D400017, 0x0D400018,
    0x0D400019, 0x0D40001A, 0x0D40001B, 0x0D40001C, 0x0D400022,
};

// Being listed moves a column's factor from its labels to its values, so the list must match what
// the sources really convert.
bool IsPreScaled(uint32_t columnType)
{
  return std::find(std::begin(kPreScaledColumns), std::end(kPreScaledColumns), columnType) !=
         std::end(kPreScaledColumns);
}

int AuxUnitKind(uint32_t id)
{
  const std::optional<AuxChannelRef> aux = AuxChannelOfColumnId(id);
  if (!aux)
    return kKindNone;
  // A slot other than voltage counts as temperature; a further slot type would need its own case
  // here.
  return aux->slot == AuxSlot::kVoltage ? kKindVoltage : kKindTemperature;
}

}  // namespace

int CurveColumnUnitKind(uint32_t columnType)
{
  const int kind = GetUnitKindOfColumn(columnType);
  // The order decides: an entry in kCurveColumnKinds has no effect for a column that
  // GetUnitKindOfColumn already gives a kind, and auxiliary ids are tried last.
  if (kind != kKindNone)
    return kind;
  const auto* found = std::find_if(std::begin(kCurveColumnKinds), std::end(kCurveColumnKinds),
                                   [columnType](const RulerColumnKind& c) { return c.id == columnType; });
  return found != std::end(kCurveColumnKinds) ? found->kind : AuxUnitKind(columnType);
}

std::wstring ColumnUnitText(const CUnitScheme* units, uint32_t columnType)
{
  return units != nullptr ? units->GetUnitText(CurveColumnUnitKind(columnType)) : std::wstring();
}

namespace {

// Whether a column's ruler reads in Fahrenheit (the unit text says "(°F)" for any setting but 0).
bool InFahrenheit(const CUnitScheme* units, uint32_t columnType)
{
  return units != nullptr && units->m_nUnitT != 0 &&
         CurveColumnUnitKind(columnType) == kKindTemperature;
}

}  // namespace

double ColumnUnitOffset(const CUnitScheme* units, uint32_t columnType)
{
  return InFahrenheit(units, columnType) ? 32.0 : 0.0;
}

double ColumnUnitScale(const CUnitScheme* units, uint32_t columnType)
{
  // Settled before GetScale is asked, and paired with the 32 of ColumnUnitOffset: 25 °C reads 25 x
  // 1.8 + 32 = 77.
  if (InFahrenheit(units, columnType))
    return 1.8;
  return units != nullptr && !IsPreScaled(columnType)
             ? units->GetScale(CurveColumnUnitKind(columnType))
             : 1.0;
}

double ColumnValueScale(const CUnitScheme* units, uint32_t columnType)
{
  return units != nullptr && IsPreScaled(columnType)
             ? units->GetScale(CurveColumnUnitKind(columnType))
             : 1.0;
}

void MoveGroupRangesToUnits(CurveGroup& group, const CUnitScheme& before, const CUnitScheme& after)
{
  const auto move = [&](CurveGroup::Range& range, int32_t type) {
    const uint32_t column = static_cast<uint32_t>(type);
    // Dividing by the old factor returns the range to the stored unit, multiplying by the new one
    // takes it on. Accumulated capacity from mAh to Ah gives 0.001 / 1, so -42000 becomes -42; a
    // column that is not pre-scaled gives 1 / 1.
    const double factor = ColumnValueScale(&after, column) / ColumnValueScale(&before, column);
    range.start *= factor;
    range.end *= factor;
  };
  move(group.xRange, group.xType);
  for (int i = 0; i < 4; ++i)
    move(group.yRanges[i], group.yTypes[i]);
}
