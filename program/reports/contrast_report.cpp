/*
 * Exports a comparison of test files as a workbook or as a PDF document. DoContrastReport checks
 * the parameter and the format, and builds a ContrastReport whose constructor gathers the files,
 * their record steps, the comparison table, its headings and the curve groups. Workbook and Pdf
 * then write from those members, section by section, and the first section that returns false
 * keeps the later ones from starting. The stop flag, the progress count and the settings are
 * shared through the CReportLayer that both forms refer to. Progress is totalled once by AddTotal
 * and counted off by Step, which also tells the loops when the user has stopped the export.
 */
#include "program/reports/contrast_report.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

#include "common/conversions.h"
#include "common/pasted_field.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "program/comparison/contrast_param.h"
#include "program/comparison/contrast_table.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/curve_group_rules.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/reports/export_rules.h"
#include "program/reports/layer_report.h"
#include "program/reports/report_output.h"
#include "toolkit/workbook/png_size.h"

namespace reports {
namespace contrast_internal {

constexpr int kContrastLogCode = 656;
constexpr float kFirstRowHeight = 20.25f;
constexpr float kWideColumn = 24;
// Must equal the number of entries InfoHead and InfoCells return, with the colour last: InfoSheet
// formats this many columns and fills the last one with the file's colour.
constexpr int kInfoColumns = 6;
// The divisor of the page width for the PDF record rows, passed for the heading and the records
// alike so that they line up.
constexpr int kRecordColumns = 12;
constexpr float kSectionSize = 14;
constexpr float kLayerSize = 13;
constexpr float kLineSize = 7;
constexpr float kTableSize = 5;
constexpr float kHeadingY = 50;  // the heading's baseline below the page's top edge
constexpr float kBodyDrop = 10;  // the body's first line below the block top
// The record table's absolute time stands this far right of its column, as in the layered PDF.
constexpr size_t kAbsoluteTimeColumn = 10;
constexpr float kNudge = 10;

// One text in both report languages; Say picks one. The pointers are not owned, which suits the
// string literals used here.
struct Words {
  const wchar_t* zh;
  const wchar_t* en;
};

// Code page 936 bytes of a text.
std::string Gbk(const std::wstring& text)
{
  return platform::WideToGbk(text);
}

// One compared file as the report writes it: a copy of its item (sharing the data objects)
// and what the report reads of it.
struct ContrastFile {
  // ContrastReport::m_param keeps a pointer to this member, so a ContrastFile must stay where it
  // is once the constructor has filled m_param.items.
  ContrastFileItem item;
  std::shared_ptr<const GridRowSource> source;
  // Read once from the channel information; the three numbers go into the record sheet's name, the
  // channel also into the information table.
  uint32_t device = 0, unit = 0, channel = 0;
  std::wstring start, barcode;
  double scale = 1;
  // Pairs of cycle index and step index, both 0-based, in the order written.
  std::vector<std::pair<uint32_t, uint64_t>> steps;  // whose records are listed
  uint64_t records = 0;                              // records listed

