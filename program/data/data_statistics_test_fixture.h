// Generated test-data files for the tests of the step and cycle index: a plan of steps (number,
// type, record count and value ramps) becomes a version-9022 file with optional open-circuit and
// step-end sections, lost records and a device log. Used by the unit tests of program/data only.
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/data_test_fixture.h"
#include "program/data/device_log_record.h"
#include "tests/support/process_reads.h"
#include "tests/support/qdr_file_writer.h"

namespace statstest {

// The record layout of the generated files: temperature, AC and DC resistance, real-time clock.
inline const std::vector<uint32_t>& VarIds()
{
  static const std::vector<uint32_t> ids = {0x01700028, 0x01700027, 0x01700026, 0x01500014};
  return ids;
}

struct StepPlan {
  uint8_t stepNo = 1;
  uint8_t type = 1;
  uint32_t records = 10;
  double current = 1.0;
  double v0 = 3.0;  // voltage of the first record, ramped linearly to v1
  double v1 = 4.0;
  double capStep = 0.01;  // capacity grows by this per record, from capStep
};

// Values of one record, which a plan may override.
struct RecordValues {
  float voltage = 0;
  float current = 0;
  float capacity = 0;
};

struct Plan {
  std::vector<StepPlan> steps;
  std::set<uint32_t> lost;   // generated sequence numbers (from 1) left out of the file
  bool sections = true;      // open-circuit and step-end sections
  uint32_t deviceCount = 1;  // head field the readers consult for the sections
  bool deviceEntry = false;  // the file holds one device entry
  std::vector<DeviceLogRecord> log;
  std::function<void(size_t step, uint32_t k, RecordValues&)> values;
};

inline uint64_t ClockOf(uint32_t seq)
{
  return 1600000000000000ull + uint64_t{seq} * 1000000u;
}

inline testsupport::Qdr9022FileDesc MakeDesc(const Plan& plan)
{
  using testsupport::Qdr9022Fixed;
  testsupport::Qdr9022FileDesc fileDesc;
  fileDesc.varIds = VarIds();
  fileDesc.head.DevEntryCount = plan.deviceCount;
  if (plan.deviceEntry)
    fileDesc.device = testsupport::DeviceEntryBytes(1, 1);
  fileDesc.steps.clear();
  for (const StepPlan& s : plan.steps)
    fileDesc.steps.emplace_back(s.stepNo, s.type);
  const uint32_t length = testsupport::Qdr9022RecordLength(fileDesc.varIds);
  const int64_t rtcAt = testsupport::Qdr9022VarOffset(fileDesc.varIds, 0x01500014);
  uint32_t seq = 0;
  for (size_t si = 0; si < plan.steps.size(); ++si) {
    const StepPlan& s = plan.steps[si];
    std::vector<uint8_t> first;
    std::vector<uint8_t> last;
    const uint32_t firstSeq = seq + 1;
    for (uint32_t k = 0; k < s.records; ++k) {
      ++seq;
      RecordValues v;
      const double t = s.records > 1 ? double(k) / double(s.records - 1) : 0.0;
      v.voltage = static_cast<float>(s.v0 + (s.v1 - s.v0) * t);
      v.current = static_cast<float>(s.current);
      v.capacity = static_cast<float>(s.capStep * (k + 1));
      if (plan.values)
        plan.values(si, k, v);
      Qdr9022Fixed f;
      f.stepNo = s.stepNo;
      f.stepType = s.type;
      f.seq = seq;
      f.timeSec = 1000 + seq;
      f.timeNsec = 500000;
      f.current = v.current;
      f.voltage = v.voltage;
      f.capacity = v.capacity;
      f.energy = v.capacity * v.voltage;
      std::vector<uint8_t> rec =
          testsupport::Qdr9022Record(fileDesc.varIds, f,
                                     {{0x01700028, static_cast<float>(25 + si + k * 0.01)},
                                      {0x01700027, static_cast<float>(1 + si * 0.001)},
                                      {0x01700026, static_cast<float>(2 + k * 0.001)}});
      const uint64_t clock = ClockOf(seq);
      std::memcpy(rec.data() + 36 + rtcAt, &clock, 8);
      if (plan.lost.count(seq))
        continue;
      if (first.empty())
        first = rec;
      last = rec;
      fileDesc.records.insert(fileDesc.records.end(), rec.begin(), rec.end());
    }
    if (plan.sections && !first.empty()) {
      // The tester numbers an open-circuit record after the previous step's last record.
      const uint32_t openSeq = si == 0 ? firstSeq : firstSeq - 1;
      std::memcpy(first.data() + 8, &openSeq, 4);
      fileDesc.openVolt.insert(fileDesc.openVolt.end(), first.begin(), first.end());
      fileDesc.stepEnd.insert(fileDesc.stepEnd.end(), last.begin(), last.end());
    }
  }
  for (const DeviceLogRecord& r : plan.log) {
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    fileDesc.extLog.insert(fileDesc.extLog.end(), b, b + sizeof r);
  }
  (void)length;
  return fileDesc;
}

inline bool WritePlan(const std::string& path, const Plan& plan)
{
  return testsupport::WriteQdr9022File(path, MakeDesc(plan));
}

// Builds over generated files, with helpers that compare two indexes.
class StatisticsBuild : public datatest::DataTest {
protected:
  // A cell test: cycles of CC charge, CV charge, rest, CC discharge, rest.
  static Plan CellPlan(int cycles, uint32_t records)
  {
    Plan p;
    for (int c = 0; c < cycles; ++c) {
      p.steps.push_back({1, 1, records, 1.0, 3.0, 4.2, 0.01});
      p.steps.push_back({2, 3, records, 0.5, 4.2, 4.2, 0.002});
      p.steps.push_back({3, 4, records / 2 + 2, 0.0, 4.1, 4.0, 0.0});
      p.steps.push_back({4, 2, records, -1.0, 4.0, 2.8, 0.012});
      p.steps.push_back({5, 4, records / 2 + 2, 0.0, 2.9, 3.1, 0.0});
    }
    return p;
  }

