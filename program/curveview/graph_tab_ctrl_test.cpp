/*
 * Drives the curve view's tab strip as a real child widget: stored text goes in through
 * LoadCurveGroups, mouse, menu and dialog actions follow, and the tabs, notices and stored profile
 * text are checked afterwards. The fixture gives each test its own folder, log and profile, and a
 * modal responder stands in for the user. The strip is created lazily, so resetting the pointer
 * plays the part of closing the program. Editor entry points, the language, the log and the
 * responder are shared by the whole process, so set-up and tear-down put them in a known state.
 */
#include "program/curveview/graph_tab_ctrl.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QTimer>

#include "language/multi_lang.h"
#include "logging/log_file.h"
#include "platform/base/codepage.h"
#include "platform/qt/menu.h"
#include "platform/qt/modal.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/curves/curve_group_rules.h"
#include "program/curveview/curve_dialog_entries.h"
#include "program/curveview/graph_set_dlg.h"
#include "program/settings/ketrin_parameter.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_dir.h"
#include "toolkit/xml_profile.h"

namespace {

namespace ui = platform::uitest;
using curveview::CJqGraphTabCtrl;
using NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabNotify;

constexpr const wchar_t* kSection = CJqGraphTabCtrl::kSection;

// The strip's parent: records selection notices and the panel colour message.
class Host : public platform::Window {
public:
  Host()
  {
    OnMessage(curveview::kMsgSetPanelColor, [this](platform::WParam w, platform::LParam) {
      colours.push_back(static_cast<uint32_t>(w));
      return platform::LResult{0};
    });
  }
  // The cast to TabNotify is made after the code is checked, because the header alone does not
  // tell which larger structure it starts.
  platform::LResult OnNotify(const platform::NotifyHeader& header) override
  {
    if (header.code == NS_ZEQ_WND::NS_ZEQ_WND_TAB::kTabNotifySelChange)
      notices.push_back(reinterpret_cast<const TabNotify&>(header).newCurrent);
    return 0;
  }
  std::vector<int> notices;
  std::vector<uint32_t> colours;
};

// Builds a group with a single used axis. An empty name matters: the strip then makes the tab text
// from the column types instead, which the language test relies on.
CurveGroup Named(const std::wstring& name, int32_t y1 = 0x01700024)
{
  CurveGroup g;
  g.name = name;
  g.xType = 1;
  g.yTypes[0] = y1;
  g.items[0] = {CurveGroupItem{255, 1, L"", -1}};
  return g;
}

// Time against voltage on Y1 and Y3, current on Y2 and Y4.
CurveGroup OnEveryAxis(const std::wstring& name)
{
  CurveGroup g = Named(name);
  for (int axis = 1; axis < 4; ++axis) {
    // Axis index 1 and 3 get 0x01700023 and index 2 gets 0x01700024; index 0 keeps the type Named
    // gave it.
    g.yTypes[axis] = axis % 2 == 0 ? 0x01700024 : 0x01700023;
    g.items[axis] = {CurveGroupItem{0xFF0000, 1, L"", -1}};
  }
  return g;
}

// Time against voltage, a variable column this file does not have, and current: no tab.
CurveGroup Lacking()
{
  CurveGroup g = Named(L"");
  g.yTypes[1] = 0x01700099;
  g.yTypes[2] = 0x01700023;
  return g;
}

// Uses the product's own writer, so the tests hold no copy of the storage format. The list is
// copied into a vector because that is what the writer takes.
std::wstring Text(std::initializer_list<CurveGroup> groups)
{
  return CurveGroupsToString(std::vector<CurveGroup>(groups));
}

class GraphTabCtrlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override
  {
    ASSERT_TRUE(m_tmp.Made());
    // The folder has to exist before the log name points into it; LogHas later reads from the same
    // place.
    std::filesystem::create_directory(m_tmp.Path() + "log");
    CLogFile::GetInstance().SetLogName((m_tmp.Path() + "log/T").c_str());
    ASSERT_TRUE(m_profile.Load(platform::Utf8ToWide(m_tmp.Path() + "param.xml")));
    // The old language is read before it is changed, so that TearDown can put it back for tests
    // that follow in this process.
    m_oldLang = MultiLang::MultiLangMng::Instance().GetCurLangType();
    Lang(MultiLang::kLangEn);
    ui::ShowWidget(m_host, 700, 60);
    // Answers each modal request at once with pick, so no test waits for a user. For a menu it
    // first copies texts, enabled states and tips, since the tests look at them after the menu
    // call has returned.
    m_previous = platform::SetModalResponder([this](const platform::ModalRequest& r) {
      requests.push_back(r.kind);
      if (r.menu) {
        menuTexts.clear();
        menuEnabled.clear();
        menuTips.clear();
        for (int i = 0; i < r.menu->GetItemCount(); ++i) {
          menuTexts.push_back(r.menu->GetItemText(i));
          menuEnabled.push_back(r.menu->IsEnabled(r.menu->GetItemId(i)));
          menuTips.push_back(r.menu->GetItemTip(r.menu->GetItemId(i)));
        }
        // Stays -1 when no item is checked; with several checked items the last index would win.
        checked = -1;
        for (int i = 0; i < r.menu->GetItemCount(); ++i)
          if (r.menu->IsChecked(r.menu->GetItemId(i)))
            checked = i;
      }
      return platform::ModalAnswer{static_cast<int>(pick), {}};
    });
    // The entries are references to shared state, so a dialog installed by an earlier test would
    // otherwise still answer here.
    curveview::CurveGroupEditorEntry() = nullptr;
    curveview::StepSettingEditorEntry() = nullptr;
  }

