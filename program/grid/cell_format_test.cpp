/*
 * Checks cell texts, unit rules and data type lookups against values that can be worked out by
 * hand from the bytes or numbers in each case. Most tests walk a table of cases. Those for
 * variable values hand a small byte buffer and a ValueFormat to FormatValue through one helper,
 * and the column type test builds a small variable table in memory, so no test file is read. The
 * byte lists are written least significant byte first.
 */
#include "program/grid/cell_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the value's bytes in the machine's own order, so the cases that use it agree with the
// handwritten byte lists on a little-endian machine.
template <typename T>
std::vector<uint8_t> BytesOf(T v)
{
  std::vector<uint8_t> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

std::wstring Format(const std::vector<uint8_t>& buffer, ValueFormat fmt, CellOptions o = {})
{
  // The text starts non-empty so that a FormatValue that returns without clearing it fails the
  // cases that expect an empty cell.
  std::wstring out = L"untouched";
  FormatValue(out, buffer, fmt, o);
  return out;
}

// Data type code x display mode.
TEST(CellFormat, FormatValueByTypeAndMode)
{
  struct Case {
    uint32_t code;
    uint8_t mode;
    uint8_t width;
    std::vector<uint8_t> bytes;
    const wchar_t* text;
  };
  // Seconds fill the first four bytes and nanoseconds the last four: 0x002625A0 is 2,500,000. As
  // microseconds that is 3 x 1,000,000 + 2,500, the 3002500 expected below.
  const std::vector<uint8_t> time = {3, 0, 0, 0, 0xA0, 0x25, 0x26, 0};  // 3 s + 2,500,000 ns
  // Codes 3 and 6 print hexadecimal as a number, padded to twice the width, so width 3 gives six
  // digits. Codes 5 and 8 print their bytes in stored order instead: 2.5 ends in 04 40. Bit texts
  // also keep the stored byte order, with the highest bit of each byte first, which is why a
  // leading byte of 1 prints as 00000001.
  const Case cases[] = {
      {0, 0, 0, {0xFE}, L"254"},
      {0, 1, 0, {0xFE}, L"254"},
      {0, 7, 0, {0xFE}, L"254"},
      {1, 0, 0, {0xFE, 0xFF}, L"-2"},
      {1, 2, 0, {0xFE, 0xFF}, L"-2"},
      {2, 0, 0, {0xFE, 0xFF}, L"65534"},
      {3, 0, 0, {0xFE, 0xFF, 0xFF, 0xFF}, L"-2"},
      {3, 1, 4, {0xFE, 0xFF, 0xFF, 0xFF}, L" 0xFFFFFFFE"},
      {3, 1, 3, {0x0E, 0, 0, 0}, L" 0x00000E"},
      {3, 2, 0, {0x81, 0, 0, 0}, L" 10000001000000000000000000000000"},
      {3, 3, 0, {1, 0, 0, 0}, L""},
      {4, 0, 0, {0xFE, 0xFF, 0xFF, 0xFF}, L"4294967294"},
      {5, 0, 0, time, L"3002500"},  // not a time column: the whole microsecond count
      {5, 1, 0, time, L" 0x03000000A0252600"},
      {6, 0, 0, {0, 0, 0, 0, 1, 0, 0, 0}, L"4294967296"},
      {6, 1, 8, {0, 0, 0, 0, 1, 0, 0, 0}, L" 0x0000000100000000"},  // all 64 bits
      {6,
       2,
       0,
       {1, 0, 0, 0, 0, 0, 0, 0x80},
       L" 0000000100000000000000000000000000000000000000000000000010000000"},
      {7, 0, 0, BytesOf(-1.25f), L"-1.250000"},
      {7, 1, 0, BytesOf(-1.25f), L"-1.250000"},
      {8, 0, 0, BytesOf(2.5), L"2.500000"},
      {8, 1, 0, BytesOf(2.5), L" 0x0000000000000440"},
      {8, 4, 0, BytesOf(2.5), L""},
      {9, 0, 0, {'A', 'B', 'C', 0, 'X', 0, 0, 0}, L"ABC"},
      {9, 0, 0, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, L"12345678"},  // at most 8 bytes
      {9, 1, 2, {0xAB, 0x01, 0, 0, 0, 0, 0, 0}, L" 0x AB 01"},
      {9, 1, 200, {1, 2, 3, 4, 5, 6, 7, 8, 9}, L" 0x 01 02 03 04 05 06 07 08"},
      {13, 0, 0, {1, 2, 3, 4}, L""},
      {4, 0, 0, {1, 2, 3}, L""},  // past the buffer
  };
  for (const Case& c : cases) {
    // The mode is widened to int because a stream would print a uint8_t as a character.
    SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << int{c.mode});
    ValueFormat fmt;
    // The code goes into bits 20 to 23, so the id agrees with the code field; code 9 gives
    // 0x01900099.
    fmt.columnId = 0x01000000 | (c.code << 20) | 0x99;
    fmt.code = c.code;
    fmt.mode = c.mode;
    fmt.width = c.width;
    EXPECT_EQ(Format(c.bytes, fmt), c.text);
  }
}

