// The texts of the DCIR list: column titles with their unit texts, cell texts by list position,
// the largest, smallest and offset labels, the clipboard texts of chosen rows and of one column
// (TAB between cells, CR LF after lines), and the curve's points, highlight and wheel zoom.
//
// The first row of a pair (even list position) leaves the number and DCIR cells empty. Units come
// from the unit scheme: rows hold V, mA and mΩ and are shown times the scheme's factors.
//
// Stateless functions; any thread (step-type names read the language manager's language).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "program/dcir/dcir_types.h"

class CUnitScheme;

namespace dcir {

inline constexpr int kDcirColumnCount = 7;
inline constexpr int kNumberColumn = 0;
inline constexpr int kDcirColumn = 6;

// The unit choices the texts take.
struct DcirUnits {
  int language = 0;  // 0 Chinese, 1 English
  int timeType = 0;
  int formatCode = 130;
  std::wstring timeText;
  std::wstring voltageText = L"(V)";
  std::wstring currentText = L"(mA)";
  std::wstring resistanceText = L"(mΩ)";
  bool volts = true;
  bool amperes = false;
  bool ohms = false;
  double voltageFactor = 1.0;
  double currentFactor = 1.0;
  double ResistanceFactor() const { return ohms ? 0.001 : 1.0; }
};
DcirUnits UnitsOf(const CUnitScheme& scheme, int language, int formatCode);

// The power twin's eighth column: the row's power in watts, "%f".
inline constexpr int kPowerColumn = 7;
inline constexpr const wchar_t* kPowerTitle = L"P(W)";
std::wstring PowerCellText(const DcirRow& row);

// The infinite resistance's text.
inline constexpr const wchar_t* kNoResistanceText = L"ΔI=0；dcr=∞";

std::array<std::wstring, kDcirColumnCount> ColumnTitles(const DcirUnits& units);
// The text of row `position` in column `column`.
std::wstring CellText(const std::vector<DcirRow>& rows, size_t position, int column,
                      const DcirUnits& units);

struct StatsLabels {
  std::wstring max;     // "最大阻值=12.00 (mΩ)"
  std::wstring min;
  std::wstring offset;  // max - min
  std::wstring unit;
};
StatsLabels StatsLabelsOf(double max, double min, const DcirUnits& units);
// The same without a blank before the unit ("最大阻值=12.00(mΩ)"), as the power twin shows them.
StatsLabels StatsLabelsOfP(double max, double min, const DcirUnits& units);

// The header line and the chosen items' lines.
std::wstring CopyRowsText(const std::vector<DcirRow>& rows, const std::vector<int>& items,
                          const DcirUnits& units);
// The power twin's copy: the eight titles; each line's DCIR cell (second rows) and a TAB, then
// the power "%.02f", TAB, CR LF.
std::wstring CopyRowsTextP(const std::vector<DcirRow>& rows, const std::vector<int>& items,
                           const DcirUnits& units);
// The column's title and its cells (the empty number and DCIR cells of first rows left out).
std::wstring CopyColumnText(const std::vector<DcirRow>& rows, int column, const DcirUnits& units);

// The curve's points: (test time in hours, resistance in mΩ) of the second rows that carry one.
std::vector<std::pair<double, double>> DcirPoints(const std::vector<DcirRow>& rows);
// The power curve's points: (test time in hours, W) of every row whose power is above 0.
std::vector<std::pair<double, double>> PowerPoints(const std::vector<DcirRow>& rows);
// The point a double-click on list item k highlights: that of its pair (the second row's); -1
// for none, also for a pair that has no point.
int HighlightOfItem(const std::vector<DcirRow>& rows, int item);
// A ruler's range [lo, hi] zoomed about v: in (delta > 0) by 0.9, out by 1.1.
std::pair<double, double> WheelZoom(double lo, double hi, double v, int delta);

}  // namespace dcir
