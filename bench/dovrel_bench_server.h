// The test server of the database benchmarks: its settings from KETRIN_TEST_DB_HOST, _PORT,
// _USER and _PASSWORD, and a schema of the benchmark's own (latin1) that Open creates and Drop
// removes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dblib/core/db_connect.h"

namespace benchsupport {

struct DbServer {
  std::string host, user, password, schema;
  uint32_t port = 0;
  CMainConnect admin;

  // The settings, with the schema "ketrin_<bench>_<pid>". False, with a line naming the benchmark, when
  // no test server is set.
  bool FromEnv(const char* bench)
  {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    };
    host = env("KETRIN_TEST_DB_HOST");
    user = env("KETRIN_TEST_DB_USER");
    password = env("KETRIN_TEST_DB_PASSWORD");
    port = static_cast<uint32_t>(std::atoi(env("KETRIN_TEST_DB_PORT").c_str()));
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

}  // namespace benchsupport
