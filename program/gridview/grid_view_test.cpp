// The record grid over the grid fixture, off screen: binding and headers, drawing of the layers'
// colours, selection frames and log lights, the column menus and the layout write-back, the
// context menu in both languages, and screenshots.
#include "program/gridview/grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/modal.h"
#include "platform/qt/splitter.h"
#include "platform/qt/status_progress.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/grid/grid_menu_texts.h"
#include "program/dialogs/step_process.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_dlg_search_line.h"
#include "program/gridview/grid_view_hooks.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/wnd/grid_tip_wnd.h"

namespace gridview {
namespace {

namespace ui = platform::uitest;
using NS_ZEQ_LIST::kRowHeight;
using platform::Rect;

constexpr int kWidth = 900;
constexpr int kHeight = 500;
constexpr int kLongWorkMs = 60000;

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
    ASSERT_TRUE(testsupport::WriteGridFixture(m_dir.Path() + "grid.qdr", &m_facts));
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(m_cache.Open(std::wstring(path.begin(), path.end())));
    m_stats = std::make_unique<CDataStatistics>(&m_cache);
    ASSERT_EQ(m_stats->Create(), 1);
    m_layout = DefaultLayout();
  }
  void TearDown() override { SharedGridState() = GridSharedState{}; }

  // What the grid borrows of the fixture.
  GridDocument Document()
  {
    GridDocument doc;
    doc.cache = &m_cache;
    doc.statistics = m_stats.get();
    doc.layout = &m_layout;
    return doc;
  }
  // A grid that also borrows the fixture's channel information, so that it has its
  // step-process window.
  std::unique_ptr<CGridView> MakeGridWithStepProcess()
  {
    m_info = std::make_unique<CDataChlInfo>(&m_cache);
    m_info->Initialize();
    GridDocument doc = Document();
    doc.channelInfo = m_info.get();
    auto grid = std::make_unique<CGridView>(doc);
    ui::ShowWidget(*grid, kWidth, kHeight);
    ui::ProcessEvents();
    return grid;
  }
  std::unique_ptr<CGridView> MakeGrid()
  {
    auto grid = std::make_unique<CGridView>(Document());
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
  // A right click on a page row as the window system gives it (press, release, then the
  // context-menu event); `pick` sees the menu as it opens and returns the command to run (0 none).
  static void RightClickRow(CGridView& grid, int pageRow,
                            const std::function<unsigned(const platform::PopupMenu&)>& pick)
  {
    const platform::Point at = RowPixel(grid, pageRow);
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& request) {
          if (request.kind != platform::ModalKind::kMenu)
            return platform::ModalAnswer{};
          return platform::ModalAnswer{static_cast<int>(pick(*request.menu)), {}};
        });
    ui::MouseClick(grid, at, Qt::RightButton);
    const QPoint point(at.x, at.y);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, grid.mapToGlobal(point));
    QApplication::sendEvent(&grid, &event);
    platform::SetModalResponder(previous);
    ui::ProcessEvents();
  }
  testsupport::TempDir m_dir{"grid_view"};
  CDataCache m_cache;
  std::unique_ptr<CDataStatistics> m_stats;
  std::unique_ptr<CDataChlInfo> m_info;
  testsupport::GridFixtureFacts m_facts;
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

// A row's tip stands where the context menu opens: the menu sends it away, and one still due
// does not come up over the menu.
TEST_F(GridViewTest, TheContextMenuSendsTheRowTipAway)
{
  auto grid = MakeGrid();
  grid->activateWindow();
  const platform::Point row = RowPixel(*grid, 1);
  // The tip looks where the pointer is.
  QCursor::setPos(grid->mapToGlobal(QPoint(row.x, row.y)));
  for (int move = 0; move < 2; ++move) {
    ui::MouseMove(*grid, {row.x + move, row.y});
    ui::ProcessEvents(20);
  }
  ASSERT_TRUE(ui::WaitUntil([&] { return grid->Tip()->isVisible(); })) << "the row's tip";
  bool tipOverMenu = true;
  int menus = 0;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        if (request.kind == platform::ModalKind::kMenu) {
          ++menus;
          tipOverMenu = grid->Tip()->isVisible();
          ui::ProcessEvents(1200);  // past the delay of a tip still due
          tipOverMenu = tipOverMenu || grid->Tip()->isVisible();
        }
        return platform::ModalAnswer{};
      });
  const QPoint at(row.x, row.y);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
  QApplication::sendEvent(grid.get(), &event);
  platform::SetModalResponder(previous);
  EXPECT_EQ(menus, 1);
  EXPECT_FALSE(tipOverMenu);
}

// Items the grid's state disables say why in their tips, in the grid's language; an enabled one
// has no such tip.
TEST_F(GridViewTest, DisabledContextItemsSayWhy)
{
  auto grid = MakeGrid();
  const unsigned items[] = {Id(GridCommand::kFoldUp), Id(GridCommand::kMarkDcir),
                            Id(GridCommand::kCopy)};
  for (const int language : {0, 1}) {
    SharedGridState().language = language;
    std::map<unsigned, std::wstring> tips;
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& request) {
          if (request.kind == platform::ModalKind::kMenu)
            for (unsigned id : items)
              if (!request.menu->IsEnabled(id))
                tips[id] = request.menu->GetItemTip(id);
          return platform::ModalAnswer{};
        });
    // Over the empty area below the rows: no row clicked or selected, no column marked.
    const QPoint below(30, grid->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, grid->mapToGlobal(below));
    QApplication::sendEvent(grid.get(), &event);
    platform::SetModalResponder(previous);
    ASSERT_EQ(tips.size(), std::size(items)) << "all three disabled";
    for (const auto& [id, tip] : tips) {
      EXPECT_FALSE(tip.empty()) << id;
      const bool chinese =
          std::any_of(tip.begin(), tip.end(), [](wchar_t c) { return c >= 0x4E00; });
      EXPECT_EQ(chinese, language == 0) << id;
    }
  }
  GridMenuState enabled;
  enabled.foldUp = enabled.markDcir = enabled.copy = true;
  for (unsigned id : items)
    EXPECT_TRUE(DisabledItemTip(id, enabled, 0).empty()) << id;
}

