/*
 * Drives the custom report dialog as a user would and checks what ends up in its controls, its
 * settings record and the profile. The tests share one pattern: a small profile file is written to
 * a temporary folder, the dialog is opened over it with made-up grid states and list texts,
 * controls are changed, and SaveSettings carries them on. Until SaveSettings runs, the record and
 * the profile still hold the old values, so checks on either come after it. Anything the dialog
 * should find in the profile has to be written before the dialog is opened. One test needs no
 * dialog and builds the list texts from a report file instead.
 */
#include "program/reportview/dlg_report_custom.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/grid/grid_data_access.h"
#include "program/reports/report_test_fixture.h"
#include "program/reportview/text_fit.h"
#include "program/settings/curve_group.h"
#include "tests/support/temp_dir.h"
#include "toolkit/controls/list_check.h"
#include "toolkit/controls/tab_ctrl_base.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
using reportview::CDlgReportCustom;

// A grid of 24 cycle, 6 step and 9 record columns, every other one shown, and list texts
// named after their place.
reports::ReportSettingSource Grid()
{
  // Even places are shown and odd ones hidden, so a shift by one between a list and its states
  // changes the checked items and fails a test.
  reports::ReportSettingSource grid;
  for (size_t i = 0; i < 24; ++i)
    grid.cycleStates.push_back(i % 2 == 0);
  grid.stepStates = {1, 0, 1, 0, 1, 0};
  grid.recordStates = {1, 0, 1, 0, 1, 0, 1, 0, 1};
  return grid;
}

// The record list gets ten texts for the grid's nine record states: item 0 has no state, and item
// i stands for state i - 1. The opened groups' string stays empty; a test that needs one sets it
// on the returned copy.
reportview::CustomListTexts Lists()
{
  reportview::CustomListTexts lists;
  for (int i = 0; i < 24; ++i)
    lists.cycle.push_back(L"cycle " + std::to_wstring(i));
  for (int i = 0; i < 6; ++i)
    lists.step.push_back(L"step " + std::to_wstring(i));
  lists.record.push_back(L"循环序号");
  for (int i = 0; i < 9; ++i)
    lists.record.push_back(L"record " + std::to_wstring(i));
  return lists;
}

// Each test gets a fresh folder and profile, so nothing saved by one test reaches the next. The
// dialog keeps a reference to m_profile; dialogs are locals of the test bodies and so are gone
// before this member is destroyed.
class CustomReportDlg : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    // Only two settings are stored: the auxiliary sheet is off and the step sheet is named
    // "steps". Whatever else the dialog shows comes from the defaults, which lets a test tell a
    // stored value from a default one.
    m_path =
        m_dir.Write("param.xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<params><KetrinParameter>"
                    "<Report><CustomReport><ReportProperty><bReportAux value=\"0\" />"
                    "<SheetName_Step value=\"steps\" /></ReportProperty></CustomReport>"
                    "</Report></KetrinParameter></params>\n");
    ASSERT_TRUE(m_profile.Open(platform::Utf8ToWide(m_path)));
  }
  std::unique_ptr<CDlgReportCustom> Open(int language)
  {
    auto dlg = std::make_unique<CDlgReportCustom>(m_profile, Grid(), Lists(), language);
    dlg->ShowModeless();
    ui::ShowWidget(*dlg, 720, 470);
    return dlg;
  }
  // Gives the checked places in ascending order, so results compare directly with a sorted list.
  static std::vector<int> Checked(NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* list)
  {
    std::vector<int> on;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetCheck(i))
        on.push_back(i);
    return on;
  }

  testsupport::TempDir m_dir{"custom_dlg"};
  std::string m_path;
  NS_ZEQ::CXmlProfile m_profile;
};

