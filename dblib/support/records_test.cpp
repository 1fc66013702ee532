/*
 * Checks the in-memory record helpers and the log text builders with hand-built records, without a
 * database. The record cases follow a channel identity into its key, a batch through pool blocks
 * and back, and change marks through the device tree. The text cases compare exact strings, so a
 * changed separator or field order in the log fails here.
 */
#include "dblib/support/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dblib/support/record_texts.h"

// This target compiles narrow literals as code page 936, as the library's texts are.
namespace VYK90 {
namespace {

TEST(Records, ChannelKeyIsAByteShuffle)
{
  ChlTestIdS id;
  SetChl(id, 0x81, 0x1234, 0xAABBCCDD, 1, 2, 5, 7, 8, 0);
  uint64_t key = ToKey64(id);
  uint8_t bytes[8];
  std::memcpy(bytes, &key, 8);
  // The bytes run from the lowest up, so this order assumes a little-endian host: aux 0, channel
  // 5, unit 2, unit NUID 1 over four bytes, type 0x81. The middle-machine NUID 0xAABBCCDD is
  // absent, so channels that differ only in it share a key, although IsSameChl tells them apart.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            (std::vector<uint8_t>{0, 5, 2, 1, 0, 0, 0, 0x81}));
  EXPECT_EQ(id.VerSWJ, 12);  // Set leaves the version word

  ChlTestIdS other = id;
  other.ChlIDRow = 9;
  other.ChlIDCol = 9;
  other.MidDevID = 1;
  other.UnitNuid = 77;
  EXPECT_TRUE(IsSameChl(id, other));
  other.MidNuid = 1;
  EXPECT_FALSE(IsSameChl(id, other));
}

TEST(Records, PacketsTakeFreeBlocksAndGiveThemBack)
{
  ChlDFList batch;
  batch.DevType = 0x81;
  batch.UnitID = 3;
  batch.PhyChlID = 4;
  batch.items.resize(3);
  for (size_t i = 0; i < 3; ++i) {
    batch.items[i].Init();
    batch.items[i].fixed.DataSN = static_cast<uint32_t>(10 + i);
    batch.items[i].block.length = static_cast<uint16_t>(2 + i);
    batch.items[i].block.data[0] = static_cast<uint8_t>(0x40 + i);
  }
  batch.items[1].block.length = 9999;  // beyond the data area: clamped
  std::vector<DFBlock> pool(2);
  // Assign leaves the use words alone, so the blocks are marked as lent here; otherwise the IsFree
  // check after the release would prove nothing.
  for (DFBlock& b : pool)
    b.Clear().use = 1;
  std::vector<DFBlock*> free = {&pool[0], &pool[1]};

  DFPacket packet;
  packet.saveTimeUs = 42;
  // Three items meet two free blocks, so min(3, 2) = 2 are taken and the third is left out of the
  // packet.
  ASSERT_EQ(packet.Assign(batch, free), 2u);
  EXPECT_EQ(packet.PhyChlID, 4);
  EXPECT_EQ(packet.items[1].fixed.DataSN, 11u);
  EXPECT_EQ(pool[0].length, 2);
  EXPECT_EQ(pool[0].data[0], 0x40);
  EXPECT_EQ(pool[1].length, DFBlock::kDataSize);

  uint8_t out[36 + DFBlock::kDataSize];
  EXPECT_EQ(packet.items[0].CopyOut(out), 38u);
  EXPECT_EQ(ChlPos().CopyOut(out), 36u);

  EXPECT_EQ(packet.ReleaseBlocks(), 2u);
  EXPECT_TRUE(pool[0].IsFree());
  EXPECT_EQ(pool[0].length, 0);
  EXPECT_EQ(pool[0].data[0], 0x40);  // data bytes stay
  packet.Clear();
  EXPECT_EQ(packet.saveTimeUs, 42u);
  EXPECT_TRUE(packet.items.empty());

  DFPacket noBlocks;
  noBlocks.items.resize(3);
  // The count is of items, not of blocks freed: three items with null blocks still give 3.
  EXPECT_EQ(noBlocks.ReleaseBlocks(), 3u);
  EXPECT_EQ(DFPacket().ReleaseBlocks(), 0u);
}

TEST(Records, InitialisersAndCompleteness)
{
  SubMsgInfo sub;
  // Filling with 0xFF first shows that Init itself writes the fields, rather than finding them
  // already zero.
  std::memset(&sub, 0xFF, sizeof sub);
  EXPECT_EQ(sub.Init().msg_unit, 17u);
  EXPECT_EQ(sub.msg_id, 0u);

  TestInfo t;
  t.mid_nuid = 1;
  t.unit_nuid = 2;
  t.unit_id = 3;
  t.chl_phyid = 4;
  t.startfirstStepID = 5;
  EXPECT_TRUE(IsComplete(t));
  TestInfo noChannel = t;
  noChannel.chl_phyid = 0;
  EXPECT_FALSE(IsComplete(noChannel));
  TestInfo noStep = t;
  noStep.startfirstStepID = 0;
  EXPECT_FALSE(IsComplete(noStep));

  ChlInfoS chl;
  SetFlags(chl, true, false, true, false, true, true);
  // 0x01 + 0x04 + 0x10 + 0x20 = 0x35; the sub-record and steps bits stay clear.
  EXPECT_EQ(chl.flags, 0x35);
}

TEST(Records, ServiceInformationChangeMarks)
{
  SrvcInfo info;
  EXPECT_EQ(info.IsChanged(), 0);
  SrvcDev& dev = info.devices[5];
  dev.mid.units.resize(1);
  dev.mid.units[0].channels.resize(2);
  dev.mid.units[0].channels[1].test_info.last_byte = 3;
  EXPECT_EQ(info.IsChanged(), 3);
  dev.mid.units[0].tail_byte = 2;
  EXPECT_EQ(info.IsChanged(), 2);  // the unit's mark comes before its channels'
  info.devices[0].changed = 9;     // device key 0 sorts first, and is never cleared
  EXPECT_EQ(info.IsChanged(), 9);
  info.ClearChanged();
  // Read directly, because the mark 9 under key 0 survives and would hide a leftover mark of
  // device 5 from IsChanged.
  EXPECT_EQ(info.devices[5].mid.units[0].channels[1].test_info.last_byte, 0);
  EXPECT_EQ(info.IsChanged(), 9);
  EXPECT_EQ(info.FindDev(5), &info.devices[5]);
  EXPECT_EQ(info.FindDev(6), nullptr);
}

TEST(RecordTexts, ChannelTestReferenceShowsIndexOnlyWhenSet)
{
  ChlTestRef ref{};
  ref.chl.DevType = 0x88;
  ref.chl.MidNuid = 0xAB;
  ref.chl.UnitID = 3;
  ref.chl.PhyChlID = 4;
  ref.chl.ChlIDRow = 5;
  ref.chl.ChlIDCol = 6;
  ref.test_id = 7;
  ref.bgn_time = 18446744073709551615u;
  ref.end_time = 1;
  std::string out;
  EXPECT_EQ(
      ref.ToStr(out),
      "Invld(0x88)-0x000000AB-3-4, 5-6, TestID: 7, BgnTime: 18446744073709551615, EndTime: 1");
  ref.chl.ChlIDAuxChlIndex = 2;
  EXPECT_EQ(ref.ToStr(out).substr(0, 35), "Invld(0x88)-0x000000AB-3-4, 5-6-2, ");
}

TEST(RecordTexts, DetailRecordTextEndsWithTheTemperatureCaption)
{
  DfFixed9022 f{};
  f.Kind = 'U';
  f.StepID = 3;
  f.TestID = 12;
  f.DataSN = 34;
  f.Words[0] = 5;       // seconds
  f.Words[1] = 250000;  // nanoseconds
  float curr = 1.5f, volt = 3.25f;
  std::memcpy(&f.Words[2], &curr, 4);
  std::memcpy(&f.Words[3], &volt, 4);
  std::string out;
  DFDataToStr(f, out);
  EXPECT_EQ(out.rfind("温(摄氏):"), out.size() - std::string("温(摄氏):").size());
  EXPECT_NE(out.find("测号:12, 数号:34, 工号:3, "), std::string::npos) << out;
  // 5 s * 1000000 + 250000 ns / 1000 = 5000250 microseconds. Voltage is printed before current,
  // the reverse of their order in Words.
  EXPECT_NE(out.find("工时(微秒):,  5000250,压(V):3.250000, 流(mA):1.500000, "), std::string::npos)
      << out;
  TestInfo t;
  t.Len = 385;
  // `out` still holds the detail text, so an exact match also shows that the old content is
  // replaced.
  EXPECT_EQ(TestInfoToStr(t, out), "TestInfo: 长度: 385, ");
}

}  // namespace
}  // namespace VYK90
