// The database library bound as the program binds it: libDovrel.so linked at load time, the
// object made by DOVREL::Dovrel_Init, Init in client mode 2 with the library's version text, the
// server and the port, then UnInit and the deleting slot.
#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <string>

#include "dblib/core/i_dovrel.h"
#include "tests/foundation/test_env.h"

namespace {

constexpr const char* kVersionText = "9.1.4.5.20210916.R5";
constexpr uint32_t kClientMode = 2;

// Runs one statement on a connection of its own; false with the client's text on failure.
bool RunAdmin(const testenv::DbSettings& db, const std::string& sql, std::string& error)
{
  MYSQL* h = mysql_init(nullptr);
  bool ok = mysql_real_connect(h, db.host.c_str(), db.user.c_str(), db.password.c_str(), nullptr,
                               db.port, nullptr, 0) &&
            mysql_query(h, sql.c_str()) == 0;
  if (!ok)
    error = mysql_error(h);
  mysql_close(h);
  return ok;
}

TEST(DovrelBinding, TheProgramsClientStartUpGetsOneAndEndsCleanly)
{
  const testenv::DbSettings db;
  if (db.host.empty())
    GTEST_SKIP() << "KETRIN_TEST_DB_HOST is not set: no test database";
  const std::string schema = "ketrin_bind" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(RunAdmin(db, "CREATE DATABASE " + schema + " CHARACTER SET latin1", error)) << error;

  IDovrel* p = nullptr;
  ASSERT_EQ(DOVREL::Dovrel_Init(&p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Init(kVersionText, db.host.c_str(), db.user.c_str(), db.password.c_str(),
                    schema.c_str(), db.port, kClientMode),
            1);
  EXPECT_TRUE(p->IsDBConnected());
  EXPECT_TRUE(p->UnInit());
  EXPECT_FALSE(p->IsDBConnected());
  delete p;  // slot 0

  // A wrong version is refused before anything is opened.
  IDovrel* q = nullptr;
  ASSERT_EQ(DOVREL::Dovrel_Init(&q), 0);
  EXPECT_EQ(q->Init("9.1.4.5", db.host.c_str(), db.user.c_str(), db.password.c_str(),
                    schema.c_str(), db.port, kClientMode),
            -1);
  EXPECT_EQ(q->Release(), 0);

  EXPECT_TRUE(RunAdmin(db, "DROP DATABASE " + schema, error)) << error;
}

}  // namespace