  void TearDown() override
  {
    // The strip goes first: closing it writes its groups to m_profile, and it should do so before
    // the language and the log change under it.
    m_strip.reset();
    curveview::CurveGroupEditorEntry() = nullptr;
    curveview::StepSettingEditorEntry() = nullptr;
    platform::SetModalResponder(m_previous);
    Lang(m_oldLang);
    CLogFile::GetInstance().Close();
  }

  static void Lang(MultiLang::LangType lang)
  {
    MultiLang::MultiLangMng::Instance().SetCurLangType(lang);
  }

  // Creates the strip on first use and returns the same one until m_strip is reset. It loads no
  // groups, so a test can look at a strip that never received any; after a reset the next call
  // gives a new strip on the same profile.
  CJqGraphTabCtrl& Strip()
  {
    if (!m_strip) {
      m_strip = std::make_unique<CJqGraphTabCtrl>();
      m_strip->CreateChild(&m_host, {0, 0, 700, 25}, 10001);
      m_strip->SetProfile(&m_profile, &m_param);
    }
    return *m_strip;
  }

  std::wstring Stored(const wchar_t* key = CJqGraphTabCtrl::kKey)
  {
    return m_profile.GetString(kSection, key, L"<none>");
  }

  std::vector<std::wstring> TabTexts()
  {
    std::vector<std::wstring> texts;
    for (int i = 0; i < Strip().GetItemCount(); ++i)
      texts.push_back(Strip().GetItemText(i));
    return texts;
  }

  // Every tab's item data is the group whose display text it shows (the fallback tab's text is
  // its own).
  void ExpectAligned()
  {
    // Compares group and text tab by tab, so a move that took the text along but left the group
    // behind fails at that index. An ASSERT here leaves the helper, not the calling test.
    for (int i = 0; i < Strip().GetItemCount(); ++i) {
      ASSERT_NE(Strip().GetGroup(i), nullptr);
      if (Strip().GetItemText(i) == curvegroups::kFallbackTabText)
        EXPECT_EQ(*Strip().GetGroup(i), curvegroups::FallbackGroup());
      else
        EXPECT_EQ(curvegroups::DisplayText(*Strip().GetGroup(i), nullptr), Strip().GetItemText(i))
            << i;
    }
  }

