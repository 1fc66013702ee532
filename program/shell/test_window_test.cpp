// The whole test window off screen on the grid fixture: the curve-group tabs and the curves left,
// the record grid right, the cycle-range bar below, in Chinese and in English; the bar choosing
// the cycles both views show; a double-clicked record row centring the curves; a picked point
// selecting the grid's row; and the groups with their last zoom coming back with the file.
// Qt's keyword macros are off (QT_NO_KEYWORDS), so the data headers may come in any order.
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QContextMenuEvent>
#include <QEvent>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>
#include <functional>
#include <set>
#include <memory>

#include "language/multi_lang.h"
#include "platform/qt/list_ctrl.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curveview/graph_panel.h"
#include "program/curves/curve_group_rules.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/scope_view.h"
#include "program/curves/curve_menus.h"
#include "program/data/qdr_file.h"
#include "program/data/data_adapter.h"
#include "program/dialogs/log_mod_dlg.h"
#include "program/grid/grid_settings_rules.h"
#include "program/grid/grid_view_ids.h"
#include "program/gridview/grid_dlg_set_vision.h"
#include "program/gridview/grid_page_test_support.h"
#include "program/gridview/grid_settings_commands.h"
#include "program/gridview/grid_view.h"
#include "program/gridview/grid_view_hooks.h"
#include "program/reportview/dlg_report.h"
#include "program/reportview/dlg_report_custom.h"
#include "toolkit/controls/tab_ctrl_base.h"
#include "program/settings/layout_block.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_app.h"
#include "program/shell/ketrin_doc.h"
#include "program/shell/main_frame.h"
#include "platform/base/codepage.h"
#include "program/shell/test_window_support.h"
#include "program/curveview/ruler_dlg_test_answer.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "program/shell/handover_frame.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/procedural_test_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace test_window_test {

namespace ui = platform::uitest;
namespace fs = std::filesystem;
using curveview::CScopeView;

struct XRange {
  double min = 0;
  double max = 0;
};

class TestWindowTest : public ::testing::Test {
protected:
  // The suite's folder holds the fixture as written; each test starts the application over a
  // folder of its own and opens copies there.
  static void SetUpTestSuite()
  {
    s_dir = std::make_unique<testsupport::TempDir>("test_window");
    ASSERT_TRUE(s_dir->Made());
    ASSERT_TRUE(testsupport::WriteGridFixture(s_dir->Path() + "fixture.qdr", &s_facts));
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  void SetUp() override
  {
    m_dir = testwindow::TestFolder(s_dir->Path());
    ASSERT_TRUE(testwindow::StartAppForTest(m_dir));
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetMessageSink(
        [this](const std::wstring& text, const std::wstring&) { m_messages.push_back(text); });
    ui::ShowWidget(*m_frame, 1200, 800);
  }
  void TearDown() override
  {
    m_frame.reset();
    CKetrinApp::Instance().SetLanguage(0);
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    gridview::SharedGridState().showMode = kShowAllLayers;
  }

  // A copy of the fixture under a name of this test, so that closing writes into the copy.
  std::wstring Copy(const std::string& name)
  {
    const fs::path target = m_dir + name;
    fs::copy_file(s_dir->Path() + "fixture.qdr", target, fs::copy_options::overwrite_existing);
    return target.wstring();
  }
  // Opens the file and waits until its window is made and the curves have loaded.
  CChildFrame* Open(const std::wstring& path) { return testwindow::OpenAndWait(*m_frame, path); }
  static void WaitLoaded(CChildFrame& child) { EXPECT_TRUE(testwindow::WaitLoaded(child)); }
  // Opens the file in a second test window beside `first` and waits until its curves have
  // loaded; null when it did not open or load in time.
  CChildFrame* OpenSecond(const std::wstring& path, const CChildFrame* first)
  {
    if (!CKetrinApp::Instance().OpenDocumentFile(path) ||
        !ui::WaitUntil(
            [&] { return m_frame->ChildFrames().size() == 2 && m_frame->OpeningCount() == 0; },
            testwindow::kOpenTimeoutMs))
      return nullptr;
    CChildFrame* second = m_frame->ChildFrames()[m_frame->ChildFrames()[0] == first ? 1 : 0];
    return testwindow::WaitLoaded(*second) ? second : nullptr;
  }
  void Close()
  {
    m_frame->OnCommand(ID_FILE_CLOSE);
    ASSERT_TRUE(ui::WaitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return CKetrinApp::Instance().m_nChildWndCount == 0;
    }));
  }
  // The main window's export button.
  QAction* ExportAction() const
  {
    for (int b = 0; b < 5; ++b)
      for (QAction* action : m_frame->ToolBar(b)->actions())
        if (action->data().toInt() == ID_EXPORT)
          return action;
    return nullptr;
  }
  static XRange XRangeOf(CGraphWnd& curves)
  {
    const auto* x = curves.Rulers().GetXRuler();
    return x ? XRange{x->GetMin(), x->GetMax()} : XRange{};
  }
  // Zooms the curve window's X axis as the axis range dialog does.
  static void ZoomX(CGraphWnd& curves, double min, double max)
  {
    curves.XRuler().SendMessage(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl::kMsgSetRange,
                                reinterpret_cast<platform::WParam>(&max),
                                reinterpret_cast<platform::LParam>(&min));
    ui::ProcessEvents(50);
  }
  // The test time (hours) of a record of the file.
  static double RecordHours(CChildFrame& child, uint32_t index)
  {
    const std::optional<uint64_t> us = child.GridPane()->RecordTimeUs(index);
    return us ? static_cast<double>(*us) / 3600000000.0 : -1.0;
  }

  static std::unique_ptr<testsupport::TempDir> s_dir;
  static testsupport::GridFixtureFacts s_facts;
  std::string m_dir;  // the test's own folder, ending with '/'
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<std::wstring> m_messages;
};

std::unique_ptr<testsupport::TempDir> TestWindowTest::s_dir;
testsupport::GridFixtureFacts TestWindowTest::s_facts;

