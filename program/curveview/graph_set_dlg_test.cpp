/*
 * Drives the curve-group dialog through its public handlers and controls and checks the groups,
 * row texts, messages and profile entries that result. A fixture gives the tests a data file's
 * variable table, an empty profile and the text of two groups; tests open the dialog modeless and
 * call handlers directly, so no person is needed. Message boxes, menus and the colour picker are
 * answered by process-wide hooks that record into the fixture and are put back afterwards. Where a
 * call really blocks in a modal dialog, the answer is queued on a zero timer before the call.
 */
#include "program/curveview/graph_set_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>

#include "language/multi_lang.h"
#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/curve_column_type.h"
#include "program/data/data_adapter.h"
#include "program/data/data_cache.h"
#include "tests/support/grid_fixture_writer.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
namespace cc = curve_columns;
constexpr int32_t kVoltage = static_cast<int32_t>(cc::kVoltage);
constexpr int32_t kCurrent = static_cast<int32_t>(cc::kCurrent);
constexpr wchar_t kGraph[] = L"KetrinParameter\\Graph";

// Builds an unnamed group over test time with columns on Y1 and Y3 only; 0 for `y3` means that
// axis has no column. Y2 and Y4 stay empty, so tests can tell an axis number from a row number.
CurveGroup TimeGroup(int32_t y1, int32_t y3)
{
  CurveGroup g;
  g.xType = kCurveTestTime;
  g.yTypes[0] = y1;
  g.yTypes[2] = y3;
  // Every axis gets one red, shown curve, also those without a column; the dialog lists curves
  // only for axes that have one.
  for (auto& items : g.items)
    items.push_back({0x0000FF, 1, L"", -1});
  return g;
}

// The dialog over the grid fixture's layout, a fresh profile and two groups (voltage and
// current over time; a named current group), with every message box and menu recorded.
class GraphSetDlgTest : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget is constructed.
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    // The language is global state and the expected texts below are Chinese, so it is set before a
    // dialog is built.
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
    ASSERT_TRUE(testsupport::WriteGridFixture(m_dir.Path() + "grid.qdr"));
    const std::string path = m_dir.Path() + "grid.qdr";
    ASSERT_TRUE(m_cache.Open(std::wstring(path.begin(), path.end())));
    // Borrowed from the adapter, so `m_cache` must outlive the dialogs that get this pointer.
    m_table = m_cache.Adapter()->GetVarInfo();
    const std::string profile = m_dir.Path() + "profile.xml";
    m_profilePath.assign(profile.begin(), profile.end());
    ASSERT_TRUE(m_profile.Load(m_profilePath));
    CurveGroup named = TimeGroup(kCurrent, 0);
    named.name = L"mine";
    // Group 0 is unnamed with voltage on Y1 and current on Y3; group 1 is "mine" with current on
    // Y1 only. Tests rely on this order.
    m_text = CurveGroupsToString({TimeGroup(kVoltage, kCurrent), named});
    // Menus get `m_menuAnswer` as the chosen command, everything else is answered with OK. Item
    // texts and the state of the delete command are copied out during the call, while the menu
    // exists.
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& request) {
      m_requests.push_back(request);
      if (request.kind == platform::ModalKind::kMenu) {
        m_deleteEnabled = request.menu->IsEnabled(CGraphSetDlg::kCmdDeleteGroup);
        m_menuTexts.clear();
        for (int i = 0; i < request.menu->GetItemCount(); ++i)
          m_menuTexts.push_back(request.menu->GetItemText(i));
        return platform::ModalAnswer{static_cast<int>(m_menuAnswer), {}};
      }
      return platform::ModalAnswer{platform::kIdOk, {}};
    });
    // Reads `m_chosenColor` when called, so a test can change the next answer after the dialog is
    // open.
    m_previousChooser = SetCurveColorChooser([this](QWidget*, uint32_t& color) {
      color = m_chosenColor;
      return true;
    });
  }
  // Both hooks capture this fixture; left installed, they would point to a destroyed object in the
  // next test.
  void TearDown() override
  {
    platform::SetModalResponder(m_previous);
    SetCurveColorChooser(m_previousChooser);
    MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangCh);
  }

  // Groups, flag and index are set before showing, because initialisation works from them. The
  // dialog is modeless, so the call returns at once and the test keeps control; `current` counts
  // groups from 0.
  std::unique_ptr<CGraphSetDlg> Open(bool addNew, int current = -1)
  {
    auto dlg = std::make_unique<CGraphSetDlg>(nullptr, &m_profile, m_table);
    dlg->SetCurveGroups(m_text);
    dlg->m_bAddNew = addNew ? 1 : 0;
    dlg->m_nCurIndex = current;
    dlg->ShowModeless();
    return dlg;
  }
  // Selects by column type, since row positions depend on the list's content. ChooseRow gives no
  // notice, so the handler a real click would reach is called here. List 0 is X and list n is Yn,
  // stored in yTypes[n - 1].
  static void Choose(CGraphSetDlg& dlg, int list, int32_t type)
  {
    CGraphSetListCheckRadioCtrl* l = dlg.ColumnList(list);
    for (int row = 0; row < static_cast<int>(l->Rows().size()); ++row)
      if (l->Rows()[row].type == type) {
        l->ChooseRow(row);
        dlg.OnColumnListSelChange(list);
        return;
      }
    ADD_FAILURE() << "no row for " << type;
  }
  // Text of the newest request, menus included; empty when nothing was asked.
  std::wstring LastMessage() const
  {
    return m_requests.empty() ? L"" : m_requests.back().text;
  }

  // Declared first and so destroyed last: the directory outlives the cache and profile that use
  // files in it.
  testsupport::TempDir m_dir{"graph_set_dlg"};
  CDataCache m_cache;
  const VYK90::VarInfoTable* m_table = nullptr;
  NS_ZEQ::CXmlProfile m_profile;
  std::wstring m_profilePath;
  std::wstring m_text;
  platform::ModalResponder m_previous;
  CurveColorChooser m_previousChooser;
  std::vector<platform::ModalRequest> m_requests;
  // Command id the menu returns. The default 0 matches neither rename nor delete.
  unsigned m_menuAnswer = 0;
  bool m_deleteEnabled = true;
  std::vector<std::wstring> m_menuTexts;
  uint32_t m_chosenColor = 0x123456;
};

