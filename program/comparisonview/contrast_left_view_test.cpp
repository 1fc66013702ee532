// The comparison window off screen: the left pane with four files and their swatches, the mode
// buttons and the time box reaching the right-hand panes, and a row's index build on its worker
// while the window's thread goes on handling its messages.
#include "program/comparisonview/contrast_left_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QFontMetrics>
#include <future>
#include <vector>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_step_choice.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/curveview/graph_view.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/sample_cell_test_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

namespace ui = platform::uitest;
constexpr int kLoadTimeoutMs = 60000;

class ContrastWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    ui::EnsureApplication();
    s_dir = new testsupport::TempDir("contrast_window");
    const std::string& d = s_dir->Path();
    ASSERT_TRUE(testsupport::WriteThreeCycleCell(d + "three cycles.qdr"));
    ASSERT_TRUE(testsupport::WriteGridFixture(d + "grid.qdr"));
    ASSERT_TRUE(testsupport::WriteGridFixtureOtherAux(d + "grid.other.qdr"));
    ASSERT_TRUE(testsupport::WriteSampleCellTest(d + "sample cell.qdr"));
    ASSERT_TRUE(testsupport::WriteSampleCellTest(d + "R&D cell.qdr"));
    ASSERT_TRUE(testsupport::WriteSampleCellTest(d + "RD cell.qdr"));
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      m_messages.push_back(request.caption + L"|" + request.text);
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    m_frame = std::make_unique<CContrastChildFrame>(QSize(900, 600));
    ui::ShowWidget(*m_frame, 900, 600);
  }
  void TearDown() override
  {
    m_frame.reset();
    platform::SetModalResponder(m_previous);
  }

  static std::wstring Path(const char* name)
  {
    return platform::FsPathToWide(s_dir->Path() + name);
  }
  CContrastLeftView& Left() { return *m_frame->LeftView(); }
  bool WaitLoads()
  {
    return ui::WaitUntil([this] { return Left().Files().LoadsRunning() == 0; }, kLoadTimeoutMs);
  }

  static testsupport::TempDir* s_dir;
  std::unique_ptr<CContrastChildFrame> m_frame;
  std::vector<std::wstring> m_messages;
  platform::ModalResponder m_previous;
};

testsupport::TempDir* ContrastWindowTest::s_dir = nullptr;

TEST_F(ContrastWindowTest, TheLeftPaneShowsFourFilesWithTheirSwatches)
{
  for (const char* name : {"three cycles.qdr", "grid.qdr", "grid.other.qdr", "sample cell.qdr"})
    Left().AddFile(Path(name));
  Left().Files().SetCheck(0, true);
  Left().Files().LoadItem(1);
  ASSERT_TRUE(WaitLoads());
  ui::ProcessEvents(50);
  EXPECT_EQ(Left().StatusLine(), L"(4) 加载(2) 未加载(2) 失败(0)");
  CContrastCheckBoxListCtrl& list = *Left().List();
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetItemText(0), L"(Cycles=3, Steps=12) three cycles");
  EXPECT_EQ(list.GetItemText(3), L"(未加载) sample cell");
  EXPECT_TRUE(list.GetCheck(0));
  EXPECT_EQ(list.geometry(), QRect(20, 125, Left().width() - 25, Left().height() - 130));

  const QImage pane = ui::Grab(Left());
  ui::SaveScreenshot(pane, "contrast_left_pane_four_files");
  const QImage shot = ui::Grab(list);
  // Row layout: the box 2 pixels in and centred, the swatches 4 to 28 pixels right of it, one
  // pixel above and below it, 6 pixels each; the text after them.
  for (int row = 0; row < 4; ++row) {
    const platform::Rect r = list.ItemRect(row);
    const int boxLeft = r.left + 2;
    const int boxTop = r.top + (r.Height() - 14) / 2;
    const ContrastFileItem& item = *Left().Files().Row(row).item;
    for (int axis = 0; axis < 4; ++axis) {
      const int left = boxLeft + 14 + 4 + 6 * axis;
      const platform::Rect swatch{left, boxTop - 1, left + 6, boxTop + 15};
      EXPECT_EQ(ui::CountColor(shot, swatch, item.colours[axis]), 6 * 16)
          << "row " << row << " axis " << axis;
    }
    EXPECT_EQ(ui::CountColor(shot, {boxLeft + 14 + 28, r.top, r.right, r.bottom}, item.colours[1]),
              0)
        << "no swatch in the text, row " << row;
  }
  // The pool's colours (0x00BBGGRR) row by row; the fourth file draws the fallback four times.
  const COLORREF fallback = 0xFF0000;
  EXPECT_EQ(ui::PixelAt(shot, list.GetSwatchRect(0, 1).left + 2, list.GetSwatchRect(0, 1).top + 2),
            0x00FF00u);
  EXPECT_EQ(ui::PixelAt(shot, list.GetSwatchRect(2, 0).left + 2, list.GetSwatchRect(2, 0).top + 2),
            0xAEAD80u);
  EXPECT_EQ(ui::PixelAt(shot, list.GetSwatchRect(3, 3).left + 2, list.GetSwatchRect(3, 3).top + 2),
            fallback);
  // The status line in the pane, after its picture.
  EXPECT_GT(
      ui::CountDark(pane, {CContrastLeftView::kStatusLeft, CContrastLeftView::kStatusTop,
                           CContrastLeftView::kStatusLeft + 150, CContrastLeftView::kStatusBottom}),
      20);
}

