/*
 * Turns the row pairs of a resistance list into a workbook in memory and then saves it.
 * WriteDcirReport copies the request, StartBook makes a book or loads the template, a
 * ReportBuilder fills it, and SaveBook settles the overwrite question and writes the file; an
 * earlier stage that fails ends the run before the output is touched. The builder has to add
 * sheets before it writes items, because an item looks its sheet up by number. The other functions
 * compose the channel block and work out output paths, settings checks and message texts, some of
 * them by looking at the disk.
 */
#include "program/dcir/dcir_report.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <memory>
#include <string_view>

#include "common/win_format.h"
#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "program/data/data_chl_info.h"
#include "program/data/value_formatters.h"
#include "toolkit/workbook/excel.h"
#include "toolkit/workbook/png_size.h"
#include "toolkit/workbook/workbook_model.h"
#include "toolkit/workbook/xlsx_save.h"
#include "toolkit/workbook/xlsx_template.h"

namespace dcir {

namespace {

using NS_ZEQ::CWorkbook;
using NS_ZEQ::CWorksheet;

constexpr wchar_t kNewBookSheet[] = L"remark";
constexpr wchar_t kSettingsBookSheet[] = L"Sheet1";
constexpr wchar_t kAddedSheetPrefix[] = L"sheet";
// Stands in the cell for a pair whose resistance is kNoResistance; the tests read it back as a
// number, not as text.
constexpr const char* kNoResistanceCell = "10000000";
constexpr uint32_t kResistanceFill = 0xFFE8DC;     // Windows colour value (blue, green, red)
constexpr uint32_t kResistanceBorder = 0xC0C0C0;  // grey
constexpr uint8_t kThinBorder = 1;                // libxlsxwriter's thin line
constexpr uint8_t kBordersOutlineAndInside = 3;
constexpr const char* kTextFormat = "@";
constexpr double kMvPerVolt = 1000.0;
// List columns whose texts the window form's items take (dcir_texts.h).
constexpr int kStepColumn = 2;
constexpr int kVoltageColumn = 4;
constexpr int kCurrentColumn = 5;

std::string FsPath(const std::wstring& path)
{
  return platform::WideToUtf8(path);
}

std::string Gbk(const std::wstring& text)
{
  return platform::WideToGbk(text);
}

// Relies on the order of ReportItem: 0 to kItemDcir (6) are pair values, 7 and 8 are the graph and
// the channel block, and the power (9) is a pair value again.
bool IsPairItem(size_t item)
{
  return item <= kItemDcir || item == kItemPower;
}

// The cell of a value item for the pair whose rows are `first` and `first` + 1.
std::wstring WindowCell(const std::vector<DcirRow>& rows, size_t first, size_t item,
                        const DcirUnits& units)
{
  // The caller guarantees that this row exists: WritePairs passes i - 1 for a valid i. Resistance
  // and power are taken from this second row.
  const size_t second = first + 1;
  switch (item) {
    case kItemStep1: return CellText(rows, first, kStepColumn, units);
    case kItemStep2: return CellText(rows, second, kStepColumn, units);
    case kItemV1: return CellText(rows, first, kVoltageColumn, units);
    case kItemV2: return CellText(rows, second, kVoltageColumn, units);
    case kItemI1: return CellText(rows, first, kCurrentColumn, units);
    case kItemI2: return CellText(rows, second, kCurrentColumn, units);
    case kItemDcir: return CellText(rows, second, kDcirColumn, units);
    case kItemPower: return PowerCellText(rows[second]);
    default: return std::wstring();
  }
}

// The settings dialog's report: step-type names, mV, mA and mΩ, and the two object items' names.
std::wstring SettingsCell(const std::vector<DcirRow>& rows, size_t first, size_t item,
                          const DcirUnits& units)
{
  const DcirRow& a = rows[first];
  const DcirRow& b = rows[first + 1];
  switch (item) {
    case kItemStep1: return GetStepTypeName(a.stepType);
    case kItemStep2: return GetStepTypeName(b.stepType);
    case kItemV1: return NS_ZEQ::FormatW(L"%.2f", a.voltage * kMvPerVolt);
    case kItemV2: return NS_ZEQ::FormatW(L"%.2f", b.voltage * kMvPerVolt);
    case kItemI1: return NS_ZEQ::FormatW(L"%.2f", a.current);
    case kItemI2: return NS_ZEQ::FormatW(L"%.2f", b.current);
    case kItemDcir: return NS_ZEQ::FormatW(L"%.4f", b.resistance);
    // The settings form sends its graph and channel items here too, so their header text is
    // repeated once per pair instead of a picture or block.
    default: return ReportHeader(static_cast<ReportItem>(item), units);
  }
}

// The units the headers of a form show: the list's, or the settings report's fixed ones.
DcirUnits HeaderUnits(const DcirReportRequest& r)
{
  if (r.form == ReportForm::kWindow)
    return r.units;
  // Just the language is taken from the request, so a list shown in volts still gets "(mV)" here,
  // matching the factor SettingsCell applies.
  DcirUnits u;
  u.language = r.units.language;
  u.voltageText = L"(mV)";
  u.currentText = L"(mA)";
  u.resistanceText = L"(mΩ)";
  return u;
}

// The lines of a block of "\n"-ended lines and the cells of its widest line (trailing TABs left
// out).
void BlockSize(std::wstring_view lines, uint32_t& count, uint32_t& widest)
{
  // Adds to `count` and raises `widest`, so the caller has to initialise both. For "a\tb\t\n\nc\n"
  // the lines are "a\tb" (one TAB, two cells), an empty one and "c": count grows by 3 and widest
  // becomes 2.
  for (size_t start = 0; start < lines.size(); ++count) {
    size_t end = lines.find(L'\n', start);
    // A last line without "\n" still counts; start then becomes size + 1, which ends the loop.
    if (end == std::wstring_view::npos)
      end = lines.size();
    std::wstring_view line = lines.substr(start, end - start);
    while (!line.empty() && line.back() == L'\t')
      line.remove_suffix(1);
    widest = std::max(widest, static_cast<uint32_t>(std::count(line.begin(), line.end(), L'\t')) + 1);
    start = end + 1;
  }
}

// Fills one book from one request. It keeps references to both, so they must outlive it, and the
// request's `rows` must not be null. Headers and the column colours belong to new books; with a
// template m_headers is false and its own headings and looks stay.
class ReportBuilder {
public:
  ReportBuilder(const DcirReportRequest& r, CWorkbook& book)
      : m_r(r), m_book(book), m_units(HeaderUnits(r)), m_headers(r.templatePath.empty())
  {
  }

