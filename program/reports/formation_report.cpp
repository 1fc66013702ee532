/*
 * Builds the formation report of one channel as a workbook or a PDF form: a block of labelled
 * texts, two charts and an operator line. DoReport picks the form, and both forms follow the same
 * path: Gather turns the prepared source into finished texts, Pictures draws the charts, and the
 * form's own methods place them. Prepare must have filled m_source before the texts are made;
 * Gather calls it when nobody has. A chart that fails makes the result false, but the rest of the
 * form is still written. Progress and the stop request are shared by both forms.
 */
#include "program/reports/formation_report.h"

#include "program/reports/report_output.h"

#include <cstdio>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/grid/cell_format.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/pdf_page.h"
#include "program/reports/report_output.h"
#include "program/reports/report_rows.h"
#include "program/reports/report_texts.h"
#include "toolkit/workbook/png_size.h"

namespace reports {
namespace formation_internal {

constexpr int kFormStepTypeNames = 24;  // step types 0..23 have a name
constexpr double kFormSecondsPerHour = 3600;

// Windows colour values of the charts and the sheet's fills.
constexpr uint32_t kFormRed = 255;
// Windows colour values hold red in the lowest byte and blue in the third: 255 * 65536 = 16711680
// is pure blue, while plain 255 is pure red.
constexpr uint32_t kFormBlue = 16711680;
constexpr uint32_t kFormLightGreen = 13434828;      // (204, 255, 204)
constexpr uint32_t kFormLightTurquoise = 16777164;  // (204, 255, 255)
constexpr uint32_t kFormLightYellow = 10092543;     // (255, 255, 153)

// Column types of the charts.
constexpr int32_t kFormTimeType = 1;
constexpr int32_t kFormCurrentType = 2;
constexpr int32_t kFormVoltageType = 3;
constexpr int32_t kFormCapacityType = 5;
// Slots in a chart group's yTypes and items, counted from 0; a curve needs its type and its item
// in the same slot.
constexpr int kFormY2 = 1;
constexpr int kFormY3 = 2;

// The sheet: columns A..D, rows of the text block, the picture ranges and the operator row.
constexpr uint32_t kFormColA = 1, kFormColB = 2, kFormColC = 3, kFormColD = 4;
constexpr uint32_t kFormTitleRow = 1, kFormStepRow = 4, kFormChartTitleRow = 9;
// The frame covers rows 10 to 30 and the picture is anchored one row below its top edge. The
// operator row at 33 lies clear of it.
constexpr uint32_t kFormPictureTop = 10, kFormPictureAnchorRow = 11, kFormPictureBottom = 30;
constexpr uint32_t kFormOperatorRow = 33;
constexpr double kFormNarrowWidth = 14, kFormWideWidth = 34;
constexpr double kFormTitleHeight = 32;
constexpr double kFormTitleFontSize = 12, kFormBodyFontSize = 10;
constexpr uint32_t kFormSecondPictureNudgePx = 1;  // 0.75 pt
constexpr uint8_t kFormLeft = 1, kFormCentre = 2;
constexpr uint8_t kFormThin = 1;     // libxlsxwriter's thin border
constexpr uint8_t kFormOutline = 1;  // a border around the range
constexpr uint32_t kFormAutomatic = 0;

// The PDF form.
constexpr float kFormPdfTitleSize = 14;
constexpr float kFormPdfBodySize = 10;
constexpr float kFormPdfBodyDrop = 10;  // the body starts this far below the block and page top

// The language tables below fill this by position. All members have the same type, so a changed
// order would swap labels without an error from the compiler.
struct FormLabels {
  const wchar_t* title;
  const wchar_t* battery;
  const wchar_t* batch;
  const wchar_t* start;
  const wchar_t* end;
  const wchar_t* steps;
  const wchar_t* device;
  const wchar_t* channel;
  const wchar_t* charge;
  const wchar_t* discharge;
  const wchar_t* resistance;
  const wchar_t* efficiency;
  const wchar_t* chart1;
  const wchar_t* chart2;
  const wchar_t* operatorLabel;
};
constexpr FormLabels kFormLabelsZh = {L"化成报表",           L"电池编号:",     L"电池批号:",
                                      L"化成开始时间:",      L"化成结束时间:", L"化成工步:",
                                      L"化成设备编号:",      L"通道号:",       L"首次充电容量:",
                                      L"首次放电容量:",      L"交流内阻:",     L"充放电效率:",
                                      L"时间-电压-电流曲线", L"容量-电压曲线", L"操作员: "};
// The empty title is deliberate data: the sheet writer skips empty texts, so the English sheet has
// no text in its title row.
constexpr FormLabels kFormLabelsEn = {L"",
                                      L"Battery Barcode:",
                                      L"P/N",
                                      L"Formation Start Time:",
                                      L"Formation End Time:",
                                      L"Formation Step:",
                                      L"Formation Device Number:",
                                      L"DevID_UnitID_ChlID:",
                                      L"First Charging Capacity:",
                                      L"First DCharging Capacity:",
                                      L"AC Internal Resistance:",
                                      L"Chg/DChg Efficiency:",
                                      L"Time-Volt-Cur Curve",
                                      L"Cap-Volt Curve",
                                      L"Operator: "};

std::wstring FormPrinted(const wchar_t* format, auto... values)
{
  wchar_t text[64];
  const int n = std::swprintf(text, 64, format, values...);
  // swprintf returns a negative number when the text does not fit into 64 characters, and the
  // result is then empty instead of cut off.
  return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

void FormLogLine(int level, const wchar_t* format, const char* where)
{
  // The format still contains %s when it is converted to GBK; `where` is passed on separately to
  // fill it.
  CLogFile::GetInstance().WriteLog(level, kLogLineCode, platform::WideToGbk(format).c_str(), where);
}

NS_ZEQ::CCellRange FormCells(uint32_t firstCol, uint32_t firstRow, uint32_t lastCol,
                             uint32_t lastRow)
{
  // Callers name the column first, but the range is stored with its rows first; this is the one
  // place where the order changes.
  return {firstRow, lastRow, firstCol, lastCol};
}

}  // namespace formation_internal

using namespace formation_internal;

// --- Fields -------------------------------------------------------------------------------------

std::wstring FormationFields::StepList() const
{
  std::wstring list;
  // No separator is added here because each step text already ends with a space.
  for (const std::wstring& s : steps)
    list += s;
  return list;
}

std::wstring FormationStepText(int number, uint32_t type)
{
  // Types from 24 upwards have no name and appear as their number: step 3 of type 30 reads "3.30
  // ".
  const std::wstring name =
      type < kFormStepTypeNames ? GetStepTypeName(type) : std::to_wstring(type);
  return std::to_wstring(number) + L"." + name + L" ";
}

// A value that rounds to zero reads without a sign: a discharge of noise a hair below 0 drew
// nothing.
std::wstring FormationCapacityText(double mah)
{
  std::wstring text = SixDigitText(mah);
  UnsignZero(text);
  // The unit is added last, since UnsignZero has to see the bare number.
  return text + L"mAh";
}

std::wstring FormationEfficiencyText(double chargeMah, double dischargeMah)
{
  // Without a charge there is no ratio, and the empty text leaves the value blank. Otherwise a
  // charge of 200 and a discharge of 180 give "90.0%".
  if (chargeMah == 0)
    return std::wstring();
  std::wstring text = FormPrinted(L"%.1f", dischargeMah / chargeMah * 100.0);
  UnsignZero(text);
  return text + L"%";
}

double FormationStepRowHeight(size_t steps)
{
  // Whole-number division throughout, for each of the two rows the list spans. Up to 17 steps give
  // (1 + 2) / 2 * 16 = 16, 18 steps give (2 + 2) / 2 * 16 = 32, and 36 steps give 48.
  return static_cast<double>((steps / 9 + 2) / 2 * 16);
}

CurveGroup FormationTimeChart()
{
  CurveGroup chart;
  chart.xType = kFormTimeType;
  // Voltage is the red curve in slot 1 and current the blue one in slot 2, both over time.
  chart.yTypes[kFormY2] = kFormVoltageType;
  chart.yTypes[kFormY3] = kFormCurrentType;
  chart.items[kFormY2].push_back(CurveGroupItem{kFormRed, 1, L"", -1});
  chart.items[kFormY3].push_back(CurveGroupItem{kFormBlue, 1, L"", -1});
  return chart;
}

// Takes the time chart by value and changes the copy, so the caller's group stays as it was and
// settings not touched here carry over.
CurveGroup FormationCapacityChart(CurveGroup chart)
{
  chart.xType = kFormCapacityType;
  chart.yTypes[0] = 0;
  chart.yTypes[kFormY2] = kFormVoltageType;
  chart.yTypes[kFormY3] = 0;
  chart.yTypes[3] = 0;
  // The copied group already holds the red voltage item; without the clear, the slot would hold
  // two.
  chart.items[kFormY2].clear();
  chart.items[kFormY2].push_back(CurveGroupItem{kFormRed, 1, L"", -1});
  return chart;
}

FormationSource FormationSourceOf(const CDataChlInfo& channel, double chargeCapacity,
                                  double dischargeCapacity, double scale)
{
  FormationSource s;
  // The batch text wins, and the barcode stands in only when it is empty.
  std::string batch = channel.GetBatchText();
  if (batch.empty())
    batch = channel.GetBarcodeText();
  s.batch = platform::GbkToWide(batch);
  s.start = platform::GbkToWide(channel.GetStartTimeText());
  s.end = platform::GbkToWide(channel.GetEndTimeText());
  s.creator = platform::GbkToWide(channel.GetCreatorText());
  s.device = channel.DeviceNumber();
  s.unit = channel.UnitNumber();
  s.channel = channel.ChannelNumber();
  for (const VYK90::StepS& step : channel.StepProgram().steps)
    s.steps.emplace_back(static_cast<int>(step.stepNo), static_cast<uint32_t>(step.stepType));
  // A scale of 0 counts as 1, which avoids a division by zero. The 3600 turns seconds into hours:
  // a raw capacity of 72,000,000 at scale 10 is divided by 36,000 and gives 2000 mAh.
  const double divisor = (scale == 0 ? 1 : scale) * kFormSecondsPerHour;
  s.chargeMah = chargeCapacity / divisor;
  s.dischargeMah = dischargeCapacity / divisor;
  return s;
}

FormationFields MakeFormationFields(const FormationSource& source, int language)
{
  // Any language other than Chinese takes the English labels.
  const FormLabels& l = language == kLanguageChinese ? kFormLabelsZh : kFormLabelsEn;
  FormationFields f;
  f.title = l.title;
  f.battery = {l.battery, L""};
  f.batch = {l.batch, source.batch};
  f.start = {l.start, source.start};
  f.end = {l.end, source.end};
  f.stepsLabel = l.steps;
  for (const auto& [number, type] : source.steps)
    f.steps.push_back(FormationStepText(number, type));
  f.device = {l.device, FormPrinted(L"#%08X", source.device)};
  // Device 18, unit 1 and channel 3 give "#00000012_01_03": the device in hexadecimal, the other
  // two in decimal. The casts are there because %02d expects an int.
  f.channel = {l.channel, FormPrinted(L"#%08X_%02d_%02d", source.device, int(source.unit),
                                      int(source.channel))};
  f.charge = {l.charge, FormationCapacityText(source.chargeMah)};
  f.discharge = {l.discharge, FormationCapacityText(source.dischargeMah)};
  // A fixed text: the source has no resistance value to fill in.
  f.resistance = {l.resistance, L"0.0"};
  f.efficiency = {l.efficiency, FormationEfficiencyText(source.chargeMah, source.dischargeMah)};
  f.chartTitles[0] = l.chart1;
  f.chartTitles[1] = l.chart2;
  f.operatorLine = {l.operatorLabel, source.creator.empty() ? L"***" : source.creator};
  return f;
}

// --- The export ---------------------------------------------------------------------------------

CReportFormation::CReportFormation()
{
  FormLogLine(logging::kTrace, L"%s", "CReportFormation::CReportFormation");
}

CReportFormation::~CReportFormation() = default;

// Reads everything the texts need into m_source, so that they can be made later without asking the
// cache again. Each early return leaves m_source empty, which Gather reports as false.
void CReportFormation::Prepare(CGridDataAccess& access)
{
  // Set before the checks, so a preparation that found no data also counts as done and Gather does
  // not try again.
  m_bPrepared = true;
  m_source.reset();
  CDataCache* cache = access.Cache();
  CDataStatistics* statistics = access.Statistics();
  if (!cache || !statistics)
    return;
  CDataChlInfo channel(cache);
  channel.Initialize();
  if (!channel.IsLoaded())
    return;
  double charge = 0;
  double discharge = 0;
  statistics->GetFirstChargeDischargeValues(&charge, &discharge);
  m_source = FormationSourceOf(channel, charge, discharge, statistics->GetValueScale());
}

bool CReportFormation::Gather(FormationFields& fields)
{
  // The fallback uses m_pDataAccess, which DoReport sets before either form gets here.
  if (!m_bPrepared)
    Prepare(*m_pDataAccess);
  if (!m_source)
    return false;
  fields = MakeFormationFields(*m_source, m_nLanguage);
  return true;
}

// Both charts, drawn to the end even when a stop comes meanwhile: a stopped export still leaves
// a complete form. False when a picture could not be drawn.
bool CReportFormation::Pictures(ChartPicture (&pictures)[2])
{
  // Passed in place of the report's own stop request; it stays false, so drawing is not cut short.
  const std::atomic<bool> drawToTheEnd{false};
  const CurveGroup time = FormationTimeChart();
  const CurveGroup groups[2] = {time, FormationCapacityChart(time)};
  bool ok = true;
  for (int k = 0; k < 2; ++k) {
    if (!m_pPictures->DrawPrintedGroup(groups[k], kFormationPictureSide, kFormationPictureSide,
                                       drawToTheEnd, pictures[k])) {
      FormLogLine(logging::kError, L"%s: 曲线图绘制失败", "CReportFormation::Pictures");
      // Drops whatever was drawn so far. The placing code then finds no image and reports the
      // failure too, while the other chart is still drawn.
      pictures[k] = ChartPicture();
      ok = false;
    }
  }
  return ok;
}

// Needs the data access and the picture drawer, and returns false at once without them. A format
// other than workbook or PDF also gives false, with nothing written.
bool CReportFormation::DoReport(CGridDataAccess* access, void* /*second*/, void* /*pane*/)
{
  if (!access || !m_pPictures)
    return false;
  m_pDataAccess = access;
  m_Progress.m_pCtrl = m_pProgressWnd;
  switch (m_nFormat) {
    case kFormatWorkbook: return ReportExcel();
    case kFormatPdf: {
      CPdfPage pdf;
      // An export time of 0 means none was set, and the current time is used.
      const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
      bool ok = pdf.BeginPdf(PdfHeader::kTime, m_nLanguage, now);
      m_strHeading = m_strFileName;
      if (!pdf.ExportPdfBasicInfo(m_strFolder, m_strFileName, m_strHeading, BasicInfoOf(*access),
                                  m_nLanguage, PdfDeviceId::kHashLower))
        ShowError(m_hOwnerWnd,
                  m_nLanguage == kLanguageChinese ? L"导出基本信息失败" : L"Report Failed!",
                  L"Error");
      // ReportPdf stands on the left of the && so that the body is drawn even when the beginning
      // failed.
      ok = ReportPdf(pdf) && ok;
      // A picture that could not be drawn leaves a form worth keeping; a stop does not.
      return pdf.EndPdf(!Stopped(), Stopped(), m_hOwnerWnd) && ok;
    }
    default: return false;
  }
}

// --- Workbook -----------------------------------------------------------------------------------

bool CReportFormation::ReportExcel()
{
  FormationFields fields;
  if (!Gather(fields))
    return false;
  // Five steps are announced and five Step calls follow on the full path. Adding or removing one
  // means changing this number, here and in ReportPdf.
  m_Progress.m_nTotal += 5;
  CFormationExcel excel;
  excel.m_nLanguage = m_nLanguage;
  excel.m_pPrompt = m_hOwnerWnd;
  if (!excel.CreateOneBlankBook(kFormationSheetName)) {
    const bool zh = m_nLanguage == kLanguageChinese;
    ShowError(m_hOwnerWnd, zh ? L"创建excel工作薄失败" : L"Create book error",
              zh ? L"错误" : L"error");
    FormLogLine(logging::kError, L"%s: 创建工作薄失败", "CReportFormation::ReportExcel");
    return false;
  }
  // A reference, not a copy: after the lines below, m_strFolder itself holds the full file path.
  std::wstring& path = m_strFolder;
  if (!path.empty() && path.back() != L'/' && path.back() != L'\\')
    path += L'/';
  path += m_strFileName;
  if (!CheckOutputFolder(path, m_hOwnerWnd, m_nLanguage, "CReportFormation::ReportExcel")) {
    // The book has been created by now, so this early return closes it just as the normal end
    // does.
    excel.CloseBook();
    return false;
  }
  m_Progress.Step();
  m_Progress.Step();

  NS_ZEQ::CWorksheet& sheet = *excel.GetActiveSheet();
  WriteSheet(excel, fields);
  m_Progress.Step();
  ChartPicture pictures[2];
  bool ok = Pictures(pictures);
  // PlacePictures is called first, so one failed chart does not keep the other off the sheet.
  ok = PlacePictures(sheet, pictures) && ok;
  m_Progress.Step();
  WriteOperatorRow(excel, fields);
  // A stop request skips the saving altogether. A failed chart does not: the workbook is saved and
  // only the result is false.
  if (Stopped() || !SaveReportWorkbook(excel, path, "CReportFormation::ReportExcel")) {
    FormLogLine(logging::kError, L"%s: 保存工作薄失败", "CReportFormation::ReportExcel");
    ok = false;
  }
  m_Progress.Step();
  excel.CloseBook();
  // Asked again because a stop may arrive during the save; the result is then false although the
  // file was written.
  return ok && !Stopped();
}

namespace formation_internal {

// The text block's cells, B2 and D2 in text format first.
void WriteFormationBlock(NS_ZEQ::CWorksheet& s, const FormationFields& f)
{
  // "@" is Excel's text format; it keeps a code made only of digits from being shown as a number.
  s.SetNumberFormat(FormCells(kFormColB, 2, kFormColB, 2), "@");
  s.SetNumberFormat(FormCells(kFormColD, 2, kFormColD, 2), "@");
  auto put = [&s](uint32_t row, uint32_t col, const std::wstring& text) {
    // Empty texts write nothing, so the English title and the blank battery value leave their
    // cells without content.
    if (!text.empty())
      s.SetCellText(row, col, platform::WideToGbk(text));
  };
  auto pair = [&put](uint32_t row, uint32_t col, const FormationField& field) {
    put(row, col, field.label);
    put(row, col + 1, field.value);
  };
  put(kFormTitleRow, kFormColA, f.title);
  pair(2, kFormColA, f.battery);
  pair(2, kFormColC, f.batch);
  pair(3, kFormColA, f.start);
  pair(3, kFormColC, f.end);
  // The label goes to A4 and the list to B4, the top left cells of the ranges merged later; a
  // merged range shows only that cell's text.
  pair(kFormStepRow, kFormColA, {f.stepsLabel, f.StepList()});
  pair(6, kFormColA, f.device);
  pair(6, kFormColC, f.channel);
  pair(7, kFormColA, f.charge);
  pair(7, kFormColC, f.discharge);
  pair(8, kFormColA, f.resistance);
  pair(8, kFormColC, f.efficiency);
  put(kFormChartTitleRow, kFormColA, f.chartTitles[0]);
  put(kFormChartTitleRow, kFormColC, f.chartTitles[1]);
}

// The sheet's formats. A font change sets the whole font: a bold label cell gets its size and
// weight at once.
struct FormationSheetFormats {
  NS_ZEQ::CWorksheet& s;

