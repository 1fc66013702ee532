// Building the record grid's fold tree in show mode 3 (cycles open, steps and record folds
// folded) and handing it to the fold layer, for a test of many cycles.
// Input: an index made in memory of 100,000 cycles of 10 steps, the steps of 1, 2, 5 and 100
// records in turn, so that half of them split into two record folds (KETRIN_BENCH_QUICK=1:
// 10,000 and 1,000 cycles).
// Figures, one line per size (best of three runs): milliseconds for BuildFoldingTree and for
// GetRootLayer, the time per cycle and the rows shown (goal: linear in the cycles, a few hundred
// milliseconds for 100,000 cycles). Every build writes fresh memory (about 190 MB of nodes for
// 100,000 cycles), so on a machine where first touches of pages are dear most of the build time
// is page faults; run with MALLOC_MMAP_THRESHOLD_=2000000000 MALLOC_TRIM_THRESHOLD_=4000000000
// to see the build without them.
// Then the first unfold to record level of a session over a generated file of 2,000,000 records
// in steps of 2 (1,000,000 steps; 20,000 records with KETRIN_BENCH_QUICK=1): one step opened in
// the middle of the test and its page of 50 rows given their texts, then a second step elsewhere;
// a go-to of the last and of the first record (its path unfolded, its row found), before and
// after the record level is unfolded; the command-line tool's tree of the whole test, a cycle at
// a time, and the whole tree held as Tree() holds it.
// Figures: wall time, processor time and the growth of the resident size of each (goal: what the
// page or the path holds, not what the test holds).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/stepped_file.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/grid/grid_navigation.h"
#include "program/grid/row_reader.h"

namespace {

bool Quick()
{
  const char* q = std::getenv("KETRIN_BENCH_QUICK");
  return q && *q == '1';
}

constexpr uint32_t kStepsPerCycle = 10;
constexpr uint32_t kRecordCounts[4] = {1, 2, 5, 100};

std::unique_ptr<CDataStatistics> MakeStatistics(uint32_t cycles)
{
  StepIndexData data;
  data.steps.reserve(size_t{cycles} * kStepsPerCycle);
  data.cycles.reserve(cycles);
  uint32_t position = 0;  // of the next step's first record
  for (uint32_t c = 0; c < cycles; ++c) {
    CycleStatRecord cycle;
    cycle.index = c;
    cycle.firstStep = static_cast<uint32_t>(data.steps.size());
    for (uint32_t k = 0; k < kStepsPerCycle; ++k) {
      StepStatRecord s;
      s.index = static_cast<uint32_t>(data.steps.size());
      s.startPos = position;
      s.endPos = position + kRecordCounts[s.index % 4] - 1;
      position = s.endPos + 1;
      data.steps.push_back(std::move(s));
    }
    cycle.lastStep = static_cast<uint32_t>(data.steps.size()) - 1;
    cycle.steps = CycleSteps(cycle.firstStep, kStepsPerCycle);
    data.cycles.push_back(std::move(cycle));
  }
  auto stats = std::make_unique<CDataStatistics>(nullptr);
  stats->ShareIndex(std::make_shared<const StepIndex>(std::move(data)));
  return stats;
}

double Ms(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

void Measure(uint32_t cycles)
{
  auto stats = MakeStatistics(cycles);
  GridContext context;
  context.showMode = kShowAllLayers;
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), &context);
  double build = 1e300, bind = 1e300;
  int visible = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    access.BuildFoldingTree();
    const auto t1 = std::chrono::steady_clock::now();
    NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
    access.GetRootLayer(&layer);
    const auto t2 = std::chrono::steady_clock::now();
    build = std::min(build, Ms(t1 - t0));
    bind = std::min(bind, Ms(t2 - t1));
    visible = layer ? layer->GetVisibleRowCount() : 0;
  }
  std::printf(
      "grid tree, mode 3, %u cycles of %u steps: build %.1f ms, bind %.1f ms, "
      "%.3f us a cycle, %d visible rows\n",
      cycles, kStepsPerCycle, build, bind, build * 1000.0 / cycles, visible);
}

// Seconds of processor time of this process.
double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

using benchsupport::ResidentKiB;

// Figures of one piece of work from its construction on: wall time, processor time and the
// growth of the resident size, printed after the work's own description.
struct Costs {
  uint64_t rss = ResidentKiB();
  double cpu = CpuSeconds();
  double wall = benchsupport::Now();
  void Print() const
  {
    std::printf(
        ": wall %.2f ms, processor %.2f ms, resident %+.1f MiB\n",
        (benchsupport::Now() - wall) * 1000.0, (CpuSeconds() - cpu) * 1000.0,
        static_cast<double>(static_cast<long long>(ResidentKiB()) - static_cast<long long>(rss)) /
            1024.0);
  }
};

