/*
 * Keeps one workbook in memory, changes it through worksheet calls and writes it out as .xlsx. A
 * book must be created or opened first; without one the sheet operations and saves report failure.
 * Cell operations send their coordinates through GetRange, which rejects those outside the sheet
 * and orders the corners, before the worksheet sees them. Save writes straight to the remembered
 * path, while SaveAs first settles the target with the prompt. Both leave their status in
 * m_lastSave and change the remembered path only on success.
 */
#include "toolkit/workbook/excel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwctype>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/codepage.h"
#include "platform/base/fs.h"
#include "toolkit/workbook/xlsx_save.h"
#include "toolkit/workbook/xlsx_template.h"

namespace NS_ZEQ {

namespace {

// libxlsxwriter's border style numbers.
constexpr uint8_t kBorderThin = 1;
constexpr uint8_t kBorderMedium = 2;
constexpr uint8_t kBorderThick = 5;
constexpr uint8_t kBorderHair = 7;

// A point is 1/72 inch and a pixel 1/96 inch, so 72 / 96 = 0.75.
constexpr double kPointsPerPixel = 0.75;

// Atomic, because the thread that installs the prompt need not be the one that saves.
std::atomic<IExcelPrompt*> g_defaultPrompt{nullptr};

// One language's texts for saving. The target path is appended to saveAs, but takes the place of
// "%s" in accessDenied, so that text must contain the marker.
struct SaveTexts {
  const wchar_t* overwrite;
  const wchar_t* tip;
  const wchar_t* accessDenied;
  const wchar_t* saveAs;
};

const SaveTexts kTextsChinese = {L"文件已存在，是否覆盖原文件?", L"提示",
                                 L"%s \r\n\r\n拒绝访问!\r\n文件在其他地方被使用", L"文件另存为"};
const SaveTexts kTextsEnglish = {
    L"File is exist.Do you cover it?", L"Tip",
    L"%s \r\n\r\nAccess Denied!\r\nDocuments is being used somewhere else", L"File Save As"};
constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kEmptyNameSheetPrefix[] = L"sheet";

const SaveTexts& TextsOf(int language)
{
  // Any value other than English gives the Chinese texts, so an unknown language still has a full
  // set.
  return language == CExcel::kLanguageEnglish ? kTextsEnglish : kTextsChinese;
}

// Turns backslashes into slashes and the result into UTF-8 for the file calls: "out\a.xlsx"
// becomes "out/a.xlsx". The wide path stays as the caller wrote it for messages and SavedPath.
std::string FileSystemPath(const std::wstring& path)
{
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return platform::WideToUtf8(p);
}

bool IsEmpty(const wchar_t* text)
{
  return !text || !*text;
}

// Column letters and row digits of one cell ("B12"); false for anything else.
bool ParseCellAddress(std::wstring_view text, uint32_t& col, uint32_t& row)
{
  size_t i = 0;
  uint64_t c = 0;
  while (i < text.size() && std::iswalpha(static_cast<wint_t>(text[i]))) {
    // Letters count in base 26 with A as 1, so "AB" gives 1 x 26 + 2 = 28. The limit is tested
    // after each letter, which stops a long run before the sum can overflow; the digits below work
    // the same way.
    c = c * 26 + (std::towupper(static_cast<wint_t>(text[i])) - L'A' + 1);
    if (c > kMaxColumns)
      return false;
    ++i;
  }
  uint64_t r = 0;
  const size_t digits = i;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    r = r * 10 + static_cast<uint64_t>(text[i] - L'0');
    if (r > kMaxRows)
      return false;
    ++i;
  }
  // Refuses text without letters ("12"), without digits ("B"), with anything after the digits
  // ("B12x") and with row 0. The outputs are written only past this point, so a failed parse
  // leaves them alone.
  if (digits == 0 || i == digits || i != text.size() || c == 0 || r == 0)
    return false;
  col = static_cast<uint32_t>(c);
  row = static_cast<uint32_t>(r);
  return true;
}

}  // namespace

void SetDefaultExcelPrompt(IExcelPrompt* prompt)
{
  g_defaultPrompt.store(prompt);
}

