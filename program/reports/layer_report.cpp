/*
 * Turns one test's cycles, steps and records into a layered report, written as a workbook or as a
 * PDF. DoReport is the entry: it has Prepare take a snapshot of the test, then hands over to
 * ReportExcel, or to ExportPdfBasicInfo and ReportPdf. Both outputs walk the same nesting through
 * the snapshot, from cycle to steps to record positions, and fetch records through
 * ReportRecordReader. Units turns stored figures into the chosen units for both. A stop, or a
 * record that no longer reads, breaks off the walk and makes the export return false, and m_gone
 * keeps the lost record for ReportRecordsGone to show at the end.
 */
#include "program/reports/layer_report.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "common/conversions.h"
#include "common/pasted_field.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_record.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/data/value_formatters.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_row_texts.h"
#include "program/reports/report_texts.h"

namespace reports {
namespace layer_internal {

constexpr int kLayerLogCode = 656;
// The unit kinds handed to CUnitScheme::GetUnitText, which gives the unit text that is appended to
// a column head.
constexpr int kUnitTime = 1;
constexpr int kUnitCurrent = 2;
constexpr int kUnitVoltage = 3;
constexpr int kUnitCapacity = 6;
constexpr int kUnitEnergy = 8;
constexpr double kSecondsPerHour = 3600;
constexpr double kMilli = 1000;
constexpr int64_t kDaysTo1970 = 25569;  // 1899-12-30 to 1970-01-01
constexpr double kSecondsPerDay = 86400;
constexpr uint32_t kUngroupedStepType = 17;  // a step that counts to neither direction

constexpr int kWholeUnitDecimals = 6;   // a capacity or energy in Ah or Wh
constexpr int kMilliUnitDecimals = 5;   // in mAh or mWh
// One unit of the 11th decimal of a day is 86400 / 1e11 s, about 0.86 µs.
constexpr int kDateValueDecimals = 11;  // a date value: enough decimals for the microseconds

constexpr float kLayerFirstRowHeight = 20.25f;
constexpr float kLayerHeadHeight = 25.5f;
constexpr float kLayerFontSize = 10;
constexpr wchar_t kLayerFont[] = L"宋体";
constexpr int kThinLine = 2;
constexpr int kOutlineAndInside = 3;
constexpr int kCentre = 2;
constexpr float kInfoWideColumn = 19;

// The wide format is converted to GBK before use, so its %s takes the narrow string `where`. A
// format may hold at most that one %s; one without it simply leaves `where` unused.
void LogLine(int level, const wchar_t* format, const char* where)
{
  CLogFile::GetInstance().WriteLog(level, kLayerLogCode, platform::WideToGbk(format).c_str(),
                                   where);
}

// Days from 1970-01-01 to a Gregorian date. Years are counted from 1 March, so that a leap day
// falls at the end of its year, and are grouped into eras of 400 years, each 146097 days long. For
// 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 + 135080 -
// 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
  // January and February belong to the year that began the March before.
  y -= m <= 2;
  // Division truncates toward zero, so 399 is taken off a negative year first to round its era
  // down; yoe then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The month is counted from March = 0 to February = 11, and (153 * month + 2) / 5 gives the days
  // before it: 0 for March, 31 for April, 306 for January. The -3 wraps in unsigned arithmetic,
  // but the sum comes out right for months above 2.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace layer_internal

using namespace layer_internal;

// Turns microseconds since 1970 into a spreadsheet date value in local time: whole days since
// 1899-12-30 plus the part of the day gone by. Local 1970-01-02 06:00 gives 1 + 25569 + 0.25 =
// 25570.25. On false, `value` is left untouched.
bool LocalDateValue(uint64_t timeUs, double& value)
{
  const std::time_t t = static_cast<std::time_t>(timeUs / 1000000);
  std::tm v{};
  if (timeUs / 1000000 > static_cast<uint64_t>(INT64_MAX) || !localtime_r(&t, &v))
    return false;
  // The day number is built from the local calendar fields, not from timeUs, so the time zone is
  // already in it. tm_year counts from 1900 and tm_mon from 0.
  const int64_t days = DaysFromCivil(int64_t{v.tm_year} + 1900, static_cast<unsigned>(v.tm_mon + 1),
                                     static_cast<unsigned>(v.tm_mday));
  // std::tm stops at whole seconds, so the microseconds are added back from timeUs.
  const double seconds =
      v.tm_hour * 3600.0 + v.tm_min * 60.0 + v.tm_sec + static_cast<double>(timeUs % 1000000) / 1e6;
  value = static_cast<double>(days + kDaysTo1970) + seconds / kSecondsPerDay;
  return true;
}

// --- The snapshot of one export ----------------------------------------------------------------

struct CReportLayer::Test {
  // Holds the records and the step index for the length of the export. Prepare leaves it null when
  // there is nothing to report, and DoReport goes no further then; Index() needs it set.
  std::shared_ptr<const GridRowSource> source;
  std::wstring path;  // the test-data file
  uint32_t device = 0;
  uint32_t unit = 0;
  uint32_t channel = 0;
  std::wstring batch;
  std::wstring startText, endText;
  // In microseconds since 1970. A 0 counts as not known: the information sheet then shows
  // startText or endText instead.
  uint64_t startUs = 0, endUs = 0;
  int auxCount = 0;
  // The record count when the snapshot was taken. RecordsOf cuts its ranges to it, so records
  // added during the export stay out of the report and the row counts hold.
  uint64_t records = 0;
  // A divisor in Units, so it must not be 0; Prepare puts 1 in place of 0.
  double scale = 1;  // the statistics' value scale

