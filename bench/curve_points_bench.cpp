// Reading one curve's points: a voltage-over-time curve at levels 0, 1 and 4 over a whole test,
// beside a plain traversal of the same records through a RecordCursor (one read per record) and
// a traversal through blocks of records (one read per 4,096 records).
// Input: generated version-9022 files of 1,000,000 and 10,000,000 records (20,000 and 200,000
// with KETRIN_BENCH_QUICK=1) in steps of 1,000 records with a step-end record per step, written
// to /tmp and removed at the end.
// Figures: per file, the index build, each level's time and point count, the traversals' times,
// and the ratios of each level to the cursor traversal (goals: level 0 in milliseconds, level 4
// within 2x of the traversal).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_test_file.h"
#include "common/records/data_record.h"
#include "platform/base/codepage.h"
#include "program/curves/graph_data_source.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "tests/support/procedural_test_file.h"

namespace {

constexpr uint64_t kRecordsPerStep = 1000;
constexpr uint64_t kBlockRecords = 4096;
constexpr size_t kVoltageOffset = 24;  // the voltage float in the fixed part

float VoltageOf(const uint8_t* record)
{
  float v;
  std::memcpy(&v, record + kVoltageOffset, sizeof v);
  return v;
}

// Seconds of a traversal of every record through one cursor; the voltage sum keeps it honest.
double CursorTraversal(const std::shared_ptr<const RecordFile>& file, double& sum)
{
  RecordCursor cursor(file);
  const double start = benchsupport::Now();
  for (uint64_t i = 0; i < cursor.RecordCount(); ++i) {
    if (const uint8_t* r = cursor.At(i))
      sum += VoltageOf(r);
  }
  return benchsupport::Now() - start;
}

double BlockTraversal(const std::shared_ptr<const RecordFile>& file, double& sum)
{
  const uint32_t length = file->RecordLength();
  std::vector<uint8_t> block(kBlockRecords * length);
  const double start = benchsupport::Now();
  for (uint64_t first = 0; first < file->RecordCount(); first += kBlockRecords) {
    const uint64_t got = file->ReadRecords(first, kBlockRecords, block.data());
    for (uint64_t k = 0; k < got; ++k)
      sum += VoltageOf(block.data() + k * length);
  }
  return benchsupport::Now() - start;
}

bool RunFile(uint64_t records)
{
  benchsupport::SteppedTestFile input("curve_points_bench_" + std::to_string(records), records,
                                      kRecordsPerStep);
  if (!input.opened)
    return false;
  CDataCache& cache = input.cache;
  CDataStatistics& statistics = input.statistics;
  std::printf("%llu records, %llu steps: index %.3f s\n", static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(input.file.Shape().steps), input.indexSeconds);

  double sum = 0;
  const double cursorSeconds = CursorTraversal(cache.GetRecordFile(), sum);
  const double blockSeconds = BlockTraversal(cache.GetRecordFile(), sum);
  std::printf("  cursor traversal %.3f s, block traversal %.3f s (voltage sum %.0f)\n",
              cursorSeconds, blockSeconds, sum);

  CGraphDataSource source(kCurveTestTime, kCurveVoltage, &cache, &statistics,
                          CDataSource::kNoAuxChannel);
  for (int level : {0, 1, 4}) {
    std::vector<CGraphDataSource::Point> points;
    const double start = benchsupport::Now();
    source.GetPoints(points, 0, 0, level);
    const double seconds = benchsupport::Now() - start;
    std::printf("  level %d: %9.3f ms, %8zu points, %.2fx the cursor traversal, %.2fx the block "
                "traversal\n",
                level, seconds * 1000.0, points.size(), seconds / cursorSeconds,
                seconds / blockSeconds);
  }
  return true;
}

}  // namespace

int main()
{
  const bool quick = benchsupport::Quick();
  for (uint64_t records : {quick ? 20000ull : 1000000ull, quick ? 200000ull : 10000000ull}) {
    if (!RunFile(records)) {
      std::fprintf(stderr, "the input file of %llu records could not be made or opened\n",
                   static_cast<unsigned long long>(records));
      return 1;
    }
  }
  std::printf("goals: level 0 in milliseconds; level 4 within 2x of the cursor traversal\n");
  return 0;
}
