/*
 * Turns QScrollBar's own actions into scroll codes for the owner window. Slider signals and Act
 * all end in Notify, which picks OnVScroll or OnHScroll by orientation. The limits are kept as the
 * caller gave them, and Apply derives Qt's range from them.
 */
#include "platform/qt/scroll_bar.h"

#include <algorithm>

#include "platform/qt/window.h"

namespace platform {

ScrollBar::ScrollBar(Qt::Orientation orientation, Window* owner, unsigned id)
    : QScrollBar(orientation, owner), owner_(owner), id_(id)
{
  setTracking(false);
  hide();
  connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::OnAction);
  connect(this, &QAbstractSlider::sliderMoved, this,
          [this](int pos) { Notify(kSbThumbTrack, pos); });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    Notify(kSbThumbPosition, sliderPosition());
    Notify(kSbEndScroll, 0);
  });
}

// The end is the last first-visible item: 0 to 99 with a page of 10 ends at 99 - 10 + 1 = 90. When
// everything fits, as 0 to 5 with a page of 10, it falls back to min.
void ScrollBar::Apply()
{
  const int page = std::max(page_, 0);
  const int last = std::max(min_, max_ - std::max(page, 1) + 1);
  setRange(min_, last);
  setPageStep(std::max(page, 1));
  setSingleStep(1);
}

void ScrollBar::SetScrollInfo(int min, int max, int page, int pos)
{
  min_ = min;
  max_ = max;
  page_ = page;
  Apply();
  // setValue clamps to the range in force, so the new range must come first.
  setValue(pos);
}

void ScrollBar::SetScrollRange(int min, int max)
{
  min_ = min;
  max_ = max;
  Apply();
}

void ScrollBar::SetScrollPage(int page)
{
  page_ = page;
  Apply();
}

void ScrollBar::SetScrollPos(int pos)
{
  setValue(pos);
  setSliderPosition(value());
}

ScrollInfo ScrollBar::GetScrollInfo() const
{
  return {min_, max_, page_, value(), isSliderDown() ? sliderPosition() : value()};
}

void ScrollBar::Act(ScrollCode code)
{
  Notify(code, value());
}

void ScrollBar::OnAction(int action)
{
  // The slider has already moved its thumb for the action: put it back, the owner decides.
  const int track = sliderPosition();
  unsigned code = kSbEndScroll;
  switch (action) {
    case SliderSingleStepAdd: code = kSbLineDown; break;
    case SliderSingleStepSub: code = kSbLineUp; break;
    case SliderPageStepAdd: code = kSbPageDown; break;
    case SliderPageStepSub: code = kSbPageUp; break;
    case SliderToMinimum: code = kSbTop; break;
    case SliderToMaximum: code = kSbBottom; break;
    default: return;  // thumb moves are reported by sliderMoved / sliderReleased
  }
  const int before = value();
  // Qt takes the slider position as the new value once this slot returns, so it must be reset
  // here.
  setSliderPosition(before);
  Notify(code, track);
  Notify(kSbEndScroll, 0);
}

// SetScrollPos called by the owner during a drag can make Qt emit sliderMoved again; notifying_
// drops that nested report.
void ScrollBar::Notify(unsigned code, int pos)
{
  if (!owner_ || notifying_)
    return;
  notifying_ = true;
  if (orientation() == Qt::Vertical)
    owner_->OnVScroll(code, pos, this);
  else
    owner_->OnHScroll(code, pos, this);
  notifying_ = false;
}

}  // namespace platform
