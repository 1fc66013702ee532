/*
 * Drives the list box through simulated mouse, wheel, key and scroll bar input and compares its
 * scroll position, selection, hit tests, drawn pixels and the notifications its parent records.
 * Make builds a shown list, with 20 rows to the page at the default height, and then clears what
 * the parent has heard. The tests with a table of steps run them in order on one list, so a step's
 * expected values rest on the steps before it.
 */
#include "toolkit/controls/list_box_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/controls/control_test_util.h"

namespace {

using controls_test::Heard;
using controls_test::RecordingParent;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListBoxBase;
namespace ui = platform::uitest;

class ListBoxBaseTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  // A list 400 pixels of list height (402 with its frame) inside a recording parent.
  void Make(int items, int height = 402)
  {
    list = new CListBoxBase(&parent);
    list->CreateChild(&parent, {0, 0, 200, height}, 77);
    ui::ShowWidget(parent, 220, height + 10);
    for (int i = 0; i < items; ++i)
      list->AddItem((L"项目 " + std::to_wstring(i)).c_str(), 0, 0);
    ui::ProcessEvents();
    parent.heard.clear();
  }
  // The middle of item i's row while it is on the page.
  platform::Point At(int i) const { return {50, 1 + (i - list->GetFirstVisible()) * 20 + 10}; }

  RecordingParent parent;
  CListBoxBase* list = nullptr;
};

TEST_F(ListBoxBaseTest, ScrollBarAppearsWhenItemsOverflowThePage)
{
  struct Case {
    int items;
    bool shown;
  };
  // At 20 pixels an item, 20 items fill the 400 pixels exactly and still need no bar; the 21st
  // does.
  for (const Case c : {Case{0, false}, Case{20, false}, Case{21, true}, Case{60, true}}) {
    SCOPED_TRACE(c.items);
    RecordingParent p;
    list = new CListBoxBase(&p);
    list->CreateChild(&p, {0, 0, 200, 402}, 77);
    ui::ShowWidget(p, 220, 412);
    for (int i = 0; i < c.items; ++i)
      list->AddItem(L"x", 0, 0);
    EXPECT_EQ(list->UpdateScroll(), c.shown ? 1 : 0);
    EXPECT_EQ(!list->GetScrollBar()->isHidden(), c.shown);
    if (c.shown) {
      const auto info = list->GetScrollBar()->GetScrollInfo();
      EXPECT_EQ(info.max, c.items - 1);
      EXPECT_EQ(info.page, 20);
    }
  }
}

