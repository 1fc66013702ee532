/*
 * Records what is put into a workbook so that a save can replay it. Assigned cells land in a
 * sheet's ordered map, while a pasted block is measured, appended to the workbook's spool file and
 * remembered by offset and length. Formats become range records that point into a table of shared
 * styles. Cells, blocks and formats draw numbers from one workbook counter, which lets a reader
 * order changes kept in separate containers. The spool opens on the first write, and a failed
 * write stays failed for the life of the workbook. Size helpers turn widths and heights into whole
 * pixels, on which the position methods build.
 */
#include "toolkit/workbook/workbook_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "platform/base/codepage.h"

namespace NS_ZEQ {

namespace {

// Counted in wchar_t units, as IsValidSheetName compares it with the view's size.
constexpr size_t kMaxSheetNameLength = 31;
// Column widths at 96 dpi in the default font: a digit is 7 pixels wide and a cell adds 5
// pixels of padding; a column narrower than one character counts 12 pixels a character.
constexpr double kMaxDigitPx = 7;
constexpr uint32_t kCellPaddingPx = 5;
constexpr double kNarrowCharPx = 12;
constexpr wchar_t kDefaultSheetPrefix[] = L"Sheet";
// The significant digits a spreadsheet's number cell keeps.
constexpr size_t kNumberCellDigits = 15;

// A carriage return is not a blank here; ParseCellNumber strips it separately, and only at the end
// of the text.
bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

bool SameNameNoCase(std::wstring_view a, std::wstring_view b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds one character at a time under the current C locale, so names whose case forms differ
    // in length do not match.
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  }
  return true;
}

// Counts the lines of a TAB-separated text: rows, the widest row's field count and the last
// line holding a non-empty field (0 when none does).
struct LineCount {
  uint32_t rows = 0;
  uint32_t widest = 0;
  uint32_t lastValueLine = 0;
};

// For "a\tb\n\t\n" the result is rows 2, widest 2, lastValueLine 1: the second line has two fields
// but no character other than tabs. A space counts as a value, a carriage return does not.
LineCount CountLines(std::string_view text)
{
  LineCount c;
  // Starts at 1 because a line without any tab still holds one field; an empty line is therefore
  // one field wide.
  uint32_t fields = 1;
  bool hasValue = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\n') {
      ++c.rows;
      c.widest = std::max(c.widest, fields);
      if (hasValue)
        c.lastValueLine = c.rows;
      fields = 1;
      hasValue = false;
    } else if (ch == '\t') {
      ++fields;
    } else if (ch != '\r') {
      hasValue = true;
    }
  }
  // The last line may lack its '\n' and is counted here. A text that ends in '\n' adds no extra
  // empty line.
  if (!text.empty() && text.back() != '\n') {
    ++c.rows;
    c.widest = std::max(c.widest, fields);
    if (hasValue)
      c.lastValueLine = c.rows;
  }
  return c;
}

