// VarInfo::ReadValue, the hot path that turns a record's variable part into values for the grid,
// curves and reports, against a plain load loop over the same bytes.
// Input: 10 million records x 8 columns (100,000 records with KETRIN_BENCH_QUICK=1); the
// columns are the mix of a typical file: four floats (aux voltage / temperature, current,
// voltage), a double, an unsigned 32-bit word, a signed 16-bit word and a 64-bit integer.
// Figures: items_per_second = values per second, and the time per pass over all records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "records/step_info.h"
#include "records/var_info.h"

namespace {

using VYK90::VarInfo;

constexpr uint32_t kColumnIds[8] = {
    0x01700048,  // float
    0x01700049,  // float
    0x01700023,  // float
    0x01700024,  // float
    0x01800030,  // double
    0x01400006,  // u32
    0x01100031,  // i16
    0x01600032,  // 64-bit integer
};

size_t RecordCount()
{
  const char* quick = std::getenv("KETRIN_BENCH_QUICK");
  return (quick && *quick == '1') ? 100000 : 10000000;
}

struct Fixture {
  std::vector<VarInfo> columns;  // the 8 set VarInfos, in record order
  uint32_t stride = 0;           // bytes of one record's values
  std::vector<uint8_t> bytes;    // the variable parts of all records, one after another
  size_t records = 0;
};

template <class T>
void Store(uint8_t* p, T v)
{
  std::memcpy(p, &v, sizeof v);
}

const Fixture& GetFixture()
{
  static const Fixture f = [] {
    Fixture fx;
    VYK90::NewStepInfo info;
    for (uint32_t id : kColumnIds)
      info.varIds.push_back({id, {}});
    VYK90::VarInfoTable table;
    VYK90::MakeVarInfoFromVarIds(table, info);
    for (const auto& g : table.groups) {
      fx.columns.push_back(g.slots[VYK90::AuxVarGroup::kVoltageSlot]);
      fx.columns.push_back(g.slots[VYK90::AuxVarGroup::kTemperatureSlot]);
    }
    for (const auto& c : table.columns)
      fx.columns.push_back(c.info);
    for (const auto& c : fx.columns)
      fx.stride = std::max(fx.stride, c.offset + c.size);
    fx.records = RecordCount();
    fx.bytes.resize(fx.records * fx.stride);
    // Plausible values of each type (no NaNs or denormals to skew the figures).
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> real(-5.0, 5.0);
    for (size_t r = 0; r < fx.records; ++r) {
      uint8_t* rec = fx.bytes.data() + r * fx.stride;
      for (const VarInfo& c : fx.columns) {
        uint8_t* p = rec + c.offset;
        const double v = real(rng);
        switch (c.code) {
          case 7: Store(p, static_cast<float>(v)); break;
          case 8: Store(p, v); break;
          case 4: Store(p, static_cast<uint32_t>(rng())); break;
          case 1: Store(p, static_cast<int16_t>(v * 1000)); break;
          case 6: Store(p, static_cast<int64_t>(v * 1e12)); break;
          default: break;
        }
      }
    }
    return fx;
  }();
  return f;
}

template <class T>
T Load(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void BM_ReadValue(benchmark::State& state)
{
  const Fixture& f = GetFixture();
  for (auto _ : state) {
    double sum = 0;
    const uint8_t* rec = f.bytes.data();
    for (size_t r = 0; r < f.records; ++r, rec += f.stride) {
      for (const VarInfo& c : f.columns)
        sum += VarInfo::ReadValue(rec, c.offset, c.code);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.records * f.columns.size()));
  state.counters["records"] = static_cast<double>(f.records);
}

// The same values with their types known at compile time.
void BM_PlainLoad(benchmark::State& state)
{
  const Fixture& f = GetFixture();
  uint32_t off[8];
  for (size_t i = 0; i < 8; ++i)
    off[i] = f.columns[i].offset;
  for (auto _ : state) {
    double sum = 0;
    const uint8_t* rec = f.bytes.data();
    for (size_t r = 0; r < f.records; ++r, rec += f.stride) {
      sum += Load<float>(rec + off[0]);
      sum += Load<float>(rec + off[1]);
      sum += Load<float>(rec + off[2]);
      sum += Load<float>(rec + off[3]);
      sum += Load<double>(rec + off[4]);
      sum += Load<uint32_t>(rec + off[5]);
      sum += Load<int16_t>(rec + off[6]);
      sum += static_cast<double>(Load<int64_t>(rec + off[7]));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.records * 8));
  state.counters["records"] = static_cast<double>(f.records);
}

}  // namespace

BENCHMARK(BM_ReadValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