// "工步过程" shows the step of the row last clicked. A cycle row names none: over it the item is
// greyed and says why, in the grid's language; over a step row it shows the window on that step.
TEST_F(GridViewTest, StepProcessIsGreyedOverACycleRowAndShowsTheStepOfAStepRow)
{
  auto grid = MakeGridWithStepProcess();
  ASSERT_NE(grid->StepProcess(), nullptr);
  ASSERT_EQ(grid->Model().Rows()[0].layer, kCycleLayer);
  const unsigned item = Id(GridCommand::kStepProcess);
  for (const int language : {0, 1}) {
    SharedGridState().language = language;
    bool enabled = true;
    std::wstring tip;
    RightClickRow(*grid, 0, [&](const platform::PopupMenu& menu) {
      enabled = menu.IsEnabled(item);
      tip = menu.GetItemTip(item);
      return item;  // picked all the same: a greyed item does nothing
    });
    EXPECT_FALSE(enabled) << language;
    EXPECT_FALSE(tip.empty()) << language;
    const bool chinese = std::any_of(tip.begin(), tip.end(), [](wchar_t c) { return c >= 0x4E00; });
    EXPECT_EQ(chinese, language == 0);
    EXPECT_FALSE(grid->StepProcess()->isVisible());
  }
  SharedGridState().language = 0;

  const int stepRow = FirstRowOfLayer(*grid, kStepLayer);
  ASSERT_EQ(stepRow, 1) << "the first cycle's first step";
  bool enabled = false;
  RightClickRow(*grid, stepRow, [&](const platform::PopupMenu& menu) {
    enabled = menu.IsEnabled(item);
    return item;
  });
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(grid->StepProcess()->isVisible());
  const auto firstCycle = static_cast<size_t>(grid->DataAccess()->FirstCycle());
  EXPECT_EQ(grid->StepProcess()->GetCurrentStep(),
            static_cast<int>(m_stats->Cycles()[firstCycle].firstStep));
  grid->StepProcess()->hide();
}

// The shown step-process window follows the clicks in the grid: it highlights the step of the
// row last clicked, and no step once a cycle row is clicked. Read from what the screen shows.
TEST_F(GridViewTest, TheShownStepProcessWindowHighlightsTheStepLastClicked)
{
  auto grid = MakeGridWithStepProcess();
  CStepProcess* window = grid->StepProcess();
  ASSERT_NE(window, nullptr);
  RightClickRow(*grid, 1, [](const platform::PopupMenu&) { return Id(GridCommand::kStepProcess); });
  ASSERT_TRUE(window->isVisible());
  // Yellow text in the band of step number n (the window shows step 1 at the top).
  const auto yellowOfStep = [window](int n) {
    ui::ProcessEvents(50);
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const int top = (n - 1) * CStepProcess::kRowHeight;
    return ui::CountColor(shown, Rect{0, top, shown.width(), top + CStepProcess::kRowHeight},
                          RGB(255, 255, 0));
  };
  const auto stepNoOfRow = [&](int pageRow) {
    ui::MouseClick(*grid, RowPixel(*grid, pageRow));
    const int step = window->GetCurrentStep();
    return step < 0 ? -1 : static_cast<int>(m_stats->Steps()[static_cast<size_t>(step)].stepNo);
  };
  ASSERT_GT(yellowOfStep(1), 0) << "the first step's row";
  ASSERT_EQ(grid->Model().Rows()[2].layer, kStepLayer);
  const int second = stepNoOfRow(2);
  ASSERT_EQ(second, 2);
  EXPECT_GT(yellowOfStep(2), 0);
  EXPECT_EQ(yellowOfStep(1), 0) << "the first step no longer highlighted";
  ASSERT_EQ(stepNoOfRow(0), -1) << "a cycle row";
  EXPECT_EQ(yellowOfStep(2), 0);
  window->hide();
}

// "向上折叠" folds the parent of the row the menu was opened on, also when two selected rows keep
// the right click from making that row the current one.
TEST_F(GridViewTest, FoldUpFoldsTheParentOfTheRightClickedRow)
{
  auto grid = MakeGrid();
  grid->OnCommand(Id(GridCommand::kUnfoldStep));
  NS_ZEQ_LIST::IFoldingLayer* layer = grid->Model().Layer();
  ASSERT_NE(layer, nullptr);
  const int first = grid->Model().FirstVisibleRow();
  // Two record rows of two steps.
  int a = -1, b = -1;
  NS_ZEQ_LIST::FoldPath pathA, pathB;
  for (int i = 0; i < grid->Model().DescribedRows() && b < 0; ++i) {
    if (grid->Model().Rows()[static_cast<size_t>(i)].layer != kRecordLayer)
      continue;
    NS_ZEQ_LIST::FoldPath path;
    layer->RowToPath(first + i, path);
    if (path.size() != 3)
      continue;
    if (a < 0) {
      a = i;
      pathA = path;
    } else if (path[1] != pathA[1] || path[0] != pathA[0]) {
      b = i;
      pathB = path;
    }
  }
  ASSERT_GE(b, 0) << "record rows of two steps on the page";
  grid->SelectRow(first + a, false);  // the current row
  grid->SelectRow(first + b, true);
  bool enabled = false;
  RightClickRow(*grid, b, [&](const platform::PopupMenu& menu) {
    enabled = menu.IsEnabled(Id(GridCommand::kFoldUp));
    return Id(GridCommand::kFoldUp);
  });
  ASSERT_TRUE(enabled);
  const NS_ZEQ_LIST::FoldPath parentB(pathB.begin(), pathB.end() - 1);
  ASSERT_EQ(grid->Model().SelectedPaths().size(), 1u);
  EXPECT_EQ(grid->Model().SelectedPaths()[0], parentB) << "the right-clicked row's step";
  // Fold states of the two steps' rows: B's folded, A's still open.
  const auto stateOf = [&](const NS_ZEQ_LIST::FoldPath& path) {
    const int page = layer->PathToRow(path) - grid->Model().FirstVisibleRow();
    return page >= 0 && page < grid->Model().DescribedRows()
               ? grid->Model().Rows()[static_cast<size_t>(page)].state
               : -2;
  };
  EXPECT_EQ(stateOf(parentB), 1);
  EXPECT_EQ(stateOf(NS_ZEQ_LIST::FoldPath(pathA.begin(), pathA.end() - 1)), 0);
}