TEST_F(CustomReportDlg, OpensInBothLanguagesFromTheProfile)
{
  for (int language : {0, 1}) {
    auto dlg = Open(language);
    EXPECT_FALSE(dlg->SheetSwitch(reportview::kAuxPage)->isChecked());
    // The profile has no key for this sheet, so the switch shows the default, on.
    EXPECT_TRUE(dlg->SheetSwitch(reportview::kUnitPage)->isChecked());
    EXPECT_EQ(dlg->SheetName(reportview::kStepPage)->text(), "steps");
    // The seven pages are fixed: the strip offers no "+".
    EXPECT_FALSE(dlg->Tabs()->IsAddButtonShown());
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // texts that are cut.
    EXPECT_EQ(reportview::CutTexts(*dlg), std::vector<std::string>{});
    for (int page : {reportview::kUnitPage, reportview::kCyclePage, reportview::kRecordPage}) {
      dlg->ShowPage(page);
      // Language and page are both in the name, so the six pictures do not overwrite one another.
      EXPECT_FALSE(ui::SaveScreenshot(ui::Grab(*dlg), "custom_report_" + std::to_string(language) +
                                                          "_page" + std::to_string(page))
                       .empty());
    }
  }
}

TEST_F(CustomReportDlg, ATabDraggedToAnotherPlaceKeepsItsPage)
{
  auto dlg = Open(0);
  NS_ZEQ_WND::NS_ZEQ_WND_TAB::CTabCtrlBase* tabs = dlg->Tabs();
  std::vector<int> widths;
  for (int i = 0; i < tabs->GetItemCount(); ++i)
    widths.push_back(tabs->GetItemWidth(i));
  auto centre = [&](int tab) {
    const platform::Rect r = TabRect(tabs->GetLayout(), widths, tab);
    return platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Both points are worked out before the drag and stay tied to places on the strip, not to tabs:
  // unitTab later hits whichever tab has come to stand first.
  const platform::Point unitTab = centre(reportview::kUnitPage);
  const platform::Point cycleTab = centre(reportview::kCyclePage);
  ui::MousePress(*tabs, unitTab);
  ui::MouseMove(*tabs, cycleTab, Qt::LeftButton);
  ASSERT_TRUE(ui::WaitUntil([&] { return tabs->IsDragging(); }));  // the hover comes from a timer
  ui::MouseRelease(*tabs, cycleTab);
  // The item data holds a tab's page and travels with it. Dragging place 0 onto place 2 makes the
  // two tabs change places; if the tabs had merely moved up, the test page would now be first.
  ASSERT_EQ(tabs->GetItemData(0), static_cast<std::uintptr_t>(reportview::kCyclePage));
  ASSERT_EQ(tabs->GetItemData(2), static_cast<std::uintptr_t>(reportview::kUnitPage));
  EXPECT_TRUE(dlg->Page(reportview::kUnitPage)->isVisible());

  // The tab now first is the cycle page's: choosing it shows that page.
  ui::MouseClick(*tabs, unitTab);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(dlg->Page(reportview::kCyclePage)->isVisible());
  EXPECT_FALSE(dlg->Page(reportview::kUnitPage)->isVisible());
  // ShowPage takes a page number, not a place on the strip: page 0 now sits at place 2.
  dlg->ShowPage(reportview::kUnitPage);  // and the strip marks the unit page's tab
  EXPECT_EQ(tabs->GetCurSel(), 2);
}

TEST_F(CustomReportDlg, NoneKeepsTheFixedItems)
{
  auto dlg = Open(0);
  struct Case {
    int page;
    std::vector<int> afterNone;
  };
  // None does more than clear: the step page opens with 0, 2 and 4 checked, yet ends with 0 and 1,
  // so the fixed item 1 is switched on.
  const Case cases[] = {
      {reportview::kCyclePage, {0}},
      {reportview::kStepPage, {0, 1}},
      {reportview::kRecordPage, {0, 1, 2, 3, 4, 5, 6}},
  };
  // The fills: shown grid columns; the cycle number always; the record page's first 7 fixed.
  EXPECT_EQ(Checked(dlg->Page(reportview::kStepPage)->List()), (std::vector<int>{0, 2, 4}));
  // States 0, 2, 4, 6 and 8 are shown, which are items 1, 3, 5, 7 and 9; together with the fixed
  // items 0 to 6 that leaves only item 8 unchecked.
  EXPECT_EQ(Checked(dlg->Page(reportview::kRecordPage)->List()),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    dlg->Page(c.page)->OnSelectNone();
    EXPECT_EQ(Checked(dlg->Page(c.page)->List()), c.afterNone);
  }
  dlg->ShowPage(reportview::kRecordPage);
  ui::SaveScreenshot(ui::Grab(*dlg), "custom_report_record_none");
  // Saved: the record page's bits follow items 1.., the step bits the list, in the profile.
  dlg->SaveSettings();
  const reports::CReportSetting& s = dlg->Setting();
  // Items 0 to 6 are checked, but item 0 has no bit, so six ones and three zeros remain of the
  // nine.
  EXPECT_EQ(s.m_vRecordCols, (std::vector<bool>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(s.m_vStepCols, (std::vector<bool>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Report\\CustomReport\\CustomRecord",
                                L"bRecordCols", L""),
            L"111111000");
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Report\\CustomReport\\ReportProperty",
                                L"SheetName_Step", L""),
            L"steps");
}

TEST_F(CustomReportDlg, SelectAllOfTheTestItems)
{
  // Written before Open, since the dialog reads the profile as it opens. The digits belong to
  // boxes 1 onwards, as box 0 is the "all" box: "101" leaves box 2 off.
  m_profile.WriteString(L"KetrinParameter\\Report\\CustomReport\\CustomTest", L"TestInfoSetting",
                        L"101");
  auto dlg = Open(1);
  const QList<QCheckBox*> boxes = dlg->Page(reportview::kTestPage)->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 10);
  EXPECT_FALSE(boxes[0]->isChecked());  // not every item is on
  EXPECT_FALSE(boxes[2]->isChecked());
  // Turns on the nine item boxes; the saved string has nine digits because the "all" box itself is
  // not stored.
  boxes[0]->click();
  dlg->SaveSettings();
  EXPECT_EQ(m_profile.GetString(L"KetrinParameter\\Report\\CustomReport\\CustomTest",
                                L"TestInfoSetting", L""),
            L"111111111");
}

