/*
 * Writes the cycle, step and record rows of an IReportRows as a workbook, a text file or a PDF.
 * DoReport checks the format, has Prepare build the rows if there are none yet, and Run hands them
 * to the writer for m_nFormat. The writers share one shape: title rows first, then the row count
 * added to the progress total, then a walk whose callback returns false once a stop is seen. A
 * layer's number doubles as its indent, so steps and records stand to the right of their cycle.
 * The workbook walks the rows once per sheet, because cells too many for one sheet go on in the
 * next.
 */
#include "program/reports/general_report.h"

#include <algorithm>

#include "common/pasted_field.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/reports/report_output.h"
#include "program/reports/report_texts.h"
#include "toolkit/file_rw.h"

namespace reports {
namespace {

constexpr int kFormattedColumns = 101;
constexpr float kColumnWidth = 13;
constexpr uint32_t kRow4 = 4;
// Limits the cycle cells in the workbook and in the text titles; kPdfTableColumns has the same
// value but sets the width of a PDF band, so the two can change separately.
constexpr int kCycleColumns = 24;
constexpr float kPdfCellFontSize = 4;
constexpr float kPdfTableFontSize = 10;
constexpr float kPdfRowsDrop = 10;  // the tables start this far below the block and page top
constexpr size_t kPdfTableColumns = 24;
// The cycle row's barcode (its cell 1, column B): a code, kept as text so that its leading zeros
// stay.
constexpr int kCycleBarcodeColumn = 2;
// Excel's number format for text; under a general format a code such as 0012 would be stored as
// the number 12.
constexpr wchar_t kBarcodeTextFormat[] = L"@";

// Cells of a layer's rows before their first cell: cycle rows 0, step rows 1, record rows 2.
size_t Indent(int layer)
{
  return static_cast<size_t>(layer);
}

// Appends wide text as code page 936 bytes (ASCII without a conversion).
void AppendGbk(std::string& out, std::wstring_view text)
{
  // The lower bound matters where wchar_t is signed: a negative value would otherwise pass as
  // ASCII.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; }))
    out.append(text.begin(), text.end());
  else
    out += platform::WideToGbk(text);
}

// The cell a report shows: the record time with "_" for its blanks where `underscore`.
const std::wstring& ShownCell(int layer, const IReportRows::Texts& cells, size_t k,
                              bool underscore, std::wstring& scratch)
{
  // The result refers either to the row's own cell or to scratch, so it holds only until the next
  // call with the same scratch.
  if (!underscore || layer != kReportRecord || k != kRecordTimeCell)
    return cells[k];
  scratch = cells[k];
  ReplaceBlanksWithUnderscores(scratch);
  return scratch;
}

// The cells [first, end) of a row, each followed by `separator`; a TAB or line break that a
// text of the file holds does not end its cell.
void AppendCells(std::string& out, int layer, const IReportRows::Texts& cells, size_t first,
                 size_t end, const char* separator, bool underscore)
{
  std::wstring scratch;
  std::wstring field;
  // Clamping to the row's size lets callers pass SIZE_MAX for the whole row, and makes a row
  // shorter than the window add nothing.
  for (size_t k = first; k < std::min(end, cells.size()); ++k) {
    AppendGbk(out, PastedField(ShownCell(layer, cells, k, underscore, scratch), field));
    out += separator;
  }
}

}  // namespace

size_t SheetsForCells(size_t cells)
{
  // Besides answering the small case, this keeps the unsigned subtraction below from wrapping.
  if (cells <= kFirstSheetCells)
    return 1;
  // Rounds up: one cell beyond the first sheet gives 2 sheets, kFurtherSheetCells beyond it still
  // 2, and one more gives 3.
  return 1 + (cells - kFirstSheetCells + kFurtherSheetCells - 1) / kFurtherSheetCells;
}

// The window is half open and may reach past the last cell of a row; AppendCells cuts it there.
// Its steps must match SheetsForCells, or cells would be lost or repeated between sheets.
std::pair<size_t, size_t> SheetWindow(size_t sheet)
{
  if (sheet == 0)
    return {0, kFirstSheetCells};
  const size_t first = kFirstSheetCells + (sheet - 1) * kFurtherSheetCells;
  return {first, first + kFurtherSheetCells};
}

// --- Workbook ---------------------------------------------------------------------------------

bool CreateReportBook(CContinuedExcel& excel, const char* operation)
{
  if (excel.CreateOneBlankBook(L"Sheet1"))
    return true;
  const bool english = excel.m_nLanguage == kLanguageEnglish;
  ShowError(excel.m_pPrompt, english ? L"Create book error" : L"创建excel工作薄失败",
            english ? L"error" : L"错误");
  CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode,
                                   platform::WideToGbk(L"%s: 创建工作薄失败").c_str(), operation);
  return false;
}

