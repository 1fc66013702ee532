// The timer upkeep of the service and the table optimisation queue.
#include <atomic>
#include <ctime>
#include <new>

#include <strings.h>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/support/log_keys.h"
#include "logging/log_file.h"

namespace {

constexpr int kCodePingFailed = 0x1000017;
constexpr int kCodePingAlloc = 0x3000006;
constexpr uint32_t kLastDataEvery = 60;
constexpr unsigned kMsgTypeColumn = 2;  // Table, Op, Msg_type, Msg_text
constexpr const char* kMsgTypeError = "error";

// Calls of OnTimer that passed the mode check, over every service object of the process.
std::atomic<uint32_t> g_timerCalls{0};

// A job is due when its interval has passed since its last run, and at once when the clock now
// stands before that run (it was set back): the job would otherwise wait until the clock caught
// up, the commits of detail data and the service information's flush among them.
bool Due(int64_t now, int64_t last, int32_t interval)
{
  return now < last || now - last >= interval;
}

const char* NewMessageError(int32_t type)
{
  return type == UM_TIMER_COMMIT ? "%s: new 空间失败 'new CMessage(UM_TIMER_COMMIT, 0)'"
                                 : "%s: new 空间失败 'new CMessage(UM_FREE_IDLECHL_DFBLOCK, 0)'";
}

}  // namespace

int64_t DovrelContext::Now() const
{
  return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

void DovrelContext::PostToWorkers(int32_t type, int count)
{
  for (int i = 0; i < count; ++i) {
    CThreadListHandle* worker = m_vcpThreadHandle[i];
    if (!worker) {
      if (type != UM_PING_DB)
        CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                         "%s: m_vcpThreadHandle[%d] 线程为空", "CDovrel::OnTimer",
                                         i);
      continue;
    }
    CMessage* message = new (std::nothrow) CMessage(type, nullptr);
    if (!message) {
      if (type == UM_PING_DB)
        CLogFile::GetInstance().WriteCode(kCodePingAlloc);
      else
        CLogFile::GetInstance().WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                                         NewMessageError(type), "CDovrel::OnTimer");
      continue;
    }
    worker->Post(message);
  }
}

void DovrelContext::OnTimer()
{
  if (!PassGate(DovrelGates::kGateServiceCode50, "CDovrel::OnTimer"))
    return;
  const int64_t now = Now();
  // A main connection that lost its session while the service was idle is reopened now, so that
  // the host's next call does not wait for it (nothing is sent to a live session).
  if (m_pDBConnect)
    m_pDBConnect->KeepAlive();
  if (Due(now, m_tLastPing, m_nPingInterval)) {
    m_tLastPing = now;
    if (m_pDBConnect && !m_pDBConnect->Ping())
      CLogFile::GetInstance().WriteCode(kCodePingFailed);
    PostToWorkers(UM_PING_DB, kWorkerCount);
  }
  if (Due(now, m_tLastSrvcInfo, m_nSrvcInfoInterval)) {
    m_tLastSrvcInfo = now;
    FlushSrvcInfo();
  }
  // A creation that failed (a lock held by another session, a lost session) is tried again at
  // the next call, not an interval later: the device log's entries of a missing period fail.
  if (Due(now, m_tLastSplitTable, m_nSplitTableInterval) &&
      (!m_tables || m_tables->CreateSplitTables()))
    m_tLastSplitTable = now;
  if (Due(now, m_tLastCommit, m_nCommitInterval)) {
    m_tLastCommit = now;
    PostToWorkers(UM_TIMER_COMMIT, kDFWorkerCount);
  }
  if (Due(now, m_tLastIdleDF, m_nIdleDFInterval)) {
    m_tLastIdleDF = now;
    PostToWorkers(UM_FREE_IDLECHL_DFBLOCK, kDFWorkerCount);
  }
  if (++g_timerCalls % kLastDataEvery == 0)
    SaveChlLastDF({});
  UpdateSaveRate();
}

