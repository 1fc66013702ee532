#include "toolkit/workbook/excel_export.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace NS_ZEQ {

namespace {

constexpr uint32_t kNewSheetHeightRow = 4;
constexpr char kPictureSpacerRow[] = "\t\n";

// The part of a sheet name before its last "_" (the whole name without one).
std::wstring StripSuffix(const std::wstring& name)
{
  const size_t us = name.rfind(L'_');
  return us == std::wstring::npos ? name : name.substr(0, us);
}

struct TextShape {
  uint32_t rows = 0;
  uint32_t widest = 0;
  bool addLineFeed = false;
};

TextShape MeasureText(const char* text, size_t length)
{
  TextShape s;
  uint32_t columns = 1;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\t') {
      ++columns;
    } else if (text[i] == '\n') {
      ++s.rows;
      s.widest = std::max(s.widest, columns);
      columns = 1;
    }
  }
  if (length > 0 && text[length - 1] != '\n') {
    ++s.rows;
    s.widest = std::max(s.widest, columns);
    s.addLineFeed = true;
  }
  return s;
}

}  // namespace

CExcelExport::CExcelExport() : m_block(kBlockBytes + 1, '\0') {}

CExcelExport::~CExcelExport()
{
  FlushBlock();
}

// The waiting rows belong to the sheet they were written for: they are pasted before the
// active sheet changes, and the write position then follows the sheet active afterwards.
int CExcelExport::AfterSheetChange(int ok)
{
  if (ok)
    SyncRowCount();
  return ok;
}

int CExcelExport::InsertSheet(int index, const wchar_t* name, int before)
{
  FlushBlock();
  return AfterSheetChange(CExcel::InsertSheet(index, name, before));
}

int CExcelExport::AddSheet(const wchar_t* name)
{
  FlushBlock();
  return AfterSheetChange(CExcel::AddSheet(name));
}

int CExcelExport::ActivateSheetByName(const wchar_t* name)
{
  FlushBlock();
  return AfterSheetChange(CExcel::ActivateSheetByName(name));
}

int CExcelExport::ActivateSheet(int index)
{
  FlushBlock();
  return AfterSheetChange(CExcel::ActivateSheet(index));
}

void CExcelExport::SyncRowCount()
{
  FlushBlock();
  const CWorksheet* sheet = GetActiveSheet();
  m_nRowsWritten = sheet ? sheet->UsedRows() : 0;
  m_nByteCount = 0;
  m_nRowsInBlock = 0;
  m_nWidestColumns = 0;
  m_bFirstRow = 1;
}

void CExcelExport::Paste(std::string_view lines)
{
  CWorksheet* sheet = GetActiveSheet();
  // Lines the sheet refuses (a row wider than the sheet's columns, more rows than are left) or
  // cannot keep are lost: the workbook is then not saved as if it held them.
  if (sheet && !sheet->PasteBlock(m_nRowsWritten + 1, 1, lines))
    Book()->NoteRowsLost();
}

void CExcelExport::FlushBlock()
{
  if (m_nRowsInBlock == 0)
    return;
  // Rows count as written even when they cannot be pasted (no workbook, or rows the workbook
  // lost, which makes its save fail).
  Paste(std::string_view(m_block.data(), m_nByteCount));
  m_nRowsWritten += m_nRowsInBlock;
  m_nRowsInBlock = 0;
  m_nByteCount = 0;
}

void CExcelExport::AddNewSheet(const wchar_t* name)
{
  FlushBlock();
  CWorksheet* active = GetActiveSheet();
  if (!active)
    return;
  const int activeIndex = Book()->IndexOf(active);
  m_nRowsWritten = 0;
  m_nWidestColumns = 1;
  std::wstring newName;
  if (name && *name) {
    newName = name;
  } else {
    std::wstring current = active->Name();
    const size_t us = current.rfind(L'_');
    const std::wstring numberText = us == std::wstring::npos ? current : current.substr(us + 1);
    long number = std::wcstol(numberText.c_str(), nullptr, 10);
    if (number == 0) {
      RenameSheet(activeIndex, (current + L"_1").c_str());
      current = active->Name();
      number = 1;
    }
    newName = StripSuffix(current) + L"_" + std::to_wstring(number + 1);
  }
  const std::wstring base = StripSuffix(newName);
  int index = activeIndex;
  for (int i = 1; i <= GetSheetCount(); ++i) {
    if (StripSuffix(GetSheet(i)->Name()) == base)
      index = i;
  }
  InsertSheet(index, newName.c_str(), 0);
}