  const StepIndex& Index() const { return *source->index; }
  size_t CycleCount() const { return Index().Cycles().size(); }
  // The steps of cycle c that the list holds: [first, end).
  std::pair<uint64_t, uint64_t> StepsOf(size_t c) const
  {
    // lastStep is inclusive, and it is widened before the + 1 so that the sum cannot wrap. With
    // firstStep 4, lastStep 6 and a list of 6 steps, the range is [4, 6). With a list of 3 steps,
    // the max lifts the end back to 4 and the range is empty, not reversed.
    const CycleStatRecord& cycle = Index().Cycles()[c];
    const uint64_t end = std::min<uint64_t>(uint64_t{cycle.lastStep} + 1, Index().Steps().size());
    return {cycle.firstStep, std::max<uint64_t>(cycle.firstStep, end)};
  }
  uint64_t StepCount() const
  {
    // Adds up the ranges that the writers walk instead of taking the size of the step list, so the
    // count equals the rows written even if a step lies in no cycle.
    uint64_t n = 0;
    for (size_t c = 0; c < CycleCount(); ++c) {
      const auto [first, end] = StepsOf(c);
      n += end - first;
    }
    return n;
  }
  // The record positions of a step: [first, end).
  std::pair<uint64_t, uint64_t> RecordsOf(const StepStatRecord& step) const
  {
    // Works as StepsOf does: endPos is inclusive, the end is cut to the snapshot's count, and a
    // step that starts beyond it gives an empty range.
    const uint64_t end = std::min<uint64_t>(uint64_t{step.endPos} + 1, records);
    return {step.startPos, std::max<uint64_t>(step.startPos, end)};
  }
  std::wstring Title(const wchar_t* prefix) const
  {
    // Title(L"Cycle_") for device 0x1A, unit 1, channel 3 gives "Cycle_0000001A_1_3". The text
    // goes through GBK because FormatStr builds narrow strings. For the cycle and statistics
    // sheets, the part before the first "_" is what KindOfActiveSheet recognises, so those
    // prefixes must keep their form.
    return platform::GbkToWide(
        FormatStr("%s%08X_%u_%u", platform::WideToGbk(prefix).c_str(), device, unit, channel));
  }
};

namespace layer_internal {

// The unit-dependent values and texts of a report.
struct Units {
  // A reference, not a copy: the scheme must outlive this object, which the functions here keep as
  // a local.
  const CUnitScheme& scheme;
  bool ampere() const { return scheme.m_nUnitA == 1; }
  bool volt() const { return scheme.m_nUnitV == 1; }
  bool wattHour() const { return scheme.m_nUnitE == 1; }
  // A stored capacity or energy (mA·s, mW·s over the scale) in the chosen unit.
  double Capacity(double raw, double scale) const
  {
    // With a scale of 1, a raw 7200000 mA·s is 7200000 / 3600 = 2000 mAh, or 2 Ah when amperes are
    // chosen. The ampere setting thus decides the capacity unit as well as the current unit.
    const double milli = raw / (scale * kSecondsPerHour);
    return ampere() ? milli / kMilli : milli;
  }
  double Energy(double raw, double scale) const
  {
    const double milli = raw / (scale * kSecondsPerHour);
    return wattHour() ? milli / kMilli : milli;
  }
  double Current(double raw, double scale) const
  {
    // A current is divided by the scale alone; there is no time in it to turn into hours.
    return ampere() ? raw / scale / kMilli : raw / scale;
  }
  // Takes volts and no scale, unlike the other conversions: 3.7 stays 3.7 in V and becomes 3700 in
  // mV.
  double Voltage(double volts) const { return volt() ? volts : volts * kMilli; }
  std::wstring Text(int kind) const { return scheme.GetUnitText(kind); }
  // "%.06f" in Ah (Wh), "%.05f" otherwise.
  std::string FixedText(double value, bool whole) const
  {
    std::string text;
    AppendFixedText(text, value, whole);
    return text;
  }
  void AppendFixedText(std::string& out, double value, bool whole) const
  {
    AppendFixed(out, value, whole ? kWholeUnitDecimals : kMilliUnitDecimals);
  }
};

// A step's capacity and energy in the chosen units and its direction (a step of type 17 counts
// to neither).
struct StepFigures {
  StepFigures(const StepStatRecord& step, const Units& u, double scale)
      : capacity(u.Capacity(step.capacity, scale)),
        energy(u.Energy(step.energy, scale)),
        charge(step.type != kUngroupedStepType && IsChargeStep(step.type)),
        discharge(step.type != kUngroupedStepType && IsDischargeStep(step.type))
  {
  }
  double capacity, energy;
  // Both can be false. The capacity and energy columns of such a step are still filled, while its
  // separate charge and discharge columns show 0.
  bool charge, discharge;
};

// "%.2f" of a fading, a zero without a sign.
std::string FadingText(double percent)
{
  // A value such as -0.001 rounds to "-0.00"; UnsignZero takes off that sign.
  std::string text = FormatStr("%.2f", percent);
  UnsignZero(text);
  return text;
}

// The six-digit text of a value, a zero without a sign.
std::wstring WideSix(double value)
{
  std::wstring text = SixDigitText(value);
  UnsignZero(text);
  return text;
}

std::string SixDigits(double value)
{
  std::string text;
  AppendSixDigits(text, value);
  return text;
}

// A time as a date value cell, or the text when it has no local form.
void AppendDateCell(std::string& out, uint64_t timeUs)
{
  // The cell receives a plain number, which reads as a date only through the kLayerDateFormat set
  // on its column or cell. A new place for such a value needs that format too.
  double value = 0;
  if (LocalDateValue(timeUs, value)) {
    AppendFixed(out, value, kDateValueDecimals);
    return;
  }
  std::wstring text;
  out += platform::WideToGbk(FormatDateTimeUs(text, 0, timeUs));
}

std::string DateCell(uint64_t timeUs)
{
  std::string text;
  AppendDateCell(text, timeUs);
  return text;
}

}  // namespace layer_internal

ReportRecordReader::ReportRecordReader(const GridRowSource& source)
    : m_source(source), m_var(VYK90::kVarPartSize, 0)
{
  // m_raw.VarData points into the buffer of m_var, so m_var must keep its size from here on: a
  // reallocation would leave the pointer dangling.
  m_raw.VarData = m_var.data();
  m_record.SetLayout(source.table);
  m_record.SetVarLength(source.varLength);
}

// Returns the record at a position, or null when it cannot be read. Records come from a window of
// up to kWindowBytes that is refilled when a position falls outside it, so walking forward costs
// one file read per window. The result points at m_record, which the next call overwrites; callers
// must finish with one record before asking for the next.
const CDataRecord* ReportRecordReader::At(uint64_t position)
{
  const RecordFile* file = m_source.records.get();
  const uint32_t length = file ? file->RecordLength() : 0;
  // The length is tested before it serves as a divisor below and before a fixed part is copied out
  // of the window.
  if (!file || length < VYK90::st_NEWDFDATA_9022::kFixedSize || position >= file->RecordCount())
    return nullptr;
  // The first test keeps the unsigned subtraction in the second from wrapping. With m_first 100
  // and m_held 50, positions 100 to 149 are served from the window, while 99 and 150 refill it.
  if (position < m_first || position - m_first >= m_held) {
    // At least one record is asked for, even if a single one is longer than the window, and no
    // more than the file has left from this position.
    const uint64_t want = std::min<uint64_t>(std::max<uint64_t>(kWindowBytes / length, 1),
                                             file->RecordCount() - position);
    m_window.resize(want * length);
    m_first = position;
    // The read may bring fewer records than asked for. Only the number that came counts as held,
    // so the unfilled end of the buffer is never served as a record.
    m_held = file->ReadRecords(position, want, m_window.data());
    if (m_held == 0)
      return nullptr;
  } else if (!file->Holds(position)) {
    // Read earlier, but cut away since: the file no longer holds it.
    m_held = 0;
    return nullptr;
  }
  const uint8_t* bytes = m_window.data() + (position - m_first) * length;
  // The bytes are copied, not cast: a record starts at a multiple of the record length within the
  // window, which need not suit the alignment of the fixed part.
  std::memcpy(static_cast<void*>(&m_raw.Fixed), bytes, sizeof m_raw.Fixed);
  // The variable part is limited twice: by what the record has after its fixed part and by the
  // size of m_var.
  const uint32_t var = std::min<uint32_t>(length - sizeof m_raw.Fixed, VYK90::kVarPartSize);
  std::memcpy(m_var.data(), bytes + sizeof m_raw.Fixed, var);
  m_record.Set(CDataRecord::kKind9022, &m_raw, static_cast<int32_t>(m_source.auxEntryCount));
  return &m_record;
}

// Appends one record as 11 tab-separated cells, in the column order of HeadOf(kSheetRecord); a
// change to one needs the same change in the other. `cycle` and `step` count from 0 and are shown
// from 1. The row is neither cleared first nor ended with a line break: WriteDetailRows does both.
void AppendLayerRecordRow(std::string& row, const CDataRecord& r, const std::string& stepName,
                          size_t cycle, uint64_t step, const CUnitScheme& units, double scale,
                          int recordKind)
{
  const Units u{units};
  AppendUnsigned(row, r.GetRecordId());
  row += '\t';
  row += stepName;
  row += "\t0\t";
  AppendUnsigned(row, cycle + 1);
  row += '\t';
  AppendUnsigned(row, step + 1);
  row += '\t';
  row += CurrentText(r.GetCurrent(), units.m_nUnitA);
  row += '\t';
  row += VoltageText(r.GetVoltage(), units.m_nUnitV);
  row += '\t';
  u.AppendFixedText(row, u.Capacity(r.GetCapacity(), scale), u.ampere());
  row += '\t';
  u.AppendFixedText(row, u.Energy(r.GetEnergy(), scale), u.wattHour());
  row += '\t';
  AppendTimeByType(row, units.m_nTimeType, r.GetTestTimeUs(), recordKind);
  row += '\t';
  AppendDateCell(row, static_cast<uint64_t>(r.GetRealTime()));
  row += '\t';
}

namespace layer_internal {

// A record's row of an auxiliary sheet (voltages or temperatures of `auxCount` channels and
// their gap), without its line break.
void AppendAuxRow(std::string& row, const CDataRecord& r, const std::string& stepName, bool volts,
                  int auxCount, int timeType, int recordKind)
{
  // The cells follow HeadOf for the auxiliary sheets: four fixed ones, one for each channel, then
  // the gap, so auxCount + 5 in all.
  AppendUnsigned(row, r.GetRecordId());
  row += '\t';
  row += stepName;
  row += '\t';
  AppendTimeByType(row, timeType, r.GetTestTimeUs(), recordKind);
  row += '\t';
  AppendDateCell(row, static_cast<uint64_t>(r.GetRealTime()));
  row += '\t';
  // Start values beyond any real reading, so that the first channel replaces both. Readings of
  // 3.2, 3.5 and 3.3 give a gap of 0.3. auxCount must be at least 1, or the start values
  // themselves would make the gap; ReportExcel writes these sheets only for a count above 0.
  double high = -1e14, low = 1e14;
  for (int k = 0; k < auxCount; ++k) {
    const double v = volts ? r.GetAuxVoltage(k) : r.GetAuxTemperature(k);
    high = std::max(high, v);
    low = std::min(low, v);
    AppendSixDigits(row, v);
    row += '\t';
  }
  AppendSixDigits(row, high - low);
  row += '\t';
}

}  // namespace layer_internal

// The PDF counterpart of AppendLayerRecordRow, with finished texts in place of pasted cells: the
// absolute time is a readable text here, not a date value. The order must match LayerRecordHeads.
// The empty twelfth text fills the table's twelve columns, and CLayerPdfLines::Row skips it.
std::vector<std::wstring> LayerRecordTexts(const CDataRecord& r, const std::wstring& stepName,
                                           size_t cycle, uint64_t step, const CUnitScheme& units,
                                           double scale, int recordKind)
{
  const Units u{units};
  std::wstring time, clock;
  FormatTimeByType(time, units.m_nTimeType, r.GetTestTimeUs(), recordKind);
  FormatDateTimeUs(clock, recordKind, static_cast<uint64_t>(r.GetRealTime()));
  return {std::to_wstring(r.GetRecordId()),
          stepName,
          L"0",
          std::to_wstring(cycle + 1),
          std::to_wstring(step + 1),
          WideSix(u.Current(r.GetCurrent(), scale)),
          WideSix(u.Voltage(r.GetVoltage())),
          WideSix(u.Capacity(r.GetCapacity(), scale)),
          WideSix(u.Energy(r.GetEnergy(), scale)),
          time,
          clock,
          L""};
}

// Heads for the texts of LayerRecordTexts, index by index, with the same empty last entry. The
// unit texts come from the same scheme that converts the values, so head and value agree.
std::vector<std::wstring> LayerRecordHeads(int language, const CUnitScheme& units)
{
  const Units u{units};
  const auto say = [language](const wchar_t* zh, const wchar_t* en) {
    return std::wstring(language == kLanguageEnglish ? en : zh);
  };
  return {say(L"记录序号", L"Record ID"),
          say(L"状态", L"Status"),
          say(L"跳转", L"JumpTo"),
          say(L"循环", L"Cycle ID"),
          say(L"步次", L"Step ID"),
          say(L"电流", L"Current") + u.Text(kUnitCurrent),
          say(L"电压", L"Volt") + u.Text(kUnitVoltage),
          say(L"容量", L"Cap") + u.Text(kUnitCapacity),
          say(L"能量", L"Energy") + u.Text(kUnitEnergy),
          say(L"相对时间", L"Relative Time") + u.Text(kUnitTime),
          say(L"绝对时间", L"Absolute Time"),
          L""};
}

// --- Workbook writer ---------------------------------------------------------------------------

int CReportLayer::CLayerExcel::KindOfActiveSheet() const
{
  // Tells the kind of the active sheet from its name: "Cycle_0000001A_1_3" gives "cycle" once cut
  // at the first "_" and lower-cased. The detail sheets are not told apart by name; for them, and
  // when no sheet is active, the answer is m_nSheetKind, which WriteDetailRows keeps set while it
  // writes.
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  std::wstring prefix = sheet ? sheet->Name().substr(0, sheet->Name().find(L'_')) : L"";
  for (wchar_t& c : prefix)
    c = static_cast<wchar_t>(std::towlower(c));
  if (prefix == L"cycle")
    return kSheetCycle;
  if (prefix == L"statis")
    return kSheetStatis;
  return m_nSheetKind;
}

// Builds a sheet's head row as GBK text with tabs between the cells. The cells must stay in the
// order in which the row writers append theirs, and the column numbers in FormatSheet depend on
// that order as well. A kind without a case gives an empty string.
std::string CReportLayer::CLayerExcel::HeadOf(int kind) const
{
  const bool en = m_nLanguage == kLanguageEnglish;
  const Units u{m_units};
  const std::wstring cap = u.Text(kUnitCapacity), cur = u.Text(kUnitCurrent),
                     vol = u.Text(kUnitVoltage), en_ = u.Text(kUnitEnergy), t = u.Text(kUnitTime);
  std::wstring head;
  switch (kind) {
    case kSheetCycle:
      head =
          en ? L"Channel\tSequence of Cycle\tCapacity of charge" + cap +
                   L"\tCapacity of discharge " + cap + L"\tDischarge Fading Ratio(%)\n"
             : L"通道\t循环序号\t充电容量" + cap + L"\t放电容量" + cap + L"\t放电容量衰减率(%)\n";
      break;
    case kSheetStatis: {
      // The heads for the two voltages and, below, the two currents carry fixed unit texts chosen
      // by the same volt() and ampere() tests that convert the values.
      const std::wstring v =
          u.volt() ? (en ? L"Start Vol(V)\tEndVol(V)\t" : L"起始电压(V)\t结束电压(V)\t")
                   : (en ? L"Start Vol(mV)\ttEnd Vol(mV)\t" : L"起始电压(mV)\t结束电压(mV)\t");
      const std::wstring i =
          u.ampere()
              ? (en ? L"Start current(A)\tEnd Current(A)\t" : L"起始电流(A)\t结束电流(A)\t")
              : (en ? L"Start current(mA)\tEnd Current(mA)\t" : L"起始电流(mA)\t结束电流(mA)\t");
      // The last six heads name the unit their values are in.
      const std::wstring c = u.ampere() ? L"(Ah)" : L"(mAh)";
      const std::wstring e = u.wattHour() ? L"(Wh)" : L"(mWh)";
      head = en ? L"Channel\tJump TO\tCyCle\tStep\tStatus\t" + v + i + L"CapaCity" + cap +
                      L"\tEndure Time" + t + L"\tRelative Time" + t +
                      L"\tAbsolute Time\tNet Cap_DChg" + c + L"\t Charge_Capacity" + c +
                      L"\t Discharge_Capacity" + c + L"\t Net Engy_DChg" + e + L"\t Engy_Chg" + e +
                      L"\t Engy_DChg" + e + L"\n"
                : L"通道\t跳转\t循环\t步次\t状态\t" + v + i + L"容量" + cap + L"\t持续时间" + t +
                      L"\t相对时间" + t + L"\t绝对时间\t净放电容量" + c + L"\t充电容量" + c +
                      L"\t放电容量" + c + L"\t净放电能量" + e + L"\t充电能量" + e + L"\t放电能量" +
                      e + L"\n";
      break;
    }
    case kSheetRecord:
      head = en ? L"Record ID\tStatus\tJumpTo\tCycle\tStep\tCur" + cur + L"\tvoltage" + vol +
                      L"\tCapaCity" + cap + L"\tEnergy" + en_ + L"\tRelative Time" + t +
                      L"\tAbsolute Time\t"
                : L"记录序号\t状态\t跳转\t循环\t步次\t电流" + cur + L"\t电压" + vol + L"\t容量" +
                      cap + L"\t能量" + en_ + L"\t相对时间" + t + L"\t绝对时间\t";
      break;
    case kSheetAuxVolt:
    case kSheetAuxTemp: {
      head = en ? L"Record ID\tStatus\tRelative Time" + t + L"\tAbsolute Time\t"
                : L"记录序号\t状态\t相对时间" + t + L"\t绝对时间\t";
      // Auxiliary voltages are written as the records hold them: in V.
      for (int k = 1; k <= m_nAuxCount; ++k)
        head += kind == kSheetAuxVolt ? L"Aux" + std::to_wstring(k) + L" U(V)\t"
                                      : L"Aux" + std::to_wstring(k) + L" T(℃)\t";
      if (kind == kSheetAuxVolt)
        head += en ? L"Volt Gap(V)\t" : L"通道压差\t";
      else
        head += en ? L"Temp Gap(℃)\t" : L"通道温差\t";
      break;
    }
    default: break;
  }
  return platform::WideToGbk(head);
}

// Lays out the active sheet for its kind, down to row `rows`, the head included. Cell ranges are
// given as column, row, column, row, counted from 1.
void CReportLayer::CLayerExcel::FormatSheet(int kind, uint32_t rows)
{
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  // At least one row, so that the ranges below always take in the head.
  const int n = static_cast<int>(std::max<uint32_t>(rows, 1));
  int last = 0;
  // The column of the absolute time, which gets the date format; 0 means that the sheet has none,
  // as on the cycle sheet.
  int timeCol = 0;
  int freezeCol = 1;
  struct Width {
    int first, last;
    float width;
  };
  std::vector<Width> widths;
  switch (kind) {
    case kSheetCycle:
      last = 5;
      widths = {{1, 4, 12.75f}, {5, 5, 16}};
      break;
    case kSheetStatis:
      last = 19;
      // The thirteenth cell in WriteStatisRows is the step's start clock, written by DateCell.
      // Moving a cell there means moving this number and the widths with it.
      timeCol = 13;
      freezeCol = 6;
      widths = {{1, 2, 4},    {3, 4, 5},    {5, 5, 11},   {6, 10, 12},  {11, 12, 17},
                {13, 13, 18}, {14, 14, 14}, {15, 16, 12}, {17, 17, 14}, {18, 19, 12}};
      break;
    case kSheetRecord:
      last = 11;
      timeCol = 11;
      widths = {{1, 2, 12.13f}, {3, 5, 5}, {6, 9, 10.05f}, {10, 10, 17}, {11, 11, 25}};
      break;
    default:
      // Four fixed columns, one for each auxiliary channel and the gap: with 8 channels the last
      // column is 13.
      last = m_nAuxCount + 5;
      timeCol = 4;
      if (m_nAuxCount > 0)
        widths.push_back({5, last, 13});
      widths.insert(widths.end(), {{1, 2, 12.13f}, {3, 3, 17}, {4, 4, 25}});
      break;
  }
  for (const Width& w : widths)
    SetColumnWidth(sheet, w.first, w.last, w.width);
  // Colours every other column, starting with the first, so that neighbouring columns stand apart.
  for (int col = 1; col <= last; col += 2)
    SetInteriorColour(sheet, col, 1, col, n, kLayerColumnColour);
  SetBorders(sheet, 1, 1, last, n, kThinLine, kOutlineAndInside, kLayerBorderColour);
  SetFont(sheet, 1, 1, last, n, 0, kLayerFont, kLayerFontSize, false, false);
  // Must follow the font call for the whole range, which takes in row 1 too and would otherwise
  // undo the head's own setting.
  SetFont(sheet, 1, 1, last, 1, 0, kLayerFont, kLayerFontSize, true, false);
  SetRowHeight(sheet, 1, 1, kLayerHeadHeight);
  SetAlignment(GetRange(sheet, 1, 1, last, n), kCentre, kCentre);
  if (timeCol)
    SetNumberFormat(GetRange(sheet, timeCol, 1, timeCol, n), kLayerDateFormat);
  // The split lies at row 2, so the head row stays in view. On the statistics sheet it also lies
  // at column 6, after the columns from channel to status.
  FreezePanesAt(sheet, freezeCol, 2);
}

void CReportLayer::CLayerExcel::WriteHead(int kind, uint32_t rows)
{
  // The head is flushed in a block of its own and the sheet is formatted before any data row is
  // added. `rows` counts the head row as well, so callers pass their data rows plus one.
  AddRow(HeadOf(kind).c_str());
  FlushBlock();
  FormatSheet(kind, rows);
}

void CReportLayer::CLayerExcel::WriteCycleSheet(uint32_t rows)
{
  WriteHead(kSheetCycle, rows);
}

void CReportLayer::CLayerExcel::WriteStatisSheet(uint32_t rows)
{
  WriteHead(kSheetStatis, rows);
}

void CReportLayer::CLayerExcel::WriteRecordSheet()
{
  // No row count is passed in here, so the format is laid over the whole height of a sheet.
  WriteHead(kSheetRecord, NS_ZEQ::kMaxRows);
}

void CReportLayer::CLayerExcel::WriteAuxVoltSheet(int auxCount)
{
  // Set before WriteHead, because HeadOf and FormatSheet both read it for the number of channel
  // columns.
  m_nAuxCount = auxCount;
  WriteHead(kSheetAuxVolt, NS_ZEQ::kMaxRows);
}

void CReportLayer::CLayerExcel::WriteAuxTempSheet(int auxCount)
{
  m_nAuxCount = auxCount;
  WriteHead(kSheetAuxTemp, NS_ZEQ::kMaxRows);
}

void CReportLayer::CLayerExcel::AppendSheetHead()
{
  // Finds the kind from the active sheet, so a caller need not know it. It relies on the sheet's
  // name or on m_nSheetKind being right at that moment, and it does not flush.
  AddRow(HeadOf(KindOfActiveSheet()).c_str());
}

void CReportLayer::CLayerExcel::FormatSheetHead()
{
  FormatSheet(KindOfActiveSheet(), NS_ZEQ::kMaxRows);
}

void CReportLayer::CLayerExcel::BeforeSave(bool continuing)
{
  // With m_bContinued set, no chart is added. With `continuing` set, the chart ranges run to the
  // last possible row instead of to m_nCycleRows, which is the number of cycles plus the head.
  if (!m_bContinued)
    InsertCycleChart(continuing ? NS_ZEQ::kMaxRows : m_nCycleRows);
}

void CReportLayer::CLayerExcel::InsertCycleChart(uint32_t rows)
{
  // Sheet 2 is the cycle sheet, since ReportExcel creates the book with its Info sheet and
  // WriteCycleRows adds the next one. Putting another sheet between them would make the charts
  // plot the wrong cells.
  NS_ZEQ::CWorksheet* sheet = GetSheet(2);
  if (!sheet) {
    LogLine(logging::kError, L"%s: 异常", "CReportLayer::CLayerExcel::InsertCycleChart");
    return;
  }
  const bool en = m_nLanguage == kLanguageEnglish;
  // At least 2, so that the ranges, whose data begins below the head in row 2, are not reversed
  // when there are no cycles.
  const uint32_t last = std::clamp<uint32_t>(rows, 2, NS_ZEQ::kMaxRows);
  // Columns on the cycle sheet: B is the cycle number, C and D the charge and discharge capacity,
  // E the percentage.
  constexpr uint32_t kColB = 2, kColD = 4, kColE = 5;
  constexpr int kChartCol = 7, kChartRow = 2;  // G2

  // This range starts at row 1, so it includes the heads. The second chart is built by hand
  // because its x and y columns, B and E, are not adjacent; its data starts at row 2 and its name
  // is taken from row 1.
  NS_ZEQ::CScatterChart capacity = NS_ZEQ::CScatterChart::ByColumns(
      NS_ZEQ::CScatterChart::kSmoothWithMarkers, sheet->Name(), {1, last, kColB, kColD});
  capacity.title = en ? L"Capacity of charge/discharge for Cycle" : L"循环充放电容量";
  capacity.xAxisTitle = en ? L"Sequence of Cycle" : L"循环序号";
  AddScatterChart(sheet, capacity, kChartCol, kChartRow);

  NS_ZEQ::CScatterChart fading;
  fading.kind = NS_ZEQ::CScatterChart::kLinesNoMarkers;
  NS_ZEQ::CScatterChart::Series series;
  series.sheet = sheet->Name();
  series.x = {2, last, kColB, kColB};
  series.y = {2, last, kColE, kColE};
  series.nameRow = 1;
  series.nameCol = kColE;
  fading.series.push_back(series);
  fading.xAxisTitleSheet = sheet->Name();
  fading.xAxisTitleRow = 1;
  fading.xAxisTitleCol = kColB;
  fading.title = en ? L"Discharge Fading Ratio" : L"放电容量衰减率";
  // Anchored at the same cell as the first chart and moved down by that chart's height, so that
  // the two stand one below the other.
  AddScatterChart(sheet, fading, kChartCol, kChartRow, 0, static_cast<int>(capacity.heightPx));
}

// --- The workbook --------------------------------------------------------------------------------

void CReportLayer::AddDataRow(CLayerExcel& excel, const std::string& row)
{
  // Room is requested before the row is added, not after. Each data row also makes one progress
  // step, which the total in ReportExcel counts on.
  excel.MakeRoomForRows(1);
  excel.AddRow(row.c_str());
  m_Progress.Step();
}

namespace layer_internal {

// Starts a sheet of the workbook and makes it the one the rows go to.
void StartSheet(CReportLayer::CLayerExcel& excel, const std::wstring& name)
{
  // The new sheet is activated as well as added, because the formatting and KindOfActiveSheet work
  // on the active sheet.
  excel.AddNamedSheet(name.c_str());
  excel.ActivateSheetByName(name.c_str());
}

// After a sheet's last row (or a stop).
void EndSheet(CReportLayer::CLayerExcel& excel)
{
  // Writes out the rows still waiting in the block. Row 1 then gets its final height of 20.25, in
  // place of the 25.5 that FormatSheet gave it on the table sheets.
  excel.FlushBlock();
  excel.SetRowHeight(excel.GetActiveSheet(), 1, 1, kLayerFirstRowHeight);
}

// The file name between the last separator and the last "." (empty without such a ".").
std::wstring BaseName(const std::wstring& path)
{
  // "/out/a.b/rep.v2.xlsx" gives "rep.v2". For "/out/a.b/report" the last "." lies in the folder
  // part, before `start`, and the result is empty.
  const size_t sep = path.find_last_of(L"\\/");
  const size_t start = sep == std::wstring::npos ? 0 : sep + 1;
  const size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos || dot < start ? L"" : path.substr(start, dot - start);
}

}  // namespace layer_internal

// Fills the first sheet: rows 1 to 4 hold the title, the base name, the export time and the path,
// one cell each; row 5 holds ten heads and row 6 their values. The cell formats are set before the
// text goes in.
void CReportLayer::WriteInfoSheet(CLayerExcel& excel)
{
  const Test& test = *m_test;
  const bool en = m_nLanguage == kLanguageEnglish;
  NS_ZEQ::CWorksheet* sheet = excel.GetActiveSheet();
  excel.SetInteriorColour(sheet, 1, 5, 10, 5, kLayerInfoHeadColour);
  excel.SetBorders(sheet, 1, 5, 10, 5, kThinLine, kOutlineAndInside, kLayerBorderColour);
  excel.SetColumnWidth(sheet, 1, 1, kInfoWideColumn);
  excel.SetColumnWidth(sheet, 6, 7, kInfoWideColumn);
  // The battery batch in D6 is marked as text beforehand; otherwise a batch such as 00123 would be
  // taken for a number and lose its zeros.
  excel.SetNumberFormat(excel.GetRange(sheet, 4, 6, 4, 6), L"@");
  excel.SetNumberFormat(excel.GetRange(sheet, 1, 3, 1, 3), kLayerDateFormat);
  excel.SetNumberFormat(excel.GetRange(sheet, 6, 6, 7, 6), kLayerDateFormat);

  // An export time of 0 means that none was set, and the current time is used.
  const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
  // A time of 0 would come out as a date at the start of 1970, so the text from the channel
  // information stands in for it.
  const auto timeCell = [](uint64_t us, const std::wstring& text) {
    return us == 0 ? platform::WideToGbk(text) : DateCell(us);
  };
  std::string rows = en ? "Test Information\t\n" : platform::WideToGbk(L"测试信息\t\n");
  rows += PastedPathField(BaseName(excel.m_strPath)) + "\t\n";
  rows += DateCell(static_cast<uint64_t>(now) * 1000000) + "\t\n";
  rows += PastedPathField(excel.m_strPath) + "\t\n";
  rows += en ? "Equipment\t Unit\t Channel\t Battery of Number(P/N)\tFile of Step\tStart time\tEnd "
               "Time\tSelect File\tRank\tRemark\t\n"
             : platform::WideToGbk(
                   L"设备\t单元\t通道\t电池批号\t工步文件\t开始时间\t结束时间\t分选文件\t等级\t备注"
                   L"\t\n");
  // "%#08X" counts the prefix in its width of 8: device 0x1A reads 0X00001A here, whereas sheet
  // titles use "%08X" and read 0000001A. The start and end times must stay the sixth and seventh
  // cells, which carry the date format.
  rows += FormatStr("%#08X\t%u\t%u\t", test.device, test.unit, test.channel) +
          PastedField(platform::WideToGbk(test.batch)) + "\t-\t" +
          timeCell(test.startUs, test.startText) +
          "\t" + timeCell(test.endUs, test.endText) + "\tNULL\t0\t\t";
  excel.AddRow(rows.c_str());
  EndSheet(excel);
}

// Writes one row per cycle and returns false if stopped. EndSheet runs in either case, so the rows
// already added are flushed.
bool CReportLayer::WriteCycleRows(CLayerExcel& excel)
{
  const Test& test = *m_test;
  const Units u{m_units};
  StartSheet(excel, test.Title(L"Cycle_"));
  excel.WriteCycleSheet(static_cast<uint32_t>(test.CycleCount() + 1));
  const auto& cycles = test.Index().Cycles();
  // The first cycle's discharge capacity is the reference for the percentage column of all cycles.
  const double first = cycles.empty() ? 0 : u.Capacity(cycles[0].dischargeCapacity, test.scale);
  bool ok = true;
  for (size_t c = 0; c < cycles.size(); ++c) {
    if (Stopped()) {
      ok = false;
      break;
    }
    const double charge = u.Capacity(cycles[c].chargeCapacity, test.scale);
    const double discharge = u.Capacity(cycles[c].dischargeCapacity, test.scale);
    // The percentage is what is left of the first discharge, not what is lost: 2.0 Ah at first and
    // 1.9 Ah now give 95.00. A first discharge of 0 gives 100 for each cycle, which avoids
    // dividing by zero.
    const double fading = first == 0 ? 100 : 100 * discharge / first;
    const std::string row =
        FormatStr("%u\t%zu\t", test.channel, c + 1) + u.FixedText(charge, u.ampere()) + "\t" +
        u.FixedText(discharge, u.ampere()) + "\t" + FadingText(fading) + "\t\n";
    AddDataRow(excel, row);
  }
  EndSheet(excel);
  return ok;
}

// Writes one row of 19 cells per step. `steps` is Test::StepCount, which covers the same ranges as
// the loops below; here it sizes the formatted area.
bool CReportLayer::WriteStatisRows(CLayerExcel& excel, uint64_t steps)
{
  const Test& test = *m_test;
  const Units u{m_units};
  CLogFile::GetInstance().WriteLog(logging::kTrace, kLayerLogCode,
                                   platform::WideToGbk(L"%s: statis 表行数: %d").c_str(),
                                   "CReportLayer::ReportExcel", static_cast<int>(steps));
  StartSheet(excel, test.Title(L"Statis_"));
  // One more for the head, and never beyond a sheet's last row. The minimum is taken in 64 bits,
  // before the cast narrows it.
  excel.WriteStatisSheet(static_cast<uint32_t>(std::min<uint64_t>(steps + 1, NS_ZEQ::kMaxRows)));
  const int timeType = m_units.m_nTimeType;
  const int kind = test.source->recordKind;
  bool ok = true;
  std::wstring text;
  for (size_t c = 0; ok && c < test.CycleCount(); ++c) {
    const auto [first, end] = test.StepsOf(c);
    for (uint64_t s = first; s < end; ++s) {
      if (Stopped()) {
        // The break leaves just the loop over steps; `ok` is what ends the loop over cycles.
        ok = false;
        break;
      }
      const StepStatRecord& step = test.Index().Steps()[s];
      const StepFigures f(step, u, test.scale);
      const double capacity = f.capacity, energy = f.energy;
      const bool charge = f.charge, discharge = f.discharge;
      // The step number is the position in the list of the whole test plus one, so it does not
      // restart with each cycle.
      std::string row = FormatStr("%u\t%d\t%zu\t%llu\t", test.channel, 0, c + 1,
                                  static_cast<unsigned long long>(s + 1));
      row += platform::WideToGbk(GetStepTypeName(step.type)) + "\t";
      for (double v : {u.Voltage(step.startVoltage), u.Voltage(step.endVoltage),
                       u.Current(step.startCurrent, test.scale),
                       u.Current(step.endCurrent, test.scale), capacity})
        row += SixDigits(v) + "\t";
      FormatTimeByType(text, timeType, step.duration, kind);
      row += platform::WideToGbk(text) + "\t";
      FormatTimeByType(text, timeType, step.startTime, kind);
      row += platform::WideToGbk(text) + "\t";
      row += DateCell(step.startClock) + "\t";
      // The step's capacity and energy appear again, each followed by its charge and discharge
      // share. A charge step of 2 Ah gives 2, 2 and 0 for capacity; a step of neither direction
      // gives 2, 0 and 0.
      for (double v : {capacity, charge ? capacity : 0.0, discharge ? capacity : 0.0, energy,
                       charge ? energy : 0.0})
        row += SixDigits(v) + "\t";
      // The last cell ends with a line break in place of the tab that follows the others.
      row += SixDigits(discharge ? energy : 0.0) + "\n";
      AddDataRow(excel, row);
    }
  }
  EndSheet(excel);
  return ok;
}

// Writes one of the three detail sheets, chosen by `kind`, with one row per record. It returns
// false on a stop or at the first record that no longer reads.
bool CReportLayer::WriteDetailRows(CLayerExcel& excel, int kind)
{
  const Test& test = *m_test;
  // Set before the sheet is started, since KindOfActiveSheet cannot tell the kind from a detail
  // sheet's name. It is put back to kSheetOther once the sheet is finished.
  excel.m_nSheetKind = kind;
  const wchar_t* prefix =
      kind == kSheetRecord ? L"Detail_" : (kind == kSheetAuxVolt ? L"DetailVOl" : L"DetailTemp");
  StartSheet(excel, test.Title(prefix));
  if (kind == kSheetRecord)
    excel.WriteRecordSheet();
  else if (kind == kSheetAuxVolt)
    excel.WriteAuxVoltSheet(test.auxCount);
  else
    excel.WriteAuxTempSheet(test.auxCount);

  ReportRecordReader reader(*test.source);
  const int timeType = m_units.m_nTimeType;
  const int recordKind = test.source->recordKind;
  std::string row;
  bool ok = true;
  for (size_t c = 0; ok && c < test.CycleCount(); ++c) {
    const auto [first, end] = test.StepsOf(c);
    for (uint64_t s = first; ok && s < end; ++s) {
      const StepStatRecord& step = test.Index().Steps()[s];
      // Looked up and converted once per step, not once per record.
      const std::string stepName = platform::WideToGbk(GetStepTypeName(step.type));
      const auto [from, to] = test.RecordsOf(step);
      for (uint64_t p = from; p < to; ++p) {
        if (Stopped()) {
          ok = false;
          break;
        }
        // The snapshot counted this record: one that does not read now was cut away.
        const CDataRecord* r = reader.At(p);
        // A lost record ends the sheet and, through `ok`, the export, so that no workbook with a
        // gap is saved. The position is noted for ReportRecordsGone.
        if (!r) {
          m_gone.Note(static_cast<uint32_t>(p));
          ok = false;
          break;
        }
        // Cleared and reused, so the string keeps its memory from record to record.
        row.clear();
        if (kind == kSheetRecord)
          AppendLayerRecordRow(row, *r, stepName, c, s, m_units, test.scale, recordKind);
        else
          AppendAuxRow(row, *r, stepName, kind == kSheetAuxVolt, test.auxCount, timeType,
                       recordKind);
        row += '\n';
        AddDataRow(excel, row);
      }
    }
  }
  EndSheet(excel);
  excel.m_nSheetKind = kSheetOther;
  return ok;
}

// The cells of the workbook's sheets, heads included: the information sheet, a row of 5 cells a
// cycle and of 19 a step and, with the detail switch, a row of 11 a record and, with auxiliary
// channels, one of n + 5 on each auxiliary sheet.
uint64_t CReportLayer::WorkbookCells(const Test& test) const
{
  // The 24 cells of the information sheet are four single ones and two rows of ten. With 10
  // cycles, 30 steps, 1000 records and 4 auxiliary channels, the sum is 24 + 11 * 5 + 31 * 19 =
  // 668, plus 1001 * 11 for the records and 2 * 1001 * 9 for the auxiliary sheets: 29697. The
  // figures must follow the column counts of the row writers.
  constexpr uint64_t kInfoCells = 24, kCycleCells = 5, kStatisCells = 19, kRecordCells = 11,
                     kAuxFixedCells = 5;
  uint64_t cells = kInfoCells + (test.CycleCount() + 1) * kCycleCells +
                   (test.StepCount() + 1) * kStatisCells;
  if (m_bExportDetail) {
    const uint64_t rows = test.records + 1;
    cells += rows * kRecordCells;
    if (test.auxCount > 0)
      cells += 2 * rows * (static_cast<uint64_t>(test.auxCount) + kAuxFixedCells);
  }
  return cells;
}

// Builds the whole workbook and saves it last. The settings go into `excel` first, then the book
// is created and the target folder checked, and only then are sheets written. They come in a fixed
// order, Info, cycles, steps and details, on which InsertCycleChart relies.
bool CReportLayer::ReportExcel()
{
  LogLine(logging::kTrace, L"%s", "CReportLayer::ReportExcel");
  const Test& test = *m_test;
  const bool en = m_nLanguage == kLanguageEnglish;
  CLayerExcel excel;
  excel.m_nLanguage = m_nLanguage;
  excel.m_pPrompt = m_hOwnerWnd;
  excel.m_bAskOverwrite = m_bAskOverwrite;
  excel.m_pAnswer = m_pContinuation;
  excel.m_nSheetRows = m_nSheetRows;
  excel.m_units = m_units;
  excel.m_nAuxCount = test.auxCount;
  excel.m_nCycleRows = static_cast<uint32_t>(test.CycleCount() + 1);
  if (!excel.CreateOneBlankBook(L"Info")) {
    ShowError(m_hOwnerWnd, en ? L"Create book error" : L"创建excel工作薄失败",
              en ? L"error" : L"错误");
    LogLine(logging::kError, L"%s: 创建工作薄失败", "CReportLayer::ReportExcel");
    return false;
  }
  std::wstring folder = m_strFolder;
  // Separators at the end are dropped so that the join below puts exactly one between folder and
  // file name.
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.pop_back();
  excel.m_strPath = (folder.empty() ? L"" : folder + L"/") + m_strFileName;
  // Hands over the address of the flag, so a stop raised later is seen by the workbook code too.
  excel.SetStopFlag(&m_bStop);
  excel.m_saveOptions.beforePlacing = m_beforeWorkbookPlaced;
  if (!excel.CheckFolder("CReportLayer::ReportExcel", WorkbookCells(test)))
    return false;

  const uint64_t steps = test.StepCount();
  // One step for each cycle and step row and one for the information sheet. With details, each
  // record counts once, or three times when the two auxiliary sheets are written as well.
  uint64_t items = test.CycleCount() + steps + 1;
  if (m_bExportDetail)
    items += test.records * (test.auxCount > 0 ? 3 : 1);
  // Adds to a total that is already there instead of replacing it, takes a negative one as 0 and
  // caps the sum at INT32_MAX before the cast.
  m_Progress.m_nTotal = static_cast<int>(
      std::min<uint64_t>(uint64_t(std::max(m_Progress.m_nTotal, 0)) + items, INT32_MAX));
  CLogFile::GetInstance().WriteLog(logging::kTrace, kLayerLogCode,
                                   platform::WideToGbk(L"%s: 辅助通道个数: %d, 循环数: %d").c_str(),
                                   "CReportLayer::ReportExcel", test.auxCount,
                                   static_cast<int>(test.CycleCount()));

  WriteInfoSheet(excel);
  m_Progress.Step();
  // The && keeps the steps from being written once the cycles were stopped; the detail sheets
  // below depend on `ok` in the same way.
  bool ok = WriteCycleRows(excel) && WriteStatisRows(excel, steps);
  if (ok && m_bExportDetail) {
    ok = WriteDetailRows(excel, kSheetRecord);
    if (ok && test.auxCount > 0)
      ok = WriteDetailRows(excel, kSheetAuxVolt) && WriteDetailRows(excel, kSheetAuxTemp);
  }
  excel.m_nLanguage = m_nLanguage;
  // A stopped or failed export saves nothing: no half workbook under the output path.
  const bool saved = ok && !Stopped() && excel.SaveReport();
  // The book is closed whether or not it was saved.
  excel.CloseBook();
  if (saved)
    LogLine(logging::kTrace, L"导出分层报表到Excel成功!", "");
  ReportRecordsGone();
  // A stop that comes once the workbook has taken its name finds the export whole.
  return ok && saved;
}

// --- PDF -----------------------------------------------------------------------------------------

bool CReportLayer::ExportPdfBasicInfo(CPdfPage& pdf)
{
  // Filled from the snapshot, so this block and the body drawn by ReportPdf describe the same
  // test.
  PdfBasicInfo info;
  info.deviceId = m_test->device;
  info.channel = m_test->channel;
  info.startTime = m_test->startText;
  info.endTime = m_test->endText;
  info.dataFile = m_test->path;
  return pdf.ExportPdfBasicInfo(m_strFolder, m_strFileName, m_strFileName, info, m_nLanguage,
                                PdfDeviceId::kUpper);
}

namespace layer_internal {

constexpr float kPdfSectionSize = 14;
constexpr float kPdfLayerSize = 13;
constexpr float kPdfLineSize = 7;
constexpr float kPdfTableSize = 5;
constexpr float kPdfBodyDrop = 10;     // the body starts this far below the block's next line
constexpr float kPdfTimeShift = 5;     // start time up, end time down in the information table
constexpr float kPdfHalfLine = 10;     // odd statistics columns sit this far lower
constexpr float kPdfColumnNudge = 10;  // statistics column 16 left, detail column 10 right
constexpr int kPdfInfoColumns = 10;
constexpr int kPdfCycleColumns = 5;
constexpr int kPdfStatisColumns = 19;
constexpr int kPdfDetailColumns = 12;
// An auxiliary row holds the record number, the status, five voltages and five temperatures: 2 + 5
// + 5 = 12, the number of detail columns. Raising this number needs more columns.
constexpr int kPdfAuxPerPass = 5;
// These indexes count from 0: 16 is the net discharge energy, the seventeenth statistics column,
// and 10 is the absolute time of the record table.
constexpr size_t kPdfStatisNudged = 16;
constexpr size_t kPdfDetailNudged = 10;
constexpr size_t kPdfBatchText = 3;
constexpr size_t kPdfStartTimeText = 5;
constexpr size_t kPdfEndTimeText = 6;

// A text in both languages.
struct Words {
  const wchar_t* zh;
  const wchar_t* en;
};

}  // namespace layer_internal

// The lines of the PDF body: y0 and the line offset u below it; a page is added before a line
// would lie below the bottom margin.
class CLayerPdfLines {
public:
  // Starts below the m_nPdfLine lines already on the page, so it must be created after the basic
  // information is drawn, as DoReport's order ensures.
  explicit CLayerPdfLines(CPdfPage& pdf)
      : m_pdf(pdf),
        m_y0(pdf.m_fLeftRowY - static_cast<float>(pdf.m_nPdfLine) * CPdfPage::kLineHeight -
             kPdfBodyDrop)
  {
  }

