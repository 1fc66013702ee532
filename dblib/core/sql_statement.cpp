/*
 * Turns a template of SQL text and separately given values into a statement that is either
 * complete or marked invalid. One quote-aware scan finds the open placeholders for the
 * constructor, Name() and Problem(), so they agree on what is quoted text. Names go into the text
 * at once, while values collect in m_params, where position alone ties each to its '?'. A refused
 * argument does not break the call chain: it is noted in m_problem and shows when Problem() is
 * asked.
 */
#include "dblib/core/sql_statement.h"

#include <charconv>
#include <cmath>

namespace {

constexpr size_t kMaxNameLength = 64;

}  // namespace

SqlStatement::SqlStatement(std::string_view templ) : m_text(templ)
{
  // Counting once is enough: a name is written between backquotes and cannot hold '?', so Name()
  // shifts the slots without changing their number.
  m_valueSlots = FindPlaceholders('?').size();
}

std::vector<size_t> SqlStatement::FindPlaceholders(char kind) const
{
  std::vector<size_t> at;
  char quote = 0;
  for (size_t i = 0; i < m_text.size(); ++i) {
    char c = m_text[i];
    if (quote) {
      // In a backquoted name the backslash is an ordinary byte and must not hide the closing
      // backquote. A doubled quote needs no case of its own: in 'it''s' the second quote closes
      // the text and the third opens it again.
      if (c == '\\' && quote != '`')
        ++i;  // the escaped byte is text
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`')
      quote = c;
    else if (kind == '?' && c == '?')
      at.push_back(i);
    else if (kind == '{' && c == '{' && i + 1 < m_text.size() && m_text[i + 1] == '}')
      at.push_back(i);
  }
  return at;
}

bool SqlStatement::IsValidName(std::string_view name)
{
  if (name.empty() || name.size() > kMaxNameLength)
    return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

std::string SqlStatement::FormatDouble(double v)
{
  if (!std::isfinite(v))
    return {};
  char buf[64];
  // The shortest form of a double takes at most 24 characters, so the buffer holds it and the
  // error code is not looked at.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

SqlStatement& SqlStatement::Name(std::string_view name)
{
  std::vector<size_t> slots = FindPlaceholders('{');
  if (slots.empty()) {
    m_problem = "more names than placeholders";
  } else if (!IsValidName(name)) {
    m_problem = "refused name";
    m_text.replace(slots.front(), 2, "`?name`");  // keeps the slot from being filled later
  } else {
    m_text.replace(slots.front(), 2, "`" + std::string(name) + "`");
  }
  return *this;
}

SqlStatement& SqlStatement::Value(int64_t v)
{
  Param& p = m_params.emplace_back();
  p.kind = Kind::Signed;
  p.i = v;
  return *this;
}

SqlStatement& SqlStatement::Value(uint64_t v)
{
  Param& p = m_params.emplace_back();
  p.kind = Kind::Unsigned;
  p.u = v;
  return *this;
}

SqlStatement& SqlStatement::Value(double v)
{
  if (!std::isfinite(v))
    m_problem = "refused floating-point value (not a finite number)";
  Param& p = m_params.emplace_back();
  p.kind = Kind::Double;
  p.d = v;
  return *this;
}

SqlStatement& SqlStatement::Text(std::string_view bytes)
{
  Param& p = m_params.emplace_back();
  p.kind = Kind::Text;
  p.bytes.assign(bytes);
  return *this;
}

SqlStatement& SqlStatement::Refuse(std::string_view why)
{
  if (m_problem.empty())
    m_problem.assign(why);
  // The Null entry keeps the later values in their positions.
  m_params.emplace_back();
  return *this;
}

SqlStatement& SqlStatement::Blob(const void* data, size_t length)
{
  Param& p = m_params.emplace_back();
  p.kind = Kind::Blob;
  // An empty blob keeps its kind and is written as '' rather than NULL; data may then be null.
  if (length)
    p.bytes.assign(static_cast<const char*>(data), length);
  return *this;
}

SqlStatement& SqlStatement::Null()
{
  m_params.emplace_back();
  return *this;
}

std::string SqlStatement::Problem() const
{
  if (!m_problem.empty())
    return m_problem;
  if (!FindPlaceholders('{').empty())
    return "name placeholder left open";
  if (m_params.size() != m_valueSlots)
    return "values given: " + std::to_string(m_params.size()) +
           ", placeholders: " + std::to_string(m_valueSlots);
  return {};
}

std::string SqlStatement::Literal(const Param& p, const std::string& escapedBytes) const
{
  switch (p.kind) {
    case Kind::Null: return "NULL";
    case Kind::Signed: return std::to_string(p.i);
    case Kind::Unsigned: return std::to_string(p.u);
    case Kind::Double: return FormatDouble(p.d);
    case Kind::Text:
    case Kind::Blob: return "'" + escapedBytes + "'";
  }
  return "NULL";
}

bool SqlStatement::WantsPrepared() const
{
  if (m_prepared)
    return true;
  for (const Param& p : m_params)
    if (p.kind == Kind::Blob)
      return true;
  return false;
}
