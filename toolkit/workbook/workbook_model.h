// The workbook object model behind the spreadsheet writer: sheets, cells, pasted text blocks,
// formats, merges, column widths, row heights, frozen panes, pictures and scatter charts. It is
// saved as an .xlsx package by xlsx_save.h and filled from an existing package by
// xlsx_template.h; NS_ZEQ::CExcel and NS_ZEQ::CExcelExport are its callers.
//
// Rows and columns are 1-based, as in a spreadsheet (row 1..kMaxRows, column 1..kMaxColumns).
// Colours are 0xRRGGBB. Narrow texts handed in are code page 936 (GBK) bytes; texts kept in the
// model are UTF-8 (cells, fonts, number formats) or wide (sheet names).
//
// Memory: pasted blocks are not kept in memory. Each block is appended to one temporary spool
// file of the workbook (in WorkbookTempFolder(), removed from the folder's listing at once and
// gone with the workbook) and read back, row by row, only when the workbook is saved, so a table
// of a million rows costs the model a few bytes per block. Single cells, formats and merges are
// kept in memory (they are few); a format covering a range is one record however large the
// range is.
//
// Every content or format change gets the next sequence number of the workbook: when two
// changes meet in one cell, the later one wins (a paste over a cell replaces its value, an empty
// field of a paste clears it; a later fill replaces an earlier one).
//
// A workbook and its sheets belong to one thread. CWorksheet pointers stay valid until the sheet
// is deleted or the workbook is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NS_ZEQ {

inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint32_t kMaxColumns = 16384;
inline constexpr double kDefaultColumnWidth = 8.43;  // characters
inline constexpr double kDefaultRowHeight = 15.0;    // points

// Pixel sizes as the spreadsheet program (and libxlsxwriter) compute them at 96 dpi.
uint32_t ColumnWidthToPixels(double width);
// The width of a column as a file stores it (<col width>: the pixels of the column, cell padding
// included, in characters of 1/256) back to the characters that SetColumnWidth takes and the
// writer pads again, so that a workbook opened and saved keeps its columns.
double StoredColumnWidthToCharacters(double stored);
uint32_t RowHeightToPixels(double height);

// The typing of a pasted or assigned text: a plain decimal number (optional blanks around it,
// optional sign, digits with at most one point, optional exponent) is a number; anything else,
// including "inf", "nan" and hexadecimal forms, is text.
bool ParseCellNumber(std::string_view text, double& value);
// What a pasted or assigned text is written as: a number where ParseCellNumber reads one, but
// for a whole number of more significant digits than a number cell keeps (15; a barcode or an
// identifier), which stays text so that no digit is lost.
bool TypedCellNumber(std::string_view text, double& value);

// The folder of a workbook's temporary files (its spool and libxlsxwriter's files): TMPDIR when
// it is set and not empty, else "/tmp"; without a trailing "/".
std::string WorkbookTempFolder();

enum BorderSide : uint8_t { kBorderLeft, kBorderRight, kBorderTop, kBorderBottom, kBorderSides };

struct CBorderLine {
  uint8_t style = 0;   // libxlsxwriter border style index; 0 none
  uint32_t color = 0;  // 0xRRGGBB
  bool hasColor = false;
  auto operator<=>(const CBorderLine&) const = default;
};

// What a cell looks like: the result of every format applied to it in order.
struct CCellStyle {
  bool hasFill = false;
  uint32_t fill = 0;
  std::string fontName;  // UTF-8; empty: the workbook's default font
  double fontSize = 0;   // points; 0: default
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hasFontColor = false;
  uint32_t fontColor = 0;
  CBorderLine sides[kBorderSides];
  bool diagonalUp = false;
  bool diagonalDown = false;
  CBorderLine diagonal;
  uint8_t hAlign = 0;  // 0 general, 1 left, 2 centre, 3 right
  uint8_t vAlign = 0;  // 0 default (bottom), 1 top, 2 centre, 3 bottom
  bool wrap = false;
  std::string numFormat;     // UTF-8 format code; empty: none
  int32_t numFormatId = -1;  // a built-in format number instead of a code; -1 none
  auto operator<=>(const CCellStyle&) const = default;
  bool IsDefault() const { return *this == CCellStyle(); }
};

