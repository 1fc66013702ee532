// Start-up of the service object on the test server: the modes, the table set-up, the
// super-user, the refusals and the procedures on request.
#include <gtest/gtest.h>

#include "dblib/core/table_schema.h"
#include "dblib/core/worker_thread.h"
#include "dblib/store/store_test_fixture.h"
#include "dblib/support/populated_allocator.h"
#include "tests/support/tcp_proxy.h"

// This target compiles narrow literals as code page 936, as the log writes them.
namespace {

using storetest::ServiceTest;

std::set<std::string> Names(std::span<const char* const> names)
{
  return {names.begin(), names.end()};
}

TEST_F(ServiceTest, ServiceModeOnAnEmptySchemaMakesTheTablesTheSuperUserAndTheConnections)
{
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  EXPECT_EQ(s->Mode(), 1);
  const std::set<std::string> tables = Tables();
  for (const std::string& name : Names(DovrelSchema::ServiceSetupTables()))
    EXPECT_TRUE(tables.count(name)) << name;
  EXPECT_FALSE(tables.count(DovrelSchema::kCnfg));
  // The first timer pass made the date-split tables ahead.
  EXPECT_GT(Rows("show tables like 'vyk902_chl_map\\_%'").size(), 0u);

  EXPECT_EQ(Rows("select group_name, group_type, remark from vyk90_usergroup"),
            std::vector<std::string>{"adminGroup|1|超级用户组"});
  const auto users = Rows(
      "select u.user_name, u.user_password, u.user_email, u.remark from "
      "vyk90_userinfo u join vyk90_usergroup g using(group_id)");
  EXPECT_EQ(users, std::vector<std::string>{std::string("admin|") + kPassword +
                                            "|admin@example.org|超级用户"});
  // The main connection and the 17 workers' connections.
  EXPECT_EQ(Rows("select count(*) from information_schema.processlist where db=database() and "
                 "id<>connection_id()"),
            std::vector<std::string>{"18"});

  const auto before = Rows("select * from vyk90_usergroup join vyk90_userinfo using(group_id)");
  s.reset();
  auto again = MakeService();
  ASSERT_EQ(Init(*again, 1), 1);
  EXPECT_EQ(Rows("select * from vyk90_usergroup join vyk90_userinfo using(group_id)"), before);
  again.reset();
  const std::string log = LogText();
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find("Pw'"), std::string::npos);
}

// The channels of the current devices (not those of retired ones) get the memory of two full
// caches each made ready by the service's Init, as long as their last stored records make them
// (the longest records without one); caches too small for mapped memory get none, and a client
// makes none.
TEST_F(ServiceTest, ServiceModeMakesCacheMemoryReadyForTheCurrentChannels)
{
  CreateFixedTable(DovrelSchema::kChl);
  CreateFixedTable(DovrelSchema::kChlLastDataDF);
  // Unit 16: channel 1 without a stored detail record (its status row does not count), channel 2
  // last stored 40 data bytes; unit 17: channel 1 last stored a record without data bytes,
  // channel 2 is retired.
  for (const char* insert :
       {"insert into vyk902_chl(mid_nuid, unit_nuid, chl_phyid, chl_status) values"
        "(4096, 16, 1, 0), (4096, 16, 2, 0), (4096, 17, 1, 0), (4096, 17, 2, 1)",
        "insert into vyk902_chl_last_data_df(mid_nuid, unit_nuid, chl_phyid, test_len, data_type) "
        "values(4096, 16, 2, 76, 85), (4096, 16, 1, 76, 108), (4096, 17, 1, 36, 85)"})
    ASSERT_TRUE(conn.ExeNoRs(SqlStatement(insert), false)) << conn.LastError();
  constexpr size_t kPage = 4096;
  constexpr size_t kLongest = (1000 * 804 + kPage - 1) / kPage,
                   kShort = (1000 * 76 + kPage - 1) / kPage;
  const size_t before = VYK90::ReadyPopulatedBytes() + VYK90::RetainedPopulatedBytes();
  for (uint32_t mode : {2u, 1u}) {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, mode), 1) << mode;
    const size_t made = VYK90::ReadyPopulatedBytes() + VYK90::RetainedPopulatedBytes() - before;
    EXPECT_EQ(made, mode == 1 ? 2 * (kLongest + kShort) * kPage : 0u) << mode;
  }
}

