#include "toolkit/workbook/xlsx_save.h"

#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "toolkit/workbook/png_size.h"

namespace NS_ZEQ {

namespace {

constexpr double kChartDefaultWidthPx = 480;
constexpr double kChartDefaultHeightPx = 288;
constexpr double kScreenDpi = 96;  // the density at which a picture shows its pixels one to one
// The row whose look a whole column's format takes: an inner row (inside borders, no outline).
constexpr uint32_t kColumnFormatRow = 2;
constexpr uint64_t kZip64Threshold = 1ull << 30;  // spooled text beyond which the zip gets zip64
// Rows written between two looks at the temporary folder's free room and the stop flag.
constexpr uint32_t kRowsPerLook = 4096;
// Free room below which a temporary folder counts as run full (a write buffer's worth or so).
constexpr uint64_t kFullFolderBytes = 64u << 10;

// The least free room the temporary folder had while a save wrote its rows.
class TempFolderWatch {
public:
  explicit TempFolderWatch(std::string folder) : m_folder(std::move(folder)) { Look(); }
  void Look()
  {
    uint64_t bytes = 0;
    if (FolderFreeBytes(m_folder, bytes))
      m_least = std::min(m_least, bytes);
  }
  bool RanFull() const { return m_least < kFullFolderBytes; }
  uint64_t Least() const { return m_least; }
  const std::string& Folder() const { return m_folder; }

private:
  std::string m_folder;
  uint64_t m_least = UINT64_MAX;
};

using SheetRows = XlsxSheetRows;

lxw_color_t LxwColor(uint32_t rgb)
{
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

bool IsAscii(std::string_view s)
{
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed look of a cell and the sequence number of the format that gave it "@" text.
struct Composed {
  CCellStyle style;
  uint64_t numFormatSeq = 0;
};

void ApplyBorder(const CStyleOp& op, const CCellStyle& p, uint32_t row, uint32_t col, CCellStyle& s)
{
  const CBorderLine line = p.diagonal;
  const CCellRange& r = op.range;
  s.diagonalDown = false;
  const bool outline = op.borderMode == 1 || op.borderMode == 3;
  const bool inside = op.borderMode == 2 || op.borderMode == 3;
  if (outline) {
    if (col == r.firstCol)
      s.sides[kBorderLeft] = line;
    if (col == r.lastCol)
      s.sides[kBorderRight] = line;
    if (row == r.firstRow)
      s.sides[kBorderTop] = line;
    if (row == r.lastRow)
      s.sides[kBorderBottom] = line;
  }
  if (inside) {
    if (row > r.firstRow)
      s.sides[kBorderTop] = line;
    if (row < r.lastRow)
      s.sides[kBorderBottom] = line;
    if (col > r.firstCol)
      s.sides[kBorderLeft] = line;
    if (col < r.lastCol)
      s.sides[kBorderRight] = line;
  }
  if (op.borderMode == 4) {
    s.diagonalUp = true;
    s.diagonal = line;
  } else if (!s.diagonalUp) {
    s.diagonal = CBorderLine();
  }
}

void ApplyOp(const CWorkbook& book, const CStyleOp& op, uint32_t row, uint32_t col, Composed& c)
{
  const CCellStyle& p = book.StylePayload(op.payload);
  CCellStyle& s = c.style;
  switch (op.kind) {
    case CStyleOp::kFill:
      s.hasFill = p.hasFill;
      s.fill = p.fill;
      break;
    case CStyleOp::kFont:
      s.hasFontColor = p.hasFontColor;
      s.fontColor = p.fontColor;
      s.fontName = p.fontName;
      s.fontSize = p.fontSize;
      s.bold = p.bold;
      s.italic = p.italic;
      break;
    case CStyleOp::kBorder: ApplyBorder(op, p, row, col, s); break;
    case CStyleOp::kAlign:
      s.hAlign = p.hAlign;
      s.vAlign = p.vAlign;
      break;
    case CStyleOp::kNumFormat:
      s.numFormat = p.numFormat;
      s.numFormatId = -1;
      c.numFormatSeq = op.seq;
      break;
    case CStyleOp::kWhole:
      s = p;
      c.numFormatSeq = op.seq;
      break;
  }
}

class FormatCache {
public:
  explicit FormatCache(lxw_workbook* wb) : m_wb(wb) {}

  lxw_format* Get(const CCellStyle& s)
  {
    if (s.IsDefault())
      return nullptr;
    auto it = m_formats.find(s);
    if (it != m_formats.end())
      return it->second;
    lxw_format* f = workbook_add_format(m_wb);
    Fill(f, s);
    m_formats.emplace(s, f);
    return f;
  }

private:
  static void Fill(lxw_format* f, const CCellStyle& s)
  {
    if (s.hasFill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, LxwColor(s.fill));
    }
    if (!s.fontName.empty())
      format_set_font_name(f, s.fontName.c_str());
    if (s.fontSize > 0)
      format_set_font_size(f, s.fontSize);
    if (s.bold)
      format_set_bold(f);
    if (s.italic)
      format_set_italic(f);
    if (s.underline)
      format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (s.hasFontColor)
      format_set_font_color(f, LxwColor(s.fontColor));
    using SetStyle = void (*)(lxw_format*, uint8_t);
    using SetColor = void (*)(lxw_format*, lxw_color_t);
    const SetStyle styles[kBorderSides] = {format_set_left, format_set_right, format_set_top,
                                           format_set_bottom};
    const SetColor colors[kBorderSides] = {format_set_left_color, format_set_right_color,
                                           format_set_top_color, format_set_bottom_color};
    for (int i = 0; i < kBorderSides; ++i) {
      if (s.sides[i].style == 0)
        continue;
      styles[i](f, s.sides[i].style);
      if (s.sides[i].hasColor)
        colors[i](f, LxwColor(s.sides[i].color));
    }
    if ((s.diagonalUp || s.diagonalDown) && s.diagonal.style != 0) {
      format_set_diag_type(f, s.diagonalUp && s.diagonalDown ? LXW_DIAGONAL_BORDER_UP_DOWN
                              : s.diagonalUp                 ? LXW_DIAGONAL_BORDER_UP
                                                             : LXW_DIAGONAL_BORDER_DOWN);
      format_set_diag_border(f, s.diagonal.style);
      if (s.diagonal.hasColor)
        format_set_diag_color(f, LxwColor(s.diagonal.color));
    }
    static const uint8_t kH[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT};
    static const uint8_t kV[] = {LXW_ALIGN_NONE, LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                 LXW_ALIGN_VERTICAL_BOTTOM};
    if (s.hAlign > 0 && s.hAlign < 4)
      format_set_align(f, kH[s.hAlign]);
    if (s.vAlign > 0 && s.vAlign < 4)
      format_set_align(f, kV[s.vAlign]);
    if (s.wrap)
      format_set_text_wrap(f);
    if (!s.numFormat.empty())
      format_set_num_format(f, s.numFormat.c_str());
    else if (s.numFormatId > 0 && s.numFormatId < 256)
      format_set_num_format_index(f, static_cast<uint8_t>(s.numFormatId));
  }

  lxw_workbook* m_wb;
  std::map<CCellStyle, lxw_format*> m_formats;
};

// A pasted block while its rows are being written.
struct OpenBlock {
  const CBlockRef* ref = nullptr;
  std::string text;
  size_t pos = 0;
  uint32_t nextRow = 0;

  // The next line (without its line break) and its row.
  std::string_view NextLine()
  {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    pos = end + 1;
    ++nextRow;
    return line;
  }
  bool Done() const { return nextRow >= ref->firstRow + ref->rowCount; }
};

// One value of a row: a pasted field or a single cell, with the change's sequence number.
struct RowEntry {
  uint32_t col;
  uint64_t seq;
  const CCell* cell;      // or
  std::string_view text;  // a pasted field (GBK)
  bool styledOnly;        // a cell that only a format covers
};

class SheetWriter {
public:
  SheetWriter(const CWorkbook& book, const CWorksheet& sheet, lxw_worksheet* ws,
              FormatCache& formats, TempFolderWatch& watch, const std::atomic<bool>* stop,
              bool releaseSpool)
      : m_book(book), m_sheet(sheet), m_ws(ws), m_formats(formats), m_watch(watch), m_stop(stop),
        m_releaseSpool(releaseSpool)
  {
  }

  // False when a call of libxlsxwriter failed, the spool could not be read or the stop came.
  bool Write()
  {
    WriteLayout();
    return WriteRows() && m_error == LXW_NO_ERROR;
  }
  bool StopSeen() const { return m_stopped; }
  // The first failure of libxlsxwriter (LXW_NO_ERROR for none).
  lxw_error Error() const { return m_error; }
  const SheetRows& Rows() const { return m_rows; }

private:
  // A format over whole columns (rows 1 to kMaxRows) is written once as the columns' format
  // and merged into every cell written there, never as a styled blank in each row.
  static bool IsColumnOp(const CStyleOp& op)
  {
    return op.range.firstRow == 1 && op.range.lastRow == kMaxRows;
  }

  void WriteLayout()
  {
    std::map<uint32_t, Composed> columns;
    for (const CStyleOp& op : m_sheet.StyleOps()) {
      if (!IsColumnOp(op))
        continue;
      m_columnOps.push_back(&op);
      for (uint32_t col = op.range.firstCol; col <= op.range.lastCol; ++col)
        ApplyOp(m_book, op, kColumnFormatRow, col, columns[col]);
    }
    for (const auto& [col, width] : m_sheet.ColumnWidths()) {
      if (!columns.contains(col))
          Check(worksheet_set_column(m_ws, static_cast<lxw_col_t>(col - 1),
                                   static_cast<lxw_col_t>(col - 1), width, nullptr));
    }
    for (const auto& [col, composed] : columns) {
      const auto width = m_sheet.ColumnWidths().find(col);
      Check(worksheet_set_column(
          m_ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
          width != m_sheet.ColumnWidths().end() ? width->second : kDefaultColumnWidth,
          m_formats.Get(composed.style)));
    }
    if (m_sheet.FrozenRow() > 1 || m_sheet.FrozenCol() > 1)
      worksheet_freeze_panes(m_ws, m_sheet.FrozenRow() - 1,
                             static_cast<lxw_col_t>(m_sheet.FrozenCol() - 1));
  }

  bool WriteRows()
  {
    std::vector<const CStyleOp*> ops;
    for (const CStyleOp& op : m_sheet.StyleOps()) {
      if (!IsColumnOp(op))
        ops.push_back(&op);
    }
    std::stable_sort(ops.begin(), ops.end(), [](const CStyleOp* a, const CStyleOp* b) {
      return a->range.firstRow < b->range.firstRow;
    });
    std::vector<const CBlockRef*> blocks;
    for (const CBlockRef& b : m_sheet.Blocks())
      blocks.push_back(&b);
    std::stable_sort(blocks.begin(), blocks.end(), [](const CBlockRef* a, const CBlockRef* b) {
      return a->firstRow < b->firstRow;
    });
    std::vector<CCellRange> merges = m_sheet.Merges();
    std::sort(merges.begin(), merges.end(),
              [](const CCellRange& a, const CCellRange& b) { return a.firstRow < b.firstRow; });

    const auto& cells = m_sheet.Cells();
    const auto& heights = m_sheet.RowHeights();
    auto cellIt = cells.begin();
    auto heightIt = heights.begin();
    size_t nextOp = 0, nextBlock = 0, nextMerge = 0;
    std::vector<OpenBlock> open;
    std::vector<CCellRange> activeMerges;
    uint32_t row = 0;

    for (;;) {
      // The next row that has anything.
      uint64_t next = UINT64_MAX;
      if (!m_activeOps.empty() || !open.empty())
        next = row + 1;
      if (nextOp < ops.size())
        next = std::min<uint64_t>(next, ops[nextOp]->range.firstRow);
      if (nextBlock < blocks.size())
        next = std::min<uint64_t>(next, blocks[nextBlock]->firstRow);
      if (cellIt != cells.end())
        next = std::min<uint64_t>(next, CWorksheet::KeyRow(cellIt->first));
      if (heightIt != heights.end())
        next = std::min<uint64_t>(next, heightIt->first);
      if (nextMerge < merges.size())
        next = std::min<uint64_t>(next, merges[nextMerge].firstRow);
      if (next == UINT64_MAX || next > kMaxRows)
        break;
      row = static_cast<uint32_t>(next);
      if (++m_rowsSinceLook == kRowsPerLook) {
        m_rowsSinceLook = 0;
        m_watch.Look();
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
          m_stopped = true;
          return false;
        }
      }

      // What covers this row.
      bool opsChanged = false;
      opsChanged |= std::erase_if(m_activeOps,
                                  [&](const CStyleOp* op) { return op->range.lastRow < row; }) > 0;
      while (nextOp < ops.size() && ops[nextOp]->range.firstRow <= row) {
        m_activeOps.push_back(ops[nextOp++]);
        opsChanged = true;
      }
      if (opsChanged) {
        std::sort(m_activeOps.begin(), m_activeOps.end(),
                  [](const CStyleOp* a, const CStyleOp* b) { return a->seq < b->seq; });
        m_cellOps = m_activeOps;
        m_cellOps.insert(m_cellOps.end(), m_columnOps.begin(), m_columnOps.end());
        std::sort(m_cellOps.begin(), m_cellOps.end(),
                  [](const CStyleOp* a, const CStyleOp* b) { return a->seq < b->seq; });
      }
      std::erase_if(open, [](const OpenBlock& b) { return b.Done(); });
      while (nextBlock < blocks.size() && blocks[nextBlock]->firstRow <= row) {
        OpenBlock b;
        b.ref = blocks[nextBlock++];
        b.nextRow = b.ref->firstRow;
        if (!m_book.SpoolRead(b.ref->offset, b.ref->length, b.text))
          return false;
        if (m_releaseSpool)
          m_book.SpoolRelease(b.ref->offset, b.ref->length);
        open.push_back(std::move(b));
      }
      std::erase_if(activeMerges, [&](const CCellRange& m) { return m.lastRow < row; });
      while (nextMerge < merges.size() && merges[nextMerge].firstRow <= row) {
        const CCellRange& m = merges[nextMerge++];
        // A single cell is no merge (libxlsxwriter refuses one).
        if (m.firstRow != m.lastRow || m.firstCol != m.lastCol)
          Check(worksheet_merge_range(m_ws, m.firstRow - 1, static_cast<lxw_col_t>(m.firstCol - 1),
                                      m.lastRow - 1, static_cast<lxw_col_t>(m.lastCol - 1), "",
                                      nullptr));
        activeMerges.push_back(m);
      }
      if (heightIt != heights.end() && heightIt->first == row) {
        Check(worksheet_set_row(m_ws, row - 1, heightIt->second, nullptr));
        ++heightIt;
      }

      const auto rowEnd = cells.lower_bound(CWorksheet::CellKey(row + 1, 0));
      if (m_activeOps.empty() && activeMerges.empty() && cellIt == rowEnd && open.size() == 1 &&
          (m_columnOps.empty() || IsInnerRow(row))) {
        WriteLine(row, *open.front().ref, open.front().NextLine());
        continue;
      }
      m_entries.clear();
      for (; cellIt != rowEnd; ++cellIt)
        m_entries.push_back(
            {CWorksheet::KeyCol(cellIt->first), cellIt->second.seq, &cellIt->second, {}, false});
      for (OpenBlock& b : open) {
        if (b.nextRow == row)
          AddFields(b.ref->firstCol, b.ref->seq, b.NextLine());
      }
      for (const CStyleOp* op : m_activeOps) {
        for (uint32_t col = op->range.firstCol; col <= op->range.lastCol; ++col)
          m_entries.push_back({col, 0, nullptr, {}, true});
      }
      WriteEntries(row, activeMerges);
    }
    return true;
  }

  void AddFields(uint32_t firstCol, uint64_t seq, std::string_view line)
  {
    uint32_t col = firstCol;
    size_t f = 0;
    for (;;) {
      const size_t tab = line.find('\t', f);
      const std::string_view field =
          line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f);
      m_entries.push_back({col, seq, nullptr, field, false});
      if (tab == std::string_view::npos)
        break;
      f = tab + 1;
      ++col;
    }
  }

