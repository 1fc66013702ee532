/*
 * Brings newer test data to the user by handing a task file to a separate downloader program.
 * DataRefresh and ChangeChannel check the open file's head, its test record, the server and the
 * port before they bind the library through CRefreshLink; then they ask what there is to fetch and
 * pass a DownloadRequest to UpdateChlData. That function gathers the task from several queries,
 * passes the HandOverGate once, writes the XML and starts the downloader. A detached thread waits
 * for the downloader to end, and FilesInUse decides whether the task file may then be removed.
 */
#include "program/refresh/data_refresh.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <tinyxml.h>

#include "common/conversions.h"
#include "common/file_utils.h"
#include "dblib/support/byte_block.h"
#include "language/type_names.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "records/barcode.h"
#include "records/chl_info.h"

extern char** environ;

namespace refresh {

namespace {

constexpr int kLogError = 2;
constexpr int kLogTrace = 4;
constexpr int kLogCode = 656;
constexpr uint32_t kAnswerBytes = 65536;
constexpr uint32_t kStepBytes = VYK90::ByteBlock::kMaxSize;
constexpr uint64_t kSharedMemoryPos = ~uint64_t{0};
constexpr uint16_t kBarcodeKind = 0;
constexpr uint16_t kTrayBarcodeKind = 1002;
constexpr int32_t kDownloadExportType = 4;
constexpr char kTaskUser[] = "admin";
constexpr char kDefaultName[] = "%Chl%_%TestId%[%UnitNuid%].qdr";
constexpr const char* kUpdateName = "CChildFrame::UpdateChlData";
constexpr const char* kRefreshName = "CChildFrame::OnDataRefresh";
constexpr const char* kSwitchName = "CChildFrame::ChangeChlForReFresh";

CLogFile& Log()
{
  return CLogFile::GetInstance();
}

std::string Field(const char* field, size_t width)
{
  return FixedFieldToStr(field, static_cast<uint32_t>(width));
}

// Swaps the byte order, so that 0x01020304 prints as 04030201 in the %MidNuid% and %UnitNuid%
// parts of a file name.
uint32_t Reversed(uint32_t v)
{
  return __builtin_bswap32(v);
}

bool IsSeparator(char c)
{
  return c == '/' || c == '\\';
}

// A path of either separator with '/' only, made lexically normal.
std::filesystem::path Normal(const std::string& gbk)
{
  return std::filesystem::path(NativePath(gbk)).lexically_normal();
}

// Compares component by component, not as text: /data/ab shares the prefix /data/a but is not
// inside it. Both paths must come from Normal, since a remaining .. would be taken as an ordinary
// component. Links are not resolved.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& root)
{
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty())
      continue;  // the trailing separator of a folder
    if (p == path.end() || *p != *r)
      return false;
  }
  return true;
}

// The search goes on behind the inserted value, so a value that contains its own key is left alone
// and the loop ends.
void ReplaceAll(std::string& text, const std::string& key, const std::string& value)
{
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
}

std::string OrDefault(const std::string& text, const char* fallback)
{
  return text.empty() ? std::string(fallback) : text;
}

// Each member starts with a default text that stays when there is no library, a query fails or the
// field is empty, so a key in a file name is never replaced by nothing.
struct TestTexts {
  std::string user = "User", stepName = "StepName", batch = "Batch", barcode = "Barcode",
              tray = "TaryBarcode", testName = "TestName", model = "Model", date = "Date",
              time = "Time";
};

// The texts of a barcode answer: the entries of kind 0 and 1002, else the answer's two texts.
void TakeBarcodes(const uint8_t* bytes, uint32_t length, TestTexts& texts)
{
  VYK90::ChlBarcodeS block;
  std::string message;
  if (length == 0 || block.Unpack(bytes, length, message) == 0)
    return;
  constexpr size_t kText = VYK90::ChlBarcodeItem::kBarcodeSize;
  // Block holds two texts of kText bytes one behind the other. They are read first as a fallback;
  // an entry in Items of the matching kind then replaces them, even with an empty text, which
  // OrDefault turns into the default.
  std::string code = FixedFieldToStr(reinterpret_cast<const char*>(block.Block), kText);
  std::string tray = FixedFieldToStr(reinterpret_cast<const char*>(block.Block + kText), kText);
  for (const VYK90::ChlBarcodeItem& item : block.Items) {
    if (item.Number == kBarcodeKind)
      code = Field(item.Barcode, kText);
    else if (item.Number == kTrayBarcodeKind)
      tray = Field(item.Barcode, kText);
  }
  texts.barcode = OrDefault(code, "Barcode");
  texts.tray = OrDefault(tray, "TaryBarcode");
}