// A cell set one at a time (assigned text, a template's cells, a clipped paste).
struct CCell {
  enum Kind : uint8_t {
    kTyped,   // text typed when saved: a number where it reads as one, unless the cell is "@"
    kString,  // always text
    kNumber,
    kBool,
    kFormula,  // text is the formula without its '='; number is its cached value
    kEmpty     // a cleared cell (hides older pasted values)
  };
  Kind kind = kEmpty;
  uint64_t seq = 0;
  double number = 0;
  std::string text;  // UTF-8
};

struct CCellRange {
  uint32_t firstRow = 1, lastRow = 1;
  uint32_t firstCol = 1, lastCol = 1;
  bool Contains(uint32_t row, uint32_t col) const
  {
    return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
  }
  bool Overlaps(const CCellRange& o) const
  {
    return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol &&
           o.firstCol <= lastCol;
  }
};

// One format applied to a range.
struct CStyleOp {
  enum Kind : uint8_t { kFill, kFont, kBorder, kAlign, kNumFormat, kWhole };
  CCellRange range;
  uint64_t seq = 0;
  Kind kind = kFill;
  uint8_t borderMode = 0;  // kBorder: 1 outline, 2 inside, 3 both, 4 up-diagonal
  uint32_t payload = 0;    // index into the workbook's style payloads
};

// A pasted block of TAB-separated lines in the spool file.
struct CBlockRef {
  uint32_t firstRow = 1;
  uint32_t firstCol = 1;
  uint32_t rowCount = 0;
  uint32_t lastCol = 0;  // the last column a field of the block reaches
  uint64_t seq = 0;
  int64_t offset = 0;
  uint32_t length = 0;
};

struct CSheetPicture {
  std::vector<uint8_t> png;
  uint32_t widthPx = 0, heightPx = 0;
};

// A scatter chart embedded in a sheet, over ranges of (usually) the same workbook.
struct CScatterChart {
  enum Kind : uint8_t { kSmoothWithMarkers, kLinesNoMarkers };
  struct Series {
    std::wstring sheet;    // sheet of the ranges
    CCellRange x, y;       // one column each
    std::wstring name;     // a literal name, or
    uint32_t nameRow = 0;  // the cell holding the name (row 0: none)
    uint32_t nameCol = 0;
  };
  Kind kind = kSmoothWithMarkers;
  std::wstring title;
  std::wstring xAxisTitle;       // a literal title, or
  std::wstring xAxisTitleSheet;  // the cell holding it
  uint32_t xAxisTitleRow = 0, xAxisTitleCol = 0;
  std::vector<Series> series;
  uint32_t widthPx = 480, heightPx = 288;

  // The chart of a source range plotted by columns: its first column gives the X values, each
  // further column a series whose name is the column's first cell.
  static CScatterChart ByColumns(Kind kind, const std::wstring& sheet, const CCellRange& source);
};

// A picture or a chart, placed at a cell plus an offset in pixels.
struct CSheetObject {
  bool isChart = false;
  uint32_t index = 0;  // into the sheet's pictures or charts
  uint32_t row = 1, col = 1;
  uint32_t xOffsetPx = 0, yOffsetPx = 0;
};

class CWorkbook;

class CWorksheet {
public:
  CWorksheet(CWorkbook& book, std::wstring name);

  const std::wstring& Name() const { return m_name; }
  CWorkbook& Book() const { return m_book; }