// A row shows its file's name as written: an '&' in it is drawn, not taken for a mnemonic mark.
TEST_F(ContrastWindowTest, ARowShowsTheAmpersandOfItsFileName)
{
  for (const char* name : {"R&D cell.qdr", "RD cell.qdr"})
    Left().AddFile(Path(name));
  ui::ProcessEvents(50);
  CContrastCheckBoxListCtrl& list = *Left().List();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItemText(0), L"(未加载) R&D cell");
  const QImage shot = ui::Grab(list);
  ui::SaveScreenshot(shot, "contrast_left_pane_ampersand_name");
  // How far right a row's text reaches: its last column with a dark pixel.
  const auto textEnd = [&](int row) {
    const platform::Rect r = list.GetTextRect(row);
    int end = r.left;
    for (int x = r.left; x < r.right; ++x)
      if (ui::CountDark(shot, {x, r.top, x + 1, r.bottom}) > 0)
        end = x;
    return end;
  };
  EXPECT_GT(textEnd(0), textEnd(1) + 3) << "the '&' takes its room";
}

// The status line's counts and the buttons' texts show whole in both languages: the left pane is
// wide enough for the line and the buttons for their texts, side by side without overlapping.
TEST_F(ContrastWindowTest, TheStatusLineAndTheButtonsShowWholeInBothLanguages)
{
  for (int i = 0; i < 12; ++i)
    Left().AddFile(Path("sample cell.qdr"));
  for (const int language : {0, 1}) {
    MultiLang::MultiLangMng::Instance().SetCurLangType(language == 1 ? MultiLang::kLangEn
                                                                     : MultiLang::kLangCh);
    Left().OnDataChanged();
    ui::ProcessEvents(20);
    const QString line = QString::fromStdWString(Left().StatusLine());
    // The line is painted in the comparison's font, the one of the pane's buttons.
    const QAbstractButton* button = Left().findChild<QAbstractButton*>();
    ASSERT_NE(button, nullptr);
    const int needed =
        CContrastLeftView::kStatusLeft + QFontMetrics(button->font()).horizontalAdvance(line);
    EXPECT_LE(needed, Left().width()) << line.toStdString();
    const QList<QAbstractButton*> buttons = Left().findChildren<QAbstractButton*>();
    for (const QAbstractButton* b : buttons) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      EXPECT_LE(b->geometry().right(), Left().width()) << b->text().toStdString();
      for (const QAbstractButton* other : buttons) {
        if (other != b) {
          EXPECT_FALSE(b->geometry().intersects(other->geometry())) << b->text().toStdString();
        }
      }
    }
  }
  ui::SaveScreenshot(ui::Grab(*m_frame), "contrast_status_line_english");
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  Left().OnDataChanged();
}

