/*
 * Checks how step-list ids become a VarInfoTable and how single values are read from a variable
 * part. Most table tests build a NewStepInfo with WithIds, add descriptions where texts matter,
 * and compare offsets, sizes, slots and names with figures worked out by hand. The ids are written
 * in hex so that their fields can be read off: 0x01700048 is kind 1, code 7, index 0x48. The last
 * test skips the table and reads raw bytes through VarInfo.
 */
#include "records/var_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "records/step_info.h"

namespace VYK90 {
namespace {

// Leaves the description lists empty, so ids of kinds 2 to 4 get no name or unit unless a test
// adds a description.
NewStepInfo WithIds(const std::vector<uint32_t>& ids)
{
  NewStepInfo info;
  for (uint32_t id : ids)
    info.varIds.push_back({id, {}});
  return info;
}

// Uses the overload with the build's own column texts, so tests that go through it do not check
// kind-1 names. A failed build is reported but the table is still returned.
VarInfoTable TableOf(const NewStepInfo& info)
{
  VarInfoTable t;
  EXPECT_TRUE(MakeVarInfoFromVarIds(t, info));
  return t;
}

TEST(VarInfoTable, AuxTripleMakesOneGroupAndOnePlainColumn)
{
  // All three ids have code 7, so each takes 4 bytes and the offsets are 0, 4 and 8. The first two
  // share channel 1; the third belongs to no channel and becomes a plain column.
  const VarInfoTable t = TableOf(WithIds({0x01700048, 0x01700049, 0x0170004A}));
  ASSERT_EQ(t.GroupCount(), 1u);
  const AuxVarGroup& g = t.groups[0];
  EXPECT_EQ(g.groupNo, 1u);
  EXPECT_FALSE(g.slots[0].IsSet());
  EXPECT_EQ(g.slots[AuxVarGroup::kVoltageSlot].varId, 0x01700048u);
  EXPECT_EQ(g.slots[AuxVarGroup::kVoltageSlot].offset, 0u);
  EXPECT_EQ(g.slots[AuxVarGroup::kVoltageSlot].role, kVarRoleAuxVoltage);
  EXPECT_EQ(g.slots[AuxVarGroup::kTemperatureSlot].varId, 0x01700049u);
  EXPECT_EQ(g.slots[AuxVarGroup::kTemperatureSlot].offset, 4u);
  EXPECT_EQ(g.slots[AuxVarGroup::kTemperatureSlot].role, kVarRoleAuxTemperature);
  ASSERT_EQ(t.ColumnCount(), 1u);
  EXPECT_EQ(t.columns[0].varId, 0x0170004Au);
  EXPECT_EQ(t.columns[0].info.offset, 8u);
  EXPECT_EQ(t.columns[0].info.size, 4u);
  EXPECT_EQ(t.columns[0].info.role, kVarRolePlain);
  EXPECT_EQ(t.columnCount, 1u);
  EXPECT_EQ(t.voltageCount, 1u);
  EXPECT_EQ(t.temperatureCount, 1u);
  EXPECT_EQ(t.memberCount, 2u);
  EXPECT_EQ(t.otherCount, 0u);
}

TEST(VarInfoTable, OffsetsFollowSizesKindsAndRepeats)
{
  // kind 0 takes no room; a repeated plain id is listed once but still takes room; code 13
  // has size 0; the last auxiliary group (256) lies at the end of the range.
  const VarInfoTable t = TableOf(WithIds({0x01400006,     // u32, offset 0
                                          0x00400001,     // kind 0: skipped
                                          0x01500010,     // 8 bytes, offset 4
                                          0x01400006,     // repeat: offset 12, not listed
                                          0x01D00001,     // code 13: offset 16, size 0
                                          0x01100002,     // code 1: offset 16
                                          0x01700345,     // aux voltage 256: offset 18
                                          0x01700346}));  // aux temperature 256: offset 22
  // Six plain ids with room or a place were given less one repeat and the two auxiliary ones:
  // 0x01400006, 0x01500010, 0x01D00001 and 0x01100002 remain.
  ASSERT_EQ(t.ColumnCount(), 4u);
  EXPECT_EQ(t.columns[0].info.offset, 0u);
  EXPECT_EQ(t.columns[1].info.offset, 4u);
  EXPECT_EQ(t.columns[2].varId, 0x01D00001u);
  // A value of size 0 does not move the offset, so this column and the next both start at 16.
  EXPECT_EQ(t.columns[2].info.offset, 16u);
  EXPECT_EQ(t.columns[2].info.size, 0u);
  EXPECT_EQ(t.columns[3].info.offset, 16u);
  EXPECT_EQ(t.columns[3].info.size, 2u);
  ASSERT_EQ(t.GroupCount(), 1u);
  EXPECT_EQ(t.groups[0].groupNo, 256u);
  EXPECT_EQ(t.groups[0].slots[2].offset, 18u);
  EXPECT_EQ(t.groups[0].slots[1].offset, 22u);
}

TEST(VarInfoTable, VariablePartEndsAt768Bytes)
{
  // The same id twelve times makes one column but still uses twelve times its size, as repeats
  // take room.
  std::vector<uint32_t> ids(12, 0x01C00001);  // 12 x 64 bytes = 768: fits
  VarInfoTable fits;
  EXPECT_TRUE(MakeVarInfoFromVarIds(fits, WithIds(ids)));
  // Code 0 has size 1, so the sum becomes 769.
  ids.push_back(0x01000002);  // one more byte passes the end
  VarInfoTable over;
  EXPECT_FALSE(MakeVarInfoFromVarIds(over, WithIds(ids)));
}

// Cuts at 16 bytes and writes no terminator when the text fills the field, which lets tests feed
// descriptions with unterminated texts.
void SetDescText(Text16& t, const char* s)
{
  t.fill('\0');
  std::memcpy(t.data(), s, std::min<size_t>(std::strlen(s), t.size()));
}

TEST(VarInfoTable, NamesAndUnitsComeFromTheirDescriptions)
{
  // One id for each source of texts: kind 2 from a VarDesc244, kind 4 from a VarDesc608, kind 1
  // from the functions in `texts`, and kind 5 from none.
  NewStepInfo info = WithIds({0x02700001, 0x04800002, 0x01700023, 0x05400003});
  VarDesc244 d;
  d.varId = 0x02700001;
  d.firstWord = 0x00003400;
  d.flags = 0x00280000 | 0x00020000;  // count 5, +1 for bit 17
  d.byteAfterTexts = 0x5C;
  // In a VarDesc244 the unit is text 4 and the name text 5; in the VarDesc608 below they are texts
  // 0 and 1.
  SetDescText(d.texts[4], "m A");
  SetDescText(d.texts[5], "0123456789ABCDEF");  // 16 bytes: cut to 15
  info.descs244.push_back(d);
  VarDesc608 e;
  e.varId = 0x04800002;
  SetDescText(e.texts[0], "m V h");
  SetDescText(e.texts[1], "温度");
  info.descs608.push_back(e);

  VarInfoTable t;
  RecordColumnTexts texts;
  texts.name = [](uint32_t id) { return id == 0x01700023 ? std::string("电流") : std::string(); };
  texts.unit = [](uint32_t id) { return id == 0x01700023 ? std::string("m A") : std::string(); };
  ASSERT_TRUE(MakeVarInfoFromVarIds(t, info, texts));
  ASSERT_EQ(t.ColumnCount(), 4u);
  const VarInfo& k2 = t.columns[0].info;
  EXPECT_EQ(k2.Unit(), "mA");
  EXPECT_EQ(k2.Name(), "0123456789ABCDE");
  // The second-lowest byte of 0x00003400.
  EXPECT_EQ(k2.descCode, 0x34);
  EXPECT_EQ(k2.descByte, 0x5C);
  EXPECT_EQ(k2.count, 6);
  const VarInfo& k4 = t.columns[1].info;
  EXPECT_EQ(k4.Unit(), "mVh");
  EXPECT_EQ(k4.Name(), "温度");
  // A VarDesc608 supplies just name and unit, so descCode keeps its default.
  EXPECT_EQ(k4.descCode, 0);
  EXPECT_EQ(t.columns[2].info.Name(), "电流");
  EXPECT_EQ(t.columns[2].info.Unit(), "mA");
  EXPECT_EQ(t.columns[3].info.Name(), "");  // kind 5: no name
}

TEST(VarInfoTable, RenamingChangesOnlyTheNamesOfRecordDataVariables)
{
  // A step-declared variable, a main variable and an auxiliary voltage, named in one language.
  NewStepInfo info = WithIds({0x02700001, 0x01700023, 0x01700048});
  VarDesc244 d;
  d.varId = 0x02700001;
  SetDescText(d.texts[5], "T0");
  info.descs244.push_back(d);
  RecordColumnTexts chinese;
  chinese.name = [](uint32_t id) {
    return id == 0x01700023 ? std::string("电流") : std::string("辅助电压1");
  };
  chinese.unit = [](uint32_t) { return std::string("mA"); };
  VarInfoTable t;
  ASSERT_TRUE(MakeVarInfoFromVarIds(t, info, chinese));
  // A full copy, so that changes made by the renaming cannot reach it.
  const VarInfoTable before = t;

  RecordColumnTexts english;
  // Answers "AuxVolt1" for any other id, so the kind-2 variable would lose "T0" if the renaming
  // asked for its name too. The unit function stays null, as renaming does not use it.
  english.name = [](uint32_t id) {
    return id == 0x01700023 ? std::string("Current") : std::string("AuxVolt1");
  };
  RenameRecordVariables(t, english);
  EXPECT_EQ(t.columns[0].info.Name(), "T0");  // named by its description: kept
  EXPECT_EQ(t.columns[1].info.Name(), "Current");
  const VarInfo& aux = t.groups[0].slots[AuxVarGroup::kVoltageSlot];
  EXPECT_EQ(aux.Name(), "AuxVolt1");
  // Everything else as it was.
  auto sameButName = [](const VarInfo& a, const VarInfo& b) {
    // Compares by reference and leaves out the name, the one field that may differ, and the
    // reserved bytes.
    auto fields = [](const VarInfo& v) {
      return std::tie(v.varId, v.code, v.kind, v.offset, v.size, v.word, v.descCode, v.byte, v.role,
                      v.descByte, v.count, v.unit, v.tail);
    };
    return fields(a) == fields(b);
  };
  for (size_t i = 0; i < t.columns.size(); ++i)
    EXPECT_TRUE(sameButName(t.columns[i].info, before.columns[i].info)) << i;
  EXPECT_TRUE(sameButName(aux, before.groups[0].slots[AuxVarGroup::kVoltageSlot]));
  // The channel has no temperature id, and renaming must not put a name into its empty slot.
  EXPECT_FALSE(t.groups[0].slots[AuxVarGroup::kTemperatureSlot].IsSet());
  EXPECT_EQ(t.groups[0].slots[AuxVarGroup::kTemperatureSlot].Name(), "");
}

TEST(VarInfoTable, LongDoubleByteNameIsNotSplit)
{
  NewStepInfo info = WithIds({0x03700001});
  VarDesc244 d;
  d.varId = 0x03700001;
  SetDescText(d.texts[5], "电流电流电流电流");  // 16 bytes in code page 936
  info.descs244.push_back(d);
  const VarInfoTable t = TableOf(info);
  // Seven characters make 14 bytes; the eighth would end at byte 16, past the limit of 15, so it
  // is dropped whole.
  EXPECT_EQ(t.columns[0].info.Name(), "电流电流电流电");  // 14 bytes, not 15

  // 0xFF stands alone in code page 936: the characters after it stay whole.
  SetDescText(info.descs244[0].texts[5], "\xFF电流电流电流电流");
  // The description now holds 0xFF, seven whole characters and the first byte of the eighth. One
  // byte plus seven pairs gives exactly 15. Were 0xFF taken as a lead byte, the pairs would shift
  // by one and the cut would fall inside a character.
  const VarInfoTable u = TableOf(info);
  EXPECT_EQ(u.columns[0].info.Name(), "\xFF电流电流电流电");
}

TEST(VarInfoReadValue, ReadsEveryCode)
{
  std::array<uint8_t, kVarPartSize> part{};
  auto put = [&part](uint32_t at, const void* p, size_t n) { std::memcpy(part.data() + at, p, n); };
  // -2 and 65534 have the same two bytes, so codes 1 and 2 differ only in how they read the sign.
  const int16_t i16 = -2;
  const uint16_t u16 = 65534;
  const int32_t i32 = -70000;
  const uint32_t u32 = 4000000000u;
  const int64_t i64 = -5000000000LL;
  const float f = 3.25f;
  const double d = -1234.5678;
  put(0, &i16, 2);
  put(2, &u16, 2);
  put(4, &i32, 4);
  put(8, &u32, 4);
  put(16, &i64, 8);
  put(24, &f, 4);
  put(32, &d, 8);
  // Puts non-zero bytes under the codes that are not read, so their 0.0 comes from the code and
  // not from empty storage.
  put(40, &d, 8);
  // The last place where a 2-byte value fits: 766 + 2 = 768. At 767 it would pass the end, as
  // would 8 bytes at 764.
  put(766, &i16, 2);
  st_NEWDFDATA_9022 rec;
  rec.VarData = part.data();
  struct Case {
    uint32_t offset;
    uint32_t code;
    double expected;
  };
  // Exact comparison works because each expected value is a double that holds its source without
  // rounding. The last row has an offset near the top of 32 bits, where adding the size would
  // wrap; it must give 0.0 rather than read.
  const Case cases[] = {
      {0, 1, -2.0},  {2, 2, 65534.0}, {4, 3, -70000.0}, {8, 4, 4000000000.0},  {16, 6, -5e9},
      {24, 7, 3.25}, {32, 8, d},      {40, 0, 0.0},     {40, 5, 0.0},          {40, 9, 0.0},
      {40, 10, 0.0}, {40, 11, 0.0},   {40, 12, 0.0},    {40, 13, 0.0},         {766, 1, -2.0},
      {767, 1, 0.0}, {764, 8, 0.0},   {768, 13, 0.0},   {0xFFFFFFFFu, 7, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VarInfo::ReadValue(rec, c.offset, c.code), c.expected)
        << "offset " << c.offset << " code " << c.code;
  }
  st_NEWDFDATA_9022 none;
  EXPECT_EQ(VarInfo::ReadValue(none, 0, 8), 0.0);
  // Its code and offset are both 0, and ValueOf returns 0.0 because IsSet is false.
  VarInfo empty;
  EXPECT_EQ(empty.ValueOf(rec), 0.0);
}

}  // namespace
}  // namespace VYK90
