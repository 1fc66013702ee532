// The record grid over the grid fixture, off screen: binding and headers, drawing of the layers'
// colours, selection frames and log lights, the column menus and the layout write-back, the
// context menu in both languages, and screenshots.
#include "program/gridview/grid_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "toolkit/wnd/grid_tip_wnd.h"
#include "program/grid/grid_menu_texts.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_view_hooks.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"

namespace gridview {
namespace {

namespace ui = platform::uitest;
using NS_ZEQ_LIST::kRowHeight;
using platform::Rect;

constexpr int kWidth = 900;
constexpr int kHeight = 500;

// The default shown columns of the three layers (what an empty profile lists).
ViewLayout DefaultLayout()
{
  ViewLayout layout;
  auto add = [](std::vector<ColumnSetting>& list, std::vector<uint32_t> ids) {
    for (uint32_t id : ids) {
      ColumnSetting s;
      s.dwVarID = id;
      s.bShow = 1;
      // The capacity columns are shown in mAh (unit choice 0).
      const bool capacity = id == 0x0D400004 || id == 0x0D400005 || id == 0x0E400008;
      s.btUnit = capacity ? 0 : 0xFF;
      s.btSign = -1;
      s.dwWidth = 100;
      list.push_back(s);
    }
  };
  add(layout.cycleColumns, {0x0D400003, 0x0D400004, 0x0D400005, 0x0D400000});
  add(layout.stepColumns, {0x0E400001, 0x0E400000, 0x0E400003, 0x0E400007, 0x0E400008});
  add(layout.recordColumns, {0x0140000A, 0x01400006, 0x01400007, 0x01500012});
  return layout;
}

class GridViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    SharedGridState() = GridSharedState{};
    ASSERT_TRUE(testsupport::WriteGridFixture(m_dir.Path() + "grid.qdr"));
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(m_cache.Open(std::wstring(path.begin(), path.end())));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_layout = DefaultLayout();
  }
  void TearDown() override { SharedGridState() = GridSharedState{}; }

  std::unique_ptr<CGridView> MakeGrid()
  {
    GridDocument doc;
    doc.cache = &m_cache;
    doc.statistics = m_stats.get();
    doc.layout = &m_layout;
    auto grid = std::make_unique<CGridView>(doc);
    ui::ShowWidget(*grid, kWidth, kHeight);
    ui::ProcessEvents();
    return grid;
  }

  // A pixel in the middle of a page row, right of the fold button, between cells' texts.
  static platform::Point RowPixel(const CGridView& grid, int pageRow)
  {
    return {grid.Areas().rows.left + 30, grid.Areas().rows.top + pageRow * kRowHeight + 3};
  }
  // The first page row of a layer; -1 when none is on the page.
  static int FirstRowOfLayer(CGridView& grid, int layer)
  {
    for (int i = 0; i < grid.Model().DescribedRows(); ++i)
      if (grid.Model().Rows()[static_cast<size_t>(i)].layer == layer)
        return i;
    return -1;
  }
  testsupport::TempDir m_dir{"grid_view"};
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  ViewLayout m_layout;
};

// The first update makes the hidden tip and asks to be scrolled to the record the layout
// remembers, by its time; without a locate position nothing is asked.
TEST_F(GridViewTest, OpensAtTheRememberedRecordThroughTheLocateMessage)
{
  auto grid = MakeGrid();
  ASSERT_NE(grid->Tip(), nullptr);
  EXPECT_FALSE(grid->Tip()->isVisible());
  std::vector<uint64_t> asked;
  grid->OnMessage(Id(GridMessage::kLocateRecord), [&](platform::WParam w, platform::LParam l) {
    asked.push_back(static_cast<uint64_t>(w) | (static_cast<uint64_t>(l) << 32));
    return platform::LResult{0};
  });
  grid->LocateStoredPosition();
  EXPECT_TRUE(asked.empty()) << "no locate position";
  m_layout.LocateSN = 5;
  grid->LocateStoredPosition();
  RecordCursor cursor(m_cache.GetRecordFile());
  const uint8_t* bytes = cursor.At(5);
  ASSERT_NE(bytes, nullptr);
  VYK90::DfFixed9022 fixed;
  std::memcpy(&fixed, bytes, sizeof fixed);
  const uint64_t seconds = fixed.Words[0], nanoseconds = fixed.Words[1];
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], seconds * 1000000u + nanoseconds / 1000u);
  m_layout.LocateSN = 1 << 30;  // past the file
  grid->LocateStoredPosition();
  EXPECT_EQ(asked.size(), 1u);
  m_layout.LocateSN = 0;
}