  bool LogHas(const char8_t* utf8)
  {
    // The log is searched as GBK bytes, so the UTF-8 literal is converted before the comparison.
    const std::string all = testsupport::TakeLogText(m_tmp.Path() + "log/", m_tmp.Path() + "log/T");
    return all.find(platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8))) != std::string::npos;
  }

  // The middle of tab index, found by hit-testing along the strip.
  platform::Point TabCentre(int index)
  {
    // Scans every pixel column at height 12, about the middle of the 25-pixel strip, and remembers
    // the first and last hit. Hits from 10 to 59 give (10 + 59) / 2 = 34. A tab that is not
    // visible gives -1, a point outside the strip.
    int first = -1, last = -1;
    for (int x = 0; x < Strip().width(); ++x) {
      if (Strip().HitTest(x, 12) == index) {
        first = first < 0 ? x : first;
        last = x;
      }
    }
    return {(first + last) / 2, 12};
  }

  testsupport::TempDir m_tmp{"graph_tab"};
  NS_ZEQ::CXmlProfile m_profile;
  // Holds a pointer to m_profile and is therefore declared after it, so it is destroyed earlier.
  CKetrinParameter m_param{&m_profile, nullptr, "unused_customcfg.xml"};
  Host m_host;
  // Declared after the host, the profile and the parameters it points to, so member destruction
  // also takes the strip down before them.
  std::unique_ptr<CJqGraphTabCtrl> m_strip;
  platform::ModalResponder m_previous;
  MultiLang::LangType m_oldLang = 0;
  // The command id the responder returns for a menu or message box; tests set it before the action
  // that opens one.
  unsigned pick = 0;
  std::vector<platform::ModalKind> requests;
  std::vector<std::wstring> menuTexts;
  std::vector<bool> menuEnabled;
  std::vector<std::wstring> menuTips;
  int checked = -1;
};

TEST_F(GraphTabCtrlTest, LoadFallsBackToDefaultsAndKeepsRefusedGroupsHidden)
{
  // Each case loads one stored text and checks the tabs, the number of groups kept behind them and
  // the log, then closes the strip and counts what was written. Kept groups can outnumber tabs,
  // because a refused group stays stored without a tab.
  const CurveGroup lacking = Lacking();
  struct Case {
    const char* what;
    std::wstring text;
    std::vector<std::wstring> tabs;
    // In the last case this is 2: the refused group plus the fallback group that was added for the
    // tab.
    size_t kept;
    bool fallbackLogged;
  } cases[] = {
      {"unreadable: the default groups, stored again", L"garbage", {}, 1, false},
      {"two readable groups", Text({Named(L"A"), Named(L"B")}), {L"A", L"B"}, 2, false},
      {"a refused group between two",
       Text({Named(L"A"), lacking, Named(L"B")}),
       {L"A", L"B"},
       3,
       false},
      {"only a refused group: the fallback tab",
       Text({lacking}),
       {L"time_current_voltage"},
       2,
       true},
  };
  std::vector<CurveGroup> defaults;
  // The expected default tab is worked out from the parameter's own string, so the test follows a
  // change of the defaults.
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(m_param.GetCurveGroups(), defaults));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker, so that the check after the unreadable text proves that loading wrote the defaults
    // and did not just find them there.
    m_profile.WriteString(kSection, CJqGraphTabCtrl::kKey, L"before");
    Strip().LoadCurveGroups(c.text);
    std::vector<std::wstring> tabs = c.tabs;
    // An empty list in the table stands for the default group, whose text is not known until the
    // defaults have been converted.
    if (tabs.empty())
      tabs = {curvegroups::DisplayText(defaults[0], nullptr)};
    EXPECT_EQ(TabTexts(), tabs);
    EXPECT_EQ(Strip().GetCurSel(), 0);
    EXPECT_EQ(Strip().StoredGroups().size(), c.kept);
    EXPECT_EQ(LogHas(u8"参数不匹配,将显示默认曲线"), c.fallbackLogged);
    ExpectAligned();
    if (c.text == L"garbage") {
      EXPECT_EQ(Stored(), m_param.GetCurveGroups());
    }
    // Closing stores every group, the refused one too, with the ranges cleared.
    m_strip.reset();
    std::vector<CurveGroup> stored;
    ASSERT_TRUE(tarvox_ConvertToCurveGroups(Stored(), stored));
    EXPECT_EQ(stored.size(), c.kept);
  }
  // The default string's group is time against voltage and current.
  EXPECT_EQ(defaults[0].yTypes[0], 0x01700024);
  EXPECT_EQ(defaults[0].yTypes[2], 0x01700023);
}