// A menu the keyboard's menu key opens (no right click) offers "向上折叠" for the current row:
// greyed on a cycle row whatever row a right click chose before, and folding a step row's cycle.
TEST_F(GridViewTest, AKeyboardMenuFoldsUpTheCurrentRow)
{
  auto grid = MakeGrid();
  const unsigned foldUp = Id(GridCommand::kFoldUp);
  const auto keyboardMenu = [&](bool pick) {
    bool enabled = false;
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& request) {
          if (request.kind == platform::ModalKind::kMenu)
            enabled = request.menu->IsEnabled(foldUp);
          return platform::ModalAnswer{pick && enabled ? static_cast<int>(foldUp) : 0, {}};
        });
    const QPoint centre = grid->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, grid->mapToGlobal(centre));
    QApplication::sendEvent(grid.get(), &event);
    platform::SetModalResponder(previous);
    ui::ProcessEvents();
    return enabled;
  };
  ASSERT_EQ(grid->Model().Rows()[1].layer, kStepLayer);
  RightClickRow(*grid, 1, [](const platform::PopupMenu&) { return 0u; });  // closed unpicked
  ui::MouseClick(*grid, RowPixel(*grid, 0));  // the cycle row becomes current
  EXPECT_FALSE(keyboardMenu(false)) << "a cycle row has nothing to fold up to";
  ui::MouseClick(*grid, RowPixel(*grid, 1));
  ASSERT_TRUE(keyboardMenu(true));
  ASSERT_EQ(grid->Model().SelectedPaths().size(), 1u);
  EXPECT_EQ(grid->Model().SelectedPaths()[0], NS_ZEQ_LIST::FoldPath{0}) << "the step's cycle";
  EXPECT_EQ(grid->Model().Rows()[0].state, 1) << "folded";
}

// A file cut short inside its records keeps no step section, so the step-process window has no
// program to draw: over a step row "工步过程" is greyed and says why, in the grid's language, and
// choosing it brings up no empty window.
TEST_F(GridViewTest, StepProcessIsGreyedWhenTheFileHoldsNoStepProgram)
{
  const std::string path = m_dir.Path() + "cut.qdr";
  ASSERT_TRUE(testsupport::WriteSampleCellTest(path));
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(path.begin(), path.end())));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  CDataChlInfo info(&cache);
  info.Initialize();
  ASSERT_TRUE(info.StepProgram().steps.empty() && info.m_programs.empty())
      << "the cut took the step section";
  GridDocument doc;
  doc.cache = &cache;
  doc.statistics = &stats;
  doc.layout = &m_layout;
  doc.channelInfo = &info;
  auto grid = std::make_unique<CGridView>(doc);
  ui::ShowWidget(*grid, kWidth, kHeight);
  ui::ProcessEvents();
  ASSERT_NE(grid->StepProcess(), nullptr);
  const int stepRow = FirstRowOfLayer(*grid, kStepLayer);
  ASSERT_GE(stepRow, 0);
  const unsigned item = Id(GridCommand::kStepProcess);
  const struct {
    int language;
    const wchar_t* says;
  } cases[] = {{0, L"没有工步信息"}, {1, L"no step information"}};
  for (const auto& c : cases) {
    SharedGridState().language = c.language;
    bool enabled = true;
    std::wstring tip;
    RightClickRow(*grid, stepRow, [&](const platform::PopupMenu& menu) {
      enabled = menu.IsEnabled(item);
      tip = menu.GetItemTip(item);
      return item;  // picked all the same: a greyed item does nothing
    });
    EXPECT_FALSE(enabled) << c.language;
    EXPECT_NE(tip.find(c.says), std::wstring::npos) << c.language;
    EXPECT_FALSE(grid->StepProcess()->isVisible()) << c.language;
    grid->StepProcess()->hide();
  }
  SharedGridState().language = 0;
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
  EXPECT_EQ(+m_layout.FindCycleColumn(0x0D400004).dwVarID, 0x0D400004u);
  EXPECT_EQ(+m_layout.FindCycleColumn(0x0D400004).bShow, 0);
  // The layout lists the shown columns first, in display order.
  ASSERT_GE(m_layout.cycleColumns.size(), 4u);
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(+m_layout.cycleColumns[i].dwVarID, ids[i]) << i;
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

TEST_F(GridViewTest, HeaderResizeAndDragThenRebindingKeepsTheDraggedOrderAndWidths)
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
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x0D400003, 0x0D400005, 0x0D400000, 0x0D400004}));
  EXPECT_EQ(grid->Widths(0).at(0x0D400003), 150);
  EXPECT_EQ(grid->GetColumnWidth(0, 3), 200);
}

TEST_F(GridViewTest, UnknownCommandsGoOnAndHooksTakeThem)
{
  auto grid = MakeGrid();
  EXPECT_FALSE(grid->OnCommand(Id(GridCommand::kChannelInfo)));
  int calls = 0;
  GridCommandHooks()[Id(GridCommand::kExport)] = [&calls](CGridView&) { ++calls; };
  EXPECT_TRUE(grid->OnCommand(Id(GridCommand::kExport)));
  EXPECT_EQ(calls, 1);
  GridCommandHooks().clear();
}

TEST_F(GridViewTest, PrintsThePageAsTheScreenShowsIt)
{
  auto grid = MakeGrid();
  grid->SetPrintHeading([] { return std::vector<std::wstring>{L"grid-cell.qdr", L"开始时间 x"}; });
  const std::string pdf = m_dir.Path() + "grid.pdf";
  ASSERT_TRUE(platform::PrintToPdf(grid->MakePrintout(), std::wstring(pdf.begin(), pdf.end()), 96));
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
  const std::string text = testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>&1");
  // The heading first, then the shown header's titles above the rows.
  const size_t heading = text.find("grid-cell.qdr");
  ASSERT_NE(heading, std::string::npos) << text;
  EXPECT_LT(heading, text.find("开始时间 x")) << text;
  const NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = nullptr;
  for (int layer = 0; layer < 3 && header == nullptr; ++layer) {
    if (grid->GetHeader(layer) != nullptr && grid->GetHeader(layer)->isVisibleTo(grid.get()))
      header = grid->GetHeader(layer);
  }
  ASSERT_NE(header, nullptr);
  size_t titlesSeen = 0;
  for (int i = 0; i < header->GetItemCount(); ++i) {
    const std::string title = platform::WideToUtf8(header->GetItemText(i));
    if (title.empty() || header->GetItemRect(i).right > grid->width())
      continue;
    const size_t at = text.find(title);
    EXPECT_NE(at, std::string::npos) << title << "\n" << text;
    EXPECT_GT(at, heading) << title;
    ++titlesSeen;
  }
  EXPECT_GE(titlesSeen, 3u);
  // The PDF's text holds the visible rows' cells: the step rows' first cells.
  int checked = 0;
  for (const FoldRowInfo& row : grid->Model().Rows()) {
    if (row.layer != 1 || row.texts.size() < 2 || row.texts[1].empty())
      continue;
    const std::string cell = platform::WideToUtf8(row.texts[1]);
    EXPECT_NE(text.find(cell), std::string::npos) << cell << "\n" << text;
    ++checked;
  }
  EXPECT_GT(checked, 3);
}