TEST_F(GridViewTest, BindsTheFixtureWithItsLayoutAndPublishesTheAuxiliaryCounts)
{
  auto grid = MakeGrid();
  ASSERT_TRUE(grid->IsBound());
  ASSERT_GT(grid->Model().DescribedRows(), 2);
  EXPECT_EQ(grid->Model().Rows()[0].layer, 0) << "open cycles over folded steps";
  EXPECT_EQ(grid->Model().Rows()[1].layer, 1);
  EXPECT_EQ(grid->Model().Rows()[1].state, 1);
  std::vector<uint32_t> ids;
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400004, 0x0D400005, 0x0D400000}));
  grid->GetLayerSelection(ids, 2);
  EXPECT_EQ(ids.front(), 0x0140000Au);
  EXPECT_EQ(grid->Model().Layers()[3].keys, grid->Model().Layers()[2].keys);
  EXPECT_EQ(SharedGridState().auxCount, m_stats->GetAuxChannelCount());
  EXPECT_EQ(SharedGridState().auxCount2, 2 * m_stats->GetAuxChannelCount());
  // The grid's metrics: a mark column of 20, headers indented 30 a layer, no side strips.
  EXPECT_EQ(grid->Areas().leftStrip.Width(), 20);
  EXPECT_EQ(grid->Areas().rightStrip.Width(), 0);
  EXPECT_EQ(grid->Areas().bottomStrip.Height(), 0);
  EXPECT_EQ(grid->GetHeader(1)->GetItemWidth(0), 30);
  EXPECT_EQ(grid->GetHeader(2)->GetItemWidth(0), 60);
  // Only the rows on the page have texts, one per catalogue column of their layer.
  for (const FoldRowInfo& row : grid->Model().Rows())
    EXPECT_EQ(row.texts.size(), grid->Model().DefaultLists().at(row.layer).size());

  // Headers carry the titles with their units.
  const auto& titles = grid->Model().Layers()[0].titles;
  EXPECT_NE(titles.at(0x0D400004).find(L"(mAh)"), std::wstring::npos) << "capacity";
  const auto& stepTitles = grid->Model().Layers()[1].titles;
  EXPECT_NE(stepTitles.at(0x0E400008).find(L"(mAh)"), std::wstring::npos);
  bool volts = false;
  for (const auto& [id, title] : grid->Model().Layers()[2].titles)
    volts = volts || title.find(L"(V)") != std::wstring::npos;
  EXPECT_TRUE(volts);
}