// `failed` is set when a query of the library failed (a test not found is no failure).
TestTexts AskTestTexts(const TaskS& task, IDovrel* library, bool* failed = nullptr)
{
  TestTexts texts;
  if (library == nullptr)
    return texts;
  VYK90::ChlIdentity id;
  id.DevType = task.DevType;
  id.MidDevID = task.MidDevID;
  id.MidNuid = task.MidNuid;
  id.UnitNuid = task.UnitNuid;
  id.UnitID = task.UnitID;
  id.PhyChlID = task.PhyChlID;
  id.ChlIDRow = task.ChlIDRow;
  id.ChlIDCol = task.ChlIDCol;
  id.ChlIDAuxChlIndex = task.ChlIDAuxChlIndex;
  const VYK90::ChlTestIdS key = PackIdentity(id);
  const auto testId = static_cast<uint32_t>(task.TestID);
  bool found = false;
  VYK90::TestInfo test;
  std::vector<uint8_t> steps(kStepBytes);
  VYK90::ByteBlock block;
  block.Attach(steps.data(), kStepBytes);
  const bool asked = library->GetTest_TestInfo(key, testId, task.BgnTestTime, found, test, block);
  if (!asked && failed)
    *failed = true;
  if (asked && found) {
    texts.user = OrDefault(Field(test.creator, sizeof test.creator), "User");
    texts.stepName = OrDefault(Field(test.filename, sizeof test.filename), "StepName");
    texts.batch = OrDefault(Field(test.batch, sizeof test.batch), "Batch");
    texts.testName = OrDefault(Field(test.stepname, sizeof test.stepname), "TestName");
    texts.model = OrDefault(Field(test.battery_model, sizeof test.battery_model), "Model");
    // bgn_time counts microseconds: 1700000000000000 becomes 1700000000 seconds. The texts use
    // local time, and a zero start keeps Date and Time at their defaults.
    const time_t seconds = static_cast<time_t>(test.bgn_time / 1000000u);
    struct tm local {};
    if (test.bgn_time != 0 && localtime_r(&seconds, &local)) {
      texts.date = FormatStr("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
      texts.time = FormatStr("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
  }
  std::vector<uint8_t> answer(kAnswerBytes);
  uint32_t length = 0;
  if (library->GetTest_Barcode(key, testId, task.BgnTestTime, answer.data(), kAnswerBytes, length))
    TakeBarcodes(answer.data(), std::min(length, kAnswerBytes), texts);
  else if (failed)
    *failed = true;
  return texts;
}

// The folder of a pattern that its keys may not leave: the part before the first key, up to its
// last separator.
std::string PatternRoot(const std::string& pattern)
{
  // The pattern /data/run%TestId%.qdr gives /data/, because run is part of a name. A pattern
  // without keys gives its own folder, and one with no separator before its first key gives an
  // empty text, which DataFileNameOf refuses.
  const size_t key = pattern.find('%');
  const std::string fixed = key == std::string::npos ? pattern : pattern.substr(0, key);
  const size_t sep = fixed.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : fixed.substr(0, sep + 1);
}

std::vector<uint8_t> AuxIndexes(const VYK90::ChlTestIdS& key, const ChlRecord& chl,
                                IDovrel* library, bool& failed)
{
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> answer(kAnswerBytes);
  uint32_t length = 0;
  const std::string chlText = key.ToStr();
  if (!library->GetTest_ChlInfo(key, chl.testId, chl.bgnTime, answer.data(), kAnswerBytes,
                                length)) {
    Log().WriteLog(kLogError, kLogCode, "%s: 从数据库取此通道信息失败: %s", kUpdateName,
                   chlText.c_str());
    failed = true;
    return indexes;
  }
  std::vector<VYK90::ChlInfoS> list;
  std::string message;
  const uint32_t used =
      VYK90::UnpackChlInfoList(list, answer.data(), std::min(length, kAnswerBytes), message);
  // An incomplete unpack is logged but does not end the task: whatever entries the list holds are
  // used, and failed stays as it was.
  if (used == 0 || used != length)
    Log().WriteLog(kLogError, kLogCode, "%s: 从数据库取此通道信息解包失败: %s, %s", kUpdateName,
                   chlText.c_str(), message.c_str());
  for (const VYK90::ChlInfoS& entry : list) {
    // Index 0 marks the test's own channel, as ChlRecordFromTest sets it, and so is no auxiliary
    // one; types 0 and 1 are left out as well.
    if (entry.chl_type != 0 && entry.chl_type != 1 && entry.ChlIDAuxChlIndex != 0)
      indexes.push_back(entry.ChlIDAuxChlIndex);
  }
  return indexes;
}

// Turns the request and the database's answers into the serial range to fetch. With firstDataSn
// 501 and lastDataSn 800 it is 501 to 800 and SubDlwnType 1; with both 0 it is 1 to kOpenEndDataSn
// and SubDlwnType 0. Serial numbers thus start at 1, and 0 means not known. An end time of 0
// becomes the present moment.
TaskS MakeTask(const DownloadRequest& request, uint32_t lastDataSn, uint64_t dbEndTime)
{
  const VYK90::ChlIdentity& id = request.chl.id;
  TaskS task;
  task.ExportType = kDownloadExportType;
  task.OpenQdr = 1;
  task.DevType = id.DevType;
  task.MidDevID = id.MidDevID;
  task.MidNuid = id.MidNuid;
  task.UnitNuid = id.UnitNuid;
  task.UnitID = id.UnitID;
  task.PhyChlID = id.PhyChlID;
  task.ChlIDRow = id.ChlIDRow;
  task.ChlIDCol = id.ChlIDCol;
  task.ChlIDAuxChlIndex = id.ChlIDAuxChlIndex;
  task.TestID = static_cast<int32_t>(request.chl.testId);
  task.BgnTestTime = request.chl.bgnTime;
  task.EndTestTime = dbEndTime != 0 ? dbEndTime : GetNowUs();
  task.SubBgnDataSN = request.firstDataSn == 0 ? 1 : request.firstDataSn;
  task.SubDlwnType = task.SubBgnDataSN > 1 ? 1 : 0;
  task.SubEndDataSN = lastDataSn == 0 ? kOpenEndDataSn : lastDataSn;
  return task;
}

// The folder (or file-name pattern) the download goes to.
std::string DownloadFolderOf(const DownloadRequest& request, const RefreshSettings& settings)
{
  return request.folder.empty() ? settings.exportDir : request.folder;
}

TasksS MakeTasks(const DownloadRequest& request, const RefreshSettings& settings)
{
  TasksS tasks;
  tasks.Time = GetLocalTimeStr();
  if (const std::string folder = DownloadFolderOf(request, settings); !folder.empty())
    tasks.Dir = folder;
  tasks.User = kTaskUser;
  tasks.DBUser = settings.user;
  tasks.DBPassWord = settings.password;
  tasks.DBName = settings.schema;
  tasks.DBServerAddr = request.server;
  tasks.DBPort = UIntToStr(settings.port);
  tasks.CmdFrProc = 1;
  return tasks;
}

// Needs at least one task, as front() on an empty list is undefined; UpdateChlData returns before
// that case. MidNuid 77, unit 3, channel 5 and test 12 give a name ending in -77-3-5_12.xml. It
// has no time in it, so a repeated refresh of a test writes the same file again.
std::string TaskFileName(const TasksS& tasks)
{
  const TaskS& first = tasks.TaskList.front();
  if (tasks.TaskList.size() > 1)
    return DevTypeToStr(first.DevType) + "_" + GetLocalTimeStamp() + "_More.xml";
  return FormatStr("%s-%u-%d-%d", DevTypeToStr(first.DevType).c_str(), first.MidNuid,
                   first.UnitID, first.PhyChlID) +
         "_" + IntToStr(first.TestID) + ".xml";
}

bool IsExecutable(const std::string& path)
{
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The channel record of the file's test and the library bound to its server; false (logged)
// when the file has no test or step record.
bool TakeTest(const RefreshSource& source, const char* logName)
{
  if (source.test && source.hasStepInfo)
    return true;
  Log().WriteLog(kLogError, kLogCode, "%s QDR文件%s中辅助信息为空，无法获取测试信息进行数据刷新",
                 logName, platform::WideToGbk(source.path).c_str());
  return false;
}

// The server of the file's test when the login may go there; false (logged) otherwise.
bool TakeServer(const RefreshSource& source, const RefreshSettings& settings, const char* logName,
                std::string& server)
{
  server = ServerOfTest(*source.test);
  if (ServerAllowed(server, settings))
    return true;
  Log().WriteLog(kLogError, kLogCode, "%s: 文件指定的数据库服务器 %s 不是设置的服务器, 不连接",
                 logName, server.c_str());
  return false;
}

// Whether the login may go to the configured port; false (logged) otherwise. The library keeps
// only the low 16 bits of a port, so a larger one would reach another port than the task file,
// which names the setting, gives the downloader.
bool TakePort(const RefreshSettings& settings, const char* logName)
{
  if (PortAllowed(settings))
    return true;
  Log().WriteLog(kLogError, kLogCode, "%s: 数据库端口设置 %u 无效 (应为 1 到 65535), 不连接",
                 logName, static_cast<unsigned>(settings.port));
  return false;
}

// After a reader failed: a library that lost its server is let go, so that the next refresh binds
// anew (the library itself reopens a lost session on its next call, which failed here too).
bool ServerLost(CRefreshLink& link)
{
  // Needs a library in the link. After a true answer that library is gone, and link.Get() must not
  // be used before the next BindServer.
  if (link.Get()->IsDBConnected())
    return false;
  link.Release();
  return true;
}

bool IsLoopback(const std::string& host)
{
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1";
}

bool SameHost(const std::string& a, const std::string& b)
{
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has. The casts matter too: std::tolower is undefined for most negative values. A host
  // name and its address count as different hosts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ChlRecord ChlRecordFromTest(const VYK90::TestInfo& test, uint64_t nowUs)
{
  ChlRecord chl;
  chl.id.MidDevID = static_cast<uint16_t>(test.mid_dev_id);
  chl.id.MidNuid = test.mid_nuid;
  chl.id.UnitNuid = test.unit_nuid;
  chl.id.DevType = test.mid_type;
  chl.id.UnitID = test.unit_id;
  chl.id.PhyChlID = test.chl_phyid;
  chl.id.ChlIDRow = test.chl_idrow;
  chl.id.ChlIDCol = test.chl_idcol;
  chl.id.ChlIDAuxChlIndex = 0;
  chl.testId = test.test_id;
  chl.bgnTime = test.bgn_time;
  chl.further = test.test_datasn;
  chl.endTime = nowUs;
  return chl;
}

VYK90::ChlTestIdS PackIdentity(const VYK90::ChlIdentity& id)
{
  VYK90::ChlTestIdS key;
  // The packed bytes are written straight over key, so ChlTestIdS must keep exactly the layout
  // that ToPacked writes.
  id.ToPacked(reinterpret_cast<uint8_t*>(&key));
  return key;
}

bool ReadQdrHead(const std::wstring& path, VYK90::st_QDR_HeadInfo_9022& head)
{
  // The head is copied from the file byte for byte, so the struct's size is part of the file
  // format; a change in size stops the build.
  static_assert(sizeof(VYK90::st_QDR_HeadInfo_9022) == 1024);
  // The path's units U+DC80..U+DCFF go back to the bytes they stand for (see FsPathToWide).
  std::memset(static_cast<void*>(&head), 0, sizeof head);
  // A regular file only: a pipe at the path would block the refresh for ever.
  const std::unique_ptr<platform::File> file =
      platform::PosixFiles().Open(platform::WideToUtf8(path), platform::OpenMode::kRead);
  // Read beside head, so that a short or failed read leaves the zeros there. ChangeChannel relies
  // on this: it ignores the return value and tests the head.
  char bytes[sizeof head];
  if (!file || !file->ReadExactAt(0, bytes, sizeof bytes))
    return false;
  std::memcpy(static_cast<void*>(&head), bytes, sizeof head);
  return true;
}

bool HeadAllowsRefresh(const VYK90::st_QDR_HeadInfo_9022& head, uint64_t openedRegionLength)
{
  // The head is read anew from disk: a record region whose length differs from the one seen at
  // opening refuses the refresh, as does a device region at the all-ones position. The version is
  // a lower bound here.
  return head.QdrVer == kRefreshFormatCode && head.VerSWJ >= kFirstRefreshVersion &&
         head.RecordDataSeg.Len == openedRegionLength && head.DevInfoSeg.Pos != kSharedMemoryPos;
}

bool HeadAllowsChannelSwitch(const VYK90::st_QDR_HeadInfo_9022& head)
{
  return head.QdrVer == kRefreshFormatCode &&
         (head.VerSWJ == kSwitchVersionA || head.VerSWJ == kSwitchVersionB);
}

// Layout: a 4-byte count in the machine's byte order, that many packed entries, then the folder
// text. The count is checked against the size: with count 10 and room for 3 entries, whole is 3
// and no folder is read. Fewer than 4 bytes give an empty list.
ChlList ParseChlList(const uint8_t* bytes, size_t size)
{
  ChlList list;
  size = std::min(size, kChlListMaxBytes);
  if (size < 4)
    return list;
  uint32_t count = 0;
  std::memcpy(&count, bytes, 4);
  const size_t room = (size - 4) / kChlListEntryBytes;
  const size_t whole = std::min<size_t>(count, room);
  for (size_t i = 0; i < whole; ++i) {
    VYK90::ChlIdentity id;
    id.FromPacked(bytes + 4 + i * kChlListEntryBytes);
    if (id.DevType || id.MidNuid || id.UnitID || id.PhyChlID || id.ChlIDAuxChlIndex)
      list.entries.push_back(id);
  }
  // Reckoned from the entries in the file, whole, and not from the entries kept: those with all
  // tested fields zero were dropped above and would shift the text.
  const size_t text = 4 + whole * kChlListEntryBytes;
  if (count <= room && text < size) {
    const char* start = reinterpret_cast<const char*>(bytes + text);
    // strnlen ends at a zero byte or at the end of the data, so the text may lack its terminator.
    list.folder.assign(start, strnlen(start, size - text));
  }
  return list;
}

std::optional<ChlList> ReadChlList(const std::string& path)
{
  const std::unique_ptr<platform::File> file =
      platform::PosixFiles().Open(path, platform::OpenMode::kRead);
  if (!file)
    return std::nullopt;
  std::vector<uint8_t> bytes(kChlListMaxBytes);
  size_t got = 0;
  if (!file->ReadAt(0, bytes.data(), bytes.size(), got))
    return std::nullopt;
  return ParseChlList(bytes.data(), got);
}

std::optional<size_t> NeighbourIndex(const ChlList& list, const VYK90::ChlIdentity& current,
                                     int step)
{
  // The first entry with the current unit and channel decides, auxiliary ones being passed over.
  // Only the sign of step counts, with 0 going back, and the ends do not wrap: in a list of 3,
  // from index 2 a step of 1 finds nothing and a step of -1 gives 1.
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const VYK90::ChlIdentity& e = list.entries[i];
    if (e.UnitNuid != current.UnitNuid || e.PhyChlID != current.PhyChlID || e.ChlIDAuxChlIndex)
      continue;
    if (step > 0)
      return i + 1 < list.entries.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    return i > 0 ? std::optional<size_t>(i - 1) : std::nullopt;
  }
  return std::nullopt;
}

std::string GetLocalHostAddress()
{
  char host[256] = {};
  // One byte less than the buffer is offered, so the zero-filled last byte ends a name that
  // gethostname cut without a terminator.
  if (::gethostname(host, sizeof host - 1) != 0)
    return std::string();
  addrinfo hints{};
  // Limits the answers to IPv4, which the cast to sockaddr_in below depends on. The first address
  // found is taken.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
    return std::string();
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  return ok ? std::string(text) : std::string();
}

std::string ServerOfTest(const VYK90::TestInfo& test)
{
  const std::string server = Field(test.server_addr, sizeof test.server_addr);
  // A test without a server name is taken as one of this machine; the result is still empty when
  // that address cannot be found, and ServerAllowed then refuses.
  return server.empty() ? GetLocalHostAddress() : server;
}

// The server comes from the opened file but the login from the settings, so without this test a
// file could direct the login to a host of its own choice. A configured server is the single one
// allowed; with none, it must be this machine.
bool ServerAllowed(const std::string& server, const RefreshSettings& settings)
{
  if (server.empty())
    return false;
  if (!settings.server.empty())
    return SameHost(server, settings.server);
  return IsLoopback(server) || server == GetLocalHostAddress();
}

// This and the other message texts take language 1 as English and any other value as Chinese.
// Server and folder names arrive in GBK while a schema is UTF-8, so each needs its own conversion
// before it joins a wide text.
std::wstring UnreachableText(int language, const std::string& server, uint32_t port)
{
  const std::wstring host = platform::GbkToWide(server), at = std::to_wstring(port);
  return language == 1 ? L"Data Refresh: the database server " + host +
                             L" cannot be reached at port " + at + L"."
                       : L"数据刷新: 无法连接数据库服务器 " + host + L" (端口 " + at + L")";
}

std::wstring RefusedServerText(int language, const std::string& server)
{
  const std::wstring host = platform::GbkToWide(server);
  return language == 1 ? L"Data Refresh: the file names the database server " + host +
                             L", which is not the configured server; nothing was sent to it."
                       : L"数据刷新: 文件指定的数据库服务器 " + host + L" 不是设置的服务器, 未连接";
}

bool PortAllowed(const RefreshSettings& settings)
{
  return settings.port >= 1 && settings.port <= 65535;
}

std::wstring BadPortText(int language)
{
  return language == 1 ? L"Data Refresh: the setting DBPort of the group DataRefresh is no port "
                         L"from 1 to 65535; nothing was sent to the database server."
                       : L"数据刷新: 设置 DataRefresh/DBPort 不是 1 到 65535 的端口, 未连接数据库服务器";
}

std::wstring WaitingText(int language, const std::string& server)
{
  const std::wstring host = platform::GbkToWide(server);
  return language == 1 ? L"Data Refresh: waiting for the database server " + host + L"..."
                       : L"数据刷新: 正在等待数据库服务器 " + host + L" 的回答...";
}

std::wstring StoppedText(int language, const std::string& server)
{
  const std::wstring host = platform::GbkToWide(server);
  return language == 1 ? L"Data Refresh stopped: the database server " + host +
                             L" had not answered; nothing was downloaded."
                       : L"数据刷新已停止: 数据库服务器 " + host + L" 未回答, 未下载任何数据";
}

std::wstring NotInDatabaseText(int language, const std::string& server, const std::string& schema,
                               const ChlRecord& chl)
{
  const std::wstring host = platform::GbkToWide(server), db = platform::Utf8ToWide(schema);
  const std::wstring unit = std::to_wstring(chl.id.UnitID), phy = std::to_wstring(chl.id.PhyChlID),
                     test = std::to_wstring(chl.testId);
  return language == 1 ? L"Data Refresh: the database " + db + L" on " + host +
                             L" holds no detail data of test " + test + L" of unit " + unit +
                             L", channel " + phy + L"; nothing was downloaded."
                       : L"数据刷新: 数据库服务器 " + host + L" 的数据库 " + db + L" 中没有单元 " +
                             unit + L" 通道 " + phy + L" 测试 " + test + L" 的明细数据, 未下载";
}

std::wstring NameOutsideFolderText(int language, const std::string& folder)
{
  const std::wstring dir = platform::GbkToWide(folder);
  return language == 1 ? L"Data Refresh: the download folder " + dir +
                             L" gives a file name outside that folder; nothing was downloaded."
                       : L"数据刷新: 下载文件夹 " + dir + L" 生成的文件名不在该文件夹之内, 未下载";
}

std::wstring NoRecentTestText(int language, const std::string& server, const std::string& schema,
                              const VYK90::ChlIdentity& chl)
{
  const std::wstring host = platform::GbkToWide(server), db = platform::Utf8ToWide(schema);
  const std::wstring unit = std::to_wstring(chl.UnitID), phy = std::to_wstring(chl.PhyChlID);
  return language == 1 ? L"The database " + db + L" on " + host + L" holds no test of unit " +
                             unit + L", channel " + phy + L"; nothing was downloaded."
                       : L"数据库服务器 " + host + L" 的数据库 " + db + L" 中没有单元 " + unit +
                             L" 通道 " + phy + L" 的测试, 未下载";
}

// Enter and Stop share one lock, and the first to come wins. If Enter is first, Stop answers false
// and the hand-over runs to its end; if Stop is first, Enter answers false and UpdateChlData
// returns Stopped. Neither undoes the other, and repeating the winning call gives true again.
bool HandOverGate::Enter()
{
  const std::lock_guard<std::mutex> hold(m_lock);
  m_entered = !m_stopped;
  return m_entered;
}

bool HandOverGate::Stop()
{
  const std::lock_guard<std::mutex> hold(m_lock);
  if (m_entered)
    return false;
  m_stopped = true;
  return true;
}

uint32_t GetLanguageIdForMessages(int language)
{
  return language == 1 ? kLangIdEnglish : kLangIdChinese;
}

std::wstring NoNewDataText(int language)
{
  return language == 1 ? L" No new data, try again later!" : L"已无新数据，请稍后重试!";
}

std::string CleanNameValue(const std::string& gbk)
{
  // Worked on as wide characters, because the second byte of a GBK character can equal a backslash
  // or a bar, and a bytewise pass would break such characters.
  std::wstring text = platform::GbkToWide(gbk);
  for (wchar_t& c : text) {
    if (c < 0x20 || c == 0x7F || c == 0xFFFD || std::wcschr(L"/\\:*?\"<>|", c) != nullptr)
      c = L'_';
  }
  // Runs of two or more dots become underscores while single dots stay: a..b.c gives a__b.c. A
  // value can thus not act as the folder .. in a pattern such as /data/%User%/%TestId%.qdr.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'.' || text[i + 1] != L'.')
      continue;
    size_t end = i;
    while (end < text.size() && text[end] == L'.')
      text[end++] = L'_';
    // The character at end is no dot, so the loop's own step may skip it.
    i = end;
  }
  return platform::WideToGbk(text);
}

namespace {

// The download path of a task with the test's texts; its folders are made.
std::optional<std::string> DataFileNameOf(const TasksS& tasks, const TaskS& task,
                                          const TestTexts& t)
{
  std::string pattern = tasks.Dir;
  // Only the last part names a file: the folder of a test-data file may have ".qdr" in its name.
  const size_t last = pattern.find_last_of("/\\");
  // For /d/old.qdr/ the search starts behind the last separator, finds nothing and the default
  // name is added; /d/%TestId%.qdr is taken as it is.
  if (pattern.find(".qdr", last == std::string::npos ? 0 : last + 1) == std::string::npos) {
    if (pattern.empty() || !IsSeparator(pattern.back()))
      pattern += '/';
    pattern += kDefaultName;
  }
  const std::pair<const char*, std::string> keys[] = {
      {"%User%", CleanNameValue(t.user)},
      {"%StepName%", CleanNameValue(t.stepName)},
      {"%Batch%", CleanNameValue(t.batch)},
      {"%Barcode%", CleanNameValue(t.barcode)},
      {"%TaryBarcode%", CleanNameValue(t.tray)},
      {"%DevId%", IntToStr(task.MidDevID)},
      {"%UnitId%", IntToStr(task.UnitID)},
      {"%Chl%", FormatStr("%02d", task.PhyChlID)},
      {"%TestId%", IntToStr(task.TestID)},
      {"%TestName%", CleanNameValue(t.testName)},
      {"%Model%", CleanNameValue(t.model)},
      {"%Date%", t.date},
      {"%Time%", t.time},
      {"%MidNuid%", FormatStr("%08X", Reversed(task.MidNuid))},
      {"%UnitNuid%", FormatStr("%08X", Reversed(task.UnitNuid))},
  };
  std::string path = pattern;
  for (const auto& [key, value] : keys)
    ReplaceAll(path, key, value);
  path = FitNameComponents(path);  // database texts may make a name longer than a file takes
  // The root comes from the pattern, since the finished path no longer shows where the keys began.
  // With /data/%User%/../../x.qdr the root is /data/ but the path normalises to /x.qdr, so it is
  // refused.
  const std::string root = PatternRoot(pattern);
  if (root.empty() || !Inside(Normal(path), Normal(root))) {
    Log().WriteLog(kLogError, kLogCode, "%s: 下载文件名 %s 不在下载文件夹 %s 之内, 不生成任务",
                   kUpdateName, path.c_str(), tasks.Dir.c_str());
    return std::nullopt;
  }
  const size_t sep = path.find_last_of("/\\");
  // Folders are made only now that the path has passed, so a refused name leaves nothing on disk.
  CreateMultiDir(path.substr(0, sep + 1));
  return path;
}

}  // namespace

std::optional<std::string> BuildDataFileName(const TasksS& tasks, const TaskS& task,
                                             IDovrel* library)
{
  return DataFileNameOf(tasks, task, AskTestTexts(task, library));
}

CRefreshLink::Bind CRefreshLink::BindServer(const std::string& server,
                                            const RefreshSettings& settings, const char* logName)
{
  const Login login{server, settings.user, settings.password, settings.schema, settings.port};
  // The server is not contacted for an unchanged login, so a session that died is noticed only by
  // a later query; ServerLost and AfterHandOver then release the link.
  if (m_owner && login == m_login)
    return Bind::Ready;
  Release();
  if (!m_owner.Create()) {
    Log().WriteLog(kLogError, kLogCode, "%s: 调用 DOVREL::Dovrel_Init() 失败", logName);
    return Bind::CreateFailed;
  }
  const int32_t result =
      m_owner.Get()->Init(kLibraryVersion, server.c_str(), settings.user.c_str(),
                          settings.password.c_str(), settings.schema.c_str(), settings.port,
                          kClientMode);
  if (result <= 0) {
    Log().WriteLog(kLogError, kLogCode, "%s: 打开数据库失败, Host: %s, Port: %d", logName,
                   server.c_str(), static_cast<int>(settings.port));
    Release();
    return Bind::InitFailed;
  }
  // Stored after success only, so the comparison above cannot match a login that failed.
  m_login = login;
  return Bind::Ready;
}

void CRefreshLink::Release()
{
  m_owner.Reset();
  m_login = Login{};
}

namespace {

// The files that running downloaders were started with, each with the number of downloaders
// that use it. A task file is named by its channel and test, so a second refresh of the same test
// writes the same file while the first downloader may still run: the file goes only when the
// last downloader that uses it has ended. Any thread; one lock, taken alone. The watch threads
// are detached and may outlive the program's static objects at its exit: the table is never
// destroyed.
class FilesInUse {
public:
  static FilesInUse& Instance()
  {
    static FilesInUse* const files = new FilesInUse;
    return *files;
  }

  void Take(const std::string& path)
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    ++m_users[path];
  }

  // Drops one user of the file, and removes the file when that was the last.
  void Release(const std::string& path)
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_users.find(path);
    // The order of the test matters: the count drops only for a path that was found. With two
    // downloaders the first end goes from 2 to 1 and keeps the file, the second reaches 0 and
    // removes it.
    if (it == m_users.end() || --it->second > 0)
      return;
    // Entry and file go under one hold of the lock, so no Take can fall between them.
    m_users.erase(it);
    ::unlink(path.c_str());
  }

  // Removes a file that no downloader was started with (the hand-over failed), unless a running
  // downloader of an earlier refresh uses it: then the file goes when that one ends.
  void Drop(const std::string& path)
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_users.find(path) == m_users.end())
      ::unlink(path.c_str());
  }

private:
  std::mutex m_lock;
  std::map<std::string, int> m_users;
};

}  // namespace

