#include "program/curves/data_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "program/curves/curve_source_test_fixture.h"

namespace {

using curvetest::FloatBits;

constexpr uint32_t kAc = 0x01700027;
constexpr uint32_t kCapacityPerSecond = 0x0170002F;
constexpr uint32_t kAuxVoltageId = 0x02000001;
constexpr uint32_t kAuxTemperature1 = 0x02000002;
constexpr uint32_t kAuxVoltage2 = 0x02000003;
constexpr uint32_t kAuxTemperature2 = 0x02000004;
constexpr uint32_t kVarLength = 24;

VYK90::VarInfo Float(uint32_t id, uint32_t offset)
{
  VYK90::VarInfo v;
  v.varId = id;
  v.code = VYK90::kVarCodeFloat;
  v.offset = offset;
  v.size = 4;
  return v;
}

// AC resistance at 0, a capacity-per-second float at 4, two auxiliary channels (voltage and
// temperature) at 8 to 23.
VYK90::VarInfoTable Layout()
{
  VYK90::VarInfoTable t;
  t.columns.push_back({kAc, Float(kAc, 0)});
  t.columns.push_back({kCapacityPerSecond, Float(kCapacityPerSecond, 4)});
  for (uint32_t n : {1u, 2u}) {
    VYK90::AuxVarGroup g;
    g.groupNo = n;
    const uint32_t base = 8 + (n - 1) * 8;
    g.slots[VYK90::AuxVarGroup::kVoltageSlot] = Float(n == 1 ? kAuxVoltageId : kAuxVoltage2, base);
    g.slots[VYK90::AuxVarGroup::kTemperatureSlot] =
        Float(n == 1 ? kAuxTemperature1 : kAuxTemperature2, base + 4);
    t.groups.push_back(g);
  }
  return t;
}

// One record with its own variable area.
struct Record {
  uint8_t var[VYK90::kVarPartSize] = {};
  VYK90::st_NEWDFDATA_9022 raw;
  CDataRecord record;

  Record(const CDataSource& source, float current, float voltage, float ac = 0)
  {
    raw.VarData = var;
    raw.Fixed.Words[2] = FloatBits(current);
    raw.Fixed.Words[3] = FloatBits(voltage);
    SetFloat(0, ac);
    source.BindRecord(record, &raw);
  }
  void SetFloat(uint32_t offset, float v) { std::memcpy(var + offset, &v, 4); }
};

class DataSourceValues : public ::testing::Test {
protected:
  void SetUp() override { m_source.SetFileLayout(Layout(), kVarLength, 2); }
  CDataSource m_source{1, 3, nullptr, nullptr, CDataSource::kGraphSource};
};

TEST_F(DataSourceValues, ResistancePowerAndDcirOfOneRecord)
{
  const struct {
    float current, voltage, ac;
    uint32_t key;
    double value;
  } cases[] = {
      {1800, 3.6f, 0, kCurveResistance, 2.0},  // |V / I| in ohms without an AC value
      {-2, 3, 0, kCurveResistance, 1500.0},
      {-2, 3, 0, kCurvePower, -6.0},
      {0, 3, 0, kCurveResistance, 0.0},
      {1800, 3.6f, 7.5f, kCurveResistance, 7.5},  // the AC column wins
      {1800, 3.6f, 7.5f, kCurveDcir, 7.5},        // DCIR reads the AC column
      {1800, 3.6f, 0, kCurveDcir, 0.0},
      {1800, 3.6f, 0, kCurveCurrent, 1800.0},
      {1800, 3.5f, 0, curve_columns::kVoltage, 3.5},
  };
  for (const auto& c : cases) {
    Record r(m_source, c.current, c.voltage, c.ac);
    EXPECT_NEAR(m_source.GetValue(r.record, c.key), c.value, 1e-4)
        << c.key << " I=" << c.current << " V=" << c.voltage;
  }
}

TEST_F(DataSourceValues, SpecificTypesEqualThePlainOnes)
{
  Record r(m_source, 0, 3);
  r.raw.Fixed.Words[4] = FloatBits(7200);   // capacity, mAs
  r.raw.Fixed.Words[5] = FloatBits(36000);  // energy, mWs
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCurveCapacity), 2.0);
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCurveSpecificCapacity), 2.0);
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCurveEnergy), 10.0);
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCurveSpecificEnergy), 10.0);
}

