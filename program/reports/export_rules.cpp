/*
 * Works out what the export dialog may offer and where it may write, and supplies the texts it
 * shows; nothing is kept between calls. CheckExportTarget does the file system work: it tests the
 * disk, makes the folder, checks the name and looks for an existing file, and stops at the first
 * refusal. RefusalMessage turns that refusal into a text and a caption. Paths pass through
 * NativeOf before the disk is asked, so a check looks at the same place a report is written to.
 */
#include "program/reports/export_rules.h"

#include <filesystem>
#include <system_error>

#include "common/win_format.h"
#include "program/reports/report_base.h"
#include "program/reports/report_output.h"

namespace reports {

namespace {

namespace fs = std::filesystem;


// A text pair by language.
const wchar_t* ByLanguage(int language, const wchar_t* chinese, const wchar_t* english)
{
  return language == kLanguageEnglish ? english : chinese;
}

// The path the report forms write to (a backslash of a name ends a folder there as well).
fs::path NativeOf(const std::wstring& path)
{
  return fs::path(ReportFsPath(path));
}

// Uses the error code form, so a path that cannot be examined counts as missing instead of
// throwing.
bool Exists(const fs::path& path)
{
  std::error_code error;
  return fs::exists(path, error);
}

// The disk check: an absolute folder whose first component exists ("/home" of "/home/a/b").
bool DiskExists(const std::wstring& folder)
{
  const fs::path path = NativeOf(folder);
  if (!path.is_absolute())
    return false;
  auto part = path.begin();
  // Iterating "/home/a/b" gives "/" first and "home" second, so one step past the root reaches the
  // component to test. A path that ends at the root has none and passes.
  if (part == path.end() || ++part == path.end())
    return true;  // the root itself
  return Exists(path.root_path() / *part);
}

bool MakeFolder(const std::wstring& folder)
{
  const fs::path path = NativeOf(folder);
  // Something already at the path decides the result by its type: a plain file there gives false
  // and is left alone.
  if (Exists(path))
    return fs::is_directory(path);
  std::error_code error;
  fs::create_directories(path, error);
  return !error && fs::is_directory(path, error);
}

}  // namespace

ExportKindState KindState(int kind, bool pdfChecked)
{
  // The workbook flag keeps its default of true, so an unknown kind such as 7 still offers a
  // workbook and nothing else.
  ExportKindState state;
  state.pdfEnabled = kind >= kExportCustom && kind <= kExportFormation;
  state.textEnabled = kind == kExportGeneral || kind == kExportVisual;
  state.detailEnabled = kind == kExportLayered && !pdfChecked;
  return state;
}

int StoredExportKind(int stored)
{
  switch (stored) {
    case kExportCustom:
    case kExportGeneral:
    case kExportVisual:
    case kExportFormation: return stored;
    default: return kExportLayered;
  }
}

const wchar_t* FormatExtension(int format)
{
  switch (format) {
    case 1: return L".pdf";
    case 2: return L".txt";
    default: return L".xlsx";
  }
}

std::wstring DefaultExportName(unsigned device, unsigned unit, unsigned channel, uint32_t testId)
{
  // The 0 between unit and channel is a literal character, not padding: unit 1 and channel 12 give
  // "1012". The casts make the arguments match %d.
  return NS_ZEQ::FormatW(L"%d-%d0%d-%d", static_cast<int>(device), static_cast<int>(unit),
                         static_cast<int>(channel), static_cast<int>(testId));
}

bool NeedsSizeWarning(int kind, uint64_t dataLength, bool customRecordSheet)
{
  const bool warns = kind == kExportGeneral || kind == kExportVisual ||
                     (kind == kExportCustom && customRecordSheet);
  return warns && dataLength >= kSizeWarningBytes;
}

std::wstring ShownExportFolder(const std::wstring& stored, const std::wstring& home)
{
  // Only an empty text or the exact built-in default is replaced; any other stored folder comes
  // back unchanged, without an added separator.
  if (!stored.empty() && stored != kStoredDefaultFolder)
    return stored;
  std::wstring folder = home;
  if (folder.empty() || folder.back() != L'/')
    folder += L'/';
  return folder + L"Tarvox/Report/";
}

std::wstring JoinExportPath(const std::wstring& folder, const std::wstring& fileName)
{
  // An empty folder returns the bare name. Adding the separator there would turn a relative name
  // into one at the root.
  if (folder.empty() || folder.back() == L'/')
    return folder + fileName;
  return folder + L'/' + fileName;
}

bool MakeExportFolder(const std::wstring& folder)
{
  // The order matters: the && keeps MakeFolder from running when the disk check fails.
  return DiskExists(folder) && MakeFolder(folder);
}

ExportRefusal CheckExportTarget(const std::wstring& folder, const std::wstring& name,
                                const std::wstring& extension,
                                const std::function<void()>& folderAccepted)
{
  if (!DiskExists(folder))
    return ExportRefusal::kDisk;
  // The folder is made before the name is looked at, so a refusal for a long or empty name can
  // leave a new folder behind.
  if (!MakeFolder(folder))
    return ExportRefusal::kFolder;
  if (name.size() > kMaxExportName)
    return ExportRefusal::kTooLong;
  if (name.empty())
    return ExportRefusal::kEmptyName;
  // The callback may be empty. It runs before the search for an existing file, so a kExists
  // refusal still hands the folder on.
  if (folderAccepted)
    folderAccepted();
  if (Exists(NativeOf(JoinExportPath(folder, name + extension))))
    return ExportRefusal::kExists;
  return ExportRefusal::kNone;
}

ExportMessage RefusalMessage(ExportRefusal refusal, int language, const std::wstring& path)
{
  switch (refusal) {
    case ExportRefusal::kNone: return {};
    case ExportRefusal::kDisk:
      return {ByLanguage(language, L"磁盘不存在,请重新设置!", L"Wrong Disk, Please Reset!"),
              ByLanguage(language, L"错误", L"Error")};
    case ExportRefusal::kFolder:
      return {ByLanguage(language, L"创建目录失败,请检查!", L"Fail to create the path!"),
              ByLanguage(language, L"错误", L"Error")};
    case ExportRefusal::kTooLong:
      return {ByLanguage(language, L"导出文件名太长", L"File Name is too long!"), L""};
    case ExportRefusal::kEmptyName:
      return {ByLanguage(language, L"导出文件名不能为空", L"Exporting file name can't be empty!"), L""};
    case ExportRefusal::kExists:
      // Built apart from ByLanguage, because the path stands in the middle of the sentence.
      if (language == kLanguageEnglish)
        return {L"File exists: " + path + L"\r\nPlease select another path or file name", L""};
      return {L"文件已存在: " + path + L"\r\n请重新选择存储目录或文件名", L""};
  }
  // Reached only by a value outside the enum, which gives an empty text and caption like kNone.
  return {};
}

std::wstring ExportTextOf(ExportText text, int language)
{
  switch (text) {
    case ExportText::kStillExporting:
      return ByLanguage(language, L"尚有报表在导出，请等候!", L"Exporting Now，Please Waitting!");
    case ExportText::kComplete: return ByLanguage(language, L"导出完毕", L"Complete");
    case ExportText::kFailed: return ByLanguage(language, L"导出失败", L"Exporting unsuccessful!");
    case ExportText::kAskStop:
      return ByLanguage(language, L"尚有报表在导出，要终止导出吗？",
                  L"Exporting Now，Would you like to Terminate？");
    case ExportText::kExit: return ByLanguage(language, L"退出", L"Exit");
    case ExportText::kCancel: return ByLanguage(language, L"取消", L"Cancel");
    case ExportText::kNoPath: return L"路径不存在!";
    case ExportText::kNotYet:
      return ByLanguage(language, L"该报表暂不可用。", L"This report is not available yet.");
  }
  return {};
}

}  // namespace reports