  // Writes every item; false when the book lost rows on the way.
  bool Build()
  {
    AddSheets();
    // The index in `places` is the ReportItem value, so a request with nine places simply has no
    // power column.
    for (size_t item = 0; item < m_r.places.size(); ++item)
      WriteItem(item, m_r.places[item]);
    return m_book.Intact();
  }
  bool Cut() const { return m_cut; }

private:
  void AddSheets()
  {
    // Starts at 1 so that an empty list of places asks for no more than the first sheet. With a
    // largest item sheet of 2, a new book gains "sheet2", while a template that already has two
    // sheets gains none.
    int32_t last = 1;
    for (const ReportPlace& p : m_r.places)
      last = std::max(last, p.sheet);
    while (m_book.SheetCount() < last) {
      const int index = m_book.SheetCount() + 1;
      m_book.AddSheetAt(index);
      m_book.RenameSheet(index, kAddedSheetPrefix + std::to_wstring(index));
    }
  }

  void WriteItem(size_t item, const ReportPlace& at)
  {
    // Sheet, row and column count from 1. AddSheets has covered the upper end; the lower end rests
    // on the places being at least 1, as ParseReportPlaces delivers them.
    CWorksheet& sheet = *m_book.Sheet(at.sheet);
    const auto row = static_cast<uint32_t>(at.row);
    const auto col = static_cast<uint32_t>(at.col);
    // The header takes the row above the first value, which row 1 does not have.
    if (m_headers && row >= 2) {
      sheet.SetCellText(row - 1, col, Gbk(ReportHeader(static_cast<ReportItem>(item), m_units)));
      if (item == kItemDcir)
        ColourColumn(sheet, col);
    }
    // In the settings form every item goes through WritePairs, so the picture and block branches
    // below belong to the window form.
    if (IsPairItem(item) || m_r.form == ReportForm::kSettings)
      WritePairs(sheet, item, row, col);
    else if (item == kItemGraph)
      WritePicture(sheet, row, col);
    else if (item == kItemChannel)
      WriteBlock(sheet, row, col);
  }

