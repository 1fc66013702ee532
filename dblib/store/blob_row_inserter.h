// The blob rows of the detail-data tables: "insert ignore" through prepared statements that stay
// prepared on one worker connection, so that rows cost one execution and their blobs go up as
// long data straight from the caller's bytes. Rows of one table go together: one statement takes
// up to kRowsPerStatement rows (a statement per power of two of rows, so a table needs at most
// five shapes), which saves a round trip per row, and at most kStatementBytes of blobs (one row
// at least), so that the server need not hold many large rows at once.
//
// The statements belong to the connection's session: they are dropped when the connection is
// reopened (another handle or session id), when a call fails and when the inserter is closed.
// At most kKeptStatements are kept; one more drops them all first.
//
// Ownership: the caller's connection must outlive the inserter or see CloseAll first.
// Threads: the worker that owns the connection only.
#pragma once

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "dblib/core/db_connect.h"

class CBlobRowInserter {
public:
  static constexpr size_t kKeptStatements = 1024;
  static constexpr size_t kRowsPerStatement = 16;  // a power of two
  static constexpr size_t kStatementBytes = size_t{1} << 20;

  struct Row {
    uint32_t testId = 0;
    uint32_t firstSn = 0;
    uint32_t lastSn = 0;
    uint32_t count = 0;
    uint32_t recordLen = 0;
    uint64_t insertTimeUs = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
  };

  CBlobRowInserter() = default;
  ~CBlobRowInserter() { CloseAll(); }
  CBlobRowInserter(const CBlobRowInserter&) = delete;
  CBlobRowInserter& operator=(const CBlobRowInserter&) = delete;

  // Inserts one row into `table` (a checked name). False when the connection is not open, the
  // name is refused or a client call fails; Error() then names the call and the client's text
  // with its number and its quoted values cut out.
  bool Insert(CWorkerConnect* conn, const std::string& table, const Row& row);
  // Inserts `count` rows into `table` in their order, kRowsPerStatement or the largest power of
  // two that is left a statement. On failure some of the rows may be stored already: "insert
  // ignore" makes a retry of all of them safe.
  bool InsertRows(CWorkerConnect* conn, const std::string& table, const Row* rows, size_t count);
  const std::string& Error() const { return m_error; }
  // The client's (or server's) error number of the last failed client call (0 when the failure
  // was none of theirs, or there was none).
  unsigned ErrorNumber() const { return m_errno; }
  // Closes every kept statement.
  void CloseAll();
  size_t KeptCount() const { return m_statements.size(); }

private:
  MYSQL_STMT* Prepared(MYSQL* handle, const std::string& table, size_t rows);
  bool Execute(MYSQL* handle, const std::string& table, const Row* rows, size_t n);
  bool Fail(MYSQL_STMT* stmt, const char* call);
  static std::string CallError(const char* call, MYSQL_STMT* stmt);

  std::map<std::pair<std::string, size_t>, MYSQL_STMT*> m_statements;  // by table and rows
  MYSQL* m_handle = nullptr;
  unsigned long m_session = 0;
  std::string m_error;
  unsigned m_errno = 0;
};
