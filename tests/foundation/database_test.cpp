// A query through the MariaDB client library against the server that the test command started.
#include <mysql.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/test_env.h"

namespace {

// Sends a four-byte text through a prepared statement on a gbk connection and checks the joined
// text and the computed number that return. The order of calls matters: the character set is an
// option set before connecting, the parameter is bound before execution, and the result buffers
// are bound before the fetch that fills them.
TEST(Database, QueryThroughTheClientLibrary)
{
  testenv::DbSettings db;
  ASSERT_FALSE(db.host.empty())
      << "KETRIN_TEST_DB_HOST is not set: run the tests with scripts/test.sh";
  MYSQL* conn = mysql_init(nullptr);
  ASSERT_NE(conn, nullptr);
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "gbk");
  ASSERT_NE(mysql_real_connect(conn, db.host.c_str(), db.user.c_str(), db.password.c_str(), nullptr,
                               db.port, nullptr, 0),
            nullptr)
      << mysql_error(conn);

  // A prepared statement round-trips a code page 936 text (通道) through the server.
  MYSQL_STMT* stmt = mysql_stmt_init(conn);
  const std::string sql = "SELECT CONCAT(?, 'x'), 6 * 7";
  ASSERT_EQ(mysql_stmt_prepare(stmt, sql.c_str(), sql.size()), 0) << mysql_stmt_error(stmt);
  char in[] = "\xCD\xA8\xB5\xC0";
  unsigned long inLen = 4;
  MYSQL_BIND param{};
  param.buffer_type = MYSQL_TYPE_STRING;
  param.buffer = in;
  param.buffer_length = inLen;
  // Only the address is stored here; the length is read through it at execution, so inLen must
  // still exist then.
  param.length = &inLen;
  ASSERT_EQ(mysql_stmt_bind_param(stmt, &param), 0);
  ASSERT_EQ(mysql_stmt_execute(stmt), 0) << mysql_stmt_error(stmt);

  char out[32] = {};
  unsigned long outLen = 0;
  long long product = 0;
  MYSQL_BIND res[2]{};
  res[0].buffer_type = MYSQL_TYPE_STRING;
  res[0].buffer = out;
  res[0].buffer_length = sizeof out;
  res[0].length = &outLen;
  res[1].buffer_type = MYSQL_TYPE_LONGLONG;
  res[1].buffer = &product;
  ASSERT_EQ(mysql_stmt_bind_result(stmt, res), 0);
  ASSERT_EQ(mysql_stmt_fetch(stmt), 0);
  // The text's end comes from outLen, not from a terminator: four bytes sent plus the x make five.
  EXPECT_EQ(std::string(out, outLen), "\xCD\xA8\xB5\xC0x");
  EXPECT_EQ(product, 42);
  mysql_stmt_close(stmt);
  mysql_close(conn);
}

}  // namespace
