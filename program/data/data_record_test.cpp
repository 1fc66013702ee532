#include "program/data/data_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_test_fixture.h"
#include "tests/support/qdr_file_writer.h"

namespace {

template <typename T>
void Put(uint8_t* p, T v)
{
  std::memcpy(p, &v, sizeof v);
}

// A layout with main columns of several value types and auxiliary channel 1 (voltage and
// temperature); main column 0x01700048 is also channel 1's voltage id.
struct Kind130 {
  VYK90::VarInfoTable table;
  uint8_t var[776] = {};
  VYK90::st_NEWDFDATA_9022 raw;

  Kind130()
  {
    auto column = [&](uint32_t id, uint32_t offset) {
      VYK90::VarInfo v;
      v.varId = id;
      v.code = static_cast<uint8_t>((id >> 20) & 0xF);
      v.kind = 1;
      v.offset = offset;
      table.columns.push_back({id, v});
    };
    column(0x01700028, 0);   // temperature f32
    column(0x01500014, 4);   // clock, time pair
    column(0x01300001, 12);  // i32
    column(0x01600002, 16);  // u64
    column(0x01700048, 24);  // same id as the auxiliary voltage below
    VYK90::AuxVarGroup g;
    g.groupNo = 1;
    g.slots[VYK90::AuxVarGroup::kVoltageSlot].varId = 0x01700048;
    g.slots[VYK90::AuxVarGroup::kVoltageSlot].code = 7;
    g.slots[VYK90::AuxVarGroup::kVoltageSlot].offset = 28;
    g.slots[VYK90::AuxVarGroup::kTemperatureSlot].varId = 0x01700049;
    g.slots[VYK90::AuxVarGroup::kTemperatureSlot].code = 7;
    g.slots[VYK90::AuxVarGroup::kTemperatureSlot].offset = 32;
    table.groups.push_back(g);
    Put(var + 0, 31.5f);
    Put(var + 4, uint32_t{3});
    Put(var + 8, uint32_t{2500000});
    Put(var + 12, int32_t{-7});
    Put(var + 16, uint64_t{1} << 40);
    Put(var + 24, 1.0f);
    Put(var + 28, 3.25f);
    Put(var + 32, 41.0f);
    raw.Fixed.Kind = 0x55;
    raw.Fixed.StepID = 4;
    raw.Fixed.StepType = 2;
    raw.Fixed.DataSN = 77;
    raw.Fixed.Words[0] = 10;       // seconds
    raw.Fixed.Words[1] = 5000000;  // nanoseconds
    float f = -1.5f;
    std::memcpy(&raw.Fixed.Words[2], &f, 4);  // current
    f = 3.7f;
    std::memcpy(&raw.Fixed.Words[3], &f, 4);  // voltage
    f = 0.5f;
    std::memcpy(&raw.Fixed.Words[4], &f, 4);  // capacity
    f = 1.8f;
    std::memcpy(&raw.Fixed.Words[5], &f, 4);  // energy
    raw.VarData = var;
  }
};

TEST(DataRecord, FreshRecordAnswersNothing)
{
  CDataRecord r;
  EXPECT_EQ(r.GetKind(), -1);
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ(r.GetRecordId(), 0u);
  EXPECT_EQ(r.GetVoltage(), 0.0);
  EXPECT_EQ(r.GetCapacity(), 0.0);
  EXPECT_EQ(r.GetRealTime(), 0);
  EXPECT_EQ(r.GetFieldValue(0x01700028), 0.0);
  EXPECT_EQ(r.GetAuxVoltage(0), 0.0);
  uint8_t out[8];
  EXPECT_FALSE(r.CopyVarPart(out, sizeof out));
}

TEST(DataRecord, Kind130ValuesAndColumns)
{
  Kind130 k;
  CDataRecord r;
  r.SetLayout(&k.table);
  r.Set(130, &k.raw, 1);
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.GetRecordId(), 77u);
  EXPECT_EQ(r.GetDfSerial(), 77u);
  EXPECT_EQ(r.GetStepId(), 4);
  EXPECT_EQ(r.GetStepType(), 2);
  EXPECT_EQ(r.GetTestTimeUs(), 10005000u);
  EXPECT_FLOAT_EQ(r.GetCurrent(), -1.5f);
  EXPECT_FLOAT_EQ(r.GetVoltage(), 3.7f);
  EXPECT_FLOAT_EQ(r.GetCapacity(), 0.5f);
  EXPECT_FLOAT_EQ(r.GetEnergy(), 1.8f);
  EXPECT_FLOAT_EQ(r.GetTemperature(), 31.5f);
  EXPECT_EQ(r.GetFieldValue(0x01500014), 3002500.0);  // time pair in microseconds
  EXPECT_EQ(r.GetRealTime(), 3002500);
  EXPECT_EQ(r.GetFieldValue(0x01300001), -7.0);
  EXPECT_EQ(r.GetFieldValue(0x01600002), static_cast<double>(uint64_t{1} << 40));
  EXPECT_EQ(r.GetFieldValue(0x01700048), 3.25);  // the auxiliary sub-record wins
  EXPECT_EQ(r.GetFieldValue(0x01799999), 0.0);
  EXPECT_EQ(r.GetAuxVoltage(0), 3.25);
  EXPECT_EQ(r.GetAuxTemperature(0), 41.0);
  EXPECT_EQ(r.GetAuxPressure(0), 0.0);
  EXPECT_EQ(r.GetAuxVoltage(1), 0.0);
  EXPECT_EQ(r.GetAcResistance(), 0.0);