  // Record positions of a step: [first, end).
  std::pair<uint64_t, uint64_t> RecordsOf(uint64_t step) const
  {
    // Without a record file the count is 0 and every step comes out empty.
    const uint64_t count = source->records ? source->records->RecordCount() : 0;
    const StepStatRecord& s = source->index->Steps()[step];
    // endPos is the step's last record, so 1 is added for the open end, after widening so that the
    // sum cannot wrap in a narrower type. The file may hold fewer records than the index says:
    // with startPos 100, endPos 149 and 120 records the result is [100, 120).
    const uint64_t end = std::min<uint64_t>(uint64_t{s.endPos} + 1, count);
    // The end is kept at or above the start so that a caller may subtract the two unsigned values:
    // with startPos 100 and only 80 records this gives the empty range [100, 100).
    return {s.startPos, std::max<uint64_t>(s.startPos, end)};
  }
  std::wstring SheetName(size_t position) const
  {
    // The running number keeps the names apart when the same channel is compared twice. Position
    // 0, device 0x1A, unit 1 and channel 3 give Record1_0000001A_1_3.
    return platform::GbkToWide(
        FormatStr("Record%zu_%08X_%u_%u", position + 1, device, unit, channel));
  }
};

// The cells of a workbook row, each followed by a TAB; a TAB or line break that a text of a file
// holds (its barcode) does not end its cell, and a file's name or path keeps the characters code
// page 936 has not (PastedPathField).
std::string JoinCells(const std::vector<std::wstring>& cells)
{
  // The row comes back without a line end; the callers append it.
  std::string row;
  for (const std::wstring& cell : cells)
    row += PastedPathField(cell) + "\t";
  return row;
}

// The lines of a PDF section below the basic block: a new framed page before a line would lie
// below the bottom margin.
class PdfLines {
public:
  // Reads the page's left row position, so the page must have been begun before this object is
  // made.
  explicit PdfLines(CPdfPage& pdf) : m_pdf(pdf), m_y0(pdf.m_fLeftRowY - kBodyDrop) {}
  // PDF coordinates grow upwards, hence each further line has a smaller y.
  float Y() const { return m_y0 - static_cast<float>(m_u) * CPdfPage::kLineHeight; }
  // Makes room for `k` further lines below this one.
  void Reserve(int k)
  {
    if (m_pdf.NewPdfPageIfFull(m_pdf.m_nPdfLine + m_u + k + 1)) {
      // A new page has its own block top, so the origin is read again and the line count restarts;
      // keeping the old values would place the text where the previous page ended.
      m_y0 = m_pdf.m_fLeftRowY - kBodyDrop;
      m_u = 0;
    }
  }
  void Advance(int k)
  {
    // The page break is made after moving on, not before drawing, so the next text can be drawn at
    // Y() without a check of its own. When a new page starts, the rest of the distance is dropped
    // and writing begins at its first line.
    m_u += k;
    Reserve(0);
  }
  void Title(const std::wstring& text, float size)
  {
    m_pdf.SetFontSize(size);
    m_pdf.CentredText(Y(), text);
    Advance(1);
  }
  // Text i at x = 50 + i x the column width, the text `nudged` moved right by kNudge. Each fits
  // the room up to the next text (or the page's margin), so that none runs into its neighbour;
  // the first (a file's name) is drawn smaller but never cut.
  void Row(const std::vector<std::wstring>& texts, float size, size_t columns,
           size_t nudged = SIZE_MAX)
  {
    m_pdf.SetFontSize(size);
    // At least one column is assumed, so an empty heading does not divide by zero. A right limit
    // of 480 and 12 columns give 40 per column; text 10, if nudged, then stands at 50 + 400 + 10 =
    // 460.
    const float c = m_pdf.m_fRightLimit / static_cast<float>(std::max<size_t>(columns, 1));
    const auto x = [&](size_t i) {
      return CPdfPage::kBodyX + static_cast<float>(i) * c + (i == nudged ? kNudge : 0.0f);
    };
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].empty())
        continue;
      // The last text on the row may reach as far as the page width, less the gap and whatever
      // CellWidth takes off.
      float next = m_pdf.m_fPageWidth;
      for (size_t j = i + 1; j < texts.size(); ++j) {
        // Empty texts are passed over, so a long text may spread across empty cells to its right:
        // in "a", "", "b" the first one gets the room of two columns.
        if (!texts[j].empty()) {
          next = x(j);
          break;
        }
      }
      m_pdf.FitTextOut(x(i), Y(), texts[i],
                       m_pdf.CellWidth(x(i), next - x(i) - CPdfPage::kCellGap), i == 0);
    }
    Advance(1);
  }

private:
  // Not owned; the page must outlive this object.
  CPdfPage& m_pdf;
  float m_y0;
  // Lines used below m_y0 on the current page.
  int m_u = 0;
};

// The layered workbook writer without the cycle charts (the comparison has no cycle sheet).
class CContrastExcel : public CReportLayer::CLayerExcel {
protected:
  void BeforeSave(bool) override {}
};

// One comparison export over the writer's choices.
class ContrastReport {
public:
  // The parameter is read only during construction; the writer is kept by reference and must
  // outlive the report.
  ContrastReport(CReportLayer& writer, const CContrastParam& param);

  // No file takes part in the comparison.
  bool Empty() const { return m_files.empty(); }
  // True only when the workbook was saved; a stop, a failed section or a refused folder check
  // gives false.
  bool Workbook();
  bool Pdf();

private:
  std::wstring Say(const Words& w) const
  {
    return m_writer.m_nLanguage == kLanguageEnglish ? w.en : w.zh;
  }
  std::wstring Path() const { return JoinExportPath(m_writer.m_strFolder, m_writer.m_strFileName); }
  std::vector<std::wstring> InfoHead() const;
  std::vector<std::wstring> InfoCells(const ContrastFile& file) const;
  std::wstring GroupTitle(const CurveGroup& group) const;
  // False when there is no picture source, when nothing was drawn and also after a stop, so
  // callers ask Stopped() before they report a missing picture.
  bool Picture(const CurveGroup& group, ChartPicture& picture) const;
  void PictureMissing();
  void AddTotal();
  // Counts one item of AddTotal's sum as done. False means the user has stopped the export, and
  // the calling loop has to end.
  bool Step()
  {
    m_writer.m_Progress.Step();
    return !m_writer.Stopped();
  }

