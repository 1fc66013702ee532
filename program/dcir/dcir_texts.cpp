/*
 * Turns DCIR rows into list cells, statistics labels, clipboard text and curve points. UnitsOf
 * copies the chosen units into a DcirUnits, and the text functions format from that copy. List
 * cells and copied lines both go through ValueCell and ResistanceText, so a copy reads like the
 * list. Pairs are recognised in two ways, by even or odd position and by DcirRow::isSecond, so
 * rows must stay in whole pairs, first row before second, for the two to agree. HighlightOfItem
 * depends on DcirPoints keeping row order.
 */
#include "program/dcir/dcir_texts.h"

#include <algorithm>
#include <functional>

#include "common/win_format.h"
#include "program/data/value_formatters.h"
#include "program/settings/unit_scheme.h"

namespace dcir {

namespace {

constexpr int kTimeKind = 1;
constexpr int kCurrentKind = 2;
constexpr int kVoltageKind = 3;
constexpr int kResistanceKind = 5;
constexpr double kUsPerHour = 3600000000.0;
constexpr double kZoomIn = 0.9;
constexpr double kZoomOut = 1.1;

const wchar_t* Pick(const DcirUnits& units, const wchar_t* zh, const wchar_t* en)
{
  return units.language == 1 ? en : zh;
}

std::wstring ResistanceText(double mOhm, const DcirUnits& units)
{
  // The marker is compared before scaling, because in ohms the factor 0.001 would turn -1 into
  // -0.001 and it would print as a number.
  if (mOhm == kNoResistance)
    return kNoResistanceText;
  return NS_ZEQ::FormatW(units.ohms ? L"%.05f" : L"%.02f", mOhm * units.ResistanceFactor());
}

std::wstring TimeText(int64_t us, const DcirUnits& units)
{
  std::wstring out;
  // A negative time is raised to 0 first; cast directly to unsigned, -1 would become an enormous
  // time.
  FormatTimeByType(out, units.timeType, static_cast<uint64_t>(std::max<int64_t>(us, 0)),
                   units.formatCode);
  return out;
}

std::wstring ValueCell(const DcirRow& row, int column, const DcirUnits& units)
{
  // Covers only the columns that depend on the row alone. The number and DCIR columns also need
  // the row's place in its pair, so they fall to the empty default and the callers fill them.
  switch (column) {
    case 1: return NS_ZEQ::FormatW(L"%d", row.recordId);
    case 2:
      return NS_ZEQ::FormatW(L"%d %s", row.stepIndex + 1, GetStepTypeName(row.stepType).c_str());
    case 3: return TimeText(row.testTimeUs, units);
    case 4:
      return NS_ZEQ::FormatW(units.volts ? L"%.05f" : L"%.02f", row.voltage * units.voltageFactor);
    case 5:
      return NS_ZEQ::FormatW(units.amperes ? L"%.05f" : L"%.04f",
                             row.current * units.currentFactor);
    default: return std::wstring();
  }
}

}  // namespace

DcirUnits UnitsOf(const CUnitScheme& scheme, int language, int formatCode)
{
  // The texts and factors are held by value, so a later change of the scheme needs a new call.
  // Resistance has no stored factor: ResistanceFactor derives it from `ohms`.
  DcirUnits u;
  u.language = language;
  u.timeType = scheme.m_nTimeType;
  u.formatCode = formatCode;
  u.timeText = scheme.GetUnitText(kTimeKind);
  u.voltageText = scheme.GetUnitText(kVoltageKind);
  u.currentText = scheme.GetUnitText(kCurrentKind);
  u.resistanceText = scheme.GetUnitText(kResistanceKind);
  u.volts = scheme.m_nUnitV == 1;
  u.amperes = scheme.m_nUnitA == 1;
  u.ohms = scheme.m_nUnitO == 1;
  u.voltageFactor = scheme.GetScale(kVoltageKind);
  u.currentFactor = scheme.GetScale(kCurrentKind);
  return u;
}

std::array<std::wstring, kDcirColumnCount> ColumnTitles(const DcirUnits& u)
{
  return {Pick(u, L"序号", L"NO"),
          Pick(u, L"记录序号", L"Record ID"),
          Pick(u, L"工步序号", L"StepID"),
          Pick(u, L"时间", L"Time") + u.timeText,
          Pick(u, L"电压", L"Voltage") + u.voltageText,
          Pick(u, L"电流", L"Current") + u.currentText,
          L"DCIR" + u.resistanceText};
}

std::wstring CellText(const std::vector<DcirRow>& rows, size_t position, int column,
                      const DcirUnits& units)
{
  if (position >= rows.size())
    return std::wstring();
  // The pair's number and resistance stand on its second row. Position 3 is odd and shows number 3
  // / 2 + 1 = 2, while position 2 leaves both cells empty.
  const bool second = position % 2 == 1;
  if (column == kNumberColumn)
    return second ? NS_ZEQ::FormatW(L"%d", static_cast<int>(position / 2 + 1)) : std::wstring();
  if (column == kDcirColumn)
    return second ? ResistanceText(rows[position].resistance, units) : std::wstring();
  return ValueCell(rows[position], column, units);
}

namespace {

StatsLabels Labels(double max, double min, const DcirUnits& u, const wchar_t* beforeUnit)
{
  const double f = u.ResistanceFactor();
  // In mΩ with a blank before the unit this builds "%s=%.02f %s", which takes the title, the
  // scaled value and the unit text in that order.
  const std::wstring format =
      std::wstring(L"%s=") + (u.ohms ? L"%.05f" : L"%.02f") + beforeUnit + L"%s";
  const auto label = [&](const wchar_t* title, double value) {
    return NS_ZEQ::FormatW(format.c_str(), title, value, u.resistanceText.c_str());
  };
  // The offset is taken before rounding, so it can differ from the difference of the two printed
  // values: 10.006 and 10.004 print as 10.01 and 10.00, but the offset as 0.00.
  return {label(Pick(u, L"最大阻值", L"Max Resistance"), max * f),
          label(Pick(u, L"最小阻值", L"Min Resistance"), min * f),
          label(Pick(u, L"偏差", L"Offset"), max * f - min * f), u.resistanceText};
}

}  // namespace

StatsLabels StatsLabelsOf(double max, double min, const DcirUnits& u)
{
  return Labels(max, min, u, L" ");
}

StatsLabels StatsLabelsOfP(double max, double min, const DcirUnits& u)
{
  return Labels(max, min, u, L"");
}

namespace {

// The header of titles and, per chosen item, the number and value cells; `tail` ends a row.
std::wstring CopyLines(const std::vector<DcirRow>& rows, const std::vector<int>& items,
                       const DcirUnits& units, const std::vector<std::wstring>& titles,
                       const std::function<std::wstring(const DcirRow&)>& tail)
{
  std::wstring text;
  for (const std::wstring& title : titles)
    text += title + L"\t";
  text += L"\r\n";
  for (int item : items) {
    // Items outside the list are skipped without a line. The others keep the order given, and a
    // repeated item is written again.
    if (item < 0 || static_cast<size_t>(item) >= rows.size())
      continue;
    const DcirRow& row = rows[static_cast<size_t>(item)];
    // The number follows the list position, not the count of copied lines: item 3 is numbered 2
    // even when it is copied alone.
    text += item % 2 == 1 ? NS_ZEQ::FormatW(L"%d\t", item / 2 + 1) : std::wstring(L" \t");
    for (int column = 1; column < kDcirColumn; ++column)
      text += ValueCell(row, column, units) + L"\t";
    // The tail has to supply the line end itself; nothing is added after it.
    text += tail(row);
  }
  return text;
}

}  // namespace

std::wstring CopyRowsText(const std::vector<DcirRow>& rows, const std::vector<int>& items,
                          const DcirUnits& units)
{
  const auto titles = ColumnTitles(units);
  // A first row needs only the line end here, since its current cell has already written the last
  // TAB.
  return CopyLines(rows, items, units, {titles.begin(), titles.end()}, [&](const DcirRow& row) {
    return row.isSecond ? ResistanceText(row.resistance, units) + L"\t\r\n" : L"\r\n";
  });
}

std::wstring PowerCellText(const DcirRow& row) { return NS_ZEQ::FormatW(L"%f", row.power); }

std::wstring CopyRowsTextP(const std::vector<DcirRow>& rows, const std::vector<int>& items,
                           const DcirUnits& units)
{
  const auto titles = ColumnTitles(units);
  std::vector<std::wstring> all(titles.begin(), titles.end());
  all.push_back(kPowerTitle);
  return CopyLines(rows, items, units, all, [&](const DcirRow& row) {
    // A first row still gets the TAB after its empty DCIR cell; without it the power would slide
    // under the DCIR title.
    const std::wstring dcir = row.isSecond ? ResistanceText(row.resistance, units) : L"";
    return dcir + NS_ZEQ::FormatW(L"\t%.02f\t\r\n", row.power);
  });
}

std::wstring CopyColumnText(const std::vector<DcirRow>& rows, int column, const DcirUnits& units)
{
  // The limit is the seven shared columns, so kPowerColumn gives an empty text as well.
  if (column < 0 || column >= kDcirColumnCount)
    return std::wstring();
  std::wstring text = ColumnTitles(units)[static_cast<size_t>(column)] + L"\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 2 == 1 || (column != kNumberColumn && column != kDcirColumn))
      text += CellText(rows, i, column, units) + L"\r\n";
  }
  return text;
}

