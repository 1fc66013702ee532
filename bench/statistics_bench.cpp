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

#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "platform/base/codepage.h"
#include "tests/support/qdr_file_writer.h"

namespace {

const std::vector<uint32_t> kVarIds = {0x01700028, 0x01700027, 0x01700026, 0x01500014};
constexpr uint32_t kStepTypes[5] = {1, 3, 4, 2, 4};

bool Quick()
{
  const char* q = std::getenv("KETRIN_BENCH_QUICK");
  return q && *q == '1';
}
uint64_t RecordCount() { return Quick() ? 200000 : 10000000; }
uint64_t StepCount() { return Quick() ? 2000 : 100000; }

struct Files {
  std::string fast;
  std::string scan;
  uint32_t length = 0;
  uint64_t regionStart = 1024;
};

void MakeRecord(uint64_t i, uint8_t* rec)
{
  const uint64_t per = RecordCount() / StepCount();
  const uint64_t step = i / per;
  const uint64_t k = i % per;
  testsupport::Qdr9022Fixed f;
  f.stepNo = static_cast<uint8_t>(step % 5 + 1);
  f.stepType = static_cast<uint8_t>(kStepTypes[step % 5]);
  f.seq = static_cast<uint32_t>(i + 1);
  f.timeSec = static_cast<uint32_t>(1000 + i);
  f.current = f.stepType == 2 ? -1.0f : 1.0f;
  f.voltage = static_cast<float>(3.0 + 0.01 * static_cast<double>(k));
  f.capacity = static_cast<float>(0.001 * static_cast<double>(k + 1));
  f.energy = f.capacity * f.voltage;
  testsupport::PutQdr9022Fixed(rec, f);
  const float temp = 25.0f;
  std::memcpy(rec + 36, &temp, 4);
  const uint64_t clock = 1600000000000000ull + i * 1000000u;
  std::memcpy(rec + 48, &clock, 8);
}

const Files& TheFiles()
{
  static Files files = [] {
    Files f;
    const std::string base = "/tmp/ketrin_statistics_bench_" + std::to_string(getpid());
    f.fast = base + "_fast.qdr";
    f.scan = base + "_scan.qdr";
    f.length = testsupport::Qdr9022RecordLength(kVarIds);
    testsupport::Qdr9022FileSpec fileSpec;
    fileSpec.varIds = kVarIds;
    fileSpec.head.DevEntryCount = 1;
    fileSpec.steps.clear();
    for (uint32_t s = 0; s < 5; ++s) fileSpec.steps.emplace_back(s + 1, kStepTypes[s]);
    fileSpec.recordCount = RecordCount();
    fileSpec.makeRecord = MakeRecord;
    if (!testsupport::WriteQdr9022File(f.scan, fileSpec)) std::fprintf(stderr, "cannot write %s\n", f.scan.c_str());
    const uint64_t per = RecordCount() / StepCount();
    std::vector<uint8_t> rec(f.length);
    for (uint64_t s = 0; s < StepCount(); ++s) {
      MakeRecord(s * per, rec.data());
      const uint32_t openSeq = static_cast<uint32_t>(s == 0 ? 1 : s * per);
      std::memcpy(rec.data() + 8, &openSeq, 4);
      fileSpec.openVolt.insert(fileSpec.openVolt.end(), rec.begin(), rec.end());
      MakeRecord(s * per + per - 1, rec.data());
      fileSpec.stepEnd.insert(fileSpec.stepEnd.end(), rec.begin(), rec.end());
    }
    if (!testsupport::WriteQdr9022File(f.fast, fileSpec)) std::fprintf(stderr, "cannot write %s\n", f.fast.c_str());
    return f;
  }();
  return files;
}

// One sequential pass over the record region: every record's sequence number and voltage.
uint64_t RawPass(const std::string& path, uint32_t length, double& sum)
{
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const size_t chunk = size_t{length} * 65536;
  std::vector<uint8_t> buf(chunk);
  uint64_t records = 0;
  uint64_t offset = 1024;
  const uint64_t total = RecordCount();
  while (records < total) {
    const uint64_t want = std::min<uint64_t>(65536, total - records) * length;
    const ssize_t got = pread(fd, buf.data(), want, static_cast<off_t>(offset));
    if (got <= 0) break;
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
  if (!cache.Open(platform::Utf8ToWide(path))) return 0;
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
  if (!cache.Open(platform::Utf8ToWide(path))) return 0;
  CDataStatistics stats(&cache);
  stats.SetSettings(StatisticsSettings{});
  if (!stats.Create()) return 0;
  return stats.Steps().size();
}

void BM_RawPass(benchmark::State& state)
{
  const Files& f = TheFiles();
  for (auto _ : state) {
    double sum = 0;
    benchmark::DoNotOptimize(RawPass(f.scan, f.length, sum));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RecordCount()));
}

void BM_FastBuild(benchmark::State& state)
{
  const Files& f = TheFiles();
  size_t steps = 0;
  for (auto _ : state) benchmark::DoNotOptimize(steps = BuildIndex(f.fast));
  state.counters["steps"] = static_cast<double>(steps);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * RecordCount()));
}

void BM_ScanningBuild(benchmark::State& state)
{
  const Files& f = TheFiles();
  size_t steps = 0;
  for (auto _ : state) benchmark::DoNotOptimize(steps = BuildIndex(f.scan));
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
  RawPass(f.scan, f.length, sum);  // warm the page cache
  const double raw = Seconds([&] { RawPass(f.scan, f.length, sum); });
  const double cursor = Seconds([&] { CursorPass(f.scan, sum); });
  size_t fastSteps = 0;
  size_t scanSteps = 0;
  const double fast = Seconds([&] { fastSteps = BuildIndex(f.fast); });
  const long fastFaults = g_lastFaults;
  const double scan = Seconds([&] { scanSteps = BuildIndex(f.scan); });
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
  std::remove(f.fast.c_str());
  std::remove(f.scan.c_str());
  return 0;
}
