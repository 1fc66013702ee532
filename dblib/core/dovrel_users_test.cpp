#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dblib/core/dovrel_context.h"
#include "dblib/core/table_schema.h"
#include "dblib/core/table_test_fixture.h"

namespace {

constexpr char kPassword[] = "Secret-Pw7";

class UserDovrel : public DovrelContext {
public:
  using DovrelContext::SetMode;
  bool Open(const dbtest::ServerSettings& server, const std::string& schema)
  {
    SetMode(kModeClient);
    m_pDBConnect = new CMainConnect;
    return m_pDBConnect->Open(server.host, server.user, server.password, schema, server.port);
  }
};

template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

VYK90::UserInfo Group(const std::string& name, uint64_t rights)
{
  VYK90::UserInfo g;
  g.Init();
  Put(g.group_name, name);
  Put(g.group_remark, name + " remark");
  g.group_popedom = rights;
  g.group_type = 2;
  return g;
}

class UsersTest : public dbtest::TableTest {
protected:
  void SetUp() override
  {
    TableTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    for (const char* base :
         {DovrelSchema::kUserGroup, DovrelSchema::kUserInfo, DovrelSchema::kAlarm})
      ASSERT_TRUE(Run(DovrelSchema::CreateTableStatement(*DovrelSchema::FindTable(base), base)));
    ASSERT_TRUE(dovrel.Open(server, schema));
  }

  VYK90::UserInfo AddUser(const VYK90::UserInfo& group, const std::string& name)
  {
    VYK90::UserInfo u = group;
    Put(u.user_name, name);
    Put(u.user_password, kPassword);
    Put(u.user_email, name + "@example.org");
    Put(u.user_wechat, "wx-" + name);
    Put(u.user_remark, "remark of " + name);
    EXPECT_TRUE(dovrel.AddUserInfo(u)) << name;
    return u;
  }

  static VYK90::UserInfo Unpack(const std::vector<uint8_t>& buf, size_t index)
  {
    // The packed record puts the WeChat id right after the e-mail address; the rest follows the
    // record's order.
    VYK90::UserInfo u;
    const uint8_t* p = buf.data() + index * VYK90::UserInfo::kPackedSize;
    std::memcpy(&u.user_id, p, 4);
    std::memcpy(u.user_email, p + 4, 32);
    std::memcpy(u.user_wechat, p + 36, 32);
    std::memcpy(u.user_remark, p + 68, 200);
    std::memcpy(u.user_name, p + 268, 32);
    std::memcpy(u.user_password, p + 300, 32);
    std::memcpy(&u.group_id, p + 332, 4);
    std::memcpy(&u.group_popedom, p + 336, 8);
    std::memcpy(u.group_name, p + 344, 32);
    return u;
  }