  // Up to the whole 768-byte area, which a record of the longest length (804 bytes) fills.
  uint8_t out[768];
  for (uint32_t length : {1u, 767u, 768u}) {
    std::memset(out, 0, sizeof out);
    EXPECT_TRUE(r.CopyVarPart(out, length)) << length;
    EXPECT_EQ(std::memcmp(out, k.var, length), 0) << length;
  }
  EXPECT_FALSE(r.CopyVarPart(out, 769));

  VYK90::st_NEWDFDATA_9022 copy;
  r.CopyKind130Fields(copy);
  EXPECT_EQ(copy.Fixed.DataSN, 77u);
  EXPECT_EQ(copy.VarData, k.var);

  // A copy of a kind-130 record shares its raw record.
  CDataRecord target;
  r.CopyTo(target);
  k.raw.Fixed.DataSN = 78;
  EXPECT_EQ(target.GetRecordId(), 78u);
  EXPECT_EQ(target.GetAuxCount(), 1);
}

TEST(DataRecord, OlderKinds)
{
  uint8_t r129[40] = {};
  r129[2] = 3;
  Put(r129 + 8, uint32_t{12});
  Put(r129 + 20, 2.0f);
  Put(r129 + 24, 4.1f);
  CDataRecord a;
  a.Set(129, r129, 0);
  EXPECT_EQ(a.GetRecordId(), 12u);
  EXPECT_FLOAT_EQ(a.GetVoltage(), 4.1f);
  EXPECT_FLOAT_EQ(a.GetCurrent(), 2.0f);
  EXPECT_EQ(a.GetCapacity(), 0.0);
  EXPECT_EQ(a.GetTestTimeUs(), 0u);
  EXPECT_EQ(a.GetTemperature(), 0.0);
  EXPECT_EQ(a.GetRealTime(), 0);

  // A copy of a kind-129 record keeps its values when the source changes.
  CDataRecord copy;
  a.CopyTo(copy);
  Put(r129 + 24, 1.0f);
  EXPECT_FLOAT_EQ(copy.GetVoltage(), 4.1f);

  uint8_t r19[88] = {};
  r19[5] = 2;
  r19[20] = 6;
  Put(r19 + 12, uint32_t{99});
  Put(r19 + 36, 3.3f);
  Put(r19 + 40, -0.5f);
  Put(r19 + 52, 5.0f);
  Put(r19 + 60, 1.5f);
  Put(r19 + 68, uint64_t{123456789});
  CDataRecord b;
  b.Set(19, r19, 0);
  EXPECT_EQ(b.GetRecordId(), 99u);
  EXPECT_EQ(b.GetStepId(), 6);
  EXPECT_FLOAT_EQ(b.GetVoltage(), 3.3f);
  EXPECT_FLOAT_EQ(b.GetCurrent(), -0.5f);
  EXPECT_EQ(b.GetCapacity(), 3.5);
  EXPECT_EQ(b.GetRealTime(), 123456789);
  EXPECT_EQ(b.GetAuxChannelNo(), 2);

  // An unknown kind is recorded but points nowhere.
  b.Set(7, r19, 0);
  EXPECT_EQ(b.GetKind(), 7);
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(b.GetVoltage(), 0.0);
}