// Messages still queued for a grid when it closes are dropped with it: none reaches the freed
// window, and a reference to it refuses further posts. A marker posted after them to a live
// window shows when the queue has passed them.
TEST_F(GridViewTest, ClosingWithQueuedMessagesDropsThem)
{
  constexpr unsigned kMarker = 0x7F01;
  platform::Window marker;
  int markers = 0;
  marker.OnMessage(kMarker, [&](platform::WParam, platform::LParam) {
    ++markers;
    return platform::LResult{0};
  });
  auto passQueue = [&] {
    const int before = markers;
    EXPECT_TRUE(marker.PostMessage(kMarker));
    return ui::WaitUntil([&] { return markers > before; });
  };

  auto grid = MakeGrid();
  int rebinds = 0;
  grid->OnMessage(Id(GridMessage::kRebind), [&](platform::WParam, platform::LParam) {
    ++rebinds;
    return platform::LResult{0};
  });
  // While the grid lives, a posted message reaches it.
  ASSERT_TRUE(grid->PostMessage(Id(GridMessage::kRebind), 0, 0));
  ASSERT_TRUE(passQueue());
  ASSERT_EQ(rebinds, 1);

  const platform::WindowRef ref = grid->Ref();
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(grid->PostMessage(Id(GridMessage::kRebind), 0, 0));
  grid.reset();
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_FALSE(ref.PostMessage(Id(GridMessage::kRebind), 0, 0));
  EXPECT_FALSE(ref.SendMessage(Id(GridMessage::kRebind), 0, 0).has_value());
  ASSERT_TRUE(passQueue());
  EXPECT_EQ(rebinds, 1);
}

// Message boxes and other modal requests, answered with OK and kept for the test to read.
class ModalLog {
public:
  ModalLog()
  {
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& r) {
      requests.push_back(r);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
  }
  ~ModalLog() { platform::SetModalResponder(m_previous); }
  std::vector<platform::ModalRequest> requests;

private:
  platform::ModalResponder m_previous;
};

// A window standing where the curve pane stands, recording what the grid posts to it.
class PaneProbe : public platform::Window {
public:
  PaneProbe()
  {
    for (GridMessage m : {GridMessage::kLocateTime, GridMessage::kCurveLocateCycle})
      OnMessage(Id(m), [this, m](platform::WParam w, platform::LParam l) {
        posted.push_back({Id(m), static_cast<uint64_t>(w) | (static_cast<uint64_t>(l) << 32)});
        return platform::LResult{0};
      });
  }
  std::vector<std::pair<unsigned, uint64_t>> posted;
};

// A grid in a splitter, shown, beside a probe where the curve pane stands.
struct ProbedGrid {
  explicit ProbedGrid(const GridDocument& doc) : grid(new CGridView(doc))
  {
    splitter.AddPane(probe);
    splitter.AddPane(grid);
    ui::ShowWidget(splitter, kWidth + 100, kHeight);
  }
  platform::Splitter splitter{Qt::Horizontal};
  PaneProbe* probe = new PaneProbe;
  CGridView* grid;
};

TEST_F(GridViewTest, LocatingARecordOpensItsStepCentresAndSelectsIt)
{
  ModalLog modal;
  auto grid = MakeGrid();
  const StepStatRecord& first = m_stats->Steps()[0];
  const auto times = RecordTimesOf(m_cache.GetRecordFile());
  const uint64_t time = times(first.startPos + 50).value();
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateRecord), time & 0xFFFFFFFFu, time >> 32), 0);
  ASSERT_TRUE(grid->LocatedPath());
  EXPECT_EQ(*grid->LocatedPath(), (NS_ZEQ_LIST::FoldPath{0, 0, 0, 49}));
  const int row = grid->LocatedRow();
  EXPECT_EQ(grid->Model().SelectedRows(), std::vector<int>{row});
  EXPECT_EQ(grid->GetShownLayer(), 2) << "the record layer's header";
  const int firstShown = grid->Model().FirstVisibleRow();
  EXPECT_NEAR(row - firstShown, (grid->Model().RowsOnPage() - 1) / 2, 1) << "centred";
  EXPECT_TRUE(modal.requests.empty());
  ui::ProcessEvents();
  ui::SaveScreenshot(ui::Grab(*grid), "grid_view_located_record");

  // A record outside the cycle range is refused with the message.
  ASSERT_EQ(grid->SendMessage(Id(GridMessage::kCycleRange), 1, 2), 1);
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateRecord), time & 0xFFFFFFFFu, time >> 32), -1);
  ASSERT_EQ(modal.requests.size(), 1u);
  EXPECT_EQ(modal.requests[0].text, L"定位的记录位置不在当前的循环范围之内");
  // A cycle: its row is located; outside the range nothing, silently.
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateCycle), 2), 0);
  EXPECT_EQ(*grid->LocatedPath(), (NS_ZEQ_LIST::FoldPath{1})) << "counted from the range's first";
  const size_t messages = modal.requests.size();
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateCycle), 7), -1);
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateCycle), 0), -1) << "before the range";
  EXPECT_EQ(modal.requests.size(), messages);
}

// The show modes without record rows locate a record (a search, the curve's double click) at the
// row that holds it, its step or its cycle, and say nothing.
TEST_F(GridViewTest, LocatingARecordWithoutRecordRowsSelectsTheRowHoldingIt)
{
  const StepStatRecord& first = m_stats->Steps()[0];
  const uint64_t time = RecordTimesOf(m_cache.GetRecordFile())(first.startPos + 50).value();
  const struct {
    int showMode;
    NS_ZEQ_LIST::FoldPath row;
  } cases[] = {{1, {0, 0}}, {0, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showMode);
    SharedGridState().showMode = c.showMode;
    ModalLog modal;
    auto grid = MakeGrid();
    EXPECT_EQ(grid->SendMessage(Id(GridMessage::kLocateRecord), time & 0xFFFFFFFFu, time >> 32),
              0);
    EXPECT_TRUE(modal.requests.empty());
    ASSERT_TRUE(grid->LocatedPath());
    EXPECT_EQ(*grid->LocatedPath(), c.row);
    EXPECT_EQ(grid->Model().SelectedPaths(), std::vector<NS_ZEQ_LIST::FoldPath>{c.row});
  }
}