TEST_F(DataSourceValues, AuxiliaryAggregatesOnTheRecordAndRawPaths)
{
  Record r(m_source, 0, 3);
  r.SetFloat(8, 3.30f);
  r.SetFloat(12, 25.0f);
  r.SetFloat(16, 3.35f);
  r.SetFloat(20, 27.0f);
  const struct {
    uint32_t type;
    double value;
  } cases[] = {
      {kCurveAuxVoltageSpread, 0.05},      {kCurveAuxVoltageLowest, 3.30},
      {kCurveAuxVoltageHighest, 3.35},     {kCurveAuxTemperatureSpread, 2.0},
      {kCurveAuxTemperatureLowest, 25.0},  {kCurveAuxTemperatureHighest, 27.0},
      {kCurveAuxTemperatureMean, 26.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(m_source.GetValue(r.record, c.type), c.value, 1e-6) << c.type;
    EXPECT_NEAR(m_source.GetValueFromRaw(c.type, r.raw), c.value, 1e-6) << c.type;
  }
  // The source's own channel, and a channel's own record.
  m_source.SetAuxIndex(1);
  EXPECT_NEAR(m_source.GetValue(r.record, kCurveAuxVoltage), 3.35, 1e-6);
  EXPECT_NEAR(m_source.GetValueFromRaw(kCurveAuxTemperature, r.raw), 27.0, 1e-6);
  EXPECT_NEAR(m_source.GetAuxValue(r.record, kCurveAuxVoltage), 3.0, 1e-6);
  EXPECT_EQ(m_source.GetAuxValue(r.record, kCurveAuxPressure), 0.0);
  // A column id of a sub-record reads the sub-record.
  EXPECT_NEAR(m_source.GetValue(r.record, kAuxTemperature2), 27.0, 1e-6);

  // Without auxiliary channels every aggregate is 0, on both paths.
  m_source.SetFileLayout(Layout(), kVarLength, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(m_source.GetValue(r.record, c.type), 0.0) << c.type;
    EXPECT_EQ(m_source.GetValueFromRaw(c.type, r.raw), 0.0) << c.type;
  }
}

TEST_F(DataSourceValues, FloatColumnsFollowTheAbsoluteSwitchAndPerSecondRule)
{
  Record r(m_source, 0, 3);
  r.SetFloat(4, -7200.0f);
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCapacityPerSecond), -2.0);
  CurveValueSettings s;
  s.absCapacity = true;
  m_source.SetSettings(s);
  EXPECT_DOUBLE_EQ(m_source.GetValue(r.record, kCapacityPerSecond), 2.0);
  EXPECT_DOUBLE_EQ(m_source.GetRawColumnValue(kCapacityPerSecond, r.raw), 2.0);

  // A variable part outside 1..768 bytes reads no column; an unknown id reads 0.
  EXPECT_EQ(m_source.GetValue(r.record, 0x01700099), 0.0);
  for (uint32_t length : {0u, 769u}) {
    m_source.SetFileLayout(Layout(), length, 2);
    EXPECT_EQ(m_source.GetColumnValue(r.record, kCapacityPerSecond), 0.0) << length;
  }
  // The longest records (804 bytes) fill the whole 768-byte area, and their columns read (the
  // absolute switch is still on).
  m_source.SetFileLayout(Layout(), VYK90::kVarPartSize, 2);
  EXPECT_DOUBLE_EQ(m_source.GetColumnValue(r.record, kCapacityPerSecond), 2.0);
}

TEST(DataSourceSettings, PackedWordKeepsEverySwitch)
{
  for (uint32_t bits = 0; bits < 64; ++bits) {
    const CurveValueSettings s = CurveValueSettings::Unpack(bits);
    EXPECT_EQ(s.Pack(), bits);
  }
}

// Everything the test moved since its start: every earlier step, whatever its direction, then
// the record's own value; past the last step, all steps.
TEST(DataSourceAccumulated, SumsEveryEarlierStepInTheDisplayUnit)
{
  // A charge step of 3600 mAs, a discharge step of 3600 mAs, then a charge step whose first
  // record holds 1800 mAs.
  curvetest::Step charge = curvetest::StepOf(1, 0, {3.0f, 3.1f});
  charge.records.back().capacity = 3600;
  curvetest::Step discharge = curvetest::StepOf(2, 2, {3.1f, 3.0f});
  discharge.records.back().capacity = 3600;
  curvetest::Step again = curvetest::StepOf(1, 4, {3.2f, 3.3f});
  again.records[0].capacity = 1800;
  again.records[1].capacity = 3600;
  curvetest::MemoryTest test({{charge, discharge, again}});
  ASSERT_TRUE(test.Ok());
  CDataSource source(1, curve_columns::kAccumulatedCapacity, nullptr, nullptr,
                     CDataSource::kGraphSource);
  test.Attach(source);
  Record r(source, 0, 5);
  r.raw.Fixed.StepType = 1;
  r.raw.Fixed.Words[4] = FloatBits(1800);
  const struct {
    uint32_t recordId;
    double mAh;
  } cases[] = {
      {5, 2.5},  // the third step's first record: 3600 + 3600 + 1800 mAs
      {1, 0.5},  // the first record: its own 1800 mAs
      {9, 3.0},  // past the last step: 3600 + 3600 + 3600 mAs, not its own
  };
  for (const auto& c : cases) {
    r.raw.Fixed.DataSN = c.recordId;
    EXPECT_DOUBLE_EQ(source.GetValue(r.record, curve_columns::kAccumulatedCapacity), c.mAh)
        << c.recordId;
  }
  r.raw.Fixed.DataSN = 5;
  CurveValueSettings s;
  s.ampere = true;
  source.SetSettings(s);
  EXPECT_DOUBLE_EQ(source.GetValue(r.record, curve_columns::kAccumulatedCapacity), 0.0025);
  EXPECT_EQ(source.GetAccumulatedValue(r.record, 0x01700099), 0.0);
}

}  // namespace