void CExcelExport::StartNewSheetForRows(uint32_t rows)
{
  if (uint64_t{m_nRowsWritten} + m_nRowsInBlock + rows <= kSheetRows)
    return;
  FlushBlock();
  SetRowHeight(GetActiveSheet(), kNewSheetHeightRow, kNewSheetHeightRow, kNewSheetRow4Height);
  AddNewSheet(nullptr);
}

void CExcelExport::Append(const char* text, size_t length, uint32_t rows, bool addLineFeed)
{
  if (m_bFirstRow) {
    m_bFirstRow = 0;
    if (m_nRowsWritten >= kSheetRows) {
      SetRowHeight(GetActiveSheet(), kNewSheetHeightRow, kNewSheetHeightRow, kNewSheetRow4Height);
      AddNewSheet(nullptr);
    }
  }
  StartNewSheetForRows(rows);
  const size_t bytes = length + (addLineFeed ? 1 : 0);
  if (m_nByteCount + bytes > kBlockBytes)
    FlushBlock();
  if (bytes > kBlockBytes) {
    // A text larger than a whole block is pasted on its own.
    std::string own(text, length);
    if (addLineFeed)
      own.push_back('\n');
    Paste(own);
    m_nRowsWritten += rows;
    return;
  }
  std::memcpy(m_block.data() + m_nByteCount, text, length);
  m_nByteCount += static_cast<uint32_t>(length);
  if (addLineFeed)
    m_block[m_nByteCount++] = '\n';
  m_block[m_nByteCount] = '\0';
  m_nRowsInBlock += rows;
}

void CExcelExport::AddRow(const char* text)
{
  if (!text || !*text)
    return;
  const size_t length = std::strlen(text);
  const TextShape shape = MeasureText(text, length);
  m_nWidestColumns = std::max(m_nWidestColumns, shape.widest);
  Append(text, length, shape.rows, shape.addLineFeed);
}

void CExcelExport::AddRowText(const char* text, int columns)
{
  if (columns > 0)
    m_nWidestColumns = std::max(m_nWidestColumns, static_cast<uint32_t>(columns));
  if (!text || !*text) {
    Append("\n", 1, 1, false);
    return;
  }
  const size_t length = std::strlen(text);
  Append(text, length, 1, text[length - 1] != '\n');
}

int CExcelExport::AddPicture(const CSheetPicture& picture, int row, int column)
{
  FlushBlock();
  CWorksheet* sheet = GetActiveSheet();
  if (!sheet)
    return 0;
  if (row != 0 || column != 0) {
    if (row < 1 || column < 1)
      return 0;
    sheet->AddPicture(picture, static_cast<uint32_t>(row), static_cast<uint32_t>(column));
    return 1;
  }
  // Rows the picture covers, from the height of the last written row.
  const int h = static_cast<int>(sheet->GetRowHeight(std::max<uint32_t>(m_nRowsWritten, 1)));
  const uint32_t perRow = static_cast<uint32_t>(std::max(h * 19 / 14, 1));
  const uint32_t n = picture.heightPx / perRow + 1;
  StartNewSheetForRows(n + 1);
  for (uint32_t i = 0; i < n + 1; ++i)
    AddRow(kPictureSpacerRow);
  FlushBlock();
  sheet = GetActiveSheet();
  sheet->AddPicture(picture, m_nRowsWritten - n, 1);
  return 1;
}

int CExcelExport::PasteTextAt(const char* text, int firstCol, int firstRow, int lastCol,
                              int lastRow)
{
  const CExcelRange r = GetRange(GetActiveSheet(), firstCol, firstRow, lastCol, lastRow);
  if (!r.IsValid() || !text)
    return 0;
  return r.sheet->PasteClipped(r.cells, text) ? 1 : 0;
}

}  // namespace NS_ZEQ