TEST_F(TestWindowTest, TheWholeWindowShowsTabsAndCurvesBesideTheGridAndTheBarBelow)
{
  struct Case {
    int language;
    const char* shot;
    std::wstring tab;  // the profile's default group: voltage and current against time
  };
  const Case cases[] = {
      {0, "test_window_zh", L"时间--电压&&电流"},
      {1, "test_window_en", L"Time--Voltage&&Current"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    m_frame->ApplyLanguage(c.language);
    // The curves take their texts in the language manager's language, which the language file
    // sets when it loads; the test has no language file.
    MultiLang::MultiLangMng::Instance().SetCurLangType(c.language);
    CChildFrame* child = Open(Copy(std::string(c.shot) + ".qdr"));
    ASSERT_NE(child, nullptr);
    curveview::CJqGraphView* pane = child->CurvePane();
    ASSERT_NE(child->CurveWindow(), nullptr) << "the grid fixture has a column table";
    EXPECT_TRUE(m_messages.empty());

    // The default group's tab, current, with its two curves built.
    ASSERT_EQ(pane->TabCtrl().GetItemCount(), 1);
    EXPECT_EQ(pane->TabCtrl().GetCurSel(), 0);
    EXPECT_EQ(pane->TabCtrl().GetItemText(0), c.tab);
    EXPECT_EQ(child->CurveWindow()->Curves().GetCurves().size(), 2u);

    // Curves left, grid right, the bar across the whole width below both.
    const auto inFrame = [&](QWidget* w) {
      return QRect(w->mapTo(child, QPoint(0, 0)), w->size());
    };
    const QRect curves = inFrame(pane);
    const QRect grid = inFrame(child->GridPane());
    const QRect bar = inFrame(child->ScopePane());
    EXPECT_LT(curves.right(), grid.left());
    EXPECT_EQ(curves.top(), grid.top());
    EXPECT_GT(bar.top(), std::max(curves.bottom(), grid.bottom()));
    EXPECT_EQ(bar.width(), child->width());

    // The bar: every test cycle on the scale, all of them shown, so the window covers the scale;
    // the end buttons cover both ends of the background.
    CScopeView* scope = child->ScopePane();
    EXPECT_EQ(scope->GetRange().count, static_cast<int>(s_facts.cycles));
    EXPECT_EQ(scope->GetRange().show, static_cast<int>(s_facts.cycles));
    const QImage strip = ui::Grab(*scope);
    EXPECT_EQ(scope->WindowRect().left, scope->BarRect().left);
    EXPECT_EQ(scope->WindowRect().right, scope->BarRect().right);
    EXPECT_EQ(ui::CountColor(strip, scope->BarRect(), CScopeView::kBarColor), 0);
    EXPECT_FALSE(ui::SaveScreenshot(ui::Grab(*m_frame), c.shot).empty());
    Close();
  }
}

TEST_F(TestWindowTest, DraggingTheBarMovesTheCyclesOfTheGridAndTheCurves)
{
  CChildFrame* child = Open(Copy("drag.qdr"));
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(s_facts.cycles, 3u);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  gridview::CGridView* grid = child->GridPane();
  CScopeView* bar = child->ScopePane();

  // The first cycle alone, as the grid's settings dialog sets it through its entry.
  ASSERT_TRUE(gridview::SettingsEntries().setCycleRange);
  gridview::SettingsEntries().setCycleRange(*grid, 1, 1);
  WaitLoaded(*child);
  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 0);
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 0);
  EXPECT_EQ(curves->FirstCycle(), 0u);
  EXPECT_EQ(curves->LastCycle(), 0u);
  const int rowsBefore = grid->Model().VisibleRowTotal();
  const XRange before = XRangeOf(*curves);
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_drag_before");

  // The window covers the first third of the scale; the scale shows beside it.
  const QImage strip = ui::Grab(*bar);
  const platform::Rect window = bar->WindowRect();
  const platform::Rect scale = bar->BarRect();
  EXPECT_NEAR(window.Width(), scale.Width() / 3, 1);
  EXPECT_EQ(ui::PixelAt(strip, window.right + 10, 2), CScopeView::kBarColor);
  EXPECT_EQ(ui::PixelAt(strip, scale.right - 2, 2), CScopeView::kBarColor);
  EXPECT_NE(ui::PixelAt(strip, window.left + 10, 2), CScopeView::kBarColor);

  // Dragged two cycles and a bit to the right: the third cycle.
  ASSERT_GT(window.Width(), 0);
  const platform::Point from{window.left + window.Width() / 2, window.top + window.Height() / 2};
  const platform::Point to{from.x + window.Width() * 2 + 3, from.y};
  ui::MousePress(*bar, from);
  ui::MouseMove(*bar, {from.x + 10, from.y}, Qt::LeftButton);
  ui::MouseMove(*bar, to, Qt::LeftButton);
  ui::MouseRelease(*bar, to);
  WaitLoaded(*child);
  EXPECT_EQ(bar->GetRange().first, 3);
  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 2);
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 2);
  EXPECT_EQ(curves->FirstCycle(), 2u);
  EXPECT_EQ(curves->LastCycle(), 2u);
  // The third cycle's rows (its first step holds 3 records, the first cycle's 100) and times.
  EXPECT_LE(grid->Model().VisibleRowTotal(), rowsBefore);
  EXPECT_EQ(grid->Model().Rows()[0].layer, kCycleLayer);
  const XRange after = XRangeOf(*curves);
  EXPECT_GT(after.min, before.max - 1e-9) << "the third cycle comes after the first";
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_drag_after");

  // The main frame's data buttons (the search button first) are off while points load.
  QAction* search = m_frame->ToolBar(4)->actions().at(0);
  EXPECT_TRUE(search->isEnabled());
  curves->SendMessage(WM_LOAD_POINTS, 0, 0);
  EXPECT_FALSE(search->isEnabled());
  WaitLoaded(*child);
  EXPECT_TRUE(search->isEnabled());

  // Show end goes to the end of the bar's last cycle.
  child->OnRelayToGrid(WM_GRID_JUMP_END, 0, 0);
  ui::ProcessEvents(100);
  EXPECT_GE(grid->LocatedRow(), 0);
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(TestWindowTest, ADoubleClickedRecordRowCentresTheCurves)
{
  CChildFrame* child = Open(Copy("centre.qdr"));
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  gridview::CGridView* grid = child->GridPane();
  // Records only: the first cycle and step open down to their records.
  grid->OnCommand(gridview::Id(gridview::GridCommand::kShowRecordOnly));
  ui::ProcessEvents(50);

  // The curves zoomed to the end of the test, far from the first records.
  const XRange full = XRangeOf(*curves);
  const double width = (full.max - full.min) / 20;
  ZoomX(*curves, full.max - width, full.max);
  const XRange zoomed = XRangeOf(*curves);
  ASSERT_NEAR(zoomed.max - zoomed.min, width, width / 100);

  // The first record row (under its cycle and step rows) is the test's first record; a double
  // click centres the curves on its time and marks its points.
  int recordRow = -1;
  for (int i = 0; i < grid->Model().DescribedRows() && recordRow < 0; ++i)
    recordRow = grid->Model().Rows()[static_cast<size_t>(i)].layer == kRecordLayer ? i : -1;
  ASSERT_GE(recordRow, 0);
  const double hours = RecordHours(*child, 0);
  ASSERT_LT(hours, zoomed.min);
  const platform::Rect rows = grid->Areas().rows;
  ui::MouseDoubleClick(*grid, {rows.left + 40, rows.top + recordRow * NS_ZEQ_LIST::kRowHeight + 3});
  ui::ProcessEvents(100);
  const XRange centred = XRangeOf(*curves);
  EXPECT_NEAR((centred.min + centred.max) / 2, hours, width / 1000);
  EXPECT_NEAR(centred.max - centred.min, width, width / 100) << "the zoom stays";
  const std::vector<GraphMarker> marks = curves->Panel().GetMarkers();
  ASSERT_FALSE(marks.empty());
  EXPECT_NEAR(marks.front().x, hours, 1e-9);
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_centred");
}

TEST_F(TestWindowTest, APickedPointSelectsTheGridRow)
{
  CChildFrame* child = Open(Copy("pick.qdr"));
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  gridview::CGridView* grid = child->GridPane();
  CGraphPanel& panel = curves->Panel();

  // A point picked early in the test, then one late: the grid selects the record row of each.
  int located[2] = {-1, -1};
  const int xs[2] = {panel.width() / 5, panel.width() * 4 / 5};
  for (int i = 0; i < 2; ++i) {
    ui::MouseDoubleClick(panel, {xs[i], panel.height() / 2});
    ui::ProcessEvents(100);
    ASSERT_FALSE(panel.GetMarkers().empty());
    located[i] = grid->LocatedRow();
    ASSERT_GE(located[i], 0);
    EXPECT_EQ(grid->Model().CurrentRow(), located[i]);
    ASSERT_TRUE(grid->LocatedPath().has_value());
    EXPECT_GE(grid->LocatedPath()->size(), 3u) << "a record's row";
  }
  EXPECT_GT(located[1], located[0]);
  EXPECT_TRUE(m_messages.empty());
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_picked");
}

TEST_F(TestWindowTest, AReopenedFileShowsEachStoredGroupWithItsLastZoom)
{
  const std::wstring path = Copy("reopen.qdr");
  XRange zoom[2];
  {
    CChildFrame* child = Open(path);
    ASSERT_NE(child, nullptr);
    curveview::CJqGraphTabCtrl& tabs = child->CurvePane()->TabCtrl();
    ASSERT_EQ(tabs.GetItemCount(), 1);
    // A second group: voltage against time.
    auto voltage = std::make_unique<CurveGroup>();
    voltage->name = L"voltage";
    voltage->xType = 1;
    voltage->yTypes[0] = 0x01700024;
    voltage->items[0].push_back(CurveGroupItem{0x00FF0000, 1, L"", -1});
    tabs.AddCurveGroup(std::move(voltage));
    ASSERT_EQ(tabs.GetItemCount(), 2);

    // Each group zoomed with the wheel at a place of its own.
    CGraphWnd* curves = child->CurveWindow();
    CGraphPanel& panel = curves->Panel();
    for (int tab = 0; tab < 2; ++tab) {
      tabs.OnCurveGroupCommand(curvegroups::kFirstGroupCommand + static_cast<unsigned>(tab));
      WaitLoaded(*child);
      ASSERT_EQ(tabs.GetCurSel(), tab);
      for (int notch = 0; notch < 16 + 4 * tab; ++notch)
        ui::Wheel(panel, {panel.width() / 2, panel.height() / 2}, 120);
      ui::ProcessEvents(50);
      zoom[tab] = XRangeOf(*curves);
      EXPECT_DOUBLE_EQ(tabs.GetGroup(tab)->xRange.start, zoom[tab].min);
      EXPECT_DOUBLE_EQ(tabs.GetGroup(tab)->xRange.end, zoom[tab].max);
    }
    Close();
  }
  ViewLayout stored;
  ASSERT_TRUE(ReadLayoutBlock(path, stored));
  ASSERT_EQ(stored.curves.size(), 2u);
  EXPECT_EQ(stored.curves[1].strName, "voltage");

  CChildFrame* child = Open(path);
  ASSERT_NE(child, nullptr);
  curveview::CJqGraphTabCtrl& tabs = child->CurvePane()->TabCtrl();
  ASSERT_EQ(tabs.GetItemCount(), 2);
  CGraphWnd* curves = child->CurveWindow();
  const size_t usedAxes[2] = {2, 1};
  for (int tab = 0; tab < 2; ++tab) {
    SCOPED_TRACE(tab);
    tabs.OnCurveGroupCommand(curvegroups::kFirstGroupCommand + static_cast<unsigned>(tab));
    WaitLoaded(*child);
    const CurveGroup* group = tabs.GetGroup(tab);
    ASSERT_NE(group, nullptr);
    // One curve per used Y axis, coloured as that axis's first curve was.
    EXPECT_EQ(curves->Curves().GetCurves().size(), usedAxes[tab]);
    const XRange shown = XRangeOf(*curves);
    EXPECT_NEAR(shown.min, zoom[tab].min, 1e-9);
    EXPECT_NEAR(shown.max, zoom[tab].max, 1e-9);
    ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_reopened_" + std::to_string(tab));
  }
  EXPECT_EQ(tabs.GetGroup(1)->items[0].front().color, 0x00FF0000u);
}


