#include <gtest/gtest.h>

#include <cstring>

#include "dblib/store/writer_test_fixture.h"

namespace {

class MsgAlarmTest : public storetest::WriterTest {
protected:
  MsgAlarmTest()
      : WriterTest({DovrelSchema::kMsg, DovrelSchema::kSubMsg, DovrelSchema::kAlarm,
                    DovrelSchema::kUserInfo})
  {
  }

  static VYK90::SubMsgInfo Sub(uint32_t msgId, uint32_t subId, double factor)
  {
    VYK90::SubMsgInfo sub;
    sub.Init();
    sub.msg_id = msgId;
    sub.msg_sub_id = subId;
    sub.msg_start_bit = 8;
    sub.msg_bit_len = 16;
    sub.msg_factor = factor;
    sub.msg_max = 3;
    std::strcpy(sub.msg_sub_name, "volt");
    std::strcpy(sub.msg_comment, "it's a 'quoted' comment");
    return sub;
  }
  static VYK90::MsgInfo Msg(uint32_t id, const std::string& name)
  {
    VYK90::MsgInfo msg;
    msg.Init();
    msg.msg_id = id;
    msg.msg_data_byte = 8;
    std::memcpy(msg.msg_name, name.data(), std::min<size_t>(32, name.size()));
    return msg;
  }
};

TEST_F(MsgAlarmTest, MessageRoundTripKeepsTheFactorAndCutsTheName)
{
  VYK90::MsgInfo msg = Msg(40, std::string(40, 'n'));
  msg.subs = {Sub(40, 1, 0.1), Sub(40, 2, 2.5)};
  ASSERT_TRUE(DovrelStore::SaveMsgInfo(dovrel, msg));
  EXPECT_EQ(
      Column("select cast(msg_factor as decimal(10,6)) from vyk90_sub_msg order by msg_sub_id"),
      (std::vector<std::string>{"0.100000", "2.500000"}));
  // Saved again with only sub-message 2: sub-message 1 goes.
  msg.subs = {Sub(40, 2, 0.1)};
  ASSERT_TRUE(DovrelStore::SaveMsgInfo(dovrel, msg));
  EXPECT_EQ(Column("select msg_sub_id from vyk90_sub_msg"), std::vector<std::string>{"2"});

  std::vector<uint8_t> buf(245 + 364);
  uint32_t used = 0;
  ASSERT_TRUE(
      DovrelQuery::GetMsgInfo(dovrel, 40, buf.data(), static_cast<uint32_t>(buf.size()), used));
  ASSERT_EQ(used, 245u + 364u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data() + 8)), std::string(31, 'n'));
  uint32_t count;
  std::memcpy(&count, buf.data() + 241, 4);
  EXPECT_EQ(count, 1u);
  double factor;
  std::memcpy(&factor, buf.data() + 245 + 44, 8);
  EXPECT_EQ(factor, static_cast<double>(0.1f));
  EXPECT_NEAR(factor, 0.100000001490116, 1e-15);
  EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + 245 + 164), "it's a 'quoted' comment");

  // A missing message and a short buffer give true with nothing written.
  ASSERT_TRUE(
      DovrelQuery::GetMsgInfo(dovrel, 41, buf.data(), static_cast<uint32_t>(buf.size()), used));
  EXPECT_EQ(used, 0u);
  ASSERT_TRUE(DovrelQuery::GetMsgInfo(dovrel, 40, buf.data(), 600, used));
  EXPECT_EQ(used, 0u);
  // A sub-message id that no row carries gives the head with no sub-messages.
  ASSERT_TRUE(DovrelQuery::GetSubMsgInfo(dovrel, 40, 9, buf.data(),
                                         static_cast<uint32_t>(buf.size()), used));
  EXPECT_EQ(used, 245u);
}