TEST_F(ContrastWindowTest, ButtonsAndChecksReachBothRightPanes)
{
  CContrastView& curves = *m_frame->CurveView();
  CContrastListView& table = *m_frame->Table();
  EXPECT_TRUE(Left().Button(contrastview::kIdWholeMode)->isChecked());
  EXPECT_FALSE(Left().Button(contrastview::kIdRelativeTime)->isChecked());
  struct Click {
    unsigned button;
    int rebuilds;  // in all, after the click
  };
  const Click clicks[] = {{contrastview::kIdWholeMode, 0},
                          {contrastview::kIdCycleMode, 1},
                          {contrastview::kIdStepMode, 2},
                          {contrastview::kIdRelativeTime, 3},
                          {contrastview::kIdRelativeTime, 4}};
  for (const Click& c : clicks) {
    Left().Button(c.button)->click();
    EXPECT_EQ(curves.Rebuilds(), c.rebuilds) << c.button;
    EXPECT_EQ(table.Rebuilds(), c.rebuilds) << c.button;
  }
  EXPECT_EQ(Left().Files().Param().mode, kContrastSteps);

  // A click on a row's box loads it; the rebuild follows the load.
  Left().AddFile(Path("three cycles.qdr"));
  CContrastCheckBoxListCtrl& list = *Left().List();
  const platform::Rect box = list.GetCheckBoxRect(0);
  ui::MouseClick(list, {box.left + 7, box.top + 7});
  EXPECT_EQ(curves.Rebuilds(), 4);
  ASSERT_TRUE(WaitLoads());
  EXPECT_EQ(curves.Rebuilds(), 5);
  EXPECT_EQ(Left().Files().Row(0).item->include, 1);
  EXPECT_TRUE(m_messages.empty());

  // The language message: texts of the pane in English, passed on to the table.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  Left().SendMessage(contrastview::WM_CONTRAST_LANGUAGE);
  EXPECT_EQ(Left().StatusLine(), L"(1) Loaded(1) Unloaded(0) failing(0)");
  EXPECT_EQ(Left().Button(contrastview::kIdWholeMode)->text(), QStringLiteral("Record Contrast"));
  EXPECT_EQ(table.LanguageChanges(), 1);
  // The frame passes the cycle export on to the curve view, and the table's command 32790 runs
  // it over the table: the cycle export entry with the file list's comparison settings.
  std::vector<QWidget*> parents;
  std::vector<CContrastParam*> params;
  ContrastCycleExportEntry() = [&](QWidget* over, CContrastParam& p) {
    parents.push_back(over);
    params.push_back(&p);
  };
  m_frame->SendMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT, 0, 0);
  EXPECT_EQ(curves.CycleExports(), 1);
  EXPECT_TRUE(table.DispatchCommand(contrastview::kCmdExportCycleRecords));
  ContrastCycleExportEntry() = nullptr;
  EXPECT_EQ(parents, (std::vector<QWidget*>{&curves, &table}));
  EXPECT_EQ(params, (std::vector<CContrastParam*>(2, &Left().Files().Param())));
}

TEST_F(ContrastWindowTest, ALoadHeldOnItsWorkerLeavesTheWindowAnswering)
{
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Left().SetBuildGate([released] { released.wait(); });
  Left().AddFileAndCheck(Path("grid.qdr"));
  EXPECT_EQ(Left().List()->GetItemText(0), L"(正在加载...) ");

  bool handled = false;
  constexpr unsigned kProbe = 0x7F01;
  Left().OnMessage(kProbe, [&](platform::WParam, platform::LParam) {
    handled = true;
    return platform::LResult{0};
  });
  ASSERT_TRUE(Left().PostMessage(kProbe));
  EXPECT_TRUE(ui::WaitUntil([&] { return handled; }))
      << "the posted message is handled while the build waits";
  EXPECT_EQ(Left().Files().LoadsRunning(), 1);
  EXPECT_EQ(m_frame->CurveView()->Rebuilds(), 0);

  release.set_value();
  ASSERT_TRUE(WaitLoads());
  EXPECT_EQ(Left().List()->GetItemText(0).rfind(L"(Cycles=", 0), 0u);
  EXPECT_EQ(Left().StatusLine(), L"(1) 加载(1) 未加载(0) 失败(0)");
  EXPECT_EQ(m_frame->CurveView()->Rebuilds(), 1);
  EXPECT_EQ(m_frame->Table()->Rebuilds(), 1);
}

