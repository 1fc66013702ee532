// The database refresh of a test window, as plain functions over the database library's client
// interface (IDovrel), the task files and the downloader, so that it runs and is tested without a
// window. CChildFrame gathers what the open document says (RefreshSource), keeps the library
// binding (CRefreshLink) and shows the outcome.
//
// Data Refresh: a file of format code 130 written by an upper computer of version 4 or more,
// unchanged on disk since it was opened and not held in shared memory, is compared with the
// length of its channel's detail data in the database; when the database holds more, a task file
// for the downloader is written and the downloader started (without waiting). The downloaded file
// comes back through the main frame's hand-over entry points.
//
// Channel switch: the neighbour of the file's channel in the channel list file "ChlNameBuf.Tmp"
// (written by another program of the test system) gets a download task for its most recent test.
//
// Safety: the client login is configuration (RefreshSettings) and its password is never logged;
// the login goes only to the configured database server: a file whose test record names another
// server (a file from elsewhere can name any host) is refused before anything connects, and the
// task file that hands the login to the downloader names only the configured server; texts from
// the database that go into a file name are cleaned and the result must stay inside the download
// folder; task files are made with mode 0600 in the per-user data folder; the downloader is
// started from an argument vector, never through a shell.
//
// Lost connections: the library reopens a lost session itself on the next call; when a refresh
// still finds the server unreachable, the binding is dropped so that the next refresh binds anew,
// and the window says so in the status bar.
//
// Threads: the functions block while the database answers (a server that stops answering keeps a
// call waiting up to the library's read time-out), so the window runs a refresh on a thread of its
// own (refresh_run.h) and may stop it through its HandOverGate until it begins to hand its task
// over. One refresh uses one CRefreshLink at a time; the downloader is a process of its own.
//
// Narrow texts are code page 936 (GBK) unless said otherwise.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "program/refresh/dovrel_owner.h"
#include "program/settings/task_file.h"
#include "records/chl_identity.h"
#include "records/qdr_head.h"
#include "records/test_info.h"

