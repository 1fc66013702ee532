// CReportFormation: the formation report, the one-page record of a cell's formation test that
// travels with the battery: who and what was tested, when, with which steps, on which device and
// channel, the first charge and discharge capacities with their efficiency, and two chart
// pictures (time against voltage and current, capacity against voltage). Written as a workbook
// of one sheet "化成报表" or as a PDF form; the text format is refused (false, no file).
//
// The fields come from the test's channel information (a CDataChlInfo over the access's data
// cache) and its statistics (the first charge and discharge capacities), read once, by Prepare
// on the window thread or else by DoReport; nothing else of the test is read. The charts come
// from an IChartPictureSource that draws the two curve groups off-screen on the export thread,
// to the end even when a stop comes meanwhile; the user's curve window is not touched.
//
// Workbook: the sheet is written straight into the workbook model: the cells of the text block
// (B2 and D2 in text format, so a batch "0012" stays "0012"), the formats in their fixed order,
// the two 380 x 380 pictures anchored at A11 and C11 (the second one pixel to the right) and the
// operator row A33:D33 last. The formation workbook never continues into a second file.
//
// Ownership: the access and the picture source are the caller's and must outlive the export.
// Threads: the report export thread (see CReportBase). A stop (m_bStop) does not cut the form
// short, but the form is not saved (no file under the output name) and the result is false; a
// picture that could not be drawn leaves the form saved without it, and the result false.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "program/reports/chart_picture.h"
#include "program/reports/report_base.h"
#include "program/settings/curve_group.h"
#include "toolkit/workbook/excel_export.h"

class CDataChlInfo;
class CGridDataAccess;

namespace reports {

class CPdfPage;

// The sheet (in both languages) and the chart pictures' side in pixels.
inline constexpr wchar_t kFormationSheetName[] = L"化成报表";
inline constexpr int kFormationPictureSide = 380;

// A label and its value.
struct FormationField {
  std::wstring label;
  std::wstring value;
};

// The formation fields of one test in one language.
struct FormationFields {
  std::wstring title;      // empty in English
  FormationField battery;  // the value is always empty
  FormationField batch;
  FormationField start;
  FormationField end;
  std::wstring stepsLabel;
  std::vector<std::wstring> steps;  // "%d." + type name + " ", in stored order
  FormationField device;
  FormationField channel;
  FormationField charge;
  FormationField discharge;
  FormationField resistance;
  FormationField efficiency;
  std::wstring chartTitles[2];
  FormationField operatorLine;

  // The step texts joined into one value.
  std::wstring StepList() const;
};

// What the fields are made of, read from the test.
struct FormationSource {
  std::wstring batch;  // the batch text, else the first non-empty barcode text
  std::wstring start;
  std::wstring end;
  std::wstring creator;  // empty: the operator shows "***"
  uint32_t device = 0;
  uint8_t unit = 0;
  uint8_t channel = 0;
  std::vector<std::pair<int, uint32_t>> steps;  // (step number, step type)
  double chargeMah = 0;
  double dischargeMah = 0;
};

// The source of a loaded channel information, with the first capacities (record units, mA·s)
// divided by scale x 3600.
FormationSource FormationSourceOf(const CDataChlInfo& channel, double chargeCapacity,
                                  double dischargeCapacity, double scale);
FormationFields MakeFormationFields(const FormationSource& source, int language);

// "%d." + the type's name in the program's language (its number for a type outside the name
// table) + " ".
std::wstring FormationStepText(int number, uint32_t type);
// A capacity in mAh with six significant digits, then "mAh".
std::wstring FormationCapacityText(double mah);
// discharge / charge x 100 as "%.1f%%"; empty when charge is 0.
std::wstring FormationEfficiencyText(double chargeMah, double dischargeMah);
// The height in points of rows 4 and 5 for n steps: ((n div 9) + 2) div 2 x 16.
double FormationStepRowHeight(size_t steps);
// The two charts: time against voltage (red, Y2) and current (blue, Y3); then capacity against
// voltage, made from the first in place (its Y3 list keeps the blue entry, its type 0).
CurveGroup FormationTimeChart();
CurveGroup FormationCapacityChart(CurveGroup timeChart);

class CReportFormation : public CReportBase {
public:
  // The workbook writer of the form: the base writer unchanged.
  class CFormationExcel : public NS_ZEQ::CExcelExport {};

  CReportFormation();
  ~CReportFormation() override;

  // Reads what the form shows of the test (call on the thread that owns the access before the
  // export thread starts; without it DoReport reads it itself).
  void Prepare(CGridDataAccess& access);
  // The export over a test's grid data access. `second` and `pane` are not used; the pictures
  // come from m_pPictures. False without access or picture source, for the text format or an
  // unknown one, without channel information, when a picture or the output fails, or on a stop.
  bool DoReport(CGridDataAccess* access, void* second, void* pane) override;

  IChartPictureSource* m_pPictures = nullptr;  // not owned
  std::time_t m_tExportTime = 0;               // the PDF's header time (0: now)

private:
  bool Gather(FormationFields& fields);
  bool Pictures(ChartPicture (&pictures)[2]);
  bool ReportExcel();
  bool ReportPdf(CPdfPage& pdf);
  void WriteSheet(CFormationExcel& excel, const FormationFields& fields);
  bool PlacePictures(NS_ZEQ::CWorksheet& sheet, ChartPicture (&pictures)[2]);
  void WriteOperatorRow(CFormationExcel& excel, const FormationFields& fields);
  void DrawFields(CPdfPage& pdf, const FormationFields& fields, float& y0, int& n);
  static void KeepOnPage(CPdfPage& pdf, float& y0, int& n);
  bool DrawCharts(CPdfPage& pdf, ChartPicture (&pictures)[2], float& y0, int& n);

  CGridDataAccess* m_pDataAccess = nullptr;
  std::wstring m_strHeading;
  std::optional<FormationSource> m_source;  // set by Prepare: null when the test has no
  bool m_bPrepared = false;                 // channel information
};

}  // namespace reports