  void Border(const NS_ZEQ::CCellRange& r)
  {
    s.SetBorders(r, kFormThin, kFormOutline, kFormAutomatic);
  }
  void Font(const NS_ZEQ::CCellRange& r, bool bold)
  {
    s.SetFont(r, 0, "", kFormBodyFontSize, bold, false);
  }
  // A label and its value with their fill, the label bold; `left`: left-aligned.
  void Field(uint32_t col, uint32_t row, uint32_t fill, bool left)
  {
    const NS_ZEQ::CCellRange r = FormCells(col, row, col + 1, row);
    Border(r);
    s.SetFill(r, NS_ZEQ::RgbFromColorRef(fill));
    if (left)
      s.SetAlignment(r, kFormLeft, 0);
    // The plain font for both cells has to come first. In the other order it would take the bold
    // weight off the label again.
    Font(r, false);
    Font(FormCells(col, row, col, row), true);
  }

  // Column widths, the title row and rows 2 and 3.
  void Head()
  {
    s.SetColumnWidth(kFormColA, kFormNarrowWidth);
    s.SetColumnWidth(kFormColB, kFormWideWidth);
    s.SetColumnWidth(kFormColC, kFormNarrowWidth);
    s.SetColumnWidth(kFormColD, kFormWideWidth);
    s.SetRowHeight(kFormTitleRow, kFormTitleHeight);
    const NS_ZEQ::CCellRange title = FormCells(kFormColA, 1, kFormColD, 1);
    s.Merge(title);
    s.SetAlignment(title, kFormCentre, 0);
    s.SetFont(title, 0, "", kFormTitleFontSize, true, false);
    Field(kFormColA, 2, kFormLightGreen, false);
    Field(kFormColC, 2, kFormLightTurquoise, false);
    Field(kFormColA, 3, kFormLightTurquoise, false);
    Field(kFormColC, 3, kFormLightGreen, false);
  }

