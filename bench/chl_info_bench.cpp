// Unpacking a list of 4,000 channel-information records (the database library's answer for a
// large installation) beside a plain memcpy of the same bytes.
// Two record shapes: flags 0x21 (range table and transfer block: the channel-state readers) and
// 0x3D (also barcodes, steps and test information: the readers of whole channels).
// Figures: bytes per second and records per second of each. KETRIN_BENCH_QUICK=1 shortens the
// measuring time only; the list keeps its 4,000 records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/chl_info.h"

namespace {

constexpr uint32_t kRecords = 4000;

std::vector<uint8_t> PackedList(uint8_t flags)
{
  std::vector<VYK90::ChlInfoS> list(kRecords);
  for (uint32_t i = 0; i < kRecords; ++i) {
    VYK90::ChlInfoS& c = list[i];
    c.DevType = 0x81;
    c.MidDevID = static_cast<uint16_t>(i / 1000);
    c.MidNuid = 0x40000000 + i / 1000;
    c.UnitNuid = 0x50000000 + i / 8;
    c.chl_type = 1;
    c.UnitID = static_cast<uint8_t>(i / 8 % 250 + 1);
    c.PhyChlID = static_cast<uint8_t>(i % 8 + 1);
    c.chl_workstatus = 1;
    c.chl_range.unit_range_mask = 0x1FFF;
    for (uint32_t k = 0; k < VYK90::ChlRangeInfoS::kValueCount; ++k)
      c.chl_range.SetValue(k, static_cast<float>(k + 1));
    c.chl_barcode.Items.resize(1);
    c.step_info.varIds = {{0x01700023, {}}, {0x01700024, {}}, {0x02400001, {}}};
    c.test_info.test_id = i;
    c.test_id_dftrans = i;
    c.test_datasn_dftrans = 1000 + i;
    c.flags = flags;
  }
  std::vector<uint8_t> buf(static_cast<size_t>(kRecords) * 2048 + 2);
  std::string msg;
  const uint32_t n = VYK90::ChlInfoS::PackList(list, buf.data(), buf.size(), msg);
  buf.resize(n);
  return buf;
}

void BM_UnpackChlInfoList(benchmark::State& state)
{
  const std::vector<uint8_t> bytes = PackedList(static_cast<uint8_t>(state.range(0)));
  if (bytes.empty()) {
    state.SkipWithError("packing failed");
    return;
  }
  std::vector<VYK90::ChlInfoS> list;
  std::string msg;
  for (auto _ : state) {
    const uint32_t n = VYK90::UnpackChlInfoList(list, bytes.data(), bytes.size(), msg);
    benchmark::DoNotOptimize(n);
    if (n != bytes.size())
      state.SkipWithError("unpacking failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  state.counters["bytes_per_record"] = static_cast<double>(bytes.size()) / kRecords;
}

void BM_MemcpySameBytes(benchmark::State& state)
{
  const std::vector<uint8_t> bytes = PackedList(static_cast<uint8_t>(state.range(0)));
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}

void Shapes(benchmark::internal::Benchmark* b)
{
  b->Arg(0x21)->Arg(0x3D)->Unit(benchmark::kMicrosecond);
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  if (quick && *quick == '1')
    b->MinTime(0.02);
}

}  // namespace

BENCHMARK(BM_UnpackChlInfoList)->Apply(Shapes);
BENCHMARK(BM_MemcpySameBytes)->Apply(Shapes);
BENCHMARK_MAIN();