  // Heights on a PDF page grow upward, so a further line has a smaller y.
  float Y() const { return m_y0 - static_cast<float>(m_u) * CPdfPage::kLineHeight; }
  void Advance(int k)
  {
    // Moves down and then asks for a page if the next line would not fit; the test also counts the
    // lines used before the body. After a break the offset is 0 whatever `k` was, so the next line
    // starts at the top.
    m_u += k;
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + m_u + 1)) {
      m_y0 = m_pdf.m_fLeftRowY - kPdfBodyDrop;
      m_u = 0;
    }
  }
  // Advances without the page test (the two lines of the information table stay together).
  void Skip(int k) { m_u += k; }

  void Title(const std::wstring& text, float size)
  {
    m_pdf.SetFontSize(size);
    m_pdf.CentredText(Y(), text);
  }
  // A text at x = 50 up to the page's margin; a long one (a path) is drawn smaller, whole.
  void Single(const std::wstring& text, float size)
  {
    m_pdf.SetFontSize(size);
    m_pdf.FitTextOut(CPdfPage::kBodyX, Y(), text,
                     m_pdf.CellWidth(CPdfPage::kBodyX, m_pdf.m_fPageWidth), true);
  }
  // Texts at x = 50 + i × c + dx(i), y = line y + dy(i). Each fits the room up to the next text
  // on its height (or the page's margin), so that none runs into its neighbour; the text at
  // `whole` (an identity, the battery batch) is drawn smaller but never cut.
  template <class Dx, class Dy>
  void Row(const std::vector<std::wstring>& texts, float size, int columns, Dx dx, Dy dy,
           size_t whole = SIZE_MAX)
  {
    // Draws one table line with evenly spaced columns. The default for `whole` matches no index,
    // so without it no text has this protection.
    m_pdf.SetFontSize(size);
    const float c = m_pdf.m_fRightLimit / static_cast<float>(columns);
    const auto x = [&](size_t i) { return CPdfPage::kBodyX + static_cast<float>(i) * c + dx(i); };
    for (size_t i = 0; i < texts.size(); ++i) {
      // An empty text is not drawn, and the search below passes over it too, so its room goes to
      // the text before it.
      if (texts[i].empty())
        continue;
      float next = m_pdf.m_fPageWidth;
      for (size_t j = i + 1; j < texts.size(); ++j) {
        // Texts at another height do not limit the width. In the statistics table even columns lie
        // on the line and odd ones lower, so text 0 has room up to text 2, about two columns. The
        // floats compare exactly because dy returns the same constants each time.
        if (!texts[j].empty() && dy(j) == dy(i)) {
          next = x(j);
          break;
        }
      }
      m_pdf.FitTextOut(x(i), Y() + dy(i), texts[i],
                       m_pdf.CellWidth(x(i), next - x(i) - CPdfPage::kCellGap), i == whole);
    }
  }
  void Row(const std::vector<std::wstring>& texts, float size, int columns)
  {
    Row(
        texts, size, columns, [](size_t) { return 0.0f; }, [](size_t) { return 0.0f; });
  }

private:
  CPdfPage& m_pdf;
  float m_y0;
  int m_u = 0;
};