  // Content. Out-of-sheet rows and columns are refused (false).
  bool SetCellText(uint32_t row, uint32_t col, std::string_view gbkText);  // typed on save
  bool SetCell(uint32_t row, uint32_t col, CCell cell);                    // cell.seq is set here
  const CCell* FindCell(uint32_t row, uint32_t col) const;                 // single cells only
  // Pastes TAB-separated lines (each ended by '\n'; "\r\n" is taken as '\n') with their first
  // field at (row, col): a number where the field reads as one, text otherwise, an empty field
  // clears. The text goes to the spool file; false when it cannot be written or the lines would
  // leave the sheet.
  bool PasteBlock(uint32_t row, uint32_t col, std::string_view gbkLines);
  // The same, clipped to the range (fields outside it are dropped), kept in memory.
  bool PasteClipped(const CCellRange& range, std::string_view gbkLines);
  // Rows 1..UsedRows() hold every value and merged area of the sheet; 0 for a sheet without
  // any (formats alone do not count).
  uint32_t UsedRows() const { return m_usedRows; }

  // Formats.
  void SetFill(const CCellRange& range, uint32_t rgb);
  void SetFont(const CCellRange& range, uint32_t rgb, const std::string& utf8Name, double size,
               bool bold, bool italic);
  // weightStyle: a libxlsxwriter border style index; mode 1 outline, 2 inside, 3 both, 4 the
  // up-diagonal. The down-diagonal of the range is cleared first.
  void SetBorders(const CCellRange& range, uint8_t weightStyle, uint8_t mode, uint32_t rgb);
  void SetAlignment(const CCellRange& range, uint8_t hAlign, uint8_t vAlign);
  void SetNumberFormat(const CCellRange& range, const std::string& utf8Format);
  void SetWholeStyle(const CCellRange& range, const CCellStyle& style);  // templates
  // Merges the range; merges it overlaps are undone first. Values other than the top-left
  // one are dropped when saved.
  void Merge(const CCellRange& range);
  const std::vector<CCellRange>& Merges() const { return m_merges; }

  void SetColumnWidth(uint32_t col, double width);
  double GetColumnWidth(uint32_t col) const;
  void SetRowHeight(uint32_t row, double height);
  double GetRowHeight(uint32_t row) const;
  // Points from the sheet's left edge to the column's left edge, from the top to the row's top.
  double ColumnLeft(uint32_t col) const;
  double RowTop(uint32_t row) const;
  // The cell under a point (pixels from the sheet's top-left corner) and the offset inside it.
  void CellAtPixel(uint64_t xPx, uint64_t yPx, CSheetObject& place) const;

  void FreezePanes(uint32_t row, uint32_t col);  // rows above and columns left of it stay
  uint32_t FrozenRow() const { return m_freezeRow; }
  uint32_t FrozenCol() const { return m_freezeCol; }

  // Objects ("shapes"), numbered from 1 in the order they were added.
  uint32_t AddPicture(CSheetPicture picture, uint32_t row, uint32_t col);
  uint32_t AddChart(CScatterChart chart, uint32_t row, uint32_t col, uint32_t xOffsetPx = 0,
                    uint32_t yOffsetPx = 0);
  uint32_t ObjectCount() const { return static_cast<uint32_t>(m_objects.size()); }
  CSheetObject* Object(uint32_t index1);
  const std::vector<CSheetObject>& Objects() const { return m_objects; }
  const std::vector<CSheetPicture>& Pictures() const { return m_pictures; }
  const std::vector<CScatterChart>& Charts() const { return m_charts; }

  // For the writer.
  const std::map<uint64_t, CCell>& Cells() const { return m_cells; }
  const std::vector<CBlockRef>& Blocks() const { return m_blocks; }
  const std::vector<CStyleOp>& StyleOps() const { return m_ops; }
  const std::map<uint32_t, double>& ColumnWidths() const { return m_colWidths; }
  const std::map<uint32_t, double>& RowHeights() const { return m_rowHeights; }

  static uint64_t CellKey(uint32_t row, uint32_t col) { return (uint64_t{row} << 16) | col; }
  static uint32_t KeyRow(uint64_t key) { return static_cast<uint32_t>(key >> 16); }
  static uint32_t KeyCol(uint64_t key) { return static_cast<uint32_t>(key & 0xFFFF); }

private:
  friend class CWorkbook;
  void AddOp(const CCellRange& range, CStyleOp::Kind kind, const CCellStyle& payload,
             uint8_t borderMode = 0);
  void NoteValueRow(uint32_t row);

