#include "toolkit/folding_list/folding_list_model.h"

#include <gtest/gtest.h>

#include "toolkit/folding_list/testing/synthetic_folding_access.h"

namespace NS_ZEQ_LIST {
namespace {

using testing::SyntheticFoldingAccess;
using testing::SyntheticShape;

constexpr int kWheelDelta = 120;  // one notch

// Binds the model as the view does (without headers) over a rows area of pageRows rows.
int Bind(CFoldingListModel& model, IFoldingDataAccess* access, int pageRows)
{
  model.SetRowsAreaHeight(pageRows * kRowHeight);
  const int result = model.Attach(access);
  if (result != 0)
    return result;
  model.ClearSelectionAndLayers();
  model.ResetLayers();
  model.Rewind();
  model.BuildColumnMenus();
  model.RefreshVisibleRows();
  return 0;
}

SyntheticShape SmallShape()
{
  SyntheticShape shape;
  shape.cycles = 5;
  shape.stepsPerCycle = 2;
  shape.recordsPerStep = 3;  // 5 * (1 + 2 * 4) = 45 rows
  return shape;
}

TEST(FoldingListModelTest, BindingFailsForANullAccessOrAnEmptyTree)
{
  CFoldingListModel model;
  EXPECT_EQ(model.Attach(nullptr), -1);
  SyntheticShape empty;
  empty.cycles = 0;
  SyntheticFoldingAccess nothing(empty);
  EXPECT_EQ(model.Attach(&nothing), -1);
  EXPECT_FALSE(model.IsBound());
}

TEST(FoldingListModelTest, LayersTakeDefaultKeysTitlesAndShownStates)
{
  SyntheticShape shape = SmallShape();
  shape.shortDefaultLists = 2;  // the last two positions of every layer have no default key
  SyntheticFoldingAccess access(shape);
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 10), 0);
  ASSERT_EQ(model.LayerCount(), 3);
  const LayerColumns& cycles = model.Layers()[0];
  EXPECT_EQ(cycles.keys, (std::vector<ColumnKey>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(cycles.shown.GetCount(), 6);
  EXPECT_EQ(cycles.shown.IsSet(5), true);
  EXPECT_EQ(cycles.marks.GetCount(), 6);
  EXPECT_EQ(cycles.marks.IsSet(0), false);
  EXPECT_EQ(cycles.titles.at(3), L"Cycle 3");
  EXPECT_EQ(model.FindColumn(0, 3), 3);
  EXPECT_EQ(model.FindColumn(0, 5), -1);  // not in the shorter default list
  EXPECT_EQ(model.GetColumnWidth(0, 1), kDefaultColumnWidth);
  model.WidthMap(2)[1] = 60;  // layers 2 and 3 share one map
  EXPECT_EQ(model.GetColumnWidth(2, 1), 60);
  EXPECT_EQ(model.GetColumnWidth(9, 1), kDefaultColumnWidth);
}

TEST(FoldingListModelTest, MenuIdsCountOnAcrossLayers)
{
  SyntheticShape shape = SmallShape();
  shape.columnCounts = {24, 31, 4};
  SyntheticFoldingAccess access(shape);
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 10), 0);
  const auto menus = model.BuildColumnMenus();
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[0].front().id, 2100u);
  EXPECT_EQ(menus[1].front().id, 2124u);
  EXPECT_EQ(menus[2].front().id, 2155u);
  EXPECT_EQ(menus[1].front().title, L"Step 0");
  EXPECT_TRUE(menus[1].front().checked);
  int layer = -1;
  ColumnKey key = 0;
  ASSERT_TRUE(model.MenuCommandKey(2126, layer, key));
  EXPECT_EQ(layer, 1);
  EXPECT_EQ(key, 2u);
  EXPECT_FALSE(model.MenuCommandKey(2159, layer, key));
}