TEST_F(GridViewTest, ColoursFramesAndLightsInBothLanguages)
{
  for (int language : {0, 1}) {
    SharedGridState().language = language;
    auto grid = MakeGrid();
    ASSERT_TRUE(grid->IsBound());
    const int step = FirstRowOfLayer(*grid, 1);
    ASSERT_GE(step, 1);
    grid->SelectRow(grid->Model().FirstVisibleRow() + 0, false);
    QImage shot = ui::Grab(*grid);
    const auto cycle = RowPixel(*grid, 0);
    EXPECT_EQ(ui::PixelAt(shot, cycle.x, cycle.y), RGB(133, 187, 242));
    const Rect strip = grid->Areas().leftStrip;
    EXPECT_EQ(ui::PixelAt(shot, strip.left, grid->Areas().rows.top + 5), RGB(210, 210, 210));
    const Rect frame0 = NS_ZEQ_LIST::SelectionFrame(grid->Areas(), 0);
    EXPECT_EQ(ui::PixelAt(shot, frame0.left + 40, frame0.top), RGB(255, 0, 0));
    const auto white = RowPixel(*grid, step);
    EXPECT_EQ(ui::PixelAt(shot, white.x, white.y), RGB(255, 255, 255));

    grid->SelectRow(grid->Model().FirstVisibleRow() + step, false);
    shot = ui::Grab(*grid);
    const Rect frame = NS_ZEQ_LIST::SelectionFrame(grid->Areas(), step);
    EXPECT_EQ(ui::PixelAt(shot, frame.left + 40, frame.top), RGB(237, 223, 56));

    // A row with an event shows its light; with that level's switch off it shows none.
    int lit = -1;
    for (int i = 0; i < grid->Model().DescribedRows() && lit < 0; ++i)
      if (grid->GetRowLogLevel(i) > 0)
        lit = i;
    ASSERT_GE(lit, 0) << "the fixture's events light a row";
    const Rect box = grid->GetMarkRect(lit);
    const int level = grid->GetRowLogLevel(lit);
    EXPECT_GT(ui::CountColor(shot, box, RGB(210, 210, 210)), 0);
    EXPECT_LT(ui::CountColor(shot, box, RGB(210, 210, 210)), box.Width() * box.Height() / 2);
    ui::SaveScreenshot(shot, language == 0 ? "grid_view_chinese" : "grid_view_english");
    grid->SetLogLightSwitches(level != 1, level != 2, level != 3);
    shot = ui::Grab(*grid);
    EXPECT_EQ(ui::CountColor(shot, box, RGB(210, 210, 210)), box.Width() * box.Height());

    // The context menu in the display language.
    grid->BuildContextMenus();
    platform::PopupMenu* menu = grid->ContextMenu();
    bool copy = false, info = false;
    for (int i = 0; i < menu->GetItemCount(); ++i) {
      copy = copy || menu->GetItemText(i) == GridMenuText(Id(GridCommand::kCopy), language);
      info = info || menu->GetItemText(i) == GridMenuText(Id(GridCommand::kChannelInfo), language);
    }
    EXPECT_TRUE(copy && info);
  }
}

TEST_F(GridViewTest, ShowModeDrawsOnlyItsLayerAndKeepsThePlaces)
{
  SharedGridState().showMode = 1;
  auto grid = MakeGrid();
  ASSERT_TRUE(grid->IsBound());
  EXPECT_EQ(grid->GetShownLayer(), 1) << "the step header stands above the rows";
  ASSERT_EQ(grid->Model().Rows()[0].layer, 0);
  const QImage shot = ui::Grab(*grid);
  const auto cycle = RowPixel(*grid, 0);
  EXPECT_NE(ui::PixelAt(shot, cycle.x, cycle.y), RGB(133, 187, 242)) << "cycle rows stay empty";
  const int step = FirstRowOfLayer(*grid, 1);
  ASSERT_EQ(step, 1) << "the cycle keeps its place";
  ui::SaveScreenshot(shot, "grid_view_step_mode");
}

