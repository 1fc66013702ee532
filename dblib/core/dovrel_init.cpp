// DovrelContext start-up: Init in every mode, the table set-up of the service and of the clients,
// the super-user, the procedures on request, and the workers' start and stop.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>

#include "common/file_utils.h"
#include "config/cnfg_mng.h"
#include "config/cnfg_settings.h"
#include "config/log_reload.h"
#include "dblib/core/dovrel_context.h"
#include "dblib/core/srvc_status.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/helpers.h"
#include "dblib/support/log_keys.h"
#include "dblib/support/populated_allocator.h"
#include "logging/log_file.h"

namespace {

constexpr int kTries = 20;
constexpr useconds_t kTryPauseUs = 20000;
constexpr uint32_t kPortMask = 0xFFFF;
constexpr uint32_t kSuperGroupType = 1;
constexpr const char* kSchemaCharset = "latin1";

// Message codes of the start-up.
constexpr int kCodeNullVersion = 0x1000001;
constexpr int kCodeWrongVersion = 0x1000004;
constexpr int kCodeNullArgument = 0x1000016;
constexpr int kCodeMainAlloc = 0x3000001;
constexpr int kCodeMainOpen = 0x1000008;
constexpr int kCodeConfigLoad = 0x3000018;
constexpr int kCodeWorkerConnAlloc = 0x3000002;
constexpr int kCodeWorkerConnOpen = 0x1000009;
constexpr int kCodeWorkerAlloc = 0x3000003;
constexpr int kCodeWorkerStart = 0x2000001;
constexpr int kCodeServiceTry = 0x100001a;
constexpr int kCodeServiceFailed = 0x100001d;
constexpr int kCodeClientTry = 0x100001b;
constexpr int kCodeClientFailed = 0x100001c;
constexpr int kCodeServiceConnect = 0x100000a;
constexpr int kCodeServiceTables = 0x100003a;
constexpr int kCodeClientConnect = 0x100000b;
constexpr int kCodeClientTables = 0x100003c;

// The settings of the super-user that the service set-up makes: no value is shipped; without a
// password no super-user is made.
constexpr const char* kSuperUserPasswordSetting = "DOVREL_SUPERUSER_PASSWORD";
constexpr const char* kSuperUserEmailSetting = "DOVREL_SUPERUSER_EMAIL";

// Why the server refused a login, before the code of the step that needed it.
void LogLoginFailure(const DBFailure& failure)
{
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 数据库登录失败: %s",
                                   "CDovrel::Init", LoginFailureText(failure).c_str());
}

// Whether Init can never work with these arguments: a missing text, a port whose low 16 bits
// (the ones used) are 0, or an empty schema name (every table of the library is named without
// its schema, so a session without a default schema refuses each statement).
bool RefusedArguments(const char* host, const char* user, const char* database, uint32_t port)
{
  return !host || !user || !database || database[0] == '\0' || (port & kPortMask) == 0;
}

// Which connection argument Init refuses, before the code's text (which says only that one is
// empty): each missing text, an empty schema name, and a port as given whose low 16 bits are 0.
void LogRefusedArguments(const char* host, const char* user, const char* database, uint32_t port)
{
  std::string causes;
  auto add = [&causes](const std::string& cause) {
    causes += (causes.empty() ? "" : ", ") + cause;
  };
  if (!host)
    add("服务器地址为空");
  if (!user)
    add("用户名为空");
  if (!database || database[0] == '\0')
    add("数据库名为空");
  if ((port & kPortMask) == 0)
    add("端口 " + std::to_string(port) + " 无效");
  CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 连接参数无效: %s",
                                   "CDovrel::Init", causes.c_str());
}

std::string Setting(const char* name)
{
  const char* v = std::getenv(name);
  return v ? v : "";
}

template <size_t N>
void PutText(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

std::vector<SqlStatement> CreateStatements(std::span<const char* const> tables)
{
  std::vector<SqlStatement> list;
  for (const char* name : tables)
    list.push_back(DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(name), name));
  return list;
}

// The settings record is one for the process, and each object's Init fills it: hosts open
// objects on threads of their own (the analysis program one for each child window), so the
// fills go one at a time.
std::mutex g_configurationMutex;

}  // namespace

