// Building the step and cycle index of a test-data file, beside one raw sequential pass over the
// same record bytes.
// Input: a generated version-9022 file of 10 million records in 100,000 steps (200,000 records
// in 2,000 steps with KETRIN_BENCH_QUICK=1), records of 56 bytes (temperature, AC and DC
// resistance, real-time clock), one with open-circuit and step-end sections (the fast build) and
// one without (the scanning build), written to /tmp and removed at the end.
// Figures: items_per_second = records per second of each pass; after the runs one line per build
// gives its time and its ratio to the raw pass (goal: within 2x), beside a pass through the data
// cache's cursor for scale.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "tests/support/procedural_test_file.h"

namespace {

using benchsupport::Quick;

uint64_t RecordCount()
{
  return Quick() ? 200000 : 10000000;
}
uint64_t StepCount()
{
  return Quick() ? 2000 : 100000;
}

struct Files {
  testsupport::ProceduralFile fast{"statistics_bench_fast", {RecordCount(), StepCount(), true}};
  testsupport::ProceduralFile scan{"statistics_bench_scan", {RecordCount(), StepCount(), false}};
  uint32_t length = testsupport::ProceduralRecordLength();
};

const Files& TheFiles()
{
  static Files files;
  return files;
}

// One sequential pass over the record region: every record's sequence number and voltage.
uint64_t RawPass(const std::string& path, uint32_t length, double& sum)
{
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return 0;
  const size_t chunk = size_t{length} * 65536;
  std::vector<uint8_t> buf(chunk);
  uint64_t records = 0;
  uint64_t offset = 1024;
  const uint64_t total = RecordCount();
  while (records < total) {
    const uint64_t want = std::min<uint64_t>(65536, total - records) * length;
    const ssize_t got = pread(fd, buf.data(), want, static_cast<off_t>(offset));
    if (got <= 0)
      break;
    const uint64_t n = static_cast<uint64_t>(got) / length;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* r = buf.data() + i * length;
      float v;
      uint32_t seq;
      std::memcpy(&v, r + 24, 4);
      std::memcpy(&seq, r + 8, 4);
      sum += v + seq * 1e-9;
    }
    records += n;
    offset += n * length;
  }
  close(fd);
  return records;
}

// One pass over every record through the data cache's cursor, as the views read them.
uint64_t CursorPass(const std::string& path, double& sum)
{
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return 0;
  CDataCacheCursor cursor{&cache};
  uint64_t n = 0;
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t at = 0;
    sum += cursor.Read(at)->GetVoltage();
    ++n;
  }
  return n;
}

size_t BuildIndex(const std::string& path)
{
  CDataCache cache;
  if (!cache.Open(platform::Utf8ToWide(path)))
    return 0;
  CDataStatistics stats(&cache);
  stats.SetSettings(StatisticsSettings{});
  if (!stats.Create())
    return 0;
  return stats.Steps().size();
}

void BM_RawPass(benchmark::State& state)
{
  const Files& f = TheFiles();
  for (auto _ : state) {
    double sum = 0;
    benchmark::DoNotOptimize(RawPass(f.scan.Path(), f.length, sum));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RecordCount()));
}

void BM_FastBuild(benchmark::State& state)
{
  const Files& f = TheFiles();
  size_t steps = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(steps = BuildIndex(f.fast.Path()));
  state.counters["steps"] = static_cast<double>(steps);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RecordCount()));
}

void BM_ScanningBuild(benchmark::State& state)
{
  const Files& f = TheFiles();
  size_t steps = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(steps = BuildIndex(f.scan.Path()));
  state.counters["steps"] = static_cast<double>(steps);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RecordCount()));
}

BENCHMARK(BM_RawPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanningBuild)->Unit(benchmark::kMillisecond);

long g_lastFaults = 0;  // minor page faults of the last timed call

template <class F>
double Seconds(F&& f)
{
  rusage before{};
  rusage after{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  getrusage(RUSAGE_SELF, &after);
  g_lastFaults = after.ru_minflt - before.ru_minflt;
  return s;
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const Files& f = TheFiles();
  double sum = 0;
  RawPass(f.scan.Path(), f.length, sum);  // warm the page cache
  const double raw = Seconds([&] { RawPass(f.scan.Path(), f.length, sum); });
  const double cursor = Seconds([&] { CursorPass(f.scan.Path(), sum); });
  size_t fastSteps = 0;
  size_t scanSteps = 0;
  const double fast = Seconds([&] { fastSteps = BuildIndex(f.fast.Path()); });
  const long fastFaults = g_lastFaults;
  const double scan = Seconds([&] { scanSteps = BuildIndex(f.scan.Path()); });
  const long scanFaults = g_lastFaults;
  std::printf("records %llu, steps %llu\n", static_cast<unsigned long long>(RecordCount()),
              static_cast<unsigned long long>(StepCount()));
  std::printf("raw pass        %8.3f s\n", raw);
  std::printf("cursor pass     %8.3f s  ratio to raw %.2f\n", cursor, cursor / raw);
  std::printf("fast build      %8.3f s  (%zu steps)  ratio to raw %.2f  minor faults %ld\n", fast,
              fastSteps, fast / raw, fastFaults);
  std::printf("scanning build  %8.3f s  (%zu steps)  ratio to raw %.2f  minor faults %ld\n", scan,
              scanSteps, scan / raw, scanFaults);
  benchmark::Shutdown();
  return 0;
}