// Two stored groups plus the new one make three rows, and row 2 must be the group at index 2. The
// new group already has a curve entry per axis, yet the curve list is empty because no Y column is
// chosen.
TEST_F(GraphSetDlgTest, AddNewAddsACheckedSelectedTimeRowWithOneCurvePerAxis)
{
  auto dlg = Open(true);
  auto* groups = dlg->GroupList();
  ASSERT_EQ(groups->GetCount(), 3);
  EXPECT_EQ(groups->GetItemText(2), L"时间--");
  EXPECT_EQ(groups->GetItemText(1), L"mine");
  EXPECT_EQ(groups->GetSelected(), 2);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(groups->GetCheck(i));
  CurveGroup* fresh = dlg->CurrentGroup();
  ASSERT_EQ(fresh, dlg->Groups()[2].get());
  for (const auto& items : fresh->items)
    EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(dlg->ColumnList(0)->GetChosenRow(), 0);
  EXPECT_EQ(dlg->ColumnList(1)->GetChosenRow(), 0);
  EXPECT_FALSE(dlg->ColumnList(0)->IsRowEnabled(kFlowTimerXRow));
  EXPECT_FALSE(dlg->Edit(CGraphSetDlg::kEditMax[1])->isEnabled()) << "no Y1 column yet";
  EXPECT_EQ(dlg->CurveList()->Rows().size(), 0u);
}

