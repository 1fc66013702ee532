/*
 * Creates missing tables for the restore writers and runs prepared statements through the MySQL C
 * client. Values are only queued as they are added; Execute turns the queue into binds, sends the
 * blob bytes, runs the statement and discards any result rows. Failing calls before the close go
 * through Fail, which keeps the error number and writes or holds the log line.
 */
#include "dblib/store/restore_statement.h"

#include <errmsg.h>

#include <vector>

#include "dblib/core/dovrel_tables.h"
#include "dblib/core/table_schema.h"
#include "dblib/store/test_rows_detail.h"
#include "dblib/support/server_error_text.h"

namespace DovrelStore {

bool EnsureRestoreTable(DovrelContext& self, std::string_view base, const std::string& name)
{
  if (IDovrelTables* tables = self.Tables())
    return tables->EnsureTable(base, name);
  // Without a table service the definition is looked up here; an unknown base gives false before
  // any SQL runs.
  const DovrelSchema::TableDef* def = DovrelSchema::FindTable(base);
  return def && Exec(self, DovrelSchema::CreateTableStatement(*def, name));
}

BoundStatement::~BoundStatement()
{
  // The close frees the statement even when it fails, so the error is read from the connection
  // handle.
  if (m_stmt && mysql_stmt_close(m_stmt) != 0)
    Line("%s: mysql_stmt_close() fail, %s", m_op,
         VYK90::ServerErrorText(mysql_errno(m_handle), mysql_error(m_handle)).c_str());
}

bool BoundStatement::Fail(const char* call)
{
  // Until mysql_stmt_init() succeeds there is no statement to ask, so the error comes from the
  // connection.
  m_errno = m_stmt ? mysql_stmt_errno(m_stmt) : mysql_errno(m_handle);
  const char* text = m_stmt ? mysql_stmt_error(m_stmt) : mysql_error(m_handle);
  const std::string error = VYK90::ServerErrorText(m_errno, text);
  // Zero holds nothing. InsertTestRow holds kErDupEntry: a duplicate row leaves its line in
  // m_heldLine, while another error is logged at once.
  if (m_held != 0 && m_errno == m_held) {
    m_heldLine = std::string(m_op) + ": " + call + " fail, " + error;
    return false;
  }
  Line("%s: %s fail, %s", m_op, call, error.c_str());
  return false;
}

bool BoundStatement::Prepare(const std::string& text)
{
  m_errno = 0;
  if (!m_handle) {
    m_errno = CR_SERVER_GONE_ERROR;
    Line("%s: mysql_stmt_init() fail, %s", m_op, "mysql 句柄无效");
    return false;
  }
  m_stmt = mysql_stmt_init(m_handle);
  if (!m_stmt)
    return Fail("mysql_stmt_init()");
  if (mysql_stmt_prepare(m_stmt, text.data(), static_cast<unsigned long>(text.size())) != 0)
    return Fail("mysql_stmt_prepare()");
  return true;
}

BoundStatement& BoundStatement::Value(uint64_t v)
{
  Param& p = m_values.emplace_back();
  p.type = MYSQL_TYPE_LONGLONG;
  p.u = v;
  return *this;
}

BoundStatement& BoundStatement::Double(double v)
{
  Param& p = m_values.emplace_back();
  p.type = MYSQL_TYPE_DOUBLE;
  p.d = v;
  return *this;
}

BoundStatement& BoundStatement::Text(std::string_view bytes)
{
  Param& p = m_values.emplace_back();
  p.type = MYSQL_TYPE_STRING;
  // The bytes are copied, so unlike a blob's they need not outlive this call.
  p.text.assign(bytes);
  return *this;
}

BoundStatement& BoundStatement::Blob(const void* data, size_t length, enum_field_types type)
{
  Param& p = m_values.emplace_back();
  p.type = type;
  p.blob = data;
  p.length = length;
  return *this;
}

bool BoundStatement::Execute()
{
  m_errno = 0;
  m_heldLine.clear();
  if (!m_stmt)
    return false;
  // The client keeps pointers to these buffers and lengths until execution, so both vectors get
  // their final size first and never grow.
  std::vector<MYSQL_BIND> binds(m_values.size());
  std::vector<unsigned long> lengths(m_values.size());
  for (size_t i = 0; i < m_values.size(); ++i) {
    Param& p = m_values[i];
    MYSQL_BIND& b = binds[i];
    b.buffer_type = p.type;
    switch (p.type) {
      case MYSQL_TYPE_LONGLONG:
        b.buffer = &p.u;
        // Without this flag a value above 2^63-1 would be sent as negative, 2^64-1 as -1.
        b.is_unsigned = 1;
        break;
      case MYSQL_TYPE_DOUBLE: b.buffer = &p.d; break;
      case MYSQL_TYPE_STRING:
        lengths[i] = static_cast<unsigned long>(p.text.size());
        b.buffer = p.text.data();
        b.buffer_length = lengths[i];
        b.length = &lengths[i];
        break;
      default: break;  // a blob: buffer and length 0, its bytes go as long data
    }
  }
  if (!binds.empty() && mysql_stmt_bind_param(m_stmt, binds.data()) != 0)
    return Fail("mysql_stmt_bind_param()");
  // Long data must follow the bind and precede the execution; i is the zero-based position of the
  // '?'.
  for (size_t i = 0; i < m_values.size(); ++i) {
    const Param& p = m_values[i];
    if (p.type != MYSQL_TYPE_BLOB && p.type != MYSQL_TYPE_MEDIUM_BLOB)
      continue;
    // An empty blob still sends one empty piece, so the value is '' and not NULL.
    if (mysql_stmt_send_long_data(m_stmt, static_cast<unsigned>(i),
                                  static_cast<const char*>(p.blob),
                                  static_cast<unsigned long>(p.length)) != 0)
      return Fail("mysql_stmt_send_long_data()");
  }
  if (mysql_stmt_execute(m_stmt) != 0)
    return Fail("mysql_stmt_execute()");
  // Unread rows would make the connection's next command fail as out of sync.
  if (mysql_stmt_field_count(m_stmt) > 0)
    mysql_stmt_store_result(m_stmt);
  mysql_stmt_free_result(m_stmt);
  return true;
}

}  // namespace DovrelStore
