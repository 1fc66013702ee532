// Text lookups of the language manager: 10 million GetLangStr calls (1 million with
// KETRIN_BENCH_QUICK=1), on one thread and spread over four threads that read at the same time.
// Prints the time per lookup and the lookups per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "language/multi_lang.h"

namespace {

int64_t LookupCount()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return quick != nullptr && std::strcmp(quick, "1") == 0 ? 1'000'000 : 10'000'000;
}

// Walks the ids with a stride so that successive lookups touch different parts of the table.
void BM_GetLangStr(benchmark::State& state)
{
  MultiLang::MultiLangMng& mng = MultiLang::MultiLangMng::Instance();
  int id = static_cast<int>(state.thread_index()) * 977;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = mng.GetLangStr(id);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
    id += 613;
    if (id > MultiLang::kMaxTextId)
      id -= MultiLang::kMaxTextId + 1;
  }
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/lookup"] = benchmark::Counter(
      static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(1, state.iterations())),
      benchmark::Counter::kAvgThreads);
}

}  // namespace

int main(int argc, char** argv)
{
  const int64_t n = LookupCount();
  MultiLang::MultiLangMng::Instance();  // construction is not part of the figure
  benchmark::RegisterBenchmark("GetLangStr", BM_GetLangStr)
      ->Iterations(n)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("GetLangStr/4readers", BM_GetLangStr)
      ->Iterations(n / 4)
      ->Threads(4)
      ->UseRealTime()
      ->Unit(benchmark::kNanosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
