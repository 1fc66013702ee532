/*
 * Builds the comparison's table as plain rows and maps between rows and curves. FillContrastTable
 * writes a file row for each included item, then its detail rows, each keeping its position in the
 * item's cycle or step list. ContrastRowTarget and HideOtherCurvesPlan turn rows back into cycles
 * or steps through that position, and ContrastRowOfCurve goes the other way. They rely on this row
 * order, and the table holds plain item pointers, so the items must outlive it.
 */
#include "program/comparison/contrast_table.h"

#include <algorithm>

#include "common/win_format.h"
#include "program/comparison/contrast_param.h"
#include "program/curves/contrast_file_item.h"
#include "program/data/value_formatters.h"

namespace {

// The capacity of a cycle without a record (mA·s).
constexpr double kNoCycleCapacity = 1e-07;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kMilliPerUnit = 1000.0;

// The header pairs are indexed [unit][language]: unit 0 is mAh and 1 is Ah, language 0 is Chinese
// and 1 is English.
const wchar_t* const kChargeCap[2][2] = {{L"充电容量/mAh", L"ChargeCap/mAh"},
                                         {L"充电容量/Ah", L"ChargeCap/Ah"}};
const wchar_t* const kDischargeCap[2][2] = {{L"放电容量/mAh", L"DischargeCap/mAh"},
                                            {L"放电容量/Ah", L"DischargeCap/Ah"}};
const wchar_t* const kChargeSpecific[2][2] = {{L"充电比容量/mAh/g", L"ChargeCmpCap/mAh/g"},
                                              {L"充电比容量/Ah/kg", L"ChargeCmpCap/Ah/kg"}};
const wchar_t* const kDischargeSpecific[2][2] = {{L"放电比容量/mAh/g", L"DischargeCmpCap/mAh/g"},
                                                 {L"放电比容量/Ah/kg", L"DischargeCmpCap/Ah/kg"}};

// The capacity columns of the cycle table, whose headers follow the unit.
enum CycleColumn { kColFile, kColIndex, kColCharge, kColDischarge, kColChargeSpecific };

std::wstring Number(int64_t value)
{
  return NS_ZEQ::FormatW(L"%d", static_cast<int>(value));
}

// Null means the mode has no list of its own. The choice must match CContrastParam::RowOffsetOf,
// since ContrastRowOfCurve uses that offset to find rows laid out from this list.
const std::vector<uint32_t>* ListOfMode(const ContrastFileItem& item, uint8_t mode)
{
  return mode == kContrastCycles ? &item.cycles : mode == kContrastSteps ? &item.steps : nullptr;
}

// Without a list there is still one detail row, the cycle range; an empty cycle or step list gives
// none.
size_t DetailCount(const ContrastFileItem& item, uint8_t mode)
{
  const std::vector<uint32_t>* list = ListOfMode(item, mode);
  return list != nullptr ? list->size() : 1;
}

// `n` must be below DetailCount, as the lists are read unchecked. The first cell stays blank
// because the name stands on the file row, and the cells must follow the order of
// ContrastTableColumns. Stored indices count from 0 and are shown from 1.
std::vector<std::wstring> DetailCells(const ContrastFileItem& item, uint8_t mode, size_t n,
                                      const ContrastTableUnits& units)
{
  const CDataStatistics* statistics = item.statistics.get();
  switch (mode) {
    case kContrastCycles: {
      const uint32_t cycle = item.cycles[n];
      return {L"",
              Number(int64_t{cycle} + 1),
              CycleCapacityText(statistics, cycle, true, units),
              CycleCapacityText(statistics, cycle, false, units),
              L"",
              L""};
    }
    case kContrastSteps: {
      const uint32_t step = item.steps[n];
      // Guards the reads of Steps() below. A step the statistics do not hold still gets a row,
      // with cycle 0 and no type text.
      const bool known = statistics != nullptr && step < statistics->Steps().size();
      const int64_t cycle = known ? int64_t{statistics->FindCycleOfStep(step)} + 1 : 0;
      return {L"", Number(cycle), Number(int64_t{step} + 1),
              known ? ContrastStepTypeText(statistics->Steps()[step].type) : std::wstring()};
    }
    default:
      return {L"", Number(int64_t{item.firstCycle} + 1), Number(int64_t{item.lastCycle} + 1)};
  }
}

}  // namespace