  CWorkbook& m_book;
  std::wstring m_name;
  std::map<uint64_t, CCell> m_cells;
  std::vector<CBlockRef> m_blocks;
  std::vector<CStyleOp> m_ops;
  std::vector<CCellRange> m_merges;
  std::map<uint32_t, double> m_colWidths;
  std::map<uint32_t, double> m_rowHeights;
  uint32_t m_freezeRow = 0, m_freezeCol = 0;
  std::vector<CSheetPicture> m_pictures;
  std::vector<CScatterChart> m_charts;
  std::vector<CSheetObject> m_objects;
  uint32_t m_usedRows = 0;
};

class CWorkbook {
public:
  CWorkbook();
  ~CWorkbook();
  CWorkbook(const CWorkbook&) = delete;
  CWorkbook& operator=(const CWorkbook&) = delete;

  int SheetCount() const { return static_cast<int>(m_sheets.size()); }
  CWorksheet* Sheet(int index1) const;                  // null outside 1..SheetCount()
  int IndexOf(const CWorksheet* sheet) const;           // 1-based; 0 when not a sheet of this book
  CWorksheet* FindSheet(std::wstring_view name) const;  // names compare without case
  int ActiveIndex() const { return m_active; }
  CWorksheet* ActiveSheet() const { return Sheet(m_active); }
  bool Activate(int index1);

  // A valid sheet name: 1 to 31 characters, none of : \ / ? * [ ], not starting or ending
  // with an apostrophe.
  static bool IsValidSheetName(std::wstring_view name);
  // Adds a sheet at position index1 (1..SheetCount()+1) named "Sheet<n>" with the lowest free
  // n; null when the position is out of range.
  CWorksheet* AddSheetAt(int index1);
  bool DeleteSheet(int index1);  // never the last sheet; the active index follows
  bool RenameSheet(int index1, std::wstring_view name);  // refuses invalid or taken names

  // For the sheets: sequence numbers, the shared style payloads and the spool file.
  uint64_t NextSeq() { return ++m_seq; }
  uint32_t InternStyle(const CCellStyle& style);
  const CCellStyle& StylePayload(uint32_t index) const { return m_payloads[index]; }
  bool SpoolWrite(std::string_view bytes, int64_t& offset);
  bool SpoolRead(int64_t offset, uint32_t length, std::string& out) const;
  uint64_t SpoolBytes() const { return m_spoolBytes; }
  // False once a spool write failed (or its text was released), or a writer noted rows it could
  // not place: the workbook lost rows and must not be saved as whole.
  bool Intact() const { return !m_spoolFailed && !m_spoolReleased && !m_rowsLost; }
  // For a writer whose rows a sheet refused (they would leave it): the workbook lost them.
  void NoteRowsLost() { m_rowsLost = true; }
  bool RowsLost() const { return m_rowsLost; }
  // The reason (errno) of the failed spool write or read; 0 when none failed.
  int SpoolError() const { return m_spoolError; }
  // Gives the spool's room under [offset, offset + length) back to the folder once a save has
  // read it; the workbook is no longer Intact() afterwards (it can be saved once).
  void SpoolRelease(int64_t offset, uint32_t length) const;

private:
  // "Sheet<n>" with the lowest n no sheet's name takes (without case); linear in the sheets.
  std::wstring FreeDefaultSheetName() const;

  std::vector<std::unique_ptr<CWorksheet>> m_sheets;
  int m_active = 0;
  uint64_t m_seq = 0;
  std::vector<CCellStyle> m_payloads;
  std::map<CCellStyle, uint32_t> m_payloadIndex;
  bool OpenSpool();

  FILE* m_spool = nullptr;
  uint64_t m_spoolBytes = 0;
  bool m_spoolFailed = false;
  mutable int m_spoolError = 0;
  mutable bool m_spoolReleased = false;
  bool m_rowsLost = false;
};

}  // namespace NS_ZEQ