TEST_F(GraphSetDlgTest, ChoosingXRefillsTheYListsAndRebuildsTheGroup)
{
  auto dlg = Open(false, 0);
  CurveGroup* group = dlg->CurrentGroup();
  ASSERT_EQ(group, dlg->Groups()[0].get());
  // Kept for comparison after the switch to cycle number and back; the count depends on the table.
  const size_t timeRows = dlg->ColumnList(1)->Rows().size();
  EXPECT_EQ(timeRows, FillYList(kXCategoryTime, m_table).size());
  EXPECT_EQ(dlg->ColumnList(1)->ChosenType(), kVoltage);
  ASSERT_EQ(dlg->CurveList()->Rows().size(), 2u);
  ui::SaveScreenshot(ui::Grab(*dlg), "graph_set_dlg_chinese");

  // Set past the controls so that the reset to {0, 0} on a change of X can be seen.
  group->xRange = {5, 6};
  Choose(*dlg, 0, static_cast<int32_t>(cc::kCycleNumber));
  for (int list = 1; list <= 4; ++list)
    EXPECT_EQ(dlg->ColumnList(list)->Rows().size(), static_cast<size_t>(kCycleYRows));
  EXPECT_EQ(group->xType, static_cast<int32_t>(cc::kCycleNumber));
  EXPECT_EQ(group->yTypes[0], 0) << "voltage does not suit a cycle X";
  EXPECT_EQ(group->xRange, (CurveGroup::Range{0, 0})) << "the used list's axis";
  EXPECT_EQ(dlg->GroupList()->GetItemText(0), GeneratedGroupName(*group, m_table));
  EXPECT_EQ(dlg->ColumnList(1)->GetChosenRow(), 0);

  Choose(*dlg, 1, 0x0D400005);
  EXPECT_EQ(group->yTypes[0], 0x0D400005);
  // `items` counts from Y1 = 0, so this is Y2's curve: its colour must be the rechosen one
  // although only the X and Y1 lists were used.
  EXPECT_EQ(group->items[1][0].color, kRechosenColors[1]);

  Choose(*dlg, 0, kCurveTestTime);
  EXPECT_EQ(dlg->ColumnList(1)->Rows().size(), timeRows);
  EXPECT_EQ(group->yTypes[0], 0) << "a cycle column does not suit time";
  // The time list starts with the fixed record rows; the table's own columns follow, so its first
  // column sits at index kFixedRecordYRows.
  EXPECT_EQ(dlg->ColumnList(1)->Rows()[kFixedRecordYRows].type,
            static_cast<int32_t>(m_table->columns[0].varId));

  // A named group keeps its row text.
  dlg->GroupList()->SelectItem(1);
  Choose(*dlg, 2, kVoltage);
  EXPECT_EQ(dlg->GroupList()->GetItemText(1), L"mine");
  EXPECT_EQ(dlg->Groups()[1]->yTypes[1], kVoltage);
}

TEST_F(GraphSetDlgTest, AddingChecksTheNameAndNeedsAYColumn)
{
  auto dlg = Open(false, 0);
  // Clears the lists without a notice, leaving the shown group as it is. Adding must go by the
  // rows chosen in the lists, not by that group, which still has voltage and current.
  dlg->ColumnList(0)->ChooseRow(0);
  for (int list = 1; list <= 4; ++list)
    dlg->ColumnList(list)->ChooseRow(0);
  dlg->OnAddGroup();
  EXPECT_EQ(dlg->Groups().size(), 2u) << "every Y list on the empty row";

  dlg->ColumnList(2)->ChooseRow(2);  // voltage
  dlg->Edit(CGraphSetDlg::kEditNewName)->setText(QStringLiteral("a_b"));
  dlg->OnAddGroup();
  EXPECT_EQ(dlg->Groups().size(), 2u);
  EXPECT_EQ(LastMessage(), InvalidNameMessage(L"_"));
  EXPECT_TRUE(dlg->Edit(CGraphSetDlg::kEditNewName)->text().isEmpty());

  dlg->Edit(CGraphSetDlg::kEditNewName)->setText(QStringLiteral("V2"));
  dlg->OnAddGroup();
  ASSERT_EQ(dlg->Groups().size(), 3u);
  EXPECT_EQ(dlg->GroupList()->GetItemText(2), L"V2");
  EXPECT_TRUE(dlg->GroupList()->GetCheck(2));
  EXPECT_EQ(dlg->GroupList()->GetSelected(), 2);
  EXPECT_EQ(dlg->CurrentGroup(), dlg->Groups()[2].get());
  // List 2 is Y2, hence index 1 here and in `items`.
  EXPECT_EQ(dlg->CurrentGroup()->yTypes[1], kVoltage);
  EXPECT_EQ(dlg->CurrentGroup()->items[1][0].color, kNewGroupColors[1]);
}