TEST(FoldingListModelTest, OnlyThePageIsDescribedAndGivenTexts)
{
  SyntheticFoldingAccess access;  // 1.1 million rows
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 50), 0);
  EXPECT_EQ(model.VisibleRowTotal(), 1110000);
  ASSERT_EQ(model.DescribedRows(), 50);
  const long long before = access.TextsProduced();
  // Row 555609: cycle 5006 (111 rows each, from row 555555) holds it at offset 54, the 9th
  // record of its 5th step (whose row is at offset 45).
  ASSERT_TRUE(model.ScrollTo(555609));
  EXPECT_LE(access.TextsProduced() - before, 50 * 6);
  const FoldRowInfo& row = model.Rows()[0];
  ASSERT_EQ(row.layer, 2);
  EXPECT_EQ(row.texts.size(), 4u);  // one text per column of the record layer
  EXPECT_EQ(row.texts[0], L"C5006S5R9");
  EXPECT_EQ(row.texts[3], L"C5006S5R9.3");
  EXPECT_EQ(model.Rows()[2].layer, 1);
  EXPECT_EQ(model.Rows()[2].texts[0], L"C5006S6");
  EXPECT_EQ(model.Rows()[2].texts.size(), 5u);
}

TEST(FoldingListModelTest, SelectionRules)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 20), 0);
  model.SelectRow(3, false);
  EXPECT_EQ(model.CurrentRow(), 3);
  model.SelectRow(3, true);  // the only selected row stays selected
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{3});
  model.SelectRow(5, true);
  EXPECT_EQ(model.SelectedRows(), (std::vector<int>{3, 5}));
  EXPECT_EQ(model.CurrentRow(), 3);  // a control click keeps the current row
  model.SelectRow(3, true);          // another selected row is removed
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{5});
  model.SelectRow(7, true);
  model.SelectRow(1, false);  // a plain click replaces the whole selection
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(model.SelectedPaths(), (std::vector<FoldPath>{FoldPath{0, 0}}));
}

TEST(FoldingListModelTest, SelectionFollowsAFoldAndComesBack)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 20), 0);
  model.SelectRow(7, false);  // cycle 0, step 1, record 1 (rows: 0 C, 1 S, 2-4 R, 5 S, 6-8 R)
  EXPECT_FALSE(model.ToggleFold(7));  // a record cannot fold
  ASSERT_TRUE(model.ToggleFold(5));   // fold its step
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{5});
  EXPECT_EQ(model.Rows()[5].state, 1);
  EXPECT_EQ(model.VisibleRowTotal(), 42);
  ASSERT_TRUE(model.ToggleFold(5));
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{7});
}

TEST(FoldingListModelTest, APageOfExactlyAllRowsHasNoScrollBar)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 45), 0);
  EXPECT_FALSE(model.VBar().enabled);
  EXPECT_FALSE(model.IsVScrollActive());
  EXPECT_EQ(model.RowsOnPage(), 45);
  EXPECT_EQ(model.FirstVisibleRow(), 0);
  EXPECT_FALSE(model.OnWheel(-kWheelDelta));

  model.SetRowsAreaHeight(44 * kRowHeight);
  model.UpdateScrollBar();
  EXPECT_TRUE(model.VBar().enabled);
  EXPECT_EQ(model.VBar().max, 44);
  EXPECT_EQ(model.VBar().page, 44);
}

TEST(FoldingListModelTest, WheelMovesThePageByTwoRowsWithinTheList)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 40), 0);    // 45 rows, last page starts at 5
  EXPECT_FALSE(model.OnWheel(kWheelDelta));  // away from the user at row 0
  EXPECT_TRUE(model.OnWheel(-kWheelDelta));
  EXPECT_EQ(model.FirstVisibleRow(), 2);
  EXPECT_TRUE(model.OnWheel(-kWheelDelta));
  EXPECT_TRUE(model.OnWheel(-kWheelDelta));
  EXPECT_EQ(model.FirstVisibleRow(), 5);
  EXPECT_FALSE(model.OnWheel(-kWheelDelta));
  EXPECT_EQ(model.VBar().pos, 5);
  ASSERT_TRUE(model.ScrollTo(1));
  EXPECT_TRUE(model.OnWheel(kWheelDelta));  // from row 1 to row 0
  EXPECT_EQ(model.FirstVisibleRow(), 0);
  EXPECT_EQ(model.Rows()[0].texts[0], L"C1");
}

