// What the database benchmarks share: the test server's settings from the environment, a
// service object in client mode on a schema of the benchmark, and a statement runner that says
// why a statement failed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dblib/core/dovrel.h"

namespace benchdb {

inline std::string Env(const char* name)
{
  const char* v = std::getenv(name);
  return v ? v : "";
}

class BenchDovrel : public CDovrel {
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