  // The common case: one pasted line and no single cell, with no format over the row other
  // than those of whole columns (each column's look is made once).
  void WriteLine(uint32_t row, const CBlockRef& ref, std::string_view line)
  {
    uint32_t col = ref.firstCol;
    size_t f = 0;
    for (;;) {
      const size_t tab = line.find('\t', f);
      const std::string_view field =
          line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f);
      const ColumnLook* look = m_columnOps.empty() ? nullptr : &InnerLookOf(col);
      WriteField(row, col, field, look && look->IsTextBefore(ref.seq),
                 look ? look->format : nullptr);
      if (tab == std::string_view::npos)
        break;
      f = tab + 1;
      ++col;
    }
  }

  // A pasted field (code-page text): a blank in `fmt` where it is empty, else its text, kept as
  // text where the cell was formatted as text before it came (`asText`), or typed.
  void WriteField(uint32_t row, uint32_t col, std::string_view field, bool asText, lxw_format* fmt)
  {
    if (field.empty()) {
      if (fmt)
        WriteBlank(row, col, fmt);
    } else if (asText) {
      WriteString(row, col, field, true, fmt);
    } else {
      WriteTyped(row, col, field, true, fmt);
    }
  }

  // Rows between the first and the last, whose look under whole-column formats is the
  // column's own.
  static bool IsInnerRow(uint32_t row) { return row != 1 && row != kMaxRows; }