  // The fill and grey borders of the resistance column: one format of the whole column.
  static void ColourColumn(CWorksheet& sheet, uint32_t col)
  {
    // Spans all rows, so the header and the empty cells below the last pair are coloured as well.
    const NS_ZEQ::CCellRange column{1, NS_ZEQ::kMaxRows, col, col};
    sheet.SetFill(column, NS_ZEQ::RgbFromColorRef(kResistanceFill));
    sheet.SetBorders(column, kThinBorder, kBordersOutlineAndInside,
                     NS_ZEQ::RgbFromColorRef(kResistanceBorder));
  }

  void WritePairs(CWorksheet& sheet, size_t item, uint32_t row, uint32_t col)
  {
    const std::vector<DcirRow>& rows = *m_r.rows;
    // A pair is recognised by isSecond on its later row, with the row before it as the first.
    // Starting at 1 keeps i - 1 valid and makes an empty list write nothing.
    for (size_t i = 1; i < rows.size(); ++i) {
      if (!rows[i].isSecond)
        continue;
      // Checked after a pair is found and before it is written, so the cut is reported just when a
      // pair is really left over. With three pairs from row 1048575, two fill rows 1048575 and
      // 1048576 and the third sets m_cut.
      if (row > NS_ZEQ::kMaxRows) {
        m_cut = true;
        return;
      }
      sheet.SetCellText(row++, col, CellOf(rows, i - 1, item));
    }
  }

  std::string CellOf(const std::vector<DcirRow>& rows, size_t first, size_t item) const
  {
    // Tested before the forms part ways, so both show the same number and neither formats the
    // marker value as a resistance.
    if (item == kItemDcir && rows[first + 1].resistance == kNoResistance)
      return kNoResistanceCell;
    return Gbk(m_r.form == ReportForm::kWindow ? WindowCell(rows, first, item, m_r.units)
                                               : SettingsCell(rows, first, item, m_units));
  }

  void WritePicture(CWorksheet& sheet, uint32_t row, uint32_t col)
  {
    // A missing or unusable image leaves the item's cell without a picture and does not make the
    // report fail.
    NS_ZEQ::CSheetPicture picture;
    if (!m_r.picturePng.empty() && NS_ZEQ::MakeSheetPicture(m_r.picturePng, picture))
      sheet.AddPicture(std::move(picture), row, col);
  }

  // The block's cells get the text format first, so that a channel such as "001-2-3" stays text.
  void WriteBlock(CWorksheet& sheet, uint32_t row, uint32_t col)
  {
    if (m_r.channelBlock.empty())
      return;
    std::wstring lines = m_r.channelBlock;
    if (lines.back() != L'\n')
      lines += L'\n';
    // `lines` is not empty here, so count ends at 1 or more and `row + count - 1` below cannot
    // fall under `row`.
    uint32_t count = 0, widest = 1;
    BlockSize(lines, count, widest);
    // Seven lines of at most two cells placed at row 2, column 1 give rows 2 to 8 and columns 1 to
    // 2; near the sheet's edge the range is shortened to fit.
    const NS_ZEQ::CCellRange cells{row, std::min(NS_ZEQ::kMaxRows, row + count - 1), col,
                                   std::min(NS_ZEQ::kMaxColumns, col + widest - 1)};
    sheet.SetNumberFormat(cells, kTextFormat);
    // The file's path keeps the characters code page 936 has not (the workbook reads them back).
    if (!sheet.PasteClipped(cells, platform::WideToGbkPath(lines)))
      m_cut = true;
  }