// Gives the program a single argument without a shell, so spaces and special characters in it need
// no quoting. On each false return removeWhenDone has already been dropped or released, so the
// caller need not remove it. A true return means started, not finished.
bool StartDetached(const std::string& program, const std::string& argument, std::string& error,
                   const std::string& removeWhenDone)
{
  if (!IsExecutable(program)) {
    error = "not found or not executable";
    if (!removeWhenDone.empty())
      FilesInUse::Instance().Drop(removeWhenDone);
    return false;
  }
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  // Counted before the start: an earlier downloader that ends in the meantime would otherwise
  // remove the file from under the new one.
  if (!removeWhenDone.empty())
    FilesInUse::Instance().Take(removeWhenDone);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    // posix_spawn returns the error number and need not set errno.
    error = std::strerror(rc);
    if (!removeWhenDone.empty())
      FilesInUse::Instance().Release(removeWhenDone);
    return false;
  }
  // The thread waits for the child, which would otherwise stay as a zombie until this program
  // ends. It holds copies, since the caller's strings may be gone by then.
  std::thread([pid, removeWhenDone] {
    int status = 0;
    // A signal makes waitpid start over; another error ends the wait, and the file is released
    // then too.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!removeWhenDone.empty())
      FilesInUse::Instance().Release(removeWhenDone);
  }).detach();
  return true;
}

