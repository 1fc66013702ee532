/*
 * Drives both check lists with simulated mouse input and compares the resulting rows, states and
 * notification records with tables. A recording parent collects what the lists send; the loops
 * clear it before a step, so a table entry holds that step's records alone. Steps in a table share
 * one list and build on each other, so their order matters. The grouped tests write the whole list
 * as one string of texts, checks and disabled marks.
 */
#include "toolkit/controls/list_check.h"

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/controls/control_test_util.h"

namespace {

using controls_test::Heard;
using controls_test::RecordingParent;
using namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST;
namespace ui = platform::uitest;

class CheckListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  RecordingParent parent;
};

// The middle of row i of a list at the top of its parent.
platform::Point RowText(int i)
{
  // Rows are 20 high, so row 2 gives y = 50. An x of 120 is right of the boxes and the arrow,
  // which makes this a click on the text.
  return {120, i * 20 + 10};
}

TEST_F(CheckListTest, CheckBoxListClicksToggleOnlyEnabledItems)
{
  // Not deleted here: the list is a child widget of parent, and Qt deletes children with their
  // parent.
  auto* list = new CListCheckBox(&parent);
  list->CreateChild(&parent, {0, 0, 200, 202}, 5);
  ui::ShowWidget(parent, 220, 210);
  for (const wchar_t* t : {L"文件 A", L"文件 B", L"文件 C"})
    list->AddItem(t, 0, 0);
  list->DisableItem(2);
  auto box = [&](int i) {
    const platform::Rect r = list->GetCheckBoxRect(i);
    // Half of kBoxSize, so the press lands in the middle of the box.
    return platform::Point{r.left + 7, r.top + 7};
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Heard> heard;
    std::vector<bool> checks;
  };
  // A record reads as code, item and a third value, which for code 1 is the row selected before:
  // -1, then 0, then 1. A press on a row already selected gives code 100 alone, and one on the
  // disabled item still selects it. Check all reaches the disabled item as well.
  const Step steps[] = {
      {"box of item 0",
       [&] { ui::MousePress(*list, box(0)); },
       {{1, 0, -1}, {15, 0, -1}, {100, 0, -1}},
       {true, false, false}},
      {"box of item 0 again (selected)",
       [&] { ui::MousePress(*list, box(0)); },
       {{100, 0, -1}},
       {false, false, false}},
      {"text of item 1 without the option",
       [&] { ui::MousePress(*list, RowText(1)); },
       {{1, 1, 0}, {15, 1, -1}},
       {false, false, false}},
      {"text of item 1 with the option",
       [&] {
         // Item 1 is already selected by the step before, so just the check record is expected.
         list->SetOptions(kClickAnywhere);
         ui::MousePress(*list, RowText(1));
       },
       {{100, 1, -1}},
       {false, true, false}},
      {"disabled item",
       [&] { ui::MousePress(*list, box(2)); },
       {{1, 2, 1}, {15, 2, -1}},
       {false, true, false}},
      {"check all", [&] { list->CheckAll(true); }, {{101, -1, -1}}, {true, true, true}},
      {"clear all", [&] { list->CheckAll(false); }, {{102, -1, -1}}, {false, false, false}},
      {"set and notify",
       [&] { list->SetCheckAndNotify(2, true); },
       {{100, 2, -1}},
       {false, false, true}},
      {"delete item 0", [&] { list->DeleteItem(0); }, {{10, 0, -1}, {11, 0, -1}}, {false, true}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    parent.heard.clear();
    s.act();
    EXPECT_EQ(parent.heard, s.heard);
    std::vector<bool> checks;
    // Uses the current count, as the last step leaves two items: the checks false, false, true
    // become false, true.
    for (int i = 0; i < list->GetCount(); ++i)
      checks.push_back(list->GetCheck(i));
    EXPECT_EQ(checks, s.checks);
  }
  // The item disabled as row 2 is row 1 after the deletion, so its enabled state has to move up
  // with it.
  EXPECT_FALSE(list->IsItemEnabled(1));
  // The disabled item draws grey: its box is filled light grey.
  list->SelectItem(0);
  const QImage shot = ui::Grab(*list);
  const platform::Rect b = list->GetCheckBoxRect(1);
  // One pixel in from the corner lies between the frame and the check mark, which starts 2 pixels
  // in, so the fill shows there even though this item is checked.
  EXPECT_EQ(ui::PixelAt(shot, b.left + 1, b.top + 1), CListCheckBox::kDisabledBoxFill);
  EXPECT_EQ(ui::CountColor(shot, list->GetTextRect(0), CListBoxBase::kSelectedBack) > 100, true);
  EXPECT_GT(ui::CountColor(shot, list->GetTextRect(1), kDisabledText), 0);
}

// Groups "A" (2 items), "B" (no items), "C" (1 item), all closed.
class GroupListTest : public CheckListTest {
protected:
  // Can be called again in one test: the assignment destroys the former list and its rows.
  void Make(int mode)
  {
    list = std::make_unique<CListCheckRadioCtrl>();
    ASSERT_EQ(list->Create({0, 0, 220, 302}, &parent, 9, mode), 1);
    ui::ShowWidget(parent, 240, 310);
    AddGroup(L"组 A", 10, {L"a1", L"a2"});
    AddGroup(L"组 B", 20, {});
    AddGroup(L"组 C", 30, {L"c1"});
    // Drops whatever was sent while the list was being filled.
    parent.heard.clear();
  }
  void AddGroup(const wchar_t* text, int value, std::vector<std::wstring> items)
  {
    auto group = CheckRadioGroup::MakeEmpty();
    for (size_t i = 0; i < items.size(); ++i) {
      // The list counts items by their state entries, so there must be one per text.
      group->itemStates->PushBack(0);
      group->itemEnabled->PushBack(1);
      group->itemData.push_back(100 + i);
    }
    group->itemTexts = std::move(items);
    list->AddGroup(text, value, std::move(group));
  }
  // Row texts with their checks: "组 A+" checked, "a1-" unchecked.
  std::string Rows() const
  {
    // A row is its text, then + or -, then x when disabled: a checked and disabled B reads "组 B+x
    // ".
    std::string out;
    for (int row = 0; row < list->GetCount(); ++row) {
      out += QString::fromStdWString(list->GetItemText(row)).toStdString();
      out += list->GetRowCheck(row) ? "+" : "-";
      out += list->IsRowEnabled(row) ? "" : "x";
      out += " ";
    }
    return out;
  }
  // Suits groups with items; for one without, the glyph rectangle is the check box and the click
  // would change the check.
  void ClickArrow(int row)
  {
    const platform::Rect r = list->GetGlyphRect(row);
    ui::MouseClick(*list, {r.left + 7, r.top + 7});
  }
  void ClickText(int row) { ui::MouseClick(*list, RowText(row)); }

  // Declared in the derived fixture, so it is destroyed before parent and is no longer among the
  // children that parent deletes.
  std::unique_ptr<CListCheckRadioCtrl> list;
};

// Mode 2 is neither check nor radio. The missing parent widget shows that Create returned before
// making the child.
TEST_F(GroupListTest, CreateRefusesAnUnknownGroupMode)
{
  CListCheckRadioCtrl other;
  EXPECT_EQ(other.Create({0, 0, 10, 10}, &parent, 3, 2), 0);
  EXPECT_EQ(other.parentWidget(), nullptr);
}

// Leaves row 1 checked and row 2 disabled, then clears the list. The new groups take the same row
// numbers, so a leftover state would show as + or x. Runs in both modes because they use different
// group state lists.
TEST_F(GroupListTest, GroupsAddedAfterAllRowsWentStartEnabledAndOff)
{
  for (int mode : {CListCheckRadioCtrl::kGroupCheck, CListCheckRadioCtrl::kGroupRadio}) {
    SCOPED_TRACE(mode);
    Make(mode);
    list->CheckRowAndNotify(1, true);
    list->DisableRow(2);
    list->DeleteAllItems();
    AddGroup(L"组 D", 40, {});
    AddGroup(L"组 E", 50, {});
    AddGroup(L"组 F", 60, {L"f1"});
    EXPECT_EQ(Rows(), "组 D- 组 E- 组 F- ");
    std::vector<int> checked;
    EXPECT_EQ(list->GetCheckedGroups(checked), 0);
    ClickArrow(2);  // opening a group keeps the states of the rows it takes off and adds again
    EXPECT_EQ(Rows(), "组 D- 组 E- 组 F- f1- ");
    // The cleared list must also still take new checks, here on E.
    ClickText(1);
    EXPECT_EQ(Rows(), "组 D- 组 E+ 组 F- f1- ");
  }
}

TEST_F(GroupListTest, CheckAndRadioRulesExpandAndCollapse)
{
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string rows;
    std::vector<int> codes100;  // rows of the code 100 notifications
  };
  struct Mode {
    int mode;
    std::vector<Step> steps;
  };
  // The actions use the fixture's list when they run, so the tables can be built before Make
  // creates it. Turning on another radio reports the new row alone, not the one that went off.
  // Opening and closing expect no code 100, although rows are taken off and added again.
  const Mode modes[] = {
      {CListCheckRadioCtrl::kGroupRadio,
       {
           {"radio on", [&] { ClickText(1); }, "组 A- 组 B+ 组 C- ", {1}},
           {"radio stays on", [&] { ClickText(1); }, "组 A- 组 B+ 组 C- ", {}},
           {"another radio", [&] { ClickText(2); }, "组 A- 组 B- 组 C+ ", {2}},
           {"open A", [&] { ClickArrow(0); }, "组 A- a1- a2- 组 B- 组 C+ ", {}},
           {"item toggles", [&] { ClickText(2); }, "组 A- a1- a2+ 组 B- 组 C+ ", {2}},
           {"item toggles back", [&] { ClickText(2); }, "组 A- a1- a2- 组 B- 组 C+ ", {2}},
           {"disabled B ignores clicks",
            [&] {
              // With A open, B has moved from row 1 to row 3.
              list->DisableRow(3);
              ClickText(3);
            },
            "组 A- a1- a2- 组 B-x 组 C+ ",
            {}},
           {"item checked, then A closed",
            [&] {
              // Checks a1 and closes A; the next step reopens it to show that the check was kept
              // in the group.
              ClickText(1);
              ClickArrow(0);
            },
            "组 A- 组 B-x 组 C+ ",
            {1}},
           {"reopened keeps the item", [&] { ClickArrow(0); }, "组 A- a1+ a2- 组 B-x 组 C+ ", {}},
       }},
      {CListCheckRadioCtrl::kGroupCheck,
       {
           {"check B", [&] { ClickText(1); }, "组 A- 组 B+ 组 C- ", {1}},
           {"check group toggles off", [&] { ClickText(1); }, "组 A- 组 B- 组 C- ", {1}},
           {"check B and C",
            [&] {
              ClickText(1);
              ClickText(2);
            },
            "组 A- 组 B+ 组 C+ ",
            {1, 2}},
           {"open C keeps states", [&] { ClickArrow(2); }, "组 A- 组 B+ 组 C+ c1- ", {}},
           {"disable B, open A in front",
            [&] {
              // B is checked and disabled before rows are put in front of it, so both states must
              // move with it from row 1 to row 3.
              list->DisableRow(1);
              ClickArrow(0);
            },
            "组 A- a1- a2- 组 B+x 组 C+ c1- ",
            {}},
           {"close all", [&] { list->SetAllGroupsExpanded(false); }, "组 A- 组 B+x 组 C+ ", {}},
           {"open all",
            [&] { list->SetAllGroupsExpanded(true); },
            "组 A- a1- a2- 组 B+x 组 C+ c1- ",
            {}},
       }},
  };
  for (const Mode& m : modes) {
    Make(m.mode);
    for (const Step& s : m.steps) {
      SCOPED_TRACE(std::string(m.mode ? "radio: " : "check: ") + s.what);
      parent.heard.clear();
      s.act();
      EXPECT_EQ(Rows(), s.rows);
      std::vector<int> codes;
      for (const Heard& h : parent.heard) {
        // Selection clicks send other codes as well; these tables cover the check records.
        if (h.code == kLbnCheckChanged)
          codes.push_back(h.item);
      }
      EXPECT_EQ(codes, s.codes100);
    }
  }
  // The list is the one left by check mode with all groups open: A, a1, a2, B, C, c1 in rows 0 to
  // 5. B and C are checked, hence rows 3 and 4, and there is no group number 3.
  std::vector<int> checked;
  EXPECT_EQ(list->GetCheckedGroups(checked), 2);
  EXPECT_EQ(checked, (std::vector<int>{3, 4}));
  EXPECT_EQ(list->GetGroupRow(2), 4);
  EXPECT_EQ(list->GetGroupRow(3), -1);
  EXPECT_EQ(list->FindGroupOfRow(5), 4);
  EXPECT_EQ(list->GetGroup(4)->value, 30);
  EXPECT_EQ(list->GetGroup(5), nullptr);
  EXPECT_EQ(list->GetItemText(2), L"a2");
}

// A bare CheckRadioGroup has no state lists and adds no row, while a null group is replaced by an
// empty one and becomes row 3.
TEST_F(GroupListTest, AGroupWithoutStateListsIsRefused)
{
  Make(CListCheckRadioCtrl::kGroupCheck);
  list->AddGroup(L"bad", 1, std::make_unique<CheckRadioGroup>());
  EXPECT_EQ(list->GetCount(), 3);
  list->AddGroup(L"empty", 1, nullptr);
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_FALSE(list->GetGroup(3)->hasItems);
}

}  // namespace
