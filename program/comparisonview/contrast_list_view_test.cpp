// The comparison table in its window off screen: a file of five cycles above the three-cycle cell,
// their cycle rows and capacities, headers that follow the language and the unit, and the rows
// and curves that select each other, with the popup's hide and show.
#include "program/comparisonview/contrast_list_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>

#include "language/multi_lang.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/comparisonview/contrast_left_view.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/comparisonview/contrast_table_model.h"
#include "program/comparisonview/contrast_wnd.h"
#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_tab_ctrl.h"
#include "program/settings/unit_scheme.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

namespace ui = platform::uitest;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using Cells = std::vector<std::wstring>;
constexpr int kTableLoadMs = 30000;

class ContrastTableWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    ui::EnsureApplication();
    s_dir = new testsupport::TempDir("contrast_table_window");
    ASSERT_TRUE(testsupport::WriteCycledCell(s_dir->Path() + "five cycles.qdr", 5));
    ASSERT_TRUE(testsupport::WriteThreeCycleCell(s_dir->Path() + "three cycles.qdr"));
  }
  static void TearDownTestSuite()
  {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    Language(MultiLang::kLangCh);
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      ++m_modals;
      return platform::ModalAnswer{request.kind == platform::ModalKind::kMenu ? m_pick : 0, {}};
    });
    m_units.m_nUnitV = 1;
    m_frame = std::make_unique<CContrastChildFrame>(QSize(1000, 700),
                                                    ContrastWndServices{nullptr, &m_units});
    ui::ShowWidget(*m_frame, 1000, 700);
    // The cycle comparison of both files, the five-cycle file first.
    m_frame->LeftView()->Button(contrastview::kIdCycleMode)->click();
    ContrastFileList& files = m_frame->LeftView()->Files();
    ASSERT_TRUE(files.AddFile(platform::FsPathToWide(s_dir->Path() + "five cycles.qdr")));
    ASSERT_TRUE(files.AddFile(platform::FsPathToWide(s_dir->Path() + "three cycles.qdr")));
    files.CheckAll();
    ASSERT_TRUE(ui::WaitUntil([&] { return files.LoadsRunning() == 0; }, kTableLoadMs));
    ASSERT_TRUE(ui::WaitUntil([&] { return !Wnd().IsLoading(); }, kTableLoadMs));
    ui::ProcessEvents(50);
  }
  void TearDown() override
  {
    m_frame.reset();
    platform::SetModalResponder(m_previous);
    Language(MultiLang::kLangCh);
  }

  static void Language(int language)
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(language);
  }
  CContrastListView& Table() { return *m_frame->Table(); }
  CContrastWnd& Wnd() { return *m_frame->CurveView()->CurveWnd(); }
  ContrastFileItem& File(int row) { return *m_frame->LeftView()->Files().Row(row).item; }
  Cells Row(int row) { return Table().Model().Table().rows.at(static_cast<size_t>(row)).cells; }
  Cells Headers()
  {
    Cells headers;
    const ContrastTableModel& model = Table().Model();
    for (int c = 0; c < model.columnCount(); ++c)
      headers.push_back(model.headerData(c, Qt::Horizontal).toString().toStdWString());
    return headers;
  }
  // Clicks a row of the list (the left button, or the right one with the popup's pick).
  void Click(int row, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers keys = Qt::NoModifier)
  {
    QTableView& list = Table().List();
    const QRect cell = list.visualRect(Table().Model().index(row, 1));
    ui::MouseClick(*list.viewport(), {cell.center().x(), cell.center().y()}, button, keys);
    if (button == Qt::RightButton) {
      const QPoint at = cell.center();
      Q_EMIT list.customContextMenuRequested(at);
    }
  }
  // The (cycle, shown, selected) of each curve of a file, in manager order.
  struct CurveState {
    uint32_t cycle;
    bool shown;
    int selected;
    bool operator==(const CurveState&) const = default;
  };
  std::vector<CurveState> CurvesOf(int file)
  {
    std::vector<CCurveBase*> curves;
    Wnd().Curves().CollectCurvesOfFile(File(file).statistics.get(), &curves);
    std::vector<CurveState> out;
    for (CCurveBase* c : curves) {
      const auto* source = dynamic_cast<const CContrastCycleDataSource*>(CContrastWnd::SourceOf(c));
      out.push_back({source ? source->GetCycle() : 99, c->IsVisible(), c->GetSelected()});
    }
    return out;
  }

  static testsupport::TempDir* s_dir;
  CUnitScheme m_units;
  std::unique_ptr<CContrastChildFrame> m_frame;
  platform::ModalResponder m_previous;
  int m_modals = 0;
  int m_pick = 0;
};