TEST_F(ServiceTest, ClientModesMakeOnlyTheConfigurationTables)
{
  for (uint32_t mode : {2u, 4u, 6u}) {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, mode), 1) << mode;
    EXPECT_EQ(Tables(), Names(DovrelSchema::ClientSetupTables())) << mode;
    EXPECT_TRUE(s->IsDBConnected());
    EXPECT_EQ(s->Worker(0), nullptr);
  }
}

TEST_F(ServiceTest, ADamagedConfigurationFileIsReportedInModesTwoAndSixOnly)
{
  WriteFile("VYKCnfg.xml", "<CnfgVYK><CnfgVYKClnt><broken");
  size_t lines = 0;
  for (uint32_t mode : {4u, 2u, 6u}) {
    auto s = MakeService();
    ASSERT_EQ(Init(*s, mode), 1) << mode;
    s.reset();
    const size_t now = Count(LogText(), "加载配置失败");
    EXPECT_EQ(now - lines, mode == 4 ? 0u : 1u) << mode;
    lines = now;
  }
}

TEST_F(ServiceTest, AServerThatCannotBeReachedFailsThroughUnInit)
{
  auto s = MakeService();
  EXPECT_EQ(s->Open(DovrelContext::kVersionText, server.host.c_str(), server.user.c_str(), "wrong",
                    schema.c_str(), server.port, 1),
            -1);
  EXPECT_EQ(s->GetDBConnect(), nullptr);  // UnInit freed it
  EXPECT_EQ(s->Worker(0), nullptr);
  s.reset();
  EXPECT_NE(LogText().find("数据库连接错误"), std::string::npos);
  EXPECT_EQ(LogText().find("wrong"), std::string::npos);
  // The cause comes first, as the server gave it, without the user's name.
  EXPECT_NE(LogText().find("CDovrel::Init: 数据库登录失败: [1045] Access denied for user '?' "
                           "(using password: YES)"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find(server.user), std::string::npos);
}

// Only a running service asks at its stop whether the server still answers. A client object
// closes its connection and nothing more, whether its server is there or gone; a start whose
// login was refused has nothing to store. Neither opens a connection at the stop, and the log
// does not say that the server could not be reached.
TEST_F(ServiceTest, OnlyARunningServiceProbesTheServerAtItsStop)
{
  struct Case {
    const char* what;
    uint32_t mode;
    const char* password;  // null: the right one
    bool serverGone;
  } cases[] = {{"client, server there", 2, nullptr, false},
               {"client, server gone", 2, nullptr, true},
               {"client, login refused", 2, "wrong", false},
               {"service, login refused", 1, "wrong", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t lines = Count(LogText(), "服务停止时无法连接数据库");
    auto proxy =
        std::make_unique<testsupport::TcpProxy>(server.host, static_cast<uint16_t>(server.port));
    ASSERT_TRUE(proxy->Start());
    auto s = MakeService();
    EXPECT_EQ(s->Open(DovrelContext::kVersionText, "127.0.0.1", server.user.c_str(),
                      c.password ? c.password : server.password.c_str(), schema.c_str(),
                      proxy->Port(), c.mode),
              c.password ? -1 : 1);
    if (c.serverGone)
      proxy.reset();
    const uint64_t before = proxy ? proxy->ForwardedCount() : 0;
    s->Close();
    if (proxy) {
      EXPECT_EQ(proxy->ForwardedCount(), before);
    }
    EXPECT_EQ(Count(LogText(), "服务停止时无法连接数据库"), lines) << LogText();
  }
}

TEST_F(ServiceTest, RefusalsAndTheirCodes)
{
  // A refused argument is named before the code's text: the host that is missing, the port as
  // given whose low 16 bits are 0, an empty schema name (no statement of the library could run
  // without one: it is refused at once, not after the table set-up's tries).
  struct Case {
    const char* version;
    bool nullHost;
    uint32_t port;
    bool emptySchema;
    uint32_t mode;
    const char* line;
    const char* cause;
  } cases[] = {
      {"9.1.4.5.20210916.R5 ", false, 0, false, 2, "版本信息不匹配", ""},
      {"9.1.4.5.20210916.R", false, 0, false, 2, "版本信息不匹配", ""},
      {nullptr, false, 0, false, 2, "版本信息为空", ""},
      {DovrelContext::kVersionText, true, 0, false, 2, "数据库连接错误, 连接参数为空",
       "CDovrel::Init: 连接参数无效: 服务器地址为空"},
      {DovrelContext::kVersionText, false, 0x10000, false, 2, "数据库连接错误, 连接参数为空",
       "CDovrel::Init: 连接参数无效: 端口 65536 无效"},
      {DovrelContext::kVersionText, false, 0, true, 2, "数据库连接错误, 连接参数为空",
       "CDovrel::Init: 连接参数无效: 数据库名为空"},
      {DovrelContext::kVersionText, false, 0, true, 1, "数据库连接错误, 连接参数为空",
       "CDovrel::Init: 连接参数无效: 数据库名为空"},
  };
  for (const Case& c : cases) {
    auto s = MakeService();
    const uint32_t port = c.port ? c.port : server.port;
    const int32_t r =
        s->Open(c.version, c.nullHost ? nullptr : server.host.c_str(), server.user.c_str(),
                server.password.c_str(), c.emptySchema ? "" : schema.c_str(),
                c.version && !c.nullHost && c.port ? c.port : port, c.mode);
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(s->IsDBConnected());
    EXPECT_EQ(s->Mode(), 0);
    s.reset();
    EXPECT_NE(LogText().find(c.line), std::string::npos) << c.line;
    EXPECT_NE(LogText().find(c.cause), std::string::npos) << c.cause;
  }
  EXPECT_TRUE(Tables().empty());
  EXPECT_EQ(Count(LogText(), "创建数据表失败"), 0u);
  EXPECT_EQ(Count(LogText(), "执行 SQL 失败"), 0u);

  // A mode outside the table: -1, the connection stays open and the mode is kept.
  auto five = MakeService();
  EXPECT_EQ(Init(*five, 5), -1);
  EXPECT_EQ(five->Mode(), 5);
  EXPECT_TRUE(five->IsDBConnected());

  // A second Init on one object is refused and leaves the first one's state.
  auto twice = MakeService();
  ASSERT_EQ(Init(*twice, 2), 1);
  EXPECT_EQ(Init(*twice, 1), -1);
  EXPECT_EQ(twice->Mode(), 2);
  EXPECT_TRUE(twice->IsDBConnected());
  twice.reset();
  EXPECT_NE(LogText().find("拒绝再次初始化"), std::string::npos);
}

TEST_F(ServiceTest, AServiceExitStatusGivesTwoAfterTwentyTries)
{
  WriteFile("SrvcStatus.ini", "[ExitStatus]\nstatus=1\n");
  auto s = MakeService();
  EXPECT_EQ(Init(*s, 1), 2);
  EXPECT_NE(s->Worker(16), nullptr);  // the workers stay until UnInit
  EXPECT_EQ(s->flushes, 0);           // no timer pass
  s.reset();
  EXPECT_EQ(Count(LogText(), "创建数据表失败\n") + Count(LogText(), "创建数据表失败\r\n"), 20u)
      << LogText();
}

TEST_F(ServiceTest, TheSuperUserNeedsAPasswordAndNoExistingSuperGroup)
{
  unsetenv("DOVREL_SUPERUSER_PASSWORD");
  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  EXPECT_TRUE(Rows("select * from vyk90_usergroup").empty());
  s.reset();
  EXPECT_NE(LogText().find("未设置超级用户密码"), std::string::npos);

  // An existing group of the super-user type suppresses it, whatever users exist.
  setenv("DOVREL_SUPERUSER_PASSWORD", kPassword, 1);
  ASSERT_TRUE(conn.ExeNoRs(SqlStatement("insert into vyk90_usergroup (group_name, group_type) "
                                        "values('other', 1)"),
                           false));
  auto again = MakeService();
  ASSERT_EQ(Init(*again, 1), 1);
  EXPECT_TRUE(Rows("select * from vyk90_userinfo").empty());
}

TEST_F(ServiceTest, ProceduresAreInstalledOnRequestInServiceModeOnly)
{
  auto client = MakeService();
  ASSERT_EQ(Init(*client, 2), 1);
  EXPECT_FALSE(client->InitDBTableCache(true));
  client.reset();
  EXPECT_NE(LogText().find("CDovrel::InitDBTableCache: 用户初始化模式错误"), std::string::npos);

  auto s = MakeService();
  ASSERT_EQ(Init(*s, 1), 1);
  EXPECT_TRUE(s->InitDBTableCache(false));
  EXPECT_TRUE(Rows("select routine_name from information_schema.routines where "
                   "routine_schema=database()")
                  .empty());
  EXPECT_TRUE(s->InitDBTableCache(true));
  EXPECT_EQ(Rows("select count(*) from information_schema.routines where "
                 "routine_schema=database() and routine_type='PROCEDURE'"),
            std::vector<std::string>{"5"});
}

}  // namespace
