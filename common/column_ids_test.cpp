/*
 * Pins the bit layout of column ids and what is derived from it: packing, storage sizes, record
 * lengths, stored times and auxiliary channel ids. Expected values are written out as literals, so
 * a changed constant or table shows up here. The tests share no state and need no order. The
 * channel tests go from channel to id and back, then probe ids just outside the range.
 */
#include "common/column_ids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(ColumnIdFields, DecodeKindTypeCodeAndNumber)
{
  struct Case {
    uint32_t id;
    uint32_t kind;
    uint32_t typeCode;
    uint32_t number;
  };
  const Case cases[] = {
      {0x00000012, 0x00, 0, 0x12},     {0x01500010, 0x01, 5, 0x10},  // step time, 8-byte time value
      {0x01700024, 0x01, 7, 0x24},                                   // voltage, float
      {0x0E000002, 0x0E, 0, 0x02},  // step type column, type code 0
      {0x0D400025, 0x0D, 4, 0x25},     {0x0F4FFFFF, 0x0F, 4, 0xFFFFF},  // widest number
      {0xFFFFFFFF, 0xFF, 15, 0xFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ColumnIdKind(c.id), c.kind);
    EXPECT_EQ(ColumnIdTypeCode(c.id), c.typeCode);
    EXPECT_EQ(ColumnIdNumber(c.id), c.number);
    // Packing the expected fields must rebuild the id, so the three widths cover the 32 bits
    // without overlap: 0x01500010 splits into 0x01, 5 and 0x10 and comes back unchanged.
    EXPECT_EQ(MakeColumnId(c.kind, c.typeCode, c.number), c.id);
  }
  // Oversized fields do not spill into their neighbours.
  EXPECT_EQ(MakeColumnId(0x101, 0x14, 0x100003), 0x01400003u);
}

TEST(ColumnIdStorage, SizePerTypeCode)
{
  const uint32_t expected[16] = {1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 16, 32, 64, 0, 0, 0};
  for (uint32_t code = 0; code < 16; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(StorageSizeOfTypeCode(code), expected[code]);
    EXPECT_EQ(ColumnIdStorageSize(MakeColumnId(0x01, code, 0x30)), expected[code]);
  }
  // Codes from 16 up would index past the 16-entry size table, so the range check has to turn them
  // into 0.
  EXPECT_EQ(StorageSizeOfTypeCode(16), 0u);
  EXPECT_EQ(StorageSizeOfTypeCode(0xFFFFFFFFu), 0u);
}

TEST(ColumnIdStorage, RecordLengthOfVariableList)
{
  std::vector<uint32_t> ids;
  // One id per code with storage: 1+2+2+4+4+8+8+4+8+8+16+32+64 gives 161 bytes, and the 36-byte
  // head makes 197.
  for (uint32_t code = 0; code <= 12; ++code)
    ids.push_back(MakeColumnId(0x01, code, 2 * code));
  EXPECT_EQ(VariablePartLength(ids), 161u);
  EXPECT_EQ(RecordLengthOfVarList(ids), 197u);

  // Codes without storage, and ids of kind 0x00, add nothing.
  for (uint32_t code = 13; code <= 15; ++code)
    ids.push_back(MakeColumnId(0x02, code, code));
  // Type code 8 alone would add 8 bytes and give 205, so the kind has to be considered as well as
  // the size.
  ids.push_back(MakeColumnId(0x00, 8, 3));
  EXPECT_EQ(RecordLengthOfVarList(ids), 197u);

  EXPECT_EQ(RecordLengthOfVarList({}), 36u);
}

TEST(ColumnIdStorage, TimeValueInMicroseconds)
{
  struct Case {
    uint32_t seconds;
    uint32_t nanoseconds;
    uint64_t micros;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 999, 0},  // below one microsecond truncates
      {1, 1000, 1000001},
      {1631750400, 123456789, 1631750400123456ull},
      {0xFFFFFFFFu, 999999999, 4294967295999999ull},  // summed in 64 bits
      {0, 0xFFFFFFFFu, 4294967ull},  // an over-range nanosecond word is taken as is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(TimeValueToMicroseconds(c.seconds, c.nanoseconds), c.micros);
  }

  // Stored form: seconds word then nanoseconds word, little-endian.
  const std::array<uint8_t, 9> bytes = {0x00, 0x4D, 0x42, 0x61, 0x15, 0xCD, 0x5B, 0x07, 0xEE};
  // The words are 0x61424D00 = 1631735040 seconds and 0x075BCD15 = 123456789 nanoseconds; the
  // ninth byte, 0xEE, must not influence the result.
  EXPECT_EQ(ReadTimeValueMicroseconds(bytes), 1631735040123456ull);
  EXPECT_EQ(ReadTimeValueMicroseconds(std::span(bytes).first(8)), 1631735040123456ull);
  EXPECT_FALSE(ReadTimeValueMicroseconds(std::span(bytes).first(7)).has_value());
  EXPECT_FALSE(ReadTimeValueMicroseconds({}).has_value());
}

TEST(AuxChannelIds, FirstAndLastChannel)
{
  EXPECT_EQ(AuxVoltageColumnId(1), 0x01700048u);
  EXPECT_EQ(AuxTemperatureColumnId(1), 0x01700049u);
  EXPECT_EQ(AuxVoltageColumnId(2), 0x0170004Bu);
  // Channel 256 lies 255 triples after channel 1: 0x48 + 3 * 255 = 0x345.
  EXPECT_EQ(AuxVoltageColumnId(256), 0x01700345u);
  EXPECT_EQ(AuxTemperatureColumnId(256), 0x01700346u);
  for (int channel : {0, -1, 257, 100000}) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(AuxVoltageColumnId(channel).has_value());
    EXPECT_FALSE(AuxTemperatureColumnId(channel).has_value());
  }
}

TEST(AuxChannelIds, RoundTripEveryChannel)
{
  for (int channel = 1; channel <= kAuxChannelCount; ++channel) {
    SCOPED_TRACE(channel);
    // Dereferencing unchecked relies on the loop staying within 1..256; an empty optional here
    // would be undefined behaviour.
    const uint32_t volt = *AuxVoltageColumnId(channel);
    const uint32_t temp = *AuxTemperatureColumnId(channel);
    EXPECT_LT(volt, 0x01700348u);
    EXPECT_EQ(ColumnIdKind(volt), 0x01u);
    EXPECT_EQ(ColumnIdTypeCode(temp), 7u);
    auto v = AuxChannelOfColumnId(volt);
    auto t = AuxChannelOfColumnId(temp);
    ASSERT_TRUE(v && t);
    EXPECT_EQ(v->channel, channel);
    EXPECT_EQ(v->slot, AuxSlot::kVoltage);
    EXPECT_EQ(t->channel, channel);
    EXPECT_EQ(t->slot, AuxSlot::kTemperature);
    // The third id of each triple is not a voltage or temperature.
    EXPECT_FALSE(AuxChannelOfColumnId(temp + 1).has_value());
  }
}

TEST(AuxChannelIds, OtherIdsBelongToNoChannel)
{
  // Near misses: 0x01700047 precedes the first voltage, the ids starting 0x014 carry type code 4
  // instead of 7, 0x01700347 follows the last temperature, and 0x01700348 and 0x0170034B would be
  // the voltages of channels 257 and 258.
  for (uint32_t id : {0x00000000u, 0x01700047u, 0x01400047u, 0x01400048u, 0x01700347u, 0x01700348u,
                      0x0170034Bu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(AuxChannelOfColumnId(id).has_value());
  }
}

}  // namespace
