// Reading one comparison curve: the voltage over time of one cycle of 1,000,000 records (50,000
// with KETRIN_BENCH_QUICK=1) through a cycle comparison source at the budgets 8,192 and 100,000,
// beside level 4 of the same records through the curve window's source.
// Input: a generated version-9022 file of one cycle of one step, written to /tmp and removed at
// the end.
// Figures: per reader, the best of three times, its point count, the bytes it read against the
// record region's size (one pass reads it once), and its time against level 4 (goal: within
// 1.5x).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "tests/support/procedural_test_file.h"

namespace {

using Point = NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint;

constexpr int kRuns = 3;
constexpr double kGoal = 1.5;

struct Figures {
  double seconds = 1e30;
  size_t points = 0;
  uint64_t bytes = 0;
};

// The best of kRuns calls of `read`, and the bytes the last call read.
Figures Measure(const std::function<size_t()>& read)
{
  Figures f;
  for (int run = 0; run < kRuns; ++run) {
    const uint64_t before = benchsupport::ReadBytesSoFar();
    const double start = benchsupport::Now();
    f.points = read();
    f.seconds = std::min(f.seconds, benchsupport::Now() - start);
    f.bytes = benchsupport::ReadBytesSoFar() - before;
  }
  return f;
}

}  // namespace

int main()
{
  const uint64_t records = benchsupport::Quick() ? 50000 : 1000000;
  testsupport::ProceduralFile file("contrast_sources_bench", {records, 1, true});
  CDataCache cache;
  if (!file.Written() || !cache.Open(platform::Utf8ToWide(file.Path()))) {
    std::fprintf(stderr, "the input file could not be made or opened\n");
    return 1;
  }
  CDataStatistics statistics(&cache);
  if (statistics.Create() != 1 || statistics.Cycles().size() != 1) {
    std::fprintf(stderr, "the input file's index is not one cycle\n");
    return 1;
  }
  const std::shared_ptr<const RecordFile> region = cache.GetRecordFile();
  const double regionBytes = static_cast<double>(region->RecordCount() * region->RecordLength());

  CGraphDataSource graph(kCurveTestTime, kCurveVoltage, &cache, &statistics,
                         CDataSource::kNoAuxChannel);
  const Figures level4 = Measure([&] {
    std::vector<Point> out;
    graph.GetPoints(out, 0, 0, 4);
    return out.size();
  });
  std::printf("%llu records in one cycle (%.1f MB of records)\n",
              static_cast<unsigned long long>(records), regionBytes / 1e6);
  std::printf("  curve window level 4:   %8.2f ms, %8zu points, %.2f passes\n",
              level4.seconds * 1000.0, level4.points, static_cast<double>(level4.bytes) / regionBytes);

  bool met = true;
  for (bool reduced : {true, false}) {
    CContrastCycleDataSource source(kCurveTestTime, kCurveVoltage, &cache, &statistics, {}, 0, 0,
                                    CDataSource::kNoAuxChannel);
    source.SetWindowLoad(reduced);
    const Figures f = Measure([&] {
      std::vector<Point> out;
      source.GetPoints(out, 0, 0, 0);
      return out.size();
    });
    const double ratio = f.seconds / level4.seconds;
    met = met && ratio <= kGoal;
    std::printf("  comparison budget %6d: %8.2f ms, %8zu points, %.2f passes, %.2fx level 4\n",
                reduced ? 8192 : 100000, f.seconds * 1000.0, f.points,
                static_cast<double>(f.bytes) / regionBytes, ratio);
  }
  std::printf("goal: within %.1fx of level 4, one pass over the records: %s\n", kGoal,
              met ? "met" : "not met");
  return 0;
}