// A calibrated gain, offset and limits of seven digits come back as the floats the column holds,
// not as the six digits the server shows a float column with.
TEST_F(MsgAlarmTest, FactorsOfSevenDigitsReadBackAsStored)
{
  VYK90::MsgInfo msg = Msg(42, "cell");
  VYK90::SubMsgInfo sub = Sub(42, 1, 1.000123);
  sub.msg_offset = -1234.567;
  sub.msg_max = 4999.875;
  sub.msg_min = -0.1234567;
  msg.subs = {sub};
  ASSERT_TRUE(DovrelStore::SaveMsgInfo(dovrel, msg));
  std::vector<uint8_t> buf(245 + 364);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetSubMsgInfo(dovrel, 42, 1, buf.data(),
                                         static_cast<uint32_t>(buf.size()), used));
  ASSERT_EQ(used, 245u + 364u);
  // factor, offset, max and min follow one another as doubles; the last is kept to six decimals
  // as it is written.
  const float stored[] = {1.000123f, -1234.567f, 4999.875f, -0.123457f};
  for (size_t i = 0; i < std::size(stored); ++i) {
    double value;
    std::memcpy(&value, buf.data() + 245 + 44 + 8 * i, 8);
    EXPECT_EQ(value, static_cast<double>(stored[i])) << i;
  }
}

// Texts cut to their fields keep whole characters: a name of sixteen double-byte characters
// (32 bytes, its column's length) reads back as fifteen, never with half a character before the
// terminating zero; so does a comment that fills its column.
TEST_F(MsgAlarmTest, CutTextsKeepWholeDoubleByteCharacters)
{
  std::string name;
  for (int i = 0; i < 16; ++i)
    name += "\xB5\xE7";  // "电" in code page 936
  std::string comment;
  for (int i = 0; i < 100; ++i)
    comment += "\xD1\xB9";  // "压"
  ASSERT_TRUE(Run(SqlStatement("insert into vyk90_msg (msg_id, msg_name, msg_comment) "
                               "values (50, ?, ?)")
                      .Text(name)
                      .Text(comment)));
  std::vector<uint8_t> buf(253);
  uint32_t used = 0;
  ASSERT_TRUE(
      DovrelQuery::GetMsgInfo(dovrel, 50, buf.data(), static_cast<uint32_t>(buf.size()), used));
  ASSERT_EQ(used, 245u);
  const std::string gotName(reinterpret_cast<const char*>(buf.data() + 8), 32);
  EXPECT_EQ(gotName, name.substr(0, 30) + std::string(2, '\0'));
  const std::string gotComment(reinterpret_cast<const char*>(buf.data() + 40), 200);
  EXPECT_EQ(gotComment, comment.substr(0, 198) + std::string(2, '\0'));
}

TEST_F(MsgAlarmTest, AllMessagesStopAtTheFirstThatDoesNotFit)
{
  VYK90::MsgInfo a = Msg(1, "first");
  a.subs = {Sub(1, 1, 1)};
  ASSERT_TRUE(DovrelStore::SaveMsgInfo(dovrel, a));
  ASSERT_TRUE(DovrelStore::SaveMsgInfo(dovrel, Msg(2, "second")));
  std::vector<uint8_t> buf(2000);
  uint32_t used = 0;
  ASSERT_TRUE(DovrelQuery::GetMsgInfoAll(dovrel, buf.data(), 245 + 364 + 100, used));
  EXPECT_EQ(used, 245u + 364u);
  ASSERT_TRUE(DovrelQuery::GetMsgInfoAll(dovrel, buf.data(), 2000, used));
  EXPECT_EQ(used, 245u + 364u + 245u);
  EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + 8), "first");
}

TEST_F(MsgAlarmTest, AlarmSetIsReplacedAndBadArgumentsChangeNothing)
{
  ASSERT_TRUE(Run("insert into vyk90_alarm (user_id, alarm_code, alarm_time) values (3, 7, 1)"));
  const uint32_t bad[] = {1, 2};
  EXPECT_FALSE(DovrelStore::SaveUserAlarmInfo(dovrel, 3, 2, bad, 6));
  EXPECT_FALSE(DovrelStore::SaveUserAlarmInfo(dovrel, 3, 0, bad, 8));
  EXPECT_EQ(Column("select alarm_code from vyk90_alarm"), std::vector<std::string>{"7"});

  // Codes {0, 5} for a user unknown to vyk90_userinfo: stored anyway, the old code 7 goes.
  const uint32_t codes[] = {0, 5};
  ASSERT_TRUE(DovrelStore::SaveUserAlarmInfo(dovrel, 3, 24, codes, sizeof codes));
  EXPECT_EQ(Column("select concat(alarm_code, '/', alarm_time) from vyk90_alarm"),
            std::vector<std::string>{"5/24"});
  uint8_t buf[8];
  uint32_t used = 0, period = 0;
  ASSERT_TRUE(dovrel.GetUserAlarmInfo(3, period, buf, sizeof buf, used));
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(period, 24u);
}

}  // namespace
