// The one way the database library builds a statement from values it did not write itself.
//
// A statement is a template of SQL text with two kinds of placeholder:
//   ?   a value: filled by Value()/Text()/Blob()/Null() in template order. It reaches the server
//       either as a parameter of a prepared statement (TDBConnect::ExePrepared) or as an escaped
//       literal (TDBConnect::ExeQuery / ExeNoRs, which escape with the connection's character
//       set, latin1, so that code page 936 bytes pass unchanged);
//   {}  a name (table, column, procedure): filled by Name() in template order at once. A name is
//       1 to 64 bytes of ASCII letters, digits and '_' and is written between backquotes;
//       anything else is refused.
// Placeholders inside quoted text ('...', "...", `...`) of the template are plain text.
//
// Numbers are written locale-free: integers in decimal, floating-point values in the shortest
// form that reads back to the same double; NaN and infinities are refused. A refused name or
// value, or a count of values that does not match the template, leaves the statement invalid
// (Valid() false, Problem() says why) and every execution of it fails without contacting the
// server.
//
// Template() is the text to log: the template with its names filled in and its '?' kept, so a
// log line never shows a value. Values are kept in the statement until it is destroyed.
//
// A statement is a plain value: copyable, not shared between threads while being filled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SqlStatement {
public:
  enum class Kind : uint8_t { Null, Signed, Unsigned, Double, Text, Blob };

  struct Param {
    Kind kind = Kind::Null;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string bytes;  // Text and Blob
  };

  // A statement without placeholders may be built from any fixed text of the library.
  explicit SqlStatement(std::string_view templ);

  // Fill the next name placeholder.
  SqlStatement& Name(std::string_view name);
  // Fill the next value placeholder.
  SqlStatement& Value(int64_t v);
  SqlStatement& Value(uint64_t v);
  SqlStatement& Value(int32_t v) { return Value(static_cast<int64_t>(v)); }
  SqlStatement& Value(uint32_t v) { return Value(static_cast<uint64_t>(v)); }
  SqlStatement& Value(double v);
  SqlStatement& Text(std::string_view bytes);
  SqlStatement& Blob(const void* data, size_t length);
  SqlStatement& Null();
  // Takes the place of the next value and leaves the statement invalid with `why` as its problem
  // (the first problem stays): a writer's own refusal of a value, which the log then shows.
  SqlStatement& Refuse(std::string_view why);

  bool Valid() const { return Problem().empty(); }
  // Why the statement is invalid ("" when it is valid).
  std::string Problem() const;

  // The template with names filled in: what is logged and what a prepared statement sends.
  const std::string& Template() const { return m_text; }
  const std::vector<Param>& Params() const { return m_params; }
  bool HasValues() const { return !m_params.empty(); }

  // Sends the values as parameters of a prepared statement where the connection can (statements
  // without a result set). A statement with a blob value is always sent that way.
  SqlStatement& UsePrepared()
  {
    m_prepared = true;
    return *this;
  }
  bool WantsPrepared() const;

  // Marks a statement that the server may work on for longer than a session's read time-out
  // without sending a byte (an "optimize table" of a large table): sent as text, its wait for the
  // answer goes on past the time-out for as long as the server shows its session still running a
  // statement (TDBConnect, db_connect.h).
  SqlStatement& MayRunLong()
  {
    m_mayRunLong = true;
    return *this;
  }
  bool RunsLong() const { return m_mayRunLong; }

  // The text with every '?' replaced by a literal; `escape` turns raw bytes into the escaped
  // body of a single-quoted literal. Empty when the statement is invalid.
  template <class Escape>
  std::string Expand(Escape&& escape) const;

  // True for 1 to 64 bytes of [A-Za-z0-9_].
  static bool IsValidName(std::string_view name);
  // Locale-free shortest text of a finite double ("" for NaN and infinities).
  static std::string FormatDouble(double v);

private:
  // Offsets in m_text of the '?' and '{}' placeholders that are still open, in order.
  std::vector<size_t> FindPlaceholders(char kind) const;
  std::string Literal(const Param& p, const std::string& escapedBytes) const;

  std::string m_text;
  std::vector<Param> m_params;
  size_t m_valueSlots = 0;
  std::string m_problem;
  bool m_prepared = false;
  bool m_mayRunLong = false;
};

template <class Escape>
std::string SqlStatement::Expand(Escape&& escape) const
{
  if (!Valid())
    return {};
  std::vector<size_t> slots = FindPlaceholders('?');
  std::string out;
  size_t from = 0;
  for (size_t k = 0; k < slots.size(); ++k) {
    out.append(m_text, from, slots[k] - from);
    const Param& p = m_params[k];
    std::string escaped;
    if (p.kind == Kind::Text || p.kind == Kind::Blob)
      escaped = escape(p.bytes);
    out += Literal(p, escaped);
    from = slots[k] + 1;
  }
  out.append(m_text, from, std::string::npos);
  return out;
}