bool AllDigits(std::string_view s)
{
  // An empty string is refused, because all_of alone would accept it; this is what rejects an
  // exponent without digits, such as "1e".
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The default width 8.43 gives 59 + 5 = 64 pixels and 0.5 gives 6. Both formulas meet at 12 pixels
// for one character, so there is no jump at width 1.
uint32_t ColumnWidthToPixels(double width)
{
  if (width <= 0)
    return 0;
  if (width < 1)
    return static_cast<uint32_t>(width * kNarrowCharPx + 0.5);
  return static_cast<uint32_t>(width * kMaxDigitPx + 0.5) + kCellPaddingPx;
}

// Inverse of ColumnWidthToPixels: a stored 9.140625 is 63.98, so 64 pixels, and (64 - 5) / 7 =
// 8.4286 characters, which converts to 64 pixels again.
double StoredColumnWidthToCharacters(double stored)
{
  // Written as a negated comparison so that NaN also ends up as 0.
  if (!(stored > 0))
    return 0;
  // The file's width is the column's pixels in digits of 7 pixels, cut to 1/256: its pixels are
  // the nearest whole number.
  const double px = std::floor(stored * kMaxDigitPx + 0.5);
  // Below 12 pixels the padding formula would give less than one character, so the narrow-column
  // scale is used: 6 pixels become 0.5.
  if (px < kNarrowCharPx)
    return px / kNarrowCharPx;
  return (px - kCellPaddingPx) / kMaxDigitPx;
}

uint32_t RowHeightToPixels(double height)
{
  // Four pixels to three points, with the fraction dropped: 15 points are 20 pixels, 409 points
  // are 545.
  return height <= 0 ? 0 : static_cast<uint32_t>(height * 4.0 / 3.0);
}

// Checks the shape by hand and leaves the conversion to from_chars, which does not depend on the
// locale. The output is written only on success, so a caller's value survives a refused text.
bool ParseCellNumber(std::string_view text, double& value)
{
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.empty())
    return false;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading '+'. What follows must
  // start the number directly, so "- 5" and "--5" are text.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Mantissa: digits with at most one point and at least one digit; then an optional exponent.
  const size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view frac =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  // Accepts "5." and ".5" but not "." or a lone sign. It also keeps out "inf" and "nan", which
  // from_chars would read.
  if ((!whole.empty() && !AllDigits(whole)) || (!frac.empty() && !AllDigits(frac)) ||
      (whole.empty() && frac.empty()))
    return false;
  if (e != std::string_view::npos) {
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && (exp.front() == '+' || exp.front() == '-'))
      exp.remove_prefix(1);
    if (!AllDigits(exp))
      return false;
  }
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // A value outside the range of double, such as "1e999", is refused here and so remains text.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return false;
  value = negative ? -v : v;
  return true;
}

bool TypedCellNumber(std::string_view text, double& value)
{
  double v = 0;
  if (!ParseCellNumber(text, v))
    return false;
  // Only plain whole numbers are checked for length; a text with a point or an exponent keeps
  // whatever ParseCellNumber read.
  if (text.find_first_of(".eE") == std::string_view::npos) {
    // Counting starts at the first nonzero digit, so leading zeros are free: "00123" is the number
    // 123. Zeros at the end do count, so a 1 followed by fifteen zeros has 16 digits and stays
    // text. A text of zeros alone finds no first digit and is a number.
    const size_t first = text.find_first_of("123456789");
    const size_t last = text.find_last_of("0123456789");
    if (first != std::string_view::npos && last - first + 1 > kNumberCellDigits)
      return false;
  }
  value = v;
  return true;
}

// For rows 1 to 10 and columns 1 to 3, the X values are column 1, rows 2 to 10; columns 2 and 3
// become series named by their cells in row 1. A source one column wide gives a chart without
// series.
CScatterChart CScatterChart::ByColumns(Kind kind, const std::wstring& sheet,
                                       const CCellRange& source)
{
  CScatterChart chart;
  chart.kind = kind;
  const uint32_t dataRow = source.firstRow + 1;
  for (uint32_t col = source.firstCol + 1; col <= source.lastCol; ++col) {
    Series s;
    s.sheet = sheet;
    s.x = {dataRow, source.lastRow, source.firstCol, source.firstCol};
    s.y = {dataRow, source.lastRow, col, col};
    s.nameRow = source.firstRow;
    s.nameCol = col;
    chart.series.push_back(std::move(s));
  }
  return chart;
}

// ---------------------------------------------------------------------------------------------
// CWorksheet

CWorksheet::CWorksheet(CWorkbook& book, std::wstring name) : m_book(book), m_name(std::move(name))
{
}

// The mark only rises: clearing a cell or replacing a merge does not lower it, so it may lie below
// the last row still in use.
void CWorksheet::NoteValueRow(uint32_t row)
{
  m_usedRows = std::max(m_usedRows, row);
}

bool CWorksheet::SetCellText(uint32_t row, uint32_t col, std::string_view gbkText)
{
  CCell cell;
  // An empty text is stored as an empty cell instead of being skipped, since the record is needed
  // to hide an older pasted value.
  cell.kind = gbkText.empty() ? CCell::kEmpty : CCell::kTyped;
  cell.text = platform::GbkPathToShownUtf8(gbkText);
  return SetCell(row, col, std::move(cell));
}

