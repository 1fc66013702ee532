// The unit choices of a ruler's unit dialog: for each unit kind of a column (GetUnitKindOfColumn,
// unit_scheme.h) the entries the dialog lists, each entry's value being its position, and the
// setting of the unit scheme that the choice edits. Current, capacity and specific capacity share
// UnitA, energy and specific energy UnitE: choosing "(Ah)" for capacity also shows current in
// "(A)".
//
// Plain functions over the caller's unit scheme; the entry texts are static.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CUnitScheme;
struct CurveGroup;

// The entries of a kind in the order of their values; empty for kind 0 (no unit) and unknown
// kinds.
const std::vector<const wchar_t*>& RulerUnitEntries(int kind);
// The setting of the scheme that a kind's choice edits; null for kind 0 and unknown kinds.
int32_t* RulerUnitSetting(CUnitScheme& units, int kind);
// The value the kind's setting holds now; -1 without a setting.
int RulerUnitChoice(const CUnitScheme& units, int kind);
// Stores a choice of the kind's entries; false, changing nothing, for a kind without a setting or
// a value outside its entries.
bool StoreRulerUnit(CUnitScheme& units, int kind, int choice);

// The unit kind of a curve key: the kind GetUnitKindOfColumn gives its type code or cycle column,
// and for the record and cycle columns that table leaves without one, the quantity the curve
// sources read for them (current, voltage, temperature, capacity, energy).
int CurveColumnUnitKind(uint32_t columnType);

// What a ruler of a column shows of the scheme: the unit text after its title and the factor of its
// tick labels (empty and 1 without a scheme or for a column without a unit). Columns whose values
// the curve sources already give in the chosen unit (accumulated and per-cycle capacity, energy and
// voltage) keep the factor 1.
// A temperature in Fahrenheit is no factor of the stored Celsius: its labels read value x 1.8 +
// ColumnUnitOffset (32); every other column's offset is 0.
std::wstring ColumnUnitText(const CUnitScheme* units, uint32_t columnType);
double ColumnUnitScale(const CUnitScheme* units, uint32_t columnType);
double ColumnUnitOffset(const CUnitScheme* units, uint32_t columnType);

// The factor the curve sources give a column's values under the scheme: its unit scale for the
// columns they convert themselves, 1 for every other column (whose ruler scales only its labels,
// and whose time values stay hours whatever the time format).
double ColumnValueScale(const CUnitScheme* units, uint32_t columnType);
// Moves the ranges a group keeps, taken while `before` was the scheme, to `after`: an axis whose
// values the sources now give in another unit gets its range by the same factor, so that it
// shows the same part of its data. The other axes keep their ranges; 0 to 0 (the automatic
// range) stays 0 to 0.
void MoveGroupRangesToUnits(CurveGroup& group, const CUnitScheme& before, const CUnitScheme& after);