namespace refresh {

// What the library's Init must be given in the client's start.
inline constexpr char kLibraryVersion[] = "9.1.4.5.20210916.R5";
inline constexpr uint32_t kClientMode = 2;
inline constexpr uint16_t kRefreshFormatCode = 130;
inline constexpr uint16_t kFirstRefreshVersion = 4;
// The upper-computer software versions whose files may switch to another channel (and that a
// hand-over opens again).
inline constexpr uint16_t kSwitchVersionA = 12;
inline constexpr uint16_t kSwitchVersionB = 2;
inline constexpr char kChlListFile[] = "ChlNameBuf.Tmp";
inline constexpr size_t kChlListMaxBytes = 65728;
inline constexpr size_t kChlListEntryBytes = 20;
// The last data serial number of a task whose test has none yet in the database.
inline constexpr uint32_t kOpenEndDataSn = 1410065407;
// Message language ids of the message boxes.
inline constexpr uint32_t kLangIdEnglish = 1033;
inline constexpr uint32_t kLangIdChinese = 2052;

// The connection of the client login and where the refresh keeps and starts things. The defaults
// are the test system's; the password has no built-in value.
struct RefreshSettings {
  // The database server the login belongs to (host name or address, as the test records name
  // it). Empty: this machine (its host address, "localhost" or a loopback address).
  std::string server;
  std::string user = kTaskDBUser;
  std::string password;  // never logged
  std::string schema = kTaskDBName;
  uint32_t port = 3307;  // refused (nothing connects) unless 1 to 65535
  std::string downloader;  // file-system path of the downloader program
  std::string taskDir;     // file-system folder of the task files, ending in '/'
  std::string exportDir;   // GBK: the configured output folder or name pattern of downloads
};

// The channel and test to download.
struct ChlRecord {
  VYK90::ChlIdentity id;
  uint32_t testId = 0;
  uint64_t bgnTime = 0;  // microseconds since 1970
  uint64_t endTime = 0;
  uint32_t further = 0;  // passed on, not used
};

// The channel record of a file's last test record; the end time is `nowUs`.
ChlRecord ChlRecordFromTest(const VYK90::TestInfo& test, uint64_t nowUs);
// The 20-byte key the library's queries take.
VYK90::ChlTestIdS PackIdentity(const VYK90::ChlIdentity& id);

// Reads the 1,024-byte head of a test-data file; false (head zeroed) when it cannot be read.
bool ReadQdrHead(const std::wstring& path, VYK90::st_QDR_HeadInfo_9022& head);
// Format code 130, software version 4 or more, the record region as long as when the file was
// opened (`openedRegionLength`), the device section not in shared memory.
bool HeadAllowsRefresh(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t openedRegionLength);
// Format code 130 and software version 12 or 2.
bool HeadAllowsChannelSwitch(const VYK90::st_QDR_HeadInfo_9022& head);

// The channel list file: the counting entries in file order and the trailing folder text.
struct ChlList {
  std::vector<VYK90::ChlIdentity> entries;
  std::string folder;  // GBK, as written
};
// Reads the list from the file's bytes (at most kChlListMaxBytes are looked at). The count is
// limited to the entries that lie wholly within the bytes; an entry counts when its device type,
// middle-machine NUID, unit id, physical channel or auxiliary index is not zero.
ChlList ParseChlList(const uint8_t* bytes, size_t size);
// The list of a file; none when it cannot be opened.
std::optional<ChlList> ReadChlList(const std::string& path);
// The index of the neighbour (`step` -1 or +1) of the first entry with the current unit NUID and
// physical channel and auxiliary index 0; none when the channel is missing or has no neighbour.
std::optional<size_t> NeighbourIndex(const ChlList& list, const VYK90::ChlIdentity& current,
                                     int step);

// The dotted IPv4 address of the local host name; empty when the lookup fails.
std::string GetLocalHostAddress();
// The server of a test record (text at byte 264), or the local host's address when it is empty.
std::string ServerOfTest(const VYK90::TestInfo& test);
// Whether the login may go to `server` (a test record's server): the configured server (compared
// without regard to case), or, with none configured, this machine.
bool ServerAllowed(const std::string& server, const RefreshSettings& settings);
// The status-bar texts of a refresh that did not reach its server (language 1 English, else
// Chinese): the server cannot be reached at the configured port; the file names a server other
// than the configured one.
std::wstring UnreachableText(int language, const std::string& server, uint32_t port);
std::wstring RefusedServerText(int language, const std::string& server);
// Whether the port of the settings is a port (1 to 65535); the status-bar text when it is not.
bool PortAllowed(const RefreshSettings& settings);
std::wstring BadPortText(int language);

// 1033 for language 1, else 2052.
uint32_t GetLanguageIdForMessages(int language);
// " No new data, try again later!" (language 1) or its Chinese text.
std::wstring NoNewDataText(int language);

// A database text made fit to stand in a file name: separators, reserved and control characters
// become '_', and so do the dots of any run of two or more.
std::string CleanNameValue(const std::string& gbk);
// The download path (GBK) of a task: the list's output folder (or name pattern) with the keys
// replaced by the task's values and the test's texts from the database (cleaned; defaults when
// empty or when the test is not found). Folders of the result are created. None when the result
// would lie outside the folder part of the pattern before its first key.
std::optional<std::string> BuildDataFileName(const TasksS& tasks, const TaskS& task,
                                             IDovrel* library);

// The texts of the status bar when the database cannot answer a refresh (language 1 English, else
// Chinese): a refresh waits for the server; a refresh was stopped while it waited; the database
// `schema` (UTF-8, as the settings give it) holds no detail data of the file's test; it holds no
// test of the channel a switch goes to.
std::wstring WaitingText(int language, const std::string& server);
std::wstring StoppedText(int language, const std::string& server);
std::wstring NotInDatabaseText(int language, const std::string& server, const std::string& schema,
                               const ChlRecord& chl);
std::wstring NoRecentTestText(int language, const std::string& server, const std::string& schema,
                              const VYK90::ChlIdentity& chl);
// The status-bar text of a download whose file name, made from the download folder `folder`
// (GBK), would lie outside it.
std::wstring NameOutsideFolderText(int language, const std::string& folder);

// Lets the window stop a refresh that runs on another thread while it waits for the database, up
// to the moment it begins to hand its task over (before it makes a folder or the task file): a
// stopped refresh makes nothing and starts nothing; one that got that far finishes. Any thread.
class HandOverGate {
public:
  // The refresh, before it makes anything: true (it can no longer be stopped) unless stopped.
  bool Enter();
  // The window: true when the refresh is stopped before it made anything; false when it already
  // hands its task over.
  bool Stop();

private:
  std::mutex m_lock;
  bool m_stopped = false;
  bool m_entered = false;
};

// Binds one library object to one server: a new server releases the held object and makes another.
class CRefreshLink {
public:
  enum class Bind { Ready, CreateFailed, InitFailed };
  // Keeps the held object when `server` and the login of `settings` (user, password, schema,
  // port) are those it was initialised with; else makes one and initialises it in client mode,
  // so that a login changed in the settings since is used. A failed Init releases the object (a
  // later call tries again). Failures are logged under `logName`.
  Bind BindServer(const std::string& server, const RefreshSettings& settings, const char* logName);
  IDovrel* Get() const { return m_owner.Get(); }
  const std::string& Server() const { return m_login.server; }
  void Release();

private:
  struct Login {
    std::string server;
    std::string user;
    std::string password;
    std::string schema;
    uint32_t port = 0;
    bool operator==(const Login&) const = default;
  };