TEST_F(GraphSetDlgTest, RangesCurvesAndPanelColourChangeTheShownGroup)
{
  auto dlg = Open(false, 0);
  CurveGroup* group = dlg->CurrentGroup();
  QLineEdit* y1Max = dlg->Edit(CGraphSetDlg::kEditMax[1]);
  EXPECT_EQ(y1Max->text(), QStringLiteral("0.00000"));
  EXPECT_TRUE(y1Max->isEnabled());
  EXPECT_FALSE(dlg->Edit(CGraphSetDlg::kEditMax[2])->isEnabled()) << "Y2 has no column";
  y1Max->setText(QStringLiteral("12.7"));
  // Edit index 0 is X and 1 to 4 are Y1 to Y4, while yRanges starts at Y1: kEditMax[1] lands in
  // yRanges[0] and kEditMin[4] in yRanges[3].
  dlg->OnRangeChange(CGraphSetDlg::kEditMax[1]);
  EXPECT_EQ(group->yRanges[0].end, 12.7);
  dlg->Edit(CGraphSetDlg::kEditMin[0])->setText(QStringLiteral("abc"));
  // Text that is not a number must leave the limit at 0.
  dlg->OnRangeChange(CGraphSetDlg::kEditMin[0]);
  EXPECT_EQ(group->xRange.start, 0.0);
  dlg->Edit(CGraphSetDlg::kEditMin[4])->setText(QStringLiteral("-2.5"));
  dlg->OnRangeChange(CGraphSetDlg::kEditMin[4]);
  EXPECT_EQ(group->yRanges[3].start, -2.5);

  dlg->OnResetZoom();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dlg->Edit(CGraphSetDlg::kEditMin[i])->text(), QStringLiteral("0.00000"));
    EXPECT_EQ(dlg->Edit(CGraphSetDlg::kEditMax[i])->text(), QStringLiteral("0.00000"));
  }
  EXPECT_EQ(group->yRanges[0], (CurveGroup::Range{0, 0}));

  // The curve list: row 1 is the current curve of Y3.
  CGraphSetListCtrl* curves = dlg->CurveList();
  // Axes without a column are skipped, so rows and axes differ: row 0 is Y1 (axis 0) and row 1 is
  // Y3 (axis 2).
  ASSERT_EQ(curves->Rows().size(), 2u);
  EXPECT_EQ(curves->Rows()[1].axis, 2);
  // Columns are number, shown, colour, name, X, then Y1 to Y4 from 5 on, so axis 2 is in column 5
  // + 2 = 7.
  EXPECT_EQ(curves->GetItemText(1, 7), curves->Rows()[1].text);
  const QRect box = curves->GetCellRect(1, CGraphSetListCtrl::kColShown);
  ASSERT_FALSE(box.isEmpty());
  // A real mouse event in viewport coordinates, which tests the mapping from point to cell as well
  // as the toggle from 1 to 0.
  ui::MouseClick(*curves->viewport(), {box.center().x(), box.center().y()});
  EXPECT_EQ(group->items[2][0].shown, 0);
  EXPECT_EQ(curves->Rows()[1].shown, 0);
  curves->OnClick(0, CGraphSetListCtrl::kColColor);
  EXPECT_EQ(group->items[0][0].color, m_chosenColor);
  curves->OnClick(0, 3);  // the name column changes nothing
  EXPECT_EQ(group->items[0][0].shown, 1);

  m_chosenColor = 0x00FF00;
  dlg->OnPanelColor();
  EXPECT_EQ(dlg->m_panelColor, 0x00FF00u);
  const QImage shot = ui::Grab(*dlg);
  ui::SaveScreenshot(shot, "graph_set_dlg_edited");
}

