// CReportCustom: the custom report, the user's own workbook: only the sheets, ranges, step kinds
// and columns that the custom report settings (CReportSetting) chose.
//
// Sheets, each only when its switch is on, in this order: "Unit" (the basic information of the
// test and the unit scheme), "test" (the test items three to a row and the step plan), "cycle",
// "step" and "record" (the grid's row texts of the chosen cycles, steps and records, under a bold
// head row), "AuxVol", "AuxTemp" and "curve". The blank "Sheet1" the workbook is made with gives
// way to the first of them; a continued sheet stands behind the sheets of its part ("record_1",
// "record_2", "AuxVol_1", ...). The first sheet is active when the file is opened. A settings sheet name only chooses where a part's rows go (looked up without regard to
// case); the inserted sheets keep their fixed names.
//
// The rows are read with a row reader of the writer's own over the test's shared index and
// record region (made by Prepare on the thread that owns the access, or by DoReport), one row at
// a time, and go to the workbook writer in blocks: memory stays flat however long the test.
// They are read in the units of the writer's unit scheme (m_units), the units the Unit sheet
// lists under titles without units: every column of the document's layout that carries such a
// unit takes the scheme's choice (its decimals stay), and times take the scheme's time type.
//
// Ownership: the access, the settings and the unit scheme are the caller's and must outlive the
// export. Threads: the report export thread (see CReportBase); a stop (m_bStop) is read before
// every row: nothing is saved and the result is false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/grid/row_reader.h"
#include "program/reports/chart_picture.h"
#include "program/reports/pdf_page.h"
#include "program/reports/report_base.h"
#include "program/reports/report_output.h"
#include "program/reports/report_setting.h"
#include "program/reports/workbook_continuation.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/folding_list/folding_data_access.h"

class CDataAuxIterateHelper;
class CDataChlInfo;
class CDataRecord;
class CGridDataAccess;
class StepIndex;
struct StepStatRecord;

namespace reports {

// Kinds of the data sheet being written: they choose the head a continued sheet repeats.
enum CustomSheetKind : int32_t {
  kCustomCycleSheet = -1,
  kCustomStepSheet = 0,
  kCustomRecordSheet = 1,
  kCustomAuxVolSheet = 3,
  kCustomAuxTempSheet = 4,
};

// The 1-based "from"/"to" numbers of the settings as 0-based index ranges over `count` items;
// first > last (or an empty item list) gives no items.
struct IndexRange {
  int64_t first = 0;
  int64_t last = -1;
};
IndexRange CycleSheetRange(bool all, int32_t from, int32_t to, uint32_t count);
IndexRange StepSheetRange(bool all, int32_t from, int32_t to, uint32_t count);
IndexRange RecordSheetRange(bool all, int32_t from, int32_t to, uint32_t count);

// The cycles and the (global) steps whose records the record layer writes.
struct RecordSelection {
  IndexRange cycles;
  IndexRange steps;
  bool HasStep(uint64_t step) const
  {
    return static_cast<int64_t>(step) >= steps.first && static_cast<int64_t>(step) <= steps.last;
  }
};
RecordSelection RecordSelectionOf(const CReportSetting& setting, const StepIndex& index);

// The side in pixels of the curve pictures of the custom report.
inline constexpr int kCurvePictureSide = 648;

class CReportCustom : public CReportBase {
public:
  // The workbook writer: the head writers of the layer sheets, which a continued sheet repeats.
  class CCustomExcel : public CContinuedExcel {
  public:
    void WriteCycleHead();
    void WriteStepHead();
    void WriteRecordHead();
    // Aligns (left, centre) columns 1..columns of the written rows from firstRow to lastRow:
    // rows not written stay without a format, so an empty row is never stored for it.
    void AlignWrittenRows(uint32_t firstRow, int columns, uint32_t lastRow);
    // The heads of the auxiliary sheets (nothing without channels or with both the voltage and
    // the temperature switch off): after an empty row on a sheet that holds rows, a group row
    // whose label (with that sheet's switch on) stands in the merged red cells over the channel
    // columns, then the head row of record number, time and, with the switch on, one column per
    // channel and the spread. Column B 28 wide, the rows below aligned left and centred down to
    // the row of the sheet's last record to come (m_nAuxRowsLeft; at most the sheet's last row),
    // rows 1 and 2 bold and 25.5 high, the panes frozen at A3.
    void WriteAuxVolHead();
    void WriteAuxTempHead();

    int32_t m_nSheetKind = kCustomStepSheet;
    int32_t m_nAuxChannels = 0;   // auxiliary channels of the test
    uint64_t m_nFileRecords = 0;  // records of the test-data file
    uint64_t m_nAuxRowsLeft = 0;  // records still to come on the auxiliary sheets being written
    const CReportSetting* m_pSetting = nullptr;
    CGridDataAccess* m_pDataAccess = nullptr;
    NS_ZEQ_LIST::ColumnLists m_mapLayerColumns;
    uint32_t m_nHeadRow = 1;  // the row of the last head written