TEST_F(TestWindowTest, PrintAndPreviewPrintTheViewInFocusUnderTheFileAndTestHeading)
{
  CChildFrame* child = Open(Copy("printed cell.qdr"));
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child->CurveWindow(), nullptr);
  // The printouts stay in the build folder for a person to look at.
  fs::create_directories("printouts");
  // The titles the grid's shown header carries within the grid's width.
  std::vector<std::string> titles;
  for (int layer = 0; layer < 3 && titles.empty(); ++layer) {
    const auto* header = child->GridPane()->GetHeader(layer);
    if (header == nullptr || !header->isVisible())
      continue;
    for (int i = 0; i < header->GetItemCount(); ++i) {
      if (!header->GetItemText(i).empty() &&
          header->GetItemRect(i).right <= child->GridPane()->width())
        titles.push_back(platform::WideToUtf8(header->GetItemText(i)));
    }
  }
  ASSERT_GE(titles.size(), 3u);

  struct Case {
    const char* name;
    int command;
    bool curveFocused;
    platform::ModalKind asked;
  };
  const Case cases[] = {
      {"grid_preview", ID_FILE_PRINT_PREVIEW, false, platform::ModalKind::kPrintPreview},
      {"grid_print", ID_FILE_PRINT, false, platform::ModalKind::kPrint},
      {"curves_preview", ID_FILE_PRINT_PREVIEW, true, platform::ModalKind::kPrintPreview},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = (fs::current_path() / "printouts" / (std::string(c.name) + ".pdf"));
    fs::remove(pdf);
    std::vector<platform::ModalKind> asked;
    const platform::ModalResponder previous =
        platform::SetModalResponder([&](const platform::ModalRequest& r) {
          asked.push_back(r.kind);
          return platform::ModalAnswer{1, {platform::FsPathToWide(pdf)}};
        });
    QWidget* focus = c.curveFocused ? static_cast<QWidget*>(&child->CurveWindow()->Panel())
                                    : static_cast<QWidget*>(child->GridPane());
    focus->setFocus(Qt::OtherFocusReason);
    ui::ProcessEvents(20);
    m_frame->OnCommand(c.command);
    platform::SetModalResponder(previous);
    EXPECT_EQ(asked, std::vector<platform::ModalKind>{c.asked});
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>&1");
    const size_t file = text.find("printed cell.qdr");
    ASSERT_NE(file, std::string::npos) << text;
    EXPECT_NE(text.find("开始时间: "), std::string::npos) << "the test's start time\n" << text;
    for (const std::string& title : titles) {
      const size_t at = text.find(title);
      if (c.curveFocused) {
        EXPECT_EQ(at, std::string::npos) << "the curves' page holds no grid header: " << title;
      } else {
        EXPECT_NE(at, std::string::npos) << title << "\n" << text;
        EXPECT_GT(at, file) << title;
      }
    }
    if (c.curveFocused) {
      // The graph is the page's picture below the heading.
      const std::string images = testsupport::RunCommand("pdfimages -list '" + pdf + "' 2>&1");
      EXPECT_NE(images.find("image"), std::string::npos) << images;
    }
  }
}

TEST_F(TestWindowTest, ADraggedRectangleInZoomModeNarrowsBothAxesAndUndoRestoresThem)
{
  CChildFrame* child = Open(Copy("drag zoom.qdr"));
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  CGraphPanel& panel = curves->Panel();
  ASSERT_GT(panel.width(), 320);
  ASSERT_GT(panel.height(), 220);
  // The zoom tool from the toolbar reaches the plot panel of the active test window.
  m_frame->ToolBar(0)->actions().at(2)->trigger();
  ui::ProcessEvents(20);
  auto& rulers = curves->Rulers();
  const auto* x = rulers.GetXRuler();
  ASSERT_NE(x, nullptr);
  ASSERT_GT(rulers.GetRulerCount(), 0);
  const auto* y = rulers.GetRuler(0);
  const XRange xBefore = XRangeOf(*curves);
  const XRange yBefore{y->GetMin(), y->GetMax()};
  const platform::Point from{100, 100};
  const platform::Point to{300, 200};
  const double xa = x->PixelToValue(from), xb = x->PixelToValue(to);
  const double ya = y->PixelToValue(from), yb = y->PixelToValue(to);

  ui::MousePress(panel, from);
  ui::MouseMove(panel, {200, 150}, Qt::LeftButton);
  ui::MouseMove(panel, to, Qt::LeftButton);
  ui::MouseRelease(panel, to);
  ui::ProcessEvents(100);
  EXPECT_NEAR(x->GetMin(), std::min(xa, xb), 1e-9 * std::abs(xBefore.max - xBefore.min));
  EXPECT_NEAR(x->GetMax(), std::max(xa, xb), 1e-9 * std::abs(xBefore.max - xBefore.min));
  EXPECT_NEAR(y->GetMin(), std::min(ya, yb), 1e-9 * std::abs(yBefore.max - yBefore.min));
  EXPECT_NEAR(y->GetMax(), std::max(ya, yb), 1e-9 * std::abs(yBefore.max - yBefore.min));
  EXPECT_LT(x->GetMax() - x->GetMin(), xBefore.max - xBefore.min);
  WaitLoaded(*child);
  ui::ProcessEvents(500);
  ui::SaveScreenshot(ui::Grab(*m_frame), "drag_zoom");

  // Undo from the toolbar brings the ranges before the drag back; redo the rectangle's.
  m_frame->RefreshCommandStates();
  m_frame->ToolBar(0)->actions().at(7)->trigger();
  ui::ProcessEvents(100);
  EXPECT_DOUBLE_EQ(x->GetMin(), xBefore.min);
  EXPECT_DOUBLE_EQ(x->GetMax(), xBefore.max);
  EXPECT_DOUBLE_EQ(y->GetMin(), yBefore.min);
  EXPECT_DOUBLE_EQ(y->GetMax(), yBefore.max);
  m_frame->ToolBar(0)->actions().at(8)->trigger();
  ui::ProcessEvents(100);
  EXPECT_NEAR(x->GetMin(), std::min(xa, xb), 1e-9 * std::abs(xBefore.max - xBefore.min));
}

// What a command may change in the program, to tell that a button or menu item did something.
struct CommandState {
  int tool = 0;
  bool canUndo = false;
  bool canRedo = false;
  double xMin = 0, xMax = 0;
  gridview::FoldToggles toggles;
  int currentRow = 0, firstRow = 0;
  int curveWidth = 0;
  int language = 0;
  bool barsShown = true;
  QRect childGeometry;
  bool thumbnail = false;
  const QMdiSubWindow* active = nullptr;  // the window in front
  size_t asked = 0, messages = 0, dialogs = 0;
  int shownWindows = 0;  // top-level windows shown (the modeless DCIR window among them)
  qint64 clipboard = 0;
  refresh::RefreshResult refresh = refresh::RefreshResult::NotRefreshable;
  bool refreshing = false;  // a refresh runs (it shows its outcome when it has ended)
  bool operator==(const CommandState&) const = default;
};

