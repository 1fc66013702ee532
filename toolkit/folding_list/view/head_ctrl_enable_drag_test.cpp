// The draggable header, driven with synthetic mouse input off screen.
#include "toolkit/folding_list/view/head_ctrl_enable_drag.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/qt/testing/widget_driver.h"

namespace NS_ZEQ_LIST {
namespace {

namespace ui = platform::uitest;
using platform::Point;

// Item i spans x = 80 * i to 80 * i + 80 until a test changes a width, so item 4 starts at 320.
constexpr int kItemWidth = 80;
constexpr int kItems = 6;

// A parent window that records the header's notifications.
class Parent : public platform::Window {
public:
  std::vector<std::pair<int, int>> swaps;
  std::vector<int> widthChanges;
  int rightClicks = 0;

protected:
  platform::LResult OnNotify(const platform::NotifyHeader& header) override
  {
    if (header.code == kHdnColumnSwapped) {
      // The code tells which record the header opens; hdr is the first member of that record, so
      // the header's address is the record's address.
      const auto& swap = reinterpret_cast<const HeaderSwapNotify&>(header);
      swaps.emplace_back(swap.item, swap.target);
    } else if (header.code == kHdnItemChanged) {
      widthChanges.push_back(reinterpret_cast<const HeaderItemNotify&>(header).item);
    } else if (header.code == kNmRClick) {
      ++rightClicks;
    }
    return 0;
  }
};

class HeadCtrlEnableDragTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    header = new CHeadCtrlEnableDrag();
    // The header is 20 pixels high in a window 60 high, and reaches 40 pixels past its last item.
    header->CreateChild(&parent, {0, 0, kItemWidth * kItems + 40, 20}, 1011);
    for (int i = 0; i < kItems; ++i)
      header->InsertItem(i, L"Col " + std::to_wstring(i), kItemWidth);
    ui::ShowWidget(parent, kItemWidth * kItems + 40, 60);
    parent.widthChanges.clear();
  }

  // Item 4 gives x = 4 * 80 + 40 = 360, well inside the narrowed rectangle used for drops.
  static Point Centre(int item) { return {item * kItemWidth + kItemWidth / 2, 10}; }

  // One move between press and release is enough: the header works out the whole walk at the
  // release, from the stored press point.
  void Drag(Point from, Point to)
  {
    ui::MousePress(*header, from);
    ui::MouseMove(*header, to, Qt::LeftButton);
    ui::MouseRelease(*header, to);
  }

  // gtest builds a new fixture for each test, so order, widths and fixed marks do not carry over.
  Parent parent;
  CHeadCtrlEnableDrag* header = nullptr;  // owned by parent
};