  bool InfoSheet(CContrastExcel& excel);
  bool TableSheet(CContrastExcel& excel);
  bool CurveSheet(CContrastExcel& excel);
  bool RecordSheet(CContrastExcel& excel, size_t position);

  bool PdfTable(PdfLines& lines, const std::wstring& title, const std::vector<std::wstring>& head,
                const std::vector<std::vector<std::wstring>>& rows, float size);
  bool PdfCurves(CPdfPage& pdf, PdfLines& lines);
  bool PdfRecords(PdfLines& lines, size_t position);
  // A record of a file's list that the file no longer holds (cut short since the snapshot):
  // noted with the file, whose export then fails.
  void NoteRecordGone(const ContrastFile& file, uint64_t position)
  {
    // Only the first file is kept for the message; the path must be taken before Note, which
    // changes what Gone() answers.
    if (!m_gone.Gone())
      m_goneFile = file.item.path;
    m_gone.Note(static_cast<uint32_t>(position));
  }
  void ReportRecordsGone() const
  {
    m_gone.Show(m_writer.m_hOwnerWnd, m_writer.m_nLanguage, "CReportLayer::DoContrastReport",
                m_goneFile);
  }

  CReportLayer& m_writer;
  RecordsGone m_gone;
  std::wstring m_goneFile;
  // Not to be resized after construction, because m_param.items points into its elements.
  std::vector<ContrastFile> m_files;
  CContrastParam m_param;  // the snapshot: mode and time flag, items pointing into m_files
  // Stays empty when FillContrastTable returns nothing; the table section then has its heading row
  // alone.
  ContrastTable m_table;
  std::vector<std::wstring> m_tableHead;
  std::vector<CurveGroup> m_groups;
};

ContrastReport::ContrastReport(CReportLayer& writer, const CContrastParam& param) : m_writer(writer)
{
  // The items are deliberately not taken over here: the caller's pointers refer to the
  // comparison's own items, while the report must read its copies, which are added further down.
  m_param.absoluteTime = param.absoluteTime;
  m_param.mode = param.mode;
  for (const ContrastFileItem* item : param.items) {
    // Items left out here, or below for want of a row source, get no position in m_files, so a
    // position there is not the item's position in the comparison.
    if (item == nullptr || !item->include || !item->cache || !item->statistics)
      continue;
    ContrastFile file;
    file.item = *item;
    file.source = GridRowSource::FromCache(*item->cache, *item->statistics);
    if (!file.source)
      continue;
    // Keeps channel information built here alive while info points to it; it is needed only when
    // the item has none loaded.
    std::unique_ptr<CDataChlInfo> own;
    const CDataChlInfo* info = item->channelInfo.get();
    if (info == nullptr || !info->IsLoaded()) {
      own = std::make_unique<CDataChlInfo>(item->cache.get());
      own->Initialize();
      info = own.get();
    }
    file.device = info->DeviceNumber();
    file.unit = info->UnitNumber();
    file.channel = info->ChannelNumber();
    file.start = platform::GbkToWide(info->GetStartTimeText());
    file.barcode = platform::GbkToWide(info->GetBarcodeText());
    file.scale = item->statistics->GetValueScale();
    // A zero scale would be of no use for the record values, so it is replaced by 1, which leaves
    // them as they are.
    if (file.scale == 0)
      file.scale = 1;
    file.steps = ContrastReportSteps(*item, param.mode, writer.m_contrast.cycleKind);
    // The steps the snapshot's index holds (the same index the statistics published).
    const uint64_t steps = file.source->index->Steps().size();
    std::erase_if(file.steps, [steps](const auto& entry) { return entry.second >= steps; });
    m_files.push_back(std::move(file));
  }
  // A second loop, because the addresses of the items may be taken only after the last push_back:
  // a vector that grows moves its elements and would leave the earlier pointers dangling.
  for (ContrastFile& file : m_files) {
    for (const auto& [cycle, step] : file.steps) {
      const auto [from, to] = file.RecordsOf(step);
      file.records += to - from;
    }
    m_param.items.push_back(&file.item);
  }
  // The same units go to the table and to its headings, so that the unit a heading names fits the
  // values below it.
  const ContrastTableUnits units{writer.m_units.m_nUnitA == 1};
  if (std::optional<ContrastTable> table = FillContrastTable(m_param, units))
    m_table = std::move(*table);
  m_tableHead = ContrastTableHeaders(m_param.mode, writer.m_nLanguage == kLanguageEnglish, units);
  tarvox_ConvertToCurveGroups(writer.m_contrast.groups, m_groups);
}