TEST_F(TestWindowTest, EveryToolbarButtonAndMenuItemDoesItsCommandOrSaysItIsNotAvailable)
{
  CChildFrame* child = Open(Copy("every command.qdr"));
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  std::vector<platform::ModalKind> asked;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        asked.push_back(request.kind);
        return platform::ModalAnswer{0, {}};
      });
  // The program's own dialogs are closed as they are shown, and counted.
  size_t dialogs = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&dialogs] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++dialogs;
      modal->close();
    }
  });
  closer.start(30);
  QMdiArea* area = qobject_cast<QMdiSubWindow*>(child->parentWidget())->mdiArea();
  auto state = [&] {
    CommandState s;
    s.tool = curves->Panel().GetToolState();
    s.canUndo = curves->Panel().CanUndo();
    s.canRedo = curves->Panel().CanRedo();
    s.xMin = XRangeOf(*curves).min;
    s.xMax = XRangeOf(*curves).max;
    s.toggles = child->GridPane()->Toggles();
    s.currentRow = child->GridPane()->Model().CurrentRow();
    s.firstRow = child->GridPane()->Model().FirstVisibleRow();
    s.curveWidth = child->CurvePane()->width();
    s.language = CKetrinApp::Instance().Language();
    s.barsShown = m_frame->ToolBar(0)->isVisible();
    s.childGeometry = child->parentWidget()->geometry();
    s.thumbnail = m_frame->ThumbnailFrame() != nullptr;
    s.active = area->activeSubWindow();
    s.asked = asked.size();
    s.messages = m_messages.size();
    s.dialogs = dialogs;
    for (const QWidget* top : QApplication::topLevelWidgets())
      s.shownWindows += top->isVisible() ? 1 : 0;
    s.clipboard = QGuiApplication::clipboard()->image().cacheKey();
    s.refresh = child->LastRefresh().result;
    s.refreshing = child->RefreshRunning();
    return s;
  };
  // A zoom gives reset and undo something to undo, an undo gives redo something to redo, and a
  // jump to the end lets the jump to the beginning move.
  auto prepare = [&](int command) {
    CGraphPanel& panel = curves->Panel();
    const platform::Point centre{panel.width() / 2, panel.height() / 2};
    if (command == 32991 || command == 32992 || command == 32993 || command == ID_RESET_CURVE) {
      ui::Wheel(panel, centre, 120);
      ASSERT_TRUE(ui::WaitUntil([&] { return panel.CanUndo(); })) << "the wheel's zoom";
    }
    if (command == 32993) {
      panel.OnCommand(32992);
      ASSERT_TRUE(panel.CanRedo());
    }
    if (command == ID_JUMP_BEGIN)
      m_frame->OnCommand(ID_JUMP_END);
    // An entry of the Window menu's list: another window is in front when it is chosen.
    if (command >= ID_WINDOW_FIRST) {
      const QList<QMdiSubWindow*> windows = area->subWindowList();
      const int index = command - ID_WINDOW_FIRST;
      area->setActiveSubWindow(windows[(index + 1) % windows.size()]);
    }
    ui::ProcessEvents(50);
    m_frame->RefreshCommandStates();
  };
  // Items that end the test's window, and the channel switch, whose effect needs the test
  // system's channel list and database (the refresh tests run it against a database).
  const std::set<int> skipped = {ID_FILE_CLOSE, ID_APP_EXIT, ID_PREV_CHANNEL, ID_NEXT_CHANNEL};
  int triggered = 0;
  std::string ran;  // the commands run, for the message of a failure
  auto walk = [&](QAction* action, const std::string& where) {
    if (action->isSeparator() || action->menu() != nullptr)
      return;
    const int command = action->data().toInt();
    SCOPED_TRACE(where + " " + std::to_string(command) + " " + action->text().toStdString());
    if (command == 0 || skipped.count(command) != 0)
      return;  // the recent files: the file open now
    child->ActivateFrame();
    prepare(command);
    if (!action->isEnabled()) {
      // A disabled command says why: its tip is more than the command's own.
      const std::wstring tip = action->toolTip().toStdWString();
      EXPECT_FALSE(tip.empty());
      EXPECT_NE(tip, ToolTipText(command, CKetrinApp::Instance().Language()));
      return;
    }
    const CommandState before = state();
    action->trigger();
    ++triggered;
    ran += std::to_string(command) + " ";
    ui::ProcessEvents(100);
    EXPECT_FALSE(state() == before) << "the command changed nothing";
  };
  for (int b = 0; b < 5; ++b)
    for (QAction* action : m_frame->ToolBar(b)->actions())
      walk(action, "bar " + std::to_string(b + 1));
  child->ActivateFrame();
  ui::ProcessEvents(50);
  testwindow::ForEachMenuItem(*m_frame, *child, [&](QAction& item) {
    const auto* owner = qobject_cast<QMenu*>(item.parent());
    walk(&item, owner != nullptr ? owner->title().toStdString() : "menu bar");
  });
  closer.stop();
  platform::SetModalResponder(previous);
  // 27 buttons of the toolbars and 20 menu items of a test window run their command, and the
  // Window menu's three entries (the test window, and the comparison window and the thumbnail
  // view that commands opened).
  EXPECT_EQ(triggered, 27 + 20 + 3) << ran;
}

// The export button runs the export dialog over the active test: its default file name comes from
// the test's device, unit, channel and test numbers, and Cancel closes it.
TEST_F(TestWindowTest, TheExportButtonOpensTheExportDialogOverTheTest)
{
  CChildFrame* child = Open(Copy("export.qdr"));
  ASSERT_NE(child, nullptr);
  WaitLoaded(*child);
  QAction* exportAction = ExportAction();
  ASSERT_NE(exportAction, nullptr);
  ASSERT_TRUE(exportAction->isEnabled());
  QString name;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* dlg = dynamic_cast<reportview::CDlgReport*>(QApplication::activeModalWidget())) {
      name = dlg->NameEdit()->text();
      ui::SaveScreenshot(ui::Grab(*dlg), "export_dialog_over_test");
      dlg->ExitButton()->click();
    }
  });
  closer.start(30);
  exportAction->trigger();
  closer.stop();
  EXPECT_TRUE(QRegularExpression("^\\d+-\\d+0\\d+-\\d+$").match(name).hasMatch())
      << name.toStdString();
}

// The downloader hands over the file of a test window while a general export of it runs in the
// modal export dialog over the window: the window closes and the file opens anew, but first the
// export stops and its thread ends, before the window's data go; the dialog ends without a result
// box, and the window thread is never held up by the thread.
TEST_F(TestWindowTest, AHandOverClosingTheTestDuringAnExportStopsTheExportFirst)
{
  testsupport::ProceduralFile big("export_handover", {300'000, 50, true});
  ASSERT_TRUE(big.Written());
  const std::wstring path = platform::Utf8ToWide(big.Path());
  QPointer<CChildFrame> child = Open(path);
  ASSERT_FALSE(child.isNull());
  std::vector<std::wstring> boxes;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        boxes.push_back(request.text);
        return platform::ModalAnswer{platform::kIdOk, {}};
      });
  bool started = false;
  bool handedOver = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = dynamic_cast<reportview::CDlgReport*>(QApplication::activeModalWidget());
    if (dlg == nullptr || handedOver)
      return;
    if (!started) {
      dlg->FolderEdit()->setText(QString::fromStdString(m_dir + "handover_out"));
      dlg->Radio(reportview::CDlgReport::kIdGeneral)->click();
      dlg->Radio(reportview::CDlgReport::kIdText)->click();
      dlg->NameEdit()->setText("handed");
      dlg->ExportButton()->click();
      started = dlg->Exporting();
    } else if (!dlg->Exporting()) {
      dlg->ExitButton()->click();  // it ended before the hand-over: the test fails below
    } else if (dlg->Progress()->value() > 0) {
      ui::SaveScreenshot(ui::Grab(*dlg), "export_dialog_before_hand_over");
      handedOver = true;
      EXPECT_TRUE(m_frame->AcceptFrame({handover::kKindCmdLineItems, path + L"< br> hwnd=77"}));
    }
  });
  driver.start(20);
  ExportAction()->trigger();
  driver.stop();
  platform::SetModalResponder(previous);
  ASSERT_TRUE(started);
  EXPECT_TRUE(handedOver);
  EXPECT_TRUE(boxes.empty()) << platform::WideToUtf8(boxes.front());
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return child.isNull() && m_frame->ChildFrames().size() == 1 && m_frame->OpeningCount() == 0;
      },
      testwindow::kOpenTimeoutMs));
  EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), path);
  // The stopped export leaves no file.
  EXPECT_FALSE(fs::exists(m_dir + "handover_out/handed.txt"));
  Close();
}