TEST_F(GridViewTest, CycleRangeRebindsOnlyForANewRange)
{
  auto grid = MakeGrid();
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kCycleRange), 5, 2), 1);
  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 0);
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 2);
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kCycleRange), 0, 2), 0) << "the same range";
  EXPECT_EQ(grid->SendMessage(Id(GridMessage::kCycleRange), 1, 99), 1);
  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 1);
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 2) << "a last index past the end";
  EXPECT_EQ(grid->Model().Rows()[0].texts.empty(), false);
}

TEST_F(GridViewTest, FoldTogglesShowModesAndPageDown)
{
  auto grid = MakeGrid();
  const int before = grid->Model().VisibleRowTotal();
  grid->OnCommand(Id(GridCommand::kToggleRecordLevel));
  EXPECT_EQ(grid->Toggles(), (FoldToggles{true, true, true}));
  EXPECT_GT(grid->Model().VisibleRowTotal(), before + 100) << "every record shows";
  grid->OnCommand(Id(GridCommand::kToggleCycleLevel));
  EXPECT_EQ(grid->Model().VisibleRowTotal(), 3) << "only the cycles";
  grid->OnCommand(Id(GridCommand::kToggleRecordLevel));

  // Page Down moves one page, one posted arrow key a row.
  grid->SelectRow(0, false);
  grid->SetFocus();
  ui::KeyClick(*grid, Qt::Key_PageDown);
  ui::ProcessEvents(50);
  const int page = grid->Areas().rows.Height() / kRowHeight;
  EXPECT_EQ(grid->Model().CurrentRow(), page);
  EXPECT_EQ(grid->Model().FirstVisibleRow(), 1);

  // A show mode chosen twice does nothing the second time.
  grid->OnCommand(Id(GridCommand::kShowStepOnly));
  EXPECT_EQ(SharedGridState().showMode, 1);
  EXPECT_EQ(grid->Toggles(), (FoldToggles{true, false, false}));
  grid->OnCommand(Id(GridCommand::kToggleStepLevel));
  const FoldToggles toggles = grid->Toggles();
  grid->OnCommand(Id(GridCommand::kShowStepOnly));
  EXPECT_EQ(grid->Toggles(), toggles);
  grid->SendMessage(Id(GridMessage::kJumpBegin));
  EXPECT_EQ(SharedGridState().showMode, 3);
}

TEST_F(GridViewTest, ClicksInTheMarkColumnShowLogTextOrSelect)
{
  ModalLog modal;
  auto grid = MakeGrid();
  // A record of a step with a device-log entry of its own, located so that its row shows.
  uint32_t target = 0;
  for (const StepStatRecord& step : m_stats->Steps())
    for (const StepLogEvent& event : m_stats->Index()->StepEvents(step.index)) {
      const uint32_t p = event.position;
      if (target == 0 && p > step.startPos && p <= step.endPos)
        target = p;
    }
  ASSERT_GT(target, 0u);
  const uint64_t time = RecordTimesOf(m_cache.GetRecordFile())(target).value();
  ASSERT_EQ(grid->SendMessage(Id(GridMessage::kLocateRecord), time & 0xFFFFFFFFu, time >> 32), 0);
  const int pageRow = grid->LocatedRow() - grid->Model().FirstVisibleRow();
  ASSERT_EQ(
      PlaceOfRow(grid->Model().Rows()[static_cast<size_t>(pageRow)], *m_stats->Index()).position,
      target);
  grid->SelectRow(0, false);
  const int y = grid->Areas().rows.top + pageRow * kRowHeight + kRowHeight / 2;
  ui::MouseClick(*grid, {15, y});
  ASSERT_EQ(modal.requests.size(), 1u);
  EXPECT_NE(modal.requests[0].text.find(L"数据序号: "), std::wstring::npos);
  EXPECT_EQ(grid->Model().SelectedRows(), std::vector<int>{0}) << "the text, not the selection";
  ui::MouseClick(*grid, {5, y});
  EXPECT_EQ(modal.requests.size(), 1u);
  EXPECT_EQ(grid->Model().SelectedRows(), std::vector<int>{grid->LocatedRow()});
}

TEST_F(GridViewTest, CtrlCLeavesTabSeparatedRowsOnTheClipboard)
{
  ModalLog modal;
  auto grid = MakeGrid();
  platform::SetClipboardText(L"");
  ASSERT_EQ(FirstRowOfLayer(*grid, 1), 1);
  ui::MouseClick(*grid, RowPixel(*grid, 1));  // the first step row, its header shown
  ASSERT_EQ(grid->GetShownLayer(), 1);
  grid->SetFocus();
  ui::KeyClick(*grid, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(ui::WaitUntil([&] { return !grid->LongWorkRunning(); }, kLongWorkMs));
  const std::wstring text = platform::GetClipboardText();
  EXPECT_EQ(text, grid->CopyText());
  ASSERT_EQ(std::count(text.begin(), text.end(), L'\n'), 2) << "a title line and the row";
  EXPECT_NE(text.find(L"\t\r\n"), std::wstring::npos);
  const size_t cells = grid->Model().Layers()[1].keys.size();
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), L'\t')), 2 * cells);

  // Marking a step column switches to the column copy: one line per step.
  grid->OnHeaderItemClick(Id(GridControl::kStepHeader), 1);
  grid->OnCommand(Id(GridCommand::kCopy));
  ASSERT_TRUE(ui::WaitUntil([&] { return !grid->LongWorkRunning(); }, kLongWorkMs));
  const std::wstring columns = platform::GetClipboardText();
  EXPECT_EQ(static_cast<size_t>(std::count(columns.begin(), columns.end(), L'\n')),
            1 + m_stats->Steps().size());
}

