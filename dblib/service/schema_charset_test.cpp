// A schema whose default character set is utf8mb4 (the default of current MariaDB servers): the
// library's tables, fixed and procedure-made, are latin1 with a byte-wise collation, Init says in
// the log that the default differs, and code page 936 texts whose second byte is a backslash and a
// password come back byte for byte through a plain client's query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dblib/core/table_schema.h"
#include "dblib/core/test_schema.h"
#include "dblib/service/dovrel.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kCharsetServiceMode = 1;

// Runs a query through a plain client session (the client library's own character set) and
// returns its rows, fields joined by '|'.
std::vector<std::string> PlainRows(const dbtest::ServerSettings& server, const std::string& schema,
                                   const std::string& query)
{
  std::vector<std::string> rows;
  MYSQL* h = mysql_init(nullptr);
  if (mysql_real_connect(h, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                         schema.c_str(), server.port, nullptr, 0) &&
      mysql_query(h, query.c_str()) == 0) {
    MYSQL_RES* result = mysql_store_result(h);
    for (MYSQL_ROW row; result && (row = mysql_fetch_row(result));) {
      std::string line;
      for (unsigned f = 0; f < mysql_num_fields(result); ++f)
        line += (f ? "|" : "") + std::string(row[f] ? row[f] : "NULL");
      rows.push_back(line);
    }
    if (result)
      mysql_free_result(result);
  }
  mysql_close(h);
  return rows;
}

std::string Hex(const std::string& bytes)
{
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

TEST(SchemaCharset, AUtf8mb4SchemaKeepsCodePage936TextsByteForByte)
{
  const dbtest::ServerSettings server = dbtest::ServerSettings::FromEnv();
  if (!server.Present())
    GTEST_SKIP() << "KETRIN_TEST_DB_HOST/_PORT are not set: no test database";
  const std::string schema = "ketrin_utf8mb4_" + std::to_string(getpid());
  CMainConnect admin;
  ASSERT_TRUE(admin.Open(server.host, server.user, server.password, "", server.port));
  ASSERT_TRUE(admin.ExeNoRs(
      SqlStatement("CREATE DATABASE {} CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
          .Name(schema),
      false))
      << admin.LastError();
  const testsupport::TempDir temp("schema_charset");
  ASSERT_TRUE(temp.Made());
  const std::string dir = temp.Path();
  // Texts whose second bytes are backslashes ("\x95\x5C", "\x81\x5C"), a quote, and a password.
  const std::string name = "\xB2\xE2\x95\x5C\x81\x5C";
  const std::string group = "\x95\x5C\xD7\xE9";
  const std::string password = "p\x5C'w\x95\x5C\xD6\xD0";
  const std::string testTable = std::string(DovrelSchema::kTestInfo) + "_0a0b0c0d";
  {
    CDovrel d;
    d.Context().SetProgramDir(dir);
    ASSERT_EQ(d.Init(DovrelContext::kVersionText, server.host.c_str(), server.user.c_str(),
                     server.password.c_str(), schema.c_str(), server.port, kCharsetServiceMode),
              1);
    ASSERT_TRUE(d.InitDBTableCache(true));
    ASSERT_TRUE(d.GetDBConnect()->ExeNoRs(
        DovrelSchema::CallProcedureStatement(DovrelSchema::kProcInsertTestTable, "", testTable),
        false))
        << d.GetDBConnect()->LastError();
    VYK90::UserInfo user;
    std::memset(&user, 0, sizeof user);
    Put(user.group_name, group);
    Put(user.user_name, name);
    Put(user.user_password, password);
    user.group_type = 2;
    ASSERT_TRUE(d.AddUserGroup(user));
    ASSERT_TRUE(d.AddUserInfo(user));
    SqlStatement row(
        "insert into {}(chl_phyid, test_id, split_count, data_type, creator, batch) "
        "values (3, 7, 0, 0, ?, ?)");
    row.Name(testTable).Text(name).Text(password);
    ASSERT_TRUE(ExeSQLNoRs(d.GetDBConnect(), row));
    // Texts compare byte-wise: a latin1 collation that folds case would take the password with
    // the trail byte 0xD0 changed to 0xF0 (its lower-case letter in latin1) for the same text.
    std::string folded = password;
    folded.back() = '\xF0';
    CRecordSet rs;
    ASSERT_TRUE(ExeSQL(
        d.GetDBConnect(),
        SqlStatement("SELECT COUNT(*) FROM vyk90_userinfo WHERE user_password=?").Text(folded),
        rs));
    ASSERT_TRUE(rs.FetchRow());
    EXPECT_EQ(rs.GetUInt(0), 0u);
    d.UnInit();
  }
  EXPECT_EQ(PlainRows(server, schema,
                      "SELECT HEX(user_name), HEX(user_password) FROM "
                      "vyk90_userinfo"),
            std::vector<std::string>{Hex(name) + "|" + Hex(password)});
  EXPECT_EQ(PlainRows(server, schema, "SELECT HEX(group_name) FROM vyk90_usergroup"),
            std::vector<std::string>{Hex(group)});
  EXPECT_EQ(PlainRows(server, schema, "SELECT HEX(creator), HEX(batch) FROM " + testTable),
            std::vector<std::string>{Hex(name) + "|" + Hex(password)});
  // Every table of the schema, fixed or made by a procedure, is latin1 and compares bytes.
  EXPECT_EQ(PlainRows(server, schema,
                      "SELECT DISTINCT TABLE_COLLATION FROM information_schema.TABLES WHERE "
                      "TABLE_SCHEMA=DATABASE()"),
            std::vector<std::string>{"latin1_bin"});

  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(dir + "log")) {
    std::ifstream in(e.path(), std::ios::binary);
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(log.find("默认字符集为 utf8mb4"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos);
  admin.ExeNoRs(SqlStatement("DROP DATABASE IF EXISTS {}").Name(schema), false);
}

}  // namespace
