#include "program/shell/ketrin_app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_reading.h"
#include "config/cnfg_settings.h"
#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/fs.h"
#include "program/curveview/curve_dialog_entries.h"
#include "program/data/data_statistics.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/reports/report_output.h"
#include "program/shell/command_line.h"
#include "program/shell/grid_commands.h"
#include "program/shell/test_window_entries.h"

namespace shell {

bool IsShellOpenFile(const std::wstring& path)
{
  static const std::wstring ext = L".qdr";
  return path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

std::optional<uintptr_t> ParseNotifyWindowArg(std::wstring arg)
{
  while (!arg.empty() && arg.front() == L'"')
    arg.erase(arg.begin());
  while (!arg.empty() && arg.back() == L'"')
    arg.pop_back();
  static const std::wregex pattern(L"hwnd=(\\d{1,19})");
  std::wsmatch match;
  if (!std::regex_match(arg, match, pattern))
    return std::nullopt;
  errno = 0;
  const unsigned long long value = std::wcstoull(match[1].str().c_str(), nullptr, 10);
  if (errno != 0)
    return std::nullopt;
  return static_cast<uintptr_t>(value);
}

std::optional<int> ParseLanguageArgs(const std::vector<std::wstring>& args)
{
  if (args.size() < 3)
    return std::nullopt;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == L"-Lang")
      return args[i + 1] == L"0" ? 0 : 1;
  }
  return std::nullopt;
}

namespace {

enum class ItemKind { kFile, kWindow, kLanguage, kLanguageValue };

}  // namespace

bool IsNotifyWindowItem(const std::wstring& item)
{
  static const std::wstring kWindowPrefix = L"hwnd=";
  const size_t start = item.find_first_not_of(L'"');
  return start != std::wstring::npos && item.compare(start, kWindowPrefix.size(), kWindowPrefix) == 0;
}

namespace {

// What each item is: "-Lang" with the item after it its value, "hwnd=..." a caller window, else
// a file.
std::vector<ItemKind> KindsOf(const std::vector<std::wstring>& items)
{
  static const std::wstring kLanguageOption = L"-Lang";
  std::vector<ItemKind> kinds(items.size(), ItemKind::kFile);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == kLanguageOption) {
      kinds[i] = ItemKind::kLanguage;
      if (i + 1 < items.size())
        kinds[++i] = ItemKind::kLanguageValue;
      continue;
    }
    if (IsNotifyWindowItem(items[i]))
      kinds[i] = ItemKind::kWindow;
  }
  return kinds;
}

}  // namespace

ArgumentItems ClassifyArguments(const std::vector<std::wstring>& items)
{
  ArgumentItems out;
  const std::vector<ItemKind> kinds = KindsOf(items);
  for (size_t i = 0; i < items.size(); ++i) {
    const bool languageWithValue =
        kinds[i] == ItemKind::kLanguageValue ||
        (kinds[i] == ItemKind::kLanguage && i + 1 < items.size());
    if (!languageWithValue)
      out.withoutLanguage.push_back(items[i]);
    switch (kinds[i]) {
      case ItemKind::kFile: out.files.push_back(items[i]); break;
      case ItemKind::kWindow:
        if (auto window = ParseNotifyWindowArg(items[i]))
          out.notifyWindow = window;
        break;
      case ItemKind::kLanguageValue:
        if (!out.language)
          out.language = items[i] == L"0" ? 0 : 1;
        break;
      case ItemKind::kLanguage: break;
    }
  }
  return out;
}

std::vector<std::wstring> WithAbsoluteFiles(const std::vector<std::wstring>& items,
                                            const std::string& workingDir)
{
  std::vector<std::wstring> out = items;
  const std::vector<ItemKind> kinds = KindsOf(items);
  for (size_t i = 0; i < out.size(); ++i) {
    if (kinds[i] != ItemKind::kFile || out[i].empty())
      continue;
    std::filesystem::path path(FsPath(out[i]));
    if (path.is_relative())
      path = std::filesystem::path(workingDir) / path;
    out[i] = platform::FsPathToWide(path.lexically_normal().string());
  }
  return out;
}

bool IsTempDownloadPath(const std::wstring& path)
{
  const size_t at = path.find(kTempSuffix);
  return at != std::wstring::npos && at > 0;
}