TEST_F(GridViewTest, CtrlDMarksRecordPairsInTheMarkColumn)
{
  ModalLog modal;
  auto grid = MakeGrid();
  grid->OnCommand(Id(GridCommand::kToggleRecordLevel));
  std::vector<int> records;
  for (int i = 0; i < grid->Model().DescribedRows(); ++i)
    if (grid->Model().Rows()[static_cast<size_t>(i)].layer >= 2)
      records.push_back(i);
  ASSERT_GE(records.size(), 2u);
  const int first = grid->Model().FirstVisibleRow();
  grid->SelectRow(first + records[0], false);
  grid->SelectRow(first + records[1], true);
  grid->SetFocus();
  ui::KeyClick(*grid, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(grid->DcirMarks().size(), 2u);
  const QImage shot = ui::Grab(*grid);
  for (int row : {records[0], records[1]})
    EXPECT_GT(ui::CountColor(shot, grid->GetMarkRect(row), RGB(160, 0, 160)), 0) << row;
  ui::SaveScreenshot(shot, "grid_view_dcir_marks");
  EXPECT_TRUE(modal.requests.empty());

  // A cycle row and one record row: the message, and the marks stay.
  grid->SelectRow(first, false);
  grid->SelectRow(first + records[0], true);
  ui::KeyClick(*grid, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(modal.requests.size(), 1u);
  EXPECT_EQ(modal.requests[0].text, L"选择的记录行数至少有2行");
  EXPECT_EQ(grid->DcirMarks().size(), 2u);
}

TEST_F(GridViewTest, DoubleClicksTellTheCurvePaneAndDcirWaitsForItsDialog)
{
  ModalLog modal;
  ProbedGrid panes(Document());
  PaneProbe* probe = panes.probe;
  CGridView* grid = panes.grid;
  ui::ProcessEvents();
  ASSERT_EQ(grid->CurvePane(), probe);
  const int cycleRow = FirstRowOfLayer(*grid, 0);
  const auto at = RowPixel(*grid, cycleRow);
  ui::MouseDoubleClick(*grid, at);
  ui::ProcessEvents(20);
  ASSERT_FALSE(probe->posted.empty());
  EXPECT_EQ(probe->posted.back(),
            (std::pair<unsigned, uint64_t>{Id(GridMessage::kCurveLocateCycle), 0}));

  // Show end: the record before the last one of the last cycle, to both views.
  probe->posted.clear();
  grid->SendMessage(Id(GridMessage::kJumpEnd));
  ui::ProcessEvents(20);
  const uint32_t end = *ShowEndPosition(*m_stats->Index(), 2);
  ASSERT_EQ(probe->posted.size(), 1u);
  EXPECT_EQ(probe->posted[0].second, *RecordTimesOf(m_cache.GetRecordFile())(end));
  EXPECT_EQ(probe->posted[0].first, Id(GridMessage::kLocateTime));

  grid->SendMessage(Id(GridMessage::kDcir));
  ASSERT_FALSE(modal.requests.empty());
  EXPECT_EQ(modal.requests.back().text, NotYetAvailableText(Id(GridCommand::kDcir), 0));
}

TEST_F(GridViewTest, AFilteredCopyRefusesTheSearchBeforeAnyDialog)
{
  const std::string path = m_dir.Path() + "filtered.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixture(path));
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const uint8_t zeros[8] = {};
    ASSERT_EQ(std::fseek(f, static_cast<long>(kFilterMarkOffset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(zeros, 1, sizeof zeros, f), sizeof zeros);
    std::fclose(f);
  }
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(path.begin(), path.end())));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  GridDocument doc;
  doc.cache = &cache;
  doc.statistics = &stats;
  CGridView grid(doc);
  ModalLog modal;
  grid.SendMessage(Id(GridMessage::kSearch));
  ASSERT_EQ(modal.requests.size(), 1u);
  EXPECT_EQ(modal.requests[0].text, L"过滤的文件无法使用定位功能!");
  EXPECT_EQ(modal.requests[0].caption, L"错误!");
}

TEST_F(GridViewTest, SearchDialogEnablesOneConditionAndFindsItsRecord)
{
  for (int language : {0, 1}) {
    GridDlgSearchLine dialog(*m_stats, language);
    dialog.ShowModeless();
    EXPECT_EQ(dialog.StepList()->count(), static_cast<int>(m_stats->Steps().size()));
    EXPECT_EQ(dialog.CycleList()->count(), 3);
    EXPECT_TRUE(dialog.NumberEdit()->isEnabled());
    EXPECT_FALSE(dialog.TimeEdit()->isEnabled());
    dialog.NumberEdit()->setText(QStringLiteral("2"));
    dialog.DispatchCommand(platform::kIdOk);
    ASSERT_TRUE(dialog.Chosen());
    EXPECT_EQ(FindSearchPosition(*m_stats, *dialog.Chosen()), 1u);
    dialog.OnChooseCondition(SearchBy::kCycle);
    EXPECT_FALSE(dialog.NumberEdit()->isEnabled());
    EXPECT_TRUE(dialog.CycleList()->isEnabled());
    dialog.CycleList()->setCurrentIndex(1);
    EXPECT_EQ(dialog.Request().by, SearchBy::kCycle);
    dialog.DispatchCommand(platform::kIdOk);
    EXPECT_EQ(FindSearchPosition(*m_stats, *dialog.Chosen()),
              m_stats->Steps()[m_stats->Cycles()[1].firstStep].startPos);
    EXPECT_EQ(dialog.windowTitle(),
              language == 1 ? QStringLiteral("Search") : QStringLiteral("搜索"));
  }
}

// A long test's search dialog lists every step and cycle without making a text for each: opening
// it asks for a handful of entry texts, and the last entry still reads as its number.
TEST_F(GridViewTest, TheSearchDialogListsEveryStepAndCycleOfALongTestWithoutMakingEachText)
{
  // 20,000 steps of 2 records, five steps a cycle: 4,000 cycles.
  const testsupport::ProceduralFile file("search_lists", {40000, 20000, true});
  ASSERT_TRUE(file.Written());
  CDataCache cache;
  ASSERT_TRUE(cache.Open(std::wstring(file.Path().begin(), file.Path().end())));
  CDataStatistics stats(&cache);
  ASSERT_EQ(stats.Create(), 1);
  ASSERT_EQ(stats.Steps().size(), 20000u);
  ASSERT_EQ(stats.Cycles().size(), 4000u);
  GridDlgSearchLine dialog(stats, 0);
  dialog.ShowModeless();
  for (QComboBox* list : {dialog.StepList(), dialog.CycleList()}) {
    const auto* entries = dynamic_cast<const NumberListModel*>(list->model());
    ASSERT_NE(entries, nullptr);
    EXPECT_LT(entries->TextsMade(), 100u);
  }
  EXPECT_EQ(dialog.StepList()->count(), 20000);
  EXPECT_EQ(dialog.CycleList()->count(), 4000);
  EXPECT_EQ(dialog.CycleList()->currentIndex(), 0);
  EXPECT_EQ(dialog.StepList()->itemText(19999), QStringLiteral("20000"));
  dialog.OnChooseCondition(SearchBy::kCycle);
  dialog.CycleList()->setCurrentIndex(3999);
  EXPECT_EQ(dialog.CycleList()->currentText(), QStringLiteral("4000"));
  dialog.DispatchCommand(platform::kIdOk);
  ASSERT_TRUE(dialog.Chosen());
  EXPECT_EQ(FindSearchPosition(stats, *dialog.Chosen()), 39990u);  // cycle 4000's first record
}

// OK with an empty or unreadable number or time names its cause and keeps the dialog open on
// the edit; it locates nothing (the first record least of all).
TEST_F(GridViewTest, AnEmptyOrUnreadableNumberKeepsTheSearchDialogOpen)
{
  for (int language : {0, 1}) {
    for (SearchBy by : {SearchBy::kRecordNumber, SearchBy::kTestTime}) {
      for (const char* text : {"", "abc", "1.5", "\xEF\xBC\x91"}) {  // the last: a full-width 1
        ModalLog modal;
        GridDlgSearchLine dialog(*m_stats, language);
        dialog.ShowModeless();
        dialog.OnChooseCondition(by);
        QLineEdit* edit = by == SearchBy::kRecordNumber ? dialog.NumberEdit() : dialog.TimeEdit();
        edit->setText(QString::fromUtf8(text));
        dialog.DispatchCommand(platform::kIdOk);
        EXPECT_FALSE(dialog.Chosen()) << text;
        EXPECT_TRUE(dialog.isVisible()) << text;
        ASSERT_EQ(modal.requests.size(), 1u) << text;
        EXPECT_EQ(modal.requests[0].text,
                  language == 1 ? L"Please enter a valid value!" : L"请输入有效的数值!");
        edit->setText(QStringLiteral("3"));
        dialog.DispatchCommand(platform::kIdOk);
        ASSERT_TRUE(dialog.Chosen()) << text;
        EXPECT_EQ(dialog.Chosen()->value, 3);
      }
      // A number past 64 bits lies after the last record, as any number past the test does.
      GridDlgSearchLine dialog(*m_stats, language);
      dialog.ShowModeless();
      dialog.OnChooseCondition(by);
      (by == SearchBy::kRecordNumber ? dialog.NumberEdit() : dialog.TimeEdit())
          ->setText(QStringLiteral("99999999999999999999"));
      dialog.DispatchCommand(platform::kIdOk);
      ASSERT_TRUE(dialog.Chosen());
      EXPECT_EQ(FindSearchPosition(*m_stats, *dialog.Chosen()), m_facts.readableRecords - 1);
    }
  }
}

// The search runs on the grid's worker: OK in the dialog, then the record found is located in
// the grid and its time goes to the curve pane.
TEST_F(GridViewTest, TheSearchFindsItsRecordOnTheWorkerAndLocatesIt)
{
  ModalLog modal;
  ProbedGrid panes(Document());
  PaneProbe* probe = panes.probe;
  CGridView* grid = panes.grid;
  const StepStatRecord& step = m_stats->Steps()[1];
  QTimer::singleShot(0, grid, [&] {
    auto* dialog = dynamic_cast<GridDlgSearchLine*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->OnChooseCondition(SearchBy::kStep);
    dialog->StepList()->setCurrentIndex(1);
    dialog->DispatchCommand(platform::kIdOk);
  });
  grid->SendMessage(Id(GridMessage::kSearch));
  ASSERT_TRUE(ui::WaitUntil([&] { return !grid->LongWorkRunning() && !probe->posted.empty(); },
                            kLongWorkMs));
  const uint64_t time = *RecordTimesOf(m_cache.GetRecordFile())(step.startPos);
  EXPECT_EQ(probe->posted.back(),
            (std::pair<unsigned, uint64_t>{Id(GridMessage::kLocateTime), time}));
  ASSERT_TRUE(grid->LocatedPath());
  EXPECT_EQ(grid->LocatedPath()->size(), 3u) << "the step's first record";
  EXPECT_TRUE(modal.requests.empty());
}

// Holds a long work at its progress reports (CGridView::SetLongWorkGate), so that a test sees it
// run however fast the build is: a report waits until the test allows one more, or opens the
// gate for good. A report on the test's own thread (a work that does not leave the window's
// thread) is never held. It must outlive the work's worker, and be opened before the worker is
// joined.
class WorkGate {
public:
  std::function<void()> Gate()
  {
    return [this] {
      if (std::this_thread::get_id() == m_testThread)
        return;
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_open || m_permits > 0; });
      if (!m_open)
        --m_permits;
    };
  }
  void Allow(int reports)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_permits += reports;
    m_changed.notify_all();
  }
  void Open()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  const std::thread::id m_testThread = std::this_thread::get_id();
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_permits = 0;
  bool m_open = false;
};