// The choices saved for an export are in the profile's file at once, not only when the program
// ends: a run killed after the export keeps them.
TEST_F(CustomReportDlg, SavedChoicesAreInTheFileAtOnce)
{
  auto dlg = Open(0);
  dlg->SheetSwitch(reportview::kAuxPage)->setChecked(true);
  dlg->SheetName(reportview::kCyclePage)->setText("cycles");
  dlg->SaveSettings();
  // A second profile object reads the file from disk; m_profile would also answer with values that
  // had never left memory.
  NS_ZEQ::CXmlProfile file;
  ASSERT_TRUE(file.Open(platform::Utf8ToWide(m_path)));
  file.Forget();
  const wchar_t* section = L"KetrinParameter\\Report\\CustomReport\\ReportProperty";
  // The fallback -1 is neither on nor off, so a missing key cannot pass for a stored value.
  EXPECT_EQ(file.GetInt(section, L"bReportAux", -1), 1);
  EXPECT_EQ(file.GetString(section, L"SheetName_Cycle", L""), L"cycles");
  EXPECT_EQ(file.GetString(section, L"SheetName_Step", L""), L"steps");
}

TEST_F(CustomReportDlg, RangeEditsReadTheirLeadingNumber)
{
  // A range edit reads its leading decimal number, 0 without one; a number past the 32-bit range
  // stands at its end instead of wrapping round to a small one (4294967299 is not cycle 3).
  struct Case {
    const char* text;
    int32_t number;
  };
  // 4294967299 is 2^32 + 3, which would wrap to 3, and its negative to -3. The twenty-digit number
  // exceeds 64 bits too, so reading into a wider integer and then clamping would not be enough.
  const Case cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {" 7", 7},
      {"-3", -3},
      {"4294967299", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-4294967299", INT32_MIN},
  };
  auto dlg = Open(0);
  for (int page : {reportview::kCyclePage, reportview::kStepPage, reportview::kRecordPage}) {
    const QList<QLineEdit*> edits = dlg->Page(page)->findChildren<QLineEdit*>();
    const QList<QRadioButton*> radios = dlg->Page(page)->findChildren<QRadioButton*>();
    ASSERT_GE(edits.size(), 2);
    ASSERT_GE(radios.size(), 2);
    radios[1]->setChecked(true);  // a range, not all
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(page) + ": " + c.text);
      // The range starts at 1, so 0, -3 and INT32_MIN lie below its start: the end is stored as
      // read, neither swapped nor raised to the start.
      edits[0]->setText("1");
      edits[1]->setText(c.text);
      dlg->SaveSettings();
      const reports::CReportSetting& s = dlg->Setting();
      EXPECT_EQ(page == reportview::kCyclePage  ? s.m_nToCycle
                : page == reportview::kStepPage ? s.m_nToStep
                                                : s.m_nRecToCycle,
                c.number);
    }
  }
}

