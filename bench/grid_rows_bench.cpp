// Reading record rows of the grid: ReadRecordLayerData over every record of a file, in order, as
// a report of the record layer reads them.
// Input: two generated version-9022 files of 1,000,000 and 2,000,000 records (20,000 and 40,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records, each record with 12 main variables, so
// that a row has 20 columns; written to /tmp and removed at the end.
// Figures: rows per second of each file and the ratio of the two times (goal: linear, a ratio
// of about 2).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/row_reader.h"
#include "bench/stepped_file.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01700026, 0x01500014,
                                       0x01700029, 0x0170002A, 0x0170002B, 0x0170002C,
                                       0x0170002D, 0x0170002E, 0x0170002F, 0x01700030};
constexpr uint64_t kRecordsPerStep = 1000;
constexpr size_t kColumns = 20;

void MakeRecord(uint64_t i, uint8_t* rec)
{
  const uint64_t step = i / kRecordsPerStep;
  const uint64_t k = i % kRecordsPerStep;
  testsupport::Qdr9022Fixed f;
  f.stepNo = static_cast<uint8_t>(step % 5 + 1);
  f.stepType = benchsupport::kSteppedFileTypes[step % 5];
  f.seq = static_cast<uint32_t>(i + 1);
  f.timeSec = static_cast<uint32_t>(1000 + i);
  f.current = f.stepType == 2 ? -1.0f : 1.0f;
  f.voltage = static_cast<float>(3.0 + 0.001 * static_cast<double>(k));
  f.capacity = static_cast<float>(0.001 * static_cast<double>(k + 1));
  f.energy = f.capacity * f.voltage;
  testsupport::PutQdr9022Fixed(rec, f);
  uint32_t offset = 36;
  for (uint32_t id : kVarIds) {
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

// Seconds to read every record row of a file of `count` records; 0 when it cannot be made.
double ReadAllRows(uint64_t count)
{
  const std::string path =
      "/tmp/ketrin_grid_rows_bench_" + std::to_string(getpid()) + "_" + std::to_string(count);
  if (!benchsupport::WriteSteppedFile(path, kVarIds, count, MakeRecord))
    return 0;
  double seconds = 0;
  {
    CDataCache cache;
    if (!cache.Open(platform::Utf8ToWide(path)))
      return 0;
    CDataStatistics stats(&cache);
    if (stats.Create() != 1)
      return 0;
    CGridRowReader reader(GridRowSource::FromCache(cache, stats));
    const LayoutSettings layout{ViewLayout{}};
    RowOptions options;
    options.timeType = 4;
    CGridRowReader::Texts texts(kColumns);
    size_t checksum = 0;
    const double start = benchsupport::Now();
    for (uint32_t p = 0; p < count; ++p) {
      reader.ReadRecordLayerData(p, 0, texts, layout, options, nullptr);
      checksum += texts[kColumns - 1].size();
    }
    seconds = benchsupport::Now() - start;
    std::printf("%llu records: %.3f s, %.0f rows/s (text bytes %zu)\n",
                static_cast<unsigned long long>(count), seconds, count / seconds, checksum);
  }
  unlink(path.c_str());
  return seconds;
}

}  // namespace

int main()
{
  const uint64_t n = benchsupport::Quick() ? 20000 : 1000000;
  const double one = ReadAllRows(n);
  const double two = ReadAllRows(2 * n);
  if (one <= 0 || two <= 0) {
    std::fprintf(stderr, "the input files could not be made\n");
    return 1;
  }
  std::printf("time ratio %llu / %llu records: %.2f (goal: about 2)\n",
              static_cast<unsigned long long>(2 * n), static_cast<unsigned long long>(n),
              two / one);
  return 0;
}