// Records paint and posted events while a long work runs.
class EventWitness : public QObject {
public:
  bool painted = false;

protected:
  bool eventFilter(QObject*, QEvent* e) override
  {
    painted = painted || e->type() == QEvent::Paint;
    return false;
  }
};

// The copy of a record column over a file that the test system cuts short while the copy waits
// at its first report: nothing reaches the clipboard (no lines of empty cells for the records
// gone), and the window says the file was cut short, as it does when it finds records gone.
// A procedural test file opened as a test window's document, with the default columns.
struct ProceduralDocument {
  ProceduralDocument(const std::string& name, const testsupport::ProceduralShape& shape)
      : file(name, shape)
  {
    doc.cache = &cache;
    doc.layout = &layout;
  }
  bool Open()
  {
    if (!file.Written() || !cache.Open(platform::Utf8ToWide(file.Path())))
      return false;
    stats = std::make_unique<CDataStatistics>(&cache);
    doc.statistics = stats.get();
    return stats->Create() == 1;
  }
  testsupport::ProceduralFile file;
  CDataCache cache;
  std::unique_ptr<CDataStatistics> stats;
  ViewLayout layout = DefaultLayout();
  GridDocument doc;
};

// Unfolds the records and clicks the first record row, so that the record header is shown;
// false when the grid shows none.
bool ClickFirstRecordRow(CGridView& grid)
{
  grid.OnCommand(Id(GridCommand::kToggleRecordLevel));
  for (int i = 0; i < grid.Model().DescribedRows(); ++i) {
    if (grid.Model().Rows()[static_cast<size_t>(i)].layer == kRecordLayer) {
      ui::MouseClick(grid,
                     {grid.Areas().rows.left + 30, grid.Areas().rows.top + i * kRowHeight + 3});
      return grid.GetShownLayer() == kRecordLayer;
    }
  }
  return false;
}