  // Rows 4 and 5: the steps label and the wrapped list, as high as the list needs.
  void Steps(size_t steps)
  {
    const double h = FormationStepRowHeight(steps);
    const NS_ZEQ::CCellRange label =
        FormCells(kFormColA, kFormStepRow, kFormColA, kFormStepRow + 1);
    const NS_ZEQ::CCellRange list = FormCells(kFormColB, kFormStepRow, kFormColD, kFormStepRow + 1);
    s.SetRowHeight(kFormStepRow, h);
    s.SetRowHeight(kFormStepRow + 1, h);
    s.SetFill(label, NS_ZEQ::RgbFromColorRef(kFormLightYellow));
    s.Merge(label);
    Font(label, true);
    NS_ZEQ::CCellStyle wrap;  // the list's first format: nothing but wrapped text
    wrap.wrap = true;
    // Replaces the complete style, so it must come before the fill, the font and the border of
    // these cells, which it would otherwise wipe out.
    s.SetWholeStyle(list, wrap);
    s.Merge(list);
    s.SetFill(list, NS_ZEQ::RgbFromColorRef(kFormLightYellow));
    Font(list, false);
    Font(FormCells(kFormColC, kFormStepRow, kFormColC, kFormStepRow), true);
    // One outline around label and list together, set last so that the style change above cannot
    // remove it.
    Border(FormCells(kFormColA, kFormStepRow, kFormColD, kFormStepRow + 1));
  }