testsupport::TempDir* ContrastTableWindowTest::s_dir = nullptr;

TEST_F(ContrastTableWindowTest, TheCycleTableShowsCapacitiesAndItsHeadersFollowLanguageAndUnit)
{
  // Rows 0-5: the five-cycle file and its cycles; rows 6-9: the three-cycle cell.
  ASSERT_EQ(Table().Model().rowCount(), 10);
  EXPECT_EQ(Row(0), (Cells{L"five cycles", L"", L"", L"", L"", L""}));
  EXPECT_EQ(Row(5), (Cells{L"", L"5", L"1000.00000", L"950.00000", L"", L""}));
  EXPECT_EQ(Row(6)[0], L"three cycles");
  EXPECT_EQ(Row(9), (Cells{L"", L"3", L"1000.00000", L"950.00000", L"", L""}));
  EXPECT_EQ(Headers()[2], L"充电容量/mAh");
  EXPECT_EQ(Table().List().columnWidth(4), 150);
  EXPECT_EQ(Table().List().rowHeight(1), CContrastListView::kRowHeight);
  ui::SaveScreenshot(ui::Grab(*m_frame), "contrast_window_table_zh");

  // The language switch of the main window renames the headers; the cells stay.
  Language(MultiLang::kLangEn);
  for (platform::Window* pane : std::initializer_list<platform::Window*>{
           m_frame->CurveView(), m_frame->LeftView(), &Table()})
    pane->SendMessage(contrastview::WM_CONTRAST_LANGUAGE);
  ui::ProcessEvents(20);
  EXPECT_EQ(Headers(), (Cells{L"File", L"Index", L"ChargeCap/mAh", L"DischargeCap/mAh",
                              L"ChargeCmpCap/mAh/g", L"DischargeCmpCap/mAh/g"}));
  EXPECT_EQ(Row(5), (Cells{L"", L"5", L"1000.00000", L"950.00000", L"", L""}));
  ui::SaveScreenshot(ui::Grab(*m_frame), "contrast_window_table_en");
  // Every header whole: a column at least as wide as its header's text needs, and at least its
  // own width.
  {
    const QHeaderView& header = *Table().List().horizontalHeader();
    const QFontMetrics metrics(header.font());
    const Cells headers = Headers();
    for (int c = 0; c < static_cast<int>(headers.size()); ++c) {
      const int text = metrics.horizontalAdvance(QString::fromStdWString(headers[c]));
      EXPECT_GT(Table().List().columnWidth(c), text) << platform::ShownText(headers[c]);
      EXPECT_GE(Table().List().columnWidth(c), c == 0 || c >= 4 ? 150 : 100);
    }
  }

  // Ampere units chosen (a ruler's unit dialog) while the table shows milliampere-hours: a
  // language switch before the next fill keeps the headers in the unit of the cells.
  m_units.m_nUnitA = 1;
  Language(MultiLang::kLangCh);
  Table().SendMessage(contrastview::WM_CONTRAST_LANGUAGE);
  EXPECT_EQ(Headers()[2], L"充电容量/mAh");
  EXPECT_EQ(Headers()[4], L"充电比容量/mAh/g");
  EXPECT_EQ(Row(5)[3], L"950.00000");
  Language(MultiLang::kLangEn);
  Table().SendMessage(contrastview::WM_CONTRAST_LANGUAGE);

  // Ampere units at the next fill: amperes in the cells and the headers.
  Table().SendMessage(contrastview::WM_CONTRAST_REBUILD);
  EXPECT_EQ(Row(1), (Cells{L"", L"1", L"1.000000", L"0.950000", L"", L""}));
  EXPECT_EQ(Headers()[3], L"DischargeCap/Ah");

  // The whole-test comparison: one range row a file, the headers of that mode.
  m_frame->LeftView()->Button(contrastview::kIdWholeMode)->click();
  EXPECT_EQ(Headers(), (Cells{L"File", L"Start Cycle", L"End Cycle"}));
  EXPECT_EQ(Row(1), (Cells{L"", L"1", L"5"}));
  EXPECT_EQ(Table().Model().rowCount(), 4);
}

