// The display units chosen for test values, kept in the group UnitParams of the parameter
// profile: the unit text after a column title, the factor from a stored value (milliampere,
// milliampere-hour, milliwatt-hour, volt) to the chosen unit, and the time type that the time
// formatter takes.
//
// Unit kinds: 0 none, 1 time, 2 current, 3 voltage, 4 temperature, 5 resistance, 6 capacity,
// 7 specific capacity, 8 energy, 9 specific energy.
//
// The scheme reads and writes through a profile that the caller owns and that outlives it. It
// is loaded once at start-up and read from the user-interface thread and the report thread; it
// has no lock.
#pragma once

#include <cstdint>
#include <string>

namespace NS_ZEQ {
class CXmlProfile;
}

class CUnitScheme {
public:
  static constexpr const wchar_t* kSection = L"KetrinParameter\\UnitParams";

  explicit CUnitScheme(NS_ZEQ::CXmlProfile* profile = nullptr) : m_profile(profile) {}
  void SetProfile(NS_ZEQ::CXmlProfile* profile) { m_profile = profile; }

  // Reads the members: UnitA, UnitE, UnitO, UnitT and TimeType read 0 when missing, UnitV 1; an
  // element without a value reads 0. A time type outside 0..6 is put back to 0, in the profile
  // too, and logged.
  void Load();
  // Writes all six members as "%d".
  void Save();
  // Writes TimeType into the section of configuration `config` ("DEFAULT" is the plain
  // section) without changing the member; true when the element could be found or made.
  bool SetTimeType(int timeType, const wchar_t* config);

  std::wstring GetUnitText(int kind) const;  // "(mA)", "(V)", ... ; empty for kind 0 or unknown
  // The factor from the stored value (mA, mAh, mWh, V, mΩ) to the unit of GetUnitText; 1 for the
  // kinds whose two units read the same number, and for temperature, whose Fahrenheit is no
  // factor of the stored Celsius (the curve rulers add its offset themselves).
  double GetScale(int kind) const;

  // Members, 0 until loaded. Current 1 = ampere, else milliampere; voltage 1 = volt, else
  // millivolt; energy 1 = watt-hour, else milliwatt-hour; temperature 0 = Celsius, else
  // Fahrenheit; resistance 1 = ohm, else milliohm; time type 0 h:m:s:ms, 1 days, 2 hours,
  // 3 minutes, 4 seconds, 5 milliseconds, 6 microseconds.
  int32_t m_nUnitA = 0;
  int32_t m_nUnitV = 0;
  int32_t m_nUnitE = 0;
  int32_t m_nUnitT = 0;
  int32_t m_nUnitO = 0;
  int32_t m_nTimeType = 0;

private:
  NS_ZEQ::CXmlProfile* m_profile;  // not owned
};

// The unit kind of a data-column type code or a cycle-layer column id; 0 when it has none.
int GetUnitKindOfColumn(uint32_t columnType);