TEST_F(GraphTabCtrlTest, ClosingClearsRangesDeletingKeepsThemAndComparisonUsesItsKey)
{
  // Z carries an X range of 1 to 5 and a Y1 range of 2 to 3, so each way of storing shows whether
  // it keeps or clears them.
  CurveGroup zoomed = Named(L"Z");
  zoomed.xRange = {1, 5};
  zoomed.yRanges[0] = {2, 3};
  Strip().LoadCurveGroups(Text({Named(L"A"), zoomed, Named(L"C")}));
  Strip().SetCurSel(2);
  Strip().OnDeleteGroup();  // the last of three: the new last is current
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"Z"}));
  EXPECT_EQ(Strip().GetCurSel(), 1);
  EXPECT_EQ(m_host.notices.back(), 1);
  std::vector<CurveGroup> stored;
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(Stored(), stored));
  ASSERT_EQ(stored.size(), 2u);
  // Deleting stores the remaining groups with their ranges, so Z still ends at 5; the same group
  // comes back with an empty range after the close below.
  EXPECT_EQ(stored[1].xRange.end, 5);
  // The deletion is in the profile's file at once: a run that ends without closing the program
  // does not bring the deleted group back.
  NS_ZEQ::CXmlProfile file;
  // A second profile object reads the file from disk, so the comparison does not depend on what
  // m_profile holds in memory.
  ASSERT_TRUE(file.Open(platform::Utf8ToWide(m_tmp.Path() + "param.xml")));
  EXPECT_EQ(file.GetString(kSection, CJqGraphTabCtrl::kKey, L"<none>"), Stored());
  file.Forget();

  m_strip.reset();
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(Stored(), stored));
  EXPECT_EQ(stored[1].xRange, CurveGroup::Range{});
  EXPECT_EQ(stored[1].yRanges[0], CurveGroup::Range{});

  // A strip that never got its groups leaves the stored ones alone.
  const std::wstring before = Stored();
  // Called for its side effect: it creates a strip without loading groups, and the reset that
  // follows closes it again.
  Strip();
  m_strip.reset();
  EXPECT_EQ(Stored(), before);

  Strip().LoadCurveGroups(Text({zoomed}));
  // With comparison on, closing writes to kContrastKey and leaves the ranges as they are, so the
  // end of 5 survives.
  Strip().SetComparison(true);
  m_strip.reset();
  ASSERT_TRUE(tarvox_ConvertToCurveGroups(Stored(CJqGraphTabCtrl::kContrastKey), stored));
  EXPECT_EQ(stored[0].xRange.end, 5);
}

TEST_F(GraphTabCtrlTest, TabMenuDeletesButNeverTheLastTab)
{
  Strip().LoadCurveGroups(Text({Named(L"A")}));
  // The responder returns the delete command even though the item is disabled, so the unchanged
  // count of one tab shows that the strip itself holds to the rule.
  pick = curvegroups::kDeleteGroupCommand;
  ui::MousePress(Strip(), TabCentre(0), Qt::RightButton);
  EXPECT_EQ(menuTexts, (std::vector<std::wstring>{L"Delete"}));
  EXPECT_EQ(menuEnabled, (std::vector<bool>{false}));
  EXPECT_EQ(menuTips, (std::vector<std::wstring>{L"The only curve group cannot be deleted"}));
  EXPECT_EQ(Strip().GetItemCount(), 1);

  // A new strip is built under the other language; the menu is made when it opens, so its tip
  // comes out in Chinese.
  m_strip.reset();
  Lang(MultiLang::kLangCh);
  Strip().LoadCurveGroups(Text({Named(L"A")}));
  ui::MousePress(Strip(), TabCentre(0), Qt::RightButton);
  EXPECT_EQ(menuTips, (std::vector<std::wstring>{L"只有一个曲线组时不能删除"}));

  m_strip.reset();
  Strip().LoadCurveGroups(Text({Named(L"A"), Named(L"B")}));
  // The click lands on tab 1 while tab 0 was current after loading. B disappearing shows that the
  // menu acts on the tab under the mouse.
  ui::MousePress(Strip(), TabCentre(1), Qt::RightButton);
  EXPECT_EQ(menuTexts, (std::vector<std::wstring>{L"删除"}));
  EXPECT_EQ(menuEnabled, (std::vector<bool>{true}));
  EXPECT_EQ(menuTips, (std::vector<std::wstring>{L""}));
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A"}));
}

