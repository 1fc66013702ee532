// The DCIR analysis over long tests:
//   A: pulse detection over one pulse step of 1,000,000 records (levels of 50 records through
//      0, -5,000, 0, +5,000 mA) beside a plain cursor traversal of the same records that sums
//      their currents; goal: detection within 1.5x of the traversal.
//   B: step DCIR (the selection entries of every adjacent step pair with the last record of each
//      side, then the rows read back from them) over tests of 250, 500 and 1,000 step pairs of 20
//      records; goal: linear in pairs, i.e. the same time a pair at every size.
// KETRIN_BENCH_QUICK=1: 20,000 records and 25, 50 and 100 pairs. The files are written to /tmp
// and removed at the end; each figure is the best of three runs (A: of fifteen, the traversal and
// the detection taking turns; each run takes about 10 ms, so that a few runs can all be hit by
// another process) with the page cache warm. The machine may be shared: compare the ratios, not
// the absolute times.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/stepped_test_file.h"
#include "platform/base/codepage.h"
#include "program/data/data_cache.h"
#include "program/data/data_record.h"
#include "program/data/data_statistics.h"
#include "program/dcir/dcir_rows.h"
#include "program/dcir/pulse_detection.h"
#include "tests/support/pulse_test_writer.h"

namespace {

using benchsupport::Now;
using benchsupport::Quick;

constexpr int kRuns = 3;
constexpr int kPulseRuns = 15;
constexpr uint64_t kRecordsPerLevel = 50;
constexpr uint64_t kRecordsPerStep = 20;
volatile double g_sink = 0;

double CursorPass(CDataCache& cache, const StepStatRecord& step)
{
  CDataCacheCursor cursor{&cache};
  double sum = 0;
  uint64_t index = 0;
  for (bool ok = cursor.Seek(step.startPos); ok && index < step.endPos; ok = cursor.MoveNext())
    if (const CDataRecord* record = cursor.Read(index))
      sum += record->GetCurrent();
  return sum;
}

void PulseDetection()
{
  const uint64_t records = Quick() ? 20000 : 1000000;
  const std::string path = "/tmp/ketrin_dcir_bench_" + std::to_string(getpid()) + ".qdr";
  testsupport::PulseShape shape;
  shape.recordsPerLevel = kRecordsPerLevel;
  shape.levels = records / kRecordsPerLevel;
  if (!testsupport::WritePulseFile(path, shape)) {
    std::printf("pulse file could not be written\n");
    return;
  }
  CDataCache cache;
  const bool opened = cache.Open(platform::Utf8ToWide(path));
  CDataStatistics statistics(&cache);  // takes the file's value scale: made after the open
  if (!opened || statistics.Create() != 1 || statistics.Index()->Steps().empty()) {
    std::printf("pulse file could not be opened\n");
    unlink(path.c_str());
    return;
  }
  const StepStatRecord& step = statistics.Index()->Steps()[0];
  dcir::DcrPulseStep pulse;
  pulse.FirstRecord = static_cast<int32_t>(step.startPos);
  pulse.LastRecord = static_cast<int32_t>(step.endPos);
  dcir::DcirRecordReader reader(&cache, statistics.GetValueScale());
  const double threshold = dcir::PulseThreshold(testsupport::kPulseMaxCurrentRange, true, 0.002);
  double cursorBest = 1e30;
  double detectBest = 1e30;
  for (int run = 0; run < kPulseRuns; ++run) {
    double start = Now();
    g_sink = g_sink + CursorPass(cache, step);
    cursorBest = std::min(cursorBest, Now() - start);
    start = Now();
    dcir::DetectPulses(reader, pulse, threshold, true);
    detectBest = std::min(detectBest, Now() - start);
  }
  std::printf("A pulse step of %llu records: cursor pass %.1f ms, detection %.1f ms (%zu sections),"
              " ratio %.2f (goal <= 1.5)\n",
              static_cast<unsigned long long>(step.RecordCount()), cursorBest * 1e3, detectBest * 1e3,
              pulse.Sections.size(), detectBest / cursorBest);
  unlink(path.c_str());
}

double StepPairsSeconds(benchsupport::SteppedTestFile& file, size_t& pairs)
{
  const StepIndex& index = *file.statistics.Index();
  const dcir::GridCycles grid{&index, 0, static_cast<int32_t>(index.Cycles().size()) - 1};
  dcir::StepPairChoices choices;
  choices.first = {dcir::DcrRecordKind::Last, 0};
  choices.second = {dcir::DcrRecordKind::Last, 0};
  dcir::DcirRecordReader reader(&file.cache, file.statistics.GetValueScale());
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const double start = Now();
    const auto selection = dcir::StepPairSelection(reader, grid, choices);
    const auto rows = selection ? dcir::RowsFromSelection(reader, grid, *selection)
                                : std::vector<dcir::DcirRow>{};
    best = std::min(best, Now() - start);
    pairs = rows.size() / 2;
  }
  return best;
}

void StepDcir()
{
  const uint64_t scale = Quick() ? 10 : 1;
  for (uint64_t wanted : {250u, 500u, 1000u}) {
    const uint64_t steps = wanted / scale + 1;
    benchsupport::SteppedTestFile file("dcir_steps_" + std::to_string(steps),
                                       steps * kRecordsPerStep, kRecordsPerStep);
    if (!file.opened) {
      std::printf("stepped file of %llu steps could not be opened\n",
                  static_cast<unsigned long long>(steps));
      continue;
    }
    size_t pairs = 0;
    const double seconds = StepPairsSeconds(file, pairs);
    std::printf("B %zu step pairs: %.2f ms, %.2f us a pair\n", pairs, seconds * 1e3,
                pairs ? seconds * 1e6 / static_cast<double>(pairs) : 0.0);
  }
}

}  // namespace

int main()
{
  PulseDetection();
  StepDcir();
  return 0;
}