TEST(CellFormat, FloatsConvertUnitsAndKeepDecimals)
{
  ValueFormat fmt;
  fmt.code = 7;
  fmt.columnId = 0x0170002C;  // a capacity column that ABSCapacity concerns
  const std::vector<uint8_t> minus = BytesOf(-7200.0f);
  EXPECT_EQ(Format(minus, fmt), L"-7200.000000");
  CellOptions abs;
  abs.absCapacity = true;
  EXPECT_EQ(Format(minus, fmt, abs), L"7200.000000");
  fmt.decimals = 9;     // any number of decimals
  fmt.storedUnit = 2;   // mAS
  fmt.displayUnit = 0;  // mAh
  // 7200 mAs divided by 3600 is 2 mAh. The same fmt is changed step by step, so these units also
  // apply to the checks that follow.
  fmt.unitKind = 6;
  EXPECT_EQ(Format(minus, fmt, abs), L"2.000000000");
  fmt.decimals = 0;
  fmt.code = 8;  // doubles take no absolute value
  EXPECT_EQ(Format(BytesOf(-7200.0), fmt, abs), L"-2");
  fmt.decimals = 1 << 30;  // a stored layout's decimals are capped
  // The unit conversion still applies, so 1.0 prints as 1/3600: a zero, the point and 100
  // decimals, 102 characters.
  EXPECT_EQ(Format(BytesOf(1.0), fmt).size(), 2u + kMaxDecimals);
}

TEST(CellFormat, NumberTextsAndUnitRules)
{
  EXPECT_EQ(NumberText(1.23456789, -1), L"1.234568");
  // Nine is outside 0 to 8 and falls back to six decimals, just as -1 does.
  EXPECT_EQ(NumberText(1.23456789, 9), L"1.234568");
  EXPECT_EQ(NumberText(1.23456789, 8), L"1.23456789");
  // 2.5 is exact in binary, and the tie rounds to the even digit.
  EXPECT_EQ(NumberText(2.5, 0), L"2");
  struct Case {
    Quantity q;
    double stored;
    uint8_t unit;
    double shown;
  };
  // The same unit choice means something different for each quantity: 0 converts a capacity to mAh
  // and a voltage to mV but leaves a current in mA.
  const Case cases[] = {
      {Quantity::kCapacity, 7200, 0, 2},         {Quantity::kCapacity, 7200000, 1, 2},
      {Quantity::kCapacity, 7200, 2, 7200},      {Quantity::kEnergy, 3600, 0, 1},
      {Quantity::kVoltage, 3.5, 0, 3500},        {Quantity::kVoltage, 3.5, 1, 3.5},
      {Quantity::kCurrent, 1500, 1, 1.5},        {Quantity::kCurrent, 1500, 0, 1500},
      {Quantity::kTemperature, 100, 1, 212},     {Quantity::kResistance, 2500, 1, 2.5},
      {Quantity::kResistance, 2500, 0xFF, 2500},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ApplyUnitRule(c.q, c.stored, c.unit), c.shown);
  // Two integer digits leave four decimals; the zero further down counts as one digit and gets
  // five.
  EXPECT_EQ(SixDigitText(98.7654321), L"98.7654");
  // A zero worked out over a negative capacity (a platform efficiency of a discharge that never
  // reached the platform) shows no sign; a negative value that rounds to zero keeps it.
  EXPECT_EQ(NumberText(0.0 / -7200.0 * 100, -1), L"0.000000");
  EXPECT_EQ(NumberText(0.0 / -7200.0, 2), L"0.00");
  EXPECT_EQ(SixDigitText(0.0 / -7200.0), L"0.00000");
  EXPECT_EQ(NumberText(-0.004, 2), L"-0.00");
  EXPECT_EQ(ApplyUnitRule(Quantity::kCapacity, 0.0 / -1.0, 0), 0.0);
}