  void WriteTyped(uint32_t row, uint32_t col, std::string_view text, bool gbk, lxw_format* fmt)
  {
    double v;
    if (TypedCellNumber(text, v)) {
      Check(worksheet_write_number(m_ws, row - 1, static_cast<lxw_col_t>(col - 1), v, fmt), row);
      return;
    }
    WriteString(row, col, text, gbk, fmt);
  }

  void WriteString(uint32_t row, uint32_t col, std::string_view text, bool gbk, lxw_format* fmt)
  {
    const char* utf8 = nullptr;
    if (gbk && !IsAscii(text)) {
      utf8 = Utf8Of(text).c_str();
    } else {
      m_text.assign(text);
      utf8 = m_text.c_str();
    }
    // libxlsxwriter writes an empty text as a blank, and only where it has a format.
    Check(worksheet_write_string(m_ws, row - 1, static_cast<lxw_col_t>(col - 1), utf8, fmt),
          *utf8 || fmt ? row : 0);
  }

  void WriteBlank(uint32_t row, uint32_t col, lxw_format* fmt)
  {
    Check(worksheet_write_blank(m_ws, row - 1, static_cast<lxw_col_t>(col - 1), fmt), row);
  }

  // Keeps the first failure of libxlsxwriter; a cell written into `row` (1-based, 0: none that
  // shows in the sheet) counts the row.
  void Check(lxw_error error, uint32_t row = 0)
  {
    if (error != LXW_NO_ERROR) {
      if (m_error == LXW_NO_ERROR)
        m_error = error;
      return;
    }
    if (row != 0 && row != m_rows.lastRow) {
      ++m_rows.rows;
      m_rows.lastRow = row;
    }
  }