TEST_F(ContrastWindowTest, TheDeleteKeyAndTheMenusRemoveRowsAndTheirColours)
{
  for (const char* name : {"three cycles.qdr", "grid.qdr", "three cycles.qdr"})
    Left().AddFile(Path(name));
  CContrastCheckBoxListCtrl& list = *Left().List();
  // Rows 1 and 2 selected (the second with Ctrl) go together.
  for (int row : {1, 2}) {
    const platform::Rect text = list.GetTextRect(row);
    ui::MouseClick(list, {text.left + 10, text.top + 5}, Qt::LeftButton,
                   row == 1 ? Qt::NoModifier : Qt::ControlModifier);
  }
  ui::KeyClick(list, Qt::Key_Delete);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItemText(0), L"(未加载) three cycles");
  EXPECT_EQ(Left().Files().Pool().HandedOut(), 4);

  // The pane's menu outside the list: "删除所有".
  platform::SetModalResponder([](const platform::ModalRequest& request) {
    return platform::ModalAnswer{request.kind == platform::ModalKind::kMenu
                                     ? static_cast<int>(contrastview::kCmdDeleteAll)
                                     : platform::kIdOk,
                                 {}};
  });
  ui::MouseClick(Left(), {150, 20}, Qt::RightButton);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(Left().Files().Pool().HandedOut(), 0);
  EXPECT_EQ(Left().StatusLine(), L"(0) 加载(0) 未加载(0) 失败(0)");
}

// The pane's open dialog starts in the folder of the list's last file, not in the working folder,
// and adds the files chosen.
TEST_F(ContrastWindowTest, TheOpenDialogStartsInTheFolderOfTheListsLastFile)
{
  Left().AddFile(Path("three cycles.qdr"));
  std::vector<std::wstring> starts;
  platform::SetModalResponder([&](const platform::ModalRequest& request) {
    if (request.kind == platform::ModalKind::kOpenFiles)
      starts.push_back(request.initial);
    return platform::ModalAnswer{platform::kIdOk, {Path("grid.qdr")}};
  });
  Left().OnOpenFiles();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(std::filesystem::path(starts[0]).lexically_normal(),
            std::filesystem::path(Path("")).lexically_normal());
  ASSERT_EQ(Left().List()->GetCount(), 2);
  EXPECT_EQ(Left().List()->GetItemText(1), L"(未加载) grid");
}

TEST_F(ContrastWindowTest, TheCurveViewDrawsTheCheckedFilesBelowItsTabs)
{
  Left().Button(contrastview::kIdCycleMode)->click();
  Left().AddFileAndCheck(Path("three cycles.qdr"));
  ASSERT_TRUE(WaitLoads());
  CContrastView& view = *m_frame->CurveView();
  CContrastWnd& wnd = *view.CurveWnd();
  ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, kLoadTimeoutMs));
  ui::ProcessEvents(50);
  // The default group, test time against voltage: one curve per chosen cycle.
  EXPECT_EQ(wnd.GetCurveGroup().xType, 1);
  EXPECT_EQ(wnd.Curves().GetCurves().size(), 3u);
  EXPECT_EQ(view.Tabs()->geometry(), QRect(0, 0, view.width(), CContrastView::kTabHeight));
  EXPECT_EQ(wnd.geometry(), QRect(0, 30, view.width(), view.height() - 30));
  const QImage shot = ui::Grab(view);
  ui::SaveScreenshot(shot, "contrast_view_three_cycles");
  const platform::Rect panel = wnd.Layout().panel.Offset(0, 30);
  const COLORREF colour = Left().Files().Row(0).item->colours[0];
  EXPECT_GT(ui::CountColor(shot, panel, colour), 100);

  // The printout: the composed picture at 1.1 times its size in printer pixels per 96.
  const platform::Rect client = view.GetClientRect();
  const platform::Size viewport =
      curveview::PrintViewportExtent({client.Width(), client.Height()}, 192, 192);
  constexpr COLORREF kUnpainted = RGB(255, 0, 255);
  platform::Bitmap page(viewport.cx + 20, viewport.cy + 20);
  page.Fill(kUnpainted);
  {
    platform::DrawContext dc(page);
    view.MakePrintout().drawPage(dc, 0, {0, 0, page.Width(), page.Height()}, 192);
  }
  EXPECT_EQ(page.GetPixel(viewport.cx - 3, viewport.cy - 3), RGB(255, 255, 255));
  EXPECT_EQ(page.GetPixel(viewport.cx + 2, 10), kUnpainted);
  EXPECT_EQ(page.GetPixel(10, viewport.cy + 2), kUnpainted);
  EXPECT_GT(ui::CountColor(page.Image(), {0, 0, viewport.cx, viewport.cy}, colour), 100);
}

