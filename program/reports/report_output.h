// Where every report form writes: one file, written whole or not at all, and the words of a
// failure.
//
// ReportOutputFile is the one way a report writer brings a file into place. Begin reserves a
// hidden temporary file in the output folder (".<name>.<process>-<n>.part", the name shortened
// where the whole would be longer than the folder takes), so a folder that does not take files
// (or a name it does not take, or that a folder bears) fails at once, with the system's reason,
// before any row is read.
// The form writes into the temporary file (TempPath); Commit renames it to the final name only
// when the whole report was written, and only over a file that stood there at Begin (which the
// writer asked about): a file that another export wrote under the name meanwhile stays, and the
// commit fails saying so. Discard (also the destructor, unless committed) removes it:
// a stop or a failure leaves no file under the final name and an existing file there untouched.
//
// Workbooks are saved by SaveReportWorkbook, which lets the workbook writer make its own
// temporary file beside the target and rename it (NS_ZEQ::SaveWorkbookXlsx) and reports a failed
// save with its reason in the same words; a workbook whose name was free when its save was
// confirmed does not replace a file that another export wrote there meanwhile either.
//
// Reasons are system error numbers (errno); OutputCauseText gives them in words: no room on the
// disk, no permission, the path is not a folder, a folder bears the file's name, the folder does
// not exist, the name is too long, or the system's own text for anything else. When a failure
// comes without a usable number (a library that does not keep errno), the folder is looked at:
// no free space, not writable, not a folder.
//
// Threads: one object belongs to the export thread that writes the report. The file system (the
// real one unless a test hands in a double) must outlive the object.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/workbook/excel.h"

namespace platform {
class FileSystem;
}
namespace NS_ZEQ {
class CFileRW;
}

namespace reports {

class ReportOutputFile {
public:
  // On the real file system, or on `files` (not owned) when given.
  explicit ReportOutputFile(platform::FileSystem* files = nullptr);
  ~ReportOutputFile();  // discards an uncommitted temporary file
  ReportOutputFile(const ReportOutputFile&) = delete;
  ReportOutputFile& operator=(const ReportOutputFile&) = delete;

  // Reserves the temporary file beside `finalPath` (wide; "\\" taken as "/"). False when the
  // folder does not take it: Error() says why.
  bool Begin(const std::wstring& finalPath);
  // The temporary file's path (wide and file-system form); empty before Begin.
  const std::wstring& TempPath() const { return m_tempWide; }
  const std::string& TempFsPath() const { return m_temp; }
  const std::wstring& FinalPath() const { return m_finalWide; }

  // Keeps the first reason a writer met (0 is ignored).
  void NoteError(int error);
  // The reason of the failure: the first noted one, or the folder's state when none was usable.
  int Error() const;

  // Renames the temporary file to the final name; false (the temporary file removed, Error()
  // set) when that fails or Begin did not succeed.
  bool Commit();
  // Removes the temporary file; nothing when there is none or it was committed.
  void Discard();

