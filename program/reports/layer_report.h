// CReportLayer: the layered report of one opened test: its information, one row per cycle
// (capacities and the discharge fading, with two charts), the statistics of every step and, with
// the detail switch, every record with its auxiliary voltages and temperatures. Forms: a workbook
// (with continuation workbooks) or a PDF document; there is no text form.
//
// Prepare (or else DoReport) takes a snapshot of the test (the shared step index and record
// region, GridRowSource); DoReport reads the records through a window of its own
// (ReportRecordReader), so memory stays flat however long the test; the workbook rows go to the
// block writer, which spools them.
//
// Workbook sheets: "Info", "Cycle_%08X_%d_%d", "Statis_%08X_%d_%d" and, with the detail switch,
// "Detail_...", and for a test with auxiliary channels "DetailVOl..." and "DetailTemp..." (device
// id, unit, channel). Time texts of the form "yyyy-m-d h:mm:ss" are written as date values; the
// formats of the detail sheets reach row 1,048,576 as column formats.
//
// Threads: made, filled and prepared on the window thread, DoReport runs on the report export
// thread (see CReportBase); the access, its cache and statistics must outlive DoReport. No lock. A
// stop (m_bStop) is honoured before every row: neither the workbook nor the PDF is saved (no file
// under the output name) and the result is false; one that comes once the file has taken its name
// finds the export whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/grid/row_reader.h"
#include "program/reports/contrast_report.h"
#include "program/reports/pdf_page.h"
#include "program/reports/report_base.h"
#include "program/reports/report_output.h"
#include "program/reports/workbook_continuation.h"
#include "program/settings/unit_scheme.h"

namespace reports {

class CLayerPdfLines;

// Colours (Windows colour values) and the border colour of the layered workbook.
inline constexpr uint32_t kLayerInfoHeadColour = 0xFFFFC8;
inline constexpr uint32_t kLayerColumnColour = 0xFFFFCC;
inline constexpr uint32_t kLayerBorderColour = 0xC4C4C4;
// The number format of the date values.
inline constexpr wchar_t kLayerDateFormat[] = L"yyyy-m-d h:mm:ss";

// Days since 1899-12-30 (the workbook's date value) of a local time given in microseconds since
// 1970, fraction of a second kept; false when the time has no local form.
bool LocalDateValue(uint64_t timeUs, double& value);

// Reads the records of a test's snapshot through a window of its own over the shared record
// region: one pread brings the record asked for and the ones after it (up to kWindowBytes), as
// the reports walk the records in order; a record served from the window is handed out only
// while the file still holds it (one look at the file's size), so a file cut during the export
// ends it at the first record cut away. The source must outlive the reader; the record handed
// out is valid until the next At. A reader belongs to one thread.
class ReportRecordReader {
public:
  static constexpr uint64_t kWindowBytes = 256 * 1024;

  explicit ReportRecordReader(const GridRowSource& source);
  // The record at a position; null when it cannot be read (past the region, or no longer in the
  // file).
  const CDataRecord* At(uint64_t position);

private:
  const GridRowSource& m_source;
  std::vector<uint8_t> m_window;  // records m_first .. m_first + m_held - 1
  uint64_t m_first = 0;
  uint64_t m_held = 0;
  VYK90::st_NEWDFDATA_9022 m_raw;
  std::vector<uint8_t> m_var;
  CDataRecord m_record;
};

// A record's row of the detail sheet: record number, step type name, 0 (jump), cycle + 1,
// step + 1, current, voltage, capacity, energy, test time and absolute time (a date value), each
// followed by a tab, appended to `row`. `scale` is the statistics' value scale.
void AppendLayerRecordRow(std::string& row, const CDataRecord& record, const std::string& stepName,
                          size_t cycle, uint64_t step, const CUnitScheme& units, double scale,
                          int recordKind);
// The 12 heads of the PDF's record table.
std::vector<std::wstring> LayerRecordHeads(int language, const CUnitScheme& units);
// The same record as the 12 texts of the PDF's record table (the absolute time as a text, the
// last text empty).
std::vector<std::wstring> LayerRecordTexts(const CDataRecord& record, const std::wstring& stepName,
                                           size_t cycle, uint64_t step, const CUnitScheme& units,
                                           double scale, int recordKind);

class CReportLayer : public CReportBase {
public:
  // Kinds of the sheet being written (m_nSheetKind).
  enum SheetKind : int {
    kSheetOther = -1,  // information, cycle and statistics sheets
    kSheetRecord = 1,
    kSheetAuxVolt = 2,
    kSheetAuxTemp = 3,
    kSheetCycle = -2,  // what a sheet's name tells (the cycle and statistics sheets)
    kSheetStatis = -3,
  };