void ContrastReport::AddTotal()
{
  // One item for each Step call of a full export: the information rows, the table rows, the curve
  // groups and the records. Two files of 1000 records, 30 table rows and 3 groups make 2 + 30 + 3
  // + 2000 = 2035. A section that calls Step for anything more has to be added here as well.
  uint64_t items = m_files.size() + m_table.rows.size() + m_groups.size();
  for (const ContrastFile& file : m_files)
    items += file.records;
  CReportProgress& p = m_writer.m_Progress;
  // Added to what the progress already holds, a negative total counting as 0. The sum is formed in
  // 64 bits and capped, since m_nTotal is an int.
  p.m_nTotal =
      static_cast<int>(std::min<uint64_t>(uint64_t(std::max(p.m_nTotal, 0)) + items, INT32_MAX));
}

std::vector<std::wstring> ContrastReport::InfoHead() const
{
  const Words choice = m_param.mode == kContrastCycles  ? Words{L"循环", L"Cycles"}
                       : m_param.mode == kContrastSteps ? Words{L"工步", L"Steps"}
                                                        : Words{L"循环范围", L"Cycle Range"};
  // The order must match InfoCells, which supplies the values column by column.
  return {Say({L"文件", L"File"}),
          Say({L"通道", L"Channel"}),
          Say({L"开始时间", L"Start Time"}),
          Say({L"电池条码", L"Barcode"}),
          Say(choice),
          Say({L"颜色", L"Colour"})};
}

std::vector<std::wstring> ContrastReport::InfoCells(const ContrastFile& file) const
{
  // Pdf() replaces the first cell with the file's name, so the path has to stay in front.
  return {file.item.path,
          std::to_wstring(file.channel),
          file.start,
          file.barcode,
          ContrastChoiceText(file.item, m_param.mode),
          ContrastColourText(file.item.colours[0])};
}

std::wstring ContrastReport::GroupTitle(const CurveGroup& group) const
{
  // The variable table of the first file serves the titles of all groups, even where the files
  // differ.
  const VYK90::VarInfoTable* table = m_files.empty() ? nullptr : m_files.front().source->table;
  return curvegroups::DisplayText(group, TitleSource{m_writer.m_nLanguage, table});
}

void ContrastReport::PictureMissing()
{
  // Once per export: the report is written without the pictures it could not draw.
  if (!m_writer.PartMissing())
    ShowError(m_writer.m_hOwnerWnd, Say({L"导出曲线失败", L"Exporting the curves failed"}),
              L"Error");
  // Sets what PartMissing() reports, so that the next missing picture brings up no second message.
  m_writer.NotePartMissing();
}

bool ContrastReport::Picture(const CurveGroup& group, ChartPicture& picture) const
{
  IContrastPictureSource* source = m_writer.m_contrast.pictures;
  // The stop flag itself is handed over, not its present value, so that a long drawing can notice
  // a stop while it runs.
  return source != nullptr && source->DrawGroup(m_param, group, kContrastPictureWidth,
                                                kContrastPictureHeight, m_writer.m_bStop, picture);
}

// --- The workbook ------------------------------------------------------------------------------

void StartSheet(CContrastExcel& excel, const std::wstring& name)
{
  excel.AddNamedSheet(name.c_str());
  excel.ActivateSheetByName(name.c_str());
}

void EndSheet(CContrastExcel& excel)
{
  // The pending rows are flushed first, while their sheet is still the active one; the row height
  // then goes to the sheet active at the end.
  excel.FlushBlock();
  excel.SetRowHeight(excel.GetActiveSheet(), 1, 1, kFirstRowHeight);
}

bool ContrastReport::InfoSheet(CContrastExcel& excel)
{
  // No StartSheet here: Workbook creates the book with the Info sheet already in it, and this
  // section must therefore come first.
  NS_ZEQ::CWorksheet* sheet = excel.GetActiveSheet();
  const int rows = static_cast<int>(m_files.size()) + 1;
  // The text format has to be set before the rows go in, or Excel may turn a barcode such as 0012
  // into the number 12.
  excel.SetNumberFormat(excel.GetRange(sheet, 1, 1, kInfoColumns, rows), L"@");
  excel.SetColumnWidth(sheet, 1, 1, kWideColumn * 2);
  excel.SetColumnWidth(sheet, 3, 5, kWideColumn);
  excel.AddRow((JoinCells(InfoHead()) + "\n").c_str());
  bool ok = true;
  for (size_t i = 0; i < m_files.size() && ok; ++i) {
    excel.AddRow((JoinCells(InfoCells(m_files[i])) + "\n").c_str());
    // Rows are 1-based and row 1 holds the headings, so file 0 is coloured in row 2.
    excel.SetInteriorColour(sheet, kInfoColumns, static_cast<int>(i) + 2, kInfoColumns,
                            static_cast<int>(i) + 2, m_files[i].item.colours[0]);
    ok = Step();
  }
  EndSheet(excel);
  return ok;
}

