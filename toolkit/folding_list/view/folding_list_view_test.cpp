// The folding list view off screen over the synthetic cycle/step/record access: binding,
// headers and menus, layout, clicks, keys, wheel, scroll bars, header events, pixels and a
// screenshot.
#include "toolkit/folding_list/view/folding_list_view.h"

#include <gtest/gtest.h>

#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "toolkit/folding_list/testing/synthetic_folding_access.h"

namespace NS_ZEQ_LIST {
namespace {

namespace ui = platform::uitest;
using platform::Point;
using platform::Rect;
using testing::SyntheticFoldingAccess;
using testing::SyntheticShape;

constexpr int kWidth = 600;
constexpr int kHeight = 400;  // rows area 20 .. 354: 20 rows on a page

SyntheticShape SmallShape()
{
  SyntheticShape shape;
  shape.cycles = 20;
  shape.stepsPerCycle = 3;
  shape.recordsPerStep = 4;  // 16 rows per cycle, 320 rows
  return shape;
}

class FoldingListViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void Show(SyntheticShape shape = SmallShape())
  {
    access = std::make_unique<SyntheticFoldingAccess>(std::move(shape));
    ui::ShowWidget(view, kWidth, kHeight);
    const auto result =
        view.SendMessage(kMsgBindDataAccess, reinterpret_cast<platform::WParam>(access.get()), 0);
    ASSERT_EQ(result, 0);
    ui::ProcessEvents();
  }

  // A point inside the fold glyph of a page row (layer 0 rows: glyph 2 pixels into the cell).
  static Point GlyphOf(int pageRow)
  {
    return {kLeftMargin + 8, kHeaderHeight + pageRow * kRowHeight + 8};
  }
  // A point on the text of a page row, away from its glyph.
  static Point TextOf(int pageRow) { return {300, kHeaderHeight + pageRow * kRowHeight + 8}; }

