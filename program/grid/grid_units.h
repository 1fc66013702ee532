// Display units of the record grid: unit kinds, the unit choices of each kind with their texts,
// the conversion of a value between two choices of one kind.
//
// A unit kind names a quantity (GridUnitKind); a unit choice (8-bit) is the index of a unit within
// its kind, stored per column in the view layout (0xFF: the layout has no setting). Stored values
// of the statistics and records are in the choice 0 units of their kind except voltage (V, choice
// 1), and capacity and energy (mAs and mWs, choice 2).
//
// Free functions without state; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum GridUnitKind : int {
  kUnitNone = 0,
  kUnitTime = 1,
  kUnitCurrent = 2,
  kUnitVoltage = 3,
  kUnitTemperature = 4,
  kUnitResistance = 5,
  kUnitCapacity = 6,
  kUnitSpecificCapacity = 7,
  kUnitEnergy = 8,
  kUnitSpecificEnergy = 9,
  kUnitPercent = 10,
};

// The unit choice a layout stores when it has no setting, and what an unknown unit text gives.
inline constexpr uint8_t kNoUnitChoice = 0xFF;

// Temperatures: choice 0 degrees Celsius, 1 degrees Fahrenheit, and kelvin, which only a
// variable's own unit text ("K") names: no list offers it, and its label is that text.
inline constexpr uint8_t kKelvinChoice = 2;

// The text of a unit choice of a kind ("mAh", "(min)", ...); a choice the kind does not list gives
// the kind's fallback; kind 0 and unknown kinds give an empty text.
std::wstring FormatUnitText(uint8_t choice, int kind);

// The unit choice a unit text names (compared exactly); kNoUnitChoice for any other text.
uint8_t UnitChoiceFromText(std::wstring_view text);

// The unit kind a unit text names (compared exactly); kUnitNone for any other text.
int UnitKindFromText(std::wstring_view text);

// A value in stored choice `stored` of kind `kind`, expressed in display choice `display`. Kinds
// without a conversion, and pairs of choices without one, give the value unchanged.
double ConvertUnit(double value, uint8_t display, uint8_t stored, int kind);
