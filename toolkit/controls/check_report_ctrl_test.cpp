/*
 * Checks the comparison and sorting of report texts on their own, then drives a real check list
 * through simulated clicks and keys. The fixture puts a four-row, three-column list in a parent
 * window that records the list's three messages in `heard`. The click and edit tests walk a table
 * of steps in order: a step starts from the state the one before left, clears `heard`, acts, and
 * compares the list's state and the messages. A step added in the middle therefore changes what
 * later steps start from.
 */
#include "toolkit/controls/check_report_ctrl.h"

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "toolkit/controls/report_sort.h"

namespace {

using namespace NS_ZEQ_WND::NS_ZEQ_WND_REPORT;
namespace ui = platform::uitest;

// Each pair is compared in both directions, so the table also proves that swapping the texts flips
// the sign and that equal texts stay equal.
TEST(ReportSortTest, ComparisonTable)
{
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
    const char* why;
  };
  // The first five rows show the order of attempts: digits that also read as hexadecimal are taken
  // as such, so "10" is 16. Texts that fit no numeric or date reading fall back to code units, so
  // "2026-13-01" beats "2026-01-01" at the '1' of the month.
  const Case cases[] = {
      {L"10", L"9", 1, "hex 16 after 9"},
      {L"face", L"bead", 1, "hex words"},
      {L"FF", L"100", -1, "hex 255 before 256"},
      {L"1.5", L"12%", -1, "decimals with a percent"},
      {L"-3", L"2", -1, "a negative decimal"},
      {L"2.50", L"2.5", 0, "equal decimals"},
      {L"12%%", L"5", -1, "two percent signs: text order"},
      {L"2026-01-02 08:00:00", L"2025-12-31 23:59:59", 1, "dates"},
      {L"2026-01-02", L"2026-01-02 00:00:00", 0, "a date and its midnight"},
      {L"2026-01-02 09:30", L"2026-01-02 09:29:59", 1, "minutes and seconds"},
      {L"2026-13-01", L"2026-01-01", 1, "no such month: text order"},
      {L"01/02/2026", L"2026-01-01", -1, "locale-style date is text"},
      {L"电池", L"abc", 1, "code-unit order"},
      {L"", L"0", -1, "empty text"},
      {L" 5", L"6", -1, "leading space is text"},
      {L"nan", L"1", 1, "nan is text"},
      {L"12345678901234567", L"1", 1, "too long for hex, still a decimal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int got = CompareReportTexts(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only its sign matters, not its size.
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
    const int back = CompareReportTexts(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(ReportSortTest, QuicksortOrdersBothWays)
{
  const std::vector<std::wstring> texts = {L"3.5", L"12", L"0.25", L"7", L"12", L"-1"};
  // The result lists former row numbers in their new order: -1 was row 5, 0.25 row 2, 3.5 row 0
  // and 7 row 3, followed by the two rows "12".
  EXPECT_EQ(SortReportRows(texts, true), (std::vector<int>{5, 2, 0, 3, 1, 4}));
  const std::vector<int> down = SortReportRows(texts, false);
  ASSERT_EQ(down.size(), 6u);
  // Compares texts instead of row numbers, since either of the two equal rows "12" may come first
  // when descending.
  EXPECT_EQ(texts[static_cast<size_t>(down[0])], L"12");
  EXPECT_EQ(texts[static_cast<size_t>(down[5])], L"-1");
  EXPECT_EQ(SortReportRows({L"x"}, true), (std::vector<int>{0}));
  // Mixed kinds do not compare consistently; the sort still ends inside the rows.
  const std::vector<std::wstring> mixed = {L"zz", L"10", L"1.5", L"a", L"2026-01-01", L"%"};
  // No particular order is expected here, just one entry for each row.
  EXPECT_EQ(SortReportRows(mixed, true).size(), mixed.size());
}

// One message as the parent received it; the defaulted comparison lets whole vectors of messages
// be compared at once.
struct Message {
  unsigned id;
  platform::WParam w;
  platform::LParam l;
  friend bool operator==(const Message&, const Message&) = default;
};

class CheckReportTest : public ::testing::Test {
protected:
  // Runs before the first fixture is constructed, which matters because `parent` is a widget
  // member and Qt needs its application object before any widget exists.
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    for (unsigned id : {kMsgCheckChanged, kMsgSorted, kMsgCellEdited}) {
      parent.OnMessage(id, [this, id](platform::WParam w, platform::LParam l) {
        heard.push_back({id, w, l});
        return 0;
      });
    }
    list = new CCheckReportCtrl(&parent);
    list->setGeometry(0, 0, 400, 220);
    list->SetTwoColumns(L"工步", L"名称");
    list->InsertColumn(2, L"容量", 80, platform::ColumnAlign::kRight);
    const wchar_t* rows[][3] = {{L"1", L"静置", L"10"},
                                {L"2", L"恒流充电", L"9"},
                                {L"3", L"恒压充电", L"1.5"},
                                {L"4", L"放电", L"12%"}};
    for (int r = 0; r < 4; ++r) {
      list->InsertItem(r, rows[r][0]);
      list->SetItemText(r, 1, rows[r][1]);
      list->SetItemText(r, 2, rows[r][2]);
      // The data is 100 plus the original row, which lets the sorting test find out where a row
      // came from.
      list->SetItemData(r, static_cast<std::uintptr_t>(100 + r));
    }
    ui::ShowWidget(parent, 400, 220);
    // Forgets whatever was sent while the list was filled and shown, so a test hears only its own
    // actions.
    heard.clear();
  }
  // A point in viewport coordinates, vertically centred in the cell. A negative dx means the
  // middle of the cell, otherwise dx counts from its left edge: in column 0, 8 hits the check box
  // and 30 falls beyond it.
  QPoint Cell(int row, int column, int dx = -1) const
  {
    const QRect r = list->visualRect(list->model()->index(row, column));
    return {dx < 0 ? r.center().x() : r.left() + dx, r.center().y()};
  }
  void Click(QPoint p) { ui::MouseClick(*list->viewport(), {p.x(), p.y()}); }
  void ClickHeader(int column)
  {
    const int x = list->GetHeadCtrl()->sectionViewportPosition(column) + 20;
    ui::MouseClick(*list->GetHeadCtrl()->viewport(), {x, 5});
  }
  std::vector<bool> Checks() const
  {
    std::vector<bool> out;
    for (int r = 0; r < list->GetItemCount(); ++r)
      out.push_back(list->GetCheck(r));
    return out;
  }
  // Keys go to the in-place editor, not to the list, so the editor must already exist.
  void Key(int key) { ui::KeyClick(*list->GetEditor(), key); }

  platform::Window parent;
  CCheckReportCtrl* list = nullptr;
  std::vector<Message> heard;
};

TEST_F(CheckReportTest, HeaderChecksAllRowsAndFollowsThem)
{
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<bool> checks;
    int head;
    std::vector<Message> heard;
  };
  // Clicks on the header change every row and yet expect no message; kMsgCheckChanged is expected
  // only for a click on a row's own box.
  const Step steps[] = {
      {"set up", [] {}, {false, false, false, false}, kHeadUnchecked, {}},
      {"header checks all", [&] { ClickHeader(0); }, {true, true, true, true}, kHeadChecked, {}},
      {"header unchecks all",
       [&] { ClickHeader(0); },
       {false, false, false, false},
       kHeadUnchecked,
       {}},
      {"check box of an unselected row",
       [&] { Click(Cell(2, 0, 8)); },
       {false, false, true, false},
       kHeadUnchecked,
       {{kMsgCheckChanged, 2, kWmLButtonDown}}},
      {"text of column 0 does not toggle",
       [&] { Click(Cell(1, 0, 30)); },
       {false, false, true, false},
       kHeadUnchecked,
       {}},
      {"space does not toggle",
       [&] { ui::KeyClick(*list, Qt::Key_Space); },
       {false, false, true, false},
       kHeadUnchecked,
       {}},
      {"checking the last unchecked row",
       [&] {
         // Row 2 is still checked from an earlier step, so after these two calls row 3 is the only
         // unchecked one and the click on it turns the header to checked. SetCheck is expected to
         // stay silent, which leaves one message, for row 3.
         list->SetCheck(0, true);
         list->SetCheck(1, true);
         Click(Cell(3, 0, 8));
       },
       {true, true, true, true},
       kHeadChecked,
       {{kMsgCheckChanged, 3, kWmLButtonDown}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    heard.clear();
    s.act();
    EXPECT_EQ(Checks(), s.checks);
    EXPECT_EQ(list->GetHeadCtrl()->GetCheckImage(), s.head);
    EXPECT_EQ(heard, s.heard);
  }
  // Clicking the check box also selected its row, and that row alone.
  EXPECT_EQ(list->GetSelectedRow(), 3);
  EXPECT_EQ(list->selectedItems().size(), 1);
}

TEST_F(CheckReportTest, InPlaceEditStartsOnASecondClickAndEnds)
{
  list->SetEditable(true);
  struct Step {
    const char* what;
    std::function<void()> act;
    int editRow;  // -1: no edit open
    int editColumn;
    std::vector<Message> heard;
  };
  // An edit opens on the second click, when the row is already selected. Leaving a cell by Return,
  // Tab, an arrow or a click elsewhere reports it only if its text changed; Escape reports
  // nothing.
  const Step steps[] = {
      {"first click selects", [&] { Click(Cell(1, 1)); }, -1, -1, {}},
      {"second click edits", [&] { Click(Cell(1, 1)); }, 1, 1, {}},
      {"unchanged text ends silently", [&] { Key(Qt::Key_Return); }, -1, -1, {}},
      {"column 0 never edits", [&] { Click(Cell(1, 0, 40)); }, -1, -1, {}},
      {"start on the last column", [&] { list->StartEdit(1, 2); }, 1, 2, {}},
      {"tab wraps to column 0",
       [&] {
         // Column 2 is the last one, so Tab stores "8" there and continues in column 0 of the same
         // row.
         list->GetEditor()->setText(QStringLiteral("8"));
         Key(Qt::Key_Tab);
       },
       1,
       0,
       {{kMsgCellEdited, 1, 2}}},
      {"down moves to the next row", [&] { Key(Qt::Key_Down); }, 2, 0, {}},
      {"escape discards",
       [&] {
         list->GetEditor()->setText(QStringLiteral("x"));
         Key(Qt::Key_Escape);
       },
       -1,
       -1,
       {}},
      {"up on the first row stays with the list",
       [&] {
         // There is no row above row 0, so the edit stays open on the same cell, and the next step
         // uses it.
         list->StartEdit(0, 1);
         Key(Qt::Key_Up);
       },
       0,
       1,
       {}},
      {"a click elsewhere ends the edit",
       [&] {
         // Row 3 is not selected yet, so this click commits the open edit of row 0 without
         // starting another.
         list->GetEditor()->setText(QStringLiteral("搁置"));
         Click(Cell(3, 2));
       },
       -1,
       -1,
       {{kMsgCellEdited, 0, 1}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    heard.clear();
    s.act();
    // Compares just open against closed; the text comparison below ties the editor to the expected
    // cell.
    EXPECT_EQ(list->IsEditing() ? 1 : -1, s.editRow >= 0 ? 1 : -1);
    if (s.editRow >= 0) {
      EXPECT_TRUE(list->GetEditor()->isVisible());
      EXPECT_EQ(list->GetEditor()->text().toStdWString(),
                list->GetItemText(s.editRow, s.editColumn));
    }
    EXPECT_EQ(heard, s.heard);
  }
  EXPECT_EQ(list->GetItemText(1, 2), L"8");
  EXPECT_EQ(list->GetItemText(2, 0), L"3");
  EXPECT_EQ(list->GetItemText(0, 1), L"搁置");
  // A row beyond the end is refused, and so is a valid cell once editing is switched off.
  EXPECT_FALSE(list->StartEdit(9, 1));
  list->SetEditable(false);
  EXPECT_FALSE(list->StartEdit(1, 1));
}

TEST_F(CheckReportTest, HeaderClickSortsAndRowsKeepTheirChecksAndData)
{
  list->SetCheck(0, true);  // the row "10"
  list->SetCellColors(1, 2, RGB(200, 0, 0), RGB(255, 255, 200));
  ClickHeader(2);
  EXPECT_EQ(heard, (std::vector<Message>{{kMsgSorted, 2, 1}}));
  // 10 and 9 read as hexadecimal (16, 9); 1.5 and 12% as decimals against the others: the
  // mixed column falls back to its pairwise rules, and the sort keeps rows whole.
  std::vector<std::wstring> order;
  for (int r = 0; r < 4; ++r) {
    order.push_back(list->GetItemText(r, 2));
    // Recovers the former row. The row "1.5", for example, carries 102, so it was row 2, must show
    // "3" in column 0 and must be unchecked.
    const int was = static_cast<int>(list->GetItemData(r)) - 100;
    EXPECT_EQ(list->GetCheck(r), was == 0);
    EXPECT_EQ(list->GetItemText(r, 0), std::to_wstring(was + 1));
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"1.5", L"9", L"10", L"12%"}));
  heard.clear();
  // A second click on the sorted column reverses the direction, reported as lParam 0.
  ClickHeader(2);
  EXPECT_EQ(heard, (std::vector<Message>{{kMsgSorted, 2, 0}}));
  EXPECT_EQ(list->GetItemText(0, 2), L"12%");
  EXPECT_FALSE(list->IsSortAscending());
  // A new row goes in at the given place without regard to the order, so the list no longer counts
  // as sorted.
  list->InsertItem(4, L"5");
  EXPECT_EQ(list->GetSortColumn(), -1);
  EXPECT_EQ(list->DeleteAllItems(), 5);
  // An empty list has no unchecked row, and its header is expected to show the checked image.
  EXPECT_EQ(list->GetHeadCtrl()->GetCheckImage(), kHeadChecked);
}

}  // namespace
