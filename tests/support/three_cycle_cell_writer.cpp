/*
 * Builds a cell file from a table of four steps, with voltages on a straight line between each
 * step's ends. WriteThreeCycleCell and WriteCycledCell only choose the order of steps;
 * WriteCellOfCycles makes the records. Sequence number and clock run on across steps and cycles,
 * while the seconds given to PutCellValues restart with each step.
 */
#include "tests/support/three_cycle_cell_writer.h"

#include <algorithm>
#include <vector>

#include "tests/support/qdr_file_writer.h"

namespace testsupport {
namespace {

constexpr uint32_t kThreeCycleTestNo = 20211021;
constexpr uint32_t kThreeCycleRecordSeconds = 60;
constexpr uint32_t kRestSeconds = 600;

// The duration must be a multiple of the 60 s record interval for the last record to land on
// lastVoltage, and it must not be 0, as the voltage's share divides by it.
struct ThreeCycleStep {
  uint8_t number;
  uint8_t type;
  uint32_t seconds;
  double firstVoltage;
  double lastVoltage;
};

// Indexed by position from 0, not by step number: position 2 is step 3, the discharge.
constexpr ThreeCycleStep kThreeCycleSteps[kThreeCycleStepsPerCycle] = {
    {1, 1, static_cast<uint32_t>(kThreeCycleChargeMas / kCellCurrentMa), 3.4, 4.2},
    {2, 4, kRestSeconds, 4.15, 4.1},
    {3, 2, static_cast<uint32_t>(kThreeCycleDischargeMas / kCellCurrentMa), 4.1, 3.0},
    {4, 4, kRestSeconds, 3.2, 3.3},
};

}  // namespace

bool WriteThreeCycleCell(const std::string& path, ThreeCycleFacts* facts)
{
  return WriteCycledCell(path, kThreeCycleCycles, facts);
}

bool WriteCycledCell(const std::string& path, int cycles, ThreeCycleFacts* facts)
{
  // Clamping at 0 matters because a negative count would turn into a huge vector size.
  const std::vector<int> allFour = {0, 1, 2, 3};
  return WriteCellOfCycles(path, std::vector<std::vector<int>>(std::max(cycles, 0), allFour),
                           facts);
}

bool WriteCellOfCycles(const std::string& path, const std::vector<std::vector<int>>& orders,
                       ThreeCycleFacts* facts)
{
  Qdr9022FileDesc file;
  file.varIds = {};
  file.steps = {{1, 1}, {2, 4}, {3, 2}, {4, 4}, {5, 5}, {6, 6}};
  std::vector<uint8_t> openVolt;
  std::vector<uint8_t> stepEnd;
  uint32_t seq = 0;
  uint32_t clock = 0;
  uint32_t executed = 0;
  for (const std::vector<int>& order : orders) {
    for (int position : order) {
      // A bad position gives up before anything is written, and the facts stay untouched.
      if (position < 0 || position >= kThreeCycleStepsPerCycle)
        return false;
      const ThreeCycleStep& step = kThreeCycleSteps[position];
      ++executed;
      // 61 records for the charge, 11 for a rest and 58 for the discharge: 141 a full cycle, 423
      // for three.
      const uint32_t count = step.seconds / kThreeCycleRecordSeconds + 1;  // both ends
      for (uint32_t k = 0; k < count; ++k) {
        const double seconds = static_cast<double>(k * kThreeCycleRecordSeconds);
        // Halfway through the charge (k = 30) the share is 1,800 / 3,600 = 0.5, which gives 3.8 V.
        const double share = seconds / step.seconds;
        Qdr9022Fixed f;
        f.stepNo = step.number;
        f.stepType = step.type;
        f.testNo = kThreeCycleTestNo;
        f.seq = ++seq;
        f.timeSec = clock;
        PutCellValues(f, seconds,
                      step.firstVoltage + (step.lastVoltage - step.firstVoltage) * share);
        const std::vector<uint8_t> rec = Qdr9022Record(file.varIds, f);
        file.records.insert(file.records.end(), rec.begin(), rec.end());
        if (k == 0)
          AppendOpenCircuitEntry(openVolt, rec);
        if (k + 1 == count)
          stepEnd.insert(stepEnd.end(), rec.begin(), rec.end());
        // It also moves on after a step's last record, so the next step starts a minute later and
        // no two records share a time.
        clock += kThreeCycleRecordSeconds;
      }
    }
  }
  file.openVolt = openVolt;
  file.stepEnd = stepEnd;
  VYK90::TestInfo info = MakeTestInfo(kThreeCycleTestNo, "tester", "CELL-3C");
  info.test_datasn = seq;
  file.tests = {info};
  SetCellTestHead(file.head);
  if (!WriteQdr9022File(path, file))
    return false;
  if (facts) {
    facts->records = seq;
    facts->steps = executed;
  }
  return true;
}

}  // namespace testsupport
