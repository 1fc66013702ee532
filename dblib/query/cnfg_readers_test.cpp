#include <gtest/gtest.h>

#include "config/cnfg_item.h"
#include "dblib/query/reader_test_fixture.h"

namespace {

class CnfgReadersTest : public dbtest::ReaderTest {
protected:
  // Text items G/A, G/B and G/C of group "G", valued "vA", "vB" and "vC" for the user "alice" and
  // for the fixed user "123".
  void SeedItems()
  {
    for (const char* base : {DovrelSchema::kCnfgItem, DovrelSchema::kCnfg})
      Create(base, base);
    for (const char* name : {"A", "B", "C"}) {
      const std::string path = std::string("G/") + name;
      ASSERT_TRUE(Run(SqlStatement("insert into {} (cnfg_path, cnfg_type, cnfg_groupstr, "
                                   "cnfg_name) values (?, ?, 'G', ?)")
                          .Name(DovrelSchema::kCnfgItem)
                          .Text(path)
                          .Value(uint32_t{static_cast<uint8_t>(CnfgType::Str)})
                          .Text(name)))
          << conn.LastError();
      for (const char* user : {"alice", "123"})
        ASSERT_TRUE(Run(SqlStatement("insert into {} (usr_name, cnfg_path, cnfg_value) values "
                                     "(?, ?, ?)")
                            .Name(DovrelSchema::kCnfg)
                            .Text(user)
                            .Text(path)
                            .Text(std::string("v") + name)))
            << conn.LastError();
    }
  }
};

// A value look-up that loses its session leaves the item's value unknown: the configuration is
// not given without it (a user without a stored value still leaves the item out).
TEST_F(CnfgReadersTest, ASessionLostOnAValueFailsTheConfiguration)
{
  SeedItems();
  std::vector<uint8_t> buf(4096);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetCfgInfo(dovrel, "G", "alice", buf.data(), 4096, used));
  ASSERT_TRUE(DovrelQuery::GetUsrCnfg(dovrel, buf.data(), 4096, used));
  const uint32_t whole = used;
  ASSERT_TRUE(Run("delete from vyk902_cnfg where usr_name='alice' and cnfg_path='G/B'"));
  ASSERT_TRUE(DovrelQuery::GetCfgInfo(dovrel, "G", "alice", buf.data(), 4096, used));
  EXPECT_LT(used, whole);

  // The value table ends its reader after the first look-up (which reads its five rows).
  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, DovrelSchema::kCnfg, 5)) << conn.LastError();
  used = 0;
  EXPECT_FALSE(DovrelQuery::GetCfgInfo(dovrel, "G", "alice", buf.data(), 4096, used));
  EXPECT_EQ(used, 0u);
  ASSERT_TRUE(Run("update end_reader_calls set calls=0"));
  used = 0;
  EXPECT_FALSE(DovrelQuery::GetUsrCnfg(dovrel, buf.data(), 4096, used));
  EXPECT_EQ(used, 0u);
}

// A message read that loses its session does not say that the message is not there.
TEST_F(CnfgReadersTest, ASessionLostOnAMessageIsNoMissingMessage)
{
  for (const char* base : {DovrelSchema::kMsg, DovrelSchema::kSubMsg})
    Create(base, base);
  ASSERT_TRUE(Run("insert into vyk90_msg (msg_id, msg_name) values (7, '电压采样')"));
  ASSERT_TRUE(
      Run("insert into vyk90_sub_msg (msg_id, msg_sub_id, msg_sub_name) values (7, 1, 'V')"));
  std::vector<uint8_t> buf(4096);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetMsgInfo(dovrel, 7, buf.data(), 4096, used));
  EXPECT_EQ(used, 245u + 364u);
  ASSERT_TRUE(DovrelQuery::GetMsgInfo(dovrel, 8, buf.data(), 4096, used));
  EXPECT_EQ(used, 0u);

  dovrel.GetDBConnect()->SetReopenOnLoss(true);  // as the service object's main connection
  ASSERT_TRUE(dbtest::EndReadersOf(conn, DovrelSchema::kMsg)) << conn.LastError();
  EXPECT_FALSE(DovrelQuery::GetMsgInfo(dovrel, 7, buf.data(), 4096, used));
  EXPECT_FALSE(DovrelQuery::GetSubMsgInfo(dovrel, 7, 1, buf.data(), 4096, used));
  EXPECT_FALSE(DovrelQuery::GetMsgInfoAll(dovrel, buf.data(), 4096, used));
  EXPECT_EQ(used, 0u);
}

}  // namespace
