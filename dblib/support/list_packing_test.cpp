/*
 * Pins the byte layouts and size limits of the packed records, since readers of these formats rely
 * on fixed offsets. Each record is packed into a buffer of exactly the needed size or one byte
 * less, and single bytes are then compared at literal positions. Multi-byte numbers are expected
 * with the low byte first. Where a packer reports a size message its full text is compared, so the
 * tests also depend on the built-in captions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dblib/support/records.h"
#include "records/chl_info.h"

// This target compiles narrow literals as code page 936, as the library's texts are.
namespace VYK90 {
namespace {

TEST(ListPacking, EmptyListsAndFixedSizes)
{
  // Filled with 0xEE so that the zero count bytes checked below must have been written by Pack.
  std::vector<uint8_t> buf(2048, 0xEE);
  std::string msg;
  BatchDevList batch;
  std::memcpy(batch.batch, "B-01", 4);
  // 20 bytes of batch name and a 2-byte count are the smallest batch packet.
  EXPECT_EQ(batch.Pack(buf.data(), 22, msg), 22u);
  EXPECT_EQ(buf[20], 0);
  EXPECT_EQ(buf[21], 0);
  EXPECT_EQ(ChlBackupTestInfo::PackList({}, buf.data(), 2, msg), 2u);
  EXPECT_EQ(ChlTestRef::PackList({}, buf.data(), 4, msg), 4u);
  MsgInfo m;
  EXPECT_EQ(m.Pack(buf.data(), 245, msg), 245u);
  m.subs.resize(2);
  m.subs[1].Init();
  // Each sub-message takes 364 bytes, so two take 728. The last check of this test offers one byte
  // less and must get 0.
  EXPECT_EQ(m.Pack(buf.data(), 245 + 728, msg), 245u + 728u);
  // The 4-byte count fills offsets 241 to 244, right before the first sub-message.
  EXPECT_EQ(buf[241], 2);
  EXPECT_EQ(buf[245 + 364 + 32], 17);  // msg_unit of the second sub-message
  EXPECT_EQ(m.Pack(buf.data(), 245 + 727, msg), 0u);
}

TEST(ListPacking, UserFieldOrderPutsWechatAfterEmail)
{
  // Each field gets a different value, so two swapped fields show up as a wrong byte at a known
  // offset.
  UserInfo u;
  u.Init();
  u.user_id = 0x01020304;
  std::memcpy(u.user_email, "mail", 4);
  std::memcpy(u.user_wechat, "wx", 2);
  std::memcpy(u.user_remark, "rem", 3);
  std::memcpy(u.user_name, "name", 4);
  std::memcpy(u.user_password, "pw", 2);
  u.group_id = 9;
  u.group_popedom = 0x1122334455667788u;
  std::memcpy(u.group_name, "grp", 3);
  std::memcpy(u.group_remark, "grem", 4);
  u.group_type = 6;
  u.reserved = 0x7F;
  std::vector<uint8_t> buf(581);
  // A preset text shows that the failing calls at the end leave the message alone.
  std::string msg = "kept";
  ASSERT_EQ(u.Pack(buf.data(), 581, msg), 581u);
  EXPECT_EQ(buf[0], 0x04);
  EXPECT_EQ(std::memcmp(&buf[4], "mail", 4), 0);
  EXPECT_EQ(std::memcmp(&buf[36], "wx", 2), 0);
  EXPECT_EQ(std::memcmp(&buf[68], "rem", 3), 0);
  EXPECT_EQ(std::memcmp(&buf[268], "name", 4), 0);
  EXPECT_EQ(std::memcmp(&buf[300], "pw", 2), 0);
  EXPECT_EQ(buf[332], 9);
  // Lowest byte of the 8-byte group_popedom.
  EXPECT_EQ(buf[336], 0x88);
  EXPECT_EQ(std::memcmp(&buf[344], "grp", 3), 0);
  EXPECT_EQ(std::memcmp(&buf[376], "grem", 4), 0);
  EXPECT_EQ(buf[576], 6);
  EXPECT_EQ(buf[580], 0x7F);
  EXPECT_EQ(u.Pack(buf.data(), 580, msg), 0u);
  EXPECT_EQ(u.Pack(nullptr, 581, msg), 0u);
  EXPECT_EQ(msg, "kept");  // no message for a user record
}

TEST(ListPacking, ShortRoomSetsTheSizeMessage)
{
  std::vector<uint8_t> buf(64);
  std::string msg;
  BatchDevList batch;
  batch.channels.resize(2);
  // Two channels need 22 + 2 * 12 = 46 bytes, one more than offered.
  EXPECT_EQ(batch.Pack(buf.data(), 45, msg), 0u);
  EXPECT_EQ(msg, "打包错误, 缓冲区长度过小:45, 不足:46");
  ChlBackupTestInfo row{};
  EXPECT_EQ(row.Pack(buf.data(), 44, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:44, 不足:45");
  EXPECT_EQ(ChlBackupTestInfo::PackList({row}, buf.data(), 46, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:46, 不足:47");
  // More rows than the 16-bit count holds are not packed under a count that wrapped.
  std::vector<uint8_t> big(2 + 45 * 65536);
  // The buffer is large enough for all 65536 rows, so the refusal can come from the count alone.
  // Cut to 16 bits, 65536 would be 0.
  EXPECT_EQ(ChlBackupTestInfo::PackList(std::vector<ChlBackupTestInfo>(65536, row), big.data(),
                                        static_cast<uint32_t>(big.size()), msg),
            0u);
  EXPECT_EQ(msg, "列表条目过多: 65536");
  BatchDevList wide;  // a batch over more channels than its 16-bit count holds
  wide.channels.resize(65536);
  std::vector<uint8_t> wideBuf(22 + 12 * 65536);
  EXPECT_EQ(wide.Pack(wideBuf.data(), static_cast<uint32_t>(wideBuf.size()), msg), 0u);
  EXPECT_EQ(msg, "列表条目过多: 65536");
  ChlTestIdS id;
  EXPECT_EQ(ToQueryChl(id, true, buf.data(), 18, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:18, 不足:19");
  // The count takes 4 of the 43 bytes and leaves 39 for a row of 40.
  EXPECT_EQ(ChlTestRef::PackList({ChlTestRef{}}, buf.data(), 43, msg), 0u);
  EXPECT_EQ(msg, "缓冲区长度过小:39, 不足:40");  // the element's own message
}

TEST(ListPacking, LayoutsOfRowsAndQueryForms)
{
  ChlBackupTestInfo row{};
  // The initializer follows the struct's member order, with 0x81 fourth, while the packed head
  // below has it third. The multi-byte values have distinct bytes so that a wrong byte order is
  // visible.
  row.chl = {0x0102, 0x03040506, 0x0708090A, 0x81, 11, 12, 13, 14, 15};
  row.test_id = 16;
  row.test_datasn_backup = 17;
  row.test_datasn = 18;
  row.bgn_time = 19;
  row.end_time = 20;
  row.test_status = 21;
  std::vector<uint8_t> buf(64);
  std::string msg;
  ASSERT_EQ(row.Pack(buf.data(), 45, msg), 45u);
  const std::vector<uint8_t> head = {0x02, 0x01, 0x81, 0x06, 0x05, 0x04, 0x03, 0x0A,
                                     0x09, 0x08, 0x07, 11,   12,   13,   14,   15};
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 16), head);
  EXPECT_EQ(buf[16], 16);
  EXPECT_EQ(buf[20], 17);
  EXPECT_EQ(buf[24], 18);
  EXPECT_EQ(buf[28], 19);
  EXPECT_EQ(buf[36], 20);
  EXPECT_EQ(buf[44], 21);

  ChlTestIdS id;
  SetChl(id, 0x82, 0x0102, 0x03040506, 0x0708090A, 1, 2, 3, 4, 5);
  // Set by hand to a value found nowhere else in the record, which ties the fourth byte of the
  // head to this field.
  id.StreamByte = 0x99;
  ASSERT_EQ(ToQueryChl(id, true, buf.data(), 19, msg), 19u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 19),
            (std::vector<uint8_t>{0x02, 0x01, 0x82, 0x99, 12, 0, 0x06, 0x05, 0x04, 0x03, 0x0A, 0x09,
                                  0x08, 0x07, 1, 2, 3, 4, 5}));
  // The short form overwrites the start of the same buffer, so the five address bytes now begin at
  // offset 0.
  ASSERT_EQ(ToQueryChl(id, false, buf.data(), 5, msg), 5u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ListPacking, UnitChannelPrefixComesFromTheStateWord)
{
  std::vector<ChlInfoS> channels(1);
  // 0x80000009 has bits 31, 3 and 0 set, so each of the three prefix fields taken from it should
  // have a low byte of 1.
  channels[0].chl_workstatus = 0x80000009u;
  std::vector<uint8_t> buf(4096);
  std::string msg;
  ASSERT_GT(ChlInfoS::PackUnitList(channels, buf.data(), buf.size(), msg), 11u) << msg;
  EXPECT_EQ(buf[0], 1);  // count
  EXPECT_EQ(buf[2], 1);  // bit 31
  EXPECT_EQ(buf[3], 1);  // bit 0
  EXPECT_EQ(buf[7], 1);  // bits 3 and up
}

}  // namespace
}  // namespace VYK90
