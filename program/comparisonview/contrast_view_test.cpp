// The comparison view's curve-group tabs and the profile: they start with the stored comparison
// groups (else test time against voltage) and store them back when the window goes, leaving the
// test windows' groups alone.
#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_groups.h"
#include "program/comparisonview/contrast_child_frame.h"
#include "program/comparisonview/contrast_panes.h"
#include "program/comparisonview/contrast_test_profile.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_tab_ctrl.h"

namespace {

namespace ui = platform::uitest;
using curveview::CJqGraphTabCtrl;

TEST(ContrastViewTabs, TheTabsStartWithTheStoredComparisonGroupsAndStoreThemBack)
{
  ui::EnsureApplication();
  contrasttest::TestProfile settings("contrast_view_tabs");
  ASSERT_TRUE(settings.loaded);
  NS_ZEQ::CXmlProfile& profile = settings.profile;
  const ContrastWndServices services = settings.Services();
  const std::wstring testGroups = profile.GetString(CJqGraphTabCtrl::kSection, L"CurveGroups", L"");
  const auto stored = [&] {
    return profile.GetString(CJqGraphTabCtrl::kSection, CJqGraphTabCtrl::kContrastKey, L"");
  };

  // Nothing stored: one tab of test time against voltage, stored when the window goes.
  {
    CContrastChildFrame frame(QSize(800, 500), services);
    ui::ShowWidget(frame, 800, 500);
    CJqGraphTabCtrl& tabs = *frame.CurveView()->Tabs();
    ASSERT_EQ(tabs.GetItemCount(), 1);
    EXPECT_EQ(frame.CurveView()->CurveWnd()->GetCurveGroup().yTypes[0],
              static_cast<int32_t>(curve_columns::kVoltage));
  }
  EXPECT_EQ(stored(), ContrastStartGroups(L""));

  // Two stored groups: two tabs, the first shown.
  CurveGroup capacity = DefaultContrastGroup();
  capacity.xType = kCurveCapacity;
  const std::wstring two = CurveGroupsToString({capacity, DefaultContrastGroup()});
  ASSERT_TRUE(
      profile.WriteString(CJqGraphTabCtrl::kSection, CJqGraphTabCtrl::kContrastKey, two.c_str()));
  {
    CContrastChildFrame frame(QSize(800, 500), services);
    ui::ShowWidget(frame, 800, 500);
    EXPECT_EQ(frame.CurveView()->Tabs()->GetItemCount(), 2);
    EXPECT_EQ(frame.CurveView()->CurveWnd()->GetCurveGroup().xType, kCurveCapacity);
  }
  EXPECT_EQ(stored(), two);
  EXPECT_EQ(profile.GetString(CJqGraphTabCtrl::kSection, L"CurveGroups", L""), testGroups);

  // The panel's "图形设置" edits the comparison's groups; the curves show the edited one.
  CurveGroup current = DefaultContrastGroup();
  current.yTypes[1] = kCurveCurrent;
  current.items[1].push_back({0x00FF0000, 1, L"", -1});
  curveview::CurveGroupEditRequest asked;
  curveview::CurveGroupEditorEntry() = [&](CJqGraphTabCtrl&,
                                           const curveview::CurveGroupEditRequest& request) {
    asked = request;
    return curveview::CurveGroupEditResult{CurveGroupsToString({current}), 0x00F0F0F0};
  };
  {
    CContrastChildFrame frame(QSize(800, 500), services);
    ui::ShowWidget(frame, 800, 500);
    frame.CurveView()->SendMessage(WM_CURVE_COMMAND, kCmdGraphSetting, 0);
    EXPECT_TRUE(asked.comparison);
    EXPECT_EQ(asked.groups, two);
    EXPECT_EQ(frame.CurveView()->Tabs()->GetItemCount(), 1);
    EXPECT_EQ(frame.CurveView()->CurveWnd()->GetCurveGroup().yTypes[1], kCurveCurrent);
  }
  curveview::CurveGroupEditorEntry() = nullptr;
  EXPECT_EQ(stored(), CurveGroupsToString({current}));
}

}  // namespace
