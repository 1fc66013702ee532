// Writes a long cell test for trying the program on files of tens of millions of records:
//   ketrin_make_large_cell FILE.qdr RECORDS [AUX_CHANNELS]
// A cell of 1 Ah cycles at 2 A (charge to 4.2 V, hold 4.2 V down to 0.05 A, rest 5 minutes,
// discharge to 2.75 V, rest 5 minutes), one record a second, its capacity fading by 0.003 % a
// cycle, until RECORDS records are written (the last cycle is cut there, as a stopped test is).
// Each record carries a temperature, the DC and AC resistance, the real-time clock and, for
// every auxiliary channel (16 unless given), a voltage and a temperature: with 16 channels a
// record is 184 bytes, so 25,000,000 records place the last ones past 4 GiB. The file carries
// the step section, the test information, one device entry and the open-circuit and step-end
// records of every step. Records hold V, mA, mA·s, mW·s, mΩ and °C (capacity scale 1).
// The records are made twice from the same model: once for the step sections, once while the
// record region is written in chunks; the file is never held in memory whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/qdr_file_writer.h"

namespace {

constexpr uint32_t kTemperature = 0x01700028;
constexpr uint32_t kDcResistance = 0x01700026;
constexpr uint32_t kAcResistance = 0x01700027;
constexpr uint32_t kRealTime = 0x01500014;
constexpr uint32_t kAuxVoltage = 0x01700048;  // + 3k for auxiliary channel k + 1
constexpr uint32_t kAuxTemperature = 0x01700049;
constexpr uint32_t kTestNo = 20261220;
constexpr uint64_t kStartSeconds = 1766217600;  // 2025-12-20 08:00:00 UTC
constexpr double kRateA = 2.0;

double Ocv(double soc)
{
  return 3.0 + 1.05 * soc + 0.1 * std::tanh((soc - 0.1) * 12.0) - 0.05 * std::exp(-soc * 30.0);
}

// The cell's state from one record to the next.
class LongCell {
public:
  struct Values {
    uint8_t step, type;
    double voltage, currentA, capAh, energyWh, temperature, resistance;
    uint32_t cycle;
  };

  Values Next()
  {
    const double q = 1.0 * std::pow(0.99997, cycle_);
    const double r = 0.040 + 0.00001 * cycle_;
    Values v{};
    v.cycle = cycle_;
    v.resistance = r;
    switch (phase_) {
    case 0: {  // constant-current charge
      const double u = Ocv(soc_) + kRateA * r;
      v = Make(1, 1, std::min(u, 4.2), kRateA, r);
      if (u >= 4.2) {
        phase_ = 1;
        current_ = kRateA;
        ResetStep();
        return v;
      }
      Flow(kRateA, u, q);
      return v;
    }
    case 1: {  // constant-voltage charge
      v = Make(2, 3, 4.2, current_, r);
      Flow(current_, 4.2, q);
      current_ *= 0.995;
      if (current_ <= 0.05) {
        phase_ = 2;
        ResetStep();
      }
      return v;
    }
    case 2:
    case 4: {  // rests of 300 s
      const double relax = phase_ == 2 ? 0.02 : -0.03;
      v = Make(phase_ == 2 ? 3 : 5, 4, Ocv(soc_) + relax * std::exp(-static_cast<double>(inStep_) / 60.0), 0, r);
      if (++inStep_ == 300) {
        ResetStep();
        if (phase_ == 4)
          ++cycle_;
        phase_ = phase_ == 2 ? 3 : 0;
      }
      return v;
    }
    default: {  // constant-current discharge
      const double u = Ocv(soc_) - kRateA * r;
      v = Make(4, 2, std::max(u, 2.75), -kRateA, r);
      if (u <= 2.75 || soc_ <= 0.0) {
        phase_ = 4;
        ResetStep();
        return v;
      }
      Flow(-kRateA, u, q);
      return v;
    }
    }
  }

private:
  Values Make(uint8_t step, uint8_t type, double voltage, double currentA, double r)
  {
    temperature_ += (25.0 + 3.0 * std::fabs(currentA) - temperature_) * 0.002;
    return Values{step, type, voltage, currentA, cap_, energy_, temperature_, r, cycle_};
  }
  void Flow(double currentA, double voltage, double q)
  {
    const double ah = std::fabs(currentA) / 3600.0;
    soc_ = std::clamp(soc_ + (currentA > 0 ? ah : -ah) / q, 0.0, 1.0);
    cap_ += ah;
    energy_ += ah * voltage;
  }
  void ResetStep()
  {
    cap_ = energy_ = 0;
    inStep_ = 0;
  }

