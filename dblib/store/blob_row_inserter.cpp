#include "dblib/store/blob_row_inserter.h"

#include <cstring>

#include "dblib/core/sql_statement.h"

namespace {

constexpr unsigned kBlobParam = 5;
constexpr unsigned kParamCount = 7;

}  // namespace

void CBlobRowInserter::CloseAll()
{
  for (auto& [table, stmt] : m_statements)
    mysql_stmt_close(stmt);
  m_statements.clear();
  m_handle = nullptr;
  m_session = 0;
}

bool CBlobRowInserter::Fail(MYSQL_STMT* stmt, const char* call)
{
  m_error = std::string(call) + " fail, " + mysql_stmt_error(stmt);
  CloseAll();
  return false;
}

MYSQL_STMT* CBlobRowInserter::Prepared(MYSQL* handle, const std::string& table)
{
  const unsigned long session = mysql_thread_id(handle);
  if (handle != m_handle || session != m_session) {
    CloseAll();
    m_handle = handle;
    m_session = session;
  }
  if (auto found = m_statements.find(table); found != m_statements.end())
    return found->second;
  if (m_statements.size() >= kKeptStatements) {
    CloseAll();
    m_handle = handle;
    m_session = session;
  }
  MYSQL_STMT* stmt = mysql_stmt_init(handle);
  if (!stmt) {
    m_error = std::string("mysql_stmt_init() fail, ") + mysql_error(handle);
    return nullptr;
  }
  const std::string text = "insert ignore into `" + table +
                           "`(chltest_uid, test_datasn_min, test_datasn_max, test_record_count, "
                           "test_len, test_data, insert_time) values(?, ?, ?, ?, ?, ?, ?)";
  if (mysql_stmt_prepare(stmt, text.data(), static_cast<unsigned long>(text.size())) != 0) {
    m_error = std::string("mysql_stmt_prepare() fail, ") + mysql_stmt_error(stmt);
    mysql_stmt_close(stmt);
    return nullptr;
  }
  m_statements.emplace(table, stmt);
  return stmt;
}

bool CBlobRowInserter::Insert(CWorkerConnect* conn, const std::string& table, const Row& row)
{
  m_error.clear();
  if (!SqlStatement::IsValidName(table)) {
    m_error = "invalid table name";
    return false;
  }
  if (!conn || !conn->IsConnected()) {
    m_error = "not connected";
    return false;
  }
  MYSQL* handle = conn->LockHandle();
  struct Unlock {
    CWorkerConnect* c;
    ~Unlock() { c->UnlockHandle(); }
  } unlock{conn};
  if (!handle) {
    m_error = "not connected";
    return false;
  }
  MYSQL_STMT* stmt = Prepared(handle, table);
  if (!stmt) {
    CloseAll();
    return false;
  }
  uint64_t values[kParamCount] = {row.testId,    row.firstSn, row.lastSn,      row.count,
                                  row.recordLen, 0,           row.insertTimeUs};
  MYSQL_BIND binds[kParamCount];
  std::memset(binds, 0, sizeof binds);
  for (unsigned i = 0; i < kParamCount; ++i) {
    binds[i].buffer_type = MYSQL_TYPE_LONGLONG;
    binds[i].buffer = &values[i];
    binds[i].is_unsigned = 1;
  }
  binds[kBlobParam].buffer_type = MYSQL_TYPE_BLOB;  // its bytes go as long data
  binds[kBlobParam].buffer = nullptr;
  if (mysql_stmt_bind_param(stmt, binds) != 0)
    return Fail(stmt, "mysql_stmt_bind_param()");
  // An empty blob still sends one empty piece so that the value is '' and not NULL.
  static const char kNone = 0;
  const char* bytes = row.size ? reinterpret_cast<const char*>(row.data) : &kNone;
  if (mysql_stmt_send_long_data(stmt, kBlobParam, bytes, static_cast<unsigned long>(row.size)) != 0)
    return Fail(stmt, "mysql_stmt_send_long_data()");
  if (mysql_stmt_execute(stmt) != 0)
    return Fail(stmt, "mysql_stmt_execute()");
  return true;
}