  CDovrelOwner m_owner;
  Login m_login;  // of the held object
};

// What UpdateChlData came to.
// NoTask: the download file name made from the folder (or name pattern) would lie outside that
// folder, or the folder names none; nothing is saved or started.
// TaskRefused: a folder or name of the task is one that the task file (code page 936) cannot
// carry unchanged, so the downloader would be sent elsewhere; nothing is saved or started.
// Stopped: the gate was stopped before the task was handed over; nothing is saved or started.
// ServerLost: a query for the task failed and the server can no longer be reached; the task would
// be made of stand-ins, so nothing is saved or started.
enum class DownloadResult {
  Started,
  NoTask,
  SaveFailed,
  DownloaderMissing,
  StartFailed,
  TaskRefused,
  Stopped,
  ServerLost
};
struct DownloadRequest {
  ChlRecord chl;
  uint32_t firstDataSn = 1;
  std::string server;
  std::string folder;  // GBK; the downloads' folder when not empty, else settings.exportDir
};
// Builds the task from the database's answers, saves the task file and starts the downloader
// with it. `taskPath` (when given) gets the task file's path once it is known. When the
// downloader is missing or cannot be started the task file is removed again (it carries the
// database password), unless a downloader of an earlier refresh still runs with it.
// `gate` (when given) is entered after the database's answers and before anything is made.
DownloadResult UpdateChlData(const DownloadRequest& request, IDovrel* library,
                             const RefreshSettings& settings, std::string* taskPath = nullptr,
                             HandOverGate* gate = nullptr);

// Starts `program` with the one argument, not waiting for it (the child is reaped by a thread of
// its own, which then removes `removeWhenDone` when that is not empty: the task file, which
// carries the database password, lives no longer than its downloader; a file that several
// running downloaders were started with goes when the last of them ends). False with a reason
// when it cannot be started; `removeWhenDone` is then removed at once, unless a running
// downloader uses it.
bool StartDetached(const std::string& program, const std::string& argument, std::string& error,
                   const std::string& removeWhenDone = {});

// What the refresh knows of the open document.
// The folder of a file as a narrow path (platform::WideToGbkPath), with its trailing separator.
std::string FolderOf(const std::wstring& path);

struct RefreshSource {
  std::wstring path;                    // path of the open file
  std::string folder;                   // narrow folder of the file (FolderOf), ending in '/'
  uint64_t openedRegionLength = 0;      // record region length in the head the reader holds
  uint32_t recordLength = 0;            // the reader's record length
  std::optional<VYK90::TestInfo> test;  // the last test record
  bool hasStepInfo = false;             // a step-information record exists
  uint32_t firstDataSn = 1;             // start sequence number of the first step
};

enum class RefreshResult {
  NotRefreshable,  // the head does not allow it: silent
  NoTestInfo,      // no test or step record: logged
  ServerRefused,   // the file names a server other than the configured one: logged, status bar
  BadPort,         // the port setting is no port (1 to 65535): logged, status bar
  BindFailed,      // the library could not be made or initialised: logged, status bar
  Unreachable,     // the readers failed on a lost server: the binding is dropped, status bar
  LengthUnknown,   // neither length query answered (no such test): status bar
  NoNewData,       // the database holds no more than the file: the message box
  Downloading,     // the task went to the downloader
  DownloadFailed,  // the task could not be handed over (UpdateChlData's result says why)
  Stopped,         // stopped through the gate before anything was handed over: status bar
};
struct RefreshOutcome {
  RefreshResult result = RefreshResult::NotRefreshable;
  DownloadResult download = DownloadResult::NoTask;
  std::string taskPath;
  std::string folder;  // the download folder or name pattern (GBK), once the task is asked for
  std::string server;  // the server the file's test record names
  ChlRecord chl;       // the file's channel and test (from ServerRefused on)
};
RefreshOutcome DataRefresh(const RefreshSource& source, CRefreshLink& link,
                           const RefreshSettings& settings, HandOverGate* gate = nullptr);

enum class SwitchResult {
  Nothing,        // no list, too short, no neighbour: nothing happens
  NoRecentTest,   // the database holds no test of the neighbour: status bar, the frame stays
  ServerRefused,  // the file names a server other than the configured one
  BadPort,        // the port setting is no port (1 to 65535)
  Unreachable,    // the library could not be bound, or its reader failed on a lost server
  CloseFrame,     // the open file does not allow the switch: the frame closes
  Downloading,    // the neighbour's task went to the downloader: the frame closes
  DownloadFailed,  // the neighbour's task could not be handed over
  Stopped          // stopped through the gate before anything was handed over
};
struct SwitchOutcome {
  SwitchResult result = SwitchResult::Nothing;
  DownloadResult download = DownloadResult::NoTask;
  std::string taskPath;
  std::string folder;  // as in RefreshOutcome
  std::string server;
  VYK90::ChlIdentity target;  // the neighbour (NoRecentTest and later)
};
// `listPath`: the channel list file; `source` as for DataRefresh.
SwitchOutcome ChangeChannel(int step, const std::string& listPath, const RefreshSource& source,
                            CRefreshLink& link, const RefreshSettings& settings,
                            HandOverGate* gate = nullptr);

}  // namespace refresh
