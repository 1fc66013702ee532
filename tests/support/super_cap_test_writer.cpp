/*
 * Computes the records of a modelled capacitor second by second and hands them, with the step
 * list, test information and head, to WriteQdr9022File. One running count, n, gives the sequence
 * number and the test clock and, after the loops, the record total and the end time. The facts
 * given back come from the same constants as the records, so a test can compare against them.
 */
#include "tests/support/super_cap_test_writer.h"

#include <algorithm>
#include <cmath>

#include "tests/support/qdr_file_writer.h"

namespace testsupport {
namespace {

constexpr uint32_t kSuperCapTemperature = 0x01700028;
constexpr uint32_t kSuperCapTestNo = 20220301;
constexpr uint64_t kSuperCapStart = 1646121600;  // 2022-03-01 08:00:00 UTC
constexpr double kFarads = 10.0;
constexpr double kEsrVolts = 0.02;  // 20 mΩ at 1,000 mA
constexpr uint32_t kSuperCapCycles = 2;
constexpr uint32_t kRampRecords = 28;  // 0 .. 27 s: 0 V .. 2.7 V at 0.1 V a second
constexpr uint32_t kRestRecords = 3;

struct SuperCapStep {
  uint8_t stepNo;
  uint8_t type;
};
constexpr SuperCapStep kSuperCapSteps[] = {{1, 1}, {2, 4}, {3, 2}};

}  // namespace

std::vector<uint32_t> SuperCapVarIds()
{
  return {kSuperCapTemperature};
}

bool WriteSuperCapTest(const std::string& path, SuperCapFacts* facts)
{
  const std::vector<uint32_t> ids = SuperCapVarIds();
  Qdr9022FileDesc file;
  file.varIds = ids;
  // Steps 4 and 5 stand in the step list only: the loops below run steps 1 to 3, so no record
  // carries their numbers.
  file.steps = {{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 6}};
  const double voltsPerSecond = kCellCurrentMa / 1000.0 / kFarads;
  uint32_t n = 0;
  for (uint32_t c = 0; c < kSuperCapCycles; ++c) {
    for (const SuperCapStep& step : kSuperCapSteps) {
      const uint32_t count = step.type == 4 ? kRestRecords : kRampRecords;
      double energy = 0;  // mW·s: the voltage is no constant here, so it is summed second by second
      for (uint32_t k = 0; k < count; ++k, ++n) {
        const double seconds = k;
        const double charge = voltsPerSecond * seconds;  // V the charge moved
        double volts = 0;
        Qdr9022Fixed f;
        f.stepNo = step.stepNo;
        f.stepType = step.type;
        f.testNo = kSuperCapTestNo;
        f.seq = n + 1;
        f.timeSec = n;
        // At 0.1 V a second, charging runs from 0.02 V to 2.72 V (k = 27). The rest stays at 2.7
        // V, since without current nothing drops over the resistance. Discharging starts at 2.68 V
        // and would end at -0.02 V, which max holds at 0.
        if (step.type == 1)
          volts = charge + kEsrVolts;
        else if (step.type == 2)
          volts = std::max(0.0, voltsPerSecond * (kRampRecords - 1) - charge - kEsrVolts);
        else
          volts = voltsPerSecond * (kRampRecords - 1);
        PutCellValues(f, seconds, volts);
        // The first record adds nothing, as no time has passed; charging gives 1,000 x 0.12 = 120
        // mW·s at k = 1. The sum stays positive here and takes its sign below.
        if (k > 0)
          energy += std::abs(f.current) * volts;  // one second at this record's voltage
        f.energy = static_cast<float>(energy);
        if (step.type == 2) {  // discharge counts down
          f.capacity = -f.capacity;
          f.energy = -f.energy;
        }
        const std::vector<uint8_t> rec = Qdr9022Record(ids, f, {{kSuperCapTemperature, 25.0f}});
        file.records.insert(file.records.end(), rec.begin(), rec.end());
        if (k == 0)
          AppendOpenCircuitEntry(file.openVolt, rec);
        if (k + 1 == count)
          file.stepEnd.insert(file.stepEnd.end(), rec.begin(), rec.end());
      }
    }
  }
  VYK90::TestInfo info = MakeTestInfo(kSuperCapTestNo, "supercap", "CAP-10F");
  info.test_datasn = n;
  // 2 x (28 + 3 + 28) = 118 records put the end 118 s after the start, in microseconds.
  info.bgn_time = kSuperCapStart * 1000000u;
  info.end_time = (kSuperCapStart + n) * 1000000u;
  file.tests = {info};
  SetCellTestHead(file.head);
  if (!WriteQdr9022File(path, file))
    return false;
  if (facts) {
    facts->farads = kFarads;
    facts->cycles = kSuperCapCycles;
    facts->recordsPerStep = kRampRecords;
  }
  return true;
}

}  // namespace testsupport