  // Rows 6 to 8, the chart titles and the picture frames.
  void Body()
  {
    Field(kFormColA, 6, kFormLightGreen, true);
    Field(kFormColC, 6, kFormLightTurquoise, true);
    Field(kFormColA, 7, kFormLightTurquoise, false);
    Field(kFormColC, 7, kFormLightGreen, false);
    Field(kFormColA, 8, kFormLightGreen, true);
    Field(kFormColC, 8, kFormLightTurquoise, true);
    // The chart titles were written to A9 and C9, so merging each with the column to its right
    // keeps them visible.
    for (const auto& [col, fill] :
         {std::pair{kFormColA, kFormLightTurquoise}, std::pair{kFormColC, kFormLightGreen}}) {
      const NS_ZEQ::CCellRange r = FormCells(col, kFormChartTitleRow, col + 1, kFormChartTitleRow);
      Border(r);
      s.Merge(r);
      s.SetFill(r, NS_ZEQ::RgbFromColorRef(fill));
      Font(r, false);
      Font(FormCells(col, kFormChartTitleRow, col, kFormChartTitleRow), true);
    }
    for (uint32_t col : {kFormColA, kFormColC}) {
      const NS_ZEQ::CCellRange r = FormCells(col, kFormPictureTop, col + 1, kFormPictureBottom);
      Border(r);
      s.Merge(r);
      s.SetAlignment(r, kFormCentre, 0);
    }
  }
};

}  // namespace formation_internal

// The text block's cells, then the formats in their order.
void CReportFormation::WriteSheet(CFormationExcel& excel, const FormationFields& f)
{
  NS_ZEQ::CWorksheet& sheet = *excel.GetActiveSheet();
  WriteFormationBlock(sheet, f);
  FormationSheetFormats formats{sheet};
  formats.Head();
  formats.Steps(f.steps.size());
  formats.Body();
}

// The pictures at A11 and C11, the second one pixel further right. False when one is missing or
// not a PNG image.
bool CReportFormation::PlacePictures(NS_ZEQ::CWorksheet& sheet, ChartPicture (&pictures)[2])
{
  bool ok = true;
  const uint32_t cols[2] = {kFormColA, kFormColC};
  for (int k = 0; k < 2; ++k) {
    NS_ZEQ::CSheetPicture picture;
    // The image bytes are moved out, so the pictures cannot be used again after this call. A
    // missing or unreadable image skips only its own place.
    if (!NS_ZEQ::MakeSheetPicture(std::move(pictures[k].png), picture)) {
      ok = false;
      continue;
    }
    const uint32_t shape = sheet.AddPicture(std::move(picture), kFormPictureAnchorRow, cols[k]);
    if (k == 1)
      sheet.Object(shape)->xOffsetPx = kFormSecondPictureNudgePx;
  }
  return ok;
}

// Runs after the pictures are placed and formats its own row. Texts go in through SetCell as
// UTF-8, unlike the text block, which hands GBK to SetCellText; the conversion has to match the
// call.
void CReportFormation::WriteOperatorRow(CFormationExcel& excel, const FormationFields& f)
{
  NS_ZEQ::CWorksheet& s = *excel.GetActiveSheet();
  s.SetCell(kFormOperatorRow, kFormColA,
            {NS_ZEQ::CCell::kString, 0, 0, platform::WideToUtf8(f.operatorLine.label)});
  s.SetCell(kFormOperatorRow, kFormColB,
            {NS_ZEQ::CCell::kString, 0, 0, platform::WideToUtf8(f.operatorLine.value)});
  const NS_ZEQ::CCellRange row =
      FormCells(kFormColA, kFormOperatorRow, kFormColD, kFormOperatorRow);
  s.SetFont(row, 0, "", kFormBodyFontSize, false, false);
  // Bold for the label alone, after the plain font of the whole row, which would otherwise undo
  // it.
  s.SetFont(FormCells(kFormColA, kFormOperatorRow, kFormColA, kFormOperatorRow), 0, "",
            kFormBodyFontSize, true, false);
  s.SetFill(row, NS_ZEQ::RgbFromColorRef(kFormLightYellow));
  s.SetBorders(row, kFormThin, kFormOutline, kFormAutomatic);
}

// --- PDF ----------------------------------------------------------------------------------------

bool CReportFormation::ReportPdf(CPdfPage& pdf)
{
  FormationFields fields;
  if (!Gather(fields))
    return false;
  m_Progress.m_nTotal += 5;
  m_Progress.Step();
  m_Progress.Step();
  // Heights on a PDF page grow upwards, so going down means subtracting. The body starts below the
  // lines the information block has used, and line n lies n line heights below y0.
  float y0 = pdf.m_fLeftRowY - CPdfPage::kLineHeight * static_cast<float>(pdf.m_nPdfLine) -
             kFormPdfBodyDrop;
  int n = 0;
  DrawFields(pdf, fields, y0, n);
  m_Progress.Step();
  m_Progress.Step();
  ChartPicture pictures[2];
  bool ok = Pictures(pictures);
  ok = DrawCharts(pdf, pictures, y0, n) && ok;
  // Leaves one line free between the last chart and the operator line.
  ++n;
  KeepOnPage(pdf, y0, n);
  // Set before TextWidth, since the centring depends on the width at this size, and after the page
  // check, so that it applies to the page the line lands on.
  pdf.SetFontSize(kFormPdfBodySize);
  const std::wstring line = fields.operatorLine.label + fields.operatorLine.value;
  pdf.TextOut((pdf.m_fPageWidth - pdf.TextWidth(line)) * 0.5f,
              y0 - CPdfPage::kLineHeight * static_cast<float>(n), line);
  m_Progress.Step();
  return ok && !Stopped();
}

// The title, the fields in two columns and the step list beside its label, from line 0 at y0;
// n is the next free line afterwards. A line that would fall below the page's bottom margin (a
// long step program) starts a new framed page, and y0 and n go on from its top.
void CReportFormation::DrawFields(CPdfPage& pdf, const FormationFields& f, float& y0, int& n)
{
  const float x0 = CPdfPage::kBodyX;
  const float right = pdf.m_fPageWidth * 0.5f;
  const float lh = CPdfPage::kLineHeight;
  // Reads y0 at each call, so positions follow at once when a page change moves it.
  auto at = [&](int line) { return y0 - lh * static_cast<float>(line); };
  // Takes the line by reference: a page change sets the caller's counter back to 0 as well, and
  // later lines go on from there.
  auto text = [&](float x, int& line, const std::wstring& t) {
    KeepOnPage(pdf, y0, line);
    pdf.SetFontSize(kFormPdfBodySize);
    pdf.TextOut(x, at(line), t);
  };
  // The left text may start a new page. The right one then reads the same updated line, so both
  // halves stay side by side.
  auto pair = [&](int& line, const FormationField& left, const FormationField& second) {
    text(x0, line, left.label + left.value);
    text(right, line, second.label + second.value);
  };
  pdf.SetFontSize(kFormPdfTitleSize);
  pdf.TextOut((pdf.m_fPageWidth - pdf.TextWidth(f.title)) * 0.5f, y0, f.title);
  n = 1;
  pair(n, f.battery, f.batch);
  ++n;
  pair(n, f.start, f.end);
  ++n;
  text(x0, n, f.stepsLabel);

  // Whole step texts fill the lines beside the label greedily.
  pdf.SetFontSize(kFormPdfBodySize);
  const float xs = x0 + pdf.TextWidth(f.stepsLabel);
  // The width left from the end of the label to the right margin; the list wraps within it.
  const float room = pdf.m_fPageWidth - (CPdfPage::kHeaderOffset + CPdfPage::kMargin) - xs;
  std::wstring t;
  std::wstring fitting;
  for (const std::wstring& s : f.steps) {
    t += s;
    // `t` holds the line with the new step, `fitting` the line before it. With room for 100 and
    // steps 40 wide, the third step makes 120: the first two are drawn and the third starts the
    // next line.
    if (pdf.TextWidth(t) > room) {
      text(xs, n, fitting);
      ++n;
      t = s;
    }
    fitting = t;
  }
  // The loop draws a line only when the next step overflows it, so the last line is still waiting
  // here. With no steps there is none, and the label keeps its line to itself.
  if (!t.empty())
    text(xs, n, fitting);
  ++n;

  pair(n, f.device, f.channel);
  ++n;
  pair(n, f.charge, f.discharge);
  ++n;
  pair(n, f.resistance, f.efficiency);
  ++n;
  text(x0, n, f.chartTitles[0]);
  text(right, n, f.chartTitles[1]);
  ++n;
}

// Starts a new framed page when line n below y0 would fall below the bottom margin; y0 and n
// then count from the new page's top.
void CReportFormation::KeepOnPage(CPdfPage& pdf, float& y0, int& n)
{
  // Counts the lines used by the information block together with those of the body. Line and top
  // must be reset as a pair, since each position is worked out from both.
  if (pdf.NewPdfPageIfFull(pdf.m_nPdfLine + n + 1)) {
    n = 0;
    y0 = pdf.m_fLeftRowY - kFormPdfBodyDrop;
  }
}

// Each chart a square across the page, (W - 100) / 20 lines high, on a new page when it does not
// fit. False when a picture is missing or cannot be loaded.
bool CReportFormation::DrawCharts(CPdfPage& pdf, ChartPicture (&pictures)[2], float& y0, int& n)
{
  const float x0 = CPdfPage::kBodyX;
  const float lh = CPdfPage::kLineHeight;
  const float side = pdf.m_fPageWidth - 2 * x0;
  const int lines = static_cast<int>(side / lh);
  bool ok = true;
  for (ChartPicture& picture : pictures) {
    // Asks for the whole height of the chart, not just one line, so that a picture is not split by
    // the page end.
    if (pdf.NewPdfPageIfFull(pdf.m_nPdfLine + lines + n + 1)) {
      n = 0;
      y0 = pdf.m_fLeftRowY - kFormPdfBodyDrop;
    }
    // The side is subtracted as well because the image is placed by its lower left corner, while
    // line n marks its top.
    if (!pdf.DrawPngImage(picture.png, x0, y0 - lh * static_cast<float>(n) - side, side, side)) {
      FormLogLine(logging::kError, L"%s: 曲线图载入失败", "CReportFormation::DrawCharts");
      ok = false;
    }
    // Advances after a failed image too, so the space stays empty and what follows keeps its
    // place.
    n += lines;
  }
  return ok;
}

}  // namespace reports