  UserDovrel dovrel;
};

TEST_F(UsersTest, AddLogInAndListGroupsAndUsers)
{
  dbtest::LogCapture log;
  VYK90::UserInfo admins = Group("admins", 0xF00000000ull);
  ASSERT_TRUE(dovrel.AddUserGroup(admins));
  ASSERT_NE(admins.group_id, 0u);
  VYK90::UserInfo taken = Group("admins", 1);
  EXPECT_FALSE(dovrel.AddUserGroup(taken));  // a new group whose name exists
  VYK90::UserInfo g2 = Group("operators", 1), g3 = Group("viewers", 2);
  ASSERT_TRUE(dovrel.AddUserGroup(g2));
  ASSERT_TRUE(dovrel.AddUserGroup(g3));

  const VYK90::UserInfo alice = AddUser(admins, "alice");
  AddUser(admins, "bob");
  AddUser(admins, "carol");
  ASSERT_NE(alice.user_id, 0u);

  // Log-in by name: the user and the group come back.
  VYK90::UserInfo login;
  login.Init();
  Put(login.user_name, "alice");
  Put(login.user_password, kPassword);
  ASSERT_TRUE(dovrel.GetUserInfo(login));
  EXPECT_EQ(login.user_id, alice.user_id);
  EXPECT_EQ(login.group_id, admins.group_id);
  EXPECT_EQ(login.group_popedom, 0xF00000000ull);
  EXPECT_STREQ(login.group_name, "admins");
  EXPECT_STREQ(login.user_email, "alice@example.org");

  // The password compares byte for byte: a case variant, a prefix and a padded form are refused.
  for (const char* wrong : {"secret-pw7", "SECRET-PW7", "Secret-Pw", "Secret-Pw7 "}) {
    VYK90::UserInfo attempt;
    attempt.Init();
    Put(attempt.user_name, "alice");
    Put(attempt.user_password, wrong);
    EXPECT_FALSE(dovrel.GetUserInfo(attempt)) << wrong;
  }
  // By id, the name is taken from the row.
  VYK90::UserInfo byId;
  byId.Init();
  byId.user_id = alice.user_id;
  Put(byId.user_name, "somebody");
  Put(byId.user_password, kPassword);
  ASSERT_TRUE(dovrel.GetUserInfo(byId));
  EXPECT_STREQ(byId.user_name, "alice");

  // A buffer of two records takes two of the three groups and two of the three users.
  std::vector<uint8_t> buf(2 * VYK90::UserInfo::kPackedSize);
  uint32_t used = 0;
  ASSERT_TRUE(dovrel.GetUserGroupInfo(buf.data(), static_cast<uint32_t>(buf.size()), used));
  EXPECT_EQ(used, 1162u);
  EXPECT_STREQ(Unpack(buf, 0).group_name, "admins");
  ASSERT_TRUE(dovrel.GetUserInfoFromUserGroup(admins.group_id, buf.data(),
                                              static_cast<uint32_t>(buf.size()), used));
  EXPECT_EQ(used, 1162u);
  const VYK90::UserInfo first = Unpack(buf, 0);
  EXPECT_STREQ(first.user_name, "alice");
  EXPECT_STREQ(first.user_wechat, "wx-alice");
  EXPECT_EQ(first.group_id, admins.group_id);
  EXPECT_STREQ(first.group_name, "admins");

  // Groups without users, unknown groups and id 0 give false.
  EXPECT_FALSE(dovrel.GetUserInfoFromUserGroup(g2.group_id, buf.data(), 1162, used));
  EXPECT_FALSE(dovrel.GetUserInfoFromUserGroup(9999, buf.data(), 1162, used));
  EXPECT_FALSE(dovrel.GetUserInfoFromUserGroup(0, buf.data(), 1162, used));

  EXPECT_EQ(log.Text().find(kPassword), std::string::npos);
}

// A group's users whose reads the server cannot answer (here a table is gone) are a failure, not
// users without their group's fields or no users.
TEST_F(UsersTest, AGroupsUsersAreNotReportedWhenAReadFails)
{
  VYK90::UserInfo g = Group("team", 1);
  ASSERT_TRUE(dovrel.AddUserGroup(g));
  AddUser(g, "dave");
  std::vector<uint8_t> buf(4 * VYK90::UserInfo::kPackedSize);
  uint32_t used = 99;
  ASSERT_TRUE(dovrel.GetUserInfoFromUserGroup(g.group_id, buf.data(),
                                              static_cast<uint32_t>(buf.size()), used));
  for (const char* table : {"vyk90_usergroup", "vyk90_userinfo"}) {
    ASSERT_TRUE(Run(std::string("drop table ") + table));
    used = 99;
    EXPECT_FALSE(dovrel.GetUserInfoFromUserGroup(g.group_id, buf.data(),
                                                 static_cast<uint32_t>(buf.size()), used))
        << table;
    EXPECT_EQ(used, 0u) << table;
  }
}

TEST_F(UsersTest, UserWithoutItsGroupIsRefusedAndDeletesRemoveRows)
{
  VYK90::UserInfo ghost = Group("ghosts", 1);
  ghost.group_id = 77;  // no such group row
  Put(ghost.user_name, "casper");
  Put(ghost.user_password, kPassword);
  EXPECT_FALSE(dovrel.AddUserInfo(ghost));
  EXPECT_EQ(Scalar("select count(*) from vyk90_userinfo"), "0");

  VYK90::UserInfo g = Group("team", 1);
  ASSERT_TRUE(dovrel.AddUserGroup(g));
  VYK90::UserInfo u = AddUser(g, "dave");
  // Adding again with the id set takes the new password and keeps the row's group.
  VYK90::UserInfo other = Group("other", 1);
  ASSERT_TRUE(dovrel.AddUserGroup(other));
  u.group_id = other.group_id;
  Put(u.user_password, "new-pw");
  ASSERT_TRUE(dovrel.AddUserInfo(u));
  EXPECT_EQ(Scalar("select user_password from vyk90_userinfo"), "new-pw");
  EXPECT_EQ(Scalar("select group_id from vyk90_userinfo"), std::to_string(g.group_id));

  EXPECT_TRUE(dovrel.DelUserInfo(u.user_id));
  EXPECT_EQ(Scalar("select count(*) from vyk90_userinfo"), "0");
  AddUser(g, "erin");
  EXPECT_TRUE(dovrel.DelUserGroup(g.group_id));
  EXPECT_EQ(Scalar("select group_name from vyk90_usergroup"), "other");
  EXPECT_EQ(Scalar("select count(*) from vyk90_userinfo"), "0");
  EXPECT_FALSE(dovrel.DelUserGroup(0));
  EXPECT_FALSE(dovrel.DelUserInfo(0));
}

// A group or user written under the id the caller gives keeps that id in the record, also when
// another row holds the same name (these paths check no name), or when the existing user's row
// keeps a name other than the record's.
TEST_F(UsersTest, AGroupOrUserWrittenUnderItsIdKeepsThatId)
{
  VYK90::UserInfo team = Group("team", 1);
  ASSERT_TRUE(dovrel.AddUserGroup(team));
  VYK90::UserInfo twin = Group("team", 3);
  twin.group_id = team.group_id + 100;
  ASSERT_TRUE(dovrel.AddUserGroup(twin));
  EXPECT_EQ(twin.group_id, team.group_id + 100);
  EXPECT_EQ(Scalar("select group_popedom from vyk90_usergroup where group_id=" +
                   std::to_string(team.group_id + 100)),
            "3");

  const VYK90::UserInfo dave = AddUser(team, "dave");
  VYK90::UserInfo second = team;
  second.user_id = dave.user_id + 50;
  Put(second.user_name, "dave");
  Put(second.user_password, "other-pw");
  ASSERT_TRUE(dovrel.AddUserInfo(second));
  EXPECT_EQ(second.user_id, dave.user_id + 50);

  // The row of the id keeps its name "dave": the password is written, and the id stays.
  VYK90::UserInfo renamed = team;
  renamed.user_id = dave.user_id;
  Put(renamed.user_name, "zed");
  Put(renamed.user_password, "third-pw");
  ASSERT_TRUE(dovrel.AddUserInfo(renamed));
  EXPECT_EQ(renamed.user_id, dave.user_id);
  EXPECT_EQ(Scalar("select user_password from vyk90_userinfo where user_id=" +
                   std::to_string(dave.user_id)),
            "third-pw");
  EXPECT_EQ(Scalar("select count(*) from vyk90_userinfo where user_name='zed'"), "0");
}

TEST_F(UsersTest, AlarmReaderChecksItsBufferAndSkipsCodeZero)
{
  ASSERT_TRUE(
      Run("insert into vyk90_alarm (user_id, alarm_code, alarm_time) values "
          "(5, 11, 3), (5, 0, 4), (5, 12, 6), (5, 13, 8)"));
  uint8_t buf[16] = {};
  uint32_t used = 99, period = 99;
  EXPECT_FALSE(dovrel.GetUserAlarmInfo(5, period, buf, 4, used));
  EXPECT_FALSE(dovrel.GetUserAlarmInfo(5, period, buf, 10, used));
  EXPECT_FALSE(dovrel.GetUserAlarmInfo(0, period, buf, 8, used));
  ASSERT_TRUE(dovrel.GetUserAlarmInfo(5, period, buf, 8, used));
  EXPECT_EQ(used, 8u);
  uint32_t codes[2];
  std::memcpy(codes, buf, 8);
  EXPECT_EQ(codes[0], 11u);
  EXPECT_EQ(codes[1], 12u);
  EXPECT_EQ(period, 6u);
  ASSERT_TRUE(dovrel.GetUserAlarmInfo(6, period, buf, 8, used));
  EXPECT_EQ(used, 0u);
}

TEST_F(UsersTest, WrongModeIsRefusedWithTheUserModeLine)
{
  dbtest::LogCapture log;
  dovrel.SetMode(DovrelContext::kModeClientNoConfig);
  VYK90::UserInfo g = Group("team", 1);
  EXPECT_FALSE(dovrel.AddUserGroup(g));
  uint8_t buf[581];
  uint32_t used = 0;
  EXPECT_FALSE(dovrel.GetUserGroupInfo(buf, sizeof buf, used));
  EXPECT_NE(log.Text().find("CDovrel::GetUserGroupInfo: 用户初始化模式错误"), std::string::npos);
  EXPECT_EQ(Scalar("select count(*) from vyk90_usergroup"), "0");
}

}  // namespace
