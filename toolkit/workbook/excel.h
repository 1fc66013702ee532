// NS_ZEQ::CExcel: the spreadsheet client of the reports. It keeps one workbook (a new one or one
// read from an .xlsx file), manages its sheets, formats cell ranges, places pictures and charts
// and saves the workbook as an .xlsx file under a path chosen by the caller, asking before it
// replaces a file. The workbook is our own model (workbook_model.h) saved through libxlsxwriter;
// no spreadsheet program runs.
//
// Sheet indexes, rows and columns are 1-based. Colours handed in are Windows colour values
// (red + 256 x green + 65,536 x blue). Narrow texts are code page 936 bytes.
//
// Questions and messages (the overwrite question of SaveAs) go to an IExcelPrompt: the one the
// owner sets (m_pPrompt, in place of an owner window) or else the process-wide one that the
// window layer installs. Without any, a question cannot be asked and SaveAs over an existing
// file fails (the file stays untouched). A save to a name that was free when it was confirmed
// does not replace a file that another writer put there meanwhile (kNameTaken).
//
// One object belongs to one thread (the report export thread). Worksheet pointers handed out stay
// valid until the sheet is deleted or the workbook is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/workbook/workbook_model.h"
#include "toolkit/workbook/xlsx_save.h"

namespace NS_ZEQ {

class IExcelPrompt {
public:
  virtual ~IExcelPrompt() = default;
  // A Yes/No question with the question icon; true for Yes.
  virtual bool AskYesNo(const std::wstring& text, const std::wstring& caption) = 0;
  // An error box with an OK button.
  virtual void ShowError(const std::wstring& text, const std::wstring& caption) = 0;
};

// The prompt used by writers whose owner set none; null (the default) for none. The object must
// outlive every writer that may use it.
void SetDefaultExcelPrompt(IExcelPrompt* prompt);

// A rectangle of cells of one sheet; sheet null for an invalid range.
struct CExcelRange {
  CWorksheet* sheet = nullptr;
  CCellRange cells;
  bool IsValid() const { return sheet != nullptr; }
};

class CExcel {
public:
  static constexpr int kLanguageChinese = 0;
  static constexpr int kLanguageEnglish = 1;

  CExcel();
  virtual ~CExcel();
  CExcel(const CExcel&) = delete;
  CExcel& operator=(const CExcel&) = delete;

  // Sheet operations (virtual: the block writer restarts its write position after them).
  // Adds a sheet before (before != 0) or after the last sheet when 1 <= index <= the sheet
  // count, else does AddSheet; names it (empty name: "sheet" + the sheet count before it was
  // added) and activates it. 0 when the name is refused (the sheet stays, under its default name).
  virtual int InsertSheet(int index, const wchar_t* name, int before);
  virtual int AddSheet(const wchar_t* name);  // after the last sheet; naming as above
  virtual int DeleteSheetByName(const wchar_t* name);
  virtual int DeleteSheet(int index);  // 0 for a bad index or the only sheet
  virtual int ActivateSheetByName(const wchar_t* name);
  virtual int ActivateSheet(int index);

  // Workbook operations.
  int CreateOneBlankBook(const wchar_t* firstSheetName);
  int OpenBook(const wchar_t* path);  // reads an .xlsx file; 0 when missing or unreadable
  bool Save();                        // under the path it was opened from or last saved to
  bool SaveBook() { return Save(); }
  bool SaveAs(const wchar_t* path);
  void CloseBook();  // drops the workbook without saving
  int RenameSheet(int index, const wchar_t* name);
  CWorksheet* GetActiveSheet() const;
  CWorksheet* GetSheet(int index) const;
  CWorksheet* GetSheetByName(const wchar_t* name) const;
  int GetSheetCount() const;
  CWorkbook* Book() const { return m_book.get(); }
  // The path the workbook was opened from or last saved to (SaveAs may have saved it under the
  // other name the user chose in place of replacing a file).
  const std::wstring& SavedPath() const { return m_strPath; }
  bool IsOpen() const { return m_bOpen; }

