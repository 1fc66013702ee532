// Test fixture of the table code: the library's test schema (test_schema.h) with the session's
// sql_mode set explicitly (strict), small readers of what exists on the server, and a pinned
// local time zone for tests of local-time suffixes. Used by unit tests only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dblib/core/db_connect.h"
#include "dblib/core/test_schema.h"

namespace dbtest {

class TableTest : public SchemaTest {
protected:
  static constexpr const char* kSqlMode = "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION";

  void SetUp() override
  {
    SchemaTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(Run(std::string("SET SESSION sql_mode='") + kSqlMode + "'")) << conn.LastError();
  }

  // A statement of the test itself (fixed text).
  bool Run(const std::string& sql) { return conn.ExeNoRs(SqlStatement(sql), false); }
  bool Run(const SqlStatement& sql) { return conn.ExeNoRs(sql, false); }

  // The first column of every row ("" for NULL).
  std::vector<std::string> Column(const SqlStatement& sql)
  {
    std::vector<std::string> out;
    CRecordSet rs;
    if (!conn.ExeQuery(sql, rs))
      return out;
    for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow())
      out.push_back(rs.GetText(0) ? std::string(rs.GetText(0), rs.GetLength(0)) : std::string());
    return out;
  }
  std::vector<std::string> Column(const std::string& sql) { return Column(SqlStatement(sql)); }
  std::string Scalar(const std::string& sql)
  {
    const std::vector<std::string> column = Column(sql);
    return column.empty() ? std::string() : column.front();
  }
  // The schema's tables, sorted byte-wise.
  std::vector<std::string> Tables()
  {
    return Column(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"
        " ORDER BY BINARY TABLE_NAME");
  }
  bool HasTable(const std::string& name)
  {
    SqlStatement sql(
        "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
        "TABLE_NAME=?");
    sql.Text(name);
    return !Column(sql).empty();
  }
};

// Pins the local time zone while it lives (default: China Standard Time, no daylight saving).
class PinnedTz {
public:
  explicit PinnedTz(const char* tz = "CST-8")
  {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (old)
      m_old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~PinnedTz()
  {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  PinnedTz(const PinnedTz&) = delete;
  PinnedTz& operator=(const PinnedTz&) = delete;

private:
  bool m_had = false;
  std::string m_old;
};

}  // namespace dbtest