void CReportGeneral::CGeneralExcel::FormatHeadRows()
{
  // Column numbers count from 1, so the last column of a layer is its cell count plus its indent:
  // 10 step cells after one blank cell end in column 11.
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  const int stepEnd = static_cast<int>(m_nStepCells + Indent(kReportStep));
  const int recordEnd = static_cast<int>(m_nRecordCells + Indent(kReportRecord));
  SetRowHeight(sheet, 1, 3, kHeadRowHeight);
  SetInteriorColour(sheet, 1, 1, kCycleColumns, 1, kCycleRowColour);
  SetInteriorColour(sheet, 1, 2, stepEnd, 2, kStepRowColour);
  SetFont(sheet, 1, 1, kCycleColumns, 1, 0, kHeadFont, kHeadFontSize, true, false);
  SetFont(sheet, 1, 2, stepEnd, 2, 0, kHeadFont, kHeadFontSize, true, false);
  SetFont(sheet, 1, 3, recordEnd, 3, 0, kHeadFont, kHeadFontSize, true, false);
  FreezePanesAt(sheet, 1, 4);
  SetColumnWidth(sheet, 1, kFormattedColumns, kColumnWidth);
}

// Repeats the title lines that WriteSheet keeps in m_strHead, so they match the column window
// being written.
void CReportGeneral::CGeneralExcel::AppendSheetHead()
{
  AddRow(m_strHead.c_str());
}

bool CReportGeneral::ReportExcel(IReportRows& rows)
{
  CGeneralExcel excel;
  excel.m_nLanguage = m_nLanguage;
  excel.m_pPrompt = m_hOwnerWnd;
  excel.m_strPath = OutputPath();
  excel.m_pAnswer = m_pContinuation;
  excel.m_nSheetRows = m_nSheetRows;
  excel.m_nStepCells = rows.Titles(kReportStep).size();
  excel.m_nRecordCells = rows.Titles(kReportRecord).size();
  excel.SetStopFlag(&m_bStop);
  // The record rows are the report's bulk: a row of record cells and the indent for each.
  const uint64_t cells = rows.RowCount() * (excel.m_nRecordCells + 2);
  // The folder check comes first and short-circuits, so no workbook is created when it fails.
  if (!excel.CheckFolder("CReportGeneral::ReportExcel", cells) ||
      !CreateReportBook(excel, "CReportGeneral::ReportExcel"))
    return false;
  // The wider of the step and record rows decides the number of sheets; cycle cells appear on the
  // first sheet only and don't count.
  const size_t sheets =
      SheetsForCells(std::max(excel.m_nStepCells, excel.m_nRecordCells));
  bool ok = WriteSheet(excel, rows, 0);
  // Index 0 is the sheet made along with the book, so the loop starts by appending Sheet2. The
  // first failure ends it.
  for (size_t s = 1; ok && s < sheets; ++s) {
    ok = excel.AppendSheet((L"Sheet" + std::to_wstring(s + 1)).c_str()) &&
         WriteSheet(excel, rows, s);
  }
  excel.m_nLanguage = m_nLanguage;
  // A stopped or failed export saves nothing: no half workbook under the output path.
  const bool saved = ok && !Stopped() && excel.SaveReport();
  excel.CloseBook();
  return ok && saved;
}