const std::string& DovrelContext::ProgramDir() const
{
  if (m_strProgramDir.empty())
    const_cast<DovrelContext*>(this)->m_strProgramDir = GetModuleDirA();
  return m_strProgramDir;
}

void DovrelContext::SetUpLog()
{
  // The library's log is its own, and so is its reading of the level switches: without this its
  // reloads would read nothing, and the configuration file's switches would never reach it.
  cnfg::InstallLogReload();
  const std::string dir = ProgramDir() + "log/";
  CLogFile& log = CLogFile::GetInstance();
  log.CreateDir(dir.c_str());
  log.SetLogName((dir + "Dovrel").c_str());
}

void DovrelContext::LoadConfiguration(uint32_t mode)
{
  std::lock_guard<std::mutex> guard(g_configurationMutex);
  const std::string path = ProgramDir() + CCnfgMng::kFileName;
  CCnfgMng mng(mode != static_cast<uint32_t>(kModeService));
  mng.DefineItems(ProgramDir());
  std::string err;
  if (!mng.Load(path, err) && VYK90::FileExists(path))
    CLogFile::GetInstance().WriteCodeEx(kCodeConfigLoad, DovrelLog::kLineKey, err);
  CCnfgSettings::GetInstance().FromItems(mng, ProgramDir());
}

int32_t DovrelContext::InitFail(int code)
{
  CLogFile::GetInstance().WriteCode(code);
  Close();
  return -1;
}

int32_t DovrelContext::Open(const char* version, const char* host, const char* user,
                            const char* password, const char* database, uint32_t port,
                            uint32_t mode)
{
  SetUpLog();
  CLogFile& log = CLogFile::GetInstance();
  if (m_pDBConnect) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 已经初始化, 拒绝再次初始化",
                 "CDovrel::Init");
    return -1;
  }
  if (!version) {
    log.WriteCode(kCodeNullVersion);
    return -1;
  }
  if (std::strcmp(version, kVersionText) != 0) {
    log.WriteCode(kCodeWrongVersion);
    return -1;
  }
  if (RefusedArguments(host, user, database, port)) {
    LogRefusedArguments(host, user, database, port);
    log.WriteCode(kCodeNullArgument);
    return -1;
  }
  port &= kPortMask;
  m_pDBConnect = new (std::nothrow) CMainConnect;
  if (!m_pDBConnect)
    return InitFail(kCodeMainAlloc);
  if (!m_pDBConnect->Open(host, user, password ? password : "", database, port)) {
    LogLoginFailure(m_pDBConnect->LastFailure());
    return InitFail(kCodeMainOpen);
  }
  // Calls survive a lost session (a restarted server, a killed session, the server's idle time)
  // in every mode: the main connection reopens once per call, and the timer's upkeep reopens it
  // while the service is idle.
  m_pDBConnect->SetReopenOnLoss(true);
  NoteSchemaCharset();
  if (mode != static_cast<uint32_t>(kModeClientNoConfig))
    LoadConfiguration(mode);
  m_nMode = static_cast<int32_t>(mode);
  if (m_parts.makeTables)
    m_tables = m_parts.makeTables(*this);
  switch (mode) {
    case kModeService: return InitService(password ? password : "");
    case kModeClient:
    case kModeClientNoConfig:
    case kModeClient6: return InitClient();
    default: return -1;
  }
}

// The library's tables name their character set and the sessions are latin1, so a schema of
// another default still keeps every text byte for byte; the log says that it differs.
void DovrelContext::NoteSchemaCharset()
{
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, SqlStatement("select @@character_set_database, @@collation_database;"),
              rs) ||
      !rs.FetchRow())
    return;
  const char* charset = rs.GetText(0) ? rs.GetText(0) : "";
  if (std::strcmp(charset, kSchemaCharset) == 0)
    return;
  CLogFile::GetInstance().WriteLog(
      DovrelLog::kError, DovrelLog::kLineKey,
      "%s: 数据库 %s 的默认字符集为 %s (%s), 不是 latin1; 表按 latin1 建立, 文本按字节保存",
      "CDovrel::Init", m_pDBConnect->Database().c_str(), charset,
      rs.GetText(1) ? rs.GetText(1) : "");
}

