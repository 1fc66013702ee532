// What the database benchmarks share: the test server's settings from the environment
// (KETRIN_TEST_DB_HOST, _PORT, _USER and _PASSWORD) with a schema of the benchmark's own (latin1),
// a service object in client mode on a schema, and a statement runner that says why a statement
// failed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dblib/core/dovrel_context.h"

namespace benchdb {

inline std::string Env(const char* name)
{
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct DbServer {
  std::string host, user, password, schema;
  uint32_t port = 0;
  CMainConnect admin;

  // The settings, with the schema "ketrin_<bench>_<pid>". False, with a line naming the
  // benchmark, when no test server is set.
  bool FromEnv(const char* bench)
  {
    host = Env("KETRIN_TEST_DB_HOST");
    user = Env("KETRIN_TEST_DB_USER");
    password = Env("KETRIN_TEST_DB_PASSWORD");
    port = static_cast<uint32_t>(std::atoi(Env("KETRIN_TEST_DB_PORT").c_str()));
    schema = std::string("ketrin_") + bench + "_" + std::to_string(getpid());
    if (!host.empty() && port != 0)
      return true;
    std::printf("%s: no test server (KETRIN_TEST_DB_HOST/_PORT); skipped\n", bench);
    return false;
  }
  // Creates the schema; false with a line when that fails.
  bool Open()
  {
    if (admin.Open(host, user, password, "", port) &&
        admin.ExeNoRs(SqlStatement("CREATE DATABASE {} CHARACTER SET latin1").Name(schema), false))
      return true;
    std::fprintf(stderr, "cannot create the schema: %s\n", admin.LastError().c_str());
    return false;
  }
  void Drop() { admin.ExeNoRs(SqlStatement("DROP DATABASE IF EXISTS {}").Name(schema), false); }
};

class BenchDovrel : public DovrelContext {
public:
  bool Open(const std::string& host, const std::string& user, const std::string& password,
            const std::string& schema, uint32_t port)
  {
    SetMode(kModeClient);
    m_pDBConnect = new CMainConnect;
    return m_pDBConnect->Open(host, user, password, schema, port);
  }
};

inline bool Run(CMainConnect& conn, const SqlStatement& sql)
{
  if (conn.ExeNoRs(sql, false))
    return true;
  std::fprintf(stderr, "statement failed: %s\n", conn.LastError().c_str());
  return false;
}

}  // namespace benchdb