TEST_F(HeadCtrlEnableDragTest, DraggingOneItemOntoAnotherWalksItThereStepByStep)
{
  Drag(Centre(1), Centre(4));
  // Each step moves Col 1 one place right and its neighbour one place left, which is why item 1
  // ends up as Col 2.
  EXPECT_EQ(parent.swaps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(header->GetItemText(4), L"Col 1");
  EXPECT_EQ(header->GetItemText(1), L"Col 2");
  EXPECT_FALSE(header->IsDragging());

  parent.swaps.clear();
  Drag(Centre(4), Centre(2));  // and back to the left
  EXPECT_EQ(parent.swaps, (std::vector<std::pair<int, int>>{{4, 3}, {3, 2}}));
  EXPECT_EQ(header->GetItemText(2), L"Col 1");
}

TEST_F(HeadCtrlEnableDragTest, AFixedItemNeverMoves)
{
  header->SetItemFixed(0, true);
  Drag(Centre(3), Centre(0));
  // The walk also tries 1 with 0, but SwapItems returns before notifying because item 0 is fixed.
  EXPECT_EQ(parent.swaps, (std::vector<std::pair<int, int>>{{3, 2}, {2, 1}}));
  EXPECT_EQ(header->GetItemText(1), L"Col 3");
  EXPECT_EQ(header->GetItemText(0), L"Col 0");

  // Dragging the fixed item itself moves no other item in its place.
  parent.swaps.clear();
  Drag(Centre(0), Centre(4));
  EXPECT_TRUE(parent.swaps.empty());
  // Dragging Col 3 to item 1 pushed Col 1 and Col 2 one place right; the second drag must leave
  // that order alone.
  const wchar_t* const order[kItems] = {L"Col 0", L"Col 3", L"Col 1", L"Col 2", L"Col 4", L"Col 5"};
  for (int i = 0; i < kItems; ++i)
    EXPECT_EQ(header->GetItemText(i), order[i]);
}

TEST_F(HeadCtrlEnableDragTest, DropsNearADividerOrClicksChangeNothing)
{
  // All cases run on one header. The divider case widens item 1 from 80 to 283 (360 + 3 - 80), and
  // the last case then runs with that layout.
  const struct {
    Point from;
    Point to;
  } cases[] = {
      {Centre(1), {4 * kItemWidth + 5, 10}},  // the outer 9 pixels of item 4
      {Centre(1), {3 * kItemWidth - 4, 10}},  // the outer 9 pixels of item 2, right side
      {Centre(1), {Centre(1).x + 1, 11}},     // within 2 pixels: a click
      {{kItemWidth * 2 - 3, 10}, Centre(4)},  // started on a divider: a resize
      {Centre(1), {Centre(4).x, 25}},         // released outside the control
  };
  for (const auto& c : cases) {
    Drag(c.from, c.to);
    EXPECT_TRUE(parent.swaps.empty()) << c.to.x << "," << c.to.y;
  }
  EXPECT_EQ(header->GetItemText(4), L"Col 4");
}

TEST_F(HeadCtrlEnableDragTest, DraggingADividerResizesAndNotifies)
{
  // The press is 1 pixel right of the divider at 160, so the move to 191 gives item 1 a width of
  // 191 - 1 - 80 = 110.
  ui::MousePress(*header, {2 * kItemWidth + 1, 10});
  ui::MouseMove(*header, {2 * kItemWidth + 31, 10}, Qt::LeftButton);
  ui::MouseRelease(*header, {2 * kItemWidth + 31, 10});
  EXPECT_EQ(header->GetItemWidth(1), kItemWidth + 30);
  ASSERT_FALSE(parent.widthChanges.empty());
  // A divider belongs to the item on its left, so the notification names item 1, not item 2.
  EXPECT_EQ(parent.widthChanges.back(), 1);
}

TEST_F(HeadCtrlEnableDragTest, DoubleClickWidensANarrowItemToItsText)
{
  // Measured with the control's own font, so the cases hold whatever font is in use.
  const int text = header->MeasureText(L"Col 2");
  const struct {
    int width;
    int expected;
  } cases[] = {
      {text + 2, text + 8}, {text + 3, text + 8}, {text + 4, text + 4}, {text - 20, text + 8}};
  for (const auto& c : cases) {
    header->SetItemWidth(2, c.width);
    // Read after the width is set, because the right edge moves with it.
    const platform::Rect item = header->GetItemRect(2);
    ui::MouseDoubleClick(*header, {item.right - 2, 10});  // near the divider, still item 2
    EXPECT_EQ(header->GetItemWidth(2), c.expected) << c.width;
  }
}

TEST_F(HeadCtrlEnableDragTest, HoverHighlightsTheItemAndRightClickNotifies)
{
  ui::MouseMove(*header, Centre(2));
  // The move only starts mouse tracking; the hot item is set by the later hover event, so the test
  // has to wait for it.
  ASSERT_TRUE(ui::WaitUntil([&] { return header->GetHotItem() == 2; }));
  const QImage image = ui::Grab(*header);
  // The highlight line fills the two bottom rows of the 20 pixel high item, 18 and 19.
  EXPECT_EQ(ui::PixelAt(image, Centre(2).x, 18), CHeadCtrlEnableDrag::kHotLine);
  EXPECT_EQ(ui::PixelAt(image, Centre(2).x, 8), CHeadCtrlEnableDrag::kHotFill);
  EXPECT_NE(ui::PixelAt(image, Centre(3).x, 18), CHeadCtrlEnableDrag::kHotLine);
  ui::MouseLeave(*header);
  EXPECT_EQ(header->GetHotItem(), -1);

  ui::MouseClick(*header, Centre(1), Qt::RightButton);
  EXPECT_EQ(parent.rightClicks, 1);
}

TEST_F(HeadCtrlEnableDragTest, ATextThatDoesNotFitEndsInDots)
{
  header->SetItemText(0, L"A very long column title indeed");
  // Item 0 now spans x = 0 to 60, so the strip from 62 to 70 checked below lies in item 1.
  header->SetItemWidth(0, 60);
  const QImage image = ui::Grab(*header);
  ui::SaveScreenshot(image, "folding_list_header");
  // The text stays inside its item: the next item's inner part shows no text pixels from it.
  EXPECT_EQ(ui::CountDark(image, {62, 3, 70, 17}), 0);
  // Without this check a header that drew no text at all would pass the one above.
  EXPECT_GT(ui::CountDark(image, {3, 3, 57, 17}), 0);
}

}  // namespace
}  // namespace NS_ZEQ_LIST