std::string FolderOf(const std::wstring& path)
{
  const std::string narrow = platform::WideToGbkPath(path);
  return narrow.substr(0, narrow.find_last_of("/\\") + 1);
}

// Needs a bound library. The queries come first, while a stop is still possible; behind the gate
// come the folders, the task file and the downloader. A failed query with the connection alive is
// no reason to give up: the task goes out with fallback values. Without a gate the run cannot be
// stopped.
DownloadResult UpdateChlData(const DownloadRequest& request, IDovrel* library,
                             const RefreshSettings& settings, std::string* taskPath,
                             HandOverGate* gate)
{
  const VYK90::ChlTestIdS key = PackIdentity(request.chl.id);
  const std::string chlText = key.ToStr();
  bool complete = false;
  uint32_t dataSn = 0;
  uint64_t dbEnd = 0;
  bool failed = false;
  if (!library->GetTest_OnlyTestDataSN(key, request.chl.testId, request.chl.bgnTime, complete,
                                       dataSn, dbEnd)) {
    failed = true;
    Log().WriteLog(kLogError, kLogCode, "%s: 从数据库取此通道数据序号失败: %s", kUpdateName,
                   chlText.c_str());
    // Both results of the failed query are discarded; zero lets MakeTask choose the open end and
    // the present time.
    dataSn = 0;
    dbEnd = 0;
  }
  Log().WriteLog(kLogError, kLogCode, "%s: 从数据库取此通道数据TestID: %d,  DataSN: %d, 通道: %s",
                 kUpdateName, static_cast<int>(request.chl.testId), static_cast<int>(dataSn),
                 chlText.c_str());
  TaskS task = MakeTask(request, dataSn, dbEnd);
  task.AuxChlIndexes = AuxIndexes(key, request.chl, library, failed);
  TasksS tasks = MakeTasks(request, settings);
  const TestTexts texts = AskTestTexts(task, library, &failed);
  // A server lost on the way would leave the task made of stand-ins (no auxiliary channels, an
  // open serial range, the name's default texts): none is handed over.
  if (failed && !library->IsDBConnected()) {
    Log().WriteLog(kLogError, kLogCode, "%s: 读取任务信息时与数据库的连接中断, 不生成任务: %s",
                   kUpdateName, chlText.c_str());
    return DownloadResult::ServerLost;
  }
  // The database has answered; from here on the task is handed over whole, or not at all.
  if (gate && !gate->Enter())
    return DownloadResult::Stopped;
  // A refused name leaves TaskList empty, which the next check turns into NoTask.
  if (const auto name = DataFileNameOf(tasks, task, texts)) {
    const size_t sep = name->find_last_of("/\\");
    task.SaveAs = name->substr(0, sep + 1);
    task.Name = name->substr(sep + 1);
    tasks.TaskList.push_back(std::move(task));
  }
  if (tasks.TaskList.empty()) {
    Log().WriteLog(kLogTrace, kLogCode, "%s: 当前没有有效的任务", kUpdateName);
    return DownloadResult::NoTask;
  }
  TiXmlDocument doc;
  std::string error;
  if (!BuildTaskDocument(tasks, doc, error)) {
    Log().WriteLog(kLogError, kLogCode, "%s: 生成任务 XML 错误: %s", kUpdateName, error.c_str());
    // A build error by itself is only logged and the document goes on to be saved; the task is
    // refused when UnwritableTexts names some text.
    if (!tasks.UnwritableTexts().empty())
      return DownloadResult::TaskRefused;
  }
  // Where the file is saved, and so what the downloader is given and what is removed: its
  // file-system name (a folder named in Chinese is not its GBK bytes).
  const std::string path = settings.taskDir + TaskFileName(tasks);
  const std::string gbkPath = platform::FsPathToGbkPath(path);
  Log().WriteLog(kLogError, kLogCode, "%s: %s", kUpdateName, gbkPath.c_str());
  if (taskPath)
    *taskPath = path;
  if (!SaveTaskFile(doc, gbkPath, error)) {
    Log().WriteLog(kLogError, kLogCode, "%s: 保存 XML 失败: %s (%s)", kUpdateName, gbkPath.c_str(),
                   error.c_str());
    return DownloadResult::SaveFailed;
  }
  // The task file carries the database password: without a downloader to read it, it goes.
  if (!IsExecutable(settings.downloader)) {
    Log().WriteLog(kLogError, kLogCode, "%s: 下载程序不存在: %s", kUpdateName,
                   platform::Utf8ToGbk(settings.downloader).c_str());
    FilesInUse::Instance().Drop(path);
    // StartDetached would find the same but end as StartFailed; the early test gives this case its
    // own result.
    return DownloadResult::DownloaderMissing;
  }
  // The task file goes once its downloader has ended: named by its file-system path.
  if (!StartDetached(settings.downloader, path, error, path)) {
    Log().WriteLog(kLogError, kLogCode, "%s: 启动下载程序失败: %s, %s", kUpdateName,
                   platform::Utf8ToGbk(settings.downloader).c_str(), error.c_str());
    return DownloadResult::StartFailed;
  }
  return DownloadResult::Started;
}

