#include "program/reports/report_visual.h"

#include <algorithm>

#include "common/pasted_field.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/general_report.h"
#include "program/reports/report_output.h"
#include "program/reports/report_texts.h"
#include "toolkit/file_rw.h"

namespace reports {
namespace visual_internal {

constexpr const char* kVisualClassName = "CReportVisual";
// Before the cells of a text-file row, by layer, and after each cell.
constexpr const char* kVisualRowPrefix[3] = {"", " \t", "\t\t"};
// Before the cells of a head line or a workbook row, by layer: row 1 from A, 2 from B, 3 from C.
constexpr const char* kVisualIndent[3] = {"", "\t", "\t\t"};
constexpr char kVisualCellEnd[] = "\t\t";
constexpr char kVisualTitleEnd[] = " \t";
constexpr char kVisualLineEnd[] = "\r\n";
// The PDF's bands: texts to a band, their spacing and size, the drop of odd texts, the lines a
// band takes, and the drop of the first band below the block or the page top.
constexpr size_t kBandTexts = 26;
constexpr float kBandSpacing = 20;
constexpr float kBandTextSize = 4;
constexpr float kBandOddDrop = 10;
constexpr int kBandLines = 2;
constexpr float kBandTopDrop = 10;
constexpr float kBandHeadFontSize = 10;
// The workbook's formats: widths of columns 1 to 101, text columns A to X, row 4's height.
constexpr int kVisualFormattedColumns = 101;
constexpr float kVisualColumnWidth = 13;
constexpr int kVisualTextColumns = 24;
constexpr wchar_t kVisualTextFormat[] = L"@";
constexpr uint32_t kVisualRow4 = 4;
// The column count handed with a record row on the sheets after the first.
constexpr int kFurtherRecordColumns = 255;

// Appends a cell's wide text as code page 936 bytes (ASCII as it is); a TAB or line break that
// a text of the file holds does not end the cell.
void AppendCodePage(std::string& out, const std::wstring& cell)
{
  std::wstring field;
  const std::wstring& text = PastedField(cell, field);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0 || text[i] >= 0x80) {
      out += platform::WideToGbk(std::wstring_view(text).substr(i));
      return;
    }
    out += static_cast<char>(text[i]);
  }
}

// The position of the underscore column in a layer's list (SIZE_MAX: none).
size_t UnderscorePosition(const VisualLayerColumns& columns)
{
  const auto found =
      std::find(columns.list.begin(), columns.list.end(), kVisualUnderscoreColumn);
  return found == columns.list.end() ? SIZE_MAX : static_cast<size_t>(found - columns.list.begin());
}

// The cell at a list position ("" past the row); the underscore column's blanks as "_" where
// `underscore` is that position.
const std::wstring& ShownText(const std::vector<std::wstring>& cells, size_t position,
                         size_t underscore, std::wstring& scratch)
{
  static const std::wstring kNone;
  if (position >= cells.size())
    return kNone;
  if (position != underscore)
    return cells[position];
  scratch = cells[position];
  ReplaceBlanksWithUnderscores(scratch);
  return scratch;
}

void LogVisualError(const char* operation, const char* what)
{
  CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode, "%s::%s: %s", kVisualClassName,
                                   operation, what);
}

}  // namespace visual_internal
using namespace visual_internal;

ColumnPositions DisplayPositions(const VisualLayerColumns& columns, int layer)
{
  // An id may stand twice in a list (the record layer's position number and the file's DF
  // serial are both 0x0140000A): the n-th shown occurrence of an id is the n-th shown position
  // that holds it, so each shown column keeps its own title and cells.
  ColumnPositions positions;
  positions.reserve(columns.visible.size());
  std::vector<bool> taken(columns.list.size(), false);
  auto shown = [&](size_t k) { return k >= columns.states.size() || columns.states[k] != 0; };
  for (uint32_t id : columns.visible) {
    size_t found = SIZE_MAX;
    for (int pass = 0; pass < 2 && found == SIZE_MAX; ++pass)
      for (size_t k = 0; k < columns.list.size() && found == SIZE_MAX; ++k)
        if (columns.list[k] == id && !taken[k] && (pass == 1 || shown(k)))
          found = k;
    if (found == SIZE_MAX) {
      CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode,
                                       "%s: column %08X is not in the list of layer %d",
                                       kVisualClassName, id, layer);
      continue;
    }
    taken[found] = true;
    positions.push_back(found);
  }
  return positions;
}

