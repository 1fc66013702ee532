/*
 * Writes blob rows in batches through prepared statements that are kept for reuse. InsertRows
 * checks the name and the connection, locks the handle and cuts the rows into batches; Execute
 * gets a statement from Prepared, binds the numbers, streams the blobs and runs it. The kept
 * statements are tied to one handle and session, which Prepared compares before each use. A failed
 * client call records its error and then drops every kept statement, so the next call prepares
 * afresh.
 */
#include "dblib/store/blob_row_inserter.h"

#include <cstring>
#include <vector>

#include "dblib/core/sql_statement.h"
#include "dblib/support/server_error_text.h"

namespace {

// Zero-based place of test_data in the column list; Execute adds it to r * kParamCount, so row 2's
// blob is parameter 19. Both constants must follow the column list in Prepared.
constexpr unsigned kBlobParam = 5;
constexpr unsigned kParamCount = 7;

size_t Bytes(const CBlobRowInserter::Row* rows, size_t n)
{
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i)
    bytes += rows[i].size;
  return bytes;
}

}  // namespace

// Forgets the handle and session too, so the next Prepared call sees a mismatch and sets them
// again.
void CBlobRowInserter::CloseAll()
{
  for (auto& [table, stmt] : m_statements)
    mysql_stmt_close(stmt);
  m_statements.clear();
  m_handle = nullptr;
  m_session = 0;
}

// The error of a failed client call: the server's or client's text with its quoted values cut
// out, or, when the call's wait for the server ended unanswered, why (a time-out or a stop).
std::string CBlobRowInserter::CallError(const char* call, MYSQL_STMT* stmt)
{
  const std::string wait = TakeWaitFailure();
  return std::string(call) + " fail, " +
         (wait.empty() ? VYK90::ServerErrorText(mysql_stmt_errno(stmt), mysql_stmt_error(stmt))
                       : "[" + std::to_string(mysql_stmt_errno(stmt)) + "] " + wait);
}

bool CBlobRowInserter::Fail(MYSQL_STMT* stmt, const char* call)
{
  m_errno = mysql_stmt_errno(stmt);
  // The text has to be taken before CloseAll, which closes stmt and frees the error that it holds.
  m_error = CallError(call, stmt);
  CloseAll();
  return false;
}

MYSQL_STMT* CBlobRowInserter::Prepared(MYSQL* handle, const std::string& table, size_t rows)
{
  // The session id is compared as well as the pointer, because a reopened connection can reuse the
  // same handle address.
  const unsigned long session = mysql_thread_id(handle);
  if (handle != m_handle || session != m_session) {
    CloseAll();
    m_handle = handle;
    m_session = session;
  }
  if (auto found = m_statements.find({table, rows}); found != m_statements.end())
    return found->second;
  if (m_statements.size() >= kKeptStatements) {
    CloseAll();
    // CloseAll has just cleared these; without setting them again the next call would drop the new
    // statement as foreign.
    m_handle = handle;
    m_session = session;
  }
  MYSQL_STMT* stmt = mysql_stmt_init(handle);
  if (!stmt) {
    // No statement exists yet, so the error is read from the connection handle.
    m_errno = mysql_errno(handle);
    m_error = std::string("mysql_stmt_init() fail, ") +
              VYK90::ServerErrorText(mysql_errno(handle), mysql_error(handle));
    return nullptr;
  }
  std::string text = "insert ignore into `" + table +
                     "`(chltest_uid, test_datasn_min, test_datasn_max, test_record_count, "
                     "test_len, test_data, insert_time) values";
  for (size_t i = 0; i < rows; ++i)
    text += i ? ", (?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?)";
  if (mysql_stmt_prepare(stmt, text.data(), static_cast<unsigned long>(text.size())) != 0) {
    m_errno = mysql_stmt_errno(stmt);
    m_error = CallError("mysql_stmt_prepare()", stmt);
    mysql_stmt_close(stmt);
    return nullptr;
  }
  m_statements.emplace(std::pair{table, rows}, stmt);
  return stmt;
}