  // The UTF-8 form of a GBK text; the last text converted is kept, as a column often repeats
  // it from row to row (a step's name).
  const std::string& Utf8Of(std::string_view gbk)
  {
    if (gbk != m_lastGbk) {
      m_lastGbk.assign(gbk);
      m_lastUtf8 = platform::GbkPathToShownUtf8(gbk);
    }
    return m_lastUtf8;
  }

  void WriteEntries(uint32_t row, const std::vector<CCellRange>& merges)
  {
    // Latest change first within a column.
    std::sort(m_entries.begin(), m_entries.end(), [](const RowEntry& a, const RowEntry& b) {
      return a.col != b.col ? a.col < b.col : a.seq > b.seq;
    });
    for (size_t i = 0; i < m_entries.size();) {
      const RowEntry& e = m_entries[i];
      const uint32_t col = e.col;
      while (i < m_entries.size() && m_entries[i].col == col)
        ++i;
      const ColumnLook& look = LookOf(row, col);
      bool hidden = false;
      for (const CCellRange& m : merges) {
        if (m.Contains(row, col) && (row != m.firstRow || col != m.firstCol))
          hidden = true;
      }
      WriteValue(row, col, hidden ? nullptr : &e, look);
    }
  }

  struct ColumnLook {
    Composed composed;
    lxw_format* format = nullptr;
    bool textFormat = false;  // the look's number format is "@"
    // A value written after the look's "@" format stays text.
    bool IsTextBefore(uint64_t valueSeq) const
    {
      return textFormat && composed.numFormatSeq < valueSeq;
    }
  };

  // The look of a cell: composed from the formats over it; the inner rows of a sheet whose only
  // formats there are those of whole columns share one look per column, made once.
  const ColumnLook& LookOf(uint32_t row, uint32_t col)
  {
    if (m_activeOps.empty() && IsInnerRow(row))
      return InnerLookOf(col);
    Compose(m_activeOps.empty() ? m_columnOps : m_cellOps, row, col, m_cellLook);
    return m_cellLook;
  }

  // The look of a column's inner rows where only whole-column formats lie, made once.
  const ColumnLook& InnerLookOf(uint32_t col)
  {
    if (col >= m_innerLooks.size())
      m_innerLooks.resize(col + 1);
    std::unique_ptr<ColumnLook>& look = m_innerLooks[col];
    if (!look) {
      look = std::make_unique<ColumnLook>();
      Compose(m_columnOps, kColumnFormatRow, col, *look);
    }
    return *look;
  }

  void Compose(const std::vector<const CStyleOp*>& ops, uint32_t row, uint32_t col,
               ColumnLook& look)
  {
    look.composed = Composed();
    for (const CStyleOp* op : ops) {
      if (op->range.Contains(row, col))
        ApplyOp(m_book, *op, row, col, look.composed);
    }
    look.format = m_formats.Get(look.composed.style);
    look.textFormat = look.composed.style.numFormat == "@";
  }

  void WriteValue(uint32_t row, uint32_t col, const RowEntry* e, const ColumnLook& look)
  {
    lxw_format* fmt = look.format;
    const lxw_row_t r = row - 1;
    const lxw_col_t k = static_cast<lxw_col_t>(col - 1);
    if (!e || e->styledOnly || (e->cell && e->cell->kind == CCell::kEmpty) ||
        (!e->cell && e->text.empty())) {
      if (fmt)
        WriteBlank(row, col, fmt);
      return;
    }
    // A cell formatted as text before the value came keeps the value as text.
    const bool asText = look.IsTextBefore(e->seq);
    if (!e->cell) {
      WriteField(row, col, e->text, asText, fmt);
      return;
    }
    const CCell& cell = *e->cell;
    switch (cell.kind) {
      case CCell::kTyped:
        if (asText)
          WriteString(row, col, cell.text, false, fmt);
        else
          WriteTyped(row, col, cell.text, false, fmt);
        break;
      case CCell::kString: WriteString(row, col, cell.text, false, fmt); break;
      case CCell::kNumber: Check(worksheet_write_number(m_ws, r, k, cell.number, fmt), row); break;
      case CCell::kBool:
        Check(worksheet_write_boolean(m_ws, r, k, cell.number != 0, fmt), row);
        break;
      case CCell::kFormula:
        Check(worksheet_write_formula_num(m_ws, r, k, ("=" + cell.text).c_str(), fmt, cell.number),
              row);
        break;
      case CCell::kEmpty: break;
    }
  }