  int phase_ = 0;
  uint32_t cycle_ = 0;
  uint32_t inStep_ = 0;
  double soc_ = 0.05, cap_ = 0, energy_ = 0, current_ = 0, temperature_ = 25.0;
};

struct Layout {
  std::vector<uint32_t> ids;
  uint32_t length = 0;
  int64_t clock = 0, temperature = 0, dcr = 0, acr = 0;
  std::vector<int64_t> auxVoltage, auxTemperature;
};

void Put(uint8_t* p, float value) { std::memcpy(p, &value, 4); }

void MakeRecord(const Layout& layout, const LongCell::Values& v, uint64_t index, uint8_t* rec)
{
  std::memset(rec, 0, layout.length);
  testsupport::Qdr9022Fixed f;
  f.stepNo = v.step;
  f.stepType = v.type;
  f.testNo = kTestNo;
  f.seq = static_cast<uint32_t>(index + 1);
  f.timeSec = static_cast<uint32_t>(index);
  f.current = static_cast<float>(v.currentA * 1000.0);
  f.voltage = static_cast<float>(v.voltage);
  f.capacity = static_cast<float>(v.capAh * testsupport::kMasPerAh);
  f.energy = static_cast<float>(v.energyWh * testsupport::kMasPerAh);
  testsupport::PutQdr9022Fixed(rec, f);
  uint8_t* var = rec + 36;
  Put(var + layout.temperature, static_cast<float>(v.temperature));
  Put(var + layout.dcr, static_cast<float>(v.resistance * 1000.0));
  Put(var + layout.acr, static_cast<float>(v.resistance * 600.0));
  const uint32_t clock[2] = {static_cast<uint32_t>(kStartSeconds + index), 0};
  std::memcpy(var + layout.clock, clock, 8);
  for (size_t k = 0; k < layout.auxVoltage.size(); ++k) {
    Put(var + layout.auxVoltage[k], static_cast<float>(v.voltage - 0.001 * static_cast<double>(k)));
    Put(var + layout.auxTemperature[k],
        static_cast<float>(v.temperature + 0.1 * static_cast<double>(k)));
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s FILE.qdr RECORDS [AUX_CHANNELS]\n", argv[0]);
    return 2;
  }
  const uint64_t records = std::strtoull(argv[2], nullptr, 10);
  const int aux = argc == 4 ? std::atoi(argv[3]) : 16;
  if (records == 0 || records > 0xFFFFFFFFull || aux < 0 || aux > 256) {
    std::fprintf(stderr, "RECORDS must be 1 to 4294967295, AUX_CHANNELS 0 to 256\n");
    return 2;
  }
  Layout layout;
  layout.ids = {kTemperature, kDcResistance, kAcResistance, kRealTime};
  for (int k = 0; k < aux; ++k) {
    layout.ids.push_back(kAuxVoltage + 3u * static_cast<uint32_t>(k));
    layout.ids.push_back(kAuxTemperature + 3u * static_cast<uint32_t>(k));
  }
  layout.length = testsupport::Qdr9022RecordLength(layout.ids);
  layout.temperature = testsupport::Qdr9022VarOffset(layout.ids, kTemperature);
  layout.dcr = testsupport::Qdr9022VarOffset(layout.ids, kDcResistance);
  layout.acr = testsupport::Qdr9022VarOffset(layout.ids, kAcResistance);
  layout.clock = testsupport::Qdr9022VarOffset(layout.ids, kRealTime);
  for (int k = 0; k < aux; ++k) {
    layout.auxVoltage.push_back(
        testsupport::Qdr9022VarOffset(layout.ids, kAuxVoltage + 3u * static_cast<uint32_t>(k)));
    layout.auxTemperature.push_back(
        testsupport::Qdr9022VarOffset(layout.ids, kAuxTemperature + 3u * static_cast<uint32_t>(k)));
  }

  testsupport::Qdr9022FileDesc desc;
  desc.varIds = layout.ids;
  // First pass: the step sections, from each step's first and last record.
  std::vector<uint8_t> rec(layout.length), previous(layout.length);
  uint32_t cycles = 0;
  {
    LongCell cell;
    uint8_t lastStep = 0;
    for (uint64_t n = 0; n < records; ++n) {
      const LongCell::Values v = cell.Next();
      MakeRecord(layout, v, n, rec.data());
      if (n == 0 || v.step != lastStep) {
        if (n != 0)
          desc.stepEnd.insert(desc.stepEnd.end(), previous.begin(), previous.end());
        testsupport::AppendOpenCircuitEntry(desc.openVolt, rec);
      }
      lastStep = v.step;
      cycles = v.cycle + 1;
      previous.swap(rec);
    }
    desc.stepEnd.insert(desc.stepEnd.end(), previous.begin(), previous.end());
  }
  std::vector<VYK90::StepS> program;
  const struct {
    uint8_t no, type;
    double p2, p3;
  } defined[] = {{1, 1, 2000, 4.2}, {2, 3, 2000, 4.2}, {3, 4, 0, 0}, {4, 2, 2000, 2.75},
                 {5, 4, 0, 0},      {6, 5, 1, 0},      {7, 6, 0, 0}};
  for (const auto& d : defined) {
    VYK90::StepS s;
    s.stepNo = d.no;
    s.stepType = d.type;
    s.slots[0].value = d.p2;
    s.slots[2].value = d.no == 6 ? static_cast<double>(cycles) : d.p3;
    program.push_back(s);
  }
  desc.stepSection = testsupport::Qdr9022StepSection(layout.ids, program);
  // Second pass: the records, in the writer's order.
  LongCell cell;
  desc.recordCount = records;
  desc.makeRecord = [&](uint64_t index, uint8_t* out) { MakeRecord(layout, cell.Next(), index, out); };
  VYK90::TestInfo info = testsupport::MakeTestInfo(kTestNo, "longrun", "CELL-LONG");
  info.test_datasn = static_cast<uint32_t>(records);
  info.bgn_time = kStartSeconds * 1000000u;
  info.end_time = (kStartSeconds + records) * 1000000u;
  desc.tests = {info};
  desc.device = testsupport::DeviceEntryBytes(1, 1);
  testsupport::SetCellTestHead(desc.head);
  if (!testsupport::WriteQdr9022File(argv[1], desc)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %llu records of %u bytes, %u cycles, %zu steps\n", argv[1],
              static_cast<unsigned long long>(records), layout.length, cycles,
              desc.stepEnd.size() / layout.length);
  return 0;
}
