#include "program/reports/report_visual_walk.h"

#include <gtest/gtest.h>

#include <functional>

#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "tests/support/step_index_statistics.h"

namespace {

using namespace reports;

// Statistics of two cycles: steps of 1, 2 and 5 records, then one step of 5; records are
// numbered from 0 across the test (13 in all).
std::unique_ptr<CDataStatistics> TwoCycles()
{
  return testsupport::StatisticsOfSteps({{1, 2, 5}, {5}});
}

// The rows of a walk as "C0 S0 R0 ...": layer letter and cycle, step or record index.
std::string Rows(const VisualWalk& walk, size_t stopAfter = SIZE_MAX)
{
  std::string rows;
  size_t n = 0;
  walk.Walk([&](const VisualRow& row) {
    rows += (rows.empty() ? "" : " ") + std::string(1, "CSR"[row.layer]) + std::to_string(row.index);
    return ++n < stopAfter;
  });
  return rows;
}

TEST(VisualWalk, RowsFollowTheFoldFlagsAndTheProgressTotalCountsThem)
{
  using Fold = std::function<void(NS_ZEQ_LIST::IFoldingLayer&)>;
  const std::string all = "C0 S0 R0 S1 R1 R2 S2 R3 R4 R5 R6 R7 C1 S3 R8 R9 R10 R11 R12";
  const struct {
    const char* name;
    int mode;
    Fold fold;
    std::string rows;
  } cases[] = {
      {"every cycle folded", kShowAllLayers, [](auto& l) { l.SetLevelFolded(0, 1); }, "C0 C1"},
      {"steps folded", kShowAllLayers, [](auto&) {}, "C0 S0 S1 S2 C1 S3"},
      // Steps of 1 and 2 records have no middle node: all their records.
      {"middle records folded", kShowAllLayers, [](auto& l) { l.SetLevelFolded(1, 0); },
       "C0 S0 R0 S1 R1 R2 S2 R3 R7 C1 S3 R8 R12"},
      {"everything open", kShowAllLayers, [](auto& l) { l.SetLevelFolded(2, 0); }, all},
      // The rows of the layers the show mode draws, by the same fold flags.
      {"records only, one middle folded, one step folded", kShowRecords,
       [](auto& l) {
         l.SetRowFolded(l.PathToRow({1, 0}), 1);
         l.SetRowFolded(l.PathToRow({0, 2, 0}), 1);
       },
       "R0 R1 R2 R3 R7"},
      {"cycles only", kShowCycles, [](auto&) {}, "C0 C1"},
      {"steps only", kShowSteps, [](auto&) {}, "S0 S1 S2 S3"},
  };
  auto stats = TwoCycles();
  for (const auto& c : cases) {
    GridContext context;
    context.showMode = c.mode;
    CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), &context);
    ASSERT_EQ(access.BuildFoldingTree(), 1);
    NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
    ASSERT_EQ(access.GetRootLayer(&layer), 1);
    c.fold(*layer);
    const StepIndex& index = *stats->Index();
    VisualWalk walk(stats->Index(), 0, 1, VisualFoldFlags::Take(access, index, 0, 1), 13, c.mode);
    const std::string rows = Rows(walk);
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(walk.RowCount(), static_cast<uint64_t>(std::count(rows.begin(), rows.end(), ' ') + 1))
        << c.name;
    // Folding the grid afterwards changes nothing in the walk.
    layer->SetLevelFolded(0, 1);
    EXPECT_EQ(Rows(walk), c.rows) << c.name;
  }
}

TEST(VisualWalk, ShownRangeRecordsOfTheFileAndStop)
{
  auto stats = TwoCycles();
  GridContext context;
  context.showMode = kShowRecords;
  CGridDataAccess access(GridFileLayout{}, nullptr, stats.get(), &context);
  access.SetCycleRange(1, 1);
  ASSERT_EQ(access.BuildFoldingTree(), 1);
  NS_ZEQ_LIST::IFoldingLayer* layer = nullptr;
  ASSERT_EQ(access.GetRootLayer(&layer), 1);
  // Only the second cycle; its records end with the file after record 9.
  const VisualWalk second(stats->Index(), 1, 1, VisualFoldFlags::Take(access, *stats->Index(), 1, 1),
                          10);
  EXPECT_EQ(Rows(second), "C1 S3 R8 R9");
  EXPECT_EQ(second.RowCount(), 4u);
  EXPECT_EQ(Rows(second, 3), "C1 S3 R8");
  EXPECT_FALSE(second.Walk([](const VisualRow&) { return false; }));
  EXPECT_EQ(VisualWalk().RowCount(), 0u);
}

}  // namespace
