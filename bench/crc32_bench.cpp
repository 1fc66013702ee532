// Crc32 (our table form below kCrc32LibraryFrom bytes, zlib's from there), our table form alone
// and zlib's crc32 on buffers of 64 B to 16 MiB (1 KiB: a step-list block).
// Figures: bytes per second of each. KETRIN_BENCH_QUICK=1 leaves out the 16 MiB buffer.
#include "common/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t n)
{
  std::vector<uint8_t> v(n);
  std::mt19937 rng(7);
  for (auto& b : v)
    b = static_cast<uint8_t>(rng());
  return v;
}

void BM_Crc32(benchmark::State& state)
{
  const auto buf = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32(buf.data(), static_cast<int32_t>(buf.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc32Sliced(benchmark::State& state)
{
  const auto buf = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32Sliced(buf.data(), buf.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state)
{
  const auto buf = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b)
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  b->Arg(64)->Arg(256)->Arg(511)->Arg(512)->Arg(1024)->Arg(4096)->Arg(64 << 10);
  if (!(quick && *quick == '1'))
    b->Arg(16 << 20);
}

}  // namespace

BENCHMARK(BM_Crc32)->Apply(Sizes);
BENCHMARK(BM_Crc32Sliced)->Apply(Sizes);
BENCHMARK(BM_ZlibCrc32)->Apply(Sizes);
BENCHMARK_MAIN();
