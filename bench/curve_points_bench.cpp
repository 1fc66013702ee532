// Reading one curve's points: a voltage-over-time curve at levels 0, 1 and 4 over a whole test,
// beside two plain passes over the same records through blocks of records (one read per 4,096
// records): a traversal summing the voltage, and a min/max scan that keeps the lowest and highest
// voltage of every bucket of records of level 4's size (the file's records / the full point
// budget) in a vector sized once.
// Input: generated version-9022 files of 1,000,000 and 10,000,000 records (20,000 and 200,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records with a step-end record per step, written
// to /tmp and removed at the end.
// Figures: per file, the index build, the two passes' times, each level's time and point count,
// and the ratios of each level to the min/max scan, all from one run (goals: level 0 in
// milliseconds, level 4 within 2x of the min/max scan). The scan and each level run three times
// into vectors of their own: the first run's time and the best time are printed, the ratio is
// of the best times (a first run pays for the first touch of fresh memory, which on a virtual
// machine can cost more than the pass itself). Each run of a level follows a run of the scan,
// and its ratio is to the best of those scans, so that on a shared machine both meet the same
// load.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_test_file.h"
#include "records/data_record.h"
#include "platform/base/codepage.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "tests/support/procedural_test_file.h"

namespace {

constexpr uint64_t kRecordsPerStep = 1000;
constexpr uint64_t kBlockRecords = 4096;
constexpr size_t kVoltageOffset = 24;  // the voltage float in the fixed part
constexpr int kRuns = 3;

// The first and the best of kRuns times of f (seconds).
struct Runs {
  double first = 0;
  double best = 0;
};
template <class F>
Runs TimeRuns(F&& f)
{
  Runs r;
  for (int i = 0; i < kRuns; ++i) {
    const double seconds = f();
    r.first = i == 0 ? seconds : r.first;
    r.best = i == 0 ? seconds : std::min(r.best, seconds);
  }
  return r;
}

// kRuns runs of a level, each right after a run of the scan, so that both meet the same load:
// the level's first and best, and the best of the scan's runs beside them.
struct Paired {
  Runs level;
  double scanBest = 0;
};
template <class S, class L>
Paired TimePairs(S&& scan, L&& level)
{
  Paired p;
  double scanBest = 0;
  p.level = TimeRuns([&] {
    const double seconds = scan();
    scanBest = scanBest == 0 ? seconds : std::min(scanBest, seconds);
    return level();
  });
  p.scanBest = scanBest;
  return p;
}

float VoltageOf(const uint8_t* record)
{
  float v;
  std::memcpy(&v, record + kVoltageOffset, sizeof v);
  return v;
}

double BlockTraversal(const std::shared_ptr<const RecordFile>& file, double& sum)
{
  const uint32_t length = file->RecordLength();
  std::vector<uint8_t> block(kBlockRecords * length);
  const double start = benchsupport::Now();
  for (uint64_t first = 0; first < file->RecordCount(); first += kBlockRecords) {
    const uint64_t got = file->ReadRecords(first, kBlockRecords, block.data());
    for (uint64_t k = 0; k < got; ++k)
      sum += VoltageOf(block.data() + k * length);
  }
  return benchsupport::Now() - start;
}

// Seconds of the min/max scan: the lowest and highest voltage of every bucket of `bucket`
// records. The returned extremes' sum keeps it honest.
double MinMaxScan(const std::shared_ptr<const RecordFile>& file, uint64_t bucket, double& sum)
{
  const uint32_t length = file->RecordLength();
  std::vector<uint8_t> block(kBlockRecords * length);
  const double start = benchsupport::Now();
  std::vector<float> extremes(2 * ((file->RecordCount() + bucket - 1) / bucket));
  float low = std::numeric_limits<float>::max();
  float high = std::numeric_limits<float>::lowest();
  uint64_t filled = 0;
  uint64_t at = 0;
  for (uint64_t first = 0; first < file->RecordCount(); first += kBlockRecords) {
    const uint64_t got = file->ReadRecords(first, kBlockRecords, block.data());
    for (uint64_t k = 0; k < got; ++k) {
      const float v = VoltageOf(block.data() + k * length);
      low = std::min(low, v);
      high = std::max(high, v);
      if (++filled == bucket) {
        extremes[at++] = low;
        extremes[at++] = high;
        filled = 0;
        low = std::numeric_limits<float>::max();
        high = std::numeric_limits<float>::lowest();
      }
    }
  }
  if (filled > 0) {
    extremes[at++] = low;
    extremes[at++] = high;
  }
  const double seconds = benchsupport::Now() - start;
  sum += extremes.empty() ? 0.0 : static_cast<double>(extremes[at / 2]);
  return seconds;
}

bool RunFile(uint64_t records)
{
  benchsupport::SteppedTestFile input("curve_points_bench_" + std::to_string(records), records,
                                      kRecordsPerStep);
  if (!input.opened)
    return false;
  CDataCache& cache = input.cache;
  CDataStatistics& statistics = input.statistics;
  std::printf("%llu records, %llu steps: index %.3f s\n", static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(input.file.Shape().steps), input.indexSeconds);

  double sum = 0;
  const std::shared_ptr<const RecordFile>& file = cache.GetRecordFile();
  const uint64_t bucket = std::max<uint64_t>(1, records / CGraphDataSource::kFullBudget);
  const double blockSeconds = BlockTraversal(file, sum);
  const Runs scan = TimeRuns([&] { return MinMaxScan(file, bucket, sum); });
  std::printf("  block traversal %.3f s; min/max scan of buckets of %llu records: first %.1f ms, "
              "best %.1f ms (check %.0f)\n",
              blockSeconds, static_cast<unsigned long long>(bucket), scan.first * 1000.0,
              scan.best * 1000.0, sum);

  CGraphDataSource source(kCurveTestTime, kCurveVoltage, &cache, &statistics,
                          CDataSource::kNoAuxChannel);
  for (int level : {0, 1, 4}) {
    size_t count = 0;
    const Paired run = TimePairs([&] { return MinMaxScan(file, bucket, sum); },
                                 [&] {
                                   std::vector<CGraphDataSource::Point> points;
                                   const double start = benchsupport::Now();
                                   source.GetPoints(points, 0, 0, level);
                                   const double seconds = benchsupport::Now() - start;
                                   count = points.size();
                                   return seconds;
                                 });
    std::printf("  level %d: %8zu points, first %9.3f ms, best %9.3f ms, %.2fx the min/max scan "
                "(best %.1f ms beside it)\n",
                level, count, run.level.first * 1000.0, run.level.best * 1000.0,
                run.level.best / run.scanBest, run.scanBest * 1000.0);
  }
  std::printf("  (check of the scans beside the levels %.0f)\n", sum);
  return true;
}

}  // namespace

int main()
{
  const bool quick = benchsupport::Quick();
  for (uint64_t records : {quick ? 20000ull : 1000000ull, quick ? 200000ull : 10000000ull}) {
    if (!RunFile(records)) {
      std::fprintf(stderr, "the input file of %llu records could not be made or opened\n",
                   static_cast<unsigned long long>(records));
      return 1;
    }
  }
  std::printf("goals: level 0 in milliseconds; level 4 within 2x of the min/max scan\n");
  return 0;
}