ColumnPositions StatePositions(const VisualLayerColumns& columns)
{
  ColumnPositions positions;
  for (size_t k = 0; k < columns.states.size() && k < columns.list.size(); ++k)
    if (columns.states[k])
      positions.push_back(k);
  return positions;
}

CReportVisual::CReportVisual()
{
  CLogFile& log = CLogFile::GetInstance();
  if (log.CheckLevel(logging::kTrace))
    log.WriteLog(logging::kTrace, kLogLineCode, "%s", "CReportVisual::CReportVisual");
}

CReportVisual::~CReportVisual() = default;

void CReportVisual::Prepare(std::unique_ptr<VisualSnapshot> snapshot)
{
  m_snapshot = std::move(snapshot);
}

std::wstring CReportVisual::OutputPath() const
{
  std::wstring folder = m_strFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
    folder += L'/';
  return folder + m_strFileName;
}

void CReportVisual::AddProgressItems()
{
  const uint64_t total =
      uint64_t(std::max(m_Progress.m_nTotal, 0)) + m_snapshot->walk.RowCount();
  m_Progress.m_nTotal = static_cast<int>(std::min<uint64_t>(total, INT32_MAX));
}

bool CReportVisual::ReadRow(const VisualRow& row, std::vector<std::wstring>& cells)
{
  VisualSnapshot& s = *m_snapshot;
  cells.assign(RowColumnCount(row.layer, s.source->table), std::wstring());
  switch (row.layer) {
    case kCycleLayer: s.reader->ReadCycleLayerData(row.index, cells, *s.layout, s.options); break;
    case kStepLayer: s.reader->ReadStepLayerData(row.index, cells, *s.layout, s.options); break;
    default: {
      uint32_t readAt = row.index;
      // The walk holds the records the file had at the snapshot: one that does not read now was
      // cut away (or the disk fails).
      if (!s.reader->ReadRecordLayerData(row.index, 0, cells, *s.layout, s.options, &readAt)) {
        m_gone.Note(row.index);
        return false;
      }
    }
  }
  return true;
}

void CReportVisual::ReportRecordsGone() const
{
  m_gone.Show(m_hOwnerWnd, m_nLanguage, kVisualClassName, m_snapshot->info.dataFile);
}

// --- Workbook ---------------------------------------------------------------------------------

void CReportVisual::CVisualExcel::FormatHeadRows()
{
  NS_ZEQ::CWorksheet* sheet = GetActiveSheet();
  const int cycles = static_cast<int>(m_nShown[kCycleLayer]);
  const int steps = static_cast<int>(m_nShown[kStepLayer]) + 1;
  const int records = static_cast<int>(m_nShown[kRecordLayer]) + 2;
  SetRowHeight(sheet, 1, 3, kHeadRowHeight);
  SetInteriorColour(sheet, 1, 1, cycles, 1, kCycleRowColour);
  SetInteriorColour(sheet, 1, 2, steps, 2, kStepRowColour);
  SetFont(sheet, 1, 1, cycles, 1, 0, kHeadFont, kHeadFontSize, true, false);
  SetFont(sheet, 2, 2, steps, 2, 0, kHeadFont, kHeadFontSize, true, false);
  SetFont(sheet, 3, 3, records, 3, 0, kHeadFont, kHeadFontSize, true, false);
  FreezePanesAt(sheet, 1, 4);
  SetColumnWidth(sheet, 1, kVisualFormattedColumns, kVisualColumnWidth);
  SetNumberFormat(GetRange(sheet, 1, 1, kVisualTextColumns, NS_ZEQ::kMaxRows), kVisualTextFormat);
}