TEST_F(ListBoxBaseTest, ScrollingByBarWheelAndKeys)
{
  // With 30 items and 20 to a page, the last page starts at item 10, where the downward steps
  // stop.
  Make(30);
  struct Step {
    const char* what;
    std::function<void()> act;
    int first;
  };
  auto bar = [&](platform::ScrollCode c) { return [=, this] { list->GetScrollBar()->Act(c); }; };
  const Step steps[] = {
      {"line up at the top", bar(platform::kSbLineUp), 0},
      {"line down", bar(platform::kSbLineDown), 1},
      {"page down stops at the last page", bar(platform::kSbPageDown), 10},
      {"line down on the last page", bar(platform::kSbLineDown), 10},
      {"top", bar(platform::kSbTop), 0},
      {"bottom", bar(platform::kSbBottom), 10},
      {"wheel away from the user",
       [&] {
         ui::Wheel(*list, {50, 50}, 120);
       },
       9},
      {"wheel towards the user",
       [&] {
         ui::Wheel(*list, {50, 50}, -120);
       },
       10},
      {"wheel towards at the end",
       [&] {
         ui::Wheel(*list, {50, 50}, -120);
       },
       10},
      {"page up", bar(platform::kSbPageUp), 0},
      {"select the last on the page", [&] { list->SelectItem(19); }, 0},
      {"down on the last of the page scrolls", [&] { ui::KeyClick(*list, Qt::Key_Down); }, 1},
      {"up from the first visible scrolls",
       [&] {
         list->SelectItem(1);
         ui::KeyClick(*list, Qt::Key_Up);
       },
       0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(list->GetFirstVisible(), s.first);
    EXPECT_EQ(list->GetScrollBar()->GetScrollPos(), s.first);
  }
  EXPECT_EQ(list->GetSelected(), 0);
}

TEST_F(ListBoxBaseTest, TheStripBelowTheLastWholeRowHoldsNoItem)
{
  Make(30, 415);  // 413 pixels of list: 20 whole rows and a strip of 13 pixels
  EXPECT_EQ(list->HitTest(50, 395), 19);
  EXPECT_EQ(list->HitTest(50, 407), -1);
  // A selection is made first, so that the click in the strip has something to clear.
  list->SelectItem(5);
  ui::MousePress(*list, {50, 407});
  EXPECT_EQ(list->GetSelected(), -1);
  EXPECT_EQ(ui::CountDark(ui::Grab(*list), {5, 401, 100, 413}), 0);  // no row is drawn there
}

TEST_F(ListBoxBaseTest, TheFirstVisibleItemStaysWithinTheLastPage)
{
  Make(100);
  list->GetScrollBar()->Act(platform::kSbBottom);
  ASSERT_EQ(list->GetFirstVisible(), 80);
  for (int i = 99; i >= 50; --i)
    list->DeleteItem(i);
  EXPECT_EQ(list->GetFirstVisible(), 30);  // the last page of the 50 items left
  EXPECT_EQ(list->GetScrollBar()->GetScrollInfo().max, 49);
  EXPECT_EQ(list->GetScrollBar()->GetScrollPos(), 30);
  EXPECT_EQ(list->HitTest(50, 11), 30);
  const QImage shot = ui::Grab(*list);
  EXPECT_GT(ui::CountDark(shot, {5, 1, 100, 21}), 5);
  EXPECT_GT(ui::CountDark(shot, {5, 381, 100, 401}), 5);  // item 49 on the last row

  list->setGeometry(0, 0, 200, 502);  // 25 rows: the last page starts at item 25
  ui::ProcessEvents();
  EXPECT_EQ(list->GetFirstVisible(), 25);
  EXPECT_EQ(list->GetScrollBar()->GetScrollPos(), 25);

  // With 25 rows to the page this point comes when 25 items are left; the deletions go on down to
  // 5.
  for (int i = 49; i >= 5; --i)  // until all fit: no scroll bar, from item 0
    list->DeleteItem(i);
  EXPECT_EQ(list->GetFirstVisible(), 0);
  EXPECT_TRUE(list->GetScrollBar()->isHidden());
}

// The wheel moves the page but not the selection: item 2 stays selected while the page starts at
// 5. Down then selects 3 and, as it lies above the page, makes it the first row.
TEST_F(ListBoxBaseTest, ArrowKeysBringASelectionScrolledOffThePageIntoView)
{
  Make(30);
  list->SelectItem(2);
  for (int i = 0; i < 5; ++i)
    ui::Wheel(*list, {50, 50}, -120);
  ASSERT_EQ(list->GetFirstVisible(), 5);
  ui::KeyClick(*list, Qt::Key_Down);
  EXPECT_EQ(list->GetSelected(), 3);
  EXPECT_EQ(list->GetFirstVisible(), 3);

  list->GetScrollBar()->Act(platform::kSbTop);
  // SelectItem does not scroll, so 27 is off the page, which shows 0 to 19. Up selects 26, and 26
  // - 20 + 1 gives 7 as the first item.
  list->SelectItem(27);
  ui::KeyClick(*list, Qt::Key_Up);
  EXPECT_EQ(list->GetSelected(), 26);
  EXPECT_EQ(list->GetFirstVisible(), 7);  // item 26 on the last row of the page
  EXPECT_EQ(list->GetScrollBar()->GetScrollPos(), 7);
}

TEST_F(ListBoxBaseTest, SelectionAndNotificationCodes)
{
  Make(5);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Heard> heard;
    int selected;
  };
  // The triples are code, item and other item: {1, 3, 2} says that the selection went from 2 to 3.
  // A click on an unselected item sends 1 before 15, and one on empty space clears the selection
  // with 15 alone. A double click starts with an ordinary press, so 1 and 15 come before 16.
  const Step steps[] = {
      {"select out of range", [&] { list->SelectItem(9); }, {}, -1},
      {"select", [&] { list->SelectItem(2); }, {{1, 2, -1}}, 2},
      {"click another", [&] { ui::MousePress(*list, At(3)); }, {{1, 3, 2}, {15, 3, -1}}, 3},
      {"click the selected one", [&] { ui::MousePress(*list, At(3)); }, {}, 3},
      {"click empty space",
       [&] {
         ui::MousePress(*list, {50, 300});
       },
       {{15, -1, -1}},
       -1},
      {"right button", [&] { ui::MousePress(*list, At(1), Qt::RightButton); }, {{13, 1, -1}}, -1},
      {"double click",
       [&] { ui::MouseDoubleClick(*list, At(4)); },
       {{1, 4, -1}, {15, 4, -1}, {16, 4, -1}},
       4},
      {"down on the last", [&] { ui::KeyClick(*list, Qt::Key_Down); }, {}, 4},
      {"delete the selected", [&] { list->DeleteItem(4); }, {{10, 4, -1}, {11, 4, -1}}, -1},
      {"delete out of range", [&] { list->DeleteItem(7); }, {}, -1},
      {"delete before the selection",
       [&] {
         // Deleting item 0 moves the selected item from 2 to 1 without a code 1 for it.
         list->SelectItem(2);
         list->DeleteItem(0);
       },
       {{1, 2, -1}, {10, 0, -1}, {11, 0, -1}},
       1},
      {"up on item 0",
       [&] {
         // The notification comes from SelectItem; the key has nowhere to go and sends nothing.
         list->SelectItem(0);
         ui::KeyClick(*list, Qt::Key_Up);
       },
       {{1, 0, 1}},
       0},
      {"delete all", [&] { list->DeleteAllItems(); }, {{12, -1, -1}}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    parent.heard.clear();
    s.act();
    EXPECT_EQ(parent.heard, s.heard);
    EXPECT_EQ(list->GetSelected(), s.selected);
  }
}

TEST_F(ListBoxBaseTest, SeveralItemsAreSelectedWithCtrlAndShiftWhenAllowed)
{
  list = new CListBoxBase(&parent);
  // This must come before the items, as the call does nothing on a filled list.
  list->SetMultipleSelection();
  list->CreateChild(&parent, {0, 0, 200, 402}, 77);
  ui::ShowWidget(parent, 220, 412);
  for (int i = 0; i < 6; ++i)
    list->AddItem((L"项目 " + std::to_wstring(i)).c_str(), 0, 0);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> selected;
    int current;
  };
  // After the Shift click on 5 the anchor is still 3. Ctrl on 4 then deselects it and moves the
  // anchor there, so the current item falls back to 3, the first selected. Deleting item 4 turns
  // the selection 3, 5 into 3, 4.
  const Step steps[] = {
      {"click", [&] { ui::MousePress(*list, At(1)); }, {1}, 1},
      {"ctrl adds", [&] { ui::MousePress(*list, At(3), Qt::LeftButton, Qt::ControlModifier); },
       {1, 3}, 3},
      {"shift takes the run from the last click",
       [&] { ui::MousePress(*list, At(5), Qt::LeftButton, Qt::ShiftModifier); }, {3, 4, 5}, 3},
      {"ctrl removes", [&] { ui::MousePress(*list, At(4), Qt::LeftButton, Qt::ControlModifier); },
       {3, 5}, 3},
      {"deleting an item keeps the others", [&] { list->DeleteItem(4); }, {3, 4}, 3},
      {"a plain click selects one alone", [&] { ui::MousePress(*list, At(4)); }, {4}, 4},
      {"a key moves a lone selection", [&] { ui::KeyClick(*list, Qt::Key_Up); }, {3}, 3},
      {"empty space selects nothing", [&] { ui::MousePress(*list, {50, 300}); }, {}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(list->GetSelectedItems(), s.selected);
    EXPECT_EQ(list->GetSelected(), s.current);
    // The flag kept in the item, which drawing uses, has to agree with the selection after each
    // step.
    for (int i = 0; i < list->GetCount(); ++i)
      EXPECT_EQ(list->GetItem(i)->selected != 0,
                std::count(s.selected.begin(), s.selected.end(), i) == 1);
  }
}

TEST_F(ListBoxBaseTest, ItemsRenumberAndFindIgnoresCaseWhenAsked)
{
  Make(0);
  // The type is spelled out because it cannot be deduced from string literals mixed with nullptr.
  // The null text has to arrive as an empty item.
  for (const wchar_t* t :
       std::initializer_list<const wchar_t*>{L"Alpha", L"beta", nullptr, L"电压"})
    list->AddItem(t, 0, 0);
  list->DeleteItem(0);
  EXPECT_EQ(list->GetItem(0)->index, 0);
  EXPECT_EQ(list->GetItemText(1), L"");
  EXPECT_EQ(list->FindItem(L"BETA", false), -1);
  EXPECT_EQ(list->FindItem(L"BETA", true), 0);
  EXPECT_EQ(list->FindItem(L"电压", false), 2);
  list->SetItemText(1, L"gamma");
  EXPECT_EQ(list->FindItem(L"gamma", false), 1);
}

// Records the owned values in place of freeing them. freed has to be set before an item with owned
// data goes, as FreeItemData uses it unchecked. The destructor releases the data while this
// class's FreeItemData is still the one called.
class OwningList : public CListBoxBase {
public:
  using CListBoxBase::CListBoxBase;
  ~OwningList() override { ReleaseOwnedData(); }
  std::vector<std::uintptr_t>* freed = nullptr;

protected:
  void FreeItemData(std::uintptr_t data) override { freed->push_back(data); }
};

TEST_F(ListBoxBaseTest, OwnedDataIsFreedOnceWhenItsItemGoes)
{
  std::vector<std::uintptr_t> freed;
  {
    // The scope ends p and with it the list, while freed outlives both.
    RecordingParent p;
    auto* owning = new OwningList(&p);
    owning->freed = &freed;
    owning->AddItem(L"a", 1, 1);
    owning->AddItem(L"b", 2, 0);
    owning->AddItem(L"c", 3, 1);
    owning->AddItem(L"d", 4, 1);
    owning->DeleteItem(0);
    // This removes b, whose data the list does not own, so 2 is not added to freed.
    owning->DeleteItem(0);
    EXPECT_EQ(freed, (std::vector<std::uintptr_t>{1}));
  }
  EXPECT_EQ(freed, (std::vector<std::uintptr_t>{1, 3, 4}));
}

TEST_F(ListBoxBaseTest, DrawsSelectedRowInTheSelectionColour)
{
  Make(3);
  list->SelectItem(1);
  const QImage shot = ui::Grab(*list);
  // The x of 150 is meant to miss the short text, so the row's background is read: 31 falls in row
  // 1, the selected one, and 11 in row 0.
  EXPECT_EQ(ui::PixelAt(shot, 150, 31), CListBoxBase::kSelectedBack);
  EXPECT_EQ(ui::PixelAt(shot, 150, 11), RGB(255, 255, 255));
  EXPECT_EQ(ui::PixelAt(shot, 0, 100), CListBoxBase::kFrameColor);
  EXPECT_GT(ui::CountDark(shot, {5, 1, 100, 21}), 5);
}

}  // namespace