TEST(CellFormat, DataTypes)
{
  // One buffer serves every code: code 1 sees only FE FF, code 4 the first four bytes, and code 6
  // all eight, whose upper half is zero.
  const std::vector<uint8_t> b = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(ReadValueAsDouble(b, 1, 0), -2.0);  // sign-extended
  EXPECT_EQ(ReadValueAsDouble(b, 2, 0), 65534.0);
  EXPECT_EQ(ReadValueAsDouble(b, 3, 0), -2.0);
  EXPECT_EQ(ReadValueAsDouble(b, 4, 0), 4294967294.0);
  EXPECT_EQ(ReadValueAsDouble(b, 6, 0), 4294967294.0);
  EXPECT_EQ(ReadValueAsDouble(b, 5, 0), 0.0);
  // Four bytes from offset 5 would end at 9, one past the eight available.
  EXPECT_EQ(ReadValueAsDouble(b, 4, 5), 0.0);  // past the buffer
  EXPECT_EQ(GetDataTypeSize(12), 64u);
  EXPECT_EQ(GetDataTypeSize(13), 0u);
  EXPECT_EQ(GetDataTypeName(1), L"int");
  EXPECT_EQ(GetDataTypeName(4), L"DWORD");
  EXPECT_EQ(GetDataTypeName(6), L"UINT64");
  EXPECT_EQ(GetDataTypeName(9), L"None");
}

TEST(CellFormat, ColumnDataTypes)
{
  VYK90::VarInfoTable table;
  VYK90::VarInfo plain;
  plain.varId = 0x02300001;
  plain.code = 3;
  table.columns.push_back({plain.varId, plain});
  VYK90::AuxVarGroup g;  // one channel with a voltage and a temperature
  g.groupNo = 1;
  g.slots[VYK90::AuxVarGroup::kVoltageSlot].varId = 0x01700048;
  g.slots[VYK90::AuxVarGroup::kTemperatureSlot].varId = 0x01700049;
  table.groups.push_back(g);
  struct Case {
    uint32_t id;
    int layer;
    uint32_t type;
  };
  // The two filled slots make the step range ids 31 to 34 valid, so 35 is the first one refused.
  // Id 31 means nothing in the record layer, and a counter id known to layer 0 gets 8 in layer 3.
  const Case cases[] = {
      {0x0D400003, 0, 4}, {0x0D400025, 0, 6}, {0x0D400020, 0, 7}, {0x0D400021, 0, 8},
      {0x0E000002, 1, 4}, {0x0E400007, 1, 6}, {0x0E40001E, 1, 7}, {0x0E400014, 1, 8},
      {0x02300001, 1, 3}, {31, 1, 7},         {34, 1, 7},         {35, 1, 8},
      {0x0140000A, 2, 4}, {0x01500012, 2, 6}, {0x0F400011, 2, 7}, {0x02300001, 2, 3},
      {0x01700049, 2, 7}, {0x0170004A, 2, 8}, {31, 2, 8},         {0x0D400003, 3, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetColumnDataType(c.id, c.layer, &table), c.type)
        << std::hex << c.id << " " << c.layer;
  // Without a table the type is 8, although bits 20 to 23 of the id say 3.
  EXPECT_EQ(GetColumnDataType(0x02300001, 2, nullptr), 8u);
}

}  // namespace