TEST_F(GraphTabCtrlTest, DraggedTabTakesItsGroupAlong)
{
  // The refused group sits at stored place 1 without a tab, so tab 1 is stored group 2. A drag
  // that mixed up the two counts would move the wrong group.
  Strip().LoadCurveGroups(Text({Named(L"A"), Lacking(), Named(L"B"), Named(L"C")}));
  ASSERT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  // Both points are measured before the press, because the layout may change while the drag is
  // under way.
  const platform::Point from = TabCentre(0), to = TabCentre(2);
  ui::MousePress(Strip(), from);
  ui::MouseMove(Strip(), to, Qt::LeftButton);
  // The hover that starts the drag comes from a timer.
  ASSERT_TRUE(ui::WaitUntil([&] { return Strip().IsDragging(); }));
  ui::MouseRelease(Strip(), to);
  // The dragged tab and the one under the mouse change places: A, B, C becomes C, B, A. Shifting
  // the others along would have given B, C, A.
  ASSERT_EQ(TabTexts(), (std::vector<std::wstring>{L"C", L"B", L"A"}));
  ExpectAligned();
  std::vector<std::wstring> names;
  for (const CurveGroup& g : Strip().StoredGroups())
    names.push_back(g.name);
  // The hidden group keeps its place between the shown ones.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"C", L"", L"B", L"A"}));

  // Deleting the current (dragged) tab frees that group and no other.
  ASSERT_EQ(Strip().GetCurSel(), 2);
  Strip().OnDeleteGroup();
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"C", L"B"}));
  ExpectAligned();
  // Three remain: C, the hidden group and B.
  EXPECT_EQ(Strip().StoredGroups().size(), 3u);
}