int32_t DovrelContext::InitService(const std::string& password)
{
  const CMainConnect& main = *m_pDBConnect;
  for (int i = 0; i < kWorkerCount; ++i) {
    m_vcpDBConnect[i] = new (std::nothrow) CWorkerConnect;
    if (!m_vcpDBConnect[i])
      return InitFail(kCodeWorkerConnAlloc);
    if (!m_vcpDBConnect[i]->Open(main.Host(), main.User(), password, main.Database(),
                                 main.Port())) {
      LogLoginFailure(m_vcpDBConnect[i]->LastFailure());
      return InitFail(kCodeWorkerConnOpen);
    }
    m_vcpDBConnect[i]->SetReopenOnLoss(true);  // the worker keeps its session as the main one
    m_vcpThreadHandle[i] = new (std::nothrow) CThreadListHandle(m_vcpDBConnect[i], i, this);
    if (!m_vcpThreadHandle[i])
      return InitFail(kCodeWorkerAlloc);
    if (!m_vcpThreadHandle[i]->Create())
      return InitFail(kCodeWorkerStart);
  }
  bool exitFlag = false;
  bool ok = false;
  for (int t = 0; t < kTries && !ok; ++t) {
    ok = InitDBTables(exitFlag);
    if (!ok) {
      CLogFile::GetInstance().WriteCode(kCodeServiceTry);
      usleep(kTryPauseUs);
    }
  }
  if (exitFlag) {
    m_serviceStarted = true;
    return 2;
  }
  if (!ok)
    return InitFail(kCodeServiceFailed);
  m_serviceStarted = true;
  if (!m_tables || !m_tables->GetChlDFSplitTable())
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 获取 DF 分表信息失败", "CDovrel::Init");
  ReadyChlCacheMemory();
  // The saver's connections are opened now, and the rows kept in the journal at the last stop go
  // before any new data.
  if (IDovrelSaver* saver = Saver())
    saver->Start();
  OnTimer();
  return 1;
}

// Each channel of the current devices gets a cache of up to ChlDataFlash::kRecordLimit records,
// each as long as the channel's last stored record (at most 36 + 768 bytes, the most for a
// channel without one), and while a full cache's row is on its way to the server the channel
// fills the next one: two caches' memory a channel. The first write to fresh memory costs more
// than the copy it is made for (on a virtual machine the host backs each page then), so that
// memory is written once now, on one thread per detail-data worker, rather than during the first
// saves. A failed query makes nothing ready (logged by ExeSQL); the caches then map their memory
// as they need it.
void DovrelContext::ReadyChlCacheMemory()
{
  constexpr uint64_t kPageBytes = 4096;
  constexpr uint64_t kCachesPerChannel = 2;
  constexpr uint64_t kRecordMost = ChlDataFlash::kFixedSize + VYK90::DFBlock::kDataSize;
  constexpr uint32_t kDataTypeDF = 85;
  SqlStatement sql(
      "select d.test_len from {} c left join {} d on d.unit_nuid=c.unit_nuid and "
      "d.chl_phyid=c.chl_phyid and d.data_type=? where c.chl_status=0;");
  sql.Name(DovrelSchema::kChl).Name(DovrelSchema::kChlLastDataDF).Value(kDataTypeDF);
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, sql, rs))
    return;
  uint64_t bytes = 0;
  for (MYSQL_ROW row = rs.FetchRow(); row && bytes < VYK90::kReadyMostBytes; row = rs.NextRow()) {
    const uint64_t stored = rs.GetText(0) ? rs.GetUInt(0) : 0;
    const uint64_t record =
        stored >= ChlDataFlash::kFixedSize && stored <= kRecordMost ? stored : kRecordMost;
    const uint64_t cache = ChlDataFlash::kRecordLimit * record;
    if (cache >= VYK90::PopulatedBytes::allocator_type::kMinBytes)  // smaller ones: operator new
      bytes += kCachesPerChannel * ((cache + kPageBytes - 1) / kPageBytes * kPageBytes);
  }
  VYK90::ReservePopulated(bytes, kDFWorkerCount);
}