std::vector<std::pair<double, double>> DcirPoints(const std::vector<DcirRow>& rows)
{
  std::vector<std::pair<double, double>> points;
  for (const DcirRow& row : rows) {
    // The same condition as `plotted` in HighlightOfItem; changing one alone would shift the
    // highlighted point. The resistance passes through float, so the point has single precision.
    if (row.isSecond && row.resistance != kNoResistance)
      points.emplace_back(static_cast<double>(row.testTimeUs) / kUsPerHour,
                          static_cast<double>(static_cast<float>(row.resistance)));
  }
  return points;
}

std::vector<std::pair<double, double>> PowerPoints(const std::vector<DcirRow>& rows)
{
  std::vector<std::pair<double, double>> points;
  // Either row of a pair can give a point here, so an index from HighlightOfItem does not fit this
  // curve.
  for (const DcirRow& row : rows)
    if (row.power > 0)
      points.emplace_back(static_cast<double>(row.testTimeUs) / kUsPerHour, row.power);
  return points;
}

int HighlightOfItem(const std::vector<DcirRow>& rows, int item)
{
  if (item < 0)
    return -1;
  const auto plotted = [](const DcirRow& row) {
    return row.isSecond && row.resistance != kNoResistance;
  };
  // The pair's second row; a pair without a point (no current change, or a lone first row)
  // names none, rather than the point of the pair before it.
  const size_t last = static_cast<size_t>(item % 2 == 1 ? item : item + 1);
  // A lone first row at the end fails the bounds test: item 4 of five rows looks for row 5.
  if (last >= rows.size() || !plotted(rows[last]))
    return -1;
  // Points have no link back to their rows, so the index is found by counting the plotted rows up
  // to this one, in time linear in the position.
  int count = 0;
  for (size_t i = 0; i <= last; ++i)
    if (plotted(rows[i]))
      ++count;
  return count - 1;
}

std::pair<double, double> WheelZoom(double lo, double hi, double v, int delta)
{
  if (delta == 0)
    return {lo, hi};
  const double k = delta > 0 ? kZoomIn : kZoomOut;
  // Both distances from v shrink or grow by the same factor, so v keeps its relative place: 0 to
  // 100 about 20 zooms in to 2 to 92. Only the sign of delta counts, and one step in and one out
  // leave 0.99 of the width.
  return {v - (v - lo) * k, v + (hi - v) * k};
}

}  // namespace dcir