namespace visual_internal {

// The texts at the shown positions of a sheet's window [first, end), each followed by a TAB.
void AppendWindow(std::string& out, const std::vector<std::wstring>& texts,
                         const ColumnPositions& shown, std::pair<size_t, size_t> window,
                         size_t underscore)
{
  std::wstring scratch;
  for (size_t k = window.first; k < std::min(window.second, shown.size()); ++k) {
    AppendCodePage(out, ShownText(texts, shown[k], underscore, scratch));
    out += '\t';
  }
}

}  // namespace visual_internal

bool CReportVisual::ReportExcel()
{
  CVisualExcel excel;
  excel.m_nLanguage = m_nLanguage;
  excel.m_pPrompt = m_hOwnerWnd;
  excel.m_strPath = OutputPath();
  excel.m_pAnswer = m_pContinuation;
  excel.m_nSheetRows = m_nSheetRows;
  LayerPositions shown;
  size_t widest = 0;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    shown[layer] = DisplayPositions(m_snapshot->columns[layer], layer);
    excel.m_nShown[layer] = shown[layer].size();
    widest = std::max(widest, shown[layer].size());
  }
  excel.SetStopFlag(&m_bStop);
  // The record rows are the report's bulk: a row of shown record cells and the indent for each.
  const uint64_t cells = m_snapshot->walk.RowCount() * (shown[kRecordLayer].size() + 3);
  if (!excel.CheckFolder("CReportVisual::ReportExcel", cells) ||
      !CreateReportBook(excel, "CReportVisual::ReportExcel"))
    return false;
  bool ok = ReportSheet(excel, shown, 0);
  for (size_t s = 1; ok && s < SheetsForCells(widest); ++s)
    ok = excel.AddNamedSheet((L"Sheet" + std::to_wstring(s + 1)).c_str()) &&
         ReportSheet(excel, shown, s);
  excel.SetRowHeight(excel.GetActiveSheet(), kVisualRow4, kVisualRow4, NS_ZEQ::CExcelExport::kNewSheetRow4Height);
  excel.m_nLanguage = m_nLanguage;
  // A stopped or failed export saves nothing: no half workbook under the output path.
  const bool saved = ok && !Stopped() && excel.SaveReport();
  excel.CloseBook();
  ReportRecordsGone();
  return ok && saved;
}

bool CReportVisual::ReportSheet(CVisualExcel& excel, const LayerPositions& shown, size_t sheet)
{
  const std::pair<size_t, size_t> window = SheetWindow(sheet);
  AddProgressItems();
  std::string line;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    line += kVisualIndent[layer];
    AppendWindow(line, m_snapshot->titles[layer], shown[layer], window, SIZE_MAX);
    line += '\n';
  }
  excel.AddRow(line.c_str());
  excel.FormatHeadRows();
  excel.m_strHeadRows = line;

  const size_t underscore = UnderscorePosition(m_snapshot->columns[kRecordLayer]);
  const int cycles = static_cast<int>(shown[kCycleLayer].size());
  const int stepEnd = static_cast<int>(shown[kStepLayer].size()) + 1;
  const int records = sheet == 0 ? static_cast<int>(std::min(shown[kRecordLayer].size(), kFirstSheetCells))
                                 : kFurtherRecordColumns;
  std::vector<std::wstring> cells;
  const bool walked = m_snapshot->walk.Walk([&](const VisualRow& row) {
    if (Stopped())
      return false;
    excel.MakeRoomForRows(1);
    const int at = static_cast<int>(excel.GetRowsWritten() + excel.GetRowsInBlock() + 1);
    if (!ReadRow(row, cells))
      return false;
    line = kVisualIndent[row.layer];
    AppendWindow(line, cells, shown[row.layer], window, row.layer == kRecordLayer ? underscore : SIZE_MAX);
    NS_ZEQ::CWorksheet* active = excel.GetActiveSheet();
    if (row.layer == kCycleLayer) {
      excel.SetInteriorColour(active, 1, at, cycles, at, kCycleRowColour);
      excel.AddRowText(line.c_str(), sheet == 0 ? std::min(cycles, int(kFirstSheetCells)) : cycles);
    } else if (row.layer == kStepLayer) {
      excel.SetInteriorColour(active, 1, at, stepEnd, at, kStepRowColour);
      excel.AddRow(line.c_str());
    } else {
      excel.AddRowText(line.c_str(), records);
    }
    m_Progress.Step();
    return true;
  });
  if (sheet > 0)
    excel.SetRowHeight(excel.GetActiveSheet(), kVisualRow4, kVisualRow4, NS_ZEQ::CExcelExport::kNewSheetRow4Height);
  excel.FlushBlock();
  return walked && !Stopped();
}

