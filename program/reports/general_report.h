// CReportGeneral: the general report, the whole record grid of a test in its folded order (every
// cycle, its steps, their records) with the grid's cell texts, as a workbook, a PDF of small
// print or a TAB-separated text file (code page 936, CR LF).
//
// The rows stream from an IReportRows (GridReportRows over the test's grid data access), one at a
// time, so memory stays flat however long the test; the workbook's rows go to the workbook
// writer in blocks, the text file through a 1 MB buffer. n, the auxiliary values and the layout
// come from that one snapshot and are equal in all forms.
//
// PDF: the rows at 4 pt in bands of 24 columns across the page (odd cells half a line lower), a
// row wider than a band going on in further bands below it; every cell keeps within the two
// columns up to its neighbour on its height and within the page frame (CPdfPage::FitTextOut).
//
// Workbook: "Sheet1" holds the cycle titles in row 1 (columns A to X), the step titles in row 2
// from column B and the record titles in row 3 from column C, then every row from row 4 (cycle
// rows from A, step rows from B, record rows from C), cells 0 to 224 of a row. Rows with more
// cells go on in "Sheet2" (cells 225 to 474) and further sheets of 250 cells each, in the same
// sheet row; there, a cycle row is an empty coloured row.
//
// The writer runs on the report export thread (see CReportBase). Progress: one item per row.
// A stop (m_bStop) is honoured before every row: no form leaves a file (ReportOutputFile), and the
// result is false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "program/reports/pdf_page.h"
#include "program/reports/report_base.h"
#include "program/reports/report_rows.h"
#include "program/reports/workbook_continuation.h"

namespace platform {
class FileSystem;
}

namespace reports {

// Windows colour values of the rows.
inline constexpr uint32_t kCycleRowColour = 0xFFC8FF;
inline constexpr uint32_t kStepRowColour = 0xFFFFC8;
// Cells of a row on "Sheet1" and on every further sheet.
inline constexpr size_t kFirstSheetCells = 225;
inline constexpr size_t kFurtherSheetCells = 250;
// The record cell whose blanks become "_" in the workbook and the PDF (the record time).
inline constexpr size_t kRecordTimeCell = 11;

// Creates the workbook of a report writer with its first sheet "Sheet1". On failure shows the
// writers' error box on the writer's prompt in its language, logs that `operation` ("Class::
// Method") could not create it, and answers false.
bool CreateReportBook(CContinuedExcel& excel, const char* operation);

// The number of sheets a row of `cells` cells spreads over, and the cells of sheet `sheet`
// (0-based): [first, end).
size_t SheetsForCells(size_t cells);
std::pair<size_t, size_t> SheetWindow(size_t sheet);

class CReportGeneral : public CReportBase {
public:
  // The workbook writer of the general report: repeats the head on every further sheet.
  class CGeneralExcel : public CContinuedExcel {
  public:
    // Formats the three head rows of the active sheet for rows of these cell counts.
    void FormatHeadRows();

    std::string m_strHead;  // the head text of the sheet being written (code page 936)
    size_t m_nStepCells = 0;
    size_t m_nRecordCells = 0;

  protected:
    void AppendSheetHead() override;
    void FormatSheetHead() override { FormatHeadRows(); }
  };

  CReportGeneral();
  ~CReportGeneral() override;

  // Takes the snapshot of the test that DoReport will write (rows, layout, basic information).
  // Called on the thread that owns the access (the window thread) before the export thread
  // starts; without it DoReport takes the snapshot itself, on its own thread.
  void Prepare(CGridDataAccess& access);
  // The export over a test's grid data access; false for a null access, an unknown format, a
  // stop or a failed output. `second` and `pane` are not used.
  bool DoReport(CGridDataAccess* access, void* second, void* pane) override;
  // The export over any rows (DoReport's work; tests hand in rows of their own).
  bool Run(IReportRows& rows, const PdfBasicInfo& info);

  // The continuation answer of this writer class for the program run (owned by the caller);
  // null: the writer asks once for itself.
  ContinuationAnswer* m_pContinuation = nullptr;
  // Rows a sheet takes before the workbook continues it (lowered by tests).
  uint32_t m_nSheetRows = NS_ZEQ::CExcelExport::kSheetRows;
  // The time of the PDF's header line (0: now).
  std::time_t m_tExportTime = 0;
  // The file system of the text form (not owned; null: the real one).
  platform::FileSystem* m_pFiles = nullptr;

private:
  std::unique_ptr<GridReportRows> m_pRows;  // the prepared snapshot; null until Prepare
  PdfBasicInfo m_basicInfo;

  std::wstring OutputPath() const;
  void AddProgressItems(const IReportRows& rows);
  bool ReportExcel(IReportRows& rows);
  bool WriteSheet(CGeneralExcel& excel, IReportRows& rows, size_t sheet);
  bool ReportPdf(IReportRows& rows, CPdfPage& pdf);
  bool ReportText(IReportRows& rows);
};

}  // namespace reports