TEST(GridViewLongWorkTest, ACopyOfAFileCutShortMeanwhileCopiesNothingAndSaysSo)
{
  ui::EnsureApplication();
  SharedGridState() = GridSharedState{};
  ProceduralDocument opened("grid_view_cut_copy", {3 * kCopyProgressRows + 100, 12, true});
  ASSERT_TRUE(opened.Open());
  WorkGate gate;
  const auto openBeforeTheGridGoes = qScopeGuard([&] { gate.Open(); });
  CGridView grid(opened.doc);
  grid.SetLongWorkGate(gate.Gate());
  int told = 0;
  grid.SetOnFileCutShort([&] { ++told; });
  ui::ShowWidget(grid, kWidth, kHeight);
  ASSERT_TRUE(ClickFirstRecordRow(grid));
  grid.OnHeaderItemClick(Id(GridControl::kRecordHeader), 1);
  platform::SetClipboardText(L"kept");

  grid.OnCommand(Id(GridCommand::kCopy));
  ASSERT_TRUE(grid.LongWorkRunning());
  const RecordFile& region = *opened.cache.GetRecordFile();
  std::filesystem::resize_file(opened.file.Path(),
                               region.RegionStart() + 5000 * uint64_t{region.RecordLength()});
  gate.Open();
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        return !grid.LongWorkRunning() && (told > 0 || platform::GetClipboardText() != L"kept");
      },
      kLongWorkMs));
  EXPECT_EQ(platform::GetClipboardText(), L"kept");
  EXPECT_EQ(told, 1);
}

// A copy whose clipboard text would pass the copy's bound leaves the clipboard as it was and says
// why, in the grid's language; the window goes on (before, the text grew until the memory ran
// out and the program ended).
TEST(GridViewLongWorkTest, ACopyTooLargeForTheClipboardCopiesNothingAndSaysSo)
{
  ui::EnsureApplication();
  SharedGridState() = GridSharedState{};
  ProceduralDocument opened("grid_view_large_copy", {3 * kCopyProgressRows + 100, 12, true});
  ASSERT_TRUE(opened.Open());
  CGridView grid(opened.doc);
  ui::ShowWidget(grid, kWidth, kHeight);
  ASSERT_TRUE(ClickFirstRecordRow(grid));
  grid.OnHeaderItemClick(Id(GridControl::kRecordHeader), 1);
  grid.SetCopyLimit(10000);
  std::vector<std::wstring> boxes;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        if (request.kind == platform::ModalKind::kMessageBox)
          boxes.push_back(request.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  const struct {
    int language;
    const wchar_t* says;
  } cases[] = {{0, L"太大"}, {1, L"too large"}};
  for (const auto& c : cases) {
    SharedGridState().language = c.language;
    boxes.clear();
    platform::SetClipboardText(L"kept");
    grid.OnCommand(Id(GridCommand::kCopy));
    ASSERT_TRUE(ui::WaitUntil([&] { return !grid.LongWorkRunning() && !boxes.empty(); },
                              kLongWorkMs))
        << c.language;
    ui::ProcessEvents();
    EXPECT_EQ(platform::GetClipboardText(), L"kept") << c.language;
    ASSERT_EQ(boxes.size(), 1u) << c.language;
    EXPECT_NE(boxes[0].find(c.says), std::wstring::npos) << c.language;
  }
  platform::SetModalResponder(previous);
  SharedGridState() = GridSharedState{};

  // The same copy under the bound reaches the clipboard.
  grid.SetCopyLimit(kMaxCopyBytes);
  grid.OnCommand(Id(GridCommand::kCopy));
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return !grid.LongWorkRunning() && platform::GetClipboardText() != L"kept"; },
      kLongWorkMs));
}

// Ctrl+C over two record columns of a large file: the copy runs on the grid's worker while the
// window paints and answers a posted event and the status bar's bar moves; Esc stops it and
// nothing reaches the clipboard. The copy is held at its progress reports (an optimised build
// copies the file's rows before the bar's first move).
TEST(GridViewLongWorkTest, ACopyOfALargeFileRunsOffTheWindowAndEscStopsIt)
{
  ui::EnsureApplication();
  SharedGridState() = GridSharedState{};
  ProceduralDocument opened("grid_view_long_copy", {600000, 60, true});
  ASSERT_TRUE(opened.Open());
  WorkGate gate;
  QMainWindow window;
  auto* progress = new platform::StatusProgress;
  window.statusBar()->addPermanentWidget(progress);
  auto* grid = new CGridView(opened.doc);
  window.setCentralWidget(grid);
  grid->SetLongWorkGate(gate.Gate());
  const auto openBeforeTheWindowGoes = qScopeGuard([&] { gate.Open(); });
  ui::ShowWidget(window, kWidth, kHeight);
  ASSERT_TRUE(ClickFirstRecordRow(*grid));
  grid->OnHeaderItemClick(Id(GridControl::kRecordHeader), 1);
  grid->OnHeaderItemClick(Id(GridControl::kRecordHeader), 2);
  platform::SetClipboardText(L"");

  EventWitness witness;
  grid->installEventFilter(&witness);
  grid->SetFocus();
  gate.Allow(1);  // the next report waits, recorded: the bar shows it
  ui::KeyClick(*grid, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(grid->LongWorkRunning());
  EXPECT_TRUE(progress->Bar()->isVisible());
  bool answered = false;
  QMetaObject::invokeMethod(grid, [&] { answered = true; }, Qt::QueuedConnection);
  grid->Invalidate();
  int moved = 0;
  ASSERT_TRUE(ui::WaitUntil([&] { return (moved = progress->Bar()->value()) > 0; }, kLongWorkMs));
  gate.Allow(1);
  ASSERT_TRUE(ui::WaitUntil([&] { return progress->Bar()->value() > moved; }, kLongWorkMs));
  EXPECT_TRUE(answered);
  EXPECT_TRUE(witness.painted);
  ASSERT_TRUE(grid->LongWorkRunning()) << "the copy ended before it could be stopped";

  // Asked for again while it runs, the copy and the search say why they do not start, and the
  // copy goes on.
  {
    ModalLog modal;
    ui::KeyClick(*grid, Qt::Key_C, Qt::ControlModifier);
    grid->SendMessage(Id(GridMessage::kSearch));
    ASSERT_EQ(modal.requests.size(), 2u);
    for (const platform::ModalRequest& request : modal.requests)
      EXPECT_NE(request.text.find(L"Esc"), std::wstring::npos) << "how to stop the copy";
    EXPECT_TRUE(grid->LongWorkRunning());
  }

  ui::KeyClick(*grid, Qt::Key_Escape);
  EXPECT_FALSE(grid->LongWorkRunning());
  EXPECT_FALSE(progress->Bar()->isVisible());
  gate.Open();  // the copy goes on to its next report, which sees the stop
  ui::ProcessEvents(4 * platform::BackgroundTask::kProgressIntervalMs);
  EXPECT_TRUE(platform::GetClipboardText().empty());
  grid->removeEventFilter(&witness);
}

}  // namespace
}  // namespace gridview
