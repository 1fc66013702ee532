/*
 * Checks how StepS is packed to bytes and read back, as a whole and one parameter at a time. Two
 * builders supply the smallest step that packs and a richly filled one; Packed turns either into
 * bytes, which the tests read back as version 12, cut short or alter. Older layouts are written by
 * hand with ByteWriter, since Pack takes no version. Failures are recognised by a returned size of
 * 0, and for single parameters also by the message text.
 */
#include "records/step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace VYK90 {
namespace {

// The smallest step that packs: Pack returns 0 while the step number is 0 or the type is
// kNoStepType, so both are set here.
StepS EmptyStep()
{
  StepS s;
  s.stepNo = 1;
  s.stepType = 4;
  return s;
}

// A step with a distinct value in (at least) the first and last field of every block.
StepS FullStep()
{
  StepS s;
  s.firstWord = 0x11223344;
  s.stepNo = 7;
  s.stepType = 1;
  s.fifthByte = 0x5A;
  s.flags = 0x80000001;
  for (size_t i = 0; i < s.slots.size(); ++i) {
    // The quarter is exact in binary, so the values can be compared with == after the round trip.
    s.slots[i] = StepParamSlot{static_cast<uint32_t>(100 + i), static_cast<uint8_t>(i + 1),
                               1000.25 + static_cast<double>(i)};
  }
  s.param19 = StepParam19{19, 0x19, {0x1901, 0x1902}};
  s.param20 = StepParamSlot{20, 0x20, -20.5};
  s.param21 = StepParamSlot{21, 0x21, 21e9};
  s.param22 = 22;
  s.param30.byte0 = 0x30;
  s.param30.word1 = 0x3001;
  s.param30.byte5 = 0x35;
  s.param30.word6 = 0x3006;
  s.param30.words[0] = 1;
  s.param30.words[26] = 27;
  s.param30.byte118 = 0x18;
  s.param30.word122 = 0x3122;
  s.param23 = {2, 3, 0x23, 0xFF};
  s.param24.bytes = {0x24, 0x42};
  s.param24.words[5] = 0x2405;
  s.param24.byte = 0x2B;
  s.param24.tail[3] = 0x2403;
  s.param25.head[0] = 0x2500;
  // The last head word is the entry count; it has to match the three entries filled below, because
  // the count decides how many are packed.
  s.param25.head[7] = 3;
  for (uint32_t i = 0; i < 3; ++i) {
    auto& e = s.param25.entries[i];
    e.byte = static_cast<uint8_t>(i + 1);
    e.words[4] = 0x2500 + i;
    e.groups[6].byte = 0x66;
    e.groups[6].words[1] = 0x2566 + i;
    e.tail[2] = 0x25FF + i;
  }
  // Bits 0, 2 and 31 are set, the same indexes as the entries filled below. An entry whose bit is
  // clear is packed as absent, and its values would not come back.
  s.param26Mask = 0x80000005u;
  for (size_t i : {size_t{0}, size_t{2}, size_t{31}}) {
    auto& e = s.param27[i];
    e.words[0] = static_cast<uint32_t>(0x2700 + i);
    e.byte12 = 0x12;
    e.value17 = 0x0123456789ABCDEFull;
    e.word34 = 0x2734;
    e.byte38 = 0x38;
    e.words39 = {0x39, 0x43, 0x47};
  }
  s.param28.resize(2);
  s.param28[0].words0[0] = 0x2800;
  s.param28[1].words31[1] = 0x2835;
  s.param28[1].byte30 = 0x30;
  s.param31.present = 1;
  s.param31.bytes1 = {1, 2, 3};
  s.param31.byte4 = 4;
  s.param31.groupsA[0].values[0] = 0x3100;
  s.param31.word458 = 0x458;
  s.param31.groupsB[5].values[4] = 0x31FF;
  s.param31.bytes710[15] = 0x71;
  s.param31.words726[15] = 0x726;
  s.param31.values790[15] = 0x790;
  return s;
}

// Copies the bytes instead of casting the pointer, because the tests read at odd offsets such as
// 55 and 643.
uint32_t ReadU32(const uint8_t* p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// 4096 bytes leave room for FullStep, which takes 2080. A refused step gives an empty vector, as
// Pack then returns 0.
std::vector<uint8_t> Packed(const StepS& s)
{
  std::vector<uint8_t> buf(4096);
  const uint32_t n = s.Pack(buf.data(), buf.size());
  buf.resize(n);
  return buf;
}

TEST(StepS, NewStepIsEmpty)
{
  const StepS s;
  EXPECT_EQ(s.stepNo, 0u);
  EXPECT_EQ(s.param25.head[6], 1u);
  EXPECT_EQ(s.param25.Count(), 0u);
  ASSERT_EQ(s.param27.size(), 32u);
  EXPECT_TRUE(s.param28.empty());
  EXPECT_EQ(s.param31.present, 0);
  EXPECT_EQ(s.text[0], '\0');
}

// The first word holds the length of the whole step, itself and the terminator included; the
// terminator therefore starts at 647 - 4 = 643.
TEST(StepS, EmptyStepPacksTo647BytesAndReadsBack)
{
  const StepS s = EmptyStep();
  const std::vector<uint8_t> bytes = Packed(s);
  ASSERT_EQ(bytes.size(), 647u);
  EXPECT_EQ(ReadU32(bytes.data()), 647u);
  EXPECT_EQ(ReadU32(bytes.data() + 643), 0u);  // terminator

  StepS back;
  EXPECT_EQ(back.Unpack(bytes.data(), 12, bytes.size()), 647u);
  EXPECT_EQ(back, s);
}

// The sum is 647 + 288 + 153 + 78 + 914 = 2080 bytes. A present entry of parameter 27 adds 51 and
// not 55, because the 647 already contain a 4-byte marker for each of the 32 entries.
TEST(StepS, FullStepRoundTripsEveryField)
{
  const StepS s = FullStep();
  const std::vector<uint8_t> bytes = Packed(s);
  // 647 + 3 entries of parameter 25 + 3 present entries of 27 + 2 entries of 28 + full 31.
  ASSERT_EQ(bytes.size(), 647u + 3 * 96 + 3 * 51 + 2 * 39 + 914);
  StepS back;
  EXPECT_EQ(back.Unpack(bytes.data(), 12, bytes.size()), bytes.size());
  EXPECT_EQ(back, s);
}

// In the packed form the step number takes bytes 8 to 11 and the step type byte 12. Changing them
// in good bytes tests Unpack by itself, since Pack refuses to produce such a step.
TEST(StepS, NoStepNumberOrNoStepTypeNeitherPacksNorUnpacks)
{
  StepS noNumber = EmptyStep();
  noNumber.stepNo = 0;
  StepS noType = EmptyStep();
  noType.stepType = kNoStepType;
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(noNumber.Pack(buf.data(), buf.size()), 0u);
  EXPECT_EQ(noType.Pack(buf.data(), buf.size()), 0u);

  std::vector<uint8_t> bytes = Packed(EmptyStep());
  std::vector<uint8_t> zeroNumber = bytes;
  for (size_t i = 8; i < 12; ++i)
    zeroNumber.at(i) = 0;
  std::vector<uint8_t> typeF0 = bytes;
  typeF0.at(12) = kNoStepType;
  StepS back;
  EXPECT_EQ(back.Unpack(zeroNumber.data(), 12, zeroNumber.size()), 0u);
  EXPECT_EQ(back.Unpack(typeF0.data(), 12, typeF0.size()), 0u);
}

TEST(StepS, EveryTruncationFailsToUnpack)
{
  const std::vector<uint8_t> bytes = Packed(FullStep());
  for (size_t len = 0; len < bytes.size(); ++len) {
    // A copy of exactly len bytes: a read beyond the length would leave the vector instead of
    // quietly finding the rest of the step.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(len));
    StepS back;
    ASSERT_EQ(back.Unpack(cut.data(), 12, cut.size()), 0u) << "length " << len;
  }
}

TEST(StepS, PackNeverWritesPastTheCapacity)
{
  const StepS s = FullStep();
  const size_t full = Packed(s).size();
  // 17 is one byte short of the 18-byte head and 18 holds nothing more than the head. full - 5 is
  // one byte short of the space before the terminator, and full - 1 cuts the terminator itself.
  for (size_t cap : {size_t{0}, size_t{17}, size_t{18}, size_t{300}, full - 5, full - 1}) {
    // The buffer is larger than the capacity passed, so an overrun would hit the 0xCD bytes
    // checked below. Bytes within the capacity may change even when Pack fails.
    std::vector<uint8_t> buf(full + 16, 0xCD);
    EXPECT_EQ(s.Pack(buf.data(), cap), 0u) << "capacity " << cap;
    for (size_t i = cap; i < buf.size(); ++i)
      ASSERT_EQ(buf[i], 0xCD) << "capacity " << cap;
  }
}

// Neither the text nor its byte is in the packed form, so Unpack leaves the target's own text
// alone. Plain assignment does copy the text.
TEST(StepS, TextUnderCode29IsNotCarried)
{
  StepS s = EmptyStep();
  std::strcpy(s.text.data(), "step text");
  s.textByte = 9;
  const std::vector<uint8_t> bytes = Packed(s);
  StepS back;
  std::strcpy(back.text.data(), "kept");
  ASSERT_EQ(back.Unpack(bytes.data(), 12, bytes.size()), bytes.size());
  EXPECT_STREQ(back.text.data(), "kept");
  EXPECT_EQ(back.textByte, 0);
  StepS copy;
  copy = s;
  EXPECT_STREQ(copy.text.data(), "step text");
}

// A step of version 10 written field by field: 9-byte value blocks (float), 13-byte blocks for
// parameters 8 and 9, a 138-byte parameter 30 and no parameter 31.
std::vector<uint8_t> Version10Step()
{
  ByteWriter w;
  // The length word stays 0, and the step is still expected to unpack.
  w.WriteU32(0);
  w.WriteU32(0xABCD);
  w.WriteU32(3);
  w.WriteU8(2);
  w.WriteU8(0);
  w.WriteU32(0);
  for (int code = 2; code <= 22; ++code) {
    if (code == 19) {
      w.WriteU32(19);
      w.WriteU8(19);
      w.WriteU32(1);
      w.WriteU32(2);
    } else if (code == 22) {
      w.WriteU32(22);
    } else if (code == 8 || code == 9) {
      w.WriteU32(static_cast<uint32_t>(code));
      w.WriteU8(0);
      // 0.125 here and 0.5 below are exact in binary, also as float, so widening to double does
      // not disturb the == checks.
      w.WriteF64(code + 0.125);
    } else {
      w.WriteU32(static_cast<uint32_t>(code));
      w.WriteU8(0);
      w.WriteF32(static_cast<float>(code) + 0.5f);
    }
  }
  w.WriteZeros(134);  // parameter 30 up to its value
  w.WriteF32(30.5f);
  w.WriteZeros(4);   // 23
  w.WriteZeros(43);  // 24
  w.WriteZeros(28);  // 25: head with count 0
  // The eighth head word of parameter 25, its entry count.
  w.WriteU32(0);
  w.WriteU32(0);  // 26
  // All ones marks an entry of parameter 27 as absent, and no fields follow it.
  for (int i = 0; i < 32; ++i)
    w.WriteU32(0xFFFFFFFFu);
  w.WriteU32(0);  // 28
  w.WriteU32(0);  // terminator
  return w.Take();
}

// The 571 bytes are 18 for the head, 196 for parameters 2 to 22, 138 for 30, then 4, 43, 32, 4,
// 128 and 4 for 23 to 28, and 4 for the terminator. Slot 1 is filled from parameter 30, which is
// why parameter 2 lands in slot 0 but parameter 3 in slot 2.
TEST(StepS, Version10ReadsShortValueBlocks)
{
  const std::vector<uint8_t> bytes = Version10Step();
  ASSERT_EQ(bytes.size(), 571u);
  StepS s;
  s.param31.present = 7;  // a version-10 step has no parameter 31: left as it was
  ASSERT_EQ(s.Unpack(bytes.data(), 10, bytes.size()), 571u);
  EXPECT_EQ(s.stepNo, 3u);
  EXPECT_EQ(s.slots[0].value, 2.5);    // parameter 2
  EXPECT_EQ(s.slots[2].value, 3.5);    // parameter 3
  EXPECT_EQ(s.slots[7].value, 8.125);  // parameter 8 keeps 8 bytes
  EXPECT_EQ(s.slots[8].value, 9.125);
  EXPECT_EQ(s.slots[1].value, 30.5);  // from parameter 30
  EXPECT_EQ(s.param20.value, 20.5);
  EXPECT_EQ(s.param31.present, 7);
  // Read as the current version the same bytes do not fit.
  StepS other;
  EXPECT_EQ(other.Unpack(bytes.data(), 12, bytes.size()), 0u);
}

TEST(StepS, Param27LayoutFollowsTheVersion)
{
  struct Case {
    int version;
    uint64_t fieldBytes;
  };
  for (const Case c : {Case{7, 38}, Case{8, 43}, Case{9, 43}, Case{10, 51}, Case{12, 51}}) {
    ByteWriter w;
    w.WriteU32(0x12345678);  // present (any marker but all ones)
    // Byte i holds i + 1, so each value read shows which offset it came from.
    for (uint64_t i = 0; i < c.fieldBytes; ++i)
      w.WriteU8(static_cast<uint8_t>(i + 1));
    for (int i = 1; i < 32; ++i)
      w.WriteU32(0xFFFFFFFFu);
    const std::vector<uint8_t> bytes = w.Take();
    StepS s;
    s.param27[5].byte12 = 99;  // reading resets absent entries
    std::string msg;
    ASSERT_EQ(s.UnpackParam(27, bytes.data(), c.version, bytes.size(), msg), bytes.size())
        << "version " << c.version;
    EXPECT_EQ(s.param27[0].words[0], 0x04030201u);
    // Offset 38 holds 39 and exists from version 8 on. The last word covers offsets 47 to 50,
    // which hold 0x30 to 0x33, and exists from version 10 on. Fields that a version lacks read as
    // 0.
    EXPECT_EQ(s.param27[0].byte38, c.version >= 8 ? 39 : 0);
    EXPECT_EQ(s.param27[0].words39[2], c.version >= 10 ? 0x33323130u : 0u);
    EXPECT_EQ(s.param27[5], StepParam27Entry());
    // One byte short fails with the unpacking text.
    EXPECT_EQ(s.UnpackParam(27, bytes.data(), c.version, bytes.size() - 1, msg), 0u);
    EXPECT_EQ(msg, "解包错误");
  }
}

TEST(StepS, Param27MaskDecidesWhatIsWritten)
{
  StepS s = EmptyStep();
  s.param26Mask = 0x00000005;
  std::vector<uint8_t> buf(4096);
  std::string msg;
  const uint32_t n = s.PackParam(27, buf.data(), buf.size(), msg);
  // A present entry takes a 4-byte marker and 51 bytes of fields, an absent one the marker alone.
  // Entry 0 fills bytes 0 to 54, absent entry 1 starts at 55 and entry 2 at 59.
  ASSERT_EQ(n, 2u * 55 + 30 * 4);
  EXPECT_EQ(ReadU32(buf.data()), 0xAAAAAAAAu);
  EXPECT_EQ(ReadU32(buf.data() + 55), 0xFFFFFFFFu);
  EXPECT_EQ(ReadU32(buf.data() + 59), 0xAAAAAAAAu);
}

TEST(StepS, Param25CountAbove16IsRefused)
{
  StepS s = EmptyStep();
  s.param25.head[7] = 17;
  std::vector<uint8_t> buf(4096);
  // Packing puts its failure text in front of what the caller left in the message; unpacking
  // replaces the message.
  std::string msg = "reason";
  EXPECT_EQ(s.PackParam(25, buf.data(), buf.size(), msg), 0u);
  EXPECT_EQ(msg, "打包失败: reason");
  EXPECT_EQ(s.Pack(buf.data(), buf.size()), 0u);

  ByteWriter w;
  for (int i = 0; i < 7; ++i)
    w.WriteU32(0);
  w.WriteU32(17);
  // All 17 entries are supplied, so the refusal comes from the count and not from missing bytes.
  w.WriteZeros(17 * 96);
  const std::vector<uint8_t> bytes = w.Take();
  StepS back;
  msg.clear();
  EXPECT_EQ(back.UnpackParam(25, bytes.data(), 12, bytes.size(), msg), 0u);
  EXPECT_EQ(msg, "解包错误");
}

TEST(StepS, ShortSpaceForParam24FailsWithPackText)
{
  const StepS s = EmptyStep();
  std::vector<uint8_t> buf(64);
  std::string msg;
  // Parameter 24 takes 43 bytes, so 42 is the largest capacity that fails.
  EXPECT_EQ(s.PackParam(24, buf.data(), 42, msg), 0u);
  EXPECT_EQ(msg, "打包失败: ");
  EXPECT_EQ(s.PackParam(24, buf.data(), 43, msg), 43u);
}

TEST(StepS, ParameterCodesOutsideTheOrderFail)
{
  StepS s = EmptyStep();
  std::vector<uint8_t> buf(4096, 0);
  for (int code : {1, 0, 29, 32, -1}) {
    std::string msg;
    EXPECT_EQ(s.PackParam(code, buf.data(), buf.size(), msg), 0u) << code;
    EXPECT_EQ(s.UnpackParam(code, buf.data(), 12, buf.size(), msg), 0u) << code;
    // Code 1 has a message of its own; the other codes fail and leave the message empty.
    EXPECT_EQ(msg, code == 1 ? "逻辑错误" : "") << code;
  }
}

// Codes 2 to 28 with 30 and 31 make 29; version 11 lacks 31 and has 28. Parameter 30 comes between
// 22 and 23, so the order is not numeric, and code 29 does not occur.
TEST(StepParamOrder, Param31OnlyFromVersion12)
{
  const std::vector<int> v12 = StepParamOrder(12);
  ASSERT_EQ(v12.size(), 29u);
  EXPECT_EQ(v12[20], 22);
  EXPECT_EQ(v12[21], 30);
  EXPECT_EQ(v12[22], 23);
  EXPECT_EQ(v12.back(), 31);
  EXPECT_EQ(StepParamOrder(11).size(), 28u);
  EXPECT_EQ(StepParamOrder(11).back(), 28);
}

}  // namespace
}  // namespace VYK90
