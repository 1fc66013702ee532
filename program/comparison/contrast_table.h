// The comparison table without a window: its columns per comparison mode, its rows and their cell
// texts, and the maps between its rows and the curves of the comparison.
//
// Rows, the same order in every mode: for each included file of CContrastParam::items, in list
// order, a file row (its name in column 0) and then its detail rows: one per entry of `cycles`
// (cycle comparison), one per entry of `steps` (step comparison), exactly one with the cycle
// range (whole-test comparison). A fill takes every cell text at once, so that a later language
// switch renames the headers only.
//
// Cell texts come from the file's statistics (its published index; no record is read): a cycle's
// charge and discharge capacity in mAh ("%.05f") or, in ampere units, in Ah ("%.06f"); a cycle
// without a record shows the capacity of 1e-07 mA·s, "0.00000". The specific-capacity columns stay
// empty (specific equals plain program-wide, so they hold nothing of their own yet).
//
// Plain functions and values; the rows point at the caller's items (not owned), which must
// outlive the table. User-interface thread (the items are the file list's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CContrastParam;
class CDataStatistics;
struct ContrastFileItem;

enum class ContrastAlign : uint8_t { kLeft, kCenter, kRight };

struct ContrastTableColumn {
  const wchar_t* chinese;
  const wchar_t* english;
  int width;
  ContrastAlign align;
};

struct ContrastTableRow {
  static constexpr int kFileRow = -1;

  ContrastFileItem* item = nullptr;  // the file (not owned)
  int entry = kFileRow;              // position in the file's list of the mode; kFileRow
  std::vector<std::wstring> cells;   // one per column
};

struct ContrastTable {
  uint8_t mode = 0;
  std::vector<ContrastTableRow> rows;
};

// What the cell texts and headers depend on beside the files.
struct ContrastTableUnits {
  bool ampere = false;  // the unit scheme's current (and capacity) unit is the ampere
};

// The columns of a mode (empty for a mode other than 0, 1 and 2).
const std::vector<ContrastTableColumn>& ContrastTableColumns(uint8_t mode);
// The header texts of a mode in a language; capacity headers say "/Ah" (and "/Ah/kg") in ampere
// units instead of "/mAh" (and "/mAh/g").
std::vector<std::wstring> ContrastTableHeaders(uint8_t mode, bool english,
                                               const ContrastTableUnits& units);

// The table of the settings' current mode; no table for a mode other than 0, 1 and 2 (the shown
// table then stays as it is).
std::optional<ContrastTable> FillContrastTable(const CContrastParam& param,
                                               const ContrastTableUnits& units);

// A cycle's charge (or discharge) capacity text; a null statistics counts as no cycle record.
std::wstring CycleCapacityText(const CDataStatistics* statistics, uint32_t cycle, bool charge,
                               const ContrastTableUnits& units);
// A step type's name in the current language, or its number when it has none.
std::wstring ContrastStepTypeText(uint8_t type);

// What a click on a row highlights: the file and the cycle or step index of the row, or
// kAllCurves (the file row, and the range row of the whole-test comparison).
struct ContrastCurveTarget {
  static constexpr int64_t kAllCurves = -1;
  ContrastFileItem* item = nullptr;
  int64_t index = kAllCurves;
};
std::optional<ContrastCurveTarget> ContrastRowTarget(const ContrastTable& table, int row);

// The row that a click on a curve selects (message 9129): of the first file row whose file reads
// `statistics`, the detail row of `index` (its position in the file's list, the first detail row
// for an index the list does not hold); -1 when no file matches or the file has no such row.
int ContrastRowOfCurve(const ContrastTable& table, const CDataStatistics* statistics,
                       uint32_t index);

// "隐藏其他曲线": for each file from the top down to the one holding the last selected row, every
// curve is shown and then, when `cycles` is not empty, only the curves of those cycles (the cycles
// of its selected detail rows, in row order). Files below the last selected row are left alone.
// Nothing for an empty selection or a table not of the cycle comparison.
struct ContrastShowStep {
  ContrastFileItem* item = nullptr;
  std::vector<uint32_t> cycles;
};
std::vector<ContrastShowStep> HideOtherCurvesPlan(const ContrastTable& table,
                                                  std::vector<int> selectedRows);