TEST_F(GraphTabCtrlTest, EditReselectsTheCurrentGroupOrNotifies)
{
  // Checks how the strip finds its place after an edit. A group equal to the old current one is
  // selected again without a notice; otherwise the old index is used if it still exists, and tab 0
  // if not, and both of these notify the host.
  const CurveGroup a = Named(L"A"), b = OnEveryAxis(L"B"), c = Named(L"C");
  // Each copy differs from b on one axis, so a comparison that skipped that axis would count the
  // group as unchanged and fail its case.
  CurveGroup bY1 = b, bY3 = b, bY4 = b;
  bY1.yRanges[0] = {2, 4};
  bY3.yRanges[2] = {-500, 2000};
  bY4.yRanges[3].end = 9;
  struct Case {
    const char* what;
    std::optional<std::wstring> answer;  // nothing: Cancel
    std::vector<std::wstring> tabs;
    int current;
    std::vector<int> notices;
  } cases[] = {
      {"cancel changes nothing", std::nullopt, {L"A", L"B", L"C"}, 1, {}},
      {"unchanged: quiet", Text({a, b, c}), {L"A", L"B", L"C"}, 1, {}},
      {"moved: quiet at its new place", Text({b, a}), {L"B", L"A"}, 0, {}},
      {"removed: the old index", Text({a, c}), {L"A", L"C"}, 1, {1}},
      // A new range of the shown group must reach its curves, on any axis.
      {"Y1 range changed: notified", Text({a, bY1, c}), {L"A", L"B", L"C"}, 1, {1}},
      {"Y3 range changed: notified", Text({a, bY3, c}), {L"A", L"B", L"C"}, 1, {1}},
      {"Y4 range changed: notified", Text({a, bY4, c}), {L"A", L"B", L"C"}, 1, {1}},
      {"removed, fewer tabs: tab 0", Text({c}), {L"C"}, 0, {0}},
      {"every group refused: the fallback", Text({Lacking()}), {L"time_current_voltage"}, 0, {0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Starts each case with a new strip, so tabs and selection do not carry over from the case
    // before.
    m_strip.reset();
    Strip().LoadCurveGroups(Text({a, b, c}));
    Strip().SetCurSel(1);
    // Loading and selecting may have notified the host already; clearing here leaves just what the
    // edit causes.
    m_host.notices.clear();
    m_host.colours.clear();
    curveview::CurveGroupEditRequest seen;
    // The lambda refers to this pass's locals, so it is installed anew for each case and removed
    // in TearDown.
    curveview::CurveGroupEditorEntry() = [&](CJqGraphTabCtrl&,
                                             const curveview::CurveGroupEditRequest& r)
        -> std::optional<curveview::CurveGroupEditResult> {
      seen = r;
      if (!k.answer)
        return std::nullopt;
      return curveview::CurveGroupEditResult{*k.answer, 0x123456};
    };
    // The return value tells whether the edit was accepted: 1 for an answer, even an unchanged
    // one, and 0 for Cancel. The argument 1 arrives in the request as addNew.
    EXPECT_EQ(Strip().OnAddButton(1), k.answer ? 1 : 0);
    EXPECT_TRUE(seen.addNew);
    EXPECT_EQ(seen.current, 1);
    EXPECT_EQ(seen.groups, Text({a, b, c}));
    EXPECT_EQ(TabTexts(), k.tabs);
    EXPECT_EQ(Strip().GetCurSel(), k.current);
    EXPECT_EQ(m_host.notices, k.notices);
    // The colour is sent on each accepted edit, including the quiet ones that give no selection
    // notice; Cancel sends none.
    EXPECT_EQ(m_host.colours, k.answer ? std::vector<uint32_t>{0x123456} : std::vector<uint32_t>{});
    ExpectAligned();
  }
}

TEST_F(GraphTabCtrlTest, DialogsWithoutTheirEntryPointSayNotAvailable)
{
  // SetUp left both entry points null, so each call must show one message box, return false and
  // leave the tabs alone.
  Strip().LoadCurveGroups(Text({Named(L"A")}));
  EXPECT_FALSE(Strip().EditCurveGroups(false));
  EXPECT_FALSE(Strip().EditStepSetting({}, nullptr));
  EXPECT_EQ(requests, (std::vector<platform::ModalKind>{platform::ModalKind::kMessageBox,
                                                        platform::ModalKind::kMessageBox}));
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A"}));

  // A made-up address that stands for a file item; this test compares the pointer and does not
  // read through it.
  auto* file = reinterpret_cast<ContrastFileItem*>(0x1000);
  curveview::StepSettingEditorEntry() =
      [&](CJqGraphTabCtrl&, const std::vector<ContrastFileItem*>& files,
          const std::shared_ptr<const curveview::StepChoiceLists>&)
      -> std::optional<curveview::StepSettingResult> {
    return curveview::StepSettingResult{files, nullptr};
  };
  EXPECT_TRUE(Strip().EditStepSetting({file}, nullptr));
  EXPECT_EQ(Strip().ChosenFiles(), (std::vector<ContrastFileItem*>{file}));
}

TEST_F(GraphTabCtrlTest, ListMenuReachesThe401stGroupOnly)
{
  // The names G0 to G401 equal the tab indexes, which makes an error of one visible in the texts.
  std::vector<CurveGroup> groups;
  for (int i = 0; i < 402; ++i)
    groups.push_back(Named(L"G" + std::to_wstring(i)));
  Strip().LoadCurveGroups(CurveGroupsToString(groups));
  ASSERT_EQ(Strip().GetItemCount(), 402);
  Strip().SetCurSel(3);
  // Item ids run from 10100 by position, so 10500 is index 400, the tab G400.
  pick = 10500;  // the 401st item
  Strip().OnListButton();
  EXPECT_EQ(menuTexts.size(), 402u);
  EXPECT_EQ(menuTexts[400], L"G400");
  // The check mark was taken while the menu was open and therefore shows the tab that was current
  // before the pick.
  EXPECT_EQ(checked, 3);
  EXPECT_EQ(Strip().GetCurSel(), 400);
  pick = 10501;  // the 402nd does nothing
  Strip().OnListButton();
  EXPECT_EQ(Strip().GetCurSel(), 400);
  EXPECT_FALSE(Strip().DispatchCommand(10501));
}

TEST_F(GraphTabCtrlTest, TextsFollowTheLanguageAndTheStripDrawsInBoth)
{
  // The first group has no name, so its text is generated and must change with the language; the
  // two named groups must keep theirs.
  CurveGroup generated = Named(L"");
  generated.yTypes[2] = 0x01700023;
  Strip().LoadCurveGroups(Text({generated, Named(L"Mine"), Named(L"Other")}));
  Strip().SetCurSel(1);
  // Copied before the switch, since the refresh replaces the text of the tab.
  const std::wstring english = Strip().GetItemText(0);
  Lang(MultiLang::kLangCh);
  // The refresh is asked for by message here and by a direct call in the loop below, so both ways
  // in are covered.
  Strip().SendMessage(CJqGraphTabCtrl::kMsgRefreshTexts);
  const std::wstring chinese = Strip().GetItemText(0);
  EXPECT_NE(english, chinese);
  EXPECT_EQ(chinese, curvegroups::DisplayText(generated, nullptr));
  EXPECT_EQ(chinese.substr(0, 2), L"时间");
  EXPECT_EQ(Strip().GetItemText(1), L"Mine");

  for (MultiLang::LangType lang : {MultiLang::kLangCh, MultiLang::kLangEn}) {
    Lang(lang);
    Strip().OnRefreshTexts();
    const QImage image = ui::Grab(Strip());
    ui::SaveScreenshot(image, lang == MultiLang::kLangEn ? "graph_tabs_en" : "graph_tabs_zh");
    const platform::Rect area = Strip().GetLayout().tabArea;
    EXPECT_EQ(ui::PixelAt(image, Strip().width() - 2, 1), CJqGraphTabCtrl::kBackground);
    // The current tab is white, the others are patterned; each carries its text.
    const platform::Point current = TabCentre(1);
    // The sampled box is 20 pixels wide around the centre of the current tab, and more than 20
    // white pixels are asked for, so the text drawn over the white does not fail the check.
    EXPECT_GT(ui::CountColor(image, {current.x - 10, area.top + 2, current.x + 10, area.bottom - 1},
                             0xFFFFFF),
              20);
    EXPECT_GT(ui::CountDark(image, {area.left, area.top, current.x, area.bottom}), 20);
    // Each tab holds its whole text, padded, beside its slanted edge, in the font it is drawn in.
    const QFontMetrics metrics(platform::ToQFont(Strip().GetTabFont()));
    // A text 40 pixels wide needs a tab of at least 55 pixels plus the padding on both sides. The
    // loop runs in both languages because generated texts differ in width.
    for (int i = 0; i < Strip().GetItemCount(); ++i) {
      const int text = metrics.horizontalAdvance(QString::fromStdWString(Strip().GetItemText(i)));
      EXPECT_GE(Strip().GetItemWidth(i),
                text + 2 * NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabMetrics::kTextPadding + 15)
          << i;
    }
  }
}

}  // namespace

TEST_F(GraphTabCtrlTest, InstalledEntryRunsTheSettingsDialog)
{
  // Puts the real dialogs behind the entry points that SetUp cleared; TearDown clears them again.
  curveview::InstallCurveDialogEntries();
  Strip().LoadCurveGroups(Text({Named(L"A"), Named(L"B")}));
  // The call below blocks in the dialog's own event loop, so the OK has to be queued beforehand.
  // The timer fires inside that loop, once the dialog is visible.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<CGraphSetDlg*>(w); d != nullptr && d->isVisible())
        d->DispatchCommand(platform::kIdOk);
  });
  // The dialog ends with OK unchanged: both groups stay, and the panel colour reaches the host.
  ASSERT_TRUE(Strip().EditCurveGroups(false));
  EXPECT_EQ(TabTexts(), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_EQ(m_host.colours.size(), 1u);
  EXPECT_TRUE(requests.empty());  // no "not available" message
}