TEST(FoldingListModelTest, ArrowKeysMoveTheSelectionAndThePage)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 10), 0);
  EXPECT_FALSE(model.OnKeyUp());   // no current row
  EXPECT_TRUE(model.OnKeyDown());  // selects row 0
  EXPECT_EQ(model.CurrentRow(), 0);
  for (int i = 0; i < 9; ++i)
    ASSERT_TRUE(model.OnKeyDown());
  EXPECT_EQ(model.CurrentRow(), 9);
  EXPECT_EQ(model.FirstVisibleRow(), 0);
  ASSERT_TRUE(model.OnKeyDown());  // past the page's last row: the page moves one row
  EXPECT_EQ(model.FirstVisibleRow(), 1);
  EXPECT_EQ(model.SelectedRows(), std::vector<int>{10});
  model.SelectRow(1, false);
  ASSERT_TRUE(model.OnKeyUp());  // at the page's first row: the page moves up
  EXPECT_EQ(model.FirstVisibleRow(), 0);
  EXPECT_EQ(model.CurrentRow(), 0);
  EXPECT_FALSE(model.OnKeyUp());
  ASSERT_TRUE(model.ScrollTo(20));
  model.SelectRow(30, false);
  EXPECT_FALSE(model.OnKeyDown());  // the current row lies below the page: Down does nothing
  model.SelectRow(15, false);
  EXPECT_FALSE(model.OnKeyUp());  // above it, Up does nothing
  model.SelectRow(44, false);
  EXPECT_FALSE(model.OnKeyDown());  // the last row
}

TEST(FoldingListModelTest, VerticalBarLinesArePercentOfTheRange)
{
  SyntheticFoldingAccess access(SmallShape());
  CFoldingListModel model;
  ASSERT_EQ(Bind(model, &access, 10), 0);  // range 0 .. 44: below 100 rows
  EXPECT_FALSE(model.OnVScroll(kSbLineDown, 0));
  EXPECT_TRUE(model.OnVScroll(kSbPageDown, 0));
  EXPECT_EQ(model.FirstVisibleRow(), 10);
  EXPECT_TRUE(model.OnVScroll(kSbBottom, 0));
  EXPECT_EQ(model.FirstVisibleRow(), 35);  // the last full page
  EXPECT_TRUE(model.OnVScroll(kSbThumbTrack, 17));
  EXPECT_EQ(model.FirstVisibleRow(), 17);
  EXPECT_FALSE(model.OnVScroll(kSbThumbPosition, 3));
  EXPECT_TRUE(model.OnVScroll(kSbPageUp, 0));
  EXPECT_EQ(model.FirstVisibleRow(), 7);
  EXPECT_TRUE(model.OnVScroll(kSbTop, 0));
  EXPECT_EQ(model.FirstVisibleRow(), 0);

  SyntheticFoldingAccess large;
  ASSERT_EQ(Bind(model, &large, 50), 0);
  EXPECT_TRUE(model.OnVScroll(kSbLineDown, 0));
  EXPECT_EQ(model.FirstVisibleRow(), 11099);  // (1,110,000 - 1) / 100
}

TEST(FoldingListModelTest, HorizontalBarEndsAtTheLastColumnWithExtraColumns)
{
  CFoldingListModel model;
  model.CalcHeaderWidth(900, 600);
  EXPECT_TRUE(model.HBar().enabled);
  EXPECT_EQ(model.HBar().max, 899);
  EXPECT_EQ(model.HBar().page, 600);
  EXPECT_TRUE(model.OnHScroll(kSbPageDown, 0));
  EXPECT_EQ(model.HorizontalOffset(), 300);  // the last page
  // The auxiliary channels' columns are within the headers' width: the bar still ends where the
  // last column meets the rows area's right edge, never past every column.
  model.SetExtraColumns(4);
  model.CalcHeaderWidth(900, 600);
  EXPECT_EQ(model.HBar().page, 600);
  model.OnHScroll(kSbBottom, 0);
  EXPECT_EQ(model.HorizontalOffset(), 300);
  model.CalcHeaderWidth(500, 600);
  EXPECT_FALSE(model.HBar().enabled);
  EXPECT_EQ(model.HorizontalOffset(), 0);
}

}  // namespace
}  // namespace NS_ZEQ_LIST