// The first OK drops the new group without a Y column (3 to 2), finds no ticked row and refuses,
// then adds a fresh time group (back to 3) and ticks and selects row 0. The second OK drops that
// empty group again and ends with two groups, of which only row 0 is ticked and returned.
TEST_F(GraphSetDlgTest, OkDropsGroupsWithoutYAndNeedsACheckedRow)
{
  auto dlg = Open(true);
  for (int i = 0; i < dlg->GroupList()->GetCount(); ++i)
    dlg->GroupList()->SetCheckAndNotify(i, false);
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_EQ(LastMessage(), L"必须至少选择一个标签!");
  EXPECT_EQ(m_requests.back().caption, L"Error");
  ASSERT_EQ(dlg->Groups().size(), 3u) << "the empty new group went, a time group came";
  EXPECT_EQ(dlg->GroupList()->GetItemText(2), L"时间--");
  EXPECT_TRUE(dlg->GroupList()->GetCheck(0));
  EXPECT_EQ(dlg->GroupList()->GetSelected(), 0);

  dlg->SaveCheck()->setChecked(false);
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_EQ(dlg->Groups().size(), 2u);
  std::wstring text;
  dlg->GetCurveGroups(text);
  std::vector<CurveGroup> back;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(text, back));
  ASSERT_EQ(back.size(), 1u) << "only the checked first row";
  EXPECT_EQ(back[0].yTypes[0], kVoltage);
  EXPECT_EQ(m_profile.GetString(kGraph, L"PanelBk", L"none"), L"RGB(255, 255, 255)");
  // With saving unticked the group text is not written, so the default comes back; the panel
  // colour above is stored regardless.
  EXPECT_EQ(m_profile.GetString(kGraph, L"CurveGroups", L"none"), L"none");
}

TEST_F(GraphSetDlgTest, OkStoresAllGroupsUnderTheKeyOfTheWindow)
{
  for (bool contrast : {false, true}) {
    auto dlg = Open(false, 1);
    dlg->m_bContrast = contrast ? 1 : 0;
    // Row 1 stays ticked, so OK is accepted, while the stored text must still hold both groups.
    dlg->GroupList()->SetCheckAndNotify(0, false);
    dlg->DispatchCommand(platform::kIdOk);
    ASSERT_TRUE(dlg->IsEnded());
    const wchar_t* key = contrast ? L"ContrastCurveGroups" : L"CurveGroups";
    std::vector<CurveGroup> stored;
    ASSERT_TRUE(tarvox_ConvertToCurveGroups(m_profile.GetString(kGraph, key, L""), stored));
    EXPECT_EQ(stored.size(), 2u) << "checked or not";
    // In the profile's file at once, with the panel colour: a run that ends without closing
    // the program keeps what OK confirmed.
    NS_ZEQ::CXmlProfile file;
    // A second profile object reads the file from disk, so values held only in the memory of
    // `m_profile` would not pass.
    ASSERT_TRUE(file.Open(m_profilePath));
    EXPECT_EQ(file.GetString(kGraph, key, L""), m_profile.GetString(kGraph, key, L""));
    EXPECT_EQ(file.GetString(kGraph, L"PanelBk", L""), L"RGB(255, 255, 255)");
    file.Forget();
  }
}

TEST_F(GraphSetDlgTest, RenameRefusesSeparatorsAndKeepsTheNameWhenEmpty)
{
  CGraphSetDlgRename rename;
  rename.ShowModeless();
  rename.Edit()->setText(QStringLiteral("a_b c"));
  rename.DispatchCommand(platform::kIdOk);
  EXPECT_FALSE(rename.IsEnded());
  // Both refused characters, the underscore and the space, appear in the message.
  EXPECT_EQ(LastMessage(), InvalidNameMessage(L"_ "));
  EXPECT_EQ(m_requests.back().caption, L"Error");
  EXPECT_TRUE(rename.m_strName.empty());
  ui::SaveScreenshot(ui::Grab(rename), "graph_set_rename");

  auto dlg = Open(false, 1);
  // OnRenameGroup blocks until its dialog ends, so the answer is queued first and runs inside that
  // modal loop. The pointer is captured, not the text, so `name` must live until then, as string
  // literals do.
  auto answerRename = [](const wchar_t* name) {
    QTimer::singleShot(0, [name] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<CGraphSetDlgRename*>(w); r != nullptr && r->isVisible()) {
          r->Edit()->setText(QString::fromWCharArray(name));
          r->DispatchCommand(platform::kIdOk);
        }
    });
  };
  answerRename(L"");
  dlg->OnRenameGroup();
  EXPECT_EQ(dlg->Groups()[1]->name, L"mine");
  answerRename(L"charge");
  dlg->OnRenameGroup();
  EXPECT_EQ(dlg->Groups()[1]->name, L"charge");
  EXPECT_EQ(dlg->GroupList()->GetItemText(1), L"charge");
}

