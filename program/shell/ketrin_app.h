// CKetrinApp: the one application object. It starts the program in a fixed order (configuration,
// folders and log, parameter profile, command-line values, viewer parameters, language), opens
// test-data files through the main frame, turns finished downloads into their final files, and
// carries the few process-wide values that the frames and the documents share.
//
// The parameter profile, the layout file, log/ and CrashDump/ live in the program's data folder
// (platform::WritableDataDir(), or the folder a test sets before InitInstance). The object is made
// on first use and never destroyed (ExitInstance writes the profile). User-interface thread only,
// except for the current file, which a document's opening worker records too (under its lock).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/file_io.h"
#include "program/data/step_index.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/xml_profile.h"

class CKetrinDoc;

// What the application asks of its main window (CMainFrame), so that the application itself
// knows no window system.
class IShellFrame {
public:
  virtual ~IShellFrame() = default;
  // A message box owned by the main window (the caption empty: the program's own).
  virtual void ShowMessage(const std::wstring& text, const std::wstring& caption) = 0;
  // Any thread: the text in a message box on the user-interface thread.
  virtual void PostMessageText(const std::wstring& text) = 0;
  // Opens the file in a test window or activates the one that shows it.
  virtual bool OpenDocument(const std::wstring& path) = 0;
  // Whether a test window is open, a file opens, or a hand-over (a second start's files) waits
  // to be handled.
  virtual bool HoldsDocuments() const = 0;
};

namespace shell {

inline constexpr const char* kProfileFile = "ketrin_param.r5.xml";
inline constexpr const char* kLanguageFile = "VYKLang.xml";
inline constexpr const char* kCrashDumpFolder = "CrashDump/";
inline constexpr const wchar_t* kTempSuffix = L"_TempQdrFile.qdr";

// A start-up file argument is opened only when its last four characters are exactly ".qdr".
bool IsShellOpenFile(const std::wstring& path);
// "hwnd=<digits>" (double quotes around it stripped) gives the number; anything else none.
std::optional<uintptr_t> ParseNotifyWindowArg(std::wstring arg);
// Whether an item has the form of a caller-window argument: "hwnd=" after any double quotes,
// with or without a number.
bool IsNotifyWindowItem(const std::wstring& item);
// The language that "-Lang X" in args (the program first) asks for: 0 when X is "0", else 1;
// none without "-Lang" or when it is the last argument. Only looked at with three or more args.
std::optional<int> ParseLanguageArgs(const std::vector<std::wstring>& args);
// The arguments of a start or of a hand-over (the program not among them), each known by its own
// form wherever it stands: "hwnd=..." (quotes around it stripped) names the caller's window (one
// without a number names none), "-Lang" and the argument after it choose the language (see
// ParseLanguageArgs), every other argument is a file, in the order given.
struct ArgumentItems {
  std::vector<std::wstring> files;
  // Every item but "-Lang" with the value after it (a "-Lang" without one stays), in order.
  std::vector<std::wstring> withoutLanguage;
  std::optional<uintptr_t> notifyWindow;  // the last caller-window argument with a number
  std::optional<int> language;            // the first "-Lang" that has a value after it
};
ArgumentItems ClassifyArguments(const std::vector<std::wstring>& items);
// The items with every file item (as ClassifyArguments knows them) made absolute against the
// folder `workingDir` (file-system bytes) and cleared of "." and ".." parts; the other items
// unchanged and in place. A second start hands its files over so, since the running program
// works in a folder of its own.
std::vector<std::wstring> WithAbsoluteFiles(const std::vector<std::wstring>& items,
                                            const std::string& workingDir);
// A downloader's temporary file: "_TempQdrFile.qdr" found after the first character.
bool IsTempDownloadPath(const std::wstring& path);
// The final path: every "_TempQdrFile.qdr" replaced by ".qdr".
std::wstring FinalPathOfTemp(const std::wstring& path);
// The file-system bytes of a wide path (the inverse of platform::FsPathToWide).
std::string FsPath(const std::wstring& path);

}  // namespace shell

class CKetrinApp {
public:
  static CKetrinApp& Instance();

  // Where the program keeps its files; set before InitInstance (tests), else WritableDataDir.
  void SetDataDir(const std::string& dir) { m_dataDir = dir; }
  const std::string& DataDir() const { return m_dataDir; }

