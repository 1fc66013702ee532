// A small test-data file for the report tests: a cell on device 0x1234, channel 2, with `aux`
// auxiliary channels (voltage and temperature each), over two cycles of a constant-current
// charge (4 records), a rest (2) and a constant-current discharge (3), one record every 30 s.
// With `repeatedAt`, that record (0-based) repeats the previous record's number.
// Main variables: temperature, DC and AC internal resistance and the real-time clock, so that
// the record row's cell 11 is the record time. Values in the records' units (V, mA, mA·s, mW·s).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/column_ids.h"
#include "tests/support/qdr_file_writer.h"

namespace reporttest {

inline constexpr uint32_t kDeviceId = 0x1234;
inline constexpr uint8_t kChannel = 2;
inline constexpr uint32_t kCycles = 2;
inline constexpr uint32_t kStepRecords[] = {4, 2, 3};
inline constexpr uint8_t kStepTypes[] = {1, 4, 2};
inline constexpr uint32_t kRecords = kCycles * (4 + 2 + 3);
inline constexpr uint64_t kStartSeconds = 1631779200;  // 2021-09-16 08:00:00 UTC
inline constexpr uint32_t kSecondsPerRecord = 30;
inline constexpr uint32_t kTestNo = 81;

inline constexpr uint32_t kTemperature = 0x01700028;
inline constexpr uint32_t kDcResistance = 0x01700026;
inline constexpr uint32_t kAcResistance = 0x01700027;
inline constexpr uint32_t kRealTime = 0x01500014;

inline std::vector<uint32_t> VarIds(int aux)
{
  std::vector<uint32_t> ids = {kTemperature, kDcResistance, kAcResistance, kRealTime};
  for (int k = 1; k <= aux; ++k) {
    ids.push_back(*AuxVoltageColumnId(k));
    ids.push_back(*AuxTemperatureColumnId(k));
  }
  return ids;
}

inline bool WriteReportFixture(const std::string& path, int aux, uint32_t repeatedAt = UINT32_MAX)
{
  using namespace testsupport;
  const std::vector<uint32_t> ids = VarIds(aux);
  const uint32_t length = Qdr9022RecordLength(ids);
  Qdr9022FileDesc file;
  file.varIds = ids;
  file.steps = {{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 6}};
  uint32_t n = 0;
  for (uint32_t c = 0; c < kCycles; ++c) {
    for (uint8_t s = 0; s < 3; ++s) {
      for (uint32_t r = 0; r < kStepRecords[s]; ++r, ++n) {
        Qdr9022Fixed f;
        f.stepNo = static_cast<uint8_t>(s + 1);
        f.stepType = kStepTypes[s];
        f.testNo = kTestNo;
        f.seq = n == repeatedAt ? n : n + 1;
        f.timeSec = n * kSecondsPerRecord;
        const double v = s == 0 ? 3.6 + 0.1 * r : (s == 1 ? 4.0 : 3.9 - 0.2 * r);
        PutCellValues(f, double(r) * kSecondsPerRecord, v);
        std::vector<std::pair<uint32_t, float>> values = {
            {kTemperature, 25.0f + 0.5f * float(r)}, {kDcResistance, 52.0f}, {kAcResistance, 31.0f}};
        for (int k = 1; k <= aux; ++k) {
          values.push_back({*AuxVoltageColumnId(k), float(v - 0.001 * k)});
          values.push_back({*AuxTemperatureColumnId(k), 24.0f + float(k)});
        }
        std::vector<uint8_t> rec = Qdr9022Record(ids, f, values);
        const uint32_t clock[2] = {static_cast<uint32_t>(kStartSeconds + f.timeSec), 0};
        std::memcpy(rec.data() + 36 + Qdr9022VarOffset(ids, kRealTime), clock, sizeof clock);
        file.records.insert(file.records.end(), rec.begin(), rec.begin() + length);
      }
    }
  }
  VYK90::TestInfo info = MakeTestInfo(kTestNo, "report", "REP-01");
  info.mid_dev_id = kDeviceId;
  info.chl_phyid = kChannel;
  info.test_datasn = kRecords;
  info.bgn_time = kStartSeconds * 1000000u;
  info.end_time = (kStartSeconds + kRecords * kSecondsPerRecord) * 1000000u;
  file.tests = {info};
  SetCellTestHead(file.head);
  return WriteQdr9022File(path, file);
}

}  // namespace reporttest