// The grid's display settings ended with Cancel leave the window's step rows as they were, and a
// second window of the same data shows them alike. Closed and opened again, the file shows the
// same value under each heading (the layout kept in the file lists the columns in their default
// order, so the order of the headings may differ from the first opening's).
TEST_F(TestWindowTest, CancelledGridSettingsLeaveThisWindowAndTheNextAsBefore)
{
  gridview::SharedGridState().showMode = kShowSteps;
  const std::wstring path = Copy("cancel one.qdr");
  QPointer<CChildFrame> first = Open(path);
  ASSERT_FALSE(first.isNull());
  const std::vector<std::wstring> before = gridview::pagetest::PageCells(*first->GridPane());
  ASSERT_GT(before.size(), 1u);
  const std::vector<std::wstring> cells =
      gridview::pagetest::PageCellsInAnyOrder(*first->GridPane());
  bool cancelled = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = dynamic_cast<gridview::CGridDlgSetVision*>(QApplication::activeModalWidget());
    if (dlg == nullptr || cancelled)
      return;
    cancelled = true;
    // Every step column hidden, with other decimals and widths, then Cancel.
    dlg->OnTabChanged(1);
    platform::ListCtrl& list = *dlg->List();
    for (int row = 0; row < list.GetItemCount(); ++row) {
      list.topLevelItem(row)->setCheckState(gridview::CGridDlgSetVision::kName, Qt::Unchecked);
      list.SetItemText(row, gridview::CGridDlgSetVision::kSignificance, L"0.0");
      list.SetItemText(row, gridview::CGridDlgSetVision::kWidth, L"40");
    }
    ui::SaveScreenshot(ui::Grab(*dlg), "grid_settings_before_cancel");
    dlg->DispatchCommand(platform::kIdCancel);
  });
  driver.start(20);
  first->GridPane()->DispatchCommand(
      static_cast<unsigned>(gridview::GridCommand::kParameterSetting));
  driver.stop();
  ASSERT_TRUE(cancelled);
  ui::ProcessEvents();
  EXPECT_EQ(gridview::pagetest::PageCells(*first->GridPane()), before);

  CChildFrame* second = OpenSecond(Copy("cancel two.qdr"), first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gridview::pagetest::PageCells(*second->GridPane()), before);
  ui::SaveScreenshot(ui::Grab(*second->GridPane()), "grid_second_window_after_cancel");

  m_frame->OnCommand(ID_FILE_CLOSE);
  Close();
  QPointer<CChildFrame> again = Open(path);
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(gridview::pagetest::PageCellsInAnyOrder(*again->GridPane()), cells);
  ui::SaveScreenshot(ui::Grab(*again->GridPane()), "grid_reopened_after_cancel");
  Close();
}

// The unit scheme is the program's: a unit chosen on a ruler of one test window shows in the
// curves and the grid of every other open test window as in the window it was chosen in.
TEST_F(TestWindowTest, AUnitChosenOnARulerReachesEveryOpenTestWindow)
{
  QPointer<CChildFrame> first = Open(Copy("unit one.qdr"));
  ASSERT_FALSE(first.isNull());
  CChildFrame* second = OpenSecond(Copy("unit two.qdr"), first);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->CurveWindow()->YRuler(2).m_strTitle, L"电流(mA)");

  const auto titleOf = [](CChildFrame& child, unsigned ruler) {
    CGraphWnd& curves = *child.CurveWindow();
    return ruler == kRulerIdX ? curves.XRuler().m_strTitle
                              : curves.YRuler(static_cast<int>(ruler - kRulerIdY1)).m_strTitle;
  };
  struct Case {
    const char* name;
    unsigned ruler;  // of the profile's default group: the time (X), the current (Y3)
    int entry;
    std::wstring title;
    bool gridFollows;  // the grid prints its times in the scheme's format
  };
  const Case cases[] = {
      {"time in minutes", kRulerIdX, 3, L"时间(min)", true},
      {"current in amperes", kRulerIdY1 + 2, 1, L"电流(A)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::wstring> before = gridview::pagetest::PageCells(*second->GridPane());
    curveviewtest::AnswerNextDialog<CRulerDlgUnit>([&c](CRulerDlgUnit& dlg) {
      dlg.Combo()->setCurrentIndex(c.entry);
      dlg.DispatchCommand(platform::kIdOk);
    });
    first->CurveWindow()->SendMessage(WM_CURVE_COMMAND, kCmdRulerUnit, c.ruler);
    WaitLoaded(*first);
    WaitLoaded(*second);
    ui::SaveScreenshot(ui::Grab(*second), std::string("unit_chosen_in_other_window_") +
                                              (c.gridFollows ? "time" : "current"));
    EXPECT_EQ(titleOf(*first, c.ruler), c.title);
    EXPECT_EQ(titleOf(*second, c.ruler), c.title);
    const std::vector<std::wstring> after = gridview::pagetest::PageCells(*second->GridPane());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after != before, c.gridFollows) << platform::WideToUtf8(after.front());
    EXPECT_TRUE(after == gridview::pagetest::PageCells(*first->GridPane()))
        << platform::WideToUtf8(after.front());
  }
  EXPECT_EQ(CKetrinApp::Instance().Units().m_nTimeType, 3);
  EXPECT_EQ(CKetrinApp::Instance().Units().m_nUnitA, 1);
  m_frame->OnCommand(ID_FILE_CLOSE);
  Close();
}

// A dialog over a pane runs modally, and the window closes meanwhile through a way a user has:
// the downloader's hand-over, the window list's close box, the main window's Close. The dialog
// ends, the handler that showed it goes on in a pane that is still there, and only then do the
// window and its document go.
TEST_F(TestWindowTest, AWindowClosedWhileADialogOverAPaneRunsGoesOnceTheDialogHasEnded)
{
  using Show = std::function<void(CChildFrame&)>;
  using CloseWay = std::function<void(CMainFrame&, CChildFrame&, const std::wstring& path)>;
  const CloseWay handOver = [](CMainFrame& frame, CChildFrame&, const std::wstring& path) {
    EXPECT_TRUE(frame.AcceptFrame({handover::kKindCmdLineItems, path + L"< br> hwnd=77"}));
  };
  const CloseWay windowList = [](CMainFrame&, CChildFrame& child, const std::wstring&) {
    child.PostClose();
  };
  const CloseWay closeCommand = [](CMainFrame& frame, CChildFrame&, const std::wstring&) {
    frame.OnCommand(ID_FILE_CLOSE);
  };
  struct Case {
    const char* name;
    Show show;  // returns when the dialog has ended
    CloseWay close;
    bool reopens;
  };
  const Case cases[] = {
      {"grid_display_settings",
       [](CChildFrame& child) {
         child.GridPane()->DispatchCommand(
             static_cast<unsigned>(gridview::GridCommand::kParameterSetting));
       },
       handOver, true},
      {"curve_axis_range",
       [](CChildFrame& child) { child.CurvePane()->DispatchCommand(kCmdGraphRange); },
       windowList, false},
      {"cycle_bar_range",
       [](CChildFrame& child) {
         CScopeView& bar = *child.ScopePane();
         const platform::Rect r = bar.BarRect();
         ui::MouseDoubleClick(bar, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
       },
       closeCommand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Copy(std::string("closed under ") + c.name + ".qdr");
    QPointer<CChildFrame> child = Open(path);
    ASSERT_FALSE(child.isNull());
    bool closedOverIt = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (closedOverIt || modal == nullptr || CChildFrame::OfPane(modal) != child)
        return;
      closedOverIt = true;
      ui::SaveScreenshot(ui::Grab(*modal), std::string("closed_under_") + c.name);
      c.close(*m_frame, *child, path);
    });
    driver.start(20);
    c.show(*child);
    driver.stop();
    ASSERT_TRUE(closedOverIt) << "the dialog showed over the window";
    EXPECT_FALSE(child.isNull()) << "the window stays until the handler of its pane returned";
    ASSERT_TRUE(ui::WaitUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return child.isNull() && m_frame->OpeningCount() == 0 &&
                 m_frame->ChildFrames().size() == (c.reopens ? 1u : 0u);
        },
        testwindow::kOpenTimeoutMs));
    if (c.reopens) {
      EXPECT_EQ(m_frame->ChildFrames()[0]->GetDocument()->GetPathName(), path);
      Close();
    }
    EXPECT_EQ(CKetrinApp::Instance().m_nChildWndCount, 0);
  }
  EXPECT_TRUE(m_messages.empty());
}

// --- what a test opens with, and what its window keeps ---

// The header above the grid's rows (null when none is shown).
NS_ZEQ_LIST::CHeadCtrlEnableDrag* ShownHeader(gridview::CGridView& grid, int& layer)
{
  for (layer = 0; layer < 3; ++layer) {
    NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = grid.GetHeader(layer);
    if (header != nullptr && header->isVisibleTo(&grid))
      return header;
  }
  return nullptr;
}

// Clicks the first row of a layer, so that its header stands above the rows; false without one.
bool ClickRowOfLayer(gridview::CGridView& grid, int layer)
{
  const platform::Rect rows = grid.Areas().rows;
  for (int i = 0; i < grid.Model().DescribedRows(); ++i) {
    if (grid.Model().Rows()[static_cast<size_t>(i)].layer != layer)
      continue;
    ui::MouseClick(grid, {rows.left + 60, rows.top + i * NS_ZEQ_LIST::kRowHeight + 4});
    ui::ProcessEvents(30);
    return true;
  }
  return false;
}

