/*
 * Checks packing and unpacking of a step list, against itself and against bytes laid out by hand.
 * FullList gives a list with marked values in its parts and Packed turns it into bytes, which the
 * tests read back, cut short or patch at known offsets. OldList writes the shorter forms of
 * earlier versions, so that Unpack is checked there without the packer. CrcOfIds works out the
 * checksum of the variable ids separately, as the expected value wherever a stored 0 is replaced.
 */
#include "records/step_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/crc32.h"

namespace VYK90 {
namespace {

std::vector<uint8_t> Packed(const NewStepInfo& info)
{
  ByteWriter w;
  // A failed pack is reported here but does not stop the test, so the caller goes on with whatever
  // bytes were written.
  EXPECT_TRUE(info.PackTo(w));
  return w.Take();
}

// The CRC runs over a fixed 1024 bytes, 256 slots of 4, with unused slots left zero. An empty list
// therefore gives the CRC of 1024 zero bytes, not of no bytes. More than 256 ids would run past
// the buffer.
uint32_t CrcOfIds(const std::vector<uint32_t>& ids)
{
  std::vector<uint8_t> buf(1024, 0);
  for (size_t i = 0; i < ids.size(); ++i)
    std::memcpy(buf.data() + 4 * i, &ids[i], 4);
  return Crc32(buf.data(), 1024);
}

void SetText(Text16& t, const char* s)
{
  // The fill supplies the terminator, since the copy below leaves it out; the text has to fit in
  // the array.
  t.fill('\0');
  std::memcpy(t.data(), s, std::strlen(s));
}

NewStepInfo FullList()
{
  NewStepInfo info;
  info.firstByte = NewStepInfo::kFirstByte;
  info.field3 = 3;
  info.words4 = {0x41, 0x42};
  info.bytes5 = {0x51, 0x52};
  info.word6 = 0x6;
  for (uint32_t i = 1; i <= 3; ++i) {
    StepS s;
    s.stepNo = i;
    s.stepType = static_cast<uint8_t>(i);
    s.slots[0].value = 1.5 * i;
    info.steps.push_back(s);
  }
  info.varIds = {{0x01700023, {1, 2, 3, 4}}, {0x02400001, {}}, {0x04700002, {}}};
  info.items36.resize(2);
  info.items36[1].words28[1] = 0x3636;
  info.items36[1].block[15] = 0x16;
  info.descs608.resize(1);
  info.descs608[0].varId = 0x04700002;
  SetText(info.descs608[0].texts[1], "name608");
  info.descs608[0].tail[511] = 0x60;
  info.head16.words[1] = 0x1616;
  info.reserved64[63] = 0x64;
  VarDesc244 d;
  d.firstWord = 0x0000AB00;
  d.varId = 0x02400001;
  d.flags = 0x00190000;
  d.wordsAfterId = {0xA1, 0xA2};
  d.wordsAfterFlags = {0xF1, 0xF2, 0xF3};
  d.byte = 0xB;
  d.wordsAfterByte = {0xC1, 0xC2};
  for (size_t i = 0; i < d.texts.size(); ++i)
    d.texts[i][0] = static_cast<char>('a' + i);
  d.byteAfterTexts = 0xE;
  d.word170 = 0x170;
  d.half174 = 0x174;
  d.lastByte = 0x17;
  info.descs244.push_back(d);
  info.words14 = {0x141, 0x142};
  info.bytes14 = {1, 4, 1, 4};
  // Must not be 0: with only three ids a 0 would come back as the computed CRC and the round trip
  // would no longer compare equal.
  info.varIdChecksum = 0xC0FFEE;
  info.words16[29] = 0x1629;
  info.items68.resize(1);
  info.items68[0].first.words[1] = 0x6801;
  info.items68[0].second.byte = 0x68;
  info.items68[0].blocks[1][15] = 0x6F;
  info.items248.resize(1);
  info.items248[0].bytes[8] = 0x98;
  info.items248[0].second.word = 0x2482;
  info.items248[0].byteA = 0xA;
  info.items248[0].byteB = 0xB;
  info.items248[0].blocksB[5][15] = 0xBF;
  info.items248[0].lastWord = 0x248F;
  info.bytes19[15] = 0x19;
  info.words20[63] = 0x2063;
  return info;
}

TEST(NewStepInfo, EmptyListPacksTo535BytesWithComputedChecksum)
{
  const NewStepInfo empty;
  const std::vector<uint8_t> bytes = Packed(empty);
  ASSERT_EQ(bytes.size(), 535u);
  EXPECT_EQ(bytes[0], 0x0B);
  EXPECT_EQ(bytes[1], 0x00);
  // Bytes 2 and 3 are the version, 12, low byte first; byte 1 is 0 in the forms that carry a
  // version field.
  EXPECT_EQ(bytes[2], 0x0C);
  EXPECT_EQ(bytes[3], 0x00);

  NewStepInfo back;
  ASSERT_EQ(back.Unpack(bytes.data(), bytes.size()), 535u);
  EXPECT_TRUE(back.steps.empty());
  EXPECT_TRUE(back.varIds.empty());
  EXPECT_EQ(back.varIdChecksum, CrcOfIds({}));
}

TEST(NewStepInfo, FullListRoundTrips)
{
  const NewStepInfo info = FullList();
  const std::vector<uint8_t> bytes = Packed(info);
  NewStepInfo back;
  ASSERT_EQ(back.Unpack(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(back, info);
  EXPECT_EQ(back.descs244[0].FlagCount(), 4);  // 3 from bits 19..24, +1 for bit 16
}

TEST(NewStepInfo, PackIntoEveryShortCapacityFails)
{
  const NewStepInfo info = FullList();
  const std::vector<uint8_t> bytes = Packed(info);
  // The spare bytes hold 0xCD so that a write past the capacity shows: buf[cap] must keep its
  // fill. Capacities grow from call to call, so no earlier call was allowed to touch that byte
  // either.
  std::vector<uint8_t> buf(bytes.size() + 8, 0xCD);
  for (size_t cap = 0; cap < bytes.size(); cap += 7) {
    ASSERT_EQ(info.Pack(buf.data(), cap), 0u) << cap;
    ASSERT_EQ(buf[cap], 0xCD) << cap;
  }
  EXPECT_EQ(info.Pack(buf.data(), bytes.size()), bytes.size());
}

TEST(NewStepInfo, EveryTruncationFailsToUnpack)
{
  const std::vector<uint8_t> bytes = Packed(FullList());
  // Runs up to one byte short of the full size: even with only the last byte missing the result
  // must be 0, not a partial length.
  for (size_t len = 0; len < bytes.size(); ++len) {
    NewStepInfo back;
    ASSERT_EQ(back.Unpack(bytes.data(), len), 0u) << len;
  }
}

TEST(NewStepInfo, ChecksumRules)
{
  struct Case {
    size_t ids;
    uint32_t stored;
    bool computed;
  };
  // 255 and 256 ids mark the limit: a stored 0 comes back as the CRC with 255 ids but stays 0 with
  // 256. A nonzero value such as 0x1234 is kept as it is.
  for (const Case c : {Case{0, 0, true}, Case{3, 0, true}, Case{255, 0, true}, Case{256, 0, false},
                       Case{3, 0x1234, false}}) {
    NewStepInfo info;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < c.ids; ++i) {
      ids.push_back(0x01400000u + static_cast<uint32_t>(i));
      info.varIds.push_back({ids.back(), {}});
    }
    info.varIdChecksum = c.stored;
    const std::vector<uint8_t> bytes = Packed(info);
    NewStepInfo back;
    ASSERT_EQ(back.Unpack(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(back.varIdChecksum, c.computed ? CrcOfIds(ids) : c.stored) << c.ids;
  }
}

TEST(NewStepInfo, RefusesNewerVersionsAndTooManySteps)
{
  std::vector<uint8_t> bytes = Packed(NewStepInfo());
  NewStepInfo back;
  std::vector<uint8_t> v13 = bytes;
  v13.at(2) = 13;
  EXPECT_EQ(back.Unpack(v13.data(), v13.size()), 0u);
  std::vector<uint8_t> many = bytes;
  // The step count starts at byte 19, after 5 leading bytes and 14 more; the bytes 00 01 00 00
  // read as 256.
  many.at(19) = 0;
  many.at(20) = 1;  // 256 steps
  EXPECT_EQ(back.Unpack(many.data(), many.size()), 0u);

  NewStepInfo big;
  big.steps.resize(256);
  for (uint32_t i = 0; i < 256; ++i)
    big.steps[i].stepNo = i + 1;
  ByteWriter w;
  EXPECT_FALSE(big.PackTo(w));
}

// A list in an older step-format version, written field by field: two variable ids and one
// VarDesc244 whose texts are 'a' + text number - 1.
std::vector<uint8_t> OldList(int version)
{
  ByteWriter w;
  w.WriteU8(11);
  if (version == 1) {
    w.WriteU8(1);  // oldest form: no version field
  } else {
    w.WriteU8(0);
    w.WriteI16(static_cast<int16_t>(version));
  }
  w.WriteU8(3);
  w.WriteZeros(14);
  w.WriteU32(0);  // steps
  w.WriteU32(2);
  for (uint32_t id : {0x02400001u, 0x01700023u}) {
    w.WriteU32(id);
    if (version > 9)
      w.WriteZeros(4);
  }
  w.WriteU32(0);  // 36-byte items
  w.WriteU32(0);  // 608-byte descriptions
  w.WriteZeros(64 + 16);
  w.WriteU32(1);
  auto text = [&w](int number) {
    char t[16] = {};
    t[0] = static_cast<char>('a' + number - 1);
    w.WriteBytes(t, 16);
  };
  w.WriteU32(0x100);       // first word
  w.WriteU32(0);           // flags
  w.WriteU32(0x02400001);  // id
  w.WriteZeros(20);
  if (version >= 5) {
    w.WriteZeros(9);
    for (int i = 1; i <= 4; ++i)
      text(i);
  }
  // Text 8 stands ahead of 5, 6 and 7 in the bytes. A reader taking them in number order would put
  // 'h' where Unit() must give 'e'.
  for (int i : {8, 5, 6, 7})
    text(i);
  if (version >= 7) {
    w.WriteU8(0x77);
    w.WriteZeros(7);
  }
  if (version >= 9) {
    for (int i = 9; i <= 12; ++i)
      text(i);
  }
  w.WriteU32(0x14);
  w.WriteU32(0x14);
  if (version > 5)
    w.WriteZeros(128);
  // Version 8 is 4 + 4 + 16 = 24 bytes longer here than the versions before it.
  if (version >= 8) {
    w.WriteU32(0);
    w.WriteU32(0);
    w.WriteZeros(256 + 16);
  } else {
    w.WriteZeros(256);
  }
  return w.Take();
}

TEST(NewStepInfo, OlderVersionsReadTheirShorterForms)
{
  for (int version : {1, 4, 5, 6, 7, 8, 9, 10, 11}) {
    const std::vector<uint8_t> bytes = OldList(version);
    NewStepInfo info;
    ASSERT_EQ(info.Unpack(bytes.data(), bytes.size()), bytes.size()) << version;
    ASSERT_EQ(info.varIds.size(), 2u);
    EXPECT_EQ(info.varIds[1].varId, 0x01700023u);
    ASSERT_EQ(info.descs244.size(), 1u);
    const VarDesc244& d = info.descs244[0];
    EXPECT_EQ(d.Code(), 1);
    EXPECT_EQ(d.Unit()[0], 'e') << version;
    EXPECT_EQ(d.Name()[0], 'f') << version;
    EXPECT_EQ(d.texts[7][0], 'h') << version;
    EXPECT_EQ(d.texts[0][0], version >= 5 ? 'a' : '\0') << version;
    EXPECT_EQ(d.byteAfterTexts, version >= 7 ? 0x77 : 0) << version;
    EXPECT_EQ(d.texts[8][0], version >= 9 ? 'i' : 'h') << version;  // a copy of text 8
    // No checksum other than 0 is stored in these lists, so Unpack has to work it out from the two
    // ids.
    EXPECT_EQ(info.varIdChecksum, CrcOfIds({0x02400001u, 0x01700023u})) << version;
    EXPECT_EQ(info.words14[0], 0x14u);
  }
}

TEST(NewStepInfo, Version7ReadAsVersion8DoesNotFit)
{
  std::vector<uint8_t> bytes = OldList(7);
  // Version 8 expects 24 bytes more than version 7 wrote, so the read runs out of input and cannot
  // end exactly at the last byte.
  bytes.at(2) = 8;
  NewStepInfo info;
  EXPECT_NE(info.Unpack(bytes.data(), bytes.size()), bytes.size());
}

TEST(NewStepInfo, CopiesAreDeep)
{
  NewStepInfo a = FullList();
  NewStepInfo b = a;
  b.steps[0].param28.resize(3);
  b.varIds.clear();
  EXPECT_TRUE(a.steps[0].param28.empty());
  EXPECT_EQ(a.varIds.size(), 3u);
  a.Clear();
  // Clear has to reset the plain fields too, the 0xC0FFEE checksum among them, or the list would
  // differ from a new one.
  EXPECT_EQ(a, NewStepInfo());
}

}  // namespace
}  // namespace VYK90
