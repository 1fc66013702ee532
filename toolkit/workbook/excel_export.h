// NS_ZEQ::CExcelExport: the block writer the report writers derive from. Rows arrive as narrow
// TAB-separated text (code page 936, a file's name or path with its path escapes: see
// PastedPathField), are collected in a 2 MiB block and pasted into the active
// sheet below the rows already written when the block would overflow or the caller flushes.
// Pasted fields become typed cells: a number where the text reads as one, text otherwise (see
// ParseCellNumber), text also where the cell was formatted "@" beforehand.
//
// The writer counts the rows written to the active sheet and the rows waiting in the block, so
// the next row lands on their sum + 1, and starts a further sheet before a sheet would pass
// 1,048,576 rows (AddNewSheet, which report writers override to continue in a further sheet or
// workbook). Pasted blocks go to the workbook's spool file, so the writer's memory stays at the
// block's size however many rows are written.
//
// Same thread rules as CExcel.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/workbook/excel.h"

namespace NS_ZEQ {

class CExcelExport : public CExcel {
public:
  static constexpr uint32_t kBlockBytes = 0x200000;  // 2 MiB of text per paste
  static constexpr uint32_t kSheetRows = kMaxRows;
  static constexpr float kNewSheetRow4Height = 19.0f;

  CExcelExport();
  ~CExcelExport() override;  // flushes what waits, then closes the workbook unsaved

  // CExcel's operations; the ones that change the active sheet restart the write position
  // after the used rows of the sheet that is active afterwards (SyncRowCount).
  int InsertSheet(int index, const wchar_t* name, int before) override;
  int AddSheet(const wchar_t* name) override;
  int ActivateSheetByName(const wchar_t* name) override;
  int ActivateSheet(int index) override;

  // Starts a further sheet after the last one. Without a name it is named after the active
  // sheet: "Record" is renamed "Record_1" and the new sheet is "Record_2"; after "Record_2"
  // comes "Record_3".
  virtual void AddNewSheet(const wchar_t* name);
  // Pastes the waiting rows into the active sheet from column A of the row after the written
  // rows and counts them as written; nothing when no row waits.
  virtual void FlushBlock();

  // Appends text of one or more lines ('\n' ends a line; a last line without one gets one);
  // nothing for null or empty text.
  void AddRow(const char* text);
  // Appends one row whose column count the caller gives; null or empty text is an empty row.
  void AddRowText(const char* text, int columns);
  // Flushes, then sets the written rows to the active sheet's used rows and empties the block.
  void SyncRowCount();
  // Places a picture. Row and column 0: below the written rows in column A, leaving empty rows
  // under it for its height (the written rows advance past them); otherwise at that cell.
  int AddPicture(const CSheetPicture& picture, int row, int column);
  // Pastes text over a range of the active sheet (clipped to it), apart from the block.
  int PasteTextAt(const char* text, int firstCol, int firstRow, int lastCol, int lastRow);

  // The names other report writers use for the same operations.
  bool AppendSheet(const wchar_t* name) { return AddSheet(name) != 0; }
  bool AddNamedSheet(const wchar_t* name) { return AddSheet(name) != 0; }
  bool ActivateSheetByIndex(int index) { return ActivateSheet(index) != 0; }
  int PastePicture(const CSheetPicture& picture, int row, int column)
  {
    return AddPicture(picture, row, column);
  }

  uint32_t GetRowsWritten() const { return m_nRowsWritten; }
  uint32_t GetRowsInBlock() const { return m_nRowsInBlock; }
  uint32_t GetByteCount() const { return m_nByteCount; }
  uint32_t GetWidestColumns() const { return m_nWidestColumns; }

private:
  int AfterSheetChange(int ok);
  void Append(const char* text, size_t length, uint32_t rows, bool addLineFeed);
  void StartNewSheetForRows(uint32_t rows);
  // Pastes lines below the written rows of the active sheet.
  void Paste(std::string_view lines);

  std::vector<char> m_block;  // kBlockBytes + 1 (room for a terminator)
  uint32_t m_nByteCount = 0;
  uint32_t m_nRowsWritten = 0;  // rows of the active sheet above the next paste
  uint32_t m_nRowsInBlock = 0;
  uint32_t m_nWidestColumns = 1;
  int m_bFirstRow = 1;
};

}  // namespace NS_ZEQ
