/*
 * Checks the tab strip at two levels: the layout functions as plain arithmetic on widths and
 * client sizes, then a live strip driven by simulated mouse input and direct calls. TabStripTest
 * gives each test a fresh strip of five tabs, 60 pixels wide, inside a parent that records
 * selection notifications. Changes reads and empties that record, so a check sees only what
 * arrived since the previous call. Item data 0 to 4 identify the tabs after they are moved or
 * deleted, when their indexes no longer do.
 */
#include "toolkit/controls/tab_ctrl_base.h"

#include <gtest/gtest.h>

#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "toolkit/controls/control_test_util.h"

namespace {

using namespace NS_ZEQ_WND::NS_ZEQ_WND_TAB;
namespace ui = platform::uitest;

TEST(TabLayoutTest, VisibleRangeKeepsTheCurrentTab)
{
  struct Case {
    const char* what;
    std::vector<int> widths;
    int current;
    int clientWidth;
    int first;
    int last;
  };
  const std::vector<int> five(5, 60);
  const std::vector<int> many(40, 30);
  // The margins and buttons take 84 pixels, so a client of 250 leaves 166: two tabs of 60 fit
  // (120), three do not (180). A client of 84 + 300 leaves 300, enough for five tabs of 60 or ten
  // of 30.
  const Case cases[] = {
      {"five of 60 in 250: two from the start", five, 0, 250, 0, 1},
      {"current 1 still at the start", five, 1, 250, 0, 1},
      {"current 4 ends the range", five, 4, 250, 3, 4},
      {"current 2 starts the range", five, 2, 250, 2, 3},
      {"all fit", five, 3, 84 + 300, 0, 4},
      {"narrower than the buttons", five, 3, 84, 3, 3},
      {"current wider than the room", {60, 200, 60}, 1, 250, 1, 1},
      {"wide tab elsewhere is not shown", {60, 200, 60}, 0, 250, 0, 0},
      {"current -1 counts as 0", five, -1, 250, 0, 1},
      {"many tabs, current in the middle", many, 20, 84 + 300, 20, 29},
      {"many tabs, current near the end", many, 37, 84 + 300, 30, 39},
      {"many tabs, current at the start", many, 3, 84 + 300, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TabLayout l = LayoutTabs(c.widths, c.current, c.clientWidth, 24);
    EXPECT_EQ(l.first, c.first);
    EXPECT_EQ(l.last, c.last);
    // The layout reports the current tab it settled on, so the case with -1 must come back as 0.
    EXPECT_EQ(l.current, std::max(0, c.current));
  }
  EXPECT_EQ(LayoutTabs({}, 0, 300, 24).first, -1);
}

TEST(TabLayoutTest, GeometryAndHitTest)
{
  const std::vector<int> widths(5, 60);
  const TabLayout l = LayoutTabs(widths, 4, 250, 24);
  // Each part starts one 2-pixel margin after the one before. The two visible tabs take 28 to 148,
  // and the remaining buttons follow them directly, so the last ends at 204 and not at the
  // client's edge of 250.
  EXPECT_EQ(l.leftButton, (platform::Rect{2, 4, 26, 20}));
  EXPECT_EQ(l.tabArea, (platform::Rect{28, 2, 148, 22}));
  EXPECT_EQ(l.listButton, (platform::Rect{150, 4, 160, 20}));
  EXPECT_EQ(l.rightButton, (platform::Rect{162, 4, 186, 20}));
  EXPECT_EQ(l.addButton, (platform::Rect{188, 4, 204, 20}));
  struct Hit {
    platform::Point p;
    int tab;
  };
  // Tabs 3 and 4 meet at x = 88. The left edge belongs to a tab and the right edge does not, so 87
  // hits tab 3, 88 hits tab 4 and 148 hits nothing. The point at y = 1 lies above the tab area,
  // which starts at 2.
  for (const Hit h : {Hit{{28, 10}, 3}, Hit{{87, 10}, 3}, Hit{{88, 10}, 4}, Hit{{147, 21}, 4},
                      Hit{{148, 10}, -1}, Hit{{50, 1}, -1}, Hit{{10, 10}, -1}}) {
    SCOPED_TRACE(h.p.x);
    EXPECT_EQ(HitTestTabs(l, widths, h.p), h.tab);
  }
}

class TabStripTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    tabs = new CTabCtrlBase(&parent);
    tabs->CreateChild(&parent, {0, 0, 250, 24}, 31);
    ui::ShowWidget(parent, 260, 30);
    // An explicit size keeps the tab widths independent of the font, so the positions worked out
    // for a 250 by 24 client hold here too.
    const platform::Rect size{0, 0, 60, 20};
    for (int i = 0; i < 5; ++i)
      tabs->InsertItem(L"组 " + std::to_wstring(i), &size, static_cast<std::uintptr_t>(i), -1);
  }
  // (new, old) of every selection notification since the last call.
  std::vector<std::pair<int, int>> Changes()
  {
    std::vector<std::pair<int, int>> out;
    // Elements 1 and 2 of a recorded notification are the new and the old index.
    for (const auto& t : parent.tails)
      out.emplace_back(t[1], t[2]);
    parent.headers.clear();
    parent.tails.clear();
    parent.heard.clear();
    return out;
  }
  std::vector<std::uintptr_t> Order() const
  {
    std::vector<std::uintptr_t> out;
    for (int i = 0; i < tabs->GetItemCount(); ++i)
      out.push_back(tabs->GetItemData(i));
    return out;
  }
  platform::Point Center(const platform::Rect& r) const
  {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  controls_test::RecordingParent parent;
  CTabCtrlBase* tabs = nullptr;
};

TEST_F(TabStripTest, SelectionButtonsAndDeletion)
{
  using Pairs = std::vector<std::pair<int, int>>;
  struct Step {
    const char* what;
    std::function<void()> act;
    int current;
    int first;
    Pairs changes;
    int left;
    int right;
  };
  // The steps share one strip and each starts from the state the previous one left, so their order
  // matters. When the current tab itself is deleted, the old index is reported as -1, because that
  // tab is gone; deleting an earlier tab reports the shift of the current index, here from 2 to 1.
  const Step steps[] = {
      {"inserted", [] {}, 0, 0, {}, kTbDisabled, kTbNormal},
      {"click tab 1",
       [&] {
         // Tab 1 spans x = 88 to 148 while the strip stands at the start, so 90 is just inside it.
         ui::MousePress(*tabs, {90, 12});
         ui::MouseRelease(*tabs, {90, 12});
       },
       1,
       0,
       {{1, 0}},
       kTbNormal,
       kTbNormal},
      {"select 4 scrolls", [&] { tabs->SetCurSel(4); }, 4, 3, {{4, 1}}, kTbNormal, kTbDisabled},
      {"select 4 again", [&] { tabs->SetCurSel(4); }, 4, 3, {}, kTbNormal, kTbDisabled},
      {"right disabled does nothing",
       [&] { ui::MouseClick(*tabs, Center(tabs->GetLayout().rightButton)); },
       4,
       3,
       {},
       kTbNormal,
       kTbDisabled},
      {"left within the page",
       [&] { ui::MouseClick(*tabs, Center(tabs->GetLayout().leftButton)); },
       3,
       3,
       {{3, 4}},
       kTbNormal,
       kTbNormal},
      {"left at the first visible scrolls",
       [&] { ui::MouseClick(*tabs, Center(tabs->GetLayout().leftButton)); },
       2,
       2,
       {{2, 3}},
       kTbNormal,
       kTbNormal},
      {"delete a tab before the current",
       [&] { EXPECT_EQ(tabs->DeleteItem(0), 0u); },
       1,
       0,
       {{1, 2}},
       kTbNormal,
       kTbNormal},
      {"delete the current",
       [&] { EXPECT_EQ(tabs->DeleteItem(1), 2u); },
       1,
       0,
       {{1, -1}},
       kTbNormal,
       kTbNormal},
      {"delete the current last",
       [&] {
         tabs->SetCurSel(2);
         // Discards the notification of the selection just made, so that the step compares only
         // the one from the deletion.
         Changes();
         tabs->DeleteItem(2);
       },
       1,
       0,
       {{1, -1}},
       kTbNormal,
       kTbDisabled},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(tabs->GetCurSel(), s.current);
    EXPECT_EQ(tabs->GetLayout().first, s.first);
    EXPECT_EQ(Changes(), s.changes);
    EXPECT_EQ(tabs->GetButtonState(CTabCtrlBase::kLeft), s.left);
    EXPECT_EQ(tabs->GetButtonState(CTabCtrlBase::kRight), s.right);
  }
  // The deletions took the tabs with data 0, 2 and 4, the last two while they were current.
  EXPECT_EQ(Order(), (std::vector<std::uintptr_t>{1, 3}));
}

TEST_F(TabStripTest, DraggingATabOntoAnotherSwapsThemSilently)
{
  tabs->SetCurSel(2);  // tabs 2 and 3 visible
  Changes();
  // With tab 2 first in view, the centres of tabs 2 and 3 are x = 58 and x = 118.
  const platform::Point from = Center(TabRect(tabs->GetLayout(), {60, 60, 60, 60, 60}, 2));
  const platform::Point to = Center(TabRect(tabs->GetLayout(), {60, 60, 60, 60, 60}, 3));
  ui::MousePress(*tabs, from);
  ui::MouseMove(*tabs, to, Qt::LeftButton);
  // The hover that starts the drag comes from a timer.
  ASSERT_TRUE(ui::WaitUntil([&] { return tabs->IsDragging(); }));
  // The button must stay down until the strip reports a drag; the swap is expected only from a
  // release after that.
  ui::MouseRelease(*tabs, to);
  EXPECT_EQ(Order(), (std::vector<std::uintptr_t>{0, 1, 3, 2, 4}));
  // The selection follows the dragged tab to its new index, yet the parent is told nothing.
  EXPECT_EQ(tabs->GetCurSel(), 3);
  EXPECT_TRUE(Changes().empty());
  // A press and release without moving swaps nothing.
  ui::MouseClick(*tabs, from);
  // Now that tab 3 is current the range is 3 to 4, so the same point falls on tab 3, which is
  // already selected.
  EXPECT_EQ(Order(), (std::vector<std::uintptr_t>{0, 1, 3, 2, 4}));
}

TEST_F(TabStripTest, MeasuredTabsAndDrawing)
{
  // Without a size the strip measures the text itself. Index 0 puts the tab in front of the five
  // others.
  tabs->InsertItem(L"电压曲线", nullptr, 9, 0);
  EXPECT_EQ(tabs->GetItemText(0), L"电压曲线");
  tabs->SetCurSel(0);
  // The measured width is not known here, so the width of the whole tab area is passed. Tab 0 is
  // the first visible one, hence the rectangle starts at its left edge.
  const platform::Rect r = TabRect(tabs->GetLayout(), {tabs->GetLayout().tabArea.Width()}, 0);
  EXPECT_GT(r.Width(), 2 * TabMetrics::kTextPadding + 20);
  const QImage shot = ui::Grab(*tabs);
  EXPECT_EQ(ui::PixelAt(shot, r.left + 1, r.top + 1), CTabCtrlBase::kCurrentTabFill);
  EXPECT_GT(ui::CountDark(shot, r), 10);
  EXPECT_GT(ui::CountDark(shot, tabs->GetLayout().addButton), 10);
}

// A strip whose owner adds no tabs hides its "+": nothing drawn there, and a click there is no
// press of it.
TEST_F(TabStripTest, AHiddenAddButtonIsNeitherDrawnNorPressed)
{
  // Counts the presses that reach the handler and otherwise behaves as the base class does.
  struct Counting : CTabCtrlBase {
    using CTabCtrlBase::CTabCtrlBase;
    int adds = 0;
    int OnAddButton(int how) override
    {
      ++adds;
      return CTabCtrlBase::OnAddButton(how);
    }
  };
  auto* strip = new Counting(&parent);
  strip->CreateChild(&parent, {0, 0, 250, 24}, 32);
  strip->InsertItem(L"单位", nullptr, 0, -1);
  // A child widget created after its parent was shown stays hidden until it is shown itself.
  strip->show();
  // Taken while the button is shown, so that the later click and the pixel check use the very same
  // place.
  const platform::Rect add = strip->GetLayout().addButton;
  ui::MousePress(*strip, Center(add));
  ui::MouseRelease(*strip, Center(add));
  // Proves that the click reaches the button, without which the unchanged count after hiding would
  // mean nothing.
  EXPECT_EQ(strip->adds, 1);
  strip->ShowAddButton(false);
  EXPECT_FALSE(strip->IsAddButtonShown());
  ui::MousePress(*strip, Center(add));
  ui::MouseRelease(*strip, Center(add));
  EXPECT_EQ(strip->adds, 1);
  EXPECT_EQ(ui::CountDark(ui::Grab(*strip), add), 0);
}

// The list button offers every tab, the current one checked; the pick becomes current and the
// parent hears of it, and a menu closed without a pick changes nothing.
TEST_F(TabStripTest, TheListButtonPicksATabFromAMenuOfAll)
{
  std::vector<std::wstring> texts;
  int checked = -1;
  unsigned pick = 0;
  // The responder answers in place of a user: it notes what the menu offers and returns the
  // command in pick.
  const platform::ModalResponder previous =
      platform::SetModalResponder([&](const platform::ModalRequest& r) {
        texts.clear();
        for (int i = 0; r.menu != nullptr && i < r.menu->GetItemCount(); ++i) {
          texts.push_back(r.menu->GetItemText(i));
          if (r.menu->IsChecked(r.menu->GetItemId(i)))
            checked = i;
        }
        return platform::ModalAnswer{static_cast<int>(pick), {}};
      });
  Changes();
  // List commands are numbered from kFirstListCommand by tab index, so this picks tab 4.
  pick = CTabCtrlBase::kFirstListCommand + 4;
  const platform::Point list = Center(tabs->GetLayout().listButton);
  ui::MousePress(*tabs, list);
  ui::MouseRelease(*tabs, list);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"组 0", L"组 1", L"组 2", L"组 3", L"组 4"}));
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(tabs->GetCurSel(), 4);
  EXPECT_EQ(tabs->GetLayout().last, 4) << "the picked tab is brought into view";
  EXPECT_EQ(Changes(), (std::vector<std::pair<int, int>>{{4, 0}}));
  // An answer of 0 stands for a menu closed without a pick. The first menu left checked at 0, so
  // the 4 expected below must come from the second one.
  pick = 0;
  tabs->OnListButton();
  EXPECT_EQ(checked, 4);
  EXPECT_EQ(tabs->GetCurSel(), 4);
  EXPECT_TRUE(Changes().empty());
  // The responder holds references to this test's locals and must be removed before they go out of
  // scope.
  platform::SetModalResponder(previous);
}

}  // namespace
