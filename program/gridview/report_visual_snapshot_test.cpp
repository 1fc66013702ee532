// The visual report's snapshot of a grid over the grid fixture: the grid's columns as it shows
// them, and rows that later folds of the grid leave as they were.
#include "program/gridview/report_visual_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace gridview {
namespace {

namespace ui = platform::uitest;

TEST(VisualSnapshot, TakesTheGridsColumnsAndFoldsAsTheyStand)
{
  ui::EnsureApplication();
  SharedGridState() = GridSharedState{};
  testsupport::TempDir dir{"visual_snapshot"};
  testsupport::GridFixtureFacts facts;
  ASSERT_TRUE(testsupport::WriteGridFixture(dir.Path() + "grid.qdr", &facts));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(dir.Path() + "grid.qdr")));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  ViewLayout layout;
  for (uint32_t id : {0x0E400001u, 0x0E400000u, 0x0E400003u, 0x0E400007u, 0x0E400008u}) {
    ColumnSetting s;
    s.dwVarID = id;
    s.bShow = 1;
    layout.stepColumns.push_back(s);
  }
  GridDocument doc;
  doc.cache = &cache;
  doc.statistics = &stats;
  doc.layout = &layout;
  CGridView grid(doc);
  ui::ShowWidget(grid, 900, 500);
  ui::ProcessEvents();
  ASSERT_TRUE(grid.IsBound());

  // The step layer rearranged and one of its columns hidden.
  auto& steps = grid.Model().Layers()[kStepLayer];
  ASSERT_TRUE(SwapShownColumns(steps, 0, 2));
  ASSERT_TRUE(HideColumn(steps, kStepLayer, grid.LayerCatalogue(kStepLayer), 3).has_value());
  const std::unique_ptr<reports::VisualSnapshot> snapshot = MakeVisualSnapshot(grid);
  ASSERT_NE(snapshot, nullptr);
  for (int layer = kCycleLayer; layer <= kRecordLayer; ++layer) {
    const reports::VisualLayerColumns& c = snapshot->columns[static_cast<size_t>(layer)];
    std::vector<uint32_t> shown;
    grid.GetLayerSelection(shown, layer);
    EXPECT_EQ(c.visible, shown) << layer;
    EXPECT_EQ(c.list, grid.LayerCatalogue(layer)) << layer;
    ASSERT_EQ(c.states.size(), c.list.size());
    for (size_t k = 0; k < c.list.size(); ++k)
      EXPECT_EQ(c.states[k] != 0, std::count(shown.begin(), shown.end(), c.list[k]) == 1)
          << layer << " " << k;
  }
  EXPECT_EQ(snapshot->columns[kStepLayer].states[3], 0);

  // Open cycles over folded steps: a row per cycle and per step, however the grid folds later.
  const uint64_t rows = facts.cycles * (1 + facts.stepRecords[0].size());
  EXPECT_EQ(snapshot->walk.RowCount(), rows);
  grid.DataAccess()->SetLevelFolded(2, 0);
  const std::vector<uint32_t> stepColumns = snapshot->columns[kStepLayer].visible;
  steps.keys.clear();
  EXPECT_EQ(snapshot->walk.RowCount(), rows);
  EXPECT_EQ(snapshot->columns[kStepLayer].visible, stepColumns);
  EXPECT_GT(MakeVisualSnapshot(grid)->walk.RowCount(), rows);
  SharedGridState() = GridSharedState{};
}

}  // namespace
}  // namespace gridview