// Values are never read past the file's variable-part length, only past the 768-byte area.
TEST(DataRecord, ValuesStayInsideTheVariablePartLength)
{
  Kind130 k;
  CDataRecord r;
  r.SetLayout(&k.table);
  r.Set(130, &k.raw, 1);
  r.SetVarLength(28);  // ends before the auxiliary voltage at 28
  EXPECT_EQ(r.GetFieldValue(0x01600002), static_cast<double>(uint64_t{1} << 40));  // 16..23
  EXPECT_EQ(r.GetFieldValue(0x01700048), 0.0);  // the auxiliary match lies past the end
  EXPECT_EQ(r.GetAuxVoltage(0), 0.0);
  r.SetVarLength(19);  // cuts the 64-bit value at 16
  EXPECT_EQ(r.GetFieldValue(0x01600002), 0.0);
  EXPECT_EQ(r.GetFieldValue(0x01300001), -7.0);
  r.SetVarLength(8);  // cuts the time pair at 4
  EXPECT_EQ(r.GetRealTime(), 0);

  CDataRecord copy;
  r.CopyTo(copy);
  EXPECT_EQ(copy.VarLength(), 8u);
}

// Codes read by the record: 0 unsigned byte, 1 sign-extended, 5 time pair, 6 unsigned 64-bit;
// an auxiliary sub-record is read by its own code (a pressure-like unsigned 32-bit value).
TEST(DataRecord, ColumnValueByTypeCode)
{
  struct Case {
    uint32_t id;
    std::vector<uint8_t> bytes;
    double value;
    int64_t asInt64;
  };
  const Case cases[] = {
      {0x01000001, {0xFE}, 254.0, 254},
      {0x01100001, {0xFE, 0xFF}, -2.0, -2},
      {0x01200001, {0xFE, 0xFF}, 65534.0, 65534},
      {0x01300001, {0xFE, 0xFF, 0xFF, 0xFF}, -2.0, -2},
      {0x01400001, {0xFE, 0xFF, 0xFF, 0xFF}, 4294967294.0, 4294967294},
      {0x01500001, {3, 0, 0, 0, 0xA0, 0x25, 0x26, 0}, 3002500.0, 3002500},  // 3 s + 2,500,000 ns
      {0x01600001, {0, 0, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0, INT64_MIN},
      {0x01700001, {0, 0, 0xC0, 0xBF}, -1.5, -1},
      {0x01900001, {1, 2, 3, 4, 5, 6, 7, 8}, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    VYK90::VarInfoTable table;
    VYK90::VarInfo v;
    v.varId = c.id;
    v.code = static_cast<uint8_t>((c.id >> 20) & 0xF);
    v.offset = 4;
    table.columns.push_back({c.id, v});
    // The same bytes as the real-time column gives the 64-bit reading.
    v.varId = CDataRecord::kRealTimeColumn;
    table.columns.push_back({v.varId, v});
    uint8_t var[768] = {};
    std::memcpy(var + 4, c.bytes.data(), c.bytes.size());
    VYK90::st_NEWDFDATA_9022 raw;
    raw.VarData = var;
    CDataRecord r;
    r.SetLayout(&table);
    r.Set(130, &raw, 0);
    EXPECT_EQ(r.GetFieldValue(c.id), c.value);
    EXPECT_EQ(r.GetVarInt64(), c.asInt64);
  }

  Kind130 k;
  VYK90::VarInfo& pressure = k.table.groups[0].slots[0];
  pressure.varId = 0x01400047;
  pressure.code = 4;
  pressure.offset = 36;
  Put(k.var + 36, uint32_t{101325});
  CDataRecord r;
  r.SetLayout(&k.table);
  r.Set(130, &k.raw, 1);
  EXPECT_EQ(r.GetFieldValue(0x01400047), 101325.0);
  EXPECT_EQ(r.GetAuxPressure(0), 101325.0);
}

// A file whose auxiliary entries are channels 3, 1 and 5, in that order of the layout (a channel
// wired to auxiliary channels that are neither first nor numbered without gaps): auxiliary
// value n is that of the layout's entry n, as the grid, the curves and the reports number their
// auxiliary columns, in the records and in the step index alike.
// A charge step of 4 records at 1000 mA and a discharge step of 4 at -1000 mA, 3.6 V, a second
// apart (record numbers 1 to 8), whose variable parts hold values(record number); each step's
// first record is its open-circuit entry and its last its step-end entry.
void AddChargeThenDischarge(
    testsupport::Qdr9022FileDesc& d,
    const std::function<std::vector<std::pair<uint32_t, float>>(uint32_t seq)>& values)
{
  d.steps = {{1, 1}, {2, 2}};
  testsupport::SetCellTestHead(d.head);
  uint32_t seq = 0;
  for (uint8_t step = 1; step <= 2; ++step) {
    for (uint32_t r = 0; r < 4; ++r) {
      ++seq;
      testsupport::Qdr9022Fixed f;
      f.stepNo = step;
      f.stepType = step;
      f.seq = seq;
      f.timeSec = seq;
      f.current = step == 1 ? 1000.0f : -1000.0f;
      f.voltage = 3.6f;
      f.capacity = 1000.0f * static_cast<float>(r);
      f.energy = f.capacity * f.voltage;
      const std::vector<uint8_t> rec = testsupport::Qdr9022Record(d.varIds, f, values(seq));
      d.records.insert(d.records.end(), rec.begin(), rec.end());
      if (r == 0)
        testsupport::AppendOpenCircuitEntry(d.openVolt, rec);
      if (r == 3)
        d.stepEnd.insert(d.stepEnd.end(), rec.begin(), rec.end());
    }
  }
}

class AuxiliaryEntries : public datatest::DataTest {};

TEST_F(AuxiliaryEntries, ValueNIsThatOfEntryN)
{
  constexpr uint32_t kChannels[] = {3, 1, 5};
  auto voltageId = [](uint32_t ch) { return 0x01700048 + 3 * (ch - 1); };
  auto temperatureId = [](uint32_t ch) { return 0x01700049 + 3 * (ch - 1); };
  // Every record holds channel c at c volts and 20 + c degrees, plus a thousandth per record.
  auto voltage = [](uint32_t ch, uint32_t seq) { return static_cast<float>(ch + 0.001 * seq); };
  auto temperature = [](uint32_t ch, uint32_t seq) {
    return static_cast<float>(20 + ch + 0.001 * seq);
  };
  testsupport::Qdr9022FileDesc d;
  d.varIds = {0x01700028};
  for (uint32_t ch : kChannels) {
    d.varIds.push_back(voltageId(ch));
    d.varIds.push_back(temperatureId(ch));
  }
  AddChargeThenDischarge(d, [&](uint32_t seq) {
    std::vector<std::pair<uint32_t, float>> values = {{0x01700028, 25.0f}};
    for (uint32_t ch : kChannels) {
      values.push_back({voltageId(ch), voltage(ch, seq)});
      values.push_back({temperatureId(ch), temperature(ch, seq)});
    }
    return values;
  });
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("aux.qdr"), d));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("aux.qdr")));
  const VYK90::VarInfoTable* table = cache.Adapter()->GetVarInfo();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->groups.size(), std::size(kChannels));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  ASSERT_EQ(stats.GetAuxChannelCount(), 3);
  ASSERT_EQ(stats.Steps().size(), 2u);

  for (uint64_t pos = 0; pos < 8; ++pos) {
    ASSERT_TRUE(cache.Adapter()->SeekMain(pos));
    uint64_t at = 0;
    const CDataRecord* r = cache.Adapter()->GetCurrentRecord(at);
    ASSERT_NE(r, nullptr);
    const uint32_t s = static_cast<uint32_t>(pos + 1);
    for (size_t n = 0; n < table->groups.size(); ++n) {
      const uint32_t ch = table->groups[n].groupNo;
      SCOPED_TRACE("record " + std::to_string(pos) + ", auxiliary channel " + std::to_string(ch));
      EXPECT_FLOAT_EQ(static_cast<float>(r->GetAuxVoltage(static_cast<int>(n))), voltage(ch, s));
      EXPECT_FLOAT_EQ(static_cast<float>(r->GetAuxTemperature(static_cast<int>(n))),
                      temperature(ch, s));
    }
  }
  const StepIndex& index = *stats.Index();
  for (uint32_t step = 0; step < 2; ++step) {
    const uint32_t first = step * 4 + 1;  // record numbers of the step's first and last records
    const uint32_t last = first + 3;
    for (size_t n = 0; n < table->groups.size(); ++n) {
      const uint32_t ch = table->groups[n].groupNo;
      SCOPED_TRACE("step " + std::to_string(step) + ", auxiliary channel " + std::to_string(ch));
      auto at = [&](StepAux which) {
        const std::span<const double> list = index.StepAuxValues(step, which);
        return n < list.size() ? static_cast<float>(list[n]) : -1.0f;
      };
      EXPECT_FLOAT_EQ(at(StepAux::kStartVoltage), voltage(ch, first));
      EXPECT_FLOAT_EQ(at(StepAux::kEndVoltage), voltage(ch, last));
      EXPECT_FLOAT_EQ(at(StepAux::kStartTemperature), temperature(ch, first));
      EXPECT_FLOAT_EQ(at(StepAux::kEndTemperature), temperature(ch, last));
    }
  }
}