  // The end of a form: `complete` (every row written) commits; otherwise, or when the commit
  // fails, the temporary file is removed and, unless `stopped` (the user's stop says enough),
  // the failure is logged for `operation` and shown on the prompt in `language`. True when the
  // report stands under its final name.
  bool Finish(bool complete, bool stopped, NS_ZEQ::IExcelPrompt* prompt, int language,
              const char* operation);
  // A failure of Begin or of the writer: logged and shown as Finish does.
  void ReportFailure(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation) const;

private:
  platform::FileSystem& m_files;
  std::string m_temp;
  std::string m_final;
  std::wstring m_tempWide;
  std::wstring m_finalWide;
  int m_error = 0;
  bool m_reserved = false;
  bool m_replaces = false;  // a file stood under the final name at Begin
};

// The file-system form (UTF-8) of a report's wide path, as every form writes it: a backslash
// ends a folder as "/" does. Whatever asks about a file there first looks at this path.
std::string ReportFsPath(const std::wstring& path);

// A text form's writes into its temporary file: the failing call's reason noted on `output`.
bool AppendToOutput(NS_ZEQ::CFileRW& file, ReportOutputFile& output, const std::string& bytes);
bool CloseOutput(NS_ZEQ::CFileRW& file, ReportOutputFile& output);

// The kinds of reasons a report file was not written.
enum class OutputCause {
  kNoRoom,          // ENOSPC, EDQUOT, EFBIG
  kNoPermission,    // EACCES, EPERM, EROFS
  kNotFolder,       // ENOTDIR: a part of the folder's path is a file
  kFolderInTheWay,  // EISDIR: a folder bears the file's name
  kNoFolder,        // ENOENT
  kNameTooLong,     // ENAMETOOLONG: the name is longer than the folder takes
  kNameTaken,       // EEXIST: another writer put a file under the name during the export
  kOther,
};
OutputCause CauseOfError(int error);

// The reason in words, in the language (0 Chinese, 1 English).
std::wstring OutputCauseText(int error, int language);
// The whole message: the path, a line of "导出失败" / "Exporting unsuccessful" and the reason.
std::wstring OutputFailureText(const std::wstring& path, int error, int language);
// The reason of a failed write into `folder` when the failing call left no usable errno: no
// free space, not writable, not a folder, missing; `error` itself otherwise (EIO when 0).
int DiagnoseFolderError(const std::string& folder, int error);
// Logs a failure for `operation` and shows its message on the prompt (nothing shown without one).
void ShowOutputFailure(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation,
                       const std::wstring& path, int error);

// Record rows a report's walk meant to write and the test-data file no longer holds. An export
// walks the records the file had when the export took its snapshot; one that does not read now
// was cut away with the end of the file (the test system rewrote it) or the disk fails. The
// first such position is kept; the form then writes no file, and Show says so once.
class RecordsGone {
public:
  void Note(uint32_t position)
  {
    if (!m_gone)
      m_at = position;
    m_gone = true;
  }
  bool Gone() const { return m_gone; }
  uint32_t At() const { return m_at; }
  // Logs for `operation` and shows the message naming `file` and the first record gone; false
  // (nothing shown) when every record was read.
  bool Show(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation,
            const std::wstring& file) const;

private:
  bool m_gone = false;
  uint32_t m_at = 0;
};
// The message of a file cut short during an export, in the language; `position` 0-based.
std::wstring RecordsGoneText(const std::wstring& file, uint32_t position, int language);

// Whether the folder of `path` takes a new file (a temporary file made and removed at once);
// when not, the failure is logged and shown with its reason. Workbook writers ask before they
// build a workbook that could not be saved.
bool CheckOutputFolder(const std::wstring& path, NS_ZEQ::IExcelPrompt* prompt, int language,
                       const char* operation);

// The reason a workbook's temporary folder gives, in the language: "临时文件夹空间不足：<folder>",
// with the room needed and the room free (bytes) when `needed` is not 0.
std::wstring TempFolderFullText(const std::string& folder, uint64_t needed, uint64_t free,
                                int language);
// The reason a workbook's temporary folder that takes no file gives, in the language:
// "临时文件夹不可用：<folder>（<cause>）", the cause as OutputCauseText words `error`.
std::wstring TempFolderUnusableText(const std::string& folder, int error, int language);
// Whether the temporary folder of workbooks takes a file and has the room a workbook of `cells`
// cells needs (NS_ZEQ::WorkbookTempBytesFor); when not, the failure is logged and shown for
// `path`, naming the folder (with both figures when it lacks room).
bool CheckTempFolderRoom(uint64_t cells, const std::wstring& path, NS_ZEQ::IExcelPrompt* prompt,
                         int language, const char* operation);

// Saves a report workbook under `path` (the workbook writer asks before it replaces a file and
// writes through its own temporary file); a failed save is logged and shown with its reason (a
// temporary folder that ran full named as such). False when the save failed, was declined or
// stopped (a stop shows nothing).
bool SaveReportWorkbook(NS_ZEQ::CExcel& excel, const std::wstring& path, const char* operation);

}  // namespace reports