  const CWorkbook& m_book;
  const CWorksheet& m_sheet;
  lxw_worksheet* m_ws;
  FormatCache& m_formats;
  TempFolderWatch& m_watch;
  const std::atomic<bool>* m_stop;
  bool m_releaseSpool;
  bool m_stopped = false;
  uint32_t m_rowsSinceLook = 0;
  lxw_error m_error = LXW_NO_ERROR;
  SheetRows m_rows;
  std::vector<const CStyleOp*> m_activeOps;
  std::vector<const CStyleOp*> m_columnOps;  // formats of whole columns, in sequence order
  std::vector<const CStyleOp*> m_cellOps;    // both, in sequence order, while ops are active
  // Inner rows under column formats only, by column (made when first needed).
  std::vector<std::unique_ptr<ColumnLook>> m_innerLooks;
  ColumnLook m_cellLook;  // the last look composed for one cell
  std::vector<RowEntry> m_entries;
  std::string m_text;
  std::string m_lastGbk, m_lastUtf8;  // the last text Utf8Of converted
};

// The pixels an object reaches below its anchor cell's top.
uint32_t ObjectHeightPx(const CWorksheet& sheet, const CSheetObject& o)
{
  if (o.isChart)
    return sheet.Charts()[o.index].heightPx;
  return sheet.Pictures()[o.index].heightPx;
}

// The object's anchor as a cell and an offset inside it, from the model's own sizes.
CSheetObject ResolveAnchor(const CWorksheet& sheet, const CSheetObject& o)
{
  const uint64_t x = static_cast<uint64_t>(sheet.ColumnLeft(o.col) / 0.75 + 0.5) + o.xOffsetPx;
  const uint64_t y = static_cast<uint64_t>(sheet.RowTop(o.row) / 0.75 + 0.5) + o.yOffsetPx;
  CSheetObject placed = o;
  sheet.CellAtPixel(x, y, placed);
  return placed;
}

// libxlsxwriter places objects at close, when a constant-memory sheet has forgotten its rows:
// objects must then cross only rows of the default height.
bool ObjectsAllowConstantMemory(const CWorksheet& sheet)
{
  const auto& heights = sheet.RowHeights();
  for (const CSheetObject& o : sheet.Objects()) {
    const CSheetObject at = ResolveAnchor(sheet, o);
    uint64_t reach = uint64_t{at.yOffsetPx} + ObjectHeightPx(sheet, o);
    uint32_t row = at.row;
    while (row < kMaxRows && reach > 0) {
      if (heights.count(row))
        return false;
      reach -= std::min<uint64_t>(reach, RowHeightToPixels(kDefaultRowHeight));
      ++row;
    }
  }
  return true;
}

// False when libxlsxwriter refused a picture or a chart.
bool AddObjects(lxw_workbook* wb, const CWorksheet& sheet, lxw_worksheet* ws)
{
  for (const CSheetObject& o : sheet.Objects()) {
    const CSheetObject at = ResolveAnchor(sheet, o);
    const lxw_row_t r = at.row - 1;
    const lxw_col_t c = static_cast<lxw_col_t>(at.col - 1);
    if (!o.isChart) {
      const CSheetPicture& p = sheet.Pictures()[o.index];
      lxw_image_options opt = {};
      opt.x_offset = static_cast<int32_t>(at.xOffsetPx);
      opt.y_offset = static_cast<int32_t>(at.yOffsetPx);
      // libxlsxwriter scales an image by 96 / its stated density; the picture keeps its pixels.
      double xDpi = 0, yDpi = 0;
      const bool dense = ReadPngDpi(p.png.data(), p.png.size(), xDpi, yDpi);
      opt.x_scale = dense ? xDpi / kScreenDpi : 1;
      opt.y_scale = dense ? yDpi / kScreenDpi : 1;
      if (worksheet_insert_image_buffer_opt(ws, r, c, p.png.data(), p.png.size(), &opt) !=
          LXW_NO_ERROR)
        return false;
      continue;
    }
    const CScatterChart& model = sheet.Charts()[o.index];
    lxw_chart* chart = workbook_add_chart(wb, model.kind == CScatterChart::kLinesNoMarkers
                                                  ? LXW_CHART_SCATTER_STRAIGHT
                                                  : LXW_CHART_SCATTER_SMOOTH_WITH_MARKERS);
    if (!chart)
      return false;
    for (const CScatterChart::Series& s : model.series) {
      const std::string name = platform::WideToUtf8(s.sheet);
      lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
      if (!series)
        return false;
      chart_series_set_categories(series, name.c_str(), s.x.firstRow - 1,
                                  static_cast<lxw_col_t>(s.x.firstCol - 1), s.x.lastRow - 1,
                                  static_cast<lxw_col_t>(s.x.lastCol - 1));
      chart_series_set_values(series, name.c_str(), s.y.firstRow - 1,
                              static_cast<lxw_col_t>(s.y.firstCol - 1), s.y.lastRow - 1,
                              static_cast<lxw_col_t>(s.y.lastCol - 1));
      if (s.nameRow > 0)
        chart_series_set_name_range(series, name.c_str(), s.nameRow - 1,
                                    static_cast<lxw_col_t>(s.nameCol - 1));
      else if (!s.name.empty())
        chart_series_set_name(series, platform::WideToUtf8(s.name).c_str());
    }
    if (!model.title.empty())
      chart_title_set_name(chart, platform::WideToUtf8(model.title).c_str());
    if (model.xAxisTitleRow > 0)
      chart_axis_set_name_range(chart->x_axis, platform::WideToUtf8(model.xAxisTitleSheet).c_str(),
                                model.xAxisTitleRow - 1,
                                static_cast<lxw_col_t>(model.xAxisTitleCol - 1));
    else if (!model.xAxisTitle.empty())
      chart_axis_set_name(chart->x_axis, platform::WideToUtf8(model.xAxisTitle).c_str());
    lxw_chart_options opt = {};
    opt.x_offset = static_cast<int32_t>(at.xOffsetPx);
    opt.y_offset = static_cast<int32_t>(at.yOffsetPx);
    opt.x_scale = model.widthPx / kChartDefaultWidthPx;
    opt.y_scale = model.heightPx / kChartDefaultHeightPx;
    if (worksheet_insert_chart_opt(ws, r, c, chart, &opt) != LXW_NO_ERROR)
      return false;
  }
  return true;
}