// Only a plain table name (letters, digits, '_') is optimised, written as a quoted identifier;
// the server's answer rows are read, and a row of type "error" makes the result false.
bool DovrelContext::OptimizeTable(const char* table)
{
  CLogFile& log = CLogFile::GetInstance();
  if (!table || !SqlStatement::IsValidName(table)) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 表名无效, 不执行优化",
                 "CDovrel::OptimizeTable");
    return false;
  }
  // A large table takes the server longer than a session's read time-out, without a byte sent:
  // the answer is waited for while the server still runs the statement.
  SqlStatement sql("optimize table {};");
  sql.Name(table).MayRunLong();
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, sql, rs)) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s, 执行 SQL 语句失败: %s",
                 "CDovrel::OptimizeTable", sql.Template().c_str());
    return false;
  }
  if (!rs.FetchRow()) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 执行 SQL 结果失败 SQL: %s",
                 "CDovrel::OptimizeTable", sql.Template().c_str());
    return false;
  }
  bool ok = true;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const char* type = rs.GetText(kMsgTypeColumn);
    if (type && strcasecmp(type, kMsgTypeError) == 0) {
      const char* text = rs.GetText(kMsgTypeColumn + 1);
      log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 优化表失败: %s, %s",
                   "CDovrel::OptimizeTable", table, text ? text : "");
      ok = false;
    }
  }
  return ok;
}

bool DovrelContext::AddOptimizeTableName(const std::vector<std::string>& tables)
{
  if (tables.empty())
    return false;
  std::vector<SqlStatement> list;
  for (const std::string& name : tables) {
    SqlStatement sql(
        "insert into {} (optimize_table_name, execute_result) values(?, 0) "
        "ON DUPLICATE KEY UPDATE execute_result=0;");
    sql.Name(DovrelSchema::kOptimizeTable);
    DovrelSchema::BindColumnText(sql, DovrelSchema::kOptimizeTable, "optimize_table_name", name);
    list.push_back(std::move(sql));
  }
  return CommitSQL(m_pDBConnect, list);
}

bool DovrelContext::CallOptimizeTable()
{
  CLogFile& log = CLogFile::GetInstance();
  SqlStatement select("select optimize_table_name, execute_result from {};");
  select.Name(DovrelSchema::kOptimizeTable);
  CRecordSet rs;
  if (!ExeSQL(m_pDBConnect, select, rs)) {
    log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 获取优化表记录失败, SQL: %s",
                 "CDovrel::CallOptimizeTable", select.Template().c_str());
    return false;
  }
  std::vector<std::string> names;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    const char* name = rs.GetText(0);
    names.emplace_back(name ? std::string(name, rs.GetLength(0)) : std::string());
  }
  // One table that could not be optimised makes the call false, wherever it stood in the queue.
  bool result = true;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // A session lost in an earlier optimisation (a server that stopped answering) is opened again
    // once; when that fails, the names left are not tried one connect time-out each: they stay
    // queued for the next call.
    if (i > 0 && !m_pDBConnect->IsConnected() && !m_pDBConnect->Ping()) {
      log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey,
                   "%s: 数据库连接失败, 其余 %u 个表留待下次优化", "CDovrel::CallOptimizeTable",
                   static_cast<unsigned>(names.size() - i));
      return false;
    }
    if (name.find('\0') != std::string::npos || !OptimizeTable(name.c_str())) {
      result = false;
      continue;
    }
    SqlStatement del("delete from {} where optimize_table_name=?;");
    del.Name(DovrelSchema::kOptimizeTable).Text(name);
    if (!ExeSQLNoRs(m_pDBConnect, del))
      log.WriteLog(DovrelLog::kError, DovrelLog::kLineKey, "%s: 执行 SQL 失败 SQL: %s",
                   "CDovrel::CallOptimizeTable", del.Template().c_str());
  }
  return result;
}

bool DovrelContext::FlushDBMemFragmentAndMemBuf()
{
  std::vector<SqlStatement> list;
  list.emplace_back("FLUSH QUERY CACHE;");
  list.emplace_back("FLUSH QUERY CACHE;");
  return CommitSQL(m_pDBConnect, list);
}