TEST_F(ContrastWindowTest, TheStepSettingStoresTheUncheckedStepNumbersAndRebuilds)
{
  Left().Button(contrastview::kIdStepMode)->click();
  Left().AddFileAndCheck(Path("three cycles.qdr"));
  ASSERT_TRUE(WaitLoads());
  CContrastView& view = *m_frame->CurveView();
  std::vector<int32_t> shown;
  curveview::StepSettingEditor previous = curveview::StepSettingEditorEntry();
  curveview::StepSettingEditorEntry() =
      [&](curveview::CJqGraphTabCtrl&, const std::vector<ContrastFileItem*>& files,
          const std::shared_ptr<const curveview::StepChoiceLists>& choices) {
        auto edited = std::make_shared<curveview::StepChoiceLists>(*choices);
        for (const GraphStepChoice& e : edited->front())
          shown.push_back(e.stepNumber);
        edited->front()[1].chosen = 0;
        return std::optional<curveview::StepSettingResult>({files, edited});
      };
  view.SendMessage(WM_CURVE_COMMAND, kCmdCycleStepSetting);
  curveview::StepSettingEditorEntry() = previous;
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Left().Files().Row(0).item->excludedSteps, (std::vector<uint32_t>{2}));
  CContrastWnd& wnd = *view.CurveWnd();
  EXPECT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, kLoadTimeoutMs));
  EXPECT_EQ(wnd.Curves().GetCurves().size(), Left().Files().Row(0).item->steps.size());
}

// The curve-group dialog of the comparison offers the columns of the drawn file's record layout:
// the sample cell's temperature (0x01700028, 25 to 31 °C in its records) is chosen and drawn.
// Once the file is gone the dialog is offered no layout of it.
TEST_F(ContrastWindowTest, TheCurveGroupDialogOffersTheColumnsOfTheComparedFile)
{
  constexpr uint32_t kTemperature = 0x01700028;
  Left().AddFileAndCheck(Path("sample cell.qdr"));
  ASSERT_TRUE(WaitLoads());
  CContrastView& view = *m_frame->CurveView();
  std::vector<const VYK90::VarInfoTable*> offered;
  curveview::CurveGroupEditor previous = curveview::CurveGroupEditorEntry();
  curveview::CurveGroupEditorEntry() = [&](curveview::CJqGraphTabCtrl&,
                                           const curveview::CurveGroupEditRequest& request) {
    offered.push_back(request.table);
    CurveGroup g;
    g.xType = kCurveTestTime;
    g.yTypes[0] = static_cast<int32_t>(kTemperature);
    g.items[0].push_back({0x000000FF, 1, L"", -1});
    g.name = L"temperature";
    return std::optional<curveview::CurveGroupEditResult>({CurveGroupsToString({g}), 0xFFFFFF});
  };
  view.SendMessage(WM_CURVE_COMMAND, kCmdGraphSetting);
  ASSERT_EQ(offered.size(), 1u);
  ASSERT_NE(offered[0], nullptr);
  const std::vector<VYK90::VarInfoEntry>& columns = offered[0]->columns;
  EXPECT_TRUE(std::any_of(columns.begin(), columns.end(),
                          [](const VYK90::VarInfoEntry& e) { return e.varId == kTemperature; }));
  CContrastWnd& wnd = *view.CurveWnd();
  ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, kLoadTimeoutMs));
  ASSERT_EQ(wnd.Curves().GetCurves().size(), 1u);
  const std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint> points =
      wnd.Curves().GetCurves()[0]->GetOverviewPoints();
  ASSERT_FALSE(points.empty());
  for (const NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint& p : points) {
    EXPECT_GE(p.y, 24.9f);
    EXPECT_LE(p.y, 31.1f);
  }
  // The axis is named as the file names its column.
  const CRulerCtrlExY& y1 = *wnd.findChildren<CRulerCtrlExY*>()[0];
  EXPECT_TRUE(y1.m_strTitle.starts_with(L"温度")) << platform::ShownText(y1.m_strTitle);

  Left().Files().DeleteAll();
  view.SendMessage(WM_CURVE_COMMAND, kCmdGraphSetting);
  curveview::CurveGroupEditorEntry() = previous;
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1], nullptr);
}