bool CWorksheet::SetCell(uint32_t row, uint32_t col, CCell cell)
{
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
    return false;
  // The number is assigned after the bounds check and overwrites whatever the caller put in the
  // cell, so the newest write carries the highest number.
  cell.seq = m_book.NextSeq();
  if (cell.kind != CCell::kEmpty)
    NoteValueRow(row);
  // One entry per position: a second write replaces the first. The key has the row in its high
  // bits, so the map iterates row by row, then by column.
  m_cells[CellKey(row, col)] = std::move(cell);
  return true;
}

const CCell* CWorksheet::FindCell(uint32_t row, uint32_t col) const
{
  // Sees the map alone. A position filled by PasteBlock gives null here even though its text is in
  // the spool.
  const auto it = m_cells.find(CellKey(row, col));
  return it == m_cells.end() ? nullptr : &it->second;
}

bool CWorksheet::PasteBlock(uint32_t row, uint32_t col, std::string_view gbkLines)
{
  if (gbkLines.empty())
    return true;
  const LineCount count = CountLines(gbkLines);
  // The sums are made in 64 bits so that a large start row or column cannot wrap round and pass.
  // The text is not empty at this point, so rows and widest are at least 1 and the subtraction
  // cannot go below zero.
  if (row < 1 || col < 1 || uint64_t{row} + count.rows - 1 > kMaxRows ||
      uint64_t{col} + count.widest - 1 > kMaxColumns)
    return false;
  CBlockRef ref;
  ref.firstRow = row;
  ref.firstCol = col;
  ref.rowCount = count.rows;
  ref.lastCol = col + count.widest - 1;
  ref.length = static_cast<uint32_t>(gbkLines.size());
  // The block is recorded only after its text was accepted, so a failed write leaves no reference
  // to a missing range.
  if (!m_book.SpoolWrite(gbkLines, ref.offset))
    return false;
  ref.seq = m_book.NextSeq();
  m_blocks.push_back(ref);
  if (count.lastValueLine > 0)
    NoteValueRow(row + count.lastValueLine - 1);
  return true;
}

bool CWorksheet::PasteClipped(const CCellRange& range, std::string_view gbkLines)
{
  if (range.firstRow < 1 || range.firstCol < 1 || range.lastRow > kMaxRows ||
      range.lastCol > kMaxColumns)
    return false;
  uint32_t row = range.firstRow;
  size_t pos = 0;
  // Stops at the end of the text or of the range, whichever comes first. Rows the text does not
  // reach keep their content.
  while (pos < gbkLines.size() && row <= range.lastRow) {
    size_t end = gbkLines.find('\n', pos);
    if (end == std::string_view::npos)
      end = gbkLines.size();
    std::string_view line = gbkLines.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    uint32_t col = range.firstCol;
    size_t f = 0;
    // A line with fewer fields than the range has columns leaves the remaining columns untouched,
    // while an empty field between tabs clears its cell. An empty line clears the first column of
    // its row.
    while (col <= range.lastCol) {
      const size_t tab = line.find('\t', f);
      SetCellText(row, col, line.substr(f, tab == std::string_view::npos ? line.npos : tab - f));
      if (tab == std::string_view::npos)
        break;
      f = tab + 1;
      ++col;
    }
    pos = end + 1;
    ++row;
  }
  return true;
}

void CWorksheet::AddOp(const CCellRange& range, CStyleOp::Kind kind, const CCellStyle& payload,
                       uint8_t borderMode)
{
  CStyleOp op;
  op.range = range;
  // The far edges are cut to the sheet before the test below, so a range reaching past the last
  // row or column is kept in part; one that starts outside or is reversed is dropped without a
  // sequence number.
  op.range.lastRow = std::min(range.lastRow, kMaxRows);
  op.range.lastCol = std::min(range.lastCol, kMaxColumns);
  if (op.range.firstRow < 1 || op.range.firstCol < 1 || op.range.firstRow > op.range.lastRow ||
      op.range.firstCol > op.range.lastCol)
    return;
  op.kind = kind;
  op.borderMode = borderMode;
  // The operation holds an index instead of the style, so repeating the same format on many ranges
  // stores its strings once.
  op.payload = m_book.InternStyle(payload);
  op.seq = m_book.NextSeq();
  m_ops.push_back(op);
}