int32_t DovrelContext::InitClient()
{
  for (int t = 0; t < kTries; ++t) {
    if (InitDBTables_Client())
      return 1;
    CLogFile::GetInstance().WriteCode(kCodeClientTry);
    usleep(kTryPauseUs);
  }
  return InitFail(kCodeClientFailed);
}

bool DovrelContext::InitDBTables(bool& exitFlag)
{
  exitFlag = false;
  if (!CheckConnect(m_pDBConnect)) {
    CLogFile::GetInstance().WriteCode(kCodeServiceConnect);
    return false;
  }
  if (!CommitSQL(m_pDBConnect, CreateStatements(DovrelSchema::ServiceSetupTables()))) {
    CLogFile::GetInstance().WriteCode(kCodeServiceTables);
    return false;
  }
  if (!MakeSuperUser())
    return false;
  if (!ReadSrvcExitStatusIn(ProgramDir())) {
    exitFlag = true;
    return false;
  }
  return true;
}

// The super-user is made only when no group of the super-user type exists and a password is set.
bool DovrelContext::MakeSuperUser()
{
  CRecordSet rs;
  SqlStatement look("select * from {} where group_type=? limit 1;");
  look.Name(DovrelSchema::kUserGroup).Value(kSuperGroupType);
  if (!ExeSQL(m_pDBConnect, look, rs))
    return false;  // logged; the next try looks again
  if (rs.RowCount() > 0)
    return true;
  const std::string password = Setting(kSuperUserPasswordSetting);
  if (password.empty()) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                     "%s: 未设置超级用户密码, 不生成超级用户",
                                     "CDovrel::InitDBTables");
    return true;
  }
  VYK90::UserInfo su;
  std::memset(&su, 0, sizeof su);
  PutText(su.user_name, "admin");
  PutText(su.user_password, password);
  PutText(su.user_email, Setting(kSuperUserEmailSetting));
  PutText(su.user_remark, "超级用户");
  PutText(su.group_name, "adminGroup");
  PutText(su.group_remark, "超级用户组");
  su.group_type = kSuperGroupType;
  if (!AddUserGroup(su) || !AddUserInfo(su)) {
    CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 生成超级用户失败",
                                     "CDovrel::InitDBTables");
    return false;
  }
  return true;
}

bool DovrelContext::InitDBTables_Client()
{
  if (!CheckConnect(m_pDBConnect)) {
    CLogFile::GetInstance().WriteCode(kCodeClientConnect);
    return false;
  }
  std::vector<SqlStatement> list;
  list.emplace_back("START TRANSACTION;");
  for (SqlStatement& s : CreateStatements(DovrelSchema::ClientSetupTables()))
    list.push_back(std::move(s));
  list.emplace_back("COMMIT;");
  if (!CommitSQL(m_pDBConnect, list)) {
    CLogFile::GetInstance().WriteCode(kCodeClientTables);
    return false;
  }
  return true;
}

bool DovrelContext::InitDBTableCache(bool rebuild)
{
  if (!PassGate(DovrelGates::kGateServiceUserInit, "CDovrel::InitDBTableCache"))
    return false;
  if (!rebuild)
    return true;
  return CommitSQL(m_pDBConnect, DovrelSchema::InstallProcedureStatements());
}

void DovrelContext::StopWorkers()
{
  // The blob writer stops last: the others hand it their caches as they end. Each cuts its
  // caches on its own thread after what is queued to it, side by side with the others; what
  // arrives after that is cut as the worker is deleted.
  for (CThreadListHandle* worker : m_vcpThreadHandle)
    if (worker && worker->Index() != CThreadListHandle::kBlobWorker) {
      worker->Post(new CMessage(UM_CUT_ALL_DF, nullptr));
      worker->Stop();
    }
  for (CThreadListHandle*& worker : m_vcpThreadHandle) {
    if (!worker)
      continue;
    worker->Stop();
    // A worker still in a statement after the store wait (a table that another session holds
    // locked, say) is not waited for on: the service's connections give their waits up, so that
    // its statement fails and the rows it holds go to the journal. The longer wait is logged.
    if (!worker->Wait(m_nStoreWaitMs)) {
      StopConnectingAll();
      worker->Wait(-1);
    }
    delete worker;
    worker = nullptr;
  }
}
