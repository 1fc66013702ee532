// Traversal of a test-data file through the data cache's cursor beside a raw sequential read of
// the same file. The file holds 10,000,000 records of 44 bytes (100,000 with KETRIN_BENCH_QUICK=1)
// and is written once before the benchmarks, so both read it from the page cache.
// Figures: records per second and bytes per second of each, and at the end the cursor's rate as
// a share of the raw rate (the goal is at least one half).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "tests/support/qdr_file_writer.h"

namespace {

constexpr uint32_t kRecordLength = 44;

uint64_t RecordCount()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return (quick && *quick == '1') ? 100000 : 10000000;
}

// The benchmark file, written on first use and removed at exit.
struct BenchFile {
  std::string path = "/tmp/ketrin_qdr_cursor_bench_" + std::to_string(getpid()) + ".qdr";
  uint64_t records = RecordCount();
  bool ok = false;

  BenchFile()
  {
    testsupport::Qdr9022FileDesc fileDesc;
    fileDesc.head.HeadScale = testsupport::kUnitHeadScale;
    fileDesc.varIds = {0x01700028, 0x01700026};
    fileDesc.recordCount = records;
    fileDesc.makeRecord = [](uint64_t i, uint8_t* rec) {
      testsupport::Qdr9022Fixed f;
      f.seq = static_cast<uint32_t>(i + 1);
      f.stepNo = static_cast<uint8_t>(1 + (i / 1000) % 5);
      testsupport::PutCellValues(f, static_cast<double>(i % 1000 + 1),
                                 3.0 + static_cast<double>(i % 1200) * 0.001);
      testsupport::PutQdr9022Fixed(rec, f);
      const float temp = 25.0f + static_cast<float>(i % 10);
      std::memcpy(rec + 36, &temp, 4);
    };
    // Sections are written before the record region so the raw read covers the region alone.
    fileDesc.regionOffset = 1;
    ok = testsupport::WriteQdr9022File(path, fileDesc);
  }
  ~BenchFile() { unlink(path.c_str()); }
};

BenchFile& File()
{
  static BenchFile file;
  return file;
}

// Sum of the voltages of every record, read from the file 4 MB at a time.
double RawPass(const BenchFile& f, uint64_t& records)
{
  const int fd = open(f.path.c_str(), O_RDONLY);
  if (fd < 0)
    return 0;
  const uint64_t size = static_cast<uint64_t>(lseek(fd, 0, SEEK_END));
  const uint64_t regionBytes = f.records * kRecordLength;
  uint64_t at = size - regionBytes;
  std::vector<uint8_t> buf(95325 * kRecordLength);  // about 4 MB of whole records
  double sum = 0;
  records = 0;
  while (at < size) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
    if (n <= 0)
      break;
    for (uint64_t i = 0; i + kRecordLength <= static_cast<uint64_t>(n); i += kRecordLength) {
      float v;
      std::memcpy(&v, buf.data() + i + 24, 4);
      sum += v;
      ++records;
    }
    at += static_cast<uint64_t>(n);
  }
  close(fd);
  return sum;
}

// Sum of the voltages of every record through a cache and its cursor.
double CursorPass(const BenchFile& f, uint64_t& records)
{
  CDataCache cache;
  records = 0;
  if (!cache.Open(platform::Utf8ToWide(f.path)))
    return 0;
  CDataCacheCursor cursor{&cache};
  double sum = 0;
  for (bool ok = cursor.Seek(0); ok; ok = cursor.MoveNext()) {
    uint64_t index = 0;
    sum += cursor.Read(index)->GetVoltage();
    ++records;
  }
  return sum;
}

template <double (*Pass)(const BenchFile&, uint64_t&)>
void BM_Pass(benchmark::State& state)
{
  const BenchFile& f = File();
  if (!f.ok) {
    state.SkipWithError("cannot write the benchmark file");
    return;
  }
  uint64_t records = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(Pass(f, records));
  if (records != f.records)
    state.SkipWithError("not every record was read");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records * kRecordLength));
}

// Records per second of the better of three passes.
double Rate(double (*pass)(const BenchFile&, uint64_t&))
{
  double best = 0;
  for (int k = 0; k < 3; ++k) {
    uint64_t records = 0;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pass(File(), records));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s > 0 && records / s > best)
      best = records / s;
  }
  return best;
}

}  // namespace

BENCHMARK(BM_Pass<RawPass>)->Name("BM_RawSequentialRead")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<CursorPass>)->Name("BM_CursorTraversal")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!File().ok)
    return 1;
  const double raw = Rate(&RawPass);
  const double cursor = Rate(&CursorPass);
  std::printf("records: %llu of %u bytes\n", static_cast<unsigned long long>(File().records),
              kRecordLength);
  std::printf("raw sequential read: %.1f M records/s (%.0f MB/s)\n", raw / 1e6,
              raw * kRecordLength / 1e6);
  std::printf("cursor traversal:    %.1f M records/s (%.0f MB/s)\n", cursor / 1e6,
              cursor * kRecordLength / 1e6);
  std::printf("cursor / raw: %.2f (goal at least 0.50)\n", raw > 0 ? cursor / raw : 0.0);
  return 0;
}