std::wstring FinalPathOfTemp(const std::wstring& path)
{
  const std::wstring temp = kTempSuffix;
  std::wstring out = path;
  for (size_t at = out.find(temp); at != std::wstring::npos; at = out.find(temp, at + 4))
    out.replace(at, temp.size(), L".qdr");
  return out;
}

std::string FsPath(const std::wstring& path)
{
  return platform::WideToUtf8(path);  // turns the units of FsPathToWide back into their bytes
}

}  // namespace shell

namespace {

constexpr const char* kInitName = "CKetrinApp::InitInstance";
constexpr const char* kPreActionName = "CKetrinApp::DoPreAction";

// Message boxes of the application have no owner; the main frame shows them.
void ShowAppMessage(const std::wstring& text, const std::wstring& caption = std::wstring())
{
  if (IShellFrame* frame = CKetrinApp::Instance().m_pMainFrame)
    frame->ShowMessage(text, caption);
  else
    CLogFile::GetInstance().WriteLog(2, 0, "%s", platform::WideToGbk(text).c_str());
}

// The cause of an unread settings file in words, in the program's language (the log's words in
// Chinese).
std::wstring RefusalWords(XmlRefusal why, bool english)
{
  if (!english)
    return why == XmlRefusal::kNone ? L"没有根元素 params"
                                    : platform::GbkToWide(XmlRefusalText(why));
  switch (why) {
    case XmlRefusal::kNone: return L"no root element \"params\"";
    case XmlRefusal::kMissing: return L"no file";
    case XmlRefusal::kNotRegular: return L"not a regular file";
    case XmlRefusal::kUnreadable: return L"it cannot be read";
    case XmlRefusal::kTooLarge: return L"the file is too large";
    case XmlRefusal::kTooDeep: return L"elements nest too deep";
    case XmlRefusal::kTooManyAttributes: return L"an element has too many attributes";
    case XmlRefusal::kTooManyNodes: return L"too many nodes";
    case XmlRefusal::kTreeTooLarge: return L"the document takes too much memory";
    case XmlRefusal::kDeclaresEntities: return L"the document declares entities";
    case XmlRefusal::kNotXml: return L"it is not well-formed XML";
  }
  return L"?";
}

std::wstring ProfileNoticeText(bool english, const std::wstring& path, XmlRefusal why,
                               bool keptBackup)
{
  std::wstring text =
      english ? L"The parameter profile could not be read (" : L"参数配置文件无法读取(";
  text += RefusalWords(why, english) + L"): " + path;
  text +=
      english ? L"\r\nThe program starts on the default settings. " : L"\r\n程序使用默认设置启动。";
  if (keptBackup)
    text += (english ? L"The old file was kept as: " : L"原文件已保存为: ") + path + L".bak";
  else
    text += english ? L"The old file could not be kept." : L"原文件未能保存。";
  return text;
}

// The loader's message as a message box quotes it: a refused item is described with every
// field the file gave it, and a box of megabytes would take minutes to lay out. The head names
// the file and the item refused.
constexpr size_t kNoticeQuoteChars = 1000;

std::wstring NoticeQuote(std::wstring message)
{
  if (message.size() > kNoticeQuoteChars) {
    message.resize(kNoticeQuoteChars);
    message += L"…";
  }
  return message;
}

std::wstring Format(const wchar_t* pattern, const std::wstring& value)
{
  std::wstring out = pattern;
  const size_t at = out.find(L"%s");
  if (at != std::wstring::npos)
    out.replace(at, 2, value);
  return out;
}

// The box of the start's file arguments that were not opened because their names do not end in
// ".qdr" (the test is case-sensitive: "a.QDR" is one of them); empty when there are none.
std::wstring NotOpenedAtStartText(const std::vector<std::wstring>& files, bool english)
{
  constexpr size_t kListed = 10;  // the names a box lists; the rest are counted
  if (files.empty())
    return std::wstring();
  std::wstring text =
      english ? L"These files were not opened: at start only a file whose name ends in \".qdr\" "
                L"is opened. It can still be opened from the menu."
              : L"以下文件未打开: 启动时只打开文件名以\".qdr\"结尾的文件, 仍可从菜单打开。";
  for (size_t i = 0; i < files.size() && i < kListed; ++i)
    text += L"\r\n" + platform::ShownText(files[i]);
  if (files.size() > kListed)
    text += (english ? L"\r\n... and " : L"\r\n... 另有 ") +
            std::to_wstring(files.size() - kListed) + (english ? L" more" : L" 个");
  return text;
}

}  // namespace