// --- PDF --------------------------------------------------------------------------------------

namespace visual_internal {

// Places band sequences of texts on the pages of a document: 26 texts to a band, a new framed
// page when the next band would not fit.
class BandWriter {
public:
  explicit BandWriter(CPdfPage& pdf)
      : m_pdf(pdf), m_y0(pdf.m_fLeftRowY - static_cast<float>(pdf.m_nPdfLine) * CPdfPage::kLineHeight -
                           kBandTopDrop)
  {
  }

  // One band sequence: the texts at the shown positions.
  void Write(const std::vector<std::wstring>& texts, const ColumnPositions& shown,
             size_t underscore)
  {
    std::wstring scratch;
    for (size_t k = 0; k < shown.size(); ++k) {
      if (k > 0 && k % kBandTexts == 0)
        NextBand();
      const float x = CPdfPage::kBodyX + kBandSpacing * static_cast<float>(k % kBandTexts);
      const float y = m_y0 - CPdfPage::kLineHeight * static_cast<float>(m_u) -
                      (k % 2 == 1 ? kBandOddDrop : 0);
      m_pdf.SetFontSize(kBandTextSize);
      Place(k % 2, x, y, ShownText(texts, shown[k], underscore, scratch));
    }
    NextBand();
  }

  // A text at x on its height; a text that the page's frame would narrow (the band's last
  // ones) moves left as far as it needs, up to the end of its neighbour on its height.
  void Place(size_t height, float x, float y, const std::wstring& text)
  {
    const float room = 2 * kBandSpacing - CPdfPage::kCellGap;
    float width = m_pdf.CellWidth(x, room);
    if (width < room) {
      const float right = x + width;
      const float need = m_pdf.TextWidth(text);
      if (need > width) {
        x = std::max(m_end[height] + CPdfPage::kCellGap, right - need);
        width = right - x;
      }
    }
    m_end[height] = x + m_pdf.FitTextOut(x, y, text, width);
  }

private:
  void NextBand()
  {
    m_end[0] = m_end[1] = 0;
    m_u += kBandLines;
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + 1 + m_u)) {
      m_y0 = m_pdf.m_fLeftRowY - kBandTopDrop;
      m_u = 0;
    }
  }

  CPdfPage& m_pdf;
  float m_y0;
  int m_u = 0;  // lines of the next band below m_y0
  float m_end[2] = {0, 0};  // where the last text on each height of the band ends
};

}  // namespace visual_internal

bool CReportVisual::ReportPdf(CPdfPage& pdf)
{
  LayerPositions shown;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer)
    shown[layer] = DisplayPositions(m_snapshot->columns[layer], layer);
  AddProgressItems();
  pdf.SetFontSize(kBandHeadFontSize);
  BandWriter bands(pdf);
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer)
    bands.Write(m_snapshot->titles[layer], shown[layer], SIZE_MAX);
  const size_t underscore = UnderscorePosition(m_snapshot->columns[kRecordLayer]);
  std::vector<std::wstring> cells;
  const bool walked = m_snapshot->walk.Walk([&](const VisualRow& row) {
    if (Stopped() || pdf.OutputFailed() || !ReadRow(row, cells))
      return false;
    bands.Write(cells, shown[row.layer], row.layer == kRecordLayer ? underscore : SIZE_MAX);
    m_Progress.Step();
    return true;
  });
  return walked && !Stopped();
}