TEST_F(GridViewTest, ColumnMenusHideShowAndWriteTheLayout)
{
  auto grid = MakeGrid();
  ASSERT_TRUE(grid->IsBound());
  const std::vector<int>& counts = grid->Model().ColumnCounts();
  platform::PopupMenu* menu = grid->GetColumnMenu(0);
  ASSERT_NE(menu, nullptr);
  // The key column's item is grey and changes nothing.
  const unsigned key = ColumnCommandId(0, 0, counts);
  EXPECT_FALSE(menu->IsEnabled(key));
  grid->OnCommand(key);
  std::vector<uint32_t> ids;
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids.front(), 0x0D400003u);
  for (int layer : {1, 2})
    EXPECT_FALSE(
        grid->GetColumnMenu(layer)->IsEnabled(ColumnCommandId(layer, layer == 1 ? 1 : 0, counts)));

  // Hiding capacity (position 4) and showing column 6 at the right end.
  grid->OnCommand(ColumnCommandId(0, 4, counts));
  grid->OnCommand(ColumnCommandId(0, 6, counts));
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400005, 0x0D400000, 0x0D400006}));
  EXPECT_EQ(grid->GetHeader(0)->GetItemCount(), 4);
  EXPECT_FALSE(menu->IsChecked(ColumnCommandId(0, 4, counts)));
  EXPECT_TRUE(menu->IsChecked(ColumnCommandId(0, 6, counts)));
  EXPECT_EQ(m_layout.cycleColumns[1].bShow, 0);  // 0x0D400004
  EXPECT_TRUE(grid->GetLayerColumnStatus(0).IsSet(6));

  // The settings dialog's states by catalogue position.
  NS_ZEQ::CStatusManageMul flags;
  flags.LoadFromText(L"1000001");
  grid->ApplyLayerColumnStatus(0, flags);
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400006}));
  EXPECT_EQ(grid->GetHeader(0)->GetItemCount(), 2);

  // A header click highlights a column; the refresh cycle keeps the layout.
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = grid->GetHeader(0);
  const Rect item = header->GetItemRect(1);
  ui::MouseClick(*header, {(item.left + item.right) / 2, item.top + 5});
  EXPECT_TRUE(grid->Model().Layers()[0].marks.IsSet(6));
  ui::MouseClick(*header, {(item.left + item.right) / 2, item.top + 5});
  EXPECT_FALSE(grid->Model().Layers()[0].marks.IsSet(6));
  grid->OnHeaderItemClick(Id(GridControl::kCycleHeader), 1);
  EXPECT_TRUE(grid->Model().Layers()[0].marks.IsSet(6));
  grid->OnPaneMessage(Id(GridMessage::kDataChanged), 0, 0);
  EXPECT_EQ(grid->GetHeader(0)->GetItemCount(), 2);
  EXPECT_EQ(grid->GetColumnWidth(0, 0), 100);
  EXPECT_EQ(grid->GetColumnWidth(5, 0), 80);
}

TEST_F(GridViewTest, HeaderResizeAndDragThenRebindingShowsTheStoredOrder)
{
  auto grid = MakeGrid();
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = grid->GetHeader(0);
  header->SetItemWidth(0, 150);
  EXPECT_EQ(grid->Widths(0).at(0x0D400003), 150);
  header->SetItemWidth(1, 500);
  EXPECT_EQ(grid->GetColumnWidth(0, 1), 200) << "drawn widths stop at 200";

  const Rect first = header->GetItemRect(1);
  const Rect third = header->GetItemRect(3);
  ui::MousePress(*header, {(first.left + first.right) / 2, 10});
  ui::MouseMove(*header, {(third.left + third.right) / 2, 10}, Qt::LeftButton);
  ui::MouseRelease(*header, {(third.left + third.right) / 2, 10});
  std::vector<uint32_t> ids;
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400005, 0x0D400000, 0x0D400004}));
  for (const ColumnSetting& s : m_layout.cycleColumns)
    EXPECT_EQ(s.bShow, 1);

  grid->SendMessage(Id(GridMessage::kRebind), 0, 0);
  grid->GetLayerSelection(ids, 0);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400004, 0x0D400005, 0x0D400000}));
}

TEST_F(GridViewTest, UnknownCommandsGoOnAndHooksTakeThem)
{
  auto grid = MakeGrid();
  EXPECT_FALSE(grid->OnCommand(Id(GridCommand::kExport)));
  int calls = 0;
  GridCommandHooks()[Id(GridCommand::kExport)] = [&calls](CGridView&) { ++calls; };
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kExport)));
  EXPECT_EQ(calls, 1);
  GridCommandHooks().clear();
}

TEST_F(GridViewTest, PrintsThePageAsTheScreenShowsIt)
{
  auto grid = MakeGrid();
  const std::string pdf = m_dir.Path() + "grid.pdf";
  ASSERT_TRUE(platform::PrintToPdf(grid->MakePrintout(), std::wstring(pdf.begin(), pdf.end()), 96));
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST_F(GridViewTest, ClosingWithQueuedMessagesDropsThem)
{
  auto grid = MakeGrid();
  grid->PostMessage(Id(GridMessage::kRebind), 0, 0);
  grid.reset();
  ui::ProcessEvents(20);  // the queued request finds no grid and is dropped
  SUCCEED();
}

}  // namespace
}  // namespace gridview