CKetrinApp& CKetrinApp::Instance()
{
  // Never destroyed: the profile is written by ExitInstance, not by a static destructor that
  // might run after the code-page converters it needs are gone.
  static CKetrinApp* app = new CKetrinApp();
  return *app;
}

bool CKetrinApp::InitInstance(const std::vector<std::wstring>& args)
{
  CCnfgSettings& settings = CCnfgSettings::GetInstance();
  std::string err;
  const std::string cnfgPath =
      m_configurationFile.empty() ? GetModuleDirA() + CCnfgMng::kFileName : m_configurationFile;
  // The log is named first: the reading of the configuration logs what it finds wrong with the
  // file, and a log without a name would put those lines into a file of its own.
  if (m_dataDir.empty())
    m_dataDir = platform::WritableDataDir();
  platform::CreateDirs(m_dataDir + "log/");
  CLogFile::GetInstance().SetLogName(platform::FsPathToGbkPath(m_dataDir + "log/KETRIN").c_str());
  // As a client: the file's client section holds the program's settings (its language first).
  // A file that is there but does not read leaves the defaults (Chinese): the user is told.
  m_configurationNotice.clear();
  XmlRefusal cnfgRefusal = XmlRefusal::kNone;
  if (!cnfg::ReadConfiguration(settings, true, cnfgPath, err, &cnfgRefusal) &&
      IsFileExist(cnfgPath))
    m_configurationNotice = NoticeQuote(platform::GbkPathToWide(err));  // names the file
  platform::CreateDirs(m_dataDir + shell::kCrashDumpFolder);
  m_startFailure.clear();
  if (!OpenProfile()) {
    const bool english =
        shell::ParseLanguageArgs(args).value_or(settings.m_nLanguage) == MultiLang::kLangEn;
    m_startFailure = (english ? L"The parameter profile can neither be read nor created; the "
                                L"program cannot start.\r\n"
                              : L"参数配置文件无法读取, 也无法创建, 程序无法启动。\r\n") +
                     platform::FsPathToWide(m_dataDir + shell::kProfileFile);
    return false;
  }

  m_param = std::make_unique<CKetrinParameter>(&m_profile, &m_units,
                                               m_dataDir + CKetrinParameter::kCustomCfgFile);
  m_param->m_nVersion = 1;
  if (!args.empty()) {
    if (auto window = shell::ClassifyArguments({args.begin() + 1, args.end()}).notifyWindow)
      m_hNotifyWnd = *window;
  }
  if (auto language = shell::ParseLanguageArgs(args))
    settings.m_nLanguage = *language;
  m_param->SetLanguageType(settings.m_nLanguage);
  m_param->LoadAllParameters();
  InstallGridCommands();
  InstallTestWindowEntries();
  curveview::InstallCurveDialogEntries();
  // Units confirmed in the grid's settings reach the profile's file at once, as the curve
  // windows' do: a run that ends without closing the program keeps them.
  gridview::SettingsEntries().saveUnitScheme = [this] {
    m_units.Save();
    m_profile.Save();
  };
  if (Language() == MultiLang::kLangEn)
    LoadLanguageFile(MultiLang::kLangEn);
  const bool english = Language() == MultiLang::kLangEn;
  // What the file gave before its fault is kept (its language among it), so the box says the
  // language the program starts in rather than promising the default one.
  if (!m_configurationNotice.empty())
    m_configurationNotice =
        (english ? L"The shared configuration file could not be read whole; "
                   L"the program keeps the settings read before the fault "
                   L"and starts on the defaults for the rest (language "
                   L"English):\r\n"
                 : L"共享配置文件无法读取, 程序保留出错之前读到的设置, "
                   L"其余使用默认设置启动 (语言为中文):\r\n") +
        m_configurationNotice +
        // The loader says only that a file it could not parse did not open.
        (cnfgRefusal == XmlRefusal::kNone ? std::wstring()
                                          : L" (" + RefusalWords(cnfgRefusal, english) + L")");
  m_profileNotice.clear();
  const std::wstring profilePath = platform::FsPathToWide(m_dataDir + shell::kProfileFile);
  if (m_profileRefusal)
    m_profileNotice =
        ProfileNoticeText(english, profilePath, *m_profileRefusal, m_profile.KeptBackup());
  else if (m_profileReadOnly)
    m_profileNotice =
        (english ? L"The parameter profile is read-only: settings changed in this "
                   L"run are not kept when the program ends.\r\n"
                 : L"参数配置文件只读, 本次运行中改动的设置在程序结束时不会保存。\r\n") +
        profilePath;
  return true;
}