bool ContrastReport::TableSheet(CContrastExcel& excel)
{
  StartSheet(excel, L"Contrast");
  NS_ZEQ::CWorksheet* sheet = excel.GetActiveSheet();
  // At least one column, so that the range is valid even without headings.
  const int columns = static_cast<int>(std::max<size_t>(m_tableHead.size(), 1));
  excel.SetNumberFormat(
      excel.GetRange(sheet, 1, 1, columns, static_cast<int>(m_table.rows.size()) + 1), L"@");
  excel.SetColumnWidth(sheet, 1, columns, kWideColumn);
  excel.AddRow((JoinCells(m_tableHead) + "\n").c_str());
  bool ok = true;
  for (size_t i = 0; i < m_table.rows.size() && ok; ++i) {
    excel.AddRow((JoinCells(m_table.rows[i].cells) + "\n").c_str());
    ok = Step();
  }
  EndSheet(excel);
  return ok;
}

bool ContrastReport::CurveSheet(CContrastExcel& excel)
{
  StartSheet(excel, L"Curve");
  // The loop tests only ok, so a stop that came before this sheet must be taken up here to avoid
  // drawing the first picture.
  bool ok = !m_writer.Stopped();
  for (size_t i = 0; i < m_groups.size() && ok; ++i) {
    excel.AddRow((Gbk(GroupTitle(m_groups[i])) + "\t\n").c_str());
    // Brings the title into the sheet before the picture is pasted.
    excel.FlushBlock();
    ChartPicture picture;
    NS_ZEQ::CSheetPicture sheetPicture;
    // A picture counts as missing if it was not drawn or if its PNG data cannot be made into a
    // sheet picture. After a stop neither is reported, as the user ended the export himself.
    if (Picture(m_groups[i], picture) &&
        NS_ZEQ::MakeSheetPicture(std::move(picture.png), sheetPicture))
      excel.PastePicture(sheetPicture, 0, 0);
    else if (!m_writer.Stopped())
      PictureMissing();
    ok = Step();
  }
  EndSheet(excel);
  return ok;
}

bool ContrastReport::RecordSheet(CContrastExcel& excel, size_t position)
{
  const ContrastFile& file = m_files[position];
  // Set before the sheet is started and put back after it is ended, so that the writer handles
  // only the record sheets, with any further sheets they run into, as this kind.
  excel.m_nSheetKind = CReportLayer::kSheetRecord;
  StartSheet(excel, file.SheetName(position));
  excel.WriteRecordSheet();
  ReportRecordReader reader(*file.source);
  const StepList& steps = file.source->index->Steps();
  bool ok = !m_writer.Stopped();
  std::string row;
  for (size_t k = 0; k < file.steps.size() && ok; ++k) {
    const auto [cycle, step] = file.steps[k];
    // Looked up once per step, since all records of the step share it.
    const std::string stepName = Gbk(GetStepTypeName(steps[step].type));
    const auto [from, to] = file.RecordsOf(step);
    for (uint64_t p = from; p < to && ok; ++p) {
      const CDataRecord* r = reader.At(p);
      // The range was limited to the record count, yet the read can still fail if the file has
      // since been cut short. Clearing ok ends both loops and keeps the workbook from being saved.
      if (r == nullptr) {
        NoteRecordGone(file, p);
        ok = false;
        break;
      }
      row.clear();
      AppendLayerRecordRow(row, *r, stepName, cycle, step, m_writer.m_units, file.scale,
                           file.source->recordKind);
      row += '\n';
      // Must come before AddRow: a row is added only after the sheet, or a further one, has room
      // for it.
      excel.MakeRoomForRows(1);
      excel.AddRow(row.c_str());
      ok = Step();
    }
  }
  EndSheet(excel);
  excel.m_nSheetKind = CReportLayer::kSheetOther;
  return ok;
}

