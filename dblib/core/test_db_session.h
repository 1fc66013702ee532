// Test helpers: a connection of its own to the server that the test command started, in a schema
// of its own. For unit tests only.
//
// The session reads KETRIN_TEST_DB_HOST, _PORT, _USER and _PASSWORD; when they are absent it is
// not Available() and the test skips. Otherwise it connects with character set latin1 (code page
// 936 bytes pass unchanged), no multi-statements and no automatic reconnect, sets sql_mode
// explicitly (strict), creates a latin1 schema with a name unique to the process and the session,
// uses it, and drops it when destroyed. It implements ISchemaSql, draining every result.
//
// One session belongs to one thread at a time. ServerTest is the fixture of such tests; PinnedTz
// pins the local time zone of tests of local-time suffixes.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "dblib/core/schema_sql.h"

namespace dbtest {

class TestDbSession : public DovrelSchema::ISchemaSql {
public:
  static constexpr const char* kSqlMode = "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION";

  TestDbSession()
  {
    const char* host = std::getenv("KETRIN_TEST_DB_HOST");
    const char* port = std::getenv("KETRIN_TEST_DB_PORT");
    const char* user = std::getenv("KETRIN_TEST_DB_USER");
    const char* password = std::getenv("KETRIN_TEST_DB_PASSWORD");
    if (!host || !*host || !port || !user)
      return;
    m_conn = mysql_init(nullptr);
    mysql_options(m_conn, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(m_conn, host, user, password ? password : "", nullptr,
                            static_cast<unsigned>(std::atoi(port)), nullptr, 0)) {
      m_error = mysql_error(m_conn);
      return;
    }
    static std::atomic<unsigned> counter{0};
    // <chrono> does not compile under the code page 936 execution character set.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ticks = now.tv_sec * 1000000000ull + now.tv_nsec;
    m_schema = "ketrin_t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
               std::to_string(ticks % 1000000007ull);
    m_ready = Execute(std::string("SET SESSION sql_mode='") + kSqlMode + "'") &&
              Execute("CREATE DATABASE `" + m_schema + "` CHARACTER SET latin1") &&
              mysql_select_db(m_conn, m_schema.c_str()) == 0;
    m_created = m_ready;
  }

  ~TestDbSession() override
  {
    if (m_created)
      Execute("DROP DATABASE IF EXISTS `" + m_schema + "`");
    if (m_conn)
      mysql_close(m_conn);
  }

  TestDbSession(const TestDbSession&) = delete;
  TestDbSession& operator=(const TestDbSession&) = delete;

  // True when the variables are set (a connection failure then fails the test, not skips it).
  static bool Configured()
  {
    const char* host = std::getenv("KETRIN_TEST_DB_HOST");
    return host && *host;
  }
  bool Ready() const { return m_ready; }
  const std::string& Schema() const { return m_schema; }
  const std::string& LastError() const { return m_error; }
  MYSQL* Handle() { return m_conn; }

  bool Execute(const std::string& sql) override
  {
    if (!m_conn)
      return false;
    if (mysql_real_query(m_conn, sql.data(), sql.size()) != 0) {
      m_error = mysql_error(m_conn);
      return false;
    }
    return ConsumeCurrent() && DrainRest();
  }

  bool Query(const std::string& sql, std::vector<DovrelSchema::SqlRow>& rows) override
  {
    rows.clear();
    if (!m_conn || mysql_real_query(m_conn, sql.data(), sql.size()) != 0) {
      m_error = m_conn ? mysql_error(m_conn) : "no connection";
      return false;
    }
    MYSQL_RES* result = mysql_store_result(m_conn);
    if (result) {
      const unsigned fields = mysql_num_fields(result);
      while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        DovrelSchema::SqlRow out(fields);
        for (unsigned i = 0; i < fields; ++i) {
          if (row[i])
            out[i] = std::string(row[i], lengths[i]);
        }
        rows.push_back(std::move(out));
      }
      mysql_free_result(result);
    } else if (mysql_field_count(m_conn) != 0) {
      m_error = mysql_error(m_conn);
      return false;
    }
    return DrainRest();
  }

  bool RunList(const std::vector<std::string>& statements, const char*) override
  {
    bool ok = true;
    for (const std::string& sql : statements)
      ok = Execute(sql) && ok;
    return ok;
  }

  // Helpers of the tests, all in the session's schema.
  std::string Scalar(const std::string& sql)
  {
    std::vector<DovrelSchema::SqlRow> rows;
    if (!Query(sql, rows) || rows.empty() || rows[0].empty() || !rows[0][0])
      return {};
    return *rows[0][0];
  }
  std::vector<std::string> Column(const std::string& sql)
  {
    std::vector<DovrelSchema::SqlRow> rows;
    std::vector<std::string> out;
    Query(sql, rows);
    for (const auto& row : rows)
      out.push_back(row.empty() || !row[0] ? std::string() : *row[0]);
    return out;
  }
  // Names of the session schema's tables, sorted.
  std::vector<std::string> Tables()
  {
    return Column("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"
                  " ORDER BY BINARY TABLE_NAME");
  }
  bool HasTable(const std::string& name)
  {
    std::vector<DovrelSchema::SqlRow> rows;
    std::string sql = "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                      "TABLE_NAME='" + Escape(name) + "'";
    return Query(sql, rows) && !rows.empty();
  }
  std::string Escape(const std::string& text)
  {
    std::string out(text.size() * 2 + 1, '\0');
    out.resize(mysql_real_escape_string(m_conn, out.data(), text.data(), text.size()));
    return out;
  }

private:
  // Frees the current result, if the statement made one.
  bool ConsumeCurrent()
  {
    if (MYSQL_RES* result = mysql_store_result(m_conn)) {
      mysql_free_result(result);
      return true;
    }
    if (mysql_field_count(m_conn) != 0) {
      m_error = mysql_error(m_conn);
      return false;
    }
    return true;
  }

  // Reads and frees every further result (a CALL's status result among them).
  bool DrainRest()
  {
    int status = 0;
    while ((status = mysql_next_result(m_conn)) == 0) {
      if (!ConsumeCurrent())
        return false;
    }
    if (status > 0) {
      m_error = mysql_error(m_conn);
      return false;
    }
    return true;
  }

  MYSQL* m_conn = nullptr;
  std::string m_schema;
  std::string m_error;
  bool m_ready = false;
  bool m_created = false;
};

// A test against the server: skips when the variables are absent, fails when the session could
// not be made.
class ServerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!TestDbSession::Configured()) {
      GTEST_SKIP() << "KETRIN_TEST_DB_HOST is not set";
    }
    ASSERT_TRUE(db.Ready()) << db.LastError();
  }
  TestDbSession db;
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