// Draws the body below the basic information: test information, cycles, steps and, with the detail
// switch, records. Once `stopped` is set the remaining parts are skipped. DoReport ends the PDF,
// whatever this returns.
bool CReportLayer::ReportPdf(CPdfPage& pdf)
{
  const Test& test = *m_test;
  const bool en = m_nLanguage == kLanguageEnglish;
  const auto say = [en](const Words& w) { return std::wstring(en ? w.en : w.zh); };
  const Units u{m_units};
  const std::wstring cap = u.Text(kUnitCapacity), cur = u.Text(kUnitCurrent),
                     vol = u.Text(kUnitVoltage), energy = u.Text(kUnitEnergy),
                     t = u.Text(kUnitTime);
  // The detail walks the records once for their table and once more for each group of up to
  // five auxiliary channels, a progress step a row each time.
  const uint64_t detailPasses =
      1 + static_cast<uint64_t>((std::max(test.auxCount, 0) + kPdfAuxPerPass - 1) / kPdfAuxPerPass);
  // With 7 auxiliary channels there are 1 + (7 + 4) / 5 = 3 passes, so 1000 records add 3000
  // steps; without auxiliary channels there is one pass.
  uint64_t items =
      test.CycleCount() + test.StepCount() + (m_bExportDetail ? test.records * detailPasses : 0);
  m_Progress.m_nTotal = static_cast<int>(
      std::min<uint64_t>(uint64_t(std::max(m_Progress.m_nTotal, 0)) + items, INT32_MAX));

  CLayerPdfLines lines(pdf);
  lines.Title(say({L"测试信息", L"Test Infomation"}), kPdfSectionSize);
  lines.Advance(1);
  std::wstring folder = m_strFolder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.pop_back();
  const std::wstring path = (folder.empty() ? L"" : folder + L"/") + m_strFileName;
  const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
  for (const std::wstring& single : {BaseName(path), path, FormatReportTime(now)}) {
    lines.Single(single, kPdfLineSize);
    lines.Advance(1);
  }

  // The test information: two lines that a page break never separates.
  std::vector<std::wstring> row;
  for (const Words& w : std::initializer_list<Words>{{L"设备", L"Device"},
                                                     {L"单元", L"Unit"},
                                                     {L"通道", L"Channel"},
                                                     {L"电池批号", L"P/N"},
                                                     {L"工步文件", L"File of Step"},
                                                     {L"开始时间", L"Start Time"},
                                                     {L"结束时间", L"End Time"},
                                                     {L"分选文件", L"Grading File"},
                                                     {L"等级", L"Grade"},
                                                     {L"备注", L"Remark"}})
    row.push_back(say(w));
  lines.Row(row, kPdfLineSize, kPdfInfoColumns);
  // A Skip makes no page test, but its line is counted in the offset, so the next Advance takes it
  // into account.
  lines.Skip(1);
  row = {platform::GbkToWide(FormatStr("%08X", test.device)),
         std::to_wstring(test.unit),
         std::to_wstring(test.channel),
         test.batch,
         L"-",
         test.startText,
         test.endText,
         L"-",
         L"-",
         L"-"};
  lines.Row(
      row, kPdfLineSize, kPdfInfoColumns, [](size_t) { return 0.0f; },
      [](size_t i) {
        return i == kPdfStartTimeText ? kPdfTimeShift
                                      : (i == kPdfEndTimeText ? -kPdfTimeShift : 0.0f);
      },
      kPdfBatchText);
  lines.Skip(1);

  // The cycle layer.
  lines.Title(test.Title(en ? L"Cycle_" : L"循环层_"), kPdfSectionSize);
  lines.Advance(1);
  lines.Row({say({L"通道", L"Channel"}), say({L"循环序号", L"Sequence of Cycle"}),
             say({L"充电容量", L"Capacity of charge"}) + cap,
             say({L"放电容量", L"Capacity of discharge"}) + cap,
             say({L"放电容量衰减率(%)", L"Discharge Fading Ratio(%)"})},
            kPdfLineSize, kPdfCycleColumns);
  lines.Advance(1);
  const auto& cycles = test.Index().Cycles();
  // The same reference and the same rule for 0 as in WriteCycleRows; both must change together if
  // the two outputs are to show equal percentages.
  const double first = cycles.empty() ? 0 : u.Capacity(cycles[0].dischargeCapacity, test.scale);
  bool stopped = false;
  for (size_t c = 0; c < cycles.size() && !stopped; ++c) {
    if ((stopped = Stopped()))
      break;
    m_Progress.Step();
    const double discharge = u.Capacity(cycles[c].dischargeCapacity, test.scale);
    lines.Row({std::to_wstring(test.channel), std::to_wstring(c + 1),
               WideSix(u.Capacity(cycles[c].chargeCapacity, test.scale)), WideSix(discharge),
               platform::GbkToWide(FadingText(first == 0 ? 100 : 100 * discharge / first))},
              kPdfLineSize, kPdfCycleColumns);
    lines.Advance(1);
  }
  if (!stopped)
    stopped = !PdfStatistics(lines);
  if (!stopped && m_bExportDetail)
    stopped = !PdfDetail(lines);
  LogLine(logging::kTrace, L"导出分层报表到PDF成功!", "");
  // Asks once more, so a stop that came after the last line still makes the PDF count as stopped.
  return !stopped && !Stopped();
}