void CWorksheet::SetFill(const CCellRange& range, uint32_t rgb)
{
  CCellStyle s;
  s.hasFill = true;
  s.fill = rgb;
  AddOp(range, CStyleOp::kFill, s);
}

void CWorksheet::SetFont(const CCellRange& range, uint32_t rgb, const std::string& utf8Name,
                         double size, bool bold, bool italic)
{
  CCellStyle s;
  s.hasFontColor = true;
  s.fontColor = rgb;
  s.fontName = utf8Name;
  s.fontSize = size;
  s.bold = bold;
  s.italic = italic;
  AddOp(range, CStyleOp::kFont, s);
}

void CWorksheet::SetBorders(const CCellRange& range, uint8_t weightStyle, uint8_t mode,
                            uint32_t rgb)
{
  CCellStyle s;
  // The diagonal slot merely carries the line's weight and colour for every mode; the operation's
  // borderMode tells which edges it is meant for.
  s.diagonal = {weightStyle, rgb, true};
  AddOp(range, CStyleOp::kBorder, s, mode);
}

void CWorksheet::SetAlignment(const CCellRange& range, uint8_t hAlign, uint8_t vAlign)
{
  CCellStyle s;
  s.hAlign = hAlign;
  s.vAlign = vAlign;
  AddOp(range, CStyleOp::kAlign, s);
}

void CWorksheet::SetNumberFormat(const CCellRange& range, const std::string& utf8Format)
{
  CCellStyle s;
  s.numFormat = utf8Format;
  AddOp(range, CStyleOp::kNumFormat, s);
}

void CWorksheet::SetWholeStyle(const CCellRange& range, const CCellStyle& style)
{
  AddOp(range, CStyleOp::kWhole, style);
}

void CWorksheet::Merge(const CCellRange& range)
{
  if (range.firstRow < 1 || range.firstCol < 1 || range.lastRow > kMaxRows ||
      range.lastCol > kMaxColumns || range.firstRow > range.lastRow ||
      range.firstCol > range.lastCol)
    return;
  // Older merges that touch the range are removed even when it is a single cell, so merging one
  // cell just undoes the merge around it. The stored merges thus do not overlap each other.
  std::erase_if(m_merges, [&](const CCellRange& m) { return m.Overlaps(range); });
  if (range.firstRow != range.lastRow || range.firstCol != range.lastCol) {
    m_merges.push_back(range);
    NoteValueRow(range.lastRow);  // a merged area is taken however few values it holds
  }
}

void CWorksheet::SetColumnWidth(uint32_t col, double width)
{
  // Values outside the limits, NaN included, are ignored and the earlier width stays. Width 0 is
  // accepted and makes the column 0 pixels wide.
  if (col >= 1 && col <= kMaxColumns && width >= 0 && width <= 255)
    m_colWidths[col] = width;
}

double CWorksheet::GetColumnWidth(uint32_t col) const
{
  const auto it = m_colWidths.find(col);
  return it == m_colWidths.end() ? kDefaultColumnWidth : it->second;
}

void CWorksheet::SetRowHeight(uint32_t row, double height)
{
  if (row >= 1 && row <= kMaxRows && height >= 0 && height <= 409)
    m_rowHeights[row] = height;
}

double CWorksheet::GetRowHeight(uint32_t row) const
{
  const auto it = m_rowHeights.find(row);
  return it == m_rowHeights.end() ? kDefaultRowHeight : it->second;
}

double CWorksheet::ColumnLeft(uint32_t col) const
{
  // Begins as if all columns to the left had the default width, then swaps in the explicit ones,
  // so the cost follows the number of set widths. With column 1 set to 10, column 3 starts at 2 *
  // 64 - 64 + 75 = 139 pixels, or 104.25 points.
  uint64_t px = uint64_t{ColumnWidthToPixels(kDefaultColumnWidth)} * (col > 1 ? col - 1 : 0);
  for (const auto& [c, w] : m_colWidths) {
    // The map is ordered by column, so nothing after this entry can lie to the left.
    if (c >= col)
      break;
    px = px - ColumnWidthToPixels(kDefaultColumnWidth) + ColumnWidthToPixels(w);
  }
  return static_cast<double>(px) * 0.75;
}