namespace {

// What a refresh or channel switch came to once UpdateChlData answered `download`; a lost server
// lets the binding go, so that the next refresh binds anew.
template <class Result>
Result AfterHandOver(DownloadResult download, CRefreshLink& link)
{
  // Both result enums must have these names. The default gathers NoTask, TaskRefused, SaveFailed,
  // DownloaderMissing and StartFailed; the callers keep the exact value in out.download.
  switch (download) {
    case DownloadResult::Started: return Result::Downloading;
    case DownloadResult::Stopped: return Result::Stopped;
    case DownloadResult::ServerLost: link.Release(); return Result::Unreachable;
    default: return Result::DownloadFailed;
  }
}

}  // namespace

// Runs from the local checks to the network: the login is not sent before TakeServer and TakePort
// agree. Each early return leaves in out what is known so far, such as the test or the server, for
// the caller's message.
RefreshOutcome DataRefresh(const RefreshSource& source, CRefreshLink& link,
                           const RefreshSettings& settings, HandOverGate* gate)
{
  RefreshOutcome out;
  VYK90::st_QDR_HeadInfo_9022 head;
  if (!ReadQdrHead(source.path, head) || !HeadAllowsRefresh(head, source.openedRegionLength))
    return out;
  if (!TakeTest(source, kRefreshName)) {
    out.result = RefreshResult::NoTestInfo;
    return out;
  }
  const ChlRecord chl = ChlRecordFromTest(*source.test, GetNowUs());
  out.chl = chl;
  if (!TakeServer(source, settings, kRefreshName, out.server)) {
    out.result = RefreshResult::ServerRefused;
    return out;
  }
  if (!TakePort(settings, kRefreshName)) {
    out.result = RefreshResult::BadPort;
    return out;
  }
  if (link.BindServer(out.server, settings, kRefreshName) != CRefreshLink::Bind::Ready) {
    out.result = RefreshResult::BindFailed;
    return out;
  }
  const VYK90::ChlTestIdS key = PackIdentity(chl.id);
  // Both length calls are given the file's own length and may overwrite it. GetDataLen_DF_memory
  // is asked first, and GetDataLen_DF only when that fails, with the starting value restored.
  uint64_t dbLength = source.recordLength;
  if (link.Get()->GetDataLen_DF_memory(key, chl.testId, dbLength)) {
    Log().WriteLog(kLogError, kLogCode, "%s  u64DFLen: %s, Camp.dwLen: %d", kRefreshName,
                   UInt64ToStr(dbLength).c_str(), static_cast<int>(head.RecordDataSeg.Len));
  } else {
    dbLength = source.recordLength;
    if (!link.Get()->GetDataLen_DF(key, chl.testId, dbLength)) {
      out.result = ServerLost(link) ? RefreshResult::Unreachable : RefreshResult::LengthUnknown;
      return out;
    }
  }
  // Compared with the length in the file's head: with 4096 there, 4096 or less in the database is
  // nothing new, while 4160 leads to a download.
  if (dbLength <= head.RecordDataSeg.Len) {
    out.result = RefreshResult::NoNewData;
    return out;
  }
  DownloadRequest request{chl, source.firstDataSn, link.Server(), source.folder};
  out.folder = DownloadFolderOf(request, settings);
  out.download = UpdateChlData(request, link.Get(), settings, &out.taskPath, gate);
  out.result = AfterHandOver<RefreshResult>(out.download, link);
  return out;
}

