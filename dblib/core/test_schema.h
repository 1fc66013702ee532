// Test fixture of the database library: a latin1 schema of its own on the server that the test
// command started (KETRIN_TEST_DB_HOST/_PORT/_USER/_PASSWORD), created with a name unique to the
// process and test, dropped afterwards. Tests skip when the variables are absent. Used by unit
// tests only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dblib/core/db_connect.h"
#include "logging/log_file.h"

namespace dbtest {

struct ServerSettings {
  std::string host;
  std::string user;
  std::string password;
  uint32_t port = 0;

  static ServerSettings FromEnv()
  {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    };
    ServerSettings s;
    s.host = env("KETRIN_TEST_DB_HOST");
    s.user = env("KETRIN_TEST_DB_USER");
    s.password = env("KETRIN_TEST_DB_PASSWORD");
    s.port = static_cast<uint32_t>(std::atoi(env("KETRIN_TEST_DB_PORT").c_str()));
    return s;
  }
  bool Present() const { return !host.empty() && port != 0; }
};

// The rows of a query, each as its fields joined by '|' (NULL as "NULL"); empty when it failed.
inline std::vector<std::string> QueryRows(CMainConnect& conn, const std::string& query)
{
  std::vector<std::string> rows;
  CRecordSet rs;
  if (!conn.ExeQuery(SqlStatement(query), rs))
    return rows;
  for (MYSQL_ROW row = rs.FetchRow(); row; row = rs.NextRow()) {
    std::string line;
    for (unsigned f = 0; f < rs.FieldCount(); ++f) {
      if (f)
        line += '|';
      const char* t = rs.GetText(f);
      line += t ? std::string(t, rs.GetLength(f)) : "NULL";
    }
    rows.push_back(line);
  }
  return rows;
}

// Creates the schema in SetUp and opens `conn` on it; drops it in TearDown.
class SchemaTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    server = ServerSettings::FromEnv();
    if (!server.Present())
      GTEST_SKIP() << "KETRIN_TEST_DB_HOST/_PORT are not set: no test database";
    static std::atomic<int> counter{0};
    schema = "ketrin_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    CMainConnect admin;
    ASSERT_TRUE(admin.Open(server.host, server.user, server.password, "", server.port))
        << admin.LastError();
    ASSERT_TRUE(
        admin.ExeNoRs(SqlStatement("CREATE DATABASE {} CHARACTER SET latin1").Name(schema), false))
        << admin.LastError();
    created = true;
    ASSERT_TRUE(conn.Open(server.host, server.user, server.password, schema, server.port))
        << conn.LastError();
  }

  void TearDown() override
  {
    conn.Close();
    if (!created)
      return;
    CMainConnect admin;
    if (admin.Open(server.host, server.user, server.password, "", server.port))
      admin.ExeNoRs(SqlStatement("DROP DATABASE IF EXISTS {}").Name(schema), false);
  }

  // A second connection on the same schema.
  bool OpenOther(CMainConnect& other)
  {
    return other.Open(server.host, server.user, server.password, schema, server.port);
  }

  ServerSettings server;
  std::string schema;
  bool created = false;
  CMainConnect conn;
};

// A log of its own in a temporary folder, so that a test can read what the operations wrote.
class LogCapture {
public:
  LogCapture()
  {
    char tmpl[] = "/tmp/ketrin_dblog_XXXXXX";
    m_dir = mkdtemp(tmpl);
    CLogFile::GetInstance().SetLogName((m_dir + "/db_").c_str());
  }
  ~LogCapture()
  {
    CLogFile::GetInstance().Close();
    std::filesystem::remove_all(m_dir);
  }
  std::string Text() const
  {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }

private:
  std::string m_dir;
};

// While it lives, every session the library opens has read and write time-outs of `seconds`
// (in place of kIoTimeoutSeconds) and a connect time-out of at most `seconds`, for tests of a
// server that stops answering; every other client option passes as it is. One at a time, on no
// session opened before it.
class ShortTimeouts {
public:
  explicit ShortTimeouts(unsigned seconds)
  {
    s_seconds = seconds;
    SetClientOptionSetter(&Set);
  }
  ~ShortTimeouts() { SetClientOptionSetter(nullptr); }
  ShortTimeouts(const ShortTimeouts&) = delete;
  ShortTimeouts& operator=(const ShortTimeouts&) = delete;

private:
  static int Set(MYSQL* handle, enum mysql_option option, const void* value)
  {
    unsigned seconds = s_seconds.load();
    if (option == MYSQL_OPT_CONNECT_TIMEOUT)
      seconds = std::min(seconds, *static_cast<const unsigned*>(value));
    if (option == MYSQL_OPT_READ_TIMEOUT || option == MYSQL_OPT_WRITE_TIMEOUT ||
        option == MYSQL_OPT_CONNECT_TIMEOUT)
      return mysql_optionsv(handle, option, &seconds);
    return mysql_optionsv(handle, option, value);
  }
  static inline std::atomic<unsigned> s_seconds{0};
};

}  // namespace dbtest