  std::unique_ptr<SyntheticFoldingAccess> access;
  CFoldingListView view;
};

TEST_F(FoldingListViewTest, LayoutOfHeadersScrollBarsAndRows)
{
  Show();
  const FoldingAreas& areas = view.Areas();
  EXPECT_EQ(areas.rows, (Rect{16, 20, 568, 354}));
  EXPECT_EQ(view.Model().RowsOnPage(), 20);
  const QRect vbar = view.GetVScrollBar()->geometry();
  EXPECT_EQ(Rect({vbar.left(), vbar.top(), vbar.right() + 1, vbar.bottom() + 1}), areas.vscroll);
  const QRect hbar = view.GetHScrollBar()->geometry();
  EXPECT_EQ(Rect({hbar.left(), hbar.top(), hbar.right() + 1, hbar.bottom() + 1}), areas.hscroll);
  EXPECT_EQ(view.GetVScrollBar()->GetDlgCtrlID(), kVScrollId);

  // Vertical range: 320 rows, page 20.
  const platform::ScrollInfo info = view.GetVScrollBar()->GetScrollInfo();
  EXPECT_TRUE(view.GetVScrollBar()->isEnabled());
  EXPECT_EQ(info.max, 319);
  EXPECT_EQ(info.page, 20);

  // Headers: layer 0 shown at x 16, height 20; layer 1 has the indent item, pinned.
  CHeadCtrlEnableDrag* cycles = view.GetHeader(0);
  ASSERT_NE(cycles, nullptr);
  EXPECT_TRUE(cycles->isVisible());
  EXPECT_EQ(cycles->geometry(), QRect(16, 0, 584 - 16, 20));
  EXPECT_EQ(cycles->GetDlgCtrlID(), kFirstHeaderId);
  EXPECT_EQ(cycles->GetItemCount(), 6);
  CHeadCtrlEnableDrag* records = view.GetHeader(2);
  EXPECT_FALSE(records->isVisible());
  EXPECT_EQ(records->GetItemCount(), 5);
  EXPECT_EQ(records->GetItemWidth(0), 2 * kIndentPerLayer);
  EXPECT_TRUE(records->IsItemFixed(0));
  EXPECT_EQ(view.GetHeaderTwin(2)->GetItemCount(), 4);
  EXPECT_EQ(records->GetItemText(1), L"Record 0");

  // Columns 6 x 105 = 630 pixels over a rows area of 552: the horizontal bar is on.
  EXPECT_EQ(view.GetHeaderWidth(0), 630);
  EXPECT_EQ(view.GetHeaderWidth(7), 0);
  EXPECT_TRUE(view.GetHScrollBar()->isEnabled());
  EXPECT_EQ(view.GetHScrollBar()->GetScrollInfo().page, 552);

  // Column menus: ids count on across the layers.
  ASSERT_NE(view.GetColumnMenu(1), nullptr);
  EXPECT_EQ(view.GetColumnMenu(1)->GetItemId(0), 2106u);
  EXPECT_EQ(view.GetColumnMenu(2)->GetItemId(3), 2114u);
  EXPECT_TRUE(view.GetColumnMenu(0)->IsChecked(2100));
}

TEST_F(FoldingListViewTest, RowFromPointAndGlyphHitArea)
{
  Show();
  EXPECT_EQ(view.RowFromPoint(5, 20), 0);
  EXPECT_EQ(view.RowFromPoint(300, 20 + 16 * 19 + 15), 19);
  EXPECT_EQ(view.RowFromPoint(300, 19), -1);
  EXPECT_EQ(view.RowFromPoint(300, 20 + 16 * 20), -1);
  ui::Grab(view);  // the glyph boxes are stored by the paint
  EXPECT_EQ(view.FoldGlyphFromPoint(GlyphOf(0).x, GlyphOf(0).y), 0);
  EXPECT_EQ(view.FoldGlyphFromPoint(kLeftMargin + 2, kHeaderHeight + 1), 0);   // the box corner
  EXPECT_EQ(view.FoldGlyphFromPoint(kLeftMargin + 1, kHeaderHeight + 1), -1);  // just outside
  EXPECT_EQ(view.FoldGlyphFromPoint(TextOf(0).x, TextOf(0).y), -1);
  // Page row 1 is a step: its glyph sits in the indent item, left of the first column.
  const FoldRowInfo& step = view.Model().Rows()[1];
  EXPECT_EQ(step.glyph, (Rect{kLeftMargin + 25 - 2 - 14, 37, kLeftMargin + 25 - 2, 51}));
  EXPECT_EQ(view.Model().Rows()[2].glyph, Rect{});  // records are the last layer: no glyph
}

TEST_F(FoldingListViewTest, ClicksSelectAndFoldOnlyOnTheGlyph)
{
  Show();
  ui::Grab(view);
  ui::MouseClick(view, TextOf(2));  // a record row: selected only
  EXPECT_EQ(view.Model().SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(view.GetShownLayer(), 2);
  EXPECT_TRUE(view.GetHeader(2)->isVisible());
  EXPECT_FALSE(view.GetHeader(0)->isVisible());
  EXPECT_EQ(view.Model().VisibleRowTotal(), 320);

  ui::MouseClick(view, TextOf(4), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(view.Model().SelectedRows(), (std::vector<int>{2, 4}));

  ui::MouseClick(view, GlyphOf(0));  // the first cycle's glyph: selected, then folded
  EXPECT_EQ(view.Model().SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(view.Model().VisibleRowTotal(), 305);
  EXPECT_EQ(view.Model().Rows()[0].state, 1);
  EXPECT_EQ(view.Model().Rows()[1].texts[0], L"C2");
  ui::MouseClick(view, GlyphOf(0));  // no paint since the fold: the glyph is not known yet
  EXPECT_EQ(view.Model().VisibleRowTotal(), 305);
  ui::Grab(view);
  ui::MouseClick(view, GlyphOf(0));
  EXPECT_EQ(view.Model().VisibleRowTotal(), 320);
}

TEST_F(FoldingListViewTest, WheelAndKeysMoveTheSelectionAndThePage)
{
  Show();
  ui::Wheel(view, TextOf(3), -120);  // towards the user: two rows down
  EXPECT_EQ(view.Model().FirstVisibleRow(), 2);
  EXPECT_EQ(view.GetVScrollBar()->GetScrollPos(), 2);
  ui::Wheel(view, TextOf(3), 120);
  EXPECT_EQ(view.Model().FirstVisibleRow(), 0);

  view.setFocus();
  ui::KeyClick(view, Qt::Key_Down);  // no current row: row 0
  EXPECT_EQ(view.Model().CurrentRow(), 0);
  for (int i = 0; i < 20; ++i)
    ui::KeyClick(view, Qt::Key_Down);
  EXPECT_EQ(view.Model().CurrentRow(), 20);
  EXPECT_EQ(view.Model().FirstVisibleRow(), 1);  // the page followed by one row
  EXPECT_EQ(view.GetVScrollBar()->GetScrollPos(), 1);
  ui::KeyClick(view, Qt::Key_Up);
  EXPECT_EQ(view.Model().CurrentRow(), 19);
  EXPECT_EQ(view.Model().SelectedRows(), std::vector<int>{19});

  // The scroll bar's own actions.
  view.GetVScrollBar()->Act(platform::kSbPageDown);
  EXPECT_EQ(view.Model().FirstVisibleRow(), 21);
  view.GetVScrollBar()->Act(platform::kSbBottom);
  EXPECT_EQ(view.Model().FirstVisibleRow(), 300);
  EXPECT_EQ(view.Model().Rows().back().texts[0], L"C20S3R4");
  view.GetVScrollBar()->Act(platform::kSbLineUp);  // 319 / 100 = 3 rows
  EXPECT_EQ(view.Model().FirstVisibleRow(), 297);
}

TEST_F(FoldingListViewTest, HeaderEventsSwapKeysAndRecomputeWidths)
{
  Show();
  // Layer 0: drag column 0 onto column 2.
  CHeadCtrlEnableDrag* cycles = view.GetHeader(0);
  ui::MousePress(*cycles, {50, 10});
  ui::MouseMove(*cycles, {260, 10}, Qt::LeftButton);
  ui::MouseRelease(*cycles, {260, 10});
  EXPECT_EQ(view.Model().Layers()[0].keys, (std::vector<ColumnKey>{1, 2, 0, 3, 4, 5}));
  ui::Grab(view);
  EXPECT_EQ(view.Model().Rows()[0].texts[0], L"C1");  // texts stay by key ...
  // ... and the header's item 2 now draws the key 0 text "C1" (checked by the screenshot).

  // Layer 2 reports indices that include its indent item.
  ui::MouseClick(view, TextOf(2));
  CHeadCtrlEnableDrag* records = view.GetHeader(2);
  const Rect item1 = records->GetItemRect(1);
  const Rect item2 = records->GetItemRect(2);
  ui::MousePress(*records, {(item1.left + item1.right) / 2, 10});
  ui::MouseMove(*records, {(item2.left + item2.right) / 2, 10}, Qt::LeftButton);
  ui::MouseRelease(*records, {(item2.left + item2.right) / 2, 10});
  EXPECT_EQ(view.Model().Layers()[2].keys, (std::vector<ColumnKey>{1, 0, 2, 3}));

  // Narrowing columns until they fit turns the horizontal bar off.
  for (int i = 1; i <= 6; ++i)
    cycles->SetItemWidth(i - 1, 60);
  EXPECT_FALSE(view.GetHScrollBar()->isEnabled());
  // With extra columns (the auxiliary channels') the bar's far end still shows the last column
  // whole, its right edge on the rows area's right edge, beside the vertical bar.
  view.SendMessage(kMsgSetExtraColumns, 3, 0);
  cycles->SetItemWidth(0, 600);
  EXPECT_TRUE(view.GetHScrollBar()->isEnabled());
  const int rowsWidth = view.Areas().rows.Width();
  EXPECT_EQ(view.GetHScrollBar()->GetScrollInfo().page, rowsWidth);
  view.GetHScrollBar()->Act(platform::kSbBottom);
  const int widest = cycles->GetTotalWidth();
  EXPECT_EQ(view.Model().HorizontalOffset(), widest - rowsWidth);
  EXPECT_EQ(cycles->geometry().left() + widest, view.Areas().rows.right);
}

TEST_F(FoldingListViewTest, LayerColumnStatusIsAnIndependentCopy)
{
  Show();
  NS_ZEQ::CStatusManageMul copy = view.GetLayerColumnStatus(0);
  ASSERT_EQ(copy.GetCount(), 6);
  EXPECT_TRUE(copy.IsSet(0));
  copy.ResetAll();
  EXPECT_TRUE(view.GetLayerColumnStatus(0).IsSet(0));
  EXPECT_EQ(view.GetLayerColumnStatus(9).GetCount(), 0);
}

TEST_F(FoldingListViewTest, BindingFailuresAndAMissingTitle)
{
  ui::ShowWidget(view, kWidth, kHeight);
  EXPECT_EQ(view.SetDataAccess(nullptr, 0), -1);
  SyntheticShape shape = SmallShape();
  shape.untitledKey = 3;
  SyntheticFoldingAccess untitled(shape);
  EXPECT_EQ(view.SetDataAccess(&untitled, 0), 0);
  EXPECT_EQ(view.GetHeader(0)->GetItemCount(), 3);  // the headers built so far
  EXPECT_EQ(view.GetHeader(1), nullptr);
  ui::Grab(view);  // draws nothing of the unfinished binding, and does not crash
}

TEST_F(FoldingListViewTest, PixelsAndScreenshotOfFoldedAndOpenCycles)
{
  Show();
  ui::MouseClick(view, GlyphOf(0));  // fold cycle 1; cycle 2 stays open
  // Fold the second step of cycle 2 (page row 7: rows 1 C2, 2 S1, 3-6 R, 7 S2).
  const FoldRowInfo& step = view.Model().Rows()[7];
  ASSERT_EQ(step.layer, 1);
  ui::Grab(view);
  const Rect box = view.Model().Rows()[7].glyph;
  ui::MouseClick(view, {box.left + 7, box.top + 7});
  const QImage image = ui::Grab(view);
  ui::SaveScreenshot(image, "folding_list_view");

  const Rect plus = view.Model().Rows()[0].glyph;   // folded: a plus
  const Rect minus = view.Model().Rows()[1].glyph;  // open: a minus
  const int plusMidX = (plus.left + plus.right) / 2, plusMidY = (plus.top + plus.bottom) / 2;
  EXPECT_EQ(ui::PixelAt(image, plusMidX, plus.top + 3), 0x000000u);
  EXPECT_EQ(ui::PixelAt(image, plusMidX - 3, plusMidY), 0x000000u);
  const int minusMidX = (minus.left + minus.right) / 2;
  EXPECT_EQ(ui::PixelAt(image, minusMidX, minus.top + 3), 0xFFFFFFu);
  EXPECT_EQ(ui::PixelAt(image, minusMidX, (minus.top + minus.bottom) / 2), 0x000000u);
  // The step clicked last is selected: its frame in grey; the strips in their colours.
  EXPECT_EQ(view.Model().SelectedRows(), std::vector<int>{7});
  EXPECT_EQ(ui::PixelAt(image, 16, 20 + 7 * 16 + 5), 0xC8C8C8u);
  EXPECT_EQ(ui::PixelAt(image, 300, 20 + 7 * 16), 0xC8C8C8u);
  EXPECT_EQ(ui::PixelAt(image, 300, 20 + 7 * 16 + 15), 0xC8C8C8u);
  EXPECT_EQ(ui::PixelAt(image, 300, 20 + 7 * 16 + 16), 0xFFFFFFu);
  EXPECT_EQ(ui::PixelAt(image, 5, 200), 0xD2D2D2u);
  EXPECT_EQ(ui::PixelAt(image, 595, 200), 0xD2D2D2u);
  EXPECT_EQ(ui::PixelAt(image, 300, 390), 0xDCDCDCu);
  // Text is drawn right-aligned in its cell: dark pixels near the cell's right edge.
  EXPECT_GT(ui::CountDark(image, {16 + 60, 21, 16 + 104, 35}), 0);
}

// A frame around the view that records the commands the view passes on.
class Frame : public platform::Window {
public:
  unsigned lastCommand = 0;

protected:
  bool OnCommand(unsigned id) override
  {
    lastCommand = id;
    return true;
  }
};

TEST(FoldingListViewMenuTest, RightClickOnAHeaderOpensItsLayersColumnMenu)
{
  ui::EnsureApplication();
  Frame frame;
  auto* view = new CFoldingListView();  // owned by the frame
  view->setParent(&frame);
  view->setGeometry(0, 0, kWidth, kHeight);
  ui::ShowWidget(frame, kWidth, kHeight);
  SyntheticFoldingAccess access(SmallShape());
  ASSERT_EQ(view->SetDataAccess(&access, 0), 0);
  ui::MouseClick(*view, {300, kHeaderHeight + 1 * kRowHeight + 8});  // a step row: layer 1 shown

  const platform::PopupMenu* shown = nullptr;
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& request) {
        shown = request.menu;
        return platform::ModalAnswer{2107, {}};
      });
  ui::MouseClick(*view->GetHeader(1), {100, 10}, Qt::RightButton);
  platform::SetModalResponder(previous);
  EXPECT_EQ(shown, view->GetColumnMenu(1));
  EXPECT_EQ(frame.lastCommand, 2107u);  // the base leaves column commands to its owner
  int layer = -1;
  ColumnKey key = 0;
  ASSERT_TRUE(view->Model().MenuCommandKey(2107, layer, key));
  EXPECT_EQ(layer, 1);
  EXPECT_EQ(key, 1u);
}

}  // namespace
}  // namespace NS_ZEQ_LIST