uint32_t RgbFromColorRef(uint32_t colour)
{
  // Red and blue change places and green stays: 0x00332211 becomes 0x112233. The top byte is
  // dropped.
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

std::wstring AlternativeSavePath(const std::wstring& path)
{
  const size_t slash = path.find_last_of(L"/\\");
  const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  size_t dot = path.rfind(L'.');
  // A dot in a folder name is no extension: "v1.2/report" becomes "v1.2/report_New", while
  // "v1.2/report.xlsx" becomes "v1.2/report_New.xlsx".
  if (dot == std::wstring::npos || dot < nameStart)
    dot = path.size();
  return path.substr(0, dot) + L"_New" + path.substr(dot);
}

CExcel::CExcel() = default;

CExcel::~CExcel()
{
  CloseBook();
}

IExcelPrompt* CExcel::Prompt() const
{
  // Looked up at each use, so a default prompt installed after this object was built still counts.
  return m_pPrompt ? m_pPrompt : g_defaultPrompt.load();
}

// ---------------------------------------------------------------------------------------------
// Sheets

int CExcel::NameNewSheet(CWorksheet* sheet, int countBefore, const wchar_t* name)
{
  const int index = m_book->IndexOf(sheet);
  // Activation comes before the renaming, so the new sheet is the active one even when its name is
  // refused.
  m_book->Activate(index);
  std::wstring wanted =
      IsEmpty(name) ? kEmptyNameSheetPrefix + std::to_wstring(countBefore) : std::wstring(name);
  return m_book->RenameSheet(index, wanted) ? 1 : 0;
}

int CExcel::InsertSheet(int index, const wchar_t* name, int before)
{
  if (!m_book)
    return 0;
  const int count = m_book->SheetCount();
  if (index < 1 || index > count)
    return AddSheet(name);
  // The index only decides whether this branch is taken; the new sheet goes next to the last one,
  // not next to index. With three sheets it becomes number 3 (before) or number 4 (after).
  CWorksheet* sheet = m_book->AddSheetAt(before ? count : count + 1);
  return sheet ? NameNewSheet(sheet, count, name) : 0;
}

int CExcel::AddSheet(const wchar_t* name)
{
  if (!m_book)
    return 0;
  const int count = m_book->SheetCount();
  CWorksheet* sheet = m_book->AddSheetAt(count + 1);
  return sheet ? NameNewSheet(sheet, count, name) : 0;
}

int CExcel::DeleteSheetByName(const wchar_t* name)
{
  if (!m_book || IsEmpty(name))
    return 0;
  return m_book->DeleteSheet(m_book->IndexOf(m_book->FindSheet(name))) ? 1 : 0;
}

int CExcel::DeleteSheet(int index)
{
  return m_book && m_book->DeleteSheet(index) ? 1 : 0;
}

int CExcel::ActivateSheetByName(const wchar_t* name)
{
  if (!m_book || !name)
    return 0;
  return m_book->Activate(m_book->IndexOf(m_book->FindSheet(name))) ? 1 : 0;
}

int CExcel::ActivateSheet(int index)
{
  return m_book && m_book->Activate(index) ? 1 : 0;
}

int CExcel::RenameSheet(int index, const wchar_t* name)
{
  if (!m_book || IsEmpty(name))
    return 0;
  return m_book->RenameSheet(index, name) ? 1 : 0;
}

CWorksheet* CExcel::GetActiveSheet() const
{
  return m_book ? m_book->ActiveSheet() : nullptr;
}

CWorksheet* CExcel::GetSheet(int index) const
{
  return m_book ? m_book->Sheet(index) : nullptr;
}

CWorksheet* CExcel::GetSheetByName(const wchar_t* name) const
{
  return m_book && name ? m_book->FindSheet(name) : nullptr;
}

int CExcel::GetSheetCount() const
{
  return m_book ? m_book->SheetCount() : 0;
}

// ---------------------------------------------------------------------------------------------
// Workbook

int CExcel::CreateOneBlankBook(const wchar_t* firstSheetName)
{
  CloseBook();
  m_book = std::make_unique<CWorkbook>();
  m_book->AddSheetAt(1);
  m_bOpen = 1;
  m_bClosed = 0;
  // With the old path gone, Save fails until SaveAs has given the new book a file, so it cannot
  // land on the previous book's file.
  m_strPath.clear();
  // The result is ignored: when the name is refused, the book is still created and its sheet keeps
  // the default name.
  if (!IsEmpty(firstSheetName))
    RenameSheet(1, firstSheetName);
  ActivateSheet(1);
  return 1;
}

int CExcel::OpenBook(const wchar_t* path)
{
  if (IsEmpty(path) || !platform::FileExists(FileSystemPath(path)))
    return 0;
  // A missing file returns above and leaves the current book open. From here on the old book is
  // gone, even if loading fails.
  CloseBook();
  // Loaded into a book of its own and moved in only on success, so a partly read workbook never
  // becomes the current one.
  auto book = std::make_unique<CWorkbook>();
  if (LoadWorkbookXlsx(FileSystemPath(path), *book) != XlsxLoadStatus::kOk) {
    m_bOpen = 0;
    return 0;
  }
  m_book = std::move(book);
  m_bOpen = 1;
  m_bClosed = 0;
  ActivateSheet(1);
  m_strPath = path;
  return 1;
}

bool CExcel::SaveTo(const std::wstring& path)
{
  if (!m_book)
    return false;
  // Nobody is asked here: Save replaces the file at its remembered path, with m_saveOptions
  // unchanged.
  m_lastSave = SaveWorkbookXlsx(*m_book, FileSystemPath(path), &m_lastSaveInfo, m_saveOptions);
  if (m_lastSave != XlsxSaveStatus::kOk)
    return false;
  m_strPath = path;
  return true;
}

bool CExcel::Save()
{
  return !m_strPath.empty() && SaveTo(m_strPath);
}

// Asks before an existing file is replaced; false when the user (or a missing prompt) declines.
bool CExcel::ConfirmTarget(const std::wstring& path, std::wstring& target)
{
  // Set before any check, so every return of true leaves a usable target.
  target = path;
  if (!m_bAskOverwrite || !platform::FileExists(FileSystemPath(path)))
    return true;
  IExcelPrompt* prompt = Prompt();
  if (!prompt)
    return false;
  const SaveTexts& t = TextsOf(m_nLanguage);
  if (prompt->AskYesNo(t.overwrite, t.tip))
    return true;
  // A No to replacing "r.xlsx" leads to a second question that offers "r_New.xlsx". A Yes to that
  // makes it the target; another No ends the save.
  target = AlternativeSavePath(path);
  return prompt->AskYesNo(t.saveAs + target, L"");
}

bool CExcel::SaveAs(const wchar_t* path)
{
  if (!m_book || IsEmpty(path))
    return false;
  std::wstring target;
  // A declined replacement tried nothing: errno stays as the caller left it, whatever the
  // questions' texts (a name that is no UTF-8) did to it.
  const int asked = errno;
  if (!ConfirmTarget(path, target)) {
    errno = asked;
    return false;
  }
  // Nobody was asked about a file under the name: one that another writer puts there while
  // this one saves stays.
  XlsxSaveOptions options = m_saveOptions;
  const int before = errno;  // the caller reads a failed save's reason from errno
  struct stat there {};
  // Must follow ConfirmTarget, which may have changed the target. lstat does not follow links, so
  // a link that points nowhere still counts as a taken name. Only ENOENT proves the name free; any
  // other failure leaves noReplace false.
  options.noReplace = lstat(FileSystemPath(target).c_str(), &there) != 0 && errno == ENOENT;
  errno = before;
  const XlsxSaveStatus status =
      SaveWorkbookXlsx(*m_book, FileSystemPath(target), &m_lastSaveInfo, options);
  m_lastSave = status;
  if (status == XlsxSaveStatus::kOk) {
    // Later calls of Save go to this target, which may be the "_New" name.
    m_strPath = target;
    return true;
  }
  IExcelPrompt* prompt = Prompt();
  // Only these three outcomes bring up the box; for other failures the caller has the return value
  // and LastSaveStatus.
  if (prompt && !m_bCallerReportsSaveFailure &&
      (status == XlsxSaveStatus::kCannotReplace || status == XlsxSaveStatus::kCannotCreate ||
       status == XlsxSaveStatus::kNameTaken)) {
    const SaveTexts& t = TextsOf(m_nLanguage);
    std::wstring text = t.accessDenied;
    // Both languages' texts hold "%s". Without it find would return npos and replace would throw.
    text.replace(text.find(L"%s"), 2, target);
    prompt->ShowError(text, kErrorCaption);
  }
  return false;
}

const wchar_t* OverwriteQuestion(int language)
{
  // Points to a string literal, so the caller may keep it and must not free it.
  return TextsOf(language).overwrite;
}

const wchar_t* OverwriteCaption(int language)
{
  return TextsOf(language).tip;
}

void CExcel::CloseBook()
{
  // Destroys the worksheets too, so pointers to them end here. m_strPath is left alone, and
  // SavedPath still answers after closing.
  m_book.reset();
  m_bOpen = 0;
  m_bClosed = 1;
}

// ---------------------------------------------------------------------------------------------
// Ranges

CExcelRange CExcel::GetRange(CWorksheet* sheet, int firstCol, int firstRow, int lastCol,
                             int lastRow) const
{
  // A fresh range has a null sheet, which is the invalid answer returned when a check below fails.
  CExcelRange r;
  const auto inRows = [](int v) { return v >= 1 && v <= static_cast<int>(kMaxRows); };
  const auto inCols = [](int v) { return v >= 1 && v <= static_cast<int>(kMaxColumns); };
  // The checks run on the signed values, before the casts could turn a negative number into a huge
  // one.
  if (!sheet || !inRows(firstRow) || !inRows(lastRow) || !inCols(firstCol) || !inCols(lastCol))
    return r;
  r.sheet = sheet;
  // The corners may come in any order: columns 5 to 2 and rows 9 to 3 give columns 2 to 5 and rows
  // 3 to 9.
  r.cells.firstRow = static_cast<uint32_t>(std::min(firstRow, lastRow));
  r.cells.lastRow = static_cast<uint32_t>(std::max(firstRow, lastRow));
  r.cells.firstCol = static_cast<uint32_t>(std::min(firstCol, lastCol));
  r.cells.lastCol = static_cast<uint32_t>(std::max(firstCol, lastCol));
  return r;
}

CExcelRange CExcel::GetRangeByAddress(CWorksheet* sheet, const wchar_t* address) const
{
  if (!address)
    return {};
  const std::wstring_view a(address);
  const size_t colon = a.find(L':');
  uint32_t c1, r1, c2, r2;
  // Without a colon, colon is npos and substr takes the whole text, so "B2" is parsed here and
  // then serves as both corners.
  if (!ParseCellAddress(a.substr(0, colon), c1, r1))
    return {};
  if (colon == std::wstring_view::npos) {
    c2 = c1;
    r2 = r1;
  } else if (!ParseCellAddress(a.substr(colon + 1), c2, r2)) {
    return {};
  }
  return GetRange(sheet, static_cast<int>(c1), static_cast<int>(r1), static_cast<int>(c2),
                  static_cast<int>(r2));
}

int CExcel::SetColumnWidth(CWorksheet* sheet, int firstCol, int lastCol, float width)
{
  // Row 1 is only a filler that is always valid, so GetRange checks and orders just the columns.
  // SetRowHeight does the same with column 1.
  const CExcelRange r = GetRange(sheet, firstCol, 1, lastCol, 1);
  if (!r.IsValid())
    return 0;
  for (uint32_t c = r.cells.firstCol; c <= r.cells.lastCol; ++c)
    sheet->SetColumnWidth(c, width);
  return 1;
}

int CExcel::SetRowHeight(CWorksheet* sheet, int firstRow, int lastRow, float height)
{
  const CExcelRange r = GetRange(sheet, 1, firstRow, 1, lastRow);
  if (!r.IsValid())
    return 0;
  for (uint32_t row = r.cells.firstRow; row <= r.cells.lastRow; ++row)
    sheet->SetRowHeight(row, height);
  return 1;
}

float CExcel::GetColumnWidth(CWorksheet* sheet, int col) const
{
  return sheet ? static_cast<float>(sheet->GetColumnWidth(static_cast<uint32_t>(col))) : 0.0f;
}

float CExcel::GetRowHeight(CWorksheet* sheet, int row) const
{
  return sheet ? static_cast<float>(sheet->GetRowHeight(static_cast<uint32_t>(row))) : 0.0f;
}

int CExcel::SetInteriorColour(CWorksheet* sheet, int firstCol, int firstRow, int lastCol,
                              int lastRow, uint32_t colour)
{
  const CExcelRange r = GetRange(sheet, firstCol, firstRow, lastCol, lastRow);
  if (!r.IsValid())
    return 0;
  // Makes the sheet the active one as a side effect, as SetRangeText does; SetFont and SetBorders
  // leave the active sheet as it was.
  m_book->Activate(m_book->IndexOf(sheet));
  sheet->SetFill(r.cells, RgbFromColorRef(colour));
  return 1;
}

int CExcel::SetFont(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                    uint32_t colour, const wchar_t* fontName, float size, bool bold, bool italic)
{
  const CExcelRange r = GetRange(sheet, firstCol, firstRow, lastCol, lastRow);
  if (!r.IsValid())
    return 0;
  // A null font name is passed on as an empty string.
  sheet->SetFont(r.cells, RgbFromColorRef(colour),
                 fontName ? platform::WideToUtf8(fontName) : std::string(), size, bold, italic);
  return 1;
}

int CExcel::SetBorders(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                       int lineType, int mode, uint32_t colour)
{
  const CExcelRange r = GetRange(sheet, firstCol, firstRow, lastCol, lastRow);
  if (!r.IsValid())
    return 0;
  const uint8_t weight = lineType == 1   ? kBorderHair
                         : lineType == 3 ? kBorderMedium
                         : lineType == 4 ? kBorderThick
                                         : kBorderThin;
  // Clamped before the cast to one byte: 257 becomes 4, where a bare cast would have made it 1.
  sheet->SetBorders(r.cells, weight, static_cast<uint8_t>(std::clamp(mode, 1, 4)),
                    RgbFromColorRef(colour));
  return 1;
}

int CExcel::SetAlignment(const CExcelRange& range, int horizontal, int vertical)
{
  if (!range.IsValid())
    return 0;
  // Values other than 1 and 3 fall back to 2, the centre, so every int fits the byte.
  const uint8_t h = horizontal == 1 ? 1 : horizontal == 3 ? 3 : 2;
  const uint8_t v = vertical == 1 ? 1 : vertical == 3 ? 3 : 2;
  range.sheet->SetAlignment(range.cells, h, v);
  return 1;
}

int CExcel::SetNumberFormat(const CExcelRange& range, const wchar_t* format)
{
  if (!range.IsValid() || !format)
    return 0;
  range.sheet->SetNumberFormat(range.cells, platform::WideToUtf8(format));
  return 1;
}

int CExcel::SetRangeText(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                         const char* text)
{
  const CExcelRange r = GetRange(sheet, firstCol, firstRow, lastCol, lastRow);
  if (!r.IsValid())
    return 0;
  m_book->Activate(m_book->IndexOf(sheet));
  // Null text is written as empty text. The view does not copy, so the caller's buffer must last
  // until the loops end.
  const std::string_view t = text ? text : "";
  for (uint32_t row = r.cells.firstRow; row <= r.cells.lastRow; ++row) {
    for (uint32_t col = r.cells.firstCol; col <= r.cells.lastCol; ++col)
      sheet->SetCellText(row, col, t);
  }
  return 1;
}

int CExcel::FreezePanesAt(CWorksheet* sheet, int col, int row)
{
  const CExcelRange r = GetRange(sheet, col, row, col, row);
  if (!r.IsValid())
    return 0;
  // The worksheet takes the row first, the reverse of this method's parameters.
  sheet->FreezePanes(r.cells.firstRow, r.cells.firstCol);
  return 1;
}

int CExcel::MergeRange(const CExcelRange& range)
{
  if (!range.IsValid())
    return 0;
  range.sheet->Merge(range.cells);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Shapes

int CExcel::PlaceShape(CWorksheet* sheet, int shapeIndex, float x, float y)
{
  // A negative index becomes 0 before the cast, so it cannot wrap to a large number; shapes are
  // numbered from 1.
  CSheetObject* o = sheet ? sheet->Object(static_cast<uint32_t>(std::max(shapeIndex, 0))) : nullptr;
  if (!o)
    return 0;
  o->row = 1;
  o->col = 1;
  // The shape is tied to cell A1 and its whole position goes into the offsets: 30 points / 0.75 =
  // 40 pixels. Negative positions count as 0.
  o->xOffsetPx = static_cast<uint32_t>(std::lround(std::max(x, 0.0f) / kPointsPerPixel));
  o->yOffsetPx = static_cast<uint32_t>(std::lround(std::max(y, 0.0f) / kPointsPerPixel));
  return 1;
}

int CExcel::PlaceShapeAtCell(CWorksheet* sheet, int shapeIndex, int col, int row, float& x,
                             float& y)
{
  CSheetObject* o = sheet ? sheet->Object(static_cast<uint32_t>(std::max(shapeIndex, 0))) : nullptr;
  const CExcelRange r = GetRange(sheet, col, row, col, row);
  if (!o || !r.IsValid())
    return 0;
  // x and y are outputs only. They are written after both checks, so a failed call leaves the
  // caller's values.
  x = static_cast<float>(sheet->ColumnLeft(r.cells.firstCol));
  y = static_cast<float>(sheet->RowTop(r.cells.firstRow));
  o->row = r.cells.firstRow;
  o->col = r.cells.firstCol;
  // Any earlier offset is cleared; otherwise the corner would sit beside the cell and not match
  // the x and y returned.
  o->xOffsetPx = 0;
  o->yOffsetPx = 0;
  return 1;
}

int CExcel::AddScatterChart(CWorksheet* sheet, const CScatterChart& chart, int col, int row,
                            int xOffsetPx, int yOffsetPx)
{
  const CExcelRange r = GetRange(sheet, col, row, col, row);
  if (!r.IsValid())
    return 0;
  // Negative offsets become 0, so the chart never starts left of or above its cell.
  return static_cast<int>(sheet->AddChart(chart, r.cells.firstRow, r.cells.firstCol,
                                          static_cast<uint32_t>(std::max(xOffsetPx, 0)),
                                          static_cast<uint32_t>(std::max(yOffsetPx, 0))));
}

}  // namespace NS_ZEQ
