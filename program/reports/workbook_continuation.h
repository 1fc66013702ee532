// The continuation of report workbooks: when a further sheet brings a workbook to a multiple of
// 11 sheets, the writer offers (once per program run and writer class) to go on in a new
// workbook file named after the old one with the next counter ("report.xlsx" -> "report_1.xlsx"
// -> "report_2.xlsx"). Every report workbook writer derives from CContinuedExcel and so follows
// this one rule; it only says how a sheet's head is written.
//
// The answer of a writer class lives in a ContinuationAnswer that the application owns for the
// program run and hands to each writer it makes; a writer without one asks once for itself.
// The next workbook starts in the model with the new sheet and its head: nothing is read back.
//
// An export stands whole or not at all: the workbooks it left behind for a continuation are
// removed when its last workbook is not saved (a failure, a stop: SaveReport not called or
// failing), at the latest when the object is destroyed. A file that one of its workbooks
// replaced (the user said Yes) is kept under a hidden name beside it until the export stands,
// and then put back in place of the removed workbook.
//
// Threads: the report export thread, as NS_ZEQ::CExcelExport.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/workbook/excel_export.h"

namespace reports {

// The stored answer of one writer class (false, false at program start; never reset).
struct ContinuationAnswer {
  bool asked = false;
  bool yes = false;
};

// Sheets of one continued workbook: a further sheet whose count is a multiple of this asks.
inline constexpr int kSheetsPerWorkbook = 11;

// The path of the next workbook: the extension removed; when the file name (never the folder)
// holds "_", the decimal number after its last "_" (0 when no digit follows) is read and that
// "_" with all after it removed; then "_<number + 1>.xlsx".
std::wstring ContinuationPath(const std::wstring& path);

class CContinuedExcel : public NS_ZEQ::CExcelExport {
public:
  CContinuedExcel();
  ~CContinuedExcel() override;

  // Adds the sheet (named as CExcelExport does), writes its head and applies the rule.
  void AddNewSheet(const wchar_t* name) override;

  // Before rows are appended: a sheet that cannot take `rows` more is continued on a new sheet
  // (AddNewSheet), with row 4 of the full sheet given its height first.
  void MakeRoomForRows(uint32_t rows);
  // Whether m_strPath's folder takes a file and the temporary folder has the room a workbook
  // of `cells` cells needs (each shown with its reason when not); a writer asks before it
  // builds the workbook.
  bool CheckFolder(const char* operation, uint64_t cells = 0);
  // Saves the workbook under m_strPath (asking before it replaces a file; a failure shown with
  // its reason); false when this or the save of an earlier workbook of the export failed, and
  // then every workbook of the export is removed. A stopped export does not call it.
  bool SaveReport();
  // Removes the workbooks this export saved for its continuation (nothing once SaveReport
  // succeeded).
  void DiscardExport();
  // The stop flag of the export (not owned; may be null), read by the saves between rows.
  void SetStopFlag(const std::atomic<bool>* stop) { m_saveOptions.stop = stop; }

  std::wstring m_strPath;              // the workbook's output path (".xlsx")
  bool m_bContinued = false;           // moved to a continuation file
  ContinuationAnswer* m_pAnswer = nullptr;  // not owned; null: m_ownAnswer
  uint32_t m_nSheetRows = kSheetRows;  // rows a sheet takes before it is continued

protected:
  // Rows the writer appends at the top of every further sheet (before the rule looks at the
  // sheet count).
  virtual void AppendSheetHead() {}
  // Formats or writes the head of a further sheet that stays in this workbook.
  virtual void FormatSheetHead() {}
  // Just before a workbook is saved: the full one left for a continuation (`continuing`) or the
  // last one of the export.
  virtual void BeforeSave(bool /*continuing*/) {}

private:
  bool Answer();
  void ContinueInNewWorkbook(const std::wstring& sheetName);

  ContinuationAnswer m_ownAnswer;
  bool m_bSaveFailed = false;  // a workbook left behind by a continuation was not saved
  bool m_bExportSaved = false;          // the last workbook stands: the export is whole
  // A workbook of the export under its final name and the file it replaced, kept aside
  // (file-system form; empty when it replaced none).
  struct SavedWorkbook {
    std::wstring path;
    std::string kept;
  };
  // Notes the workbook just saved (SavedPath) with the file it replaced.
  void NoteSaved();
  std::vector<SavedWorkbook> m_saved;  // the workbooks left behind for a continuation
};

}  // namespace reports