const std::vector<ContrastTableColumn>& ContrastTableColumns(uint8_t mode)
{
  using A = ContrastAlign;
  // The capacity headers here are the mAh ones; ContrastTableHeaders replaces them to suit the
  // unit. The column order must match CycleColumn.
  static const std::vector<ContrastTableColumn> kCycle = {
      {L"文件", L"File", 150, A::kCenter},
      {L"循环序号", L"Index", 100, A::kCenter},
      {kChargeCap[0][0], kChargeCap[0][1], 100, A::kCenter},
      {kDischargeCap[0][0], kDischargeCap[0][1], 100, A::kCenter},
      {kChargeSpecific[0][0], kChargeSpecific[0][1], 150, A::kCenter},
      {kDischargeSpecific[0][0], kDischargeSpecific[0][1], 150, A::kCenter},
  };
  static const std::vector<ContrastTableColumn> kStep = {
      {L"文件", L"File", 100, A::kLeft},
      {L"循环序号", L"Index", 80, A::kRight},
      {L"工步序号", L"Step Index", 80, A::kRight},
      {L"工步类型", L"Step Type", 80, A::kRight},
  };
  static const std::vector<ContrastTableColumn> kRange = {
      {L"文件", L"File", 100, A::kCenter},
      {L"起始循环", L"Start Cycle", 100, A::kCenter},
      {L"结束循环", L"End Cycle", 100, A::kCenter},
  };
  static const std::vector<ContrastTableColumn> kNone;
  switch (mode) {
    case kContrastCycles: return kCycle;
    case kContrastSteps: return kStep;
    case kContrastWhole: return kRange;
    default: return kNone;
  }
}

std::vector<std::wstring> ContrastTableHeaders(uint8_t mode, bool english,
                                               const ContrastTableUnits& units)
{
  std::vector<std::wstring> headers;
  for (const ContrastTableColumn& c : ContrastTableColumns(mode))
    headers.emplace_back(english ? c.english : c.chinese);
  // Only the cycle table has headers that depend on the unit, and only there do these positions
  // exist: the step table has four columns, the range table three.
  if (mode == kContrastCycles) {
    const int unit = units.ampere ? 1 : 0;
    const int language = english ? 1 : 0;
    headers[kColCharge] = kChargeCap[unit][language];
    headers[kColDischarge] = kDischargeCap[unit][language];
    headers[kColChargeSpecific] = kChargeSpecific[unit][language];
    headers[kColChargeSpecific + 1] = kDischargeSpecific[unit][language];
  }
  return headers;
}

// Divides the stored value by the statistics' scale and by 3600 to get mAh. With a scale of 1,
// 3600000 gives "1000.00000", or "1.000000" in Ah. Without a record the tiny default prints as
// zero.
std::wstring CycleCapacityText(const CDataStatistics* statistics, uint32_t cycle, bool charge,
                               const ContrastTableUnits& units)
{
  const CycleStatRecord* record = statistics != nullptr ? statistics->GetCycle(cycle) : nullptr;
  const double value = record == nullptr
                           ? kNoCycleCapacity
                           : (charge ? record->chargeCapacity : record->dischargeCapacity);
  const double scale = statistics != nullptr ? statistics->GetValueScale() : 1.0;
  const double mah = value / (scale * kSecondsPerHour);
  return units.ampere ? NS_ZEQ::FormatW(L"%.06f", mah / kMilliPerUnit)
                      : NS_ZEQ::FormatW(L"%.05f", mah);
}

// A type without a name shows its number, so the cell is not left blank.
std::wstring ContrastStepTypeText(uint8_t type)
{
  std::wstring name = GetStepTypeName(type);
  return name.empty() ? Number(type) : name;
}