// Deleting row 0 moves "mine" to row 0 and shows it, so the Y1 list now has current. On the second
// right click the menu still answers delete, but the command is disabled and the last group must
// stay.
TEST_F(GraphSetDlgTest, DeleteIsRefusedForTheLastRowAndShowsTheNextGroup)
{
  auto dlg = Open(false, 0);
  m_menuAnswer = CGraphSetDlg::kCmdDeleteGroup;
  dlg->OnGroupListRClick(0);
  EXPECT_TRUE(m_deleteEnabled);
  EXPECT_EQ(m_menuTexts, (std::vector<std::wstring>{L"重命名", L"删除"}));
  ASSERT_EQ(dlg->Groups().size(), 1u);
  EXPECT_EQ(dlg->CurrentGroup(), dlg->Groups()[0].get());
  EXPECT_EQ(dlg->GroupList()->GetSelected(), 0);
  EXPECT_EQ(dlg->ColumnList(1)->ChosenType(), kCurrent);
  dlg->OnGroupListRClick(0);
  EXPECT_FALSE(m_deleteEnabled);
  EXPECT_EQ(dlg->Groups().size(), 1u);
}

TEST_F(GraphSetDlgTest, TheGroupListMenuOpensAtThePointer)
{
  auto dlg = Open(false, 0);
  // A dialog away from the screen's corner: its client and screen coordinates differ.
  dlg->move(140, 110);
  ui::ProcessEvents(20);
  const QPoint pointer = dlg->mapToGlobal(QPoint(60, 45));
  QCursor::setPos(pointer);
  // Stops here where the pointer cannot be moved, since the comparison below would mean nothing.
  ASSERT_EQ(QCursor::pos(), pointer);
  dlg->OnGroupListRClick(0);
  ASSERT_FALSE(m_requests.empty());
  ASSERT_EQ(m_requests.back().kind, platform::ModalKind::kMenu);
  EXPECT_EQ(m_requests.back().at, (platform::Point{pointer.x(), pointer.y()}));
}

// Ends the first visible dialog of type T with OK once the event loop runs.
template <typename T>
void PressOkLater()
{
  // Must be called before the blocking call it is to end. The loop does not stop at a match, so OK
  // goes to every visible T.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<T*>(w); d != nullptr && d->isVisible())
        d->DispatchCommand(platform::kIdOk);
  });
}

TEST_F(GraphSetDlgTest, TheEntryReturnsTheCheckedGroupsAndThePanelColour)
{
  CurveGroupDialogArgs args;
  args.groups = m_text;
  args.current = 1;
  args.table = m_table;
  args.profile = &m_profile;
  // Written before the dialog is constructed, which is when the panel colour is read. Red is the
  // low byte, so RGB(1, 2, 3) becomes 0x030201.
  m_profile.WriteString(kGraph, L"PanelBk", L"RGB(1, 2, 3)");
  CurveGroupDialogResult result;
  PressOkLater<CGraphSetDlg>();
  ASSERT_TRUE(RunCurveGroupDialog(nullptr, args, result));
  // Nothing was edited or unticked, so the text must come back character for character.
  EXPECT_EQ(result.groups, m_text);
  EXPECT_EQ(result.panelColor, 0x030201u);
}

TEST_F(GraphSetDlgTest, EnglishTexts)
{
  // Switched before the dialog is built, so that its texts and generated row names come out in
  // English; TearDown returns to Chinese.
  MultiLang::MultiLangMng::Instance().SetCurLangType(MultiLang::kLangEn);
  auto dlg = Open(true);
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("CurveSetting"));
  EXPECT_EQ(dlg->GroupList()->GetItemText(2), L"Time--");
  EXPECT_EQ(dlg->CurveList()->headerItem()->text(1), QStringLiteral("Showing Curve"));
  for (int i = 0; i < dlg->GroupList()->GetCount(); ++i)
    dlg->GroupList()->SetCheckAndNotify(i, false);
  dlg->DispatchCommand(platform::kIdOk);
  EXPECT_EQ(LastMessage(), L"Should be have selected a label!");
  dlg->GroupList()->SelectItem(0);
  ui::SaveScreenshot(ui::Grab(*dlg), "graph_set_dlg_english");
}

}  // namespace