double CWorksheet::RowTop(uint32_t row) const
{
  uint64_t px = uint64_t{RowHeightToPixels(kDefaultRowHeight)} * (row > 1 ? row - 1 : 0);
  for (const auto& [r, h] : m_rowHeights) {
    if (r >= row)
      break;
    px = px - RowHeightToPixels(kDefaultRowHeight) + RowHeightToPixels(h);
  }
  return static_cast<double>(px) * 0.75;
}

void CWorksheet::CellAtPixel(uint64_t xPx, uint64_t yPx, CSheetObject& place) const
{
  uint32_t col = 1;
  // With default widths, x = 100 passes column 1 (64 pixels) and stops in column 2 at offset 36. A
  // column of width 0 is stepped over. At the last column the walk ends and the rest of the
  // distance stays in the offset.
  for (uint32_t w = ColumnWidthToPixels(GetColumnWidth(col)); xPx >= w && col < kMaxColumns;
       w = ColumnWidthToPixels(GetColumnWidth(col))) {
    xPx -= w;
    ++col;
  }
  uint32_t row = 1;
  for (uint32_t h = RowHeightToPixels(GetRowHeight(row)); yPx >= h && row < kMaxRows;
       h = RowHeightToPixels(GetRowHeight(row))) {
    yPx -= h;
    ++row;
  }
  place.col = col;
  place.row = row;
  place.xOffsetPx = static_cast<uint32_t>(std::min<uint64_t>(xPx, UINT32_MAX));
  place.yOffsetPx = static_cast<uint32_t>(std::min<uint64_t>(yPx, UINT32_MAX));
}

void CWorksheet::FreezePanes(uint32_t row, uint32_t col)
{
  // Position 1 has nothing before it, so an out-of-range value means no frozen part in that
  // direction.
  m_freezeRow = row >= 1 && row <= kMaxRows ? row : 1;
  m_freezeCol = col >= 1 && col <= kMaxColumns ? col : 1;
}

uint32_t CWorksheet::AddPicture(CSheetPicture picture, uint32_t row, uint32_t col)
{
  m_pictures.push_back(std::move(picture));
  CSheetObject o;
  o.index = static_cast<uint32_t>(m_pictures.size() - 1);
  o.row = std::clamp<uint32_t>(row, 1, kMaxRows);
  o.col = std::clamp<uint32_t>(col, 1, kMaxColumns);
  m_objects.push_back(o);
  // The new object is the last one, so the count is also its 1-based number for Object().
  return ObjectCount();
}

uint32_t CWorksheet::AddChart(CScatterChart chart, uint32_t row, uint32_t col, uint32_t xOffsetPx,
                              uint32_t yOffsetPx)
{
  m_charts.push_back(std::move(chart));
  CSheetObject o;
  o.isChart = true;
  // Charts and pictures are indexed separately, while the object list keeps their common order;
  // isChart says which list the index belongs to.
  o.index = static_cast<uint32_t>(m_charts.size() - 1);
  o.row = std::clamp<uint32_t>(row, 1, kMaxRows);
  o.col = std::clamp<uint32_t>(col, 1, kMaxColumns);
  o.xOffsetPx = xOffsetPx;
  o.yOffsetPx = yOffsetPx;
  m_objects.push_back(o);
  return ObjectCount();
}