TEST_F(ContrastTableWindowTest, RowsAndCurvesSelectEachOtherAndThePopupHidesOtherCycles)
{
  // A click on the curve of the first file's last cycle (drawn where the other file has no
  // cycle) selects that cycle's row.
  std::vector<CCurveBase*> curves;
  Wnd().Curves().CollectCurvesOfFile(File(0).statistics.get(), &curves);
  ASSERT_EQ(curves.size(), 5u);
  const std::vector<platform::Point> points = curves[4]->GetScreenPoints();
  ASSERT_FALSE(points.empty());
  ui::MouseClick(Wnd().Panel(), points[points.size() / 4]);
  EXPECT_EQ(Table().SelectedRows(), (std::vector<int>{5}));

  // A click on the 3rd cycle row of the first file selects that cycle's curve only.
  Click(3);
  EXPECT_EQ(CurvesOf(0),
            (std::vector<CurveState>{
                {0, true, 0}, {1, true, 0}, {2, true, 1}, {3, true, 0}, {4, true, 0}}));
  // A curve of a cycle the second file does not list selects that file's first cycle row.
  File(1).cycles = {1, 2};
  Table().SendMessage(contrastview::WM_CONTRAST_REBUILD);
  Table().SendMessage(contrastview::WM_CONTRAST_CURVE_CLICKED,
                      reinterpret_cast<platform::WParam>(File(1).statistics.get()), 0);
  EXPECT_EQ(Table().SelectedRows(), (std::vector<int>{7}));

  // "隐藏其他曲线" on the 2nd and 4th cycle rows of the first file: those two curves stay, the
  // file below keeps its curves.
  Click(2);
  Click(4, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(Table().SelectedRows(), (std::vector<int>{2, 4}));
  m_pick = contrastview::kCmdHideOtherCurves;
  Click(4, Qt::RightButton, Qt::ControlModifier);
  // (each left click selected its cycle's curves alone)
  EXPECT_EQ(CurvesOf(0),
            (std::vector<CurveState>{
                {0, false, 0}, {1, true, 0}, {2, false, 0}, {3, true, 1}, {4, false, 0}}));
  for (const CurveState& c : CurvesOf(1))
    EXPECT_TRUE(c.shown) << c.cycle;
  const QImage shot = ui::Grab(*m_frame);
  ui::SaveScreenshot(shot, "contrast_window_table_hidden_cycles");

  m_pick = contrastview::kCmdShowAllCurves;
  Click(4, Qt::RightButton, Qt::ControlModifier);
  for (const CurveState& c : CurvesOf(0))
    EXPECT_TRUE(c.shown) << c.cycle;

  // The step comparison has no popup.
  m_frame->LeftView()->Button(contrastview::kIdStepMode)->click();
  const int modals = m_modals;
  Click(1, Qt::RightButton);
  EXPECT_EQ(m_modals, modals);
  EXPECT_EQ(Row(1), (Cells{L"", L"1", L"1", L"恒流充电"}));
  // A language switch renames the headers; the step types stay as filled until the next fill.
  Language(MultiLang::kLangEn);
  Table().SendMessage(contrastview::WM_CONTRAST_LANGUAGE);
  EXPECT_EQ(Headers(), (Cells{L"File", L"Index", L"Step Index", L"Step Type"}));
  EXPECT_EQ(Row(1)[3], L"恒流充电");
  Table().SendMessage(contrastview::WM_CONTRAST_REBUILD);
  EXPECT_EQ(Row(1)[3], L"CC_Chg");
}

// The curve view's cycle and step setting chooses the files' cycles as well as their steps: on OK
// the table lists the cycles the curves then draw, the second and fourth of the five-cycle file.
TEST_F(ContrastTableWindowTest, TheCycleAndStepSettingRefillsTheTableWithTheChosenCycles)
{
  curveview::StepSettingEditor previous = curveview::StepSettingEditorEntry();
  curveview::StepSettingEditorEntry() =
      [](curveview::CJqGraphTabCtrl&, const std::vector<ContrastFileItem*>& files,
         const std::shared_ptr<const curveview::StepChoiceLists>& choices) {
        files.front()->cycles = {1, 3};  // what the dialog's OK writes
        auto edited = std::make_shared<curveview::StepChoiceLists>(*choices);
        return std::optional<curveview::StepSettingResult>({files, edited});
      };
  m_frame->CurveView()->SendMessage(WM_CURVE_COMMAND, kCmdCycleStepSetting);
  curveview::StepSettingEditorEntry() = previous;
  ASSERT_TRUE(ui::WaitUntil([&] { return !Wnd().IsLoading(); }, kTableLoadMs));
  EXPECT_EQ((std::vector<uint32_t>{CurvesOf(0)[0].cycle, CurvesOf(0)[1].cycle}),
            (std::vector<uint32_t>{1, 3}));
  ASSERT_EQ(Table().Model().rowCount(), 7);
  EXPECT_EQ(Row(1)[1], L"2");
  EXPECT_EQ(Row(2)[1], L"4");
  EXPECT_EQ(Row(3)[0], L"three cycles");
}

}  // namespace