bool ContrastReport::Workbook()
{
  const bool en = m_writer.m_nLanguage == kLanguageEnglish;
  CContrastExcel excel;
  excel.m_nLanguage = m_writer.m_nLanguage;
  excel.m_pPrompt = m_writer.m_hOwnerWnd;
  excel.m_bAskOverwrite = m_writer.m_bAskOverwrite;
  excel.m_pAnswer = m_writer.m_pContinuation;
  excel.m_nSheetRows = m_writer.m_nSheetRows;
  excel.m_units = m_writer.m_units;
  // The name given here is that of the sheet InfoSheet fills.
  if (!excel.CreateOneBlankBook(L"Info")) {
    ShowError(m_writer.m_hOwnerWnd, en ? L"Create book error" : L"创建excel工作薄失败",
              en ? L"error" : L"错误");
    CLogFile::GetInstance().WriteLog(logging::kError, kContrastLogCode,
                                     Gbk(L"%s: 创建工作薄失败").c_str(),
                                     "CReportLayer::DoContrastReport");
    return false;
  }
  // The path and the stop flag are set before CheckFolder, which works on this object.
  excel.m_strPath = Path();
  excel.SetStopFlag(&m_writer.m_bStop);
  constexpr uint64_t kCellsPerRecord = 16;  // a record's row on its file's record sheet
  uint64_t records = 0;
  for (const ContrastFile& file : m_files)
    records += file.records;
  // The second argument is the export's rough size in cells: 10,000 records count as 160,000. Only
  // the records are counted, not the smaller sheets.
  if (!excel.CheckFolder("CReportLayer::DoContrastReport", records * kCellsPerRecord))
    return false;
  // Only after the folder check, so that a refused export does not raise the progress total.
  AddTotal();
  bool ok = InfoSheet(excel) && TableSheet(excel) && CurveSheet(excel);
  for (size_t i = 0; i < m_files.size() && ok; ++i)
    ok = RecordSheet(excel, i);
  excel.m_nLanguage = m_writer.m_nLanguage;
  // A stopped or failed export saves nothing: no half workbook under the output path.
  const bool saved = ok && !m_writer.Stopped() && excel.SaveReport();
  // Reached after a failed section too, so the book is closed whether or not it was saved; the
  // message about lost records follows.
  excel.CloseBook();
  ReportRecordsGone();
  return saved;
}

// --- The PDF document ----------------------------------------------------------------------------

bool ContrastReport::PdfTable(PdfLines& lines, const std::wstring& title,
                              const std::vector<std::wstring>& head,
                              const std::vector<std::vector<std::wstring>>& rows, float size)
{
  lines.Title(title, kSectionSize);
  lines.Row(head, size, head.size());
  for (const std::vector<std::wstring>& row : rows) {
    if (m_writer.Stopped())
      return false;
    // Uses the heading's column count, not the row's own, so that the values stand under their
    // headings.
    lines.Row(row, size, head.size());
    if (!Step())
      return false;
  }
  return true;
}

bool ContrastReport::PdfCurves(CPdfPage& pdf, PdfLines& lines)
{
  lines.Title(Say({L"曲线", L"Curve"}), kSectionSize);
  const float width = pdf.m_fRightLimit;
  // The multiplication comes first, in float; 500 / 800 on its own would be an integer division
  // giving 0. A width of 480 gives a height of 300.
  const float height = width * kContrastPictureHeight / kContrastPictureWidth;
  // Rounded up to whole lines: a height of 300 with a line height of 12 gives 25 + 1 = 26 lines.
  const int pictureLines = static_cast<int>(height / CPdfPage::kLineHeight) + 1;
  for (const CurveGroup& group : m_groups) {
    if (m_writer.Stopped())
      return false;
    ChartPicture picture;
    const bool drawn = Picture(group, picture);
    // Room for the title and the picture together, so that a page break cannot part them.
    lines.Reserve(pictureLines + 1);
    pdf.SetFontSize(kLineSize);
    pdf.CentredText(lines.Y(), GroupTitle(group));
    lines.Advance(1);
    // Follows the proportions of the picture actually drawn, which need not be exactly those asked
    // for. Without a picture h is 0, and the test below then skips the drawing.
    const float h = drawn && picture.width > 0 ? width * static_cast<float>(picture.height) /
                                                     static_cast<float>(picture.width)
                                               : 0;
    // The image is placed by its lower edge, hence Y() less the height.
    if ((h <= 0 || !pdf.DrawPngImage(picture.png, CPdfPage::kBodyX, lines.Y() - h, width, h)) &&
        !m_writer.Stopped())
      PictureMissing();
    // The same distance is kept when the picture is missing, leaving its place blank.
    lines.Advance(pictureLines);
    if (!Step())
      return false;
  }
  return true;
}