  // The workbook writer: the head writers of the sheets, the charts of the cycle sheet and the
  // head of every further sheet (the continuation rule is the base's).
  class CLayerExcel : public CContinuedExcel {
  public:
    // Head rows and formats of the active sheet; `rows` is the count of rows to format.
    void WriteCycleSheet(uint32_t rows);
    void WriteStatisSheet(uint32_t rows);
    void WriteRecordSheet();
    void WriteAuxVoltSheet(int auxCount);
    void WriteAuxTempSheet(int auxCount);
    // The two charts of the cycle sheet (the second sheet) over its rows 1 to `rows`.
    void InsertCycleChart(uint32_t rows);

    int m_nAuxCount = 0;
    int m_nSheetKind = kSheetOther;
    CUnitScheme m_units;        // copied from the report
    uint32_t m_nCycleRows = 1;  // rows of the cycle sheet: cycles + 1

  protected:
    void AppendSheetHead() override;
    void FormatSheetHead() override;
    void BeforeSave(bool continuing) override;

  private:
    // What the sheet's name says it is (cycle, statistics) or else m_nSheetKind.
    int KindOfActiveSheet() const;
    std::string HeadOf(int kind) const;
    void FormatSheet(int kind, uint32_t rows);
    void WriteHead(int kind, uint32_t rows);
  };

  CReportLayer();
  ~CReportLayer() override;

  // Takes the snapshot of the test that DoReport will write (the shared index and records, the
  // channel information). Called on the thread that owns the access (the window thread) before
  // the export thread starts; without it DoReport takes the snapshot itself, on its own thread.
  void Prepare(CGridDataAccess& access);
  // The export over a test's grid data access; false for a null access, the text form, an
  // unknown form, a stop or a failed output. `second` is not used; `pane` is the curve pane.
  bool DoReport(CGridDataAccess* access, void* second, void* pane) override;
  // The comparison report (contrast_report.h) over a comparison's settings (`param`, a
  // CContrastParam*) with the choices of m_contrast; the other two arguments are not used.
  bool DoContrastReport(void* param, void* parent, void* unused) override;

  ContrastReportSettings m_contrast;  // the comparison export dialog's choices

  bool m_bExportDetail = false;  // the records and auxiliary sheets
  int m_bAskOverwrite = 1;       // ask before an existing workbook is replaced
  CUnitScheme m_units;           // display units (the dialog copies the user's); V by default
  // The continuation answer of this writer class for the program run (owned by the caller);
  // null: the writer asks once for itself.
  ContinuationAnswer* m_pContinuation = nullptr;
  // Rows a sheet takes before the workbook continues it (lowered by tests).
  uint32_t m_nSheetRows = NS_ZEQ::CExcelExport::kSheetRows;
  // The export time written into the report (0: now).
  std::time_t m_tExportTime = 0;
  // Runs as the saved workbook takes its name, after its last row (tests: a late stop).
  std::function<void()> m_beforeWorkbookPlaced;

private:
  struct Test;  // the snapshot of one export

  bool ReportExcel();
  uint64_t WorkbookCells(const Test& test) const;
  void WriteInfoSheet(CLayerExcel& excel);
  // One data row: room made for it (a further sheet when full), the row, one progress step.
  void AddDataRow(CLayerExcel& excel, const std::string& row);
  bool WriteCycleRows(CLayerExcel& excel);
  bool WriteStatisRows(CLayerExcel& excel, uint64_t steps);
  // The rows of a detail sheet (record, auxiliary voltage or temperature); false at a stop or
  // at a record the file no longer holds (noted in m_gone).
  bool WriteDetailRows(CLayerExcel& excel, int kind);
  bool ReportPdf(CPdfPage& pdf);
  // The statistics and the detail layer of the PDF; false at a stop (the detail also at a
  // record the file no longer holds).
  bool PdfStatistics(CLayerPdfLines& lines);
  bool PdfDetail(CLayerPdfLines& lines);
  bool ExportPdfBasicInfo(CPdfPage& pdf);
  // Shows and logs that the file lost records the export was to write.
  void ReportRecordsGone() const;

  std::unique_ptr<Test> m_test;
  RecordsGone m_gone;                        // detail rows that could not be read
  CGridDataAccess* m_pDataAccess = nullptr;  // not owned; during DoReport
  void* m_pGraphView = nullptr;              // not owned; not read
};

}  // namespace reports
