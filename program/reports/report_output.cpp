/*
 * Puts a finished report under its final name whole or not at all, and tells the log and the user
 * the reason when that fails. ReportOutputFile reserves a temporary file beside the target, the
 * writer fills it, and Finish renames it into place or discards it; the first error noted on the
 * way is the one kept. Errno values are sorted into causes, and where errno says too little the
 * folder itself is examined. The folder checks try the output and temporary folders in advance,
 * and SaveReportWorkbook brings the failures of workbook saves to the same kind of box.
 */
#include "program/reports/report_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "program/reports/report_base.h"
#include "toolkit/file_rw.h"
#include "toolkit/workbook/xlsx_save.h"

namespace reports {
namespace {

constexpr char kTempSuffix[] = ".part";
constexpr wchar_t kErrorCaption[] = L"Error";

// Shared by all outputs of the process. Together with the process id it keeps the temporary names
// of exports running at the same time apart, in one process or in two.
std::atomic<unsigned> g_tempCounter{0};

// The folder part of a path, with its last "/" ("" for a bare name).
std::string FolderOf(const std::string& path)
{
  const size_t slash = path.rfind('/');
  // The slash is kept so that a file in the root gives "/" and not "", which DiagnoseFolderError
  // would take for the current folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Process 4211 hands over ".4211-1.part" on its first call and ".4211-2.part" on its second. Begin
// takes an empty result as a name that is too long.
std::string TempPathBeside(const std::string& path)
{
  return NS_ZEQ::HiddenTempPathBeside(path, "." + std::to_string(::getpid()) + "-" +
                                                std::to_string(g_tempCounter.fetch_add(1) + 1) +
                                                kTempSuffix);
}

// Tells whether an errno value has a cause text of its own. For 0, or a value that falls to kOther
// such as EIO, the callers ask DiagnoseFolderError instead.
bool Usable(int error)
{
  return error != 0 && CauseOfError(error) != OutputCause::kOther;
}

std::wstring InLanguage(int language, const wchar_t* chinese, const wchar_t* english)
{
  return language == kLanguageEnglish ? english : chinese;
}

}  // namespace

// Turns backslashes into slashes, because FolderOf splits at "/" only: "C:\a\r.txt" becomes
// "C:/a/r.txt". A backslash thus always counts as a separator here, even where the system would
// allow it in a file name.
std::string ReportFsPath(const std::wstring& path)
{
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return platform::WideToUtf8(p);
}

// --- ReportOutputFile -------------------------------------------------------------------------

ReportOutputFile::ReportOutputFile(platform::FileSystem* files)
    : m_files(files ? *files : platform::PosixFiles())
{
}

// An output given up by an early return takes its temporary file with it; after a successful
// Commit there is nothing left to remove.
ReportOutputFile::~ReportOutputFile()
{
  Discard();
}

// Reserves the output by creating an empty temporary file in the target's folder, so that a
// missing or read-only folder shows before any row is written. An earlier reservation is dropped
// and its error cleared first, so one object can serve again. After false nothing is reserved and
// Error() gives the reason.
bool ReportOutputFile::Begin(const std::wstring& finalPath)
{
  Discard();
  m_error = 0;
  m_final = ReportFsPath(finalPath);
  m_finalWide = finalPath;
  struct stat target {};
  if (::stat(m_final.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    NoteError(EISDIR);  // a folder holds the name: no file can take its place
    return false;
  }
  // Remembered for Commit, which may replace a file only if it already stood here at this point.
  m_replaces = m_files.IsFile(m_final);
  m_temp = TempPathBeside(m_final);
  if (m_temp.empty()) {
    NoteError(ENAMETOOLONG);
    return false;
  }
  m_tempWide = platform::FsPathToWide(m_temp);  // every byte of the folder's name kept
  int error = 0;
  std::unique_ptr<platform::File> file =
      m_files.Open(m_temp, platform::OpenMode::kCreateNew, false, &error);
  if (!file) {
    NoteError(error ? error : EIO);
    return false;
  }
  // Only the file's existence matters here, so the handle is closed again. m_reserved is not set
  // yet and Discard would do nothing, hence the removal by hand when the close fails.
  if (!file->Close()) {
    NoteError(errno);
    m_files.Remove(m_temp);
    return false;
  }
  m_reserved = true;
  return true;
}

// Keeps the first error, since later ones are often only its consequences. A 0 is ignored and
// cannot take the place of a reason.
void ReportOutputFile::NoteError(int error)
{
  if (m_error == 0 && error != 0)
    m_error = error;
}

// An error with a clear cause is returned as it is. Otherwise the folder is looked at during this
// call, so the answer reflects the disk as it is now and should be asked for soon after the
// failure.
int ReportOutputFile::Error() const
{
  if (Usable(m_error))
    return m_error;
  return DiagnoseFolderError(FolderOf(m_final), m_error);
}

// Works in the order sync, rename, folder sync; the writer must have closed its file before. A
// failure up to the rename removes the temporary file and leaves the final name as it was. Without
// a reservation, also on a second call after success, the result is false with EINVAL.
bool ReportOutputFile::Commit()
{
  if (!m_reserved) {
    NoteError(EINVAL);
    return false;
  }
  // The report reaches the disk before it takes the name (a text form's close leaves its bytes to
  // the system): a power cut after the export said it was done leaves the file that stood there
  // or the whole report under the name, never an empty or cut one.
  if (const int error = platform::SyncFileAt(m_files, m_temp); error != 0) {
    NoteError(error);
    Discard();
    return false;
  }
  // The name was free at Begin and no one was asked about a file there: one that came meanwhile
  // (another export of the name) is not replaced.
  errno = 0;
  const bool placed =
      m_replaces ? m_files.Rename(m_temp, m_final) : m_files.RenameNoReplace(m_temp, m_final);
  if (!placed) {
    NoteError(errno ? errno : EIO);
    Discard();
    return false;
  }
  // The temporary name is gone after the rename; clearing the flag keeps the destructor from
  // trying to remove it.
  m_reserved = false;
  // The new name is made durable too; the report stands whole already, so a folder that cannot
  // be synced does not fail it.
  m_files.SyncFolder(FolderOf(m_final));
  return true;
}

void ReportOutputFile::Discard()
{
  if (!m_reserved)
    return;
  m_files.Remove(m_temp);
  m_reserved = false;
}

// Ends an output in one of three ways: committed, dropped silently because the export was stopped,
// or dropped with a log line and a box. A stop wins even when all rows were written.
bool ReportOutputFile::Finish(bool complete, bool stopped, NS_ZEQ::IExcelPrompt* prompt,
                              int language, const char* operation)
{
  if (complete && !stopped && Commit())
    return true;
  // The reason is taken while the temporary file still holds its bytes (a full disk stays full).
  const int error = Error();
  Discard();
  if (!stopped)
    ShowOutputFailure(prompt, language, operation, m_finalWide, error);
  return false;
}

void ReportOutputFile::ReportFailure(NS_ZEQ::IExcelPrompt* prompt, int language,
                                     const char* operation) const
{
  ShowOutputFailure(prompt, language, operation, m_finalWide, Error());
}

// errno is cleared first so that a value left by an earlier call cannot pass for the reason; a
// failure that sets none is noted as EIO.
bool AppendToOutput(NS_ZEQ::CFileRW& file, ReportOutputFile& output, const std::string& bytes)
{
  errno = 0;
  if (file.Append(bytes.data(), bytes.size()))
    return true;
  output.NoteError(errno ? errno : EIO);
  return false;
}

// Buffered bytes may reach the system only at the close, so a failed close means an incomplete
// report just as a failed append does.
bool CloseOutput(NS_ZEQ::CFileRW& file, ReportOutputFile& output)
{
  errno = 0;
  if (file.Close())
    return true;
  output.NoteError(errno ? errno : EIO);
  return false;
}

// --- Reasons ----------------------------------------------------------------------------------

OutputCause CauseOfError(int error)
{
  // Quota and file-size limits count as a full disk, and a read-only file system as missing
  // permission.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OutputCause::kNoRoom;
    case EACCES:
    case EPERM:
    case EROFS: return OutputCause::kNoPermission;
    case ENOTDIR: return OutputCause::kNotFolder;
    case EISDIR: return OutputCause::kFolderInTheWay;
    case ENOENT: return OutputCause::kNoFolder;
    case ENAMETOOLONG: return OutputCause::kNameTooLong;
    case EEXIST: return OutputCause::kNameTaken;
    default: return OutputCause::kOther;
  }
}

std::wstring OutputCauseText(int error, int language)
{
  switch (CauseOfError(error)) {
    case OutputCause::kNoRoom: return InLanguage(language, L"磁盘空间不足", L"No room left on the disk");
    case OutputCause::kNoPermission:
      return InLanguage(language, L"没有写入此文件夹的权限", L"No permission to write in the folder");
    case OutputCause::kNotFolder:
      return InLanguage(language, L"路径不是文件夹", L"The path is not a folder");
    case OutputCause::kNoFolder:
      return InLanguage(language, L"文件夹不存在", L"The folder does not exist");
    case OutputCause::kFolderInTheWay:
      return InLanguage(language, L"已有同名的文件夹", L"A folder of that name is in the way");
    case OutputCause::kNameTooLong:
      return InLanguage(language, L"文件名太长", L"The file name is too long");
    case OutputCause::kNameTaken:
      return InLanguage(language, L"导出期间已有同名文件写入",
                        L"A file of that name was written meanwhile");
    case OutputCause::kOther: break;
  }
  // Other errors get the system's own text behind the prefix; that part does not follow
  // `language`.
  const std::wstring system = platform::Utf8ToWide(std::strerror(error));
  return InLanguage(language, L"写入失败：", L"Writing failed: ") + system;
}

std::wstring OutputFailureText(const std::wstring& path, int error, int language)
{
  return path + L"\r\n\r\n" + InLanguage(language, L"导出失败：", L"Exporting unsuccessful: ") +
         OutputCauseText(error, language);
}

// Looks for a reason in the folder itself, in the order missing, not a folder, not writable, full.
// The error passed in counts only when these show nothing, and EIO stands in for 0, so the result
// is never 0.
int DiagnoseFolderError(const std::string& folder, int error)
{
  const std::string dir = folder.empty() ? std::string(".") : folder;
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? errno : (error ? error : errno);
  if (!S_ISDIR(info.st_mode))
    return ENOTDIR;
  if (::access(dir.c_str(), W_OK) != 0)
    return errno;
  struct statvfs space {};
  // f_bavail counts the blocks open to ordinary users, so a disk with only the system's reserve
  // left is full here. If statvfs fails, this test is passed over.
  if (::statvfs(dir.c_str(), &space) == 0 && space.f_bavail == 0)
    return ENOSPC;
  return error ? error : EIO;
}

// The log line carries the Chinese cause whatever `language` is, and is written even when there is
// no prompt to show the box.
void ShowOutputFailure(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation,
                       const std::wstring& path, int error)
{
  CLogFile::GetInstance().WriteLog(
      logging::kError, kLogLineCode, "%s: %s: %s (errno %d)", operation,
      platform::WideToGbk(path).c_str(),
      platform::WideToGbk(OutputCauseText(error, kLanguageChinese)).c_str(), error);
  ShowError(prompt, OutputFailureText(path, error, language), kErrorCaption);
}

std::wstring RecordsGoneText(const std::wstring& file, uint32_t position, int language)
{
  // Positions count from 0 and the records shown to the user from 1. The widening comes before the
  // addition: position 4294967295 gives 4294967296 instead of wrapping to 0.
  const std::wstring record = std::to_wstring(uint64_t{position} + 1);
  if (language == kLanguageEnglish) {
    const std::wstring cause =
        L"Exporting unsuccessful: the test-data file was cut short or "
        L"could not be read during the export (record ";
    return cause + record + L" is no longer in it); no report was written.\r\n\r\n" + file;
  }
  return L"导出失败：检测数据文件在导出过程中被截短或无法读取（第" + record +
         L"条记录已读不到），未写出报表。\r\n\r\n" + file;
}

// The result says whether a record was lost, so a caller can end its export on true. The log holds
// the position counted from 0 and the box the record number: m_at 41 is record 42 for the user.
bool RecordsGone::Show(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation,
                       const std::wstring& file) const
{
  if (!m_gone)
    return false;
  CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode,
                                   "%s: %s: record %u can no longer be read", operation,
                                   platform::WideToGbk(file).c_str(), m_at);
  ShowError(prompt, RecordsGoneText(file, m_at, language), kErrorCaption);
  return true;
}

// Tries the folder by a real reservation, which the probe's destructor removes on return. A file
// already under the name is not touched, and success speaks only for this moment, not for the room
// the report will need.
bool CheckOutputFolder(const std::wstring& path, NS_ZEQ::IExcelPrompt* prompt, int language,
                       const char* operation)
{
  ReportOutputFile probe;
  if (probe.Begin(path))
    return true;
  probe.ReportFailure(prompt, language, operation);
  return false;
}

std::wstring TempFolderFullText(const std::string& folder, uint64_t needed, uint64_t free,
                                int language)
{
  std::wstring text = InLanguage(language, L"临时文件夹空间不足：", L"No room left in the temporary folder: ") +
                      platform::Utf8ToWide(folder);
  // A need of 0 means that no figures are known, as when SaveReportWorkbook reports a save that
  // ran out of room.
  if (needed == 0)
    return text;
  // The figures count 1024 * 1024 bytes as one MB: 157286400 bytes are shown as 150.0 MB.
  constexpr double kMiB = 1024.0 * 1024.0;
  wchar_t figures[160];
  std::swprintf(figures, sizeof figures / sizeof figures[0],
                language == kLanguageEnglish ? L" (needs about %.1f MB, %.1f MB free)"
                                             : L"（需要约 %.1f MB，可用 %.1f MB）",
                static_cast<double>(needed) / kMiB, static_cast<double>(free) / kMiB);
  return text + figures;
}

namespace {

void ShowTempFolderFull(NS_ZEQ::IExcelPrompt* prompt, int language, const char* operation,
                        const std::wstring& path, const std::string& folder, uint64_t needed,
                        uint64_t free)
{
  CLogFile::GetInstance().WriteLog(
      logging::kError, kLogLineCode, "%s: %s: %s", operation, platform::WideToGbk(path).c_str(),
      platform::WideToGbk(TempFolderFullText(folder, needed, free, kLanguageChinese)).c_str());
  ShowError(prompt,
            path + L"\r\n\r\n" + InLanguage(language, L"导出失败：", L"Exporting unsuccessful: ") +
                TempFolderFullText(folder, needed, free, language),
            kErrorCaption);
}

// 0 when the folder takes a new file (made and removed at once), else why it does not.
int TempFolderError(const std::string& folder)
{
  // mkostemp writes the name it chose over the X's in this string, so the same string serves the
  // unlink afterwards.
  std::string probe = folder + "/.ketrin-probe-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  // A full disk and a used-up quota both become ENOSPC, the one value CheckTempFolderRoom does not
  // treat as an unusable folder.
  if (fd < 0)
    return errno == ENOSPC || errno == EDQUOT ? ENOSPC : DiagnoseFolderError(folder, errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

}  // namespace

std::wstring TempFolderUnusableText(const std::string& folder, int error, int language)
{
  return InLanguage(language, L"临时文件夹不可用：", L"The temporary folder cannot be used: ") +
         platform::Utf8ToWide(folder) + InLanguage(language, L"（", L" (") +
         OutputCauseText(error, language) + InLanguage(language, L"）", L")");
}

bool CheckTempFolderRoom(uint64_t cells, const std::wstring& path, NS_ZEQ::IExcelPrompt* prompt,
                         int language, const char* operation)
{
  const std::string folder = NS_ZEQ::WorkbookTempFolder();
  const uint64_t needed = NS_ZEQ::WorkbookTempBytesFor(cells);
  // A folder that takes no file (missing, not a folder, read-only) is named as the temporary
  // folder before the work starts: its failure at the save would be taken for the output's.
  if (const int error = TempFolderError(folder); error != 0 && error != ENOSPC) {
    const std::wstring text = TempFolderUnusableText(folder, error, kLanguageChinese);
    CLogFile::GetInstance().WriteLog(logging::kError, kLogLineCode, "%s: %s: %s (errno %d)",
                                     operation, platform::WideToGbk(path).c_str(),
                                     platform::WideToGbk(text).c_str(), error);
    ShowError(prompt,
              path + L"\r\n\r\n" + InLanguage(language, L"导出失败：", L"Exporting unsuccessful: ") +
                  TempFolderUnusableText(folder, error, language),
              kErrorCaption);
    return false;
  }
  uint64_t free = 0;
  if (!NS_ZEQ::FolderFreeBytes(folder, free) || free >= needed)
    return true;  // a folder that cannot be looked at shows its failure when it is written
  ShowTempFolderFull(prompt, language, operation, path, folder, needed, free);
  return false;
}

// Turns the outcome of a save into at most one box. A stop stays silent, a full temporary folder
// and a taken name are told by the save status, and the rest goes by errno with the folder as a
// second source.
bool SaveReportWorkbook(NS_ZEQ::CExcel& excel, const std::wstring& path, const char* operation)
{
  // Must be 0 before the save: the test for a declined overwrite below reads 0 as "nothing was
  // tried".
  errno = 0;
  excel.m_bCallerReportsSaveFailure = true;  // the one box below names the cause
  if (excel.SaveAs(path.c_str()))
    return true;
  // Copied at once, because the calls that follow may change errno.
  const int saved = errno;
  if (excel.LastSaveStatus() == NS_ZEQ::XlsxSaveStatus::kStopped)
    return false;
  if (excel.LastSaveStatus() == NS_ZEQ::XlsxSaveStatus::kTempFolderFull) {
    ShowTempFolderFull(excel.m_pPrompt, excel.m_nLanguage, operation, path,
                       excel.LastSaveInfo().tempFolder, 0, 0);
    return false;
  }
  if (excel.LastSaveStatus() == NS_ZEQ::XlsxSaveStatus::kNameTaken) {
    ShowOutputFailure(excel.m_pPrompt, excel.m_nLanguage, operation, path, EEXIST);
    return false;
  }
  const std::string target = ReportFsPath(path);
  // A declined overwrite leaves errno alone: nothing was tried, nothing to report.
  if (saved == 0 && platform::PosixFiles().IsFile(target))
    return false;
  const int error = Usable(saved) ? saved : DiagnoseFolderError(FolderOf(target), saved);
  ShowOutputFailure(excel.m_pPrompt, excel.m_nLanguage, operation, path, error);
  return false;
}

}  // namespace reports