// Clicks the first row of a layer and gives the header that then stands above the rows; null
// when the layer has no row or another header shows.
NS_ZEQ_LIST::CHeadCtrlEnableDrag* HeaderOfLayer(gridview::CGridView& grid, int layer)
{
  int shown = -1;
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header =
      ClickRowOfLayer(grid, layer) ? ShownHeader(grid, shown) : nullptr;
  return shown == layer ? header : nullptr;
}

// Right-clicks a header item and, in the menu that opens (Qt's own, as a person sees it), clicks
// the item of the given text (a screenshot of the menu first, when named). False when no menu or
// no such item came.
bool PickFromHeaderMenu(NS_ZEQ_LIST::CHeadCtrlEnableDrag& header, int item, const QString& text,
                        const char* shot = nullptr)
{
  const platform::ModalResponder previous = platform::SetModalResponder({});
  bool picked = false;
  QTimer::singleShot(100, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr)
      return;
    if (shot != nullptr)
      ui::SaveScreenshot(ui::Grab(*menu), shot);
    for (QAction* action : menu->actions())
      if (action->text() == text) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        picked = true;
        return;
      }
    menu->close();
  });
  const platform::Rect r = header.GetItemRect(item);
  const platform::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  QCursor::setPos(header.mapToGlobal(QPoint(at.x, at.y)));
  ui::MouseClick(header, at, Qt::RightButton);
  ui::ProcessEvents(50);
  platform::SetModalResponder(previous);
  return picked;
}

// The test time (hours) of the first record of a cycle (0-based).
double CycleStartHours(CChildFrame& child, size_t cycle)
{
  const CDataStatistics& statistics = *child.GridPane()->Document().statistics;
  const uint32_t step = statistics.Cycles()[cycle].firstStep;
  return static_cast<double>(statistics.Steps()[step].startTime) / 3600000000.0;
}

// With the viewer parameters' default ("显示最后的 20 个循环"), a test of 200 cycles opens on its
// last 20 in all three panes: the grid's rows start at cycle 181, the bar's window covers 181 to
// 200 of its 200, and the curves read those cycles only.
TEST_F(TestWindowTest, ATestOfTwoHundredCyclesOpensOnItsLastTwentyInGridBarAndCurves)
{
  testsupport::ProceduralFile file("window_200_cycles", {4000, 1000, true});
  ASSERT_TRUE(file.Written());
  CChildFrame* child = Open(platform::Utf8ToWide(file.Path()));
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  ASSERT_EQ(grid->Document().statistics->Cycles().size(), 200u);

  EXPECT_EQ(grid->DataAccess()->FirstCycle(), 180);
  EXPECT_EQ(grid->DataAccess()->LastCycle(), 199);
  ASSERT_GT(grid->Model().DescribedRows(), 0);
  const FoldRowInfo& first = grid->Model().Rows()[0];
  EXPECT_EQ(first.layer, kCycleLayer);
  const gridview::Catalogue& cycles = grid->LayerCatalogue(kCycleLayer);
  const size_t number = std::find(cycles.begin(), cycles.end(), 0x0D400003u) - cycles.begin();
  ASSERT_LT(number, first.texts.size());
  EXPECT_EQ(first.texts[number], L"181") << "the first row is cycle 181";

  const scope::CycleRange& bar = child->ScopePane()->GetRange();
  EXPECT_EQ(bar.count, 200);
  EXPECT_EQ(bar.first, 181);
  EXPECT_EQ(bar.show, 20);
  // The bar's window covers the last tenth of its scale.
  const platform::Rect window = child->ScopePane()->WindowRect();
  const platform::Rect scale = child->ScopePane()->BarRect();
  EXPECT_NEAR(window.left, scale.left + scale.Width() * 0.9, 2);
  EXPECT_NEAR(window.right, scale.right, 2);

  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  EXPECT_EQ(curves->FirstCycle(), 180u);
  EXPECT_EQ(curves->LastCycle(), 199u);
  // The time axis starts within cycle 181's first records, not at the test's start.
  const double from = CycleStartHours(*child, 180);
  const double to = CycleStartHours(*child, 181);
  ASSERT_GT(to, from);
  EXPECT_GT(XRangeOf(*curves).min, from - 20 * (to - from)) << XRangeOf(*curves).min;
  EXPECT_GT(XRangeOf(*curves).min, CycleStartHours(*child, 100));
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_last_20_cycles");
  Close();
}

// On a fresh profile a test opens with the default columns in the order of the catalogue, so that
// the view reset (Ctrl+Home) and the show modes, which bind the grid again from its layout, show
// the same columns in the same order.
TEST_F(TestWindowTest, OnAFreshProfileResetViewAndShowModesKeepTheColumnsTheTestOpenedWith)
{
  CChildFrame* child = Open(Copy("fresh.qdr"));
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  const auto columns = [grid] {
    std::vector<std::vector<uint32_t>> all(3);
    for (int layer = 0; layer < 3; ++layer)
      grid->GetLayerSelection(all[static_cast<size_t>(layer)], layer);
    return all;
  };
  const std::vector<std::vector<uint32_t>> opened = columns();
  EXPECT_EQ(opened[1], (std::vector<uint32_t>{0x0E400001, 0x0E000002, 0x0E400007, 0x0E400005,
                                              0x0E400006, 0x0E400008, 0x0E40000A}))
      << "the step layer's default columns, median voltages included, in catalogue order";
  // The capacities of the opening's layout are in mAh (unit choice 0).
  EXPECT_EQ(+child->GetDocument()->m_viewLayout.FindStepColumn(0x0E400008).btUnit, 0);

  // Show modes picked from the grid's context menu, then 视图恢复 by its key, which shows all
  // layers again.
  const auto pickShowMode = [grid](gridview::GridCommand mode) {
    const platform::ModalResponder previous =
        platform::SetModalResponder([mode](const platform::ModalRequest& request) {
          return platform::ModalAnswer{
              request.kind == platform::ModalKind::kMenu ? static_cast<int>(gridview::Id(mode))
                                                         : 0,
              {}};
        });
    const QPoint at(grid->Areas().rows.left + 60, grid->Areas().rows.top + 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &event);
    platform::SetModalResponder(previous);
    ui::ProcessEvents(50);
  };
  pickShowMode(gridview::GridCommand::kShowStepOnly);
  EXPECT_EQ(gridview::SharedGridState().showMode, kShowSteps);
  EXPECT_EQ(columns(), opened) << "after 只看工步层";
  m_frame->activateWindow();
  QApplication::setActiveWindow(m_frame.get());
  grid->setFocus();
  ui::ProcessEvents(20);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  ui::ProcessEvents(50);
  EXPECT_EQ(gridview::SharedGridState().showMode, kShowAllLayers) << "the key reached the grid";
  EXPECT_EQ(columns(), opened) << "after 视图恢复";
  pickShowMode(gridview::GridCommand::kShowRecordOnly);
  pickShowMode(gridview::GridCommand::kShowAll);
  EXPECT_EQ(gridview::SharedGridState().showMode, kShowAllLayers);
  EXPECT_EQ(columns(), opened) << "after 只看记录层 and 显示全部";
  ASSERT_TRUE(ClickRowOfLayer(*grid, kStepLayer));
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_fresh_step_columns");
  Close();
}