// --- Text -------------------------------------------------------------------------------------

bool CReportVisual::ReportText()
{
  platform::FileSystem& files = m_pFiles ? *m_pFiles : platform::PosixFiles();
  std::wstring path = OutputPath();
  TrimTxtExtension(path);
  path += L".txt";
  // The file the text form will write: a backslash of the name ends a folder.
  if (files.IsFile(ReportFsPath(path))) {
    const bool english = m_nLanguage == kLanguageEnglish;
    if (!AskYesNo(m_hOwnerWnd, english ? L"File is exist.Do you cover it?" : L"文件已存在，是否覆盖",
                  english ? L"Tip" : L"提示"))
      return false;
  }
  constexpr char kOperation[] = "CReportVisual::ReportText";
  ReportOutputFile output(&files);
  if (!output.Begin(path)) {
    output.ReportFailure(m_hOwnerWnd, m_nLanguage, kOperation);
    return false;
  }
  NS_ZEQ::CFileRW file(files);
  if (!file.Open(output.TempPath(), NS_ZEQ::CFileRW::kCreateAlways, false)) {
    output.NoteError(file.OpenError());
    return output.Finish(false, false, m_hOwnerWnd, m_nLanguage, kOperation);
  }
  AddProgressItems();
  std::array<ColumnPositions, 3> shown;
  std::string line;
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    shown[layer] = StatePositions(m_snapshot->columns[layer]);
    line += kVisualIndent[layer];
    for (size_t p : shown[layer]) {
      if (p < m_snapshot->titles[layer].size())
        AppendCodePage(line, m_snapshot->titles[layer][p]);
      line += kVisualTitleEnd;
    }
    line += kVisualLineEnd;
  }
  bool written = AppendToOutput(file, output, line);
  std::vector<std::wstring> cells;
  std::wstring scratch;
  const bool walked = m_snapshot->walk.Walk([&](const VisualRow& row) {
    if (!written || Stopped() || !ReadRow(row, cells))
      return false;
    line = kVisualRowPrefix[row.layer];
    for (size_t p : shown[row.layer]) {
      AppendCodePage(line, ShownText(cells, p, SIZE_MAX, scratch));
      line += kVisualCellEnd;
    }
    line += kVisualLineEnd;
    written = AppendToOutput(file, output, line);
    m_Progress.Step();
    return written;
  });
  written = CloseOutput(file, output) && written;
  const bool done = output.Finish(walked && written, Stopped() || m_gone.Gone(), m_hOwnerWnd,
                                  m_nLanguage, kOperation);
  ReportRecordsGone();
  return done;
}

// --- The export -------------------------------------------------------------------------------

bool CReportVisual::DoReport(CGridDataAccess* access, void*, void*)
{
  if (!access)
    return false;
  if (m_nFormat != kFormatWorkbook && m_nFormat != kFormatText && m_nFormat != kFormatPdf)
    return false;
  if (!m_snapshot) {
    LogVisualError("DoReport", "no snapshot of the grid was taken");
    return false;
  }
  m_Progress.m_pCtrl = m_pProgressWnd;
  switch (m_nFormat) {
    case kFormatWorkbook: return ReportExcel();
    case kFormatText: return ReportText();
    case kFormatPdf: {
      CPdfPage pdf;
      const std::time_t now = m_tExportTime ? m_tExportTime : std::time(nullptr);
      bool ok = pdf.BeginPdf(PdfHeader::kExportTime, m_nLanguage, now);
      if (!pdf.ExportPdfBasicInfo(m_strFolder, m_strFileName, m_strFileName, m_snapshot->info,
                                  m_nLanguage, PdfDeviceId::kUpper))
        ShowError(m_hOwnerWnd, L"导出基本信息失败", L"Error");
      ok = ReportPdf(pdf) && ok;
      const bool saved = pdf.EndPdf(ok, Stopped() || m_gone.Gone(), m_hOwnerWnd) && ok;
      ReportRecordsGone();
      return saved;
    }
    default: return false;
  }
}

}  // namespace reports