bool CReportGeneral::WriteSheet(CGeneralExcel& excel, IReportRows& rows, size_t sheet)
{
  // Plain names, not a structured binding: the row walk below captures them.
  const std::pair<size_t, size_t> window = SheetWindow(sheet);
  // Copies the window's bounds; they apply to step and record cells, before the indent is added.
  const size_t first = window.first;
  const size_t end = window.second;
  const size_t columns = end - first;
  std::string head;
  // Further sheets leave the cycle title line blank but keep it, so the step titles stay in row 2
  // and the record titles in row 3.
  if (sheet == 0)
    AppendCells(head, kReportCycle, rows.Titles(kReportCycle), 0, kCycleColumns, "\t", false);
  head += "\n\t";
  AppendCells(head, kReportStep, rows.Titles(kReportStep), first, end, "\t", false);
  head += "\n\t\t";
  AppendCells(head, kReportRecord, rows.Titles(kReportRecord), first, end, "\t", false);
  head += "\n";
  excel.FormatHeadRows();
  // Set before the walk, because AppendSheetHead takes its text from here.
  excel.m_strHead = head;
  excel.AddRow(head.c_str());
  // Runs once per sheet, matching the walks: 100 rows on 3 sheets add 300 steps in total.
  AddProgressItems(rows);

  const int stepEnd = static_cast<int>(excel.m_nStepCells + Indent(kReportStep));
  std::string line;
  const bool walked = rows.Walk([&](int layer, const IReportRows::Texts& cells) {
    if (Stopped())
      return false;
    // Must come before the row number is taken, which is worked out from the counters as this call
    // leaves them.
    excel.MakeRoomForRows(1);
    // Counts rows already written and rows still waiting in the block: with 3 written and 2
    // waiting, this one is row 6.
    const int row = static_cast<int>(excel.GetRowsWritten() + excel.GetRowsInBlock() + 1);
    line.assign(Indent(layer), '\t');
    if (layer == kReportCycle) {
      // On further sheets a cycle row is empty but still coloured and added, so a given row of the
      // report keeps its place on each sheet.
      if (sheet == 0)
        AppendCells(line, layer, cells, 0, kCycleColumns, "\t", true);
      excel.SetInteriorColour(excel.GetActiveSheet(), 1, row, kCycleColumns, row,
                              kCycleRowColour);
      // The text format is set before the row is handed over, since Excel converts a value as it
      // is entered and a later format would not bring back the zeros.
      if (sheet == 0)
        excel.SetNumberFormat(excel.GetRange(excel.GetActiveSheet(), kCycleBarcodeColumn, row,
                                             kCycleBarcodeColumn, row),
                              kBarcodeTextFormat);
      excel.AddRowText(line.c_str(), kCycleColumns);
    } else {
      AppendCells(line, layer, cells, first, end, "\t", true);
      if (layer == kReportStep)
        excel.SetInteriorColour(excel.GetActiveSheet(), 1, row, stepEnd, row, kStepRowColour);
      excel.AddRowText(line.c_str(), static_cast<int>(columns));
    }
    m_Progress.Step();
    return true;
  });
  // Sends the rows still waiting in the block, after a stopped walk too.
  excel.FlushBlock();
  excel.SetRowHeight(excel.GetActiveSheet(), kRow4, kRow4, NS_ZEQ::CExcelExport::kNewSheetRow4Height);
  // Stopped is asked again because a stop may arrive after the last row's callback.
  return walked && !Stopped();
}

// --- PDF --------------------------------------------------------------------------------------