// libxlsxwriter does not check the writes of its own temporary files: on a full disk it zips
// what it could write (down to empty parts) and reports success. The finished package is
// therefore read back once: every part must have bytes and inflate with its checksum, every XML
// part must end its root element, and every sheet must hold at least as many rows, up to the
// last one, as had cells written into them. The large parts are read on threads of their own
// (each with its own handle on the package), so that the read-back of a long report costs the
// time of its largest sheet rather than of them all.
constexpr uint64_t kOwnThreadPartBytes = 4u << 20;  // uncompressed size of a part read apart
constexpr unsigned kMaxCheckThreads = 4;
constexpr size_t kHeadBytes = 512;  // the start of a part kept to find its root element
constexpr size_t kTailBytes = 64;   // the end of a part kept to find the root's end
constexpr std::string_view kRowTag = "<row r=\"";

struct PackagePart {
  std::string name;
  uint64_t bytes = 0;
};

// What the read-back expects of the sheets: by part name ("xl/worksheets/sheet<n>.xml").
using SheetExpectations = std::map<std::string, SheetRows>;

std::string SheetPartName(int index1)
{
  return "xl/worksheets/sheet" + std::to_string(index1) + ".xml";
}

bool IsXmlPart(std::string_view name)
{
  return name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml");
}

// The name of the root element at the start of an XML text ("" when none is found there).
std::string RootElementName(std::string_view head)
{
  size_t at = 0;
  for (;;) {
    at = head.find('<', at);
    if (at == std::string_view::npos || at + 1 >= head.size())
      return {};
    if (head[at + 1] == '?' || head[at + 1] == '!') {
      const size_t close = head.find('>', at);
      if (close == std::string_view::npos)
        return {};
      at = close + 1;
      continue;
    }
    const size_t nameEnd = head.find_first_of(" \t\r\n/>", at + 1);
    if (nameEnd == std::string_view::npos)
      return {};
    return std::string(head.substr(at + 1, nameEnd - at - 1));
  }
}

// Reads a part's bytes as they inflate: keeps its start and end and counts a sheet's rows.
class PartScan {
public:
  explicit PartScan(bool countRows) : m_countRows(countRows) {}

  void Add(const char* data, size_t n)
  {
    m_bytes += n;
    if (m_head.size() < kHeadBytes)
      m_head.append(data, std::min(n, kHeadBytes - m_head.size()));
    if (m_countRows)
      CountRows(data, n);
    m_tail.append(data, n);
    if (m_tail.size() > kTailBytes)
      m_tail.erase(0, m_tail.size() - kTailBytes);
  }

  // Whether the part is whole: bytes there, an XML part's root closed, the rows there.
  bool Whole(bool xml, const SheetRows* rows) const
  {
    if (m_bytes == 0)
      return false;
    if (xml && !RootClosed())
      return false;
    return !rows || (m_rows >= rows->rows && m_lastRow >= rows->lastRow);
  }

private:
  bool RootClosed() const
  {
    const std::string root = RootElementName(m_head);
    if (root.empty())
      return false;
    std::string_view end = m_tail;
    while (!end.empty() && std::isspace(static_cast<unsigned char>(end.back())))
      end.remove_suffix(1);
    if (end.ends_with("</" + root + ">"))
      return true;
    // A root without content closes itself: the whole part then lies in the head.
    return m_bytes <= kHeadBytes && end.ends_with("/>");
  }

  // Row tags may cross the chunks: an unfinished tag at a chunk's end is read with the next.
  void CountRows(const char* data, size_t n)
  {
    m_carry.append(data, n);
    const std::string_view text = m_carry;
    size_t at = 0;
    size_t rest;  // where the text still to be read with the next chunk begins
    for (;;) {
      const size_t found = text.find(kRowTag, at);
      if (found == std::string_view::npos) {
        rest = std::max(at, text.size() - std::min(text.size(), kRowTag.size() - 1));
        break;
      }
      size_t digit = found + kRowTag.size();
      uint64_t number = 0;
      while (digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && number <= kMaxRows)
        number = number * 10 + static_cast<uint64_t>(text[digit++] - '0');
      if (digit >= text.size()) {
        rest = found;
        break;
      }
      if (text[digit] == '"') {
        ++m_rows;
        m_lastRow = std::max(m_lastRow, number);
      }
      at = digit;
    }
    m_carry.erase(0, rest);
  }

  bool m_countRows;
  uint64_t m_bytes = 0;
  std::string m_head, m_tail, m_carry;
  uint64_t m_rows = 0;
  uint64_t m_lastRow = 0;
};

