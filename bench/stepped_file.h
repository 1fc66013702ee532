// A generated version-9022 file of the benchmarks: `count` records made by a record maker over a
// step list of the five step types charge, CV charge, rest, discharge, rest (numbers 1 to 5).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/row_reader.h"
#include "tests/support/qdr_file_writer.h"

namespace benchsupport {

inline constexpr uint8_t kSteppedFileTypes[5] = {1, 3, 4, 2, 4};

// False when the file cannot be written.
inline bool WriteSteppedFile(const std::string& path, const std::vector<uint32_t>& varIds,
                             uint64_t count,
                             std::function<void(uint64_t index, uint8_t* record)> makeRecord)
{
  testsupport::Qdr9022FileDesc file;
  file.head.HeadScale = testsupport::kUnitHeadScale;
  file.varIds = varIds;
  file.steps.clear();
  for (uint8_t s = 0; s < 5; ++s)
    file.steps.emplace_back(s + 1, kSteppedFileTypes[s]);
  file.recordCount = count;
  file.makeRecord = std::move(makeRecord);
  return testsupport::WriteQdr9022File(path, file);
}

// Record i of a stepped file with steps of recordsPerStep records: step number and type by the
// step, sequence number i + 1, one record a second, current +-1,000 mA by the step type (0 at
// rest), voltage rising within the step, capacity (mA·s) and energy (mW·s) with it; then each
// variable: the real-time clock 0x01500014 (8 bytes) counting seconds, any other a 4-byte float
// between 25.00 and 25.99.
inline void MakeSteppedRecord(uint64_t i, uint64_t recordsPerStep,
                              const std::vector<uint32_t>& varIds, uint8_t* rec)
{
  const uint64_t step = i / recordsPerStep;
  const uint64_t k = i % recordsPerStep;
  testsupport::Qdr9022Fixed f;
  f.stepNo = static_cast<uint8_t>(step % 5 + 1);
  f.stepType = kSteppedFileTypes[step % 5];
  f.seq = static_cast<uint32_t>(i + 1);
  f.timeSec = static_cast<uint32_t>(1000 + i);
  testsupport::PutCellValues(f, static_cast<double>(k + 1), 3.0 + 0.001 * static_cast<double>(k));
  testsupport::PutQdr9022Fixed(rec, f);
  uint32_t offset = 36;
  for (uint32_t id : varIds) {
    if (id == 0x01500014) {
      const uint32_t time[2] = {static_cast<uint32_t>(1600000000 + i), 0};
      std::memcpy(rec + offset, time, 8);
      offset += 8;
    } else {
      const float v = 25.0f + static_cast<float>(k % 100) * 0.01f;
      std::memcpy(rec + offset, &v, 4);
      offset += 4;
    }
  }
}

// Writes a stepped file of `count` records (MakeSteppedRecord) under /tmp, opens it with its
// statistics and the grid's row source, runs `use` on them and removes the file. 0 when the file
// cannot be made or read, else what `use` returns (seconds).
inline double WithSteppedGridFile(
    const std::string& name, const std::vector<uint32_t>& varIds, uint64_t count,
    uint64_t recordsPerStep,
    const std::function<double(CDataStatistics&, std::shared_ptr<const GridRowSource>)>& use)
{
  const std::string path =
      "/tmp/ketrin_" + name + "_" + std::to_string(getpid()) + "_" + std::to_string(count);
  const auto make = [&](uint64_t i, uint8_t* rec) {
    MakeSteppedRecord(i, recordsPerStep, varIds, rec);
  };
  if (!WriteSteppedFile(path, varIds, count, make))
    return 0;
  double seconds = 0;
  {
    CDataCache cache;
    CDataStatistics stats(&cache);
    std::shared_ptr<const GridRowSource> source;
    if (cache.Open(platform::Utf8ToWide(path)) && stats.Create() == 1)
      source = GridRowSource::FromCache(cache, stats);
    if (source)
      seconds = use(stats, source);
  }
  unlink(path.c_str());
  return seconds;
}

// Measures seconds over files of n and 2n records (n = 1,000,000, or 20,000 with
// KETRIN_BENCH_QUICK=1) and prints the ratio of the two times (goal: linear, about 2); the exit
// code of the benchmark.
inline int MeasureLinear(const std::function<double(uint64_t count)>& measure)
{
  const uint64_t n = Quick() ? 20000 : 1000000;
  const double one = measure(n);
  const double two = measure(2 * n);
  if (one <= 0 || two <= 0) {
    std::fprintf(stderr, "the input files could not be made\n");
    return 1;
  }
  std::printf("time ratio %llu / %llu records: %.2f (goal: about 2)\n",
              static_cast<unsigned long long>(2 * n), static_cast<unsigned long long>(n),
              two / one);
  return 0;
}

}  // namespace benchsupport