bool CReportGeneral::ReportPdf(IReportRows& rows, CPdfPage& pdf)
{
  pdf.SetFontSize(kPdfTableFontSize);
  const float x0 = CPdfPage::kBodyX;
  const float c = pdf.m_fRightLimit / kPdfTableColumns;
  const float lh = CPdfPage::kLineHeight;
  // Starts below the lines the basic information has used on this page; r then counts lines
  // downwards from y.
  float y = pdf.m_fLeftRowY - static_cast<float>(pdf.m_nPdfLine) * lh - kPdfRowsDrop;
  int r = 0;
  std::wstring scratch;
  // A row's cells stand in bands of 24 columns (the first band from the layer's indent); a wider
  // row goes on in further bands below, each cell within the two columns up to its neighbour on
  // its height and within the page frame.
  auto nextBand = [&] {
    // A band takes two lines, as odd cells hang half a line lower. After a page change y and r
    // start afresh, so positions must be computed after this call.
    r += 2;
    if (pdf.NewPdfPageIfFull(pdf.m_nPdfLine + r + 1)) {
      y = pdf.m_fLeftRowY - kPdfRowsDrop;
      r = 0;
    }
  };
  auto drawRow = [&](int layer, const IReportRows::Texts& cells, bool underscore) {
    pdf.SetFontSize(kPdfCellFontSize);
    for (size_t k = 0; k < cells.size(); ++k) {
      const size_t column = k + Indent(layer);
      // The column includes the indent, so a record row breaks before cell 22 (22 + 2 = 24). The
      // test on k keeps a cycle row from skipping a band before its first cell.
      if (k > 0 && column % kPdfTableColumns == 0)
        nextBand();
      const float x = x0 + static_cast<float>(column % kPdfTableColumns) * c;
      // Odd cells drop half a line, so neighbours differ in height and each text may run across
      // two columns.
      const float yk = y - static_cast<float>(r) * lh - (k % 2 == 1 ? lh * 0.5f : 0.0f);
      pdf.FitTextOut(x, yk, ShownCell(layer, cells, k, underscore, scratch),
                     pdf.CellWidth(x, 2 * c - CPdfPage::kCellGap));
    }
    nextBand();
  };
  for (int layer = kReportCycle; layer <= kReportRecord; ++layer)
    drawRow(layer, rows.Titles(layer), false);
  AddProgressItems(rows);
  const bool walked = rows.Walk([&](int layer, const IReportRows::Texts& cells) {
    if (Stopped() || pdf.OutputFailed())
      return false;
    drawRow(layer, cells, true);
    m_Progress.Step();
    return true;
  });
  return walked && !Stopped();
}

// --- Text -------------------------------------------------------------------------------------

bool CReportGeneral::ReportText(IReportRows& rows)
{
  std::wstring path = OutputPath();
  // Trimmed first, so a name that already ends in the extension doesn't get it twice.
  TrimTxtExtension(path);
  path += L".txt";
  platform::FileSystem& files = m_pFiles ? *m_pFiles : platform::PosixFiles();
  // Only a file is asked about; a folder of the name is refused below, saying so.
  if (files.IsFile(ReportFsPath(path))) {
    const bool english = m_nLanguage == kLanguageEnglish;
    if (!AskYesNo(m_hOwnerWnd, english ? L"File is exist.Do you cover it?" : L"文件已存在，是否覆盖",
                  english ? L"Tip" : L"提示"))
      return false;
  }
  constexpr char kOperation[] = "CReportGeneral::ReportText";
  ReportOutputFile output(&files);
  // Nothing has been opened at this point, so the failure is reported directly instead of through
  // Finish.
  if (!output.Begin(path)) {
    output.ReportFailure(m_hOwnerWnd, m_nLanguage, kOperation);
    return false;
  }
  NS_ZEQ::CFileRW file(files);
  if (!file.Open(output.TempPath(), NS_ZEQ::CFileRW::kCreateAlways, false)) {
    output.NoteError(file.OpenError());
    return output.Finish(false, false, m_hOwnerWnd, m_nLanguage, kOperation);
  }
  std::string line;
  AppendCells(line, kReportCycle, rows.Titles(kReportCycle), 0, kCycleColumns, " \t", false);
  line += "\r\n\t\t";
  AppendCells(line, kReportStep, rows.Titles(kReportStep), 0, SIZE_MAX, " \t", false);
  line += "\r\n\t\t\t\t";
  AppendCells(line, kReportRecord, rows.Titles(kReportRecord), 0, SIZE_MAX, " \t", false);
  line += "\r\n";
  bool written = AppendToOutput(file, output, line);
  AddProgressItems(rows);
  const bool walked = rows.Walk([&](int layer, const IReportRows::Texts& cells) {
    if (Stopped() || !written)
      return false;
    // Two tabs per layer, because most cells are followed by two: a record row starts after four,
    // like its title line.
    line.assign(2 * Indent(layer), '\t');
    if (layer == kReportStep) {
      // In a step row only the second cell is followed by a blank and one tab; the others get two
      // tabs.
      AppendCells(line, layer, cells, 0, 1, "\t\t", false);
      AppendCells(line, layer, cells, 1, 2, " \t", false);
      AppendCells(line, layer, cells, 2, SIZE_MAX, "\t\t", false);
    } else {
      AppendCells(line, layer, cells, 0, SIZE_MAX, "\t\t", false);
    }
    line += "\r\n";
    // The walk's callback returns this result, so a failed write ends the walk at that row.
    written = AppendToOutput(file, output, line);
    m_Progress.Step();
    return written;
  });
  // CloseOutput stands on the left so that it runs even after a failed write; a failed close also
  // makes the export fail.
  written = CloseOutput(file, output) && written;
  // A lost record is passed on in the same flag as a stop, and Run then tells its reason.
  return output.Finish(walked && written, Stopped() || rows.Gone().Gone(), m_hOwnerWnd, m_nLanguage,
                       kOperation);
}

