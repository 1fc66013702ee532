/*
 * Keeps the chosen display units in step with a profile and turns them into unit texts and scale
 * factors. Load fills the members on which GetUnitText and GetScale decide, so it comes before
 * them; until then voltage reads as millivolt, although Load takes volt when UnitV is missing.
 * GetUnitKindOfColumn supplies the kind number that both functions take.
 */
#include "program/settings/unit_scheme.h"

#include "logging/log_file.h"
#include "toolkit/xml_profile.h"

namespace {

constexpr int kUnitLogKey = 653;
// Has to grow together with the time cases of GetUnitText, or Load puts a new type back to 0.
constexpr int kLastTimeType = 6;  // microseconds

}  // namespace

void CUnitScheme::Load()
{
  if (m_profile == nullptr)
    return;
  m_nUnitA = m_profile->GetInt(kSection, L"UnitA", 0);
  m_nUnitE = m_profile->GetInt(kSection, L"UnitE", 0);
  m_nUnitO = m_profile->GetInt(kSection, L"UnitO", 0);
  m_nUnitT = m_profile->GetInt(kSection, L"UnitT", 0);
  m_nUnitV = m_profile->GetInt(kSection, L"UnitV", 1);
  m_nTimeType = m_profile->GetInt(kSection, L"TimeType", 0);
  // A time type the formatter does not know would leave every time cell of a report empty.
  if (m_nTimeType < 0 || m_nTimeType > kLastTimeType) {
    CLogFile::GetInstance().WriteLog(logging::kWarn, kUnitLogKey,
                                     "%s: 参数 UnitParams\\TimeType 的值 %d 无效, 改用 0",
                                     "CUnitScheme::Load", m_nTimeType);
    m_nTimeType = 0;
    // Written back so that a later load from the same profile reads 0 and does not warn again.
    m_profile->WriteInt(kSection, L"TimeType", m_nTimeType);
  }
}

void CUnitScheme::Save()
{
  if (m_profile == nullptr)
    return;
  m_profile->WriteInt(kSection, L"UnitA", m_nUnitA);
  m_profile->WriteInt(kSection, L"UnitE", m_nUnitE);
  m_profile->WriteInt(kSection, L"UnitO", m_nUnitO);
  m_profile->WriteInt(kSection, L"UnitT", m_nUnitT);
  m_profile->WriteInt(kSection, L"UnitV", m_nUnitV);
  m_profile->WriteInt(kSection, L"TimeType", m_nTimeType);
}

bool CUnitScheme::SetTimeType(int timeType, const wchar_t* config)
{
  if (m_profile == nullptr)
    return false;
  std::wstring name = config != nullptr ? config : L"";
  if (name == L"DEFAULT")
    name.clear();
  // The name follows KetrinParameter directly: "A" gives KetrinParameterA\UnitParams, while
  // "DEFAULT", an empty text and null all give the section of kSection.
  const std::wstring section = L"KetrinParameter" + name + L"\\UnitParams";
  return m_profile->WriteInt(section.c_str(), L"TimeType", timeType);
}

std::wstring CUnitScheme::GetUnitText(int kind) const
{
  switch (kind) {
    case 1:
      switch (m_nTimeType) {
        case 0: return L"(h:m:s:ms)";
        case 1: return L"(day)";
        case 2: return L"(hour)";
        case 3: return L"(min)";
        case 4: return L"(sec)";
        case 5: return L"(ms)";
        case 6: return L"(us)";
        // Load never leaves such a value; it takes a direct write to the public member.
        default: return L"(ms)";
      }
    case 2: return m_nUnitA == 1 ? L"(A)" : L"(mA)";
    case 3: return m_nUnitV == 1 ? L"(V)" : L"(mV)";
    case 4: return m_nUnitT == 0 ? L"(℃)" : L"(°F)";
    case 5: return m_nUnitO == 1 ? L"(Ω)" : L"(mΩ)";
    // Capacities have no setting of their own and follow the current unit.
    case 6: return m_nUnitA == 1 ? L"(Ah)" : L"(mAh)";
    case 7: return m_nUnitA == 1 ? L"(Ah/kg)" : L"(mAh/g)";
    case 8: return m_nUnitE == 1 ? L"(Wh)" : L"(mWh)";
    case 9: return m_nUnitE == 1 ? L"(Wh/kg)" : L"(mWh/g)";
    default: return std::wstring();
  }
}

double CUnitScheme::GetScale(int kind) const
{
  // With the unit set to 1, a stored 1500 mA becomes 1.5 A; with millivolt chosen, a stored 3.7 V
  // becomes 3700.
  switch (kind) {
    case 2:
    case 6: return m_nUnitA == 1 ? 0.001 : 1.0;
    case 8: return m_nUnitE == 1 ? 0.001 : 1.0;
    // Resistances are stored in milliohm, as the unit text "(Ω)" of 1 reads them.
    case 5: return m_nUnitO == 1 ? 0.001 : 1.0;
    // Millivolt for any value but 1, as the unit text reads it.
    case 3: return m_nUnitV == 1 ? 1.0 : 1000.0;
    // Specific values land here too, as 150 mAh/g is also 150 Ah/kg.
    default: return 1.0;
  }
}

int GetUnitKindOfColumn(uint32_t columnType)
{
  switch (columnType) {
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 12:
    case 17: return 3;
    case 4:
    case 13:
    case 16:
    case 18: return 4;
    case 5:
    case 0x0D400007:
    case 0x0D400008: return 6;
    case 6:
    case 0x0D40001D:
    case 0x0D40001E: return 7;
    case 7:
    case 10:
    case 0x0D400017:
    case 0x0D400018: return 8;
    case 8:
    case 0x0D40001F:
    case 0x0D400020: return 9;
    case 9:
    case 11: return 5;
    // A column with kind 0 gets an empty unit text and the factor 1, so its stored number is shown
    // unchanged.
    default: return 0;
  }
}