// Draws the 19 columns of WriteStatisRows as PDF lines, in the same order. It returns false as
// soon as a stop is seen.
bool CReportLayer::PdfStatistics(CLayerPdfLines& lines)
{
  const Test& test = *m_test;
  const bool en = m_nLanguage == kLanguageEnglish;
  const auto say = [en](const Words& w) { return std::wstring(en ? w.en : w.zh); };
  const Units u{m_units};
  const std::wstring cap = u.Text(kUnitCapacity), t = u.Text(kUnitTime);
  const std::wstring v = u.volt() ? L"(V)" : L"(mV)", a = u.ampere() ? L"(A)" : L"(mA)";
  // The last six heads name the unit their values are in.
  const std::wstring c6 = u.ampere() ? L"(Ah)" : L"(mAh)", e6 = u.wattHour() ? L"(Wh)" : L"(mWh)";
  const auto dx = [](size_t i) { return i == kPdfStatisNudged ? -kPdfColumnNudge : 0.0f; };
  // Nineteen columns are too narrow for their texts side by side. Dropping the odd ones by 10
  // gives each text about two columns of room in Row.
  const auto dy = [](size_t i) { return i % 2 == 1 ? -kPdfHalfLine : 0.0f; };

  lines.Title(test.Title(en ? L"Statis_" : L"统计层_"), kPdfLayerSize);
  lines.Advance(1);
  lines.Row(
      {say({L"通道", L"Channel"}), say({L"跳转", L"JumpTo"}), say({L"循环", L"Cycle ID"}),
       say({L"步次", L"Step ID"}), say({L"状态", L"Status"}), say({L"起始电压", L"Start Vol"}) + v,
       say({L"结束电压", L"End Vol"}) + v, say({L"起始电流", L"Start Cur"}) + a,
       say({L"结束电流", L"End Current"}) + a, say({L"容量", L"Capacity"}) + cap,
       say({L"持续时间", L"Endure Time"}) + t, say({L"相对时间", L"Relative Time"}) + t,
       say({L"开始绝对时间", L"Start Absolute Time"}), say({L"净放电容量", L"Net Cap_DChg"}) + c6,
       say({L"充电容量", L"Cap_Chg"}) + c6, say({L"放电容量", L"Cap_DChg"}) + c6,
       say({L"净放电能量", L"Net Engy_DChg"}) + e6, say({L"充电能量", L"Engy_Chg"}) + e6,
       say({L"放电能量", L"Engy_DChg"}) + e6},
      kPdfTableSize, kPdfStatisColumns, dx, dy);
  // A row takes two lines, because its odd columns hang below the first.
  lines.Advance(2);
  const int timeType = m_units.m_nTimeType;
  const int kind = test.source->recordKind;
  std::wstring duration, start, clock;
  for (size_t c = 0; c < test.CycleCount(); ++c) {
    // Tested for each cycle as well, so a run of cycles without steps can also be stopped.
    if (Stopped())
      return false;
    const auto [first, end] = test.StepsOf(c);
    for (uint64_t s = first; s < end; ++s) {
      if (Stopped())
        return false;
      const StepStatRecord& step = test.Index().Steps()[s];
      const StepFigures f(step, u, test.scale);
      const double capacity = f.capacity, energy = f.energy;
      const bool charge = f.charge, discharge = f.discharge;
      FormatTimeByType(duration, timeType, step.duration, kind);
      FormatTimeByType(start, timeType, step.startTime, kind);
      FormatDateTime(clock, step.startClock);
      lines.Row(
          {std::to_wstring(test.channel), L"0", std::to_wstring(c + 1), std::to_wstring(s + 1),
           GetStepTypeName(step.type), WideSix(u.Voltage(step.startVoltage)),
           WideSix(u.Voltage(step.endVoltage)), WideSix(u.Current(step.startCurrent, test.scale)),
           WideSix(u.Current(step.endCurrent, test.scale)), WideSix(capacity), duration, start,
           clock, WideSix(capacity), WideSix(charge ? capacity : 0.0),
           WideSix(discharge ? capacity : 0.0), WideSix(energy), WideSix(charge ? energy : 0.0),
           WideSix(discharge ? energy : 0.0)},
          kPdfTableSize, kPdfStatisColumns, dx, dy);
      lines.Advance(2);
      m_Progress.Step();
    }
  }
  return true;
}

