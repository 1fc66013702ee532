// The data filter's whole-cycle copy (every cycle wholly kept, so the records go out as raw
// blocks) beside a plain copy of a file of the same size (1 MiB reads and writes). Both end with
// fsync. Figures: bytes per second of each; the filter should come close to the plain copy.
// KETRIN_BENCH_QUICK=1 uses 30,000 records instead of 2,000,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_filter.h"
#include "program/data/data_statistics.h"
#include "tests/support/qdr_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Both benchmarks share one instance. Members are destroyed in reverse order, so the index goes
// before the cache it points to, and the folder goes last, after the cache.
struct Source {
  std::unique_ptr<testsupport::TempDir> folder;  // removed at exit
  std::string dir;
  std::string path;
  uint64_t size = 0;
  std::unique_ptr<CDataCache> cache;
  std::unique_ptr<CDataStatistics> index;
};

// Only the first character of the variable is tested, so "1" and "10" both choose the small file,
// while an unset variable or "true" gives the full size.
uint64_t RecordCount()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return (quick && quick[0] == '1') ? 30000 : 2000000;
}

// A file of charge, rest and discharge steps of 1,000 records each, indexed once.
Source& GetSource()
{
  // The lambda runs once, on the first call, which both benchmarks make before their timing loops.
  // Returning the struct by value leaves the index's pointer good, because the cache itself stays
  // at its heap address.
  static Source s = [] {
    Source src;
    src.folder = std::make_unique<testsupport::TempDir>("filter_bench");
    // The last character of the folder's path is cut, as each name joined later brings its own
    // slash.
    src.dir = src.folder->Path().substr(0, src.folder->Path().size() - 1);
    src.path = src.dir + "/src.qdr";
    testsupport::Qdr9022FileDesc fileDesc;
    fileDesc.head.HeadScale = testsupport::kUnitHeadScale;
    fileDesc.varIds = {0x01700028};
    // These pairs must agree with the step number and type that makeRecord writes into each
    // record.
    fileDesc.steps = {{1, 1}, {2, 4}, {3, 2}};
    fileDesc.recordCount = RecordCount();
    fileDesc.makeRecord = [](uint64_t i, uint8_t* rec) {
      static const uint8_t kTypes[3] = {1, 4, 2};
      testsupport::Qdr9022Fixed f;
      // Record 2,500 falls in step 2, so it gets step number 3 and type 2; record 3,000 starts
      // step 3, which wraps back to step number 1 and type 1.
      const uint64_t step = i / 1000;
      f.stepNo = static_cast<uint8_t>(1 + step % 3);
      f.stepType = kTypes[step % 3];
      f.seq = static_cast<uint32_t>(i + 1);
      f.timeSec = static_cast<uint32_t>(i + 1);
      // Both values climb within a step and start again at the next: record 2,500 gets 501 and
      // 3.5.
      testsupport::PutCellValues(f, static_cast<double>(i % 1000 + 1),
                                 3.0 + static_cast<double>(i % 1000) * 0.001);
      testsupport::PutQdr9022Fixed(rec, f);
    };
    if (!testsupport::WriteQdr9022File(src.path, fileDesc))
      std::abort();
    src.size = std::filesystem::file_size(src.path);
    src.cache = std::make_unique<CDataCache>();
    if (!src.cache->Open(platform::Utf8ToWide(src.path)))
      std::abort();
    // The index is built over the opened cache, and a result of 1 from Create is the only one
    // accepted.
    src.index = std::make_unique<CDataStatistics>(src.cache.get());
    if (src.index->Create() != 1)
      std::abort();
    return src;
  }();
  return s;
}

void BM_FilterWholeCycles(benchmark::State& state)
{
  Source& src = GetSource();
  FilterSettings settings;  // no condition: every cycle is copied whole
  uint64_t bytes = 0;
  for (auto _ : state) {
    // Setting up the filter is kept out of the time, so only Run is measured.
    state.PauseTiming();
    auto filter = std::make_unique<CDataFilter>();
    if (filter->PrepareFile(platform::Utf8ToWide(src.path), platform::Utf8ToWide(src.dir), L"copy",
                            src.index.get()) != EFilterPrepare::kOk)
      std::abort();
    state.ResumeTiming();
    FilterOutcome out = filter->Run(settings);
    state.PauseTiming();
    // The filter is destroyed while the clock stands, and before its output file is removed.
    filter.reset();
    if (out.result != EFilterResult::kFinished)
      std::abort();
    // Each pass overwrites this figure, and the last one is multiplied by the iterations below;
    // that holds because every pass copies the same source with the same settings.
    bytes = 1024 + out.recordBytes + out.tailBytes;
    std::filesystem::remove(src.dir + "/copy.qdr");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(src.size);
}

void BM_PlainFileCopy(benchmark::State& state)
{
  Source& src = GetSource();
  const std::string target = src.dir + "/plain.qdr";
  std::vector<uint8_t> buffer(1048576);
  for (auto _ : state) {
    int in = ::open(src.path.c_str(), O_RDONLY);
    int out = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (in < 0 || out < 0)
      std::abort();
    // A source of 2.5 MiB would typically take reads of 1, 1 and 0.5 MiB, then a read of 0 that
    // ends the loop. A short write aborts the run instead of being continued.
    for (;;) {
      ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0)
        std::abort();
      if (got == 0)
        break;
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got)
        std::abort();
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
    // The sync and both closes are inside the time; only the removal is left out.
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size));
}

// Wall-clock time is used because waiting for the disk takes hardly any processor time, and the
// byte rates would otherwise come out too high.
BENCHMARK(BM_FilterWholeCycles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing, so the exit code stays 0.
  std::filesystem::remove_all(GetSource().dir, ec);
  return 0;
}
