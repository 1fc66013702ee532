// Pieces shared by the restore writers: the table check that creates a missing table, and a
// prepared statement whose values are bound from memory that the caller keeps alive, with blobs
// sent as long data without a copy. Internal to dblib/store.
#pragma once

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "dblib/core/dovrel_context.h"

namespace DovrelStore {

// The table `name` of base `base`: created from the base's definition when it does not exist
// yet. False when the creation failed (logged by the executor).
bool EnsureRestoreTable(DovrelContext& self, std::string_view base, const std::string& name);

// One prepared statement on a client handle whose connection lock the caller holds for the
// statement's whole life. Values are added in the order of the statement's '?'; a blob refers to
// the caller's bytes, which must outlive Execute. Execute may run again after the values were
// cleared and added anew (the statement is prepared once). Each failing client call writes
// "<op>: mysql_stmt_...() fail, <error>" (level 2, line key 110).
class BoundStatement {
public:
  BoundStatement(MYSQL* handle, const char* op) : m_handle(handle), m_op(op) {}
  ~BoundStatement();
  BoundStatement(const BoundStatement&) = delete;
  BoundStatement& operator=(const BoundStatement&) = delete;

  // `text` holds only checked names and '?' placeholders (SqlStatement::Template()).
  bool Prepare(const std::string& text);
  BoundStatement& Value(uint64_t v);
  BoundStatement& Double(double v);
  BoundStatement& Text(std::string_view bytes);
  BoundStatement& Blob(const void* data, size_t length, enum_field_types type);
  void ClearValues() { m_values.clear(); }
  bool Execute();
  // The client's error number of the last failure (0 when none).
  unsigned Errno() const { return m_errno; }
  // A failure of Execute with this error number writes no line: TakeHeldLine hands it out, for a
  // caller that first looks whether the failure matters. That look must not run on the
  // connection while the statement lives (a statement on it could reopen the session under it).
  void HoldLineOf(unsigned error) { m_held = error; }
  std::string TakeHeldLine() { return std::move(m_heldLine); }

private:
  struct Param {
    enum_field_types type = MYSQL_TYPE_NULL;
    uint64_t u = 0;
    double d = 0;
    std::string text;
    const void* blob = nullptr;
    size_t length = 0;
  };
  bool Fail(const char* call);

  MYSQL* m_handle;
  const char* m_op;
  MYSQL_STMT* m_stmt = nullptr;
  std::deque<Param> m_values;
  unsigned m_errno = 0;
  unsigned m_held = 0;
  std::string m_heldLine;
};

}  // namespace DovrelStore