bool CBlobRowInserter::Insert(CWorkerConnect* conn, const std::string& table, const Row& row)
{
  return InsertRows(conn, table, &row, 1);
}

bool CBlobRowInserter::InsertRows(CWorkerConnect* conn, const std::string& table, const Row* rows,
                                  size_t count)
{
  m_error.clear();
  m_errno = 0;
  if (!SqlStatement::IsValidName(table)) {
    m_error = "invalid table name";
    return false;
  }
  if (!conn || !conn->IsConnected()) {
    m_error = "not connected";
    return false;
  }
  MYSQL* handle = conn->LockHandle();
  // Releases the handle on every return below, including the one for a null handle.
  struct Unlock {
    CWorkerConnect* c;
    ~Unlock() { c->UnlockHandle(); }
  } unlock{conn};
  if (!handle) {
    m_error = "not connected";
    return false;
  }
  while (count > 0) {
    // Halving from 16 keeps the batch sizes to powers of two: 11 rows go as 8, 2 and 1. The byte
    // limit halves further: 16 rows of 102400 bytes make 1638400, above 1048576, so 8 go first. A
    // single row is sent whatever its size.
    size_t n = kRowsPerStatement;
    while (n > count)
      n /= 2;
    while (n > 1 && Bytes(rows, n) > kStatementBytes)
      n /= 2;
    if (!Execute(handle, table, rows, n))
      return false;
    rows += n;
    count -= n;
  }
  return true;
}

bool CBlobRowInserter::Execute(MYSQL* handle, const std::string& table, const Row* rows, size_t n)
{
  MYSQL_STMT* stmt = Prepared(handle, table, n);
  if (!stmt) {
    CloseAll();
    return false;
  }
  // Sized once and not grown afterwards, since the binds keep pointers into it until the
  // execution. A kept statement still needs new binds each time, as these buffers end with the
  // call.
  std::vector<uint64_t> values(n * kParamCount);
  std::vector<MYSQL_BIND> binds(n * kParamCount);
  std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
  for (size_t r = 0; r < n; ++r) {
    uint64_t* v = &values[r * kParamCount];
    const Row& row = rows[r];
    v[0] = row.testId;
    v[1] = row.firstSn;
    v[2] = row.lastSn;
    v[3] = row.count;
    v[4] = row.recordLen;
    // v[5] is skipped, as that place belongs to the blob.
    v[6] = row.insertTimeUs;
    for (unsigned i = 0; i < kParamCount; ++i) {
      MYSQL_BIND& b = binds[r * kParamCount + i];
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &v[i];
      b.is_unsigned = 1;
    }
    binds[r * kParamCount + kBlobParam].buffer_type = MYSQL_TYPE_BLOB;  // its bytes go as long data
    binds[r * kParamCount + kBlobParam].buffer = nullptr;
  }
  if (mysql_stmt_bind_param(stmt, binds.data()) != 0)
    return Fail(stmt, "mysql_stmt_bind_param()");
  // An empty blob still sends one empty piece so that the value is '' and not NULL.
  static const char kNone = 0;
  // Long data has to be sent after the bind and before the execution; a new bind would discard it.
  for (size_t r = 0; r < n; ++r) {
    const char* bytes = rows[r].size ? reinterpret_cast<const char*>(rows[r].data) : &kNone;
    if (mysql_stmt_send_long_data(stmt, static_cast<unsigned>(r * kParamCount + kBlobParam), bytes,
                                  static_cast<unsigned long>(rows[r].size)) != 0)
      return Fail(stmt, "mysql_stmt_send_long_data()");
  }
  if (mysql_stmt_execute(stmt) != 0)
    return Fail(stmt, "mysql_stmt_execute()");
  return true;
}