bool CKetrinApp::OpenProfile()
{
  const std::wstring path = platform::FsPathToWide(m_dataDir + shell::kProfileFile);
  const std::string gbkPath = platform::Utf8ToGbk(m_dataDir + shell::kProfileFile);
  CLogFile& log = CLogFile::GetInstance();
  m_profileRefusal.reset();
  m_profileReadOnly = false;
  if (m_profile.Open(path)) {
    log.WriteLog(4, 0, "%s: 打开 XML 配置文件成功: %s", kInitName, gbkPath.c_str());
    // Its settings are read, but nothing changed in this run will be kept: the user is told.
    m_profileReadOnly = NS_ZEQ::CXmlProfile::IsReadOnlyFile(m_dataDir + shell::kProfileFile);
    return true;
  }
  log.WriteLog(2, 0, "%s: 打开配置文件失败, 则试图创建: %s", kInitName, gbkPath.c_str());
  // A profile that was there but did not read is replaced by the defaults: the user is told.
  if (m_profile.LastOpenRefusal() != XmlRefusal::kMissing)
    m_profileRefusal = m_profile.LastOpenRefusal();
  if (m_profile.Load(path)) {
    log.WriteLog(4, 0, "%s: 创建 XML 配置文件成功: %s", kInitName, gbkPath.c_str());
    return true;
  }
  log.WriteLog(2, 0, "%s: 创建 XML 配置文件失败: %s", kInitName, gbkPath.c_str());
  return false;
}

StatisticsSettings CKetrinApp::StatisticsSettingsNow()
{
  StatisticsSettings s;
  if (CKetrinParameter* param = m_param.get()) {
    s.cycleType = param->m_nCycleType;
    s.cycleStart = static_cast<uint32_t>(std::max(param->m_nCycleStart, 0));
    s.cycleLength = static_cast<uint32_t>(std::max(param->m_nCycleLen, 0));
    s.capOverlay = param->GetCapOverlay();
    s.platformVoltage = param->m_dPlatVol;
    s.platformKind = param->m_nPlatformKind;
  }
  s.voltageUnit = m_units.m_nUnitV;
  return s;
}

void CKetrinApp::ExitInstance()
{
  m_units.Save();
  // A read-only profile was told at the start; a profile that could not be written is told now.
  const std::string path = m_dataDir + shell::kProfileFile;
  const bool readOnly = NS_ZEQ::CXmlProfile::IsReadOnlyFile(path);
  if (!m_profile.Close() && !readOnly)
    ShowAppMessage((Language() == MultiLang::kLangEn
                        ? L"The parameter profile could not be saved: the settings changed in this "
                          L"run are lost.\r\n"
                        : L"参数配置文件保存失败, 本次运行中改动的设置未能保存。\r\n") +
                   platform::FsPathToWide(path));
}

bool CKetrinApp::LoadLanguageFile(int language)
{
  std::string err;
  MultiLang::MultiLangMng& texts = MultiLang::MultiLangMng::Instance();
  const std::string file =
      m_languageFile.empty() ? GetModuleDirA() + shell::kLanguageFile : m_languageFile;
  const bool loaded = texts.LoadLangPack(language, file, err);
  // Without the file the language is still the one chosen: the texts the program carries in both
  // languages follow it, the texts of the file's ids stay the built-in Chinese ones.
  if (!loaded)
    texts.SetCurLangType(language);
  return loaded;
}

void CKetrinApp::SetLanguage(int language)
{
  CCnfgSettings::GetInstance().m_nLanguage = language;
  if (m_param)
    m_param->SetLanguageType(language);
}