  // Range operations. Each returns 1, or 0 for a null sheet or cells outside the sheet.
  CExcelRange GetRange(CWorksheet* sheet, int firstCol, int firstRow, int lastCol,
                       int lastRow) const;
  CExcelRange GetRangeByAddress(CWorksheet* sheet, const wchar_t* address) const;  // "B2:D9"
  int SetColumnWidth(CWorksheet* sheet, int firstCol, int lastCol, float width);
  int SetRowHeight(CWorksheet* sheet, int firstRow, int lastRow, float height);
  float GetColumnWidth(CWorksheet* sheet, int col) const;  // characters; 0 for no sheet
  float GetRowHeight(CWorksheet* sheet, int row) const;    // points; 0 for no sheet
  int SetInteriorColour(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                        uint32_t colour);
  int SetFont(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
              uint32_t colour, const wchar_t* fontName, float size, bool bold, bool italic);
  // lineType 1 hairline, 3 medium, 4 thick, other thin; mode (clamped to 1..4) 1 outline,
  // 2 inside, 3 both, 4 the up-diagonal.
  int SetBorders(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                 int lineType, int mode, uint32_t colour);
  // horizontal 1 left, 3 right, other centre; vertical 1 top, 3 bottom, other centre.
  int SetAlignment(const CExcelRange& range, int horizontal, int vertical);
  int SetNumberFormat(const CExcelRange& range, const wchar_t* format);
  // Every cell of the range gets the text (typed as a paste would be).
  int SetRangeText(CWorksheet* sheet, int firstCol, int firstRow, int lastCol, int lastRow,
                   const char* text);
  int FreezePanesAt(CWorksheet* sheet, int col, int row);
  int MergeRange(const CExcelRange& range);

  // Shapes (pictures and charts, numbered from 1 per sheet in the order they were added).
  // x, y in points from the sheet's top-left corner.
  int PlaceShape(CWorksheet* sheet, int shapeIndex, float x, float y);
  // Puts the shape's corner on the cell; x, y get the cell's position in points.
  int PlaceShapeAtCell(CWorksheet* sheet, int shapeIndex, int col, int row, float& x, float& y);
  // Embeds a scatter chart with its top-left corner at the cell plus an offset in pixels;
  // returns its shape index, 0 for no sheet.
  int AddScatterChart(CWorksheet* sheet, const CScatterChart& chart, int col, int row,
                      int xOffsetPx = 0, int yOffsetPx = 0);
  // There is no clipboard pane here: always 0.
  int CloseClipboardPane() { return 0; }

  // The names other report writers use for the same operations.
  int SetInteriorColor(CWorksheet* s, int c1, int r1, int c2, int r2, uint32_t colour)
  {
    return SetInteriorColour(s, c1, r1, c2, r2, colour);
  }

  int m_nLanguage = kLanguageChinese;
  IExcelPrompt* m_pPrompt = nullptr;  // in place of the owner window; null: the default prompt
  int m_bAskOverwrite = 1;
  // Set by a caller that names the cause of a failed save itself: SaveAs then shows no "access
  // denied" box of its own before the caller's.
  bool m_bCallerReportsSaveFailure = false;
  // How Save and SaveAs save (the caller's stop flag, a one-time save's spool release).
  XlsxSaveOptions m_saveOptions;
  // What the last save gave (kOk before any), and its temporary folder with the least room seen.
  XlsxSaveStatus LastSaveStatus() const { return m_lastSave; }
  const XlsxSaveInfo& LastSaveInfo() const { return m_lastSaveInfo; }

protected:
  // Sheet name rules shared by the insert operations.
  int NameNewSheet(CWorksheet* sheet, int countBefore, const wchar_t* name);

private:
  IExcelPrompt* Prompt() const;
  bool SaveTo(const std::wstring& path);
  bool ConfirmTarget(const std::wstring& path, std::wstring& target);

  std::unique_ptr<CWorkbook> m_book;
  std::wstring m_strPath;  // opened from or last saved to
  int m_bOpen = 0;
  int m_bClosed = 1;
  XlsxSaveStatus m_lastSave = XlsxSaveStatus::kOk;
  XlsxSaveInfo m_lastSaveInfo;
};

// The question asked before an existing file is replaced, and its caption, in the language
// (CExcel::kLanguageChinese or kLanguageEnglish).
const wchar_t* OverwriteQuestion(int language);
const wchar_t* OverwriteCaption(int language);

// The path with "_New" before its file name's extension (at the end when it has none).
std::wstring AlternativeSavePath(const std::wstring& path);

// Windows colour value (0x00BBGGRR) to 0xRRGGBB.
uint32_t RgbFromColorRef(uint32_t colour);

}  // namespace NS_ZEQ
