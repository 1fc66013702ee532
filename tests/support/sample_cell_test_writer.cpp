#include "tests/support/sample_cell_test_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/support/qdr_file_writer.h"

namespace testsupport {
namespace {

constexpr uint32_t kTemperature = 0x01700028;
constexpr uint32_t kDcResistance = 0x01700026;
constexpr uint32_t kAcResistance = 0x01700027;
constexpr uint32_t kRealTime = 0x01500014;
constexpr uint32_t kSampleTestNo = 20210916;
constexpr uint64_t kSampleStartSeconds = 1631779200;  // 2021-09-16 08:00:00 UTC
constexpr int kSampleCycles = 5;
constexpr double kStepSeconds = 60.0;

struct Point {
  uint8_t step;
  uint8_t type;
  double voltage;
  double current;   // A
  double capacity;  // Ah within the step
  double energy;    // Wh within the step
};

// The cell is modelled in A, Ah, Wh and ohm; the records store mA, mA·s, mW·s and mΩ.
constexpr double kMilliPerUnit = 1000.0;

// Open-circuit voltage of the cell at a state of charge from 0 to 1.
double Ocv(double soc)
{
  return 3.0 + 1.05 * soc + 0.1 * std::tanh((soc - 0.1) * 12.0) - 0.05 * std::exp(-soc * 30.0);
}

// The test program the cell ran: charge at 1000 mA to 4.2 V, hold 4.2 V, rest, discharge at
// 1000 mA to 2.8 V, rest, and back to step 1 until kSampleCycles passes are made, then the end.
// A charge or discharge step keeps its current (mA) in parameter 2 and its voltage (V) in
// parameter 3; a cycle step keeps there the step it goes back to and its passes.
std::vector<VYK90::StepS> SampleProgram()
{
  const struct {
    uint8_t no;
    uint8_t type;
    double parameter2;
    double parameter3;
  } defined[] = {
      {1, 1, 1000, 4.2}, {2, 3, 1000, 4.2},        {3, 4, 0, 0}, {4, 2, 1000, 2.8},
      {5, 4, 0, 0},      {6, 5, 1, kSampleCycles}, {7, 6, 0, 0},
  };
  std::vector<VYK90::StepS> steps;
  for (const auto& d : defined) {
    VYK90::StepS s;
    s.stepNo = d.no;
    s.stepType = d.type;
    s.slots[0].value = d.parameter2;  // slot 0 holds parameter 2, slot 2 parameter 3
    s.slots[2].value = d.parameter3;
    steps.push_back(s);
  }
  return steps;
}

}  // namespace

std::vector<uint32_t> SampleCellVarIds()
{
  return {kTemperature, kDcResistance, kAcResistance, kRealTime};
}

bool WriteSampleCellTest(const std::string& path, SampleCellSummary* summary)
{
  const std::vector<uint32_t> ids = SampleCellVarIds();
  std::vector<Point> points;
  std::vector<double> dischargeCapacity;
  double soc = 0.05;
  for (int c = 0; c < kSampleCycles; ++c) {
    const double q = 2.0 * std::pow(0.99, c);  // capacity of this cycle, Ah
    const double r = 0.050 + 0.002 * c;        // internal resistance, ohm
    // 1: constant-current charge at 1 A up to 4.2 V.
    double cap = 0, energy = 0;
    for (;;) {
      const double v = Ocv(soc) + 1.0 * r;
      points.push_back({1, 1, std::min(v, 4.2), 1.0, cap, energy});
      if (v >= 4.2)
        break;
      soc += kStepSeconds / 3600.0 / q;
      cap += kStepSeconds / 3600.0;
      energy += v * kStepSeconds / 3600.0;
    }
    // 2: constant-voltage charge at 4.2 V until the current falls to 0.05 A.
    cap = energy = 0;
    for (double i = std::max(0.05, (4.2 - Ocv(soc)) / r); i > 0.05; i *= 0.9) {
      points.push_back({2, 3, 4.2, std::min(i, 1.0), cap, energy});
      const double di = std::min(i, 1.0) * kStepSeconds / 3600.0;
      soc = std::min(1.0, soc + di / q);
      cap += di;
      energy += 4.2 * di;
    }
    // 3: rest for 10 minutes.
    for (int k = 0; k < 10; ++k)
      points.push_back({3, 4, Ocv(soc) + 0.02 * std::exp(-k / 3.0), 0, 0, 0});
    // 4: constant-current discharge at 1 A down to 2.75 V.
    cap = energy = 0;
    for (;;) {
      const double v = Ocv(soc) - 1.0 * r;
      points.push_back({4, 2, std::max(v, 2.75), -1.0, cap, energy});
      if (v <= 2.75 || soc <= 0.0)
        break;
      soc = std::max(0.0, soc - kStepSeconds / 3600.0 / q);
      cap += kStepSeconds / 3600.0;
      energy += v * kStepSeconds / 3600.0;
    }
    dischargeCapacity.push_back(cap);
    // 5: rest for 10 minutes.
    for (int k = 0; k < 10; ++k)
      points.push_back({5, 4, Ocv(soc) - 0.03 * std::exp(-k / 3.0), 0, 0, 0});
  }

  const uint32_t length = Qdr9022RecordLength(ids);
  Qdr9022FileDesc fileDesc;
  fileDesc.varIds = ids;
  fileDesc.stepSection = Qdr9022StepSection(ids, SampleProgram());
  fileDesc.records.resize(points.size() * length);
  double temperature = 25.0;
  std::vector<uint8_t> openVolt;
  std::vector<uint8_t> stepEnd;
  for (size_t n = 0; n < points.size(); ++n) {
    const Point& p = points[n];
    temperature += (25.0 + 6.0 * std::fabs(p.current) - temperature) * 0.05;
    const uint64_t t = static_cast<uint64_t>(n * kStepSeconds);
    Qdr9022Fixed f;
    f.stepNo = p.step;
    f.stepType = p.type;
    f.testNo = kSampleTestNo;
    f.seq = static_cast<uint32_t>(n + 1);
    f.timeSec = static_cast<uint32_t>(t);
    f.current = static_cast<float>(p.current * kMilliPerUnit);
    f.voltage = static_cast<float>(p.voltage);
    f.capacity = static_cast<float>(p.capacity * kMasPerAh);
    f.energy = static_cast<float>(p.energy * kMasPerAh);
    const double wear = static_cast<double>(n * kSampleCycles / points.size());  // cycles gone by
    std::vector<uint8_t> rec = Qdr9022Record(
        ids, f,
        {{kTemperature, static_cast<float>(temperature)},
         {kDcResistance, static_cast<float>((0.050 + 0.002 * wear) * kMilliPerUnit)},
         {kAcResistance, static_cast<float>((0.030 + 0.001 * wear) * kMilliPerUnit)}});
    const int64_t clock = Qdr9022VarOffset(ids, kRealTime);
    const uint32_t clockWords[2] = {static_cast<uint32_t>(kSampleStartSeconds + t), 0};
    std::memcpy(rec.data() + 36 + clock, clockWords, 8);
    std::memcpy(fileDesc.records.data() + n * length, rec.data(), length);
    const bool firstOfStep = n == 0 || points[n - 1].step != p.step;
    const bool lastOfStep = n + 1 == points.size() || points[n + 1].step != p.step;
    if (firstOfStep)
      AppendOpenCircuitEntry(openVolt, rec);
    if (lastOfStep)
      stepEnd.insert(stepEnd.end(), rec.begin(), rec.end());
  }
  fileDesc.openVolt = openVolt;
  fileDesc.stepEnd = stepEnd;
  VYK90::TestInfo info = MakeTestInfo(kSampleTestNo, "sample", "CELL-01");
  info.test_datasn = static_cast<uint32_t>(points.size());
  info.bgn_time = kSampleStartSeconds * 1000000u;
  info.end_time =
      (kSampleStartSeconds + static_cast<uint64_t>(points.size() * kStepSeconds)) * 1000000u;
  fileDesc.tests = {info};
  // Three device-log records: start, a pause on the second cycle, and the end.
  const uint64_t logTimes[3] = {info.bgn_time, info.bgn_time + 20000ull * 1000000u, info.end_time};
  const uint32_t events[3] = {0, 11, 1};
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> log(451, 0);
    log[106] = 170;
    std::memcpy(log.data() + 119, &kSampleTestNo, 4);
    std::memcpy(log.data() + 171, &logTimes[k], 8);
    std::memcpy(log.data() + 183, &events[k], 4);
    fileDesc.extLog.insert(fileDesc.extLog.end(), log.begin(), log.end());
  }
  // The head counts one device entry (SetCellTestHead): the file holds it, as a tester's does.
  fileDesc.device = DeviceEntryBytes(1, 1);
  SetCellTestHead(fileDesc.head);
  if (!WriteQdr9022File(path, fileDesc))
    return false;
  if (summary) {
    summary->cycles = kSampleCycles;
    summary->records = points.size();
    summary->dischargeCapacity = dischargeCapacity;
  }
  return true;
}

}  // namespace testsupport