// Draws the records in several passes, since a line has room for only five auxiliary channels:
// first the record table, then a table for each group of channels. Each pass walks all cycles,
// steps and records again. It returns false on a stop or a lost record.
bool CReportLayer::PdfDetail(CLayerPdfLines& lines)
{
  const Test& test = *m_test;
  const bool en = m_nLanguage == kLanguageEnglish;
  const auto say = [en](const Words& w) { return std::wstring(en ? w.en : w.zh); };
  const auto dx = [](size_t i) { return i == kPdfDetailNudged ? kPdfColumnNudge : 0.0f; };
  const auto dy = [](size_t) { return 0.0f; };
  lines.Title(test.Title(en ? L"Detail_" : L"详细数据_"), kPdfLayerSize);
  lines.Advance(1);

  // One reader serves all passes. When a new pass goes back to the first record, the position lies
  // before the window or still inside it, and At refills it if needed.
  ReportRecordReader reader(*test.source);
  const int recordKind = test.source->recordKind;
  std::vector<std::wstring> row;
  bool stopped = false;
  // Pass -1 is the record table; pass a >= 0 the auxiliary channels a to a + 4.
  for (int a = -kPdfAuxPerPass; a < test.auxCount; a += kPdfAuxPerPass) {
    // The end of the group, cut to the channel count. With 7 channels the passes are a = -5 for
    // the records, a = 0 for channels 0 to 4 and a = 5 for channels 5 and 6; a = 10 ends the loop.
    const int b = std::min(a + kPdfAuxPerPass, test.auxCount);
    if (a < 0) {
      row = LayerRecordHeads(m_nLanguage, m_units);
    } else {
      row = {say({L"记录序号", L"Record ID"}), say({L"状态", L"Status"})};
      // All voltages of the group come first, then all temperatures; the rows below are filled in
      // the same order.
      for (int k = a; k < b; ++k)
        row.push_back(say({L"辅助 ", L"Aux "}) + std::to_wstring(k + 1) + L" U(V)");
      for (int k = a; k < b; ++k)
        row.push_back(say({L"辅助 ", L"Aux "}) + std::to_wstring(k + 1) + L" T(℃)");
    }
    lines.Row(row, kPdfTableSize, kPdfDetailColumns, dx, dy);
    lines.Advance(1);
    for (size_t c = 0; c < test.CycleCount() && !stopped; ++c) {
      const auto [first, end] = test.StepsOf(c);
      for (uint64_t s = first; s < end && !stopped; ++s) {
        const StepStatRecord& step = test.Index().Steps()[s];
        const auto [from, to] = test.RecordsOf(step);
        for (uint64_t p = from; p < to; ++p) {
          if ((stopped = Stopped()))
            break;
          const CDataRecord* r = reader.At(p);
          if (!r) {
            m_gone.Note(static_cast<uint32_t>(p));  // cut away since the snapshot
            return false;
          }
          if (a < 0) {
            row = LayerRecordTexts(*r, GetStepTypeName(step.type), c, s, m_units, test.scale,
                                   recordKind);
          } else {
            row = {std::to_wstring(r->GetRecordId()), GetStepTypeName(step.type)};
            for (int k = a; k < b; ++k)
              row.push_back(WideSix(r->GetAuxVoltage(k)));
            for (int k = a; k < b; ++k)
              row.push_back(WideSix(r->GetAuxTemperature(k)));
          }
          lines.Row(row, kPdfTableSize, kPdfDetailColumns, dx, dy);
          lines.Advance(1);
          m_Progress.Step();
        }
      }
    }
  }
  return !stopped;
}