bool ContrastReport::PdfRecords(PdfLines& lines, size_t position)
{
  const ContrastFile& file = m_files[position];
  lines.Title(Say({L"记录_", L"Records_"}) + file.item.name, kLayerSize);
  // Written once per file; a page break within the records does not repeat it.
  lines.Row(LayerRecordHeads(m_writer.m_nLanguage, m_writer.m_units), kTableSize, kRecordColumns,
            kAbsoluteTimeColumn);
  ReportRecordReader reader(*file.source);
  const StepList& steps = file.source->index->Steps();
  for (const auto& [cycle, step] : file.steps) {
    const std::wstring stepName = GetStepTypeName(steps[step].type);
    const auto [from, to] = file.RecordsOf(step);
    for (uint64_t p = from; p < to; ++p) {
      if (m_writer.Stopped())
        return false;
      const CDataRecord* r = reader.At(p);
      if (r == nullptr) {
        // The false result makes Pdf() fail, and the noted file is named once the document has
        // been ended.
        NoteRecordGone(file, p);
        return false;
      }
      lines.Row(LayerRecordTexts(*r, stepName, cycle, step, m_writer.m_units, file.scale,
                                 file.source->recordKind),
                kTableSize, kRecordColumns, kAbsoluteTimeColumn);
      if (!Step())
        return false;
    }
  }
  return true;
}

bool ContrastReport::Pdf()
{
  // The comparison's export dialog does not refuse a taken name: as the workbook's save does, an
  // existing file is replaced only when the user says so.
  std::wstring target = Path();
  // Forward slashes serve the existence check only; the document's output path is set from Path()
  // unchanged.
  std::replace(target.begin(), target.end(), L'\\', L'/');
  if (platform::FileExists(platform::WideToUtf8(target)) &&
      !AskYesNo(m_writer.m_hOwnerWnd, NS_ZEQ::OverwriteQuestion(m_writer.m_nLanguage),
                NS_ZEQ::OverwriteCaption(m_writer.m_nLanguage)))
    return false;
  CPdfPage pdf;
  // An export time of 0 means none was set, and the current time is used.
  const std::time_t now = m_writer.m_tExportTime ? m_writer.m_tExportTime : std::time(nullptr);
  pdf.BeginPdf(PdfHeader::kTime, m_writer.m_nLanguage, now);
  pdf.SetOutputPath(Path());
  pdf.SetFontSize(CPdfPage::kHeadingFontSize);
  pdf.CentredText(pdf.m_fPageHeight - kHeadingY, m_writer.m_strFileName);
  AddTotal();
  // Created after BeginPdf, from which the page has its block position. All the sections share
  // this one object, so each goes on below the one before it.
  PdfLines lines(pdf);
  std::vector<std::vector<std::wstring>> rows;
  for (const ContrastFile& file : m_files) {
    rows.push_back(InfoCells(file));
    rows.back()[0] = file.item.name;  // the path does not fit a column
  }
  bool ok =
      PdfTable(lines, Say({L"对比信息", L"Contrast Information"}), InfoHead(), rows, kLineSize);
  rows.clear();
  for (const ContrastTableRow& row : m_table.rows)
    rows.push_back(row.cells);
  ok = ok && PdfTable(lines, Say({L"对比表", L"Contrast Table"}), m_tableHead, rows, kLineSize);
  ok = ok && PdfCurves(pdf, lines);
  for (size_t i = 0; i < m_files.size() && ok; ++i)
    ok = PdfRecords(lines, i);
  // EndPdf stands before ok in the condition so that it runs after a failed section too; the other
  // way round the document would be left open. Its second argument is true when the user stopped
  // or records were gone.
  const bool saved =
      pdf.EndPdf(ok, m_writer.Stopped() || m_gone.Gone(), m_writer.m_hOwnerWnd) && ok;
  ReportRecordsGone();
  return saved;
}

}  // namespace contrast_internal

// --- The file's choices --------------------------------------------------------------------------