TEST_F(ContrastWindowTest, ThePanelsMenuToolsWheelAndDoubleClickActForTheComparison)
{
  Left().Button(contrastview::kIdCycleMode)->click();
  Left().AddFileAndCheck(Path("three cycles.qdr"));
  ASSERT_TRUE(WaitLoads());
  CContrastView& view = *m_frame->CurveView();
  CContrastWnd& wnd = *view.CurveWnd();
  CContrastPanel& panel = wnd.Panel();
  ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, kLoadTimeoutMs));
  ui::ProcessEvents(50);
  EXPECT_LT(panel.GetToolState(), 0) << "no mouse tool before the user picks one";

  // The context menu: the comparison's items, its commands reaching the view.
  std::vector<std::wstring> texts;
  unsigned pick = kCmdExportCycleData;
  platform::ModalResponder outer = platform::SetModalResponder([&](const platform::ModalRequest& r) {
    texts.clear();
    for (int i = 0; r.menu != nullptr && i < r.menu->GetItemCount(); ++i)
      texts.push_back(r.menu->GetItemText(i));
    return platform::ModalAnswer{static_cast<int>(pick), {}};
  });
  ui::MousePress(panel, {20, 20}, Qt::RightButton);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"图形恢复 Ctrl+R", L"", L"图形设置", L"显示循环和工步设置",
                                              L"导出循环对比数据", L"", L"复制   Ctrl+C", L"", L"打印预览",
                                              L"打印   Ctrl+P"}));
  EXPECT_EQ(view.CycleExports(), 1);
  view.SendMessage(contrastview::WM_CONTRAST_CYCLE_EXPORT);
  EXPECT_EQ(view.CycleExports(), 2) << "10104 reaches the same export";
  platform::SetModalResponder(outer);

  // The toolbar's tools reach the panel through the view.
  EXPECT_TRUE(view.DispatchCommand(kCmdToolZoomIn));
  EXPECT_EQ(panel.GetToolState(), CGraphPanel::kStateZoomIn);

  // The wheel zooms over the plot only; 10012 leaves the X range where it is.
  const AxisRange before = panel.GetRangeTable().x;
  ui::Wheel(*view.Tabs(), {100, 10}, 120);
  ui::Wheel(*wnd.findChildren<CRulerCtrlExX*>().front(), {100, 10}, 120);
  EXPECT_EQ(panel.GetRangeTable().x, before);
  double x = before.min + 1;
  panel.SendMessage(WM_GRAPH_LOCATE_X, reinterpret_cast<platform::WParam>(&x));
  EXPECT_EQ(panel.GetRangeTable().x, before);
  ui::Wheel(panel, {panel.width() / 2, panel.height() / 2}, 120);
  EXPECT_LT(panel.GetRangeTable().x.max - panel.GetRangeTable().x.min, before.max - before.min);

  // A double click beside the curves clears the selection; on a curve it keeps it.
  const auto& curves = wnd.Curves().GetCurves();
  ASSERT_FALSE(curves.empty());
  ui::Grab(panel);  // the picture the hit test reads
  const std::vector<platform::Point> points = curves[0]->GetScreenPoints();
  ASSERT_FALSE(points.empty());
  const platform::Point on = points[points.size() / 2];
  ui::MouseClick(panel, on);
  ASSERT_NE(curves[0]->GetSelected(), 0);
  ui::MouseDoubleClick(panel, on);
  EXPECT_NE(curves[0]->GetSelected(), 0);
  ui::MouseDoubleClick(panel, {2, 2});
  EXPECT_EQ(curves[0]->GetSelected(), 0);
}

}  // namespace