// Opened, a step column widened and another dragged to the left, closed and opened again: the
// same columns in the same order with the same widths, read back from the file's own layout
// block, which lists the shown columns first in display order with their widths.
TEST_F(TestWindowTest, ColumnsWidenedAndMovedComeBackInTheirOrderAndWidthsAfterReopening)
{
  const std::wstring path = Copy("widened.qdr");
  const auto shownColumns = [](CChildFrame& c, std::vector<uint32_t>& ids, std::vector<int>& widths) {
    gridview::CGridView& grid = *c.GridPane();
    NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = HeaderOfLayer(grid, kStepLayer);
    ASSERT_NE(header, nullptr);
    grid.GetLayerSelection(ids, kStepLayer);
    widths.clear();
    for (size_t i = 0; i < ids.size(); ++i)
      widths.push_back(header->GetItemWidth(static_cast<int>(i) + 1));  // after the indent item
  };
  CChildFrame* child = Open(path);
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = HeaderOfLayer(*grid, kStepLayer);
  ASSERT_NE(header, nullptr);
  std::vector<uint32_t> before;
  grid->GetLayerSelection(before, kStepLayer);
  ASSERT_GE(before.size(), 5u);

  // Item 3's divider dragged 40 pixels to the right, then item 5 dragged onto item 2.
  const platform::Rect third = header->GetItemRect(3);
  const int startWidth = header->GetItemWidth(3);
  ui::MousePress(*header, {third.right + 1, 10});
  ui::MouseMove(*header, {third.right + 41, 10}, Qt::LeftButton);
  ui::MouseRelease(*header, {third.right + 41, 10});
  ui::ProcessEvents(30);
  EXPECT_EQ(header->GetItemWidth(3), startWidth + 40);
  const auto centre = [header](int item) {
    const platform::Rect r = header->GetItemRect(item);
    return platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  ui::MousePress(*header, centre(5));
  ui::MouseMove(*header, centre(2), Qt::LeftButton);
  ui::MouseRelease(*header, centre(2));
  ui::ProcessEvents(30);
  std::vector<uint32_t> ids;
  std::vector<int> widths;
  shownColumns(*child, ids, widths);
  EXPECT_NE(ids, before) << "the drag moved a column";
  EXPECT_EQ(ids.size(), before.size());
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_columns_before_close");
  Close();

  // The block: the shown columns first, in display order, with their widths.
  ViewLayout block;
  ASSERT_TRUE(ReadLayoutBlock(path, block));
  ASSERT_GE(block.stepColumns.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(+block.stepColumns[i].dwVarID, ids[i]) << i;
    EXPECT_EQ(+block.stepColumns[i].bShow, 1) << i;
    EXPECT_EQ(static_cast<int>(block.stepColumns[i].dwWidth), widths[i]) << i;
  }
  EXPECT_EQ(+block.stepColumns[ids.size()].bShow, 0);

  child = Open(path);
  ASSERT_NE(child, nullptr);
  std::vector<uint32_t> reopenedIds;
  std::vector<int> reopenedWidths;
  shownColumns(*child, reopenedIds, reopenedWidths);
  EXPECT_EQ(reopenedIds, ids);
  EXPECT_EQ(reopenedWidths, widths);
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_columns_reopened");
  Close();
}

// The header's column menu hides a shown column and shows it again at the right end; after View
// -> English its items carry the English titles.
TEST_F(TestWindowTest, TheHeaderMenuHidesAndShowsAColumnAndFollowsTheLanguage)
{
  CChildFrame* child = Open(Copy("header_menu.qdr"));
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  NS_ZEQ_LIST::CHeadCtrlEnableDrag* header = HeaderOfLayer(*grid, kCycleLayer);
  ASSERT_NE(header, nullptr);
  std::vector<uint32_t> before;
  grid->GetLayerSelection(before, kCycleLayer);
  ASSERT_GE(before.size(), 3u);
  const uint32_t column = before[1];
  const auto& titles = grid->Model().Layers()[kCycleLayer].titles;
  const QString title = QString::fromStdWString(titles.at(column));
  const gridview::Catalogue& catalogue = grid->LayerCatalogue(kCycleLayer);
  const int position =
      static_cast<int>(std::find(catalogue.begin(), catalogue.end(), column) - catalogue.begin());
  const unsigned item = gridview::ColumnCommandId(kCycleLayer, position, grid->Model().ColumnCounts());
  platform::PopupMenu* menu = grid->GetColumnMenu(kCycleLayer);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsChecked(item));

  ASSERT_TRUE(PickFromHeaderMenu(*header, 0, title));
  std::vector<uint32_t> hidden;
  grid->GetLayerSelection(hidden, kCycleLayer);
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), column), 0) << "hidden";
  EXPECT_EQ(hidden.size(), before.size() - 1);
  EXPECT_FALSE(menu->IsChecked(item));
  EXPECT_EQ(header->GetItemCount(), static_cast<int>(hidden.size()));
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_column_hidden");

  ASSERT_TRUE(PickFromHeaderMenu(*header, 0, title));
  std::vector<uint32_t> shown;
  grid->GetLayerSelection(shown, kCycleLayer);
  ASSERT_EQ(shown.size(), before.size());
  EXPECT_EQ(shown.back(), column) << "shown again at the right end";
  EXPECT_TRUE(menu->IsChecked(item));

  // View -> English: every header menu item takes its English title.
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  ui::ProcessEvents(50);
  for (int l = 0; l < 3; ++l) {
    platform::PopupMenu* m = grid->GetColumnMenu(l);
    ASSERT_NE(m, nullptr);
    const auto& english = grid->Model().Layers()[static_cast<size_t>(l)].titles;
    const gridview::Catalogue& ids = grid->LayerCatalogue(l);
    for (size_t i = 0; i < ids.size(); ++i) {
      const unsigned id = gridview::ColumnCommandId(l, static_cast<int>(i), grid->Model().ColumnCounts());
      const auto found = english.find(ids[i]);
      if (found == english.end())
        continue;
      for (int k = 0; k < m->GetItemCount(); ++k) {
        if (m->GetItemId(k) == id) {
          EXPECT_EQ(m->GetItemText(k), found->second) << l << " " << ids[i];
        }
      }
    }
  }
  const auto cycleId = std::find(catalogue.begin(), catalogue.end(), 0x0D400003u) - catalogue.begin();
  EXPECT_EQ(menu->GetItemText(static_cast<int>(cycleId)), L"Cycle ID");
  // As a person sees it: the English menu, and an English item hides its column.
  const QString english = QString::fromStdWString(grid->Model().Layers()[kCycleLayer].titles.at(column));
  EXPECT_NE(english, title);
  ASSERT_TRUE(PickFromHeaderMenu(*header, 0, english, "test_window_header_menu_en"));
  grid->GetLayerSelection(hidden, kCycleLayer);
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), column), 0);
  m_frame->OnCommand(ID_LANGUAGE_CHINESE);
  ui::ProcessEvents(50);
  EXPECT_EQ(menu->GetItemText(static_cast<int>(cycleId)), L"循环序号");
  Close();
}

// A record double-clicked in the device-log window moves the grid to it and centres the curves
// on its time.
TEST_F(TestWindowTest, TheDeviceLogsChosenRecordMovesTheCurvesToo)
{
  CChildFrame* child = Open(Copy("log_follow.qdr"));
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  gridview::CGridView* grid = child->GridPane();
  const XRange full = XRangeOf(*curves);
  const double width = (full.max - full.min) / 20;
  ZoomX(*curves, full.max - width, full.max);

  grid->OnCommand(gridview::Id(gridview::GridCommand::kLog));
  CLogModDlg* log = grid->LogDialog();
  ASSERT_NE(log, nullptr);
  ASSERT_GT(log->RowCount(), 0);
  ui::ProcessEvents(50);
  // The first listed record, double-clicked as a person does.
  QTreeView* list = log->List();
  const QModelIndex row = list->model()->index(0, 0);
  ASSERT_TRUE(row.isValid());
  list->scrollTo(row);
  const QRect cell = list->visualRect(row);
  ui::MouseDoubleClick(*list->viewport(), {cell.center().x(), cell.center().y()});
  ASSERT_GE(log->ChosenPosition(), 0);
  std::vector<DeviceLogRecord> records;
  ASSERT_TRUE(
      child->GetDocument()->m_pDataCache->Adapter()->GetQdrFile()->GetLogExInfo(records));
  records = gridview::OrderLogRecords(records);
  ASSERT_LT(static_cast<size_t>(log->ChosenPosition()), records.size());
  // The fixture's record that carries the entry's number, at its written time.
  const uint32_t number = records[static_cast<size_t>(log->ChosenPosition())].RecordNo;
  const auto at = std::find(s_facts.seqs.begin(), s_facts.seqs.end(), number);
  ASSERT_NE(at, s_facts.seqs.end());
  const double hours = s_facts.seconds[static_cast<size_t>(at - s_facts.seqs.begin())] / 3600.0;
  ASSERT_LT(hours, full.max - width) << "the record lies before the zoomed end";
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        const XRange now = XRangeOf(*curves);
        return std::abs((now.min + now.max) / 2 - hours) < width / 1000;
      },
      5000))
      << "the curves centre on the record";
  EXPECT_GE(grid->LocatedRow(), 0) << "the grid located it";
  EXPECT_NEAR(XRangeOf(*curves).max - XRangeOf(*curves).min, width, width / 100);
  ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_log_follow");
  log->DispatchCommand(platform::kIdCancel);
  Close();
}