std::optional<ContrastTable> FillContrastTable(const CContrastParam& param,
                                               const ContrastTableUnits& units)
{
  // Relies on kContrastWhole being the highest mode; any value above it has no columns, and the
  // file row below writes cells[0].
  if (param.mode > kContrastWhole)
    return std::nullopt;
  ContrastTable table;
  table.mode = param.mode;
  const size_t columns = ContrastTableColumns(param.mode).size();
  for (ContrastFileItem* item : param.items) {
    if (item == nullptr || item->include == 0)
      continue;
    ContrastTableRow file{item, ContrastTableRow::kFileRow, std::vector<std::wstring>(columns)};
    file.cells[0] = item->name;
    table.rows.push_back(std::move(file));
    const size_t details = DetailCount(*item, param.mode);
    for (size_t n = 0; n < details; ++n)
      table.rows.push_back({item, static_cast<int>(n), DetailCells(*item, param.mode, n, units)});
  }
  return table;
}

std::optional<ContrastCurveTarget> ContrastRowTarget(const ContrastTable& table, int row)
{
  if (row < 0 || static_cast<size_t>(row) >= table.rows.size())
    return std::nullopt;
  const ContrastTableRow& r = table.rows[static_cast<size_t>(row)];
  const std::vector<uint32_t>* list = ListOfMode(*r.item, table.mode);
  // A file row, a row of the whole-test mode and an entry past the end of the item's present list
  // all stand for the file's curves as a whole.
  if (r.entry == ContrastTableRow::kFileRow || list == nullptr ||
      static_cast<size_t>(r.entry) >= list->size())
    return ContrastCurveTarget{r.item, ContrastCurveTarget::kAllCurves};
  return ContrastCurveTarget{r.item, (*list)[static_cast<size_t>(r.entry)]};
}

int ContrastRowOfCurve(const ContrastTable& table, const CDataStatistics* statistics,
                       uint32_t index)
{
  const auto file = std::find_if(table.rows.begin(), table.rows.end(), [&](const auto& r) {
    return r.entry == ContrastTableRow::kFileRow && r.item->statistics.get() == statistics;
  });
  // The null test matters because a null `statistics` would match the first file that has none.
  if (statistics == nullptr || file == table.rows.end())
    return -1;
  // A throwaway parameter that only carries the table's mode into RowOffsetOf, which does not read
  // its items.
  CContrastParam mode;
  mode.mode = table.mode;
  // One is added to step over the file row: with the file at row 4 and cycles {2, 5, 8}, index 5
  // gives 4 + 1 + 1 = 6.
  const size_t row =
      static_cast<size_t>(file - table.rows.begin()) + 1 + mode.RowOffsetOf(*file->item, index);
  // A file with an empty list has no detail row, so the sum would land on the next file or past
  // the end.
  return row < table.rows.size() && table.rows[row].item == file->item ? static_cast<int>(row) : -1;
}

// Lists the files down to the last selected row, each with its selected cycles. With file A at row
// 0, its cycles at 1 and 2, file B at row 3 and its cycle at 4, selecting row 4 gives A with no
// cycles and B with its one. Files below the last selected row are left out.
std::vector<ContrastShowStep> HideOtherCurvesPlan(const ContrastTable& table,
                                                  std::vector<int> selectedRows)
{
  std::vector<ContrastShowStep> plan;
  if (table.mode != kContrastCycles || selectedRows.empty())
    return plan;
  // Sorting serves both the binary search below and reading the last selected row from the back.
  std::sort(selectedRows.begin(), selectedRows.end());
  const int last = selectedRows.back();
  for (int r = 0; r < static_cast<int>(table.rows.size()) && r <= last; ++r) {
    const ContrastTableRow& row = table.rows[static_cast<size_t>(r)];
    if (row.entry == ContrastTableRow::kFileRow) {
      plan.push_back({row.item, {}});
      continue;
    }
    // plan.back() exists because a file row precedes its detail rows. A selected file row adds no
    // cycles of its own.
    if (std::binary_search(selectedRows.begin(), selectedRows.end(), r))
      plan.back().cycles.push_back(row.item->cycles[static_cast<size_t>(row.entry)]);
  }
  return plan;
}