// --- The export ----------------------------------------------------------------------------------

CReportLayer::CReportLayer()
{
  LogLine(logging::kTrace, L"%s", "CReportLayer::CReportLayer");
  // 1 makes Units::volt() true, so voltages are reported in V unless the caller sets another unit.
  m_units.m_nUnitV = 1;
}

// Defined here, where Test is a complete type, because destroying the std::unique_ptr to it needs
// that.
CReportLayer::~CReportLayer() = default;

// Takes the snapshot that the export works from: the record source, the channel's identity and
// times, the record count, the auxiliary channel count and the scale. The writers read these from
// m_test and do not go back to `access`.
void CReportLayer::Prepare(CGridDataAccess& access)
{
  m_test = std::make_unique<Test>();
  Test& test = *m_test;
  test.source = RowSourceOf(access);
  if (!test.source || !access.Cache()) {
    // Leaves m_test in place with a null source. DoReport takes that as nothing to report, and it
    // does not call Prepare again.
    test.source.reset();
    return;
  }
  test.path = access.Cache()->GetPath();
  CDataChlInfo channel(access.Cache());
  channel.Initialize();
  test.device = channel.DeviceNumber();
  test.unit = channel.UnitNumber();
  test.channel = channel.ChannelNumber();
  test.batch = platform::GbkToWide(channel.GetBatchText());
  test.startText = platform::GbkToWide(channel.GetStartTimeText());
  test.endText = platform::GbkToWide(channel.GetEndTimeText());
  test.startUs = channel.Test().bgn_time;
  test.endUs = channel.Test().end_time;
  test.records = test.source->records ? test.source->records->RecordCount() : 0;
  // For kind 9022 the count is the one ReportRecordReader passes to its record; for other kinds it
  // comes from the step index.
  test.auxCount = test.source->recordKind == CDataRecord::kKind9022
                      ? static_cast<int>(test.source->auxEntryCount)
                      : test.Index().GetAuxChannelCount();
  // Without statistics the scale is 1, which leaves the stored values undivided.
  test.scale = access.Statistics() ? access.Statistics()->GetValueScale() : 1.0;
  if (test.scale == 0)
    test.scale = 1;
}