// Inflates the part the handle stands on to its end (the checksum is tested at its close).
bool PartIsComplete(unzFile zip, const std::string& name, std::vector<char>& buf,
                    const SheetExpectations& sheets)
{
  if (unzOpenCurrentFile(zip) != UNZ_OK)
    return false;
  const auto expected = sheets.find(name);
  const SheetRows* rows = expected == sheets.end() ? nullptr : &expected->second;
  PartScan scan(rows != nullptr);
  int n;
  while ((n = unzReadCurrentFile(zip, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
    scan.Add(buf.data(), static_cast<size_t>(n));
  return unzCloseCurrentFile(zip) == UNZ_OK && n == 0 && scan.Whole(IsXmlPart(name), rows);
}

// One part, found by its name through a handle of its own.
bool NamedPartIsComplete(const std::string& path, const std::string& name,
                         const SheetExpectations& sheets)
{
  unzFile zip = unzOpen64(path.c_str());
  if (!zip)
    return false;
  std::vector<char> buf(1 << 16);
  const bool ok =
      unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && PartIsComplete(zip, name, buf, sheets);
  unzClose(zip);
  return ok;
}

// Every part in the package's order but those read apart, through a handle of its own.
bool OtherPartsAreComplete(const std::string& path, const std::vector<std::string>& apart,
                           const SheetExpectations& sheets)
{
  unzFile zip = unzOpen64(path.c_str());
  if (!zip)
    return false;
  std::vector<char> buf(1 << 16);
  int at = unzGoToFirstFile(zip);
  bool ok = at == UNZ_OK;
  while (ok && at == UNZ_OK) {
    char name[512];
    unz_file_info64 info;
    ok = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (ok && std::find(apart.begin(), apart.end(), name) == apart.end())
      ok = PartIsComplete(zip, name, buf, sheets);
    at = unzGoToNextFile(zip);
  }
  unzClose(zip);
  return ok && at == UNZ_END_OF_LIST_OF_FILE;
}

// The parts of the package as its directory lists them; false when it cannot be read.
bool ListParts(unzFile zip, std::vector<PackagePart>& parts)
{
  int at = unzGoToFirstFile(zip);
  while (at == UNZ_OK) {
    char name[512];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    parts.push_back({name, info.uncompressed_size});
    at = unzGoToNextFile(zip);
  }
  return at == UNZ_END_OF_LIST_OF_FILE;
}

bool PackageIsComplete(const std::string& path, const SheetExpectations& sheets)
{
  std::vector<PackagePart> parts;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip)
    return false;
  const bool listed = ListParts(zip, parts);
  unzClose(zip);
  if (!listed || parts.empty())
    return false;
  // Every sheet written must be there.
  for (const auto& sheet : sheets) {
    const auto& name = sheet.first;
    if (std::none_of(parts.begin(), parts.end(),
                     [&](const PackagePart& p) { return p.name == name; }))
      return false;
  }
  // The largest parts each on a thread of their own (as many as allowed), the rest here in the
  // package's order; a thread that cannot start leaves its part to this one.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const PackagePart& a, const PackagePart& b) { return a.bytes > b.bytes; });
  std::vector<std::string> apart;
  std::vector<std::future<bool>> checks;
  for (const PackagePart& p : parts) {
    if (p.bytes < kOwnThreadPartBytes || checks.size() + 1 >= kMaxCheckThreads)
      break;
    try {
      checks.push_back(std::async(std::launch::async, NamedPartIsComplete, std::cref(path),
                                  std::cref(p.name), std::cref(sheets)));
    } catch (const std::system_error&) {
      break;
    }
    apart.push_back(p.name);
  }
  bool ok = OtherPartsAreComplete(path, apart, sheets);
  for (std::future<bool>& f : checks)
    ok = f.get() && ok;
  return ok;
}

constexpr char kTempPattern[] = ".XXXXXX";

std::string TempPathBeside(const std::string& path)
{
  return HiddenTempPathBeside(path, kTempPattern);
}

std::atomic<unsigned> g_keptCounter{0};

// Keeps the file under `target` (if one stands there) under a fresh hidden name beside it: a
// hard link, or the file moved there (`moved`) where the file system has no hard links. `kept`
// gets its path, empty when there was no file. 0 or the failing call's errno.
int KeepAside(const std::string& target, std::string& kept, bool& moved)
{
  kept.clear();
  moved = false;
  struct stat standing {};
  if (lstat(target.c_str(), &standing) != 0)
    return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(standing.st_mode))
    return 0;  // a folder is no file to keep: the rename refuses it
  constexpr int kTries = 100;
  for (int i = 0; i < kTries; ++i) {
    const std::string name = HiddenTempPathBeside(
        target, "." + std::to_string(getpid()) + "-" + std::to_string(++g_keptCounter) + ".kept");
    if (name.empty())
      return errno;
    if (link(target.c_str(), name.c_str()) == 0) {
      kept = name;
      return 0;
    }
    if (errno == ENOENT)
      return 0;  // no file to keep
    if (errno == EEXIST)
      continue;
    if (!platform::IsNotSupportedError(errno))
      return errno;
    // No hard links here: the file itself moves aside.
    if (!platform::PosixFiles().RenameNoReplace(target, name)) {
      if (errno == EEXIST)
        continue;
      return errno == ENOENT ? 0 : errno;
    }
    kept = name;
    moved = true;
    return 0;
  }
  return EEXIST;
}

// Renames the finished package over the target; with `keep`, the file it replaces is kept first
// (info.kept). 0 or the failing call's errno (the target then as it was).
int PlaceOver(const std::string& temp, const std::string& target, bool keep, XlsxSaveInfo& info)
{
  bool moved = false;
  if (keep) {
    const int error = KeepAside(target, info.kept, moved);
    if (error != 0)
      return error;
  }
  // The workbook keeps the mode of the file it replaces (moved aside, that is the kept one).
  platform::TakeModeOfReplaced(temp, moved ? info.kept : target);
  if (std::rename(temp.c_str(), target.c_str()) == 0)
    return 0;
  const int error = errno;
  if (moved)
    std::rename(info.kept.c_str(), target.c_str());
  else if (!info.kept.empty())
    unlink(info.kept.c_str());
  info.kept.clear();
  return error;
}

}  // namespace

bool XlsxPackageIsWhole(const std::string& path, const std::vector<XlsxSheetRows>& sheets)
{
  SheetExpectations expected;
  for (size_t i = 0; i < sheets.size(); ++i)
    expected[SheetPartName(static_cast<int>(i + 1))] = sheets[i];
  return PackageIsComplete(path, expected);
}