void CKetrinApp::SetCurrentFile(const std::wstring& path)
{
  std::lock_guard<std::mutex> hold(m_currentFileLock);
  m_strCurrentFile = path;
}

std::wstring CKetrinApp::CurrentFile() const
{
  std::lock_guard<std::mutex> hold(m_currentFileLock);
  return m_strCurrentFile;
}

bool CKetrinApp::OpenStartFiles(const std::vector<std::wstring>& args)
{
  for (std::wstring* notice : {&m_configurationNotice, &m_profileNotice}) {
    if (!notice->empty())
      ShowAppMessage(*notice);
    notice->clear();
  }
  if (args.empty())
    return true;
  bool given = false;
  bool opened = false;
  std::vector<std::wstring> notOpened;
  for (const std::wstring& file : shell::ClassifyArguments({args.begin() + 1, args.end()}).files) {
    if (!shell::IsShellOpenFile(file)) {
      notOpened.push_back(file);
      continue;
    }
    given = true;
    opened = OpenDocumentFile(file) || opened;
  }
  // One box names them all.
  const std::wstring refused =
      NotOpenedAtStartText(notOpened, Language() == MultiLang::kLangEn);
  if (!refused.empty())
    ShowAppMessage(refused);
  // The files of a second start handed over while a box of this one was up keep it running.
  return opened || !given || (m_pMainFrame && m_pMainFrame->HoldsDocuments());
}

bool CKetrinApp::OpenDocumentFile(const std::wstring& requested)
{
  const bool english = Language() == MultiLang::kLangEn;
  const wchar_t* missing = english ? L"file \"%s\" unknown. \r\n at：App::OpenDocument() "
                                   : L"文件\"%s\"不存在。\r\n位置：App::OpenDocument() ";
  // Only a path that names nothing is told missing: a folder, pipe or device is refused by the
  // opening, which names what it is.
  if (!platform::PathExists(shell::FsPath(requested))) {
    ShowAppMessage(Format(missing, requested));
    return false;
  }
  if (english)
    LoadLanguageFile(MultiLang::kLangEn);
  std::wstring path = requested;
  // A download's temporary file takes its final name; a folder of that name is not moved.
  if (shell::IsTempDownloadPath(path) && platform::FileExists(shell::FsPath(path))) {
    path = DoPreAction(requested);
    if (path.empty()) {
      ShowAppMessage(Format(english ? L"file rename failed\"%s\". \r\n at：App::OpenDocument() "
                                    : L"文件重命名失败\"%s\"。\r\n位置：App::OpenDocument() ",
                            requested));
      return false;
    }
  }
  if (!platform::PathExists(shell::FsPath(path))) {
    ShowAppMessage(Format(missing, path));
    return false;
  }
  CLogFile::GetInstance().WriteLog(2, 0, "%s 打开文件: %s", "CKetrinApp::OpenDocumentFile",
                                   platform::WideToGbk(path).c_str());
  return m_pMainFrame && m_pMainFrame->OpenDocument(path);
}

std::wstring CKetrinApp::DoPreAction(const std::wstring& path, platform::FileSystem& files)
{
  const std::wstring finalPath = shell::FinalPathOfTemp(path);
  const std::string gbk = platform::WideToGbk(finalPath);
  CLogFile& log = CLogFile::GetInstance();
  log.WriteLog(2, 0, "%s 旧文件删除，xx_TempQdrFile重命名新文件: %s", kPreActionName, gbk.c_str());
  // The download is on the disk before it replaces the file: a power cut just after must not
  // leave an empty or cut file where the test's data were. rename(2) replaces the final file in
  // one step: the old file stays when the sync or the rename fails.
  int error = platform::SyncFileAt(files, shell::FsPath(path));
  if (error == 0 && std::rename(shell::FsPath(path).c_str(), shell::FsPath(finalPath).c_str()) != 0)
    error = errno;
  if (error != 0) {
    log.WriteLog(2, 0, "%s xx_TempQdrFile重命名新文件失败新文件名: %s (%s)", kPreActionName,
                 gbk.c_str(), std::strerror(error));
    // Why, in words: a folder under the name, a folder that takes no change, ...
    ShowAppMessage(Format(L"文件重命名失败\"%s\"", finalPath) + L"\r\n" +
                   reports::OutputCauseText(error, Language()));
    return std::wstring();
  }
  return finalPath;
}
