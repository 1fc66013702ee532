// The DCIR report workbooks: every item of the DCIR (or DCIR-P) list placed where the user put it
// (dcir_report_layout.h), written into a new workbook or into the user's template, and saved once.
//
// One book is built in memory (a new one whose first sheet is "remark", "Sheet1" for the
// settings dialog's report, or the template read as it is), sheets "sheet<n>" are added up to the
// largest item sheet, and the items are written: per pair of rows one cell of each value item,
// from the item's row down to the sheet's last row (pairs beyond it are cut and the result says
// so), the picture anchored at its item's cell and the channel block as text cells from its
// item's cell. Without a template, headers go in the row above each item (items in row 1 get
// none) and the resistance column gets its fill and grey borders as one column format. The book
// is saved through a temporary file that is renamed over the output only when complete, after
// the overwrite question when the output exists: a failure leaves no half-written file and an
// existing file untouched.
//
// Stateless functions; the caller's thread (the user-interface thread). The prompt, the rows and
// the channel information are the caller's and are only used during the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/dcir/dcir_report_layout.h"
#include "program/dcir/dcir_texts.h"
#include "program/dcir/dcir_types.h"

class CDataChlInfo;
namespace NS_ZEQ {
class IExcelPrompt;
}

namespace dcir {

enum class ReportForm {
  kWindow,    // the generate commands of the DCIR and DCIR-P windows
  kSettings,  // the DCIR settings dialog's Save: fixed units, plain texts, no picture or block
};

struct DcirReportRequest {
  ReportForm form = ReportForm::kWindow;
  const std::vector<DcirRow>* rows = nullptr;  // pair k is rows 2k and 2k + 1
  DcirUnits units;                              // its language chooses the headers' language
  std::vector<ReportPlace> places;              // nine items, or ten with the power
  std::wstring templatePath;                    // empty: a new book
  std::wstring outputPath;
  std::wstring channelBlock;        // ChannelBlockText; empty: nothing at the channel item
  std::vector<uint8_t> picturePng;  // empty (or not a PNG image): nothing at the graph item
  bool askOverwrite = true;         // false when the caller's save dialog already asked
};

enum class ReportStatus {
  kOk,
  kDeclined,            // the output exists and the user kept it
  kTemplateUnreadable,  // the template is missing or no workbook
  kSaveFailed,          // nothing written: no output path, folder missing or not writable, ...
};

struct ReportResult {
  ReportStatus status = ReportStatus::kOk;
  bool cut = false;  // pairs beyond the sheet's last row were not written
  int error = 0;     // kSaveFailed: the system's error number of the failed write, 0 when none
};

// Builds and saves the report. Without a prompt an existing output is not replaced (kDeclined).
ReportResult WriteDcirReport(const DcirReportRequest& request, NS_ZEQ::IExcelPrompt* prompt);

// The channel-information block: file, channel, start time, voltage and current ranges, an empty
// line, the step table's titles and one line per step; cells separated by TABs, lines by "\n".
std::wstring ChannelBlockText(const std::wstring& dataPath, const CDataChlInfo& info);

// Whether the path names an existing file that reads as a workbook.
// `why`, when given, receives the cause of a refusal in words (code page 936).
bool IsWorkbookFile(const std::wstring& path, std::string* why = nullptr);
// The folder with exactly one '/' at its end (trailing '/' and '\' replaced); empty for an
// empty folder.
std::wstring ReportFolder(const std::wstring& folder);
// The data file's name (after its last '/' or '\') with its extension (from its last '.')
// replaced by ".xlsx".
std::wstring ReportFileName(const std::wstring& dataPath);
// Whether the report place names a workbook file rather than a folder: an existing file, or a
// path ending in ".xlsx" (any case) that is no existing folder and does not end in a separator.
bool NamesWorkbookFile(const std::wstring& place);
// The output of the reports: a place that names a workbook file (NamesWorkbookFile) is the output
// itself; any other is a folder, and the output is the folder (ReportFolder) and the data file's
// report name (ReportFileName); empty when no place is set.
std::wstring ReportOutputPath(const std::wstring& place, const std::wstring& dataPath);
// The path without its file name's extension.
std::wstring WithoutExtension(const std::wstring& path);

// Checks of the settings dialogs' Save, in their order.
enum class ReportSettingsError { kNone, kEmptyReportPath, kTemplateMissing, kTemplateNotWorkbook };
// `why`, when given, receives the cause of a refused template (IsWorkbookFile).
ReportSettingsError CheckReportSettings(const std::wstring& templatePath,
                                        const std::wstring& reportPath, std::string* why = nullptr);

// Message texts in the language (0 Chinese, 1 English); the others are Chinese in both. The
// refused template's message is followed by its cause in brackets when one is given.
std::wstring ReportSettingsErrorText(ReportSettingsError error, int language,
                                     const std::string& why = std::string());
std::wstring ReportFailedText(int language);  // the output could not be written
// The same, followed by what the report path must be when the output's folder is no folder, or
// by the message of an empty report path when there is no output path.
std::wstring ReportFailedText(int language, const std::wstring& outputPath);
std::wstring ReportCutText(int language);     // pairs were beyond the sheet's last row
inline constexpr const wchar_t* kTextExported = L"导出成功!";
inline constexpr const wchar_t* kTextTemplateOpenFailed = L"打开Excel工作薄失败";
inline constexpr const wchar_t* kTextBadRow = L"请输入有效的行";
inline constexpr const wchar_t* kTextBadColumn = L"请输入有效的列";

}  // namespace dcir