// Moves to a neighbour in the channel list and downloads that channel's most recent test. The
// server comes from the file now open and the login from the settings, not from the list, so the
// neighbour is looked for on that same server.
SwitchOutcome ChangeChannel(int step, const std::string& listPath, const RefreshSource& source,
                            CRefreshLink& link, const RefreshSettings& settings,
                            HandOverGate* gate)
{
  SwitchOutcome out;
  const std::optional<ChlList> list = ReadChlList(listPath);
  if (!list || list->entries.size() < 2)
    return out;
  VYK90::st_QDR_HeadInfo_9022 head;
  // The return value may be ignored: after a failed read head is all zeros, and the next test
  // judges those.
  ReadQdrHead(source.path, head);
  if (!HeadAllowsChannelSwitch(head)) {
    out.result = SwitchResult::CloseFrame;
    return out;
  }
  if (!TakeTest(source, kSwitchName))
    return out;
  const ChlRecord current = ChlRecordFromTest(*source.test, GetNowUs());
  const std::optional<size_t> target = NeighbourIndex(*list, current.id, step);
  // There is no target at either end of the list, or when the open channel is not listed; the
  // result then keeps its initial value.
  if (!target)
    return out;
  ChlRecord chl;
  chl.id = list->entries[*target];
  out.target = chl.id;
  if (!TakeServer(source, settings, kSwitchName, out.server)) {
    out.result = SwitchResult::ServerRefused;
    return out;
  }
  if (!TakePort(settings, kSwitchName)) {
    out.result = SwitchResult::BadPort;
    return out;
  }
  if (link.BindServer(out.server, settings, kSwitchName) != CRefreshLink::Bind::Ready) {
    out.result = SwitchResult::Unreachable;
    return out;
  }
  bool found = false;
  uint32_t dataSn = 0;
  if (!link.Get()->GetChlRecentTest(PackIdentity(chl.id), chl.testId, dataSn, chl.bgnTime,
                                    chl.endTime, found)) {
    // A query that failed on a live connection is answered like a channel without a test.
    out.result = ServerLost(link) ? SwitchResult::Unreachable : SwitchResult::NoRecentTest;
    return out;
  }
  // A channel that has no test yet has nothing to download: the frame stays, no task is made.
  if (!found) {
    Log().WriteLog(kLogTrace, kLogCode, "%s: 通道没有测试, 不下载: %s", kSwitchName,
                   PackIdentity(chl.id).ToStr().c_str());
    out.result = SwitchResult::NoRecentTest;
    return out;
  }
  chl.further = dataSn;
  // The list's folder goes first, then the open file's; if both are empty, DownloadFolderOf takes
  // settings.exportDir.
  const std::string folder = list->folder.empty() ? source.folder : list->folder;
  // Serial 1 asks for the whole test, since the open file belongs to another channel and gives no
  // starting point.
  DownloadRequest request{chl, 1, link.Server(), folder};
  out.folder = DownloadFolderOf(request, settings);
  out.download = UpdateChlData(request, link.Get(), settings, &out.taskPath, gate);
  out.result = AfterHandOver<SwitchResult>(out.download, link);
  return out;
}

}  // namespace refresh