    // A layer sheet that is full has its rows aligned as the last sheet's are, then goes on.
    void AddNewSheet(const wchar_t* name) override;

  protected:
    void AppendSheetHead() override;
    void FormatSheetHead() override;
    // A workbook left full for a continuation opens on its first sheet, as the last one does.
    void BeforeSave(bool continuing) override;

  private:
    void WriteAuxHead(int32_t kind);
    std::string HeadText(int32_t kind) const;
    int HeadColumns(int32_t kind) const;
    void FormatHead(int columns, int32_t kind);
  };

  CReportCustom();
  ~CReportCustom() override;

  // Takes the row reader's snapshot of the test (call on the thread that owns the access before
  // the export thread starts, after m_units is set; without it DoReport takes it itself).
  void Prepare(CGridDataAccess& access);
  // The same over a given source of the access's file (a source that says another record kind:
  // the auxiliary rows of the older formats, in tests).
  void Prepare(CGridDataAccess& access, std::shared_ptr<const GridRowSource> source);
  // The export: `setting` is the CReportSetting of this export (not owned); `pane` is not used.
  // False without access or settings, without the layer column counts, for a format other than
  // the workbook, when no part is on (nothing written), a stop, or a failed output.
  bool DoReport(CGridDataAccess* access, void* setting, void* pane) override;

  CUnitScheme m_units;                            // the unit scheme of the Unit sheet
  IChartPictureSource* m_pPictures = nullptr;      // not owned; null: no curve pictures
  // The grid data access's auxiliary iterator, for files whose records do not carry their
  // auxiliary values (formats other than 130); not owned; null: their rows hold number and time.
  CDataAuxIterateHelper* m_pAuxIterator = nullptr;
  ContinuationAnswer* m_pContinuation = nullptr;  // not owned; null: the writer asks for itself
  uint32_t m_nSheetRows = NS_ZEQ::CExcelExport::kSheetRows;

private:
  // The reading layout and options in the units of m_units (after m_source is made).
  void ReadInSchemeUnits(CGridDataAccess& access);
  bool ReportExcel();
  // The cells of the workbook the chosen parts make, at most: what the temporary folder must
  // have room for.
  uint64_t WorkbookCells() const;
  bool InsertPart(int& position, const wchar_t* name);
  bool ActivatePart(const std::wstring& name);
  bool ExportExcelBasicInfo();
  bool ExportExcelUnitScheme();
  bool ExportExcelTestInfo();
  bool ExportExcelCycle();
  bool ExportExcelStep();
  bool ExportExcelRecord();
  // The "curve" sheet: per chosen curve group its name (or generated name) and below it its
  // picture (kCurvePictureSide square); false on a stop or when no group is chosen.
  bool ExportCurveSheet();
  bool ReportPdf();
  bool ExportPdfBasicInfo();
  bool ExportPdfUnitScheme();
  bool ExportPdfTestInfo();
  void ExportPdfStepPlan(const CDataChlInfo& channel);
  bool ExportPdfCycleLayer();
  bool ExportPdfStepLayer();
  bool ExportPdfRecordLayer();
  bool ExportPdfCurves();
  class CPdfTable;
  void PdfLayerHead(const wchar_t* zh, const wchar_t* en, const std::vector<std::wstring>& titles,
                    float size, float column);
  bool ExportExcelAuxVol();
  bool ExportExcelAuxTemp();
  bool ExportExcelAux(int32_t kind);
  // The row of one record on an auxiliary sheet (kind 3 voltages, 4 temperatures), ended by its
  // row break; `step` is the record's step, for the iterator's step load.
  std::string AuxRow(const CDataRecord& record, int32_t kind, const StepStatRecord& step,
                     uint32_t position, bool& stepLoaded);
  bool AuxValuesOfIterator(uint32_t number, const StepStatRecord& step, uint32_t position,
                           bool& stepLoaded, std::vector<double>& voltages,
                           std::vector<double>& temperatures);
  bool StepQualifies(uint8_t type, bool all, bool charge, bool discharge) const;
  // A record row of the record sheet or table; false (noted in m_gone) when the snapshot counted
  // the record and the file no longer holds it. A position past the records reads empty texts.
  bool ReadRecordRow(uint64_t position, std::vector<std::wstring>& texts);
  // Shows and logs that the file lost records the export was to write.
  void ReportRecordsGone() const;

  CGridDataAccess* m_pDataAccess = nullptr;
  NS_ZEQ_LIST::ColumnLists m_mapLayerColumns;
  const CReportSetting* m_pSetting = nullptr;
  std::shared_ptr<const GridRowSource> m_source;
  std::unique_ptr<CGridRowReader> m_reader;
  std::unique_ptr<LayoutSettings> m_layout;
  RowOptions m_options;
  CCustomExcel m_excel;
  CPdfPage m_pdf;
  RecordsGone m_gone;  // record rows that could not be read
};

}  // namespace reports