// A record of 804 bytes: its variable part fills the whole 768-byte area (the temperature, then
// 95 auxiliary channels of voltage and temperature and a 96th of voltage alone). The steps keep
// that part whole, with the values read from it.
TEST_F(AuxiliaryEntries, AVariablePartFillingTheWholeAreaKeepsItsStepValues)
{
  constexpr uint32_t kTemperatureId = 0x01700028;
  auto voltageId = [](uint32_t ch) { return 0x01700048 + 3 * (ch - 1); };
  auto temperatureId = [](uint32_t ch) { return 0x01700049 + 3 * (ch - 1); };
  testsupport::Qdr9022FileDesc d;
  d.varIds = {kTemperatureId};
  for (uint32_t ch = 1; ch <= 95; ++ch) {
    d.varIds.push_back(voltageId(ch));
    d.varIds.push_back(temperatureId(ch));
  }
  d.varIds.push_back(voltageId(96));
  ASSERT_EQ(testsupport::Qdr9022RecordLength(d.varIds), 804u);
  // The cell warms by a tenth of a degree a record; channel 96 reads 3 V and a thousandth.
  AddChargeThenDischarge(d, [&](uint32_t seq) {
    return std::vector<std::pair<uint32_t, float>>{{kTemperatureId, 25.0f + 0.1f * seq},
                                                   {voltageId(96), 3.0f + 0.001f * seq}};
  });
  ASSERT_TRUE(testsupport::WriteQdr9022File(PathOf("full.qdr"), d));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(WPathOf("full.qdr")));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  const StepIndex& index = *stats.Index();
  ASSERT_EQ(index.Steps().size(), 2u);
  for (uint32_t step = 0; step < 2; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const StepStatRecord& s = index.Steps()[step];
    const uint32_t last = step * 4 + 4;  // record number of the step's last record
    EXPECT_EQ(index.StepVarPart(s).size(), 768u);
    EXPECT_FLOAT_EQ(static_cast<float>(index.StepValue(s, StepVar::kEndTemperature)),
                    25.0f + 0.1f * last);
    const std::span<const double> ends = index.StepAuxValues(step, StepAux::kEndVoltage);
    ASSERT_EQ(ends.size(), 96u);
    EXPECT_FLOAT_EQ(static_cast<float>(ends[95]), 3.0f + 0.001f * last);
  }
}

}  // namespace