// Checks its input, takes the snapshot if there is none and runs the export in the chosen format.
// True means that the report was saved whole. The text format is turned down without a log line,
// an unknown one with an error.
bool CReportLayer::DoReport(CGridDataAccess* access, void* /*second*/, void* pane)
{
  if (!access) {
    LogLine(logging::kError, L"%s: 参数错误, pDataAccess 为空", "CReportLayer::DoReport");
    return false;
  }
  m_pDataAccess = access;
  m_pGraphView = pane;
  if (m_nFormat == kFormatText)
    return false;
  if (m_nFormat != kFormatWorkbook && m_nFormat != kFormatPdf) {
    LogLine(logging::kError, L"%s: 逻辑错误, 无效导出类型", "CReportLayer::DoReport");
    return false;
  }
  // A snapshot that exists already is used as it is, so a second call on this object reports the
  // same test even if it is given another `access`.
  if (!m_test)
    Prepare(*access);
  if (!m_test->source)
    return false;
  m_Progress.m_pCtrl = m_pProgressWnd;

  if (m_nFormat == kFormatWorkbook)
    return ReportExcel();
  CPdfPage pdf;
  const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
  pdf.BeginPdf(PdfHeader::kTime, m_nLanguage, now);
  // A failure here is logged and shown but does not end the export; the body is still drawn.
  if (!ExportPdfBasicInfo(pdf)) {
    LogLine(logging::kError, L"%s: 导出基本信息失败", "CReportLayer::DoReport");
    ShowError(m_hOwnerWnd, L"导出基本信息失败", L"Error");
  }
  const bool ok = ReportPdf(pdf);
  // EndPdf stands before the && so that it runs even when the body failed. Its second argument
  // tells it that the export was stopped or lost a record.
  const bool saved = pdf.EndPdf(ok, Stopped() || m_gone.Gone(), m_hOwnerWnd) && ok;
  ReportRecordsGone();
  return saved;
}

void CReportLayer::ReportRecordsGone() const
{
  // Needs m_test for the path of the data file, so it may be called only after Prepare.
  m_gone.Show(m_hOwnerWnd, m_nLanguage, "CReportLayer", m_test->path);
}

}  // namespace reports