// In a file that lost every 50th record the log names its records by their numbers, which run
// ahead of their places in the file: a log entry double-clicked lands the grid and the curves on
// the record that carries its number, early in the file and near its end alike.
TEST_F(TestWindowTest, TheDeviceLogFindsItsRecordByItsNumberInAFileWithLostRecords)
{
  testsupport::GridFixtureFacts facts;
  const std::string file = m_dir + "lost.qdr";
  ASSERT_TRUE(testsupport::WriteGridFixtureLostRecords(file, &facts));
  CChildFrame* child = Open(fs::path(file).wstring());
  ASSERT_NE(child, nullptr);
  CGraphWnd* curves = child->CurveWindow();
  ASSERT_NE(curves, nullptr);
  gridview::CGridView* grid = child->GridPane();
  grid->OnCommand(gridview::Id(gridview::GridCommand::kLog));
  CLogModDlg* log = grid->LogDialog();
  ASSERT_NE(log, nullptr);
  ui::ProcessEvents(50);
  QTreeView* list = log->List();
  constexpr int kRecordNumberColumn = 11;
  constexpr uint32_t kKeyColumn = 0x0140000A;  // the record layer's record number

  // Record 121 stands third after two lost numbers (50, 100); the other is the last but one.
  const uint32_t numbers[] = {121, facts.seqs.back() - 1};
  for (const uint32_t number : numbers) {
    SCOPED_TRACE(number);
    const auto at = std::find(facts.seqs.begin(), facts.seqs.end(), number);
    ASSERT_NE(at, facts.seqs.end());
    const double hours = facts.seconds[static_cast<size_t>(at - facts.seqs.begin())] / 3600.0;
    int row = -1;
    for (int r = 0; r < list->model()->rowCount() && row < 0; ++r)
      if (list->model()->index(r, kRecordNumberColumn).data().toString() == QString::number(number))
        row = r;
    ASSERT_GE(row, 0) << "the log lists the record";
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect cell = list->visualRect(index);
    ui::MouseDoubleClick(*list->viewport(), {cell.center().x(), cell.center().y()});
    EXPECT_TRUE(ui::WaitUntil(
        [&] {
          const std::vector<GraphMarker> marks = curves->Panel().GetMarkers();
          return !marks.empty() && std::abs(marks.front().x - hours) < 1e-9;
        },
        5000))
        << "the curves mark the record's time";
    const int located = grid->LocatedRow() - grid->Model().FirstVisibleRow();
    ASSERT_GE(located, 0);
    ASSERT_LT(located, grid->Model().DescribedRows());
    const FoldRowInfo& shown = grid->Model().Rows()[static_cast<size_t>(located)];
    const gridview::Catalogue& catalogue = grid->LayerCatalogue(kRecordLayer);
    const size_t key = static_cast<size_t>(
        std::find(catalogue.begin(), catalogue.end(), kKeyColumn) - catalogue.begin());
    ASSERT_LT(key, shown.texts.size());
    EXPECT_EQ(shown.texts[key], std::to_wstring(number)) << "the grid's arrow row is the record";
    ui::SaveScreenshot(ui::Grab(*m_frame), "test_window_log_lost_" + std::to_string(number));
  }
  ui::SaveScreenshot(ui::Grab(*log), "test_window_log_lost_list");
  EXPECT_TRUE(m_messages.empty());
  log->DispatchCommand(platform::kIdCancel);
  Close();
}

// 日志 picked from the grid's menu as a person does: the log window opens centred on the main
// window; moved aside and covered, it comes forward where it was left when 日志 is picked again.
TEST_F(TestWindowTest, TheLogCommandTwiceBringsTheLogWindowForwardWhereItWas)
{
  CChildFrame* child = Open(Copy("log_twice.qdr"));
  ASSERT_NE(child, nullptr);
  gridview::CGridView* grid = child->GridPane();
  const auto pickLog = [&](const char* shot) {
    const platform::ModalResponder previous = platform::SetModalResponder({});
    bool picked = false;
    QTimer::singleShot(100, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr)
        return;
      ui::SaveScreenshot(ui::Grab(*menu), shot);
      for (QAction* action : menu->actions())
        if (action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("日志"))) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
          picked = true;
          return;
        }
      menu->close();
    });
    const platform::Rect rows = grid->Areas().rows;
    const platform::Point at{rows.left + 60, rows.top + 5};
    // A right click as the window system gives it: press, release, then the context-menu event.
    QCursor::setPos(grid->mapToGlobal(QPoint(at.x, at.y)));
    ui::MouseClick(*grid, at, Qt::RightButton);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(at.x, at.y),
                            grid->mapToGlobal(QPoint(at.x, at.y)));
    QApplication::sendEvent(grid, &event);
    ui::ProcessEvents(100);
    platform::SetModalResponder(previous);
    return picked;
  };

  ASSERT_TRUE(pickLog("test_window_log_menu_first"));
  CLogModDlg* log = grid->LogDialog();
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(log->isVisible());
  // Centred as far as the window frame's margins, which are known once it shows.
  constexpr int kFrameMargin = 4;
  const QPoint frameCentre = m_frame->frameGeometry().center();
  EXPECT_LE(std::abs(log->frameGeometry().center().x() - frameCentre.x()), kFrameMargin);
  EXPECT_LE(std::abs(log->frameGeometry().center().y() - frameCentre.y()), kFrameMargin);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(log->frameGeometry()));
  EXPECT_TRUE(ui::WaitUntil([&] { return QApplication::activeWindow() == log; }));
  ui::SaveScreenshot(ui::Grab(*log), "test_window_log_first");

  log->move(log->pos() + QPoint(120, 80));
  const QPoint moved = log->pos();
  QApplication::setActiveWindow(m_frame.get());
  m_frame->raise();
  ui::ProcessEvents(50);
  ASSERT_NE(QApplication::activeWindow(), log);
  ASSERT_TRUE(pickLog("test_window_log_menu_again"));
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(log->pos(), moved) << "where the user left it";
  EXPECT_TRUE(ui::WaitUntil([&] { return QApplication::activeWindow() == log; }))
      << "brought forward";
  ui::SaveScreenshot(ui::Grab(*log), "test_window_log_again");
  log->DispatchCommand(platform::kIdCancel);
  Close();
}

// The export dialog over a maximised test on the engineer's screen: the custom report's settings
// panel, opened beside it, lies within the screen with all its page tabs on its strip.
TEST_F(TestWindowTest, TheCustomReportPanelLiesWithinTheScreen)
{
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.width(), ui::kScreenWidth);
  m_frame->setGeometry(area);
  ui::ProcessEvents(50);
  CChildFrame* child = Open(Copy("custom_panel.qdr"));
  ASSERT_NE(child, nullptr);
  QAction* exportAction = ExportAction();
  ASSERT_NE(exportAction, nullptr);
  bool checked = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dlg = dynamic_cast<reportview::CDlgReport*>(QApplication::activeModalWidget());
    if (dlg == nullptr || checked)
      return;
    checked = true;
    dlg->Radio(reportview::CDlgReport::kIdCustom)->click();
    ui::ProcessEvents(50);
    reportview::CDlgReportCustom* panel = dlg->CustomPanel();
    EXPECT_TRUE(panel != nullptr && panel->isVisible());
    if (panel != nullptr) {
      const QRect frame = panel->frameGeometry();
      EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height();
      EXPECT_FALSE(frame.intersects(dlg->frameGeometry())) << "beside the dialog";
      const auto& tabs = panel->Tabs()->GetLayout();
      EXPECT_EQ(tabs.first, 0) << "every tab on the strip";
      EXPECT_EQ(tabs.last, panel->Tabs()->GetItemCount() - 1) << "every tab on the strip";
      ui::SaveScreenshot(ui::Grab(*panel), "custom_report_panel_on_screen");
    }
    dlg->ExitButton()->click();
  });
  driver.start(30);
  exportAction->trigger();
  driver.stop();
  EXPECT_TRUE(checked);
}

// A test-data file made read-only keeps every byte when its window closes with a layout of its
// own, whoever runs the program (the tests run as root, who may write it); the layout table still
// takes the layout.
TEST_F(TestWindowTest, AReadOnlyFileKeepsItsBytesWhenItsWindowCloses)
{
  const std::wstring path = Copy("read_only.qdr");
  fs::permissions(fs::path(path), fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read,
                  fs::perm_options::replace);
  const auto bytes = [&] {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  CChildFrame* child = Open(path);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(testwindow::FirstColumnWidth(*child, 171), 171) << "a layout of the user's";
  const int32_t key = child->GetDocument()->LayoutKey();
  Close();
  EXPECT_TRUE(bytes() == before) << "the file as it was, byte for byte";
  const ViewLayout kept = CKetrinApp::Instance().Parameters()->FindCustomCfg(key);
  bool widthKept = false;
  for (const auto* columns : {&kept.cycleColumns, &kept.stepColumns, &kept.recordColumns})
    for (const ColumnSetting& c : *columns)
      widthKept = widthKept || c.dwWidth == 171;
  EXPECT_TRUE(widthKept) << "the layout table took the layout";
  std::cout << "run as uid " << ::getuid() << "\n";
}

}  // namespace test_window_test