// Opens the step shown at the cycle's first step row and gives the page from that row its texts,
// as a click on the step's glyph does; prints the costs.
void UnfoldStep(const char* what, CGridDataAccess& access, CGridRowReader& reader, int cycle)
{
  constexpr int kPage = 50;
  const LayoutSettings layout{ViewLayout{}};
  RowOptions options;
  const Costs costs;
  NS_ZEQ_LIST::FoldPath path{cycle, 0};
  const int row = access.PathToRow(path);
  access.SetRowFolded(row, 0);
  std::vector<FoldRowInfo> rows;
  access.GetRowsInfo(row, row + kPage - 1, rows);
  for (FoldRowInfo& r : rows)
    r.texts.assign(RowColumnCount(r.layer == 3 ? 2 : r.layer, nullptr), std::wstring());
  reader.ProcessColumnRequests(row, rows, layout, options);
  std::printf("%s (cycle %d, row %d, %zu rows)", what, cycle, row, rows.size());
  costs.Print();
}

// Goes to the record at the time, as the grid's go-to does: the path unfolded and its row found.
void GoTo(const char* what, CGridDataAccess& access, const GridRowSource& source, uint64_t timeUs)
{
  const Costs costs;
  const gridview::RecordLocation at =
      gridview::LocateRecordByTime(*source.index, timeUs, access.FirstCycle(), access.LastCycle(),
                                   gridview::RecordTimesOf(source.records));
  access.SetFoldedAlongPath(at.unfold, 0);
  const int row = access.PathToRow(at.path);
  std::printf("%s (record %u, row %d)", what, at.position, row);
  costs.Print();
}

void MeasureFirstUnfold()
{
  const uint64_t records = Quick() ? 20000 : 2000000;
  constexpr uint64_t kRecordsPerStep = 2;
  benchsupport::WithSteppedGridFile(
      "grid_tree_bench", {}, records, kRecordsPerStep,
      [records](CDataStatistics& stats, std::shared_ptr<const GridRowSource> source) {
        GridContext context;
        context.showMode = kShowAllLayers;
        CGridDataAccess access(GridFileLayout{}, nullptr, &stats, &context);
        access.BuildFoldingTree();
        NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
        access.GetRootLayer(&layer);
        CGridRowReader reader(source);
        const int cycles = static_cast<int>(stats.Cycles().size());
        std::printf("first unfold, %llu records in %zu steps, %d cycles:\n",
                    static_cast<unsigned long long>(records), stats.Index()->Steps().size(),
                    cycles);
        UnfoldStep("  first step opened", access, reader, cycles / 2);
        UnfoldStep("  second step opened", access, reader, cycles / 4);
        const StepIndex& index = *source->index;
        GoTo("  go to the last record", access, *source, index.Steps().back().startTime + 500000);
        GoTo("  go to the first record", access, *source, index.Steps().front().startTime);
        {
          const Costs costs;
          access.SetLevelFolded(kRecordLayer, 0);
          std::printf("  record level unfolded (%d rows)", access.GetVisibleRowCount());
          costs.Print();
        }
        GoTo("  then go to the last record", access, *source,
             index.Steps().back().startTime + 500000);
        GridContext mode3;
        {
          const Costs costs;
          CGridDataAccess tool(GridFileLayout{}, nullptr, &stats, &mode3);
          tool.BuildFoldingTree();
          int64_t nodes = 0;
          const auto count = [&nodes](auto& self, const FoldNode& node) -> void {
            ++nodes;
            for (int32_t i = 0; node.children && i < node.count; ++i)
              self(self, *node.children[i]);
          };
          const int32_t cycles =
              tool.ForEachCycle([&](const FoldNode& cycle, int32_t) { count(count, cycle); });
          std::printf("  the command-line tool's tree, a cycle at a time (%d cycles, %lld nodes)",
                      cycles, static_cast<long long>(nodes));
          costs.Print();
        }
        {
          const Costs costs;
          CGridDataAccess whole(GridFileLayout{}, nullptr, &stats, &mode3);
          whole.BuildFoldingTree();
          const FoldNode* root = whole.Tree();
          std::printf("  the whole tree held (%d cycles)", root->count);
          costs.Print();
        }
        return 1.0;
      });
}

}  // namespace

int main()
{
  const uint32_t large = Quick() ? 10000 : 100000;
  Measure(large / 10);
  Measure(large);
  MeasureFirstUnfold();
  return 0;
}