  // Start-up up to the main frame: args are the file arguments with the program first. False
  // when the parameter profile can neither be opened nor created.
  bool InitInstance(const std::vector<std::wstring>& args);
  // Writes the profile; called once when the program ends.
  void ExitInstance();

  // Loads the language file of the program folder as `language`; false when it is missing or
  // does not hold the language. Either way `language` is the current one afterwards: without the
  // file, the texts of its ids stay the built-in Chinese ones, while the texts the program carries
  // in both languages (step types, column titles, the windows' own) follow the language.
  bool LoadLanguageFile(int language);
  // Tests: the language file read instead of the one in the program folder.
  void SetLanguageFile(const std::string& path) { m_languageFile = path; }
  // Tests: the shared configuration file read at start-up instead of the one in the program
  // folder.
  void SetConfigurationFile(const std::string& path) { m_configurationFile = path; }
  int Language() const { return m_param ? m_param->m_nLanguageType : 0; }
  // Sets the viewer parameters' language (written into the profile).
  void SetLanguage(int language);

  // Opens every start-up file argument (args: the program first) whose name ends in ".qdr", each
  // in a test window of its own. False when such files were given and none of them opens: the
  // program then ends before its window is shown.
  bool OpenStartFiles(const std::vector<std::wstring>& args);
  // Opening a file: the checks and download hand-over of the application, then the main frame.
  // Returns false when nothing was (or is being) opened.
  bool OpenDocumentFile(const std::wstring& path);
  // A downloaded temporary file becomes the final file (synced through `files`, then rename(2)
  // over it); the final path, or empty when that failed (after its message box).
  std::wstring DoPreAction(const std::wstring& path,
                           platform::FileSystem& files = platform::PosixFiles());

  CKetrinParameter* Parameters() { return m_param.get(); }
  NS_ZEQ::CXmlProfile& Profile() { return m_profile; }
  // What the user is told once the main window stands, when the start found the parameter
  // profile unreadable and began a new one on the defaults (the file, the cause, where the old one
  // was kept), or read one that no one may write (nothing changed is kept); empty otherwise.
  // OpenStartFiles shows it.
  const std::wstring& ProfileNotice() const { return m_profileNotice; }
  // The same for a shared configuration file that is there but does not read (its path and
  // cause); shown before the profile's.
  const std::wstring& ConfigurationNotice() const { return m_configurationNotice; }
  // Why InitInstance refused to start (a profile that can neither be read nor created), for the
  // message box the process entry shows; empty after a start.
  const std::wstring& StartFailure() const { return m_startFailure; }
  CUnitScheme& Units() { return m_units; }
  // The settings a step and cycle index is built with now (viewer parameters and unit scheme).
  // UI thread: a document takes its snapshot before its opening worker starts.
  StatisticsSettings StatisticsSettingsNow();

  // The current test-data path: the file a document's opening just opened, or the file of the
  // test window made active last. Any thread.
  void SetCurrentFile(const std::wstring& path);
  std::wstring CurrentFile() const;

  IShellFrame* m_pMainFrame = nullptr;  // not owned
  std::wstring m_strPendingFile;
  int m_nActiveChildKind = 0;
  int m_nChildWndCount = 0;
  // Set while the comparison's curve window lives: a closing document then keeps its view layout
  // unwritten.
  bool m_bContrastWndExists = false;
  uintptr_t m_hNotifyWnd = 0;

private:
  CKetrinApp() = default;
  bool OpenProfile();

  std::string m_dataDir;
  std::string m_languageFile;  // empty: the one in the program folder
  std::string m_configurationFile;  // empty: the one in the program folder
  NS_ZEQ::CXmlProfile m_profile;
  CUnitScheme m_units{&m_profile};
  std::unique_ptr<CKetrinParameter> m_param;
  mutable std::mutex m_currentFileLock;
  std::wstring m_strCurrentFile;  // guarded by m_currentFileLock
  std::optional<XmlRefusal> m_profileRefusal;  // a profile found but not read at the start
  bool m_profileReadOnly = false;              // a profile read that no one may write
  std::wstring m_profileNotice;
  std::wstring m_configurationNotice;  // a shared configuration file there but not read
  std::wstring m_startFailure;
};
