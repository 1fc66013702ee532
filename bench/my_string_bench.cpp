// Appending many short texts to the in-house wide string, against std::wstring.
// Figures: time per run and characters per second for 100 MB of text (25 Mi wide characters)
// appended in pieces of 10 characters; KETRIN_BENCH_QUICK=1 appends 1 MB instead.
#include "common/my_string.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

int64_t TotalCharacters()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  const int64_t bytes = quick && *quick == '1' ? (int64_t{1} << 20) : (int64_t{100} << 20);
  return bytes / static_cast<int64_t>(sizeof(wchar_t));
}

constexpr wchar_t kPiece[] = L"0123456789";
constexpr int64_t kPieceLength = 10;

void BM_MyStringAppend(benchmark::State& state)
{
  const int64_t pieces = TotalCharacters() / kPieceLength;
  for (auto _ : state) {
    NS_ZEQ::CMyStringW s;
    for (int64_t i = 0; i < pieces; ++i)
      s.Append(kPiece);
    benchmark::DoNotOptimize(s.GetString());
  }
  state.SetItemsProcessed(state.iterations() * pieces * kPieceLength);
}

void BM_WStringAppend(benchmark::State& state)
{
  const int64_t pieces = TotalCharacters() / kPieceLength;
  for (auto _ : state) {
    std::wstring s;
    for (int64_t i = 0; i < pieces; ++i)
      s.append(kPiece);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * pieces * kPieceLength);
}

void BM_MyStringAppendFormat(benchmark::State& state)
{
  const int64_t pieces = TotalCharacters() / 100;
  for (auto _ : state) {
    NS_ZEQ::CMyStringW s;
    for (int64_t i = 0; i < pieces; ++i)
      s.AppendFormat(L"%d,", static_cast<int>(i));
    benchmark::DoNotOptimize(s.GetString());
  }
  state.SetItemsProcessed(state.iterations() * pieces);
}

}  // namespace

BENCHMARK(BM_MyStringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WStringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyStringAppendFormat)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
