// The rules of the report export dialog without its windows: the report kinds and formats with
// the controls each enables, the stored kind and format, the default file name, the size
// warning, the check of the output target, and the dialog's texts in both languages.
//
// Paths are wide texts that the file system sees as UTF-8, with '/' separators. Plain functions
// of their arguments (the target check also asks the file system); any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace reports {

// Report kinds of the export dialog; the number is the one stored as "ExportKind".
enum ExportKind : int {
  kExportCustom = 0,
  kExportGeneral = 1,
  kExportLayered = 2,
  kExportVisual = 3,
  kExportFormation = 4,
};

// What a kind enables among the format radios and the detail check: every kind has a workbook
// and a PDF form, the general and the visual report a text form as well.
struct ExportKindState {
  bool excelEnabled = true;
  bool pdfEnabled = false;
  bool textEnabled = false;
  bool detailEnabled = false;  // the layered kind's detail check (cleared when disabled)
};
ExportKindState KindState(int kind, bool pdfChecked);

// The stored "ExportKind" as a kind: 0, 1, 3 and 4 stand; 2 and every other value (a missing
// key is read as 2) give the layered kind.
int StoredExportKind(int stored);

// The extension of an output format (0 workbook, 1 PDF, 2 text); unknown formats write a
// workbook.
const wchar_t* FormatExtension(int format);

// The default file name "%d-%d0%d-%d" of the device number, the unit and the channel number and
// the test number: 12, 1, 3, 4567 give "12-103-4567".
std::wstring DefaultExportName(unsigned device, unsigned unit, unsigned channel, uint32_t testId);

// The size warning: a data length of at least this many bytes (200 MiB) warns before the
// general and the visual report, and before a custom report that writes its record sheet; the
// layered and the formation report never warn.
inline constexpr uint64_t kSizeWarningBytes = 209'715'200;
bool NeedsSizeWarning(int kind, uint64_t dataLength, bool customRecordSheet);

// The export folder shown at start: the stored one, or "Tarvox/Report/" in the home folder when
// nothing usable is stored (the built-in default names a Windows drive).
inline constexpr const wchar_t* kStoredDefaultFolder = L"D:\\Tarvox\\Report\\";
std::wstring ShownExportFolder(const std::wstring& stored, const std::wstring& home);

// Creates the folder level by level when it is missing (on a disk that exists); false when it
// is not a folder afterwards.
bool MakeExportFolder(const std::wstring& folder);

// Why the target of an export is refused, in the order of the checks.
enum class ExportRefusal {
  kNone,
  kDisk,       // the folder is not absolute or its first component does not exist
  kFolder,     // the folder could not be created
  kTooLong,    // the file name has more than kMaxExportName characters
  kEmptyName,  // no file name
  kExists,     // folder + name + extension exists already
};
inline constexpr size_t kMaxExportName = 150;

// The full path of a file in a folder (one separator between them).
std::wstring JoinExportPath(const std::wstring& folder, const std::wstring& fileName);

// Checks the target in the dialog's order: disk, creates the folder (level by level) when it is
// missing, name length, empty name; then `folderAccepted` runs (the dialog stores the folder)
// and the file with the extension is looked for. Nothing is created for a refused disk.
ExportRefusal CheckExportTarget(const std::wstring& folder, const std::wstring& name,
                                const std::wstring& extension,
                                const std::function<void()>& folderAccepted);

// A message box's text and caption (caption empty: none given).
struct ExportMessage {
  std::wstring text;
  std::wstring caption;
};
// The refusal's message; `path` is the existing file for kExists.
ExportMessage RefusalMessage(ExportRefusal refusal, int language, const std::wstring& path);

// The dialog's texts by the program's language (0 Chinese, 1 English).
enum class ExportText {
  kStillExporting,
  kComplete,
  kFailed,
  kAskStop,
  kExit,
  kCancel,
  kNoPath,
  kNotYet,
};
std::wstring ExportTextOf(ExportText text, int language);

}  // namespace reports
