// A small formation test for the formation report's tests: a cell on device 0x1234, unit 1,
// channel 3 (of its device information; its test information names device 1, unit 2, channel 1), batch "0012", no creator, charged at 1,000 mA for an hour (1,000 mAh), rested five
// minutes and discharged at 1,000 mA for 3,420 s (950 mAh), one record every 10 minutes and at
// each step's end. Variants leave out the charge or the discharge, charge in two steps (166.67 and
// 833.33 mAh), or store a step program of another length (its first steps are those of the
// records, the others alternate rests and cycle marks). Values in the records' units (V, mA, mA·s, mW·s).
//
// Also a picture source that answers every chart with a small solid PNG and keeps the groups it
// was asked for.
#pragma once

#include <string>
#include <vector>

#include "program/reports/chart_picture.h"
#include "program/reports/report_test_fixture.h"
#include "tests/support/qdr_file_writer.h"

namespace formationtest {

inline constexpr uint8_t kCharge = 1;     // constant-current charge
inline constexpr uint8_t kDischarge = 2;  // constant-current discharge
inline constexpr uint8_t kRest = 4;
inline constexpr uint8_t kCycleMark = 5;

struct FormationDesc {
  bool charge = true;
  bool discharge = true;
  bool stagedCharge = false;  // charged in two steps: 600 s to 3.6 V, then 3,000 s to 4.2 V
  int programSteps = -1;  // -1: the steps of the records
  uint8_t laterType = 0;  // the type of the program's steps after those of the records (0: rests
                          // and cycle marks by turns)
  std::string batch = "0012";
  std::string creator;
};

// One step of the records: its type, its length in seconds and its voltages at start and end.
struct FixtureStep {
  uint8_t type;
  uint32_t seconds;
  double v0, v1;
};

inline std::vector<FixtureStep> FixtureSteps(const FormationDesc& d)
{
  std::vector<FixtureStep> steps;
  if (d.charge && d.stagedCharge) {
    steps.push_back({kCharge, 600, 3.30, 3.60});
    steps.push_back({kCharge, 3000, 3.60, 4.20});
  } else if (d.charge) {
    steps.push_back({kCharge, 3600, 3.60, 4.20});
  }
  steps.push_back({kRest, 300, 4.18, 4.15});
  if (d.discharge)
    steps.push_back({kDischarge, 3420, 4.10, 3.00});
  return steps;
}

inline bool WriteFormationFixture(const std::string& path, const FormationDesc& d)
{
  using namespace testsupport;
  constexpr uint32_t kEvery = 600;
  constexpr uint32_t kTestNo = 12;
  const std::vector<uint32_t> ids = reporttest::VarIds(0);
  const std::vector<FixtureStep> steps = FixtureSteps(d);
  Qdr9022FileDesc file;
  file.varIds = ids;
  file.steps.clear();
  const size_t programSteps = d.programSteps < 0 ? steps.size() : size_t(d.programSteps);
  for (size_t k = 0; k < programSteps; ++k) {
    const uint8_t later = d.laterType != 0 ? d.laterType : (k % 2 ? kCycleMark : kRest);
    const uint8_t type = k < steps.size() ? steps[k].type : later;
    file.steps.emplace_back(static_cast<uint8_t>(k + 1), type);
  }
  file.omitStepSection = programSteps == 0;
  uint32_t seq = 0;
  uint32_t clock = 0;
  for (size_t s = 0; s < steps.size(); ++s) {
    const FixtureStep& step = steps[s];
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t < step.seconds; t += kEvery)
      times.push_back(t);
    times.push_back(step.seconds);
    for (uint32_t t : times) {
      Qdr9022Fixed f;
      f.stepNo = static_cast<uint8_t>(s + 1);
      f.stepType = step.type;
      f.testNo = kTestNo;
      f.seq = ++seq;
      f.timeSec = clock + t;
      PutCellValues(f, t, step.v0 + (step.v1 - step.v0) * t / step.seconds);
      std::vector<uint8_t> rec = Qdr9022Record(ids, f,
                                               {{reporttest::kTemperature, 25.0f},
                                                {reporttest::kDcResistance, 52.0f},
                                                {reporttest::kAcResistance, 31.0f}});
      file.records.insert(file.records.end(), rec.begin(), rec.end());
    }
    clock += step.seconds;
  }
  VYK90::TestInfo info = MakeTestInfo(kTestNo, d.creator, d.batch);
  // The channel is named by the device information; the test information holds numbers of
  // its own, another channel's.
  file.device = DeviceEntryBytes(1, 1);
  SetDeviceEntryNumbers(file.device, 0x1234, 1, 3);
  info.mid_dev_id = 1;
  info.unit_id = 2;
  info.chl_phyid = 1;
  info.test_datasn = seq;
  info.bgn_time = reporttest::kStartSeconds * 1000000u;
  info.end_time = (reporttest::kStartSeconds + clock) * 1000000u;
  file.tests = {info};
  SetCellTestHead(file.head);
  return WriteQdr9022File(path, file);
}

// Answers every chart with `png` (a failure when it is empty) and keeps the groups.
struct FakePictures : reports::IChartPictureSource {
  explicit FakePictures(std::vector<uint8_t> bytes) : png(std::move(bytes)) {}
  bool DrawGroup(const CurveGroup& group, int width, int height, const std::atomic<bool>&,
                 reports::ChartPicture& picture) override
  {
    groups.push_back(group);
    if (png.empty())
      return false;
    picture = {png, width, height};
    return true;
  }
  std::vector<uint8_t> png;
  std::vector<CurveGroup> groups;
};

}  // namespace formationtest
