// CReportVisual: the visual report, "所见即所得": what the record grid of one test window shows,
// exported as a workbook, a PDF document or a TAB-separated text file. In each of the grid's
// three layers (cycle, step, record) it writes the columns the grid shows and the rows its fold
// flags leave open, in grid order, of the layers its show mode draws (VisualWalk): a grid that
// shows the cycles only exports its cycle rows, not every step and record under them.
//
// The export works on a VisualSnapshot that the window thread takes as the export starts
// (gridview::MakeVisualSnapshot, then Prepare); folding or rearranging the grid meanwhile changes
// nothing in it. Without a snapshot DoReport writes nothing and fails: the grid's fold tree
// belongs to the window thread and is never read from the export thread.
//
// Columns: a column's title and cell text are those at the column's position in its layer's
// column list; a shown column is matched to its position by its id and its place among the
// shown columns of that id (DisplayPositions). The workbook and the PDF take the shown columns in display order; the text file
// takes them by their shown states, in column-list order. A shown id missing from its layer's
// list is skipped and logged. In the workbook and the PDF, the blanks of the record column with
// id 11 become "_".
//
// Text file (code page 936, CR LF): three head lines (cycle titles; "\t" and the step titles;
// "\t\t" and the record titles; each title followed by " \t"), then a line per row: cycle rows
// as their cells, step rows after " \t", record rows after "\t\t", each cell followed by "\t\t".
//
// Workbook: "Sheet1" holds display positions 0 to 224 of every layer, "Sheet2", "Sheet3", ...
// 250 more each, as many as the widest layer needs; every sheet has the three head rows (cycle
// titles from A, step titles from B, record titles from C) and the same rows below them (cycle
// rows filled RGB(255,200,255) from A, step rows filled RGB(200,255,255) from A to one column
// past their cells). Columns A to X are text columns ("@"). A sheet that fills continues on a
// further sheet and, at every eleventh sheet, in a further workbook (CContinuedExcel).
//
// PDF: the export-time line, the test-information block, then bands of at most 26 texts 20 pt
// apart at 4 pt (odd texts 10 pt lower, the next band of a row 40 pt lower): the titles of the
// three layers, then one band sequence per row; framed pages follow as the page fills. A text
// keeps within the 40 pt up to its neighbour on its height and within the page frame
// (CPdfPage::FitTextOut).
//
// Threads: made, configured and prepared on the window thread; DoReport runs on the report export
// thread (see CReportBase). Progress: one item per row written; the total is the rows of the walk
// per pass (one pass per sheet). A stop (m_bStop) is honoured before every row: no form leaves a
// file, and the result is false. A failed write, flush or save makes the result false and is
// shown with its reason (ReportOutputFile). So does a record row that the test-data file no
// longer holds (cut short during the export): no form leaves a file with rows of empty cells.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "program/reports/pdf_page.h"
#include "program/reports/report_base.h"
#include "program/reports/report_output.h"
#include "program/reports/report_visual_walk.h"
#include "program/reports/workbook_continuation.h"

namespace platform {
class FileSystem;
}

namespace reports {

// The record column whose blanks become "_" in the workbook and the PDF.
inline constexpr uint32_t kVisualUnderscoreColumn = 11;

// A layer's columns as a form writes them: positions in the layer's column list.
using ColumnPositions = std::vector<size_t>;
// The shown columns in display order: the n-th shown occurrence of an id at the n-th list
// position holding it that is shown (then any not yet taken); a visible id the list lacks is
// skipped and logged.
ColumnPositions DisplayPositions(const VisualLayerColumns& columns, int layer);
// The shown columns in list order, by their states.
ColumnPositions StatePositions(const VisualLayerColumns& columns);

class CReportVisual : public CReportBase {
public:
  // The workbook writer: the head rows of the sheet being written, repeated on every further
  // sheet it adds.
  class CVisualExcel : public CContinuedExcel {
  public:
    // Rows 1 to 3 of the active sheet: heights, fills and bold fonts over the shown columns of
    // each layer (whole lists, not windows), panes frozen at A4, widths of columns 1 to 101;
    // columns A to X text columns.
    void FormatHeadRows();

    std::string m_strHeadRows;  // the head rows of the sheet being written (code page 936)
    std::array<size_t, 3> m_nShown{};  // shown columns of each layer

  protected:
    void AppendSheetHead() override { AddRow(m_strHeadRows.c_str()); }
    void FormatSheetHead() override { FormatHeadRows(); }
  };

  CReportVisual();
  ~CReportVisual() override;

  // Takes the snapshot DoReport will write. Window thread, before the export thread starts.
  void Prepare(std::unique_ptr<VisualSnapshot> snapshot);
  // The export of the prepared snapshot; false for a null access, an unknown format, no
  // snapshot, a stop or a failed output. `second` (the grid view, whose snapshot Prepare took)
  // and `pane` are not read.
  bool DoReport(CGridDataAccess* access, void* second, void* pane) override;

  // The continuation answer of this writer class for the program run (owned by the caller);
  // null: the writer asks once for itself.
  ContinuationAnswer* m_pContinuation = nullptr;
  // Rows a sheet takes before the workbook continues it (lowered by tests).
  uint32_t m_nSheetRows = NS_ZEQ::CExcelExport::kSheetRows;
  // The file system of the text form (not owned; null: the real one).
  platform::FileSystem* m_pFiles = nullptr;
  // The time of the PDF's export-time line (0: now).
  std::time_t m_tExportTime = 0;

private:
  std::wstring OutputPath() const;
  void AddProgressItems();
  // The cells of a row; false when a record row can no longer be read from the file (cut short
  // or unreadable since the snapshot): the export then fails (RecordsGone), whatever was written.
  bool ReadRow(const VisualRow& row, std::vector<std::wstring>& cells);
  // Shows and logs that the file lost records the export was to write.
  void ReportRecordsGone() const;
  using LayerPositions = std::array<ColumnPositions, 3>;
  bool ReportExcel();
  // One sheet's window of the shown columns (0: "Sheet1"); false at a stop.
  bool ReportSheet(CVisualExcel& excel, const LayerPositions& shown, size_t sheet);
  bool ReportPdf(CPdfPage& pdf);
  bool ReportText();

  std::unique_ptr<VisualSnapshot> m_snapshot;
  RecordsGone m_gone;  // record rows that could not be read
};

}  // namespace reports
