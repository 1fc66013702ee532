// The few ways in which the schema code sends SQL, as an interface: the library binds it to its
// main connection, tests to a connection of their own.
//
// Implementations run one statement per call (never several in one text), drain every result the
// server sends (a CALL sends one more than its statements), and log a failure with the statement
// text. Result values arrive as the server's text; a NULL column is an empty optional.
//
// Callers: the table set-up and split-table code of dblib/core and dblib/query. An implementation
// decides its own locking; the callers that must hold the split-table lock around a statement
// take it before calling (the connection's own lock is always the inner one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DovrelSchema {

using SqlRow = std::vector<std::optional<std::string>>;

class ISchemaSql {
public:
  virtual ~ISchemaSql() = default;
  // Runs a statement that returns no rows (or whose rows are not wanted). True on success.
  virtual bool Execute(const std::string& sql) = 0;
  // Runs a query and returns its rows. False (rows emptied) when the statement failed.
  virtual bool Query(const std::string& sql, std::vector<SqlRow>& rows) = 0;
  // Runs a statement list in order, every statement even after a failure, under the operation
  // name given for the log; true only when every statement succeeded.
  virtual bool RunList(const std::vector<std::string>& statements, const char* operation) = 0;
};

}  // namespace DovrelSchema

namespace DovrelSchema {

// An integer result column: the text read as a signed 64-bit decimal number (what follows the
// digits ignored), NULL or no number giving 0. Callers keep the low bits their field holds.
inline int64_t ColumnInt(const SqlRow& row, size_t index)
{
  if (index >= row.size() || !row[index])
    return 0;
  const std::string& text = *row[index];
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    negative = text[pos++] == '-';
  uint64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// A text result column; NULL gives an empty text.
inline std::string ColumnText(const SqlRow& row, size_t index)
{
  return index < row.size() && row[index] ? *row[index] : std::string();
}

}  // namespace DovrelSchema