  std::unique_ptr<CDataCache> Open(const std::string& name, const Plan& plan)
  {
    EXPECT_TRUE(statstest::WritePlan(PathOf(name), plan));
    auto cache = std::make_unique<CDataCache>();
    EXPECT_TRUE(cache->Open(WPathOf(name)));
    return cache;
  }

  // That the bytes read through system calls since `readBefore` (testsupport::ReadBytesSoFar)
  // are the size of the file `name`, give or take a tenth: each byte read once. Nothing where
  // the system does not count them (readBefore 0).
  void ExpectReadOnce(uint64_t readBefore, const std::string& name)
  {
    const uint64_t read = testsupport::ReadBytesSoFar() - readBefore;
    const uint64_t fileBytes = std::filesystem::file_size(PathOf(name));
    if (readBefore > 0) {
      EXPECT_GE(read, fileBytes * 9 / 10) << name;
      EXPECT_LE(read, fileBytes * 11 / 10) << name;
    }
  }

  static StatisticsSettings Defaults()
  {
    StatisticsSettings s;
    return s;
  }

  // The fields that both builds fill.
  static void ExpectSameSteps(const CDataStatistics& a, const CDataStatistics& b, const char* what)
  {
    ASSERT_EQ(a.Steps().size(), b.Steps().size()) << what;
    for (size_t i = 0; i < a.Steps().size(); ++i) {
      const StepStatRecord& x = a.Steps()[i];
      const StepStatRecord& y = b.Steps()[i];
      SCOPED_TRACE(std::string(what) + " step " + std::to_string(i));
      EXPECT_EQ(x.index, y.index);
      EXPECT_EQ(x.type, y.type);
      EXPECT_EQ(x.stepNo, y.stepNo);
      EXPECT_EQ(x.startPos, y.startPos);
      EXPECT_EQ(x.endPos, y.endPos);
      EXPECT_EQ(x.startSeq, y.startSeq);
      EXPECT_EQ(x.endSeq, y.endSeq);
      EXPECT_EQ(x.RecordCount(), y.RecordCount());
      EXPECT_EQ(x.startTime, y.startTime);
      EXPECT_EQ(x.duration, y.duration);
      EXPECT_EQ(x.startClock, y.startClock);
      EXPECT_EQ(x.endClock, y.endClock);
      EXPECT_DOUBLE_EQ(x.capacity, y.capacity);
      EXPECT_DOUBLE_EQ(x.energy, y.energy);
      EXPECT_DOUBLE_EQ(x.startVoltage, y.startVoltage);
      EXPECT_DOUBLE_EQ(x.endVoltage, y.endVoltage);
      EXPECT_DOUBLE_EQ(x.maxVoltage, y.maxVoltage);
      EXPECT_DOUBLE_EQ(x.startCurrent, y.startCurrent);
      EXPECT_DOUBLE_EQ(x.endCurrent, y.endCurrent);
      for (StepVar v : {StepVar::kStartTemperature, StepVar::kEndTemperature,
                        StepVar::kAcResistance, StepVar::kDcResistance})
        EXPECT_DOUBLE_EQ(a.Index()->StepValue(x, v), b.Index()->StepValue(y, v));
      const StepIndex::RunSums px = a.Index()->StepPreceding(static_cast<uint32_t>(i));
      const StepIndex::RunSums py = b.Index()->StepPreceding(static_cast<uint32_t>(i));
      EXPECT_DOUBLE_EQ(px.capacity, py.capacity);
      EXPECT_DOUBLE_EQ(px.energy, py.energy);
      EXPECT_DOUBLE_EQ(x.chargeMedianVoltage, y.chargeMedianVoltage);
      EXPECT_DOUBLE_EQ(x.dischargeMedianVoltage, y.dischargeMedianVoltage);
    }
    ASSERT_EQ(a.Cycles().size(), b.Cycles().size()) << what;
    for (size_t c = 0; c < a.Cycles().size(); ++c) {
      EXPECT_EQ(a.Cycles()[c].steps, b.Cycles()[c].steps) << what;
      EXPECT_DOUBLE_EQ(a.Cycles()[c].chargeCapacity, b.Cycles()[c].chargeCapacity) << what;
      EXPECT_DOUBLE_EQ(a.Cycles()[c].dischargeCapacity, b.Cycles()[c].dischargeCapacity) << what;
    }
  }
};

}  // namespace statstest