TEST_F(CustomReportDlg, ListTextsFollowTheFile)
{
  // The fixture with 2 auxiliary channels: 31 + 4 + 2 x 2 x 2 step texts, 8 + 4 + 4 record
  // texts after the cycle number.
  const std::string file = m_dir.Path() + "cell.qdr";
  ASSERT_TRUE(reporttest::WriteReportFixture(file, 2));
  CDataCache cache;
  ASSERT_TRUE(cache.Open(platform::Utf8ToWide(file)));
  // Made only after the file is open, because the statistics take the file's value scale when they
  // are constructed.
  CDataStatistics statistics(&cache);
  ASSERT_EQ(statistics.Create(), 1);
  const GridContext context;
  CGridDataAccess access(&cache, &statistics, &context);
  const reportview::CustomListTexts lists = reportview::ListTextsOf(access, L"");
  ASSERT_EQ(lists.cycle.size(), 24u);
  EXPECT_EQ(lists.cycle[0], L"循环序号");
  EXPECT_EQ(lists.step.size(), 43u);
  ASSERT_EQ(lists.record.size(), 17u);
  EXPECT_EQ(lists.record[0], L"循环序号");
  EXPECT_EQ(lists.record[1], L"数据序号");
}

TEST_F(CustomReportDlg, AddOpenCurveAddsTheCurveViewsGroupsAndTakesThemAway)
{
  // Stored: one group "A". Opened in the curve view: another "A" and an unnamed group.
  CurveGroup a;
  // The groups are told apart by yTypes[0]: 3 for the opened "A", 4 for the unnamed one, 5 for the
  // stored "A". The two named "A" differ in nothing else.
  a.name = L"A";
  a.xType = 1;
  a.yTypes[0] = 3;
  CurveGroup unnamed = a;
  unnamed.name.clear();
  unnamed.yTypes[0] = 4;
  CurveGroup storedA = a;
  storedA.yTypes[0] = 5;
  reports::CReportSetting stored;
  // Loaded first so that saving it back changes the curve groups and keeps the fixture's other
  // settings.
  reports::LoadReportSetting(m_profile, Grid(), stored);
  stored.m_strGroupsName = CurveGroupsToString({storedA});
  reports::SaveReportSetting(m_profile, stored);
  reportview::CustomListTexts lists = Lists();
  lists.openedGroups = CurveGroupsToString({a, unnamed});
  // Built here instead of through Open, which passes list texts without opened groups.
  CDlgReportCustom dlg(m_profile, Grid(), lists, 0);
  dlg.ShowModeless();
  ui::ShowWidget(dlg, 720, 470);
  dlg.ShowPage(reportview::kCurvePage);
  NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox* list = dlg.Page(reportview::kCurvePage)->List();
  // The box is found by its Chinese label, so the dialog has to be opened in language 0.
  QCheckBox* addOpened = nullptr;
  for (QCheckBox* box : dlg.Page(reportview::kCurvePage)->findChildren<QCheckBox*>())
    if (box->text() == QStringLiteral("增加打开曲线"))
      addOpened = box;
  ASSERT_NE(addOpened, nullptr);
  ASSERT_EQ(list->GetCount(), 1);

  addOpened->click();
  // The opened "A" is added although a group of that title is already listed; titles need not be
  // unique here.
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetItemText(1), L"A");
  EXPECT_NE(list->GetItemText(2), L"") << "the unnamed group under its generated name";
  EXPECT_EQ(Checked(list), (std::vector<int>{0, 1, 2}));

  // Unchecked: the last item of each opened title goes, the stored "A" stays.
  addOpened->click();
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetItemText(0), L"A");
  dlg.SaveSettings();
  // Read back into a fresh record, so the check covers what reached the profile and not what the
  // dialog still holds.
  reports::CReportSetting saved;
  reports::LoadReportSetting(m_profile, Grid(), saved);
  std::vector<CurveGroup> kept;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(saved.m_strGroupsName, kept));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].yTypes[0], 5) << "the stored group, not the opened one of the same name";
}

}  // namespace