CSheetObject* CWorksheet::Object(uint32_t index1)
{
  // The pointer goes into a vector, so adding another picture or chart may invalidate it.
  return index1 >= 1 && index1 <= m_objects.size() ? &m_objects[index1 - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CWorkbook

CWorkbook::CWorkbook() = default;

CWorkbook::~CWorkbook()
{
  // The spool file has no name any more, so closing the stream is what frees its disk space.
  if (m_spool)
    std::fclose(m_spool);
}

CWorksheet* CWorkbook::Sheet(int index1) const
{
  return index1 >= 1 && index1 <= SheetCount() ? m_sheets[index1 - 1].get() : nullptr;
}

int CWorkbook::IndexOf(const CWorksheet* sheet) const
{
  for (int i = 0; i < SheetCount(); ++i) {
    // Compares addresses without reading through the pointer.
    if (m_sheets[i].get() == sheet)
      return i + 1;
  }
  return 0;
}

CWorksheet* CWorkbook::FindSheet(std::wstring_view name) const
{
  for (const auto& s : m_sheets) {
    if (SameNameNoCase(s->Name(), name))
      return s.get();
  }
  return nullptr;
}

bool CWorkbook::Activate(int index1)
{
  if (!Sheet(index1))
    return false;
  m_active = index1;
  return true;
}

bool CWorkbook::IsValidSheetName(std::wstring_view name)
{
  if (name.empty() || name.size() > kMaxSheetNameLength || name.front() == L'\'' ||
      name.back() == L'\'')
    return false;
  return name.find_first_of(L":\\/?*[]") == std::wstring_view::npos;
}

std::wstring CWorkbook::FreeDefaultSheetName() const
{
  // One pass over the names: with N sheets one of "Sheet1".."Sheet<N+1>" is free.
  const size_t candidates = m_sheets.size() + 1;
  // Slot 0 is unused; slot n stands for the name with number n.
  std::vector<bool> taken(candidates + 1, false);
  const std::wstring_view prefix = kDefaultSheetPrefix;
  for (const auto& s : m_sheets) {
    const std::wstring_view name = s->Name();
    // Names with a leading zero, such as "Sheet01", are passed over because they differ from any
    // name built below.
    if (name.size() <= prefix.size() || !SameNameNoCase(name.substr(0, prefix.size()), prefix) ||
        name[prefix.size()] == L'0')
      continue;
    size_t n = 0;
    bool digits = true;
    for (const wchar_t c : name.substr(prefix.size())) {
      // Once n exceeds the candidates it stops growing, which prevents overflow on long digit
      // strings. With 3 sheets there are 4 candidates, so "Sheet12" reaches 12 and marks nothing.
      digits = digits && c >= L'0' && c <= L'9' && n <= candidates;
      n = digits ? n * 10 + static_cast<size_t>(c - L'0') : 0;
    }
    if (digits && n <= candidates)
      taken[n] = true;
  }
  size_t n = 1;
  // Needs no bound: N sheets can mark at most N of the N + 1 slots.
  while (taken[n])
    ++n;
  return kDefaultSheetPrefix + std::to_wstring(n);
}

CWorksheet* CWorkbook::AddSheetAt(int index1)
{
  if (index1 < 1 || index1 > SheetCount() + 1)
    return nullptr;
  auto sheet = std::make_unique<CWorksheet>(*this, FreeDefaultSheetName());
  CWorksheet* raw = sheet.get();
  m_sheets.insert(m_sheets.begin() + (index1 - 1), std::move(sheet));
  // Inserting at or before the active sheet moves it one place right, and the index moves along.
  // The first sheet of an empty workbook becomes active by the next test.
  if (m_active >= index1)
    ++m_active;
  if (m_active == 0)
    m_active = 1;
  return raw;
}

bool CWorkbook::DeleteSheet(int index1)
{
  if (!Sheet(index1) || SheetCount() == 1)
    return false;
  m_sheets.erase(m_sheets.begin() + (index1 - 1));
  // Runs after the erase, so SheetCount() is the new count. Deleting the active last sheet of
  // three gives 3 > 2 and activates sheet 2; deleting the active first sheet leaves index 1, now
  // the next sheet.
  if (m_active > index1 || m_active > SheetCount())
    --m_active;
  return true;
}

bool CWorkbook::RenameSheet(int index1, std::wstring_view name)
{
  CWorksheet* sheet = Sheet(index1);
  if (!sheet || !IsValidSheetName(name))
    return false;
  const CWorksheet* other = FindSheet(name);
  // Finding the sheet itself is allowed, so a name can be changed in case alone.
  if (other && other != sheet)
    return false;
  sheet->m_name = std::wstring(name);
  return true;
}

// Payloads are only appended, so an index handed out remains valid for the workbook's life.
uint32_t CWorkbook::InternStyle(const CCellStyle& style)
{
  const auto it = m_payloadIndex.find(style);
  if (it != m_payloadIndex.end())
    return it->second;
  const uint32_t index = static_cast<uint32_t>(m_payloads.size());
  m_payloads.push_back(style);
  m_payloadIndex.emplace(style, index);
  return index;
}

std::string WorkbookTempFolder()
{
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env ? env : "/tmp";
  // Keeps a lone "/" so that the root folder does not become an empty path.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// The spool in the temporary folder, unlinked at once: nothing is left behind by a crash.
bool CWorkbook::OpenSpool()
{
  std::string path = WorkbookTempFolder() + "/ketrin-spool-XXXXXX";
  // mkostemp replaces the X characters inside the string, so the same string then names the file
  // to unlink.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    m_spoolError = errno;
    return false;
  }
  ::unlink(path.c_str());
  m_spool = fdopen(fd, "w+b");
  if (!m_spool) {
    // Saved before the descriptor is closed, because close may change errno. The descriptor still
    // has to be closed by hand, as no stream took it over.
    m_spoolError = errno;
    ::close(fd);
    return false;
  }
  return true;
}

bool CWorkbook::SpoolWrite(std::string_view bytes, int64_t& offset)
{
  // Refuses everything after a failure: a partial write may have moved the end of the file, and
  // offsets taken from m_spoolBytes would no longer match it.
  if (m_spoolFailed)
    return false;
  errno = 0;
  if ((!m_spool && !OpenSpool()) ||
      std::fwrite(bytes.data(), 1, bytes.size(), m_spool) != bytes.size()) {
    // The first reason is kept, such as the one OpenSpool stored; EIO stands in when the library
    // gave none.
    if (m_spoolError == 0)
      m_spoolError = errno ? errno : EIO;
    m_spoolFailed = true;
    return false;
  }
  // The running total equals the end of the file, where fwrite just appended. This holds because
  // SpoolRead returns the position to the end.
  offset = static_cast<int64_t>(m_spoolBytes);
  m_spoolBytes += bytes.size();
  return true;
}

bool CWorkbook::SpoolRead(int64_t offset, uint32_t length, std::string& out) const
{
  // The size is set before reading, so the string's content is meaningful only when the call
  // returns true.
  out.resize(length);
  if (length == 0)
    return true;
  errno = 0;
  // The flush writes what the buffer still holds: a full folder shows here at the latest.
  if (!m_spool || std::fflush(m_spool) != 0 || fseeko(m_spool, offset, SEEK_SET) != 0) {
    if (m_spoolError == 0)
      m_spoolError = errno ? errno : EIO;
    return false;
  }
  const bool ok = std::fread(out.data(), 1, length, m_spool) == length;
  // Back to the end, also after a short read, so the next SpoolWrite appends instead of
  // overwriting a block. C also requires such a repositioning between reading and writing one
  // stream.
  fseeko(m_spool, 0, SEEK_END);
  if (!ok && m_spoolError == 0)
    m_spoolError = EIO;
  return ok;
}

void CWorkbook::SpoolRelease(int64_t offset, uint32_t length) const
{
  if (!m_spool)
    return;
  // Set even when the block is too small to free a page, so Intact() turns false after the first
  // release whatever its size.
  m_spoolReleased = true;
  // Whole pages only: the pages at the ends may still hold a neighbouring block's text.
  constexpr int64_t kPage = 4096;
  // Rounds the start up and the end down: offset 5000 with length 10000 covers 8192 to 12288, one
  // page. A block without a whole page inside frees nothing.
  const int64_t first = (offset + kPage - 1) / kPage * kPage;
  const int64_t end = (offset + int64_t{length}) / kPage * kPage;
  // The file keeps its size, so the offsets of other blocks stay valid. A failed call is ignored,
  // as it only leaves the room in use.
  if (end > first)
    ::fallocate(fileno(m_spool), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, first, end - first);
}

}  // namespace NS_ZEQ