  const DcirReportRequest& m_r;
  CWorkbook& m_book;
  const DcirUnits m_units;
  const bool m_headers;
  bool m_cut = false;
};

// The new book or the template read as it is; null when the template cannot be read.
std::unique_ptr<CWorkbook> StartBook(const DcirReportRequest& r)
{
  // A template is returned with its sheet names and active sheet as loaded; naming and activating
  // below concern a new book.
  auto book = std::make_unique<CWorkbook>();
  if (!r.templatePath.empty()) {
    if (NS_ZEQ::LoadWorkbookXlsx(FsPath(r.templatePath), *book) != NS_ZEQ::XlsxLoadStatus::kOk)
      return nullptr;
    return book;
  }
  // The sheet has to be added first, since renaming and activating address it as number 1.
  book->AddSheetAt(1);
  book->RenameSheet(1, r.form == ReportForm::kWindow ? kNewBookSheet : kSettingsBookSheet);
  book->Activate(1);
  return book;
}

// `error` receives the system's error number of a failed write (0 when it left none).
ReportStatus SaveBook(const CWorkbook& book, const DcirReportRequest& r,
                      NS_ZEQ::IExcelPrompt* prompt, int& error)
{
  // Cleared at once so that the early returns, an empty output path and a declined overwrite,
  // report no system error.
  error = 0;
  if (r.outputPath.empty())
    return ReportStatus::kSaveFailed;
  const std::string path = FsPath(r.outputPath);
  // The question is put just when the output exists and the caller has not asked already. A
  // missing prompt counts as a No, which keeps the existing file.
  if (r.askOverwrite && platform::PathExists(path)) {
    const int language = r.units.language;
    if (!prompt || !prompt->AskYesNo(NS_ZEQ::OverwriteQuestion(language),
                                     NS_ZEQ::OverwriteCaption(language)))
      return ReportStatus::kDeclined;
  }
  // Successful calls need not reset errno, so an old value, for instance from the existence check
  // above, could otherwise be taken for the reason of a failed save.
  errno = 0;
  if (NS_ZEQ::SaveWorkbookXlsx(book, path) == NS_ZEQ::XlsxSaveStatus::kOk)
    return ReportStatus::kOk;
  // Read straight after the save, before another call can change it.
  error = errno;
  return ReportStatus::kSaveFailed;
}

}  // namespace

ReportResult WriteDcirReport(const DcirReportRequest& request, NS_ZEQ::IExcelPrompt* prompt)
{
  // Stands in for a null `rows`, so that the builder can dereference the pointer; such a report
  // has headers but no pairs. It is static, so the pointer stays valid.
  static const std::vector<DcirRow> kNoRows;
  DcirReportRequest r = request;
  if (!r.rows)
    r.rows = &kNoRows;
  std::unique_ptr<CWorkbook> book = StartBook(r);
  if (!book)
    return {ReportStatus::kTemplateUnreadable, false};
  ReportBuilder builder(r, *book);
  // A book that lost rows is given up before SaveBook, so an existing output stays and the user is
  // not asked about it.
  if (!builder.Build())
    return {ReportStatus::kSaveFailed, builder.Cut()};
  int error = 0;
  const ReportStatus status = SaveBook(*book, r, prompt, error);
  return {status, builder.Cut(), status == ReportStatus::kSaveFailed ? error : 0};
}

// Each "label TAB value" line becomes two cells when WriteBlock pastes the text. Device, unit and
// channel 1, 2 and 3 give "001-2-3", and one current range of 5000 gives "-5000.00mA/5000.00mA".
std::wstring ChannelBlockText(const std::wstring& dataPath, const CDataChlInfo& info)
{
  const VYK90::st_DeviceInfo& device = info.Device();
  const float current = info.GetMaxCurrentRange();
  std::wstring text = L"文件:\t" + dataPath + L"\n";
  text += NS_ZEQ::FormatW(L"通道:\t%03d-%d-%d\n", static_cast<int>(device.DevID),
                          static_cast<int>(device.UnitID), static_cast<int>(device.ChlID));
  text += L"启动时间:\t" + platform::GbkToWide(info.GetStartTimeText()) + L"\n";
  text += NS_ZEQ::FormatW(L"电压量程:\t%.2fV\n", static_cast<double>(info.GetMaxVoltageRange()));
  text += NS_ZEQ::FormatW(L"电流量程:\t-%.2fmA/%.2fmA\n", static_cast<double>(current),
                          static_cast<double>(current));
  // The leading "\n" makes the empty line, since the line before it is already ended. Without
  // steps the block stops after these titles.
  text += L"\n" + GetStepTableHeaderWithUnits() + L"\n";
  std::wstring step;
  for (size_t i = 0; i < info.StepProgram().steps.size(); ++i) {
    info.GetStepName(step, i);
    text += step + L"\n";
  }
  return text;
}

bool IsWorkbookFile(const std::wstring& path, std::string* why)
{
  CWorkbook book;
  const char* cause = "";
  // The checks run left to right, so an empty path or a missing file leaves `cause` empty; a
  // reason in words can come only from the loader. The file is loaded in full into a temporary
  // book, so the check costs as much as opening the template.
  const bool ok = !path.empty() && platform::FileExists(FsPath(path)) &&
                  NS_ZEQ::LoadWorkbookXlsx(FsPath(path), book, &cause) ==
                      NS_ZEQ::XlsxLoadStatus::kOk;
  if (why != nullptr)
    *why = ok ? "" : cause;
  return ok;
}

std::wstring ReportFolder(const std::wstring& folder)
{
  // Finds the last character that is no separator: "/data/out//" gives "/data/out/". A text of
  // separators alone means the root and gives "/", while an empty one stays empty so that callers
  // can tell that no folder is set.
  const size_t last = folder.find_last_not_of(L"/\\");
  if (last == std::wstring::npos)
    return folder.empty() ? std::wstring() : L"/";
  return folder.substr(0, last + 1) + L"/";
}

std::wstring ReportFileName(const std::wstring& dataPath)
{
  // The folder is cut off first, so "/data/t.1/cell" gives "cell.xlsx" and the dot in "t.1" plays
  // no part.
  const size_t slash = dataPath.find_last_of(L"/\\");
  std::wstring name = slash == std::wstring::npos ? dataPath : dataPath.substr(slash + 1);
  return WithoutExtension(name) + L".xlsx";
}

bool NamesWorkbookFile(const std::wstring& place)
{
  constexpr std::wstring_view kExtension = L".xlsx";
  if (place.empty() || place.back() == L'/' || place.back() == L'\\')
    return false;
  const std::string path = FsPath(place);
  // What exists on disk outweighs the extension: an existing file "kept" is accepted without one,
  // and an existing folder called "out.xlsx" is still a folder.
  if (platform::PathExists(path))
    return !platform::DirExists(path);
  // Without this check the subtraction below would wrap for a short name and substr would throw.
  if (place.size() < kExtension.size())
    return false;
  const std::wstring_view end = std::wstring_view(place).substr(place.size() - kExtension.size());
  // Only the path's character is lowered, because kExtension is already lower case; "R.XLSX"
  // matches.
  return std::equal(end.begin(), end.end(), kExtension.begin(),
                    [](wchar_t a, wchar_t b) { return static_cast<wchar_t>(std::towlower(a)) == b; });
}

std::wstring ReportOutputPath(const std::wstring& place, const std::wstring& dataPath)
{
  // The answer depends on the disk at this moment. With "/out" as a folder and "/data/cell.qdr"
  // the output is "/out/cell.xlsx"; a new name such as "/out/r.xlsx" is returned unchanged.
  if (NamesWorkbookFile(place))
    return place;
  const std::wstring f = ReportFolder(place);
  return f.empty() ? std::wstring() : f + ReportFileName(dataPath);
}

std::wstring ReportFailedText(int language, const std::wstring& outputPath)
{
  std::wstring text = ReportFailedText(language);
  // No report folder set: the generate command of the DCIR-P window has nowhere to write.
  if (outputPath.empty())
    return text + L"\r\n" +
           ReportSettingsErrorText(ReportSettingsError::kEmptyReportPath, language);
  const size_t slash = outputPath.find_last_of(L"/\\");
  // The separator is kept so that "/r.xlsx" yields the root "/" and not an empty text; a bare file
  // name is looked for in the current folder.
  const std::wstring folder = slash == std::wstring::npos ? L"." : outputPath.substr(0, slash + 1);
  if (!platform::DirExists(FsPath(folder)))
    text += language == 1 ? L"\r\nThe report path must be an existing folder, or an .xlsx file "
                            L"name in one."
                          : L"\r\n报表路径须为已有的文件夹, 或其中的 .xlsx 文件名。";
  return text;
}

std::wstring WithoutExtension(const std::wstring& path)
{
  const size_t slash = path.find_last_of(L"/\\");
  const size_t dot = path.find_last_of(L'.');
  // A dot before the last separator belongs to a folder name: "/data/t.1/cell" comes back
  // unchanged.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}

// The first failing check decides the result. `why` is written only once IsWorkbookFile runs, so
// after an earlier return it still holds what the caller put there.
ReportSettingsError CheckReportSettings(const std::wstring& templatePath,
                                        const std::wstring& reportPath, std::string* why)
{
  if (reportPath.empty())
    return ReportSettingsError::kEmptyReportPath;
  // An empty template is a valid choice: the report then starts from a new book.
  if (templatePath.empty())
    return ReportSettingsError::kNone;
  // Tested separately from the load so that a missing file and an unreadable one get different
  // messages.
  if (!platform::FileExists(FsPath(templatePath)))
    return ReportSettingsError::kTemplateMissing;
  return IsWorkbookFile(templatePath, why) ? ReportSettingsError::kNone
                                           : ReportSettingsError::kTemplateNotWorkbook;
}

std::wstring ReportSettingsErrorText(ReportSettingsError error, int language,
                                     const std::string& why)
{
  // Any language other than 1 gets the Chinese texts.
  const bool en = language == 1;
  switch (error) {
    case ReportSettingsError::kEmptyReportPath:
      return en ? L"Report path is empty!" : L"报表路径不能为空";
    case ReportSettingsError::kTemplateMissing:
      return en ? L"Template file inexistence" : L"模板文件不存在";
    case ReportSettingsError::kTemplateNotWorkbook: {
      const std::wstring text =
          en ? L"Open template unsuccessfully!" : L"打开模板失败!不是有效的模板文件";
      // The cause arrives in code page 936, as IsWorkbookFile hands it out, and is widened before
      // it is appended.
      return why.empty() ? text : text + L" (" + platform::GbkToWide(why) + L")";
    }
    case ReportSettingsError::kNone: break;
  }
  return std::wstring();
}

std::wstring ReportFailedText(int language)
{
  return language == 1 ? L"Generate file unsuccessfully!" : L"生成报表文件失败";
}

std::wstring ReportCutText(int language)
{
  // The row limit is spelled out in both texts and has to be kept equal to NS_ZEQ::kMaxRows, at
  // which WritePairs cuts.
  return language == 1
             ? L"A sheet holds 1048576 rows: the pairs beyond its last row were not exported."
             : L"工作表最多1048576行，超出的数据未导出。";
}

}  // namespace dcir