std::vector<std::pair<uint32_t, uint64_t>> ContrastReportSteps(const ContrastFileItem& item,
                                                               uint8_t mode, int cycleKind)
{
  std::vector<std::pair<uint32_t, uint64_t>> out;
  if (!item.statistics || !item.statistics->Index())
    return out;
  const CycleList& cycles = item.statistics->Cycles();
  const uint64_t stepCount = item.statistics->Steps().size();
  // Adds every step of one cycle; a cycle index beyond the list adds nothing.
  const auto addCycle = [&](uint32_t c) {
    if (c >= cycles.size())
      return;
    // lastStep is inclusive and limited to the steps there are: a cycle of steps 4 to 9 with 8
    // steps in all gives 4 to 7. The case of no steps is split off because 0 - 1 would wrap; the
    // loop's second condition then adds nothing.
    const uint64_t last =
        std::min<uint64_t>(cycles[c].lastStep, stepCount == 0 ? 0 : stepCount - 1);
    for (uint64_t s = cycles[c].firstStep; s <= last && s < stepCount; ++s)
      out.emplace_back(c, s);
  };
  // Comes before the mode, so "all" ignores the file's own choice in each mode.
  if (cycleKind == kContrastAllCycles) {
    for (uint32_t c = 0; c < cycles.size(); ++c)
      addCycle(c);
  } else if (mode == kContrastCycles) {
    for (uint32_t c : item.cycles)
      addCycle(c);
  } else if (mode == kContrastSteps) {
    // Keeps the order of the list; a step listed twice has its records written twice.
    for (uint32_t s : item.steps)
      if (s < stepCount)
        out.emplace_back(item.statistics->FindCycleOfStep(s), s);
  } else {
    // A negative first cycle counts as 0, which also keeps the cast from wrapping. With a last
    // cycle below the first nothing is added.
    for (int c = std::max(item.firstCycle, 0); c <= item.lastCycle; ++c)
      addCycle(static_cast<uint32_t>(c));
  }
  return out;
}

std::wstring ContrastChoiceText(const ContrastFileItem& item, uint8_t mode)
{
  // A negative first cycle means no range to show, and the text is empty.
  if (mode == kContrastWhole)
    return item.firstCycle < 0
               ? std::wstring()
               : std::to_wstring(item.firstCycle + 1) + L"-" + std::to_wstring(item.lastCycle + 1);
  const std::vector<uint32_t>& list = mode == kContrastCycles ? item.cycles : item.steps;
  std::wstring text;
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    // Extends the run while the next entry is exactly one higher. For 0, 1, 2, 4 the first pass
    // ends at j = 2 and writes "1-3", the second adds ",5". The list is not sorted: 4, 0, 1 gives
    // "5,1-2".
    while (j + 1 < list.size() && list[j + 1] == list[j] + 1)
      ++j;
    if (!text.empty())
      text += L",";
    text += std::to_wstring(list[i] + 1);
    if (j > i)
      text += L"-" + std::to_wstring(list[j] + 1);
    i = j + 1;
  }
  return text;
}

std::wstring ContrastColourText(uint32_t colour)
{
  // Red is the lowest byte, so the bytes are written from low to high: 0x00FF8000 becomes #0080FF.
  // The top byte is ignored.
  return platform::GbkToWide(
      FormatStr("#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
}

// --- The export ----------------------------------------------------------------------------------

bool CReportLayer::DoContrastReport(void* param, void* /*parent*/, void* /*unused*/)
{
  const char* where = "CReportLayer::DoContrastReport";
  // The parameter arrives as an untyped pointer and is cast further down without a check, so the
  // caller must pass a CContrastParam.
  if (param == nullptr) {
    CLogFile::GetInstance().WriteLog(logging::kError, contrast_internal::kContrastLogCode,
                                     platform::WideToGbk(L"%s: 参数错误, 对比参数为空").c_str(),
                                     where);
    return false;
  }
  const bool english = m_nLanguage == kLanguageEnglish;
  if (m_nFormat == kFormatText) {
    // A format the comparison's dialog keeps from another export: it is said, not just failed.
    ShowError(m_hOwnerWnd,
              english ? L"The comparison report has no TXT form: choose EXCEL or PDF."
                      : L"对比报表没有TXT格式，请选择EXCEL或PDF",
              L"Error");
    return false;
  }
  if (m_nFormat != kFormatWorkbook && m_nFormat != kFormatPdf) {
    CLogFile::GetInstance().WriteLog(logging::kError, contrast_internal::kContrastLogCode,
                                     platform::WideToGbk(L"%s: 逻辑错误, 无效导出类型").c_str(),
                                     where);
    return false;
  }
  // Set before the report is run, as its steps report to this control.
  m_Progress.m_pCtrl = m_pProgressWnd;
  contrast_internal::ContrastReport report(*this, *static_cast<const CContrastParam*>(param));
  // Can be asked only after construction, because the constructor also drops included files that
  // have no data to read.
  if (report.Empty()) {
    CLogFile::GetInstance().WriteLog(logging::kError, contrast_internal::kContrastLogCode,
                                     platform::WideToGbk(L"%s: 没有对比的文件").c_str(), where);
    ShowError(m_hOwnerWnd,
              english ? L"No file is being compared: check a file of the comparison first."
                      : L"没有参与对比的文件，请先勾选对比的文件",
              L"Error");
    return false;
  }
  return m_nFormat == kFormatWorkbook ? report.Workbook() : report.Pdf();
}

}  // namespace reports