bool FolderFreeBytes(const std::string& folder, uint64_t& bytes)
{
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) != 0)
    return false;
  bytes = uint64_t{space.f_bavail} * space.f_frsize;
  return true;
}

uint64_t WorkbookTempBytesFor(uint64_t cells)
{
  // A cell takes about 37 bytes of sheet XML (its reference, style and value), which
  // libxlsxwriter keeps in one file and copies into the sheet's part while it zips it; the
  // spool's text goes back as it is read. A fifth more for a margin.
  constexpr uint64_t kBytesPerCell = 90;
  constexpr uint64_t kFixedBytes = 1u << 20;
  return kFixedBytes + cells * kBytesPerCell;
}

XlsxSaveStatus SaveWorkbookXlsx(const CWorkbook& book, const std::string& utf8Path,
                                XlsxSaveInfo* info, const XlsxSaveOptions& options)
{
  XlsxSaveInfo local;
  XlsxSaveInfo& out = info ? *info : local;
  out.kept.clear();
  out.tempFolder = WorkbookTempFolder();
  TempFolderWatch watch(out.tempFolder);
  out.tempFreeBytes = watch.Least();
  if (!book.Intact()) {
    const int error = book.SpoolError();
    // The caller reads the reason from errno (nothing here asks, so that it is never taken for
    // a declined question).
    errno = error != 0 ? error : book.RowsLost() ? EOVERFLOW : EIO;
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? XlsxSaveStatus::kTempFolderFull
                                                                : XlsxSaveStatus::kIncomplete;
  }
  std::string temp = TempPathBeside(utf8Path);
  if (temp.empty())
    return XlsxSaveStatus::kCannotCreate;  // errno says the name is too long
  const int fd = mkstemp(temp.data());
  if (fd < 0)
    return XlsxSaveStatus::kCannotCreate;
  // mkstemp makes the file private; the workbook gets the mode of any new file.
  const bool moded = fchmod(fd, platform::ModeOfNewFile()) == 0;
  if (close(fd) != 0 || !moded) {
    std::remove(temp.c_str());
    return XlsxSaveStatus::kCannotCreate;
  }

  bool constantMemory = true;
  for (int i = 1; i <= book.SheetCount(); ++i)
    constantMemory = constantMemory && ObjectsAllowConstantMemory(*book.Sheet(i));
  out.constantMemory = constantMemory;

  lxw_workbook_options lxwOptions = {};
  lxwOptions.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxwOptions.use_zip64 = book.SpoolBytes() > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
  lxwOptions.tmpdir = out.tempFolder.data();
  lxw_workbook* wb = workbook_new_opt(temp.c_str(), &lxwOptions);
  if (!wb) {
    std::remove(temp.c_str());
    return XlsxSaveStatus::kCannotCreate;
  }
  FormatCache formats(wb);
  SheetExpectations sheets;
  bool ok = true;
  bool stopped = false;
  bool textTooLong = false;  // a cell's text longer than a cell holds
  for (int i = 1; i <= book.SheetCount() && ok; ++i) {
    const CWorksheet& sheet = *book.Sheet(i);
    lxw_worksheet* ws = workbook_add_worksheet(wb, platform::WideToUtf8(sheet.Name()).c_str());
    if (!ws) {
      ok = false;
      break;
    }
    if (i == book.ActiveIndex())
      worksheet_activate(ws);
    SheetWriter writer(book, sheet, ws, formats, watch, options.stop, options.releaseSpool);
    ok = writer.Write() && AddObjects(wb, sheet, ws);
    stopped = writer.StopSeen();
    textTooLong = writer.Error() == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
    sheets[SheetPartName(i)] = writer.Rows();
  }
  watch.Look();
  const lxw_error closed = workbook_close(wb);
  watch.Look();
  out.tempFreeBytes = watch.Least();
  const int spoolError = book.SpoolError();
  // A stop while the package was zipped still leaves nothing.
  stopped = stopped || (options.stop && options.stop->load(std::memory_order_relaxed));
  if (stopped || !ok || closed != LXW_NO_ERROR || !PackageIsComplete(temp, sheets)) {
    const int error = errno;
    std::remove(temp.c_str());
    if (stopped)
      return XlsxSaveStatus::kStopped;
    // Short parts, a temporary file that could not be made and a spool that could not be read
    // come from the temporary folder when it ran full; a full output folder shows in
    // libxlsxwriter's zip writes with the temporary folder's room left.
    if (watch.RanFull() || spoolError == ENOSPC || spoolError == EDQUOT)
      return XlsxSaveStatus::kTempFolderFull;
    // The caller reads the reason from errno: a failed write's, or EOVERFLOW for a text too
    // long for its cell.
    errno = textTooLong ? EOVERFLOW : error != 0 ? error : EIO;
    return XlsxSaveStatus::kWriteFailed;
  }
  // The package reaches the disk before it takes the name: a power cut after the save leaves the
  // file that stood there or the whole workbook under it, never an empty or cut one.
  platform::FileSystem& files = options.files ? *options.files : platform::PosixFiles();
  if (const int error = platform::SyncFileAt(files, temp); error != 0) {
    std::remove(temp.c_str());
    errno = error;
    return XlsxSaveStatus::kWriteFailed;
  }
  if (options.beforePlacing)
    options.beforePlacing();
  int placed = 0;
  if (!options.noReplace)
    placed = PlaceOver(temp, utf8Path, options.keepReplaced, out);
  else if (!platform::PosixFiles().RenameNoReplace(temp, utf8Path))
    placed = errno;
  if (placed != 0) {
    std::remove(temp.c_str());
    errno = placed;
    return placed == EEXIST && options.noReplace ? XlsxSaveStatus::kNameTaken
                                                 : XlsxSaveStatus::kCannotReplace;
  }
  // The new name is made durable too; the workbook itself stands whole already, so a folder that
  // cannot be synced does not fail the save.
  files.SyncFolder(std::filesystem::path(utf8Path).parent_path().string());
  return XlsxSaveStatus::kOk;
}

}  // namespace NS_ZEQ