// --- The export -------------------------------------------------------------------------------

std::wstring CReportGeneral::OutputPath() const
{
  // An empty folder gets no slash, which would turn the bare file name into a path from the root.
  std::wstring folder = m_strFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
    folder += L'/';
  return folder + m_strFileName;
}

void CReportGeneral::AddProgressItems(const IReportRows& rows)
{
  // Summed in 64 bits and capped at INT32_MAX so the int total can't overflow; a negative total
  // counts as 0.
  const uint64_t total = uint64_t(std::max(m_Progress.m_nTotal, 0)) + rows.RowCount();
  m_Progress.m_nTotal = static_cast<int>(std::min<uint64_t>(total, INT32_MAX));
}

bool CReportGeneral::Run(IReportRows& rows, const PdfBasicInfo& info)
{
  m_Progress.m_pCtrl = m_pProgressWnd;
  bool done = false;
  switch (m_nFormat) {
    case kFormatWorkbook: done = ReportExcel(rows); break;
    case kFormatText: done = ReportText(rows); break;
    case kFormatPdf: {
      CPdfPage pdf;
      // A set m_tExportTime fixes the time in the header; zero means the current time.
      const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
      bool ok = pdf.BeginPdf(PdfHeader::kExportTime, m_nLanguage, now) && !Stopped();
      if (!pdf.ExportPdfBasicInfo(m_strFolder, m_strFileName, m_strFileName, info, m_nLanguage,
                                  PdfDeviceId::kUpper) ||
          Stopped())
        ShowError(m_hOwnerWnd, L"导出基本信息失败", L"Error");
      // ReportPdf stands on the left, so it runs whatever ok holds, while an earlier failure still
      // counts in the result.
      ok = ReportPdf(rows, pdf) && ok;
      done = pdf.EndPdf(ok, Stopped() || rows.Gone().Gone(), m_hOwnerWnd) && ok;
      break;
    }
    default: return false;
  }
  // A record the file lost ended the walk: no form left a file, and the reason is told once.
  rows.Gone().Show(m_hOwnerWnd, m_nLanguage, "CReportGeneral", info.dataFile);
  return done;
}

CReportGeneral::CReportGeneral() = default;
CReportGeneral::~CReportGeneral() = default;

void CReportGeneral::Prepare(CGridDataAccess& access)
{
  m_pRows = std::make_unique<GridReportRows>(access);
  m_basicInfo = BasicInfoOf(access);
}

bool CReportGeneral::DoReport(CGridDataAccess* access, void*, void*)
{
  if (!access)
    return false;
  // Checked before Prepare, so an unknown format builds no rows.
  if (m_nFormat != kFormatWorkbook && m_nFormat != kFormatText && m_nFormat != kFormatPdf)
    return false;
  // Rows from an earlier Prepare are kept and used with their basic information; the access passed
  // here then only has to be non-null.
  if (!m_pRows)
    Prepare(*access);
  return Run(*m_pRows, m_basicInfo);
}

}  // namespace reports
