// Scroll bars report user actions to their owner and move only where the owner puts them.
#include "platform/qt/scroll_bar.h"

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"
#include "platform/qt/window.h"

namespace {

using platform::ScrollBar;

// Moves by one on line actions and by the page on page actions, as list windows do; ignores the
// others.
class Scroller : public platform::Window {
public:
  std::vector<std::pair<unsigned, int>> heard;
  bool follow = true;

protected:
  void OnVScroll(unsigned code, int pos, ScrollBar* bar) override
  {
    heard.emplace_back(code, pos);
    if (!follow)
      return;
    const platform::ScrollInfo info = bar->GetScrollInfo();
    switch (code) {
      case platform::kSbLineDown: bar->SetScrollPos(info.pos + 1); break;
      case platform::kSbPageDown: bar->SetScrollPos(info.pos + info.page); break;
      case platform::kSbThumbTrack: bar->SetScrollPos(pos); break;
      case platform::kSbBottom: bar->SetScrollPos(info.max); break;
      default: break;
    }
  }
};

class ScrollBarTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

TEST_F(ScrollBarTest, RangeAndPageLimitThePositionLikeAListOfItems)
{
  Scroller owner;
  ScrollBar bar(Qt::Vertical, &owner, 10001);
  EXPECT_EQ(bar.GetDlgCtrlID(), 10001u);
  EXPECT_FALSE(bar.isVisible());
  bar.SetScrollInfo(0, 20, 20, 0);  // 21 items, 20 on a page
  EXPECT_EQ(bar.maximum(), 1);
  bar.SetScrollPos(5);
  EXPECT_EQ(bar.GetScrollPos(), 1);
  const platform::ScrollInfo info = bar.GetScrollInfo();
  EXPECT_EQ(info.min, 0);
  EXPECT_EQ(info.max, 20);
  EXPECT_EQ(info.page, 20);
}

TEST_F(ScrollBarTest, UserActionsGoToTheOwnerWhichMovesTheBar)
{
  Scroller owner;
  ScrollBar bar(Qt::Vertical, &owner, 1001);
  bar.SetScrollInfo(0, 99, 10, 0);
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar.GetScrollPos(), 1);
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar.GetScrollPos(), 11);
  ASSERT_GE(owner.heard.size(), 4u);
  EXPECT_EQ(owner.heard[0].first, platform::kSbLineDown);
  EXPECT_EQ(owner.heard[1].first, platform::kSbEndScroll);
  EXPECT_EQ(owner.heard[2].first, platform::kSbPageDown);

  owner.follow = false;  // an owner that does not move it: the bar stays
  bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(bar.GetScrollPos(), 11);
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar.GetScrollPos(), 11);
  EXPECT_EQ(owner.heard[owner.heard.size() - 2].first, platform::kSbBottom);
  owner.follow = true;
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar.GetScrollPos(), 90);
}

}  // namespace
