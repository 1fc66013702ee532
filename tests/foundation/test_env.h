// Settings of the test database that scripts/test.sh starts, from the environment.
#pragma once

#include <cstdlib>
#include <string>

namespace testenv {

inline std::string Env(const char* name, const char* fallback)
{
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string(fallback);
}

struct DbSettings {
  std::string host = Env("KETRIN_TEST_DB_HOST", "");
  unsigned port = static_cast<unsigned>(std::atoi(Env("KETRIN_TEST_DB_PORT", "3307").c_str()));
  std::string user = Env("KETRIN_TEST_DB_USER", "ketrin_test");
  std::string password = Env("KETRIN_TEST_DB_PASSWORD", "ketrin-test-pw");
};

}  // namespace testenv
