/*
 * Converts between cycle numbers and pixels for a bar that shows a window over part of a test's
 * cycles. BarRect and ComputeScale come first; WindowRect, Ticks and DragWindow build on their
 * results. A drag yields a shift, which ApplyShift turns into a clamped range, and Announce makes
 * 0-based indexes of a range. The functions hold no state, so the caller keeps the current range
 * and passes it in.
 */
#include "program/curves/scope_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace scope {

using platform::Rect;

Rect BarRect(const Rect& client, int bottomGap)
{
  return {client.left + kButtonWidth, client.top, client.right - kButtonWidth,
          client.bottom - bottomGap};
}

Rect LeftButtonRect()
{
  return {0, 0, kButtonWidth, kButtonHeight};
}

Rect RightButtonRect(const Rect& client)
{
  return {client.right - kButtonWidth, 0, client.right, kButtonHeight};
}

ScaleStep ComputeScale(int barWidth, int count)
{
  ScaleStep step;
  // With 600 pixels and 1000 cycles p runs 0.6, 1.2, 2.4, 4.8, so tickPower is 3 and a tick stands
  // for 8 cycles. The limit of 30 also keeps 1 << tickPower in Ticks within an int.
  double p = static_cast<double>(barWidth) / count;
  int k = 0;
  // A bar without width would never reach the spacing: stop where doubling no longer helps.
  while (p < kMinTickPixels && p > 0 && k < 30) {
    p *= 2;
    ++k;
  }
  step.tickPixels = p;
  step.tickPower = k;
  step.cyclePixels = static_cast<double>(barWidth) / count;
  return step;
}

Rect WindowRect(const Rect& bar, const ScaleStep& scale, int first, int show)
{
  int left = bar.left + static_cast<int>((first - 1) * scale.cyclePixels + 0.5);
  int width = static_cast<int>(show * scale.cyclePixels + 0.5);
  // A few cycles of thousands round to no pixel: the window keeps a width to be seen and taken,
  // on the scale.
  if (show >= 1 && width < kMinWindowWidth) {
    width = std::min(kMinWindowWidth, std::max(bar.Width(), 0));
    // The window widens to the right, so near the end its left edge has to move back to stay on
    // the bar.
    left = std::max(bar.left, std::min(left, bar.right - width));
  }
  return {left, bar.top, left + width, bar.bottom};
}

std::vector<Tick> Ticks(const Rect& bar, const ScaleStep& scale, int count)
{
  int step = 1;
  int n = count;
  if (scale.tickPower > 0) {
    step = 1 << scale.tickPower;
    // For 1000 cycles in steps of 8 n is 125: ticks 1 to 124, labelled 8, 40, 80 and so on.
    n = static_cast<int>(static_cast<double>(count) / step + 0.5);
  }
  std::vector<Tick> ticks;
  for (int i = 1; i < n; ++i) {
    Tick t;
    t.x = static_cast<int>(bar.left + i * scale.tickPixels);
    if (i == 1 || i % 5 == 0) {
      t.height = kLongTick;
      t.label = i * step;
    } else {
      t.height = kShortTick;
    }
    ticks.push_back(t);
  }
  return ticks;
}

void DropCrowdedLabels(std::vector<Tick>& ticks, const std::function<int(int label)>& labelWidth)
{
  std::optional<int> lastEnd;
  for (Tick& t : ticks) {
    if (!t.label)
      continue;
    const int start = t.x - kLabelOffsetX;
    if (lastEnd && start - *lastEnd < kScaleLabelGap) {
      t.label.reset();
      continue;
    }
    // Only a kept label moves lastEnd. Labels 18 pixels wide at x 20, 40 and 60: the first ends at
    // 35, the second starts at 37 and is dropped, the third starts at 57 and stays.
    lastEnd = start + labelWidth(*t.label);
  }
}

DragResult DragWindow(const Rect& bar, const Rect& window, int dragLeft, int dx,
                      const ScaleStep& scale, const CycleRange& range)
{
  const int w = window.Width();
  int left = dragLeft + dx;
  int right = left + w;
  if (left < bar.left) {
    left = bar.left;
    right = left + w;
  } else if (right > bar.right) {
    right = bar.right;
    left = right - w;
  }
  // With 100 cycles, 10 shown from 41, the right end gives shift 50 (first becomes 91) and the
  // left end -40 (first becomes 1). In between, dx -7 at 3 pixels per cycle gives -2.
  DragResult result;
  result.window = {left, window.top, right, window.bottom};
  // With more cycles than pixels a window short of either end can touch it by rounding: only a
  // move toward an end takes the range to it.
  if (left == bar.left && dx < 0)
    result.shift = 1 - range.first;
  else if (right == bar.right && dx > 0)
    result.shift = range.count - range.show - range.first + 1;
  else
    result.shift = scale.cyclePixels > 0 ? static_cast<int>(dx / scale.cyclePixels) : 0;
  return result;
}

int ClampFirst(int first, const CycleRange& range)
{
  if (first < 1)
    return 1;
  return std::min(first, range.count - range.show + 1);
}

CycleRange ApplyShift(const CycleRange& range, int shift)
{
  CycleRange moved = range;
  if (shift != 0)
    moved.first = ClampFirst(range.first + shift, range);
  return moved;
}

CycleRange StepLeft(const CycleRange& range)
{
  CycleRange moved = range;
  moved.first = std::max(range.first - 1, 1);
  return moved;
}

CycleRange StepRight(const CycleRange& range)
{
  CycleRange moved = range;
  moved.first = std::min(range.first + 1, range.count - range.show + 1);
  return moved;
}

int CutShowCount(int show, int statisticsCount)
{
  return std::min(show, statisticsCount);
}

std::optional<Announcement> Announce(const CycleRange& range, int statisticsCount)
{
  const int show = CutShowCount(range.show, statisticsCount);
  if (show < 1 || range.first < 1)
    return std::nullopt;
  // First 41 with 10 shown announces 40 to 49.
  return Announcement{range.first - 1, range.first + show - 2};
}

std::optional<int> ParseCycleField(const std::wstring& text)
{
  long long value = 0;
  for (wchar_t c : text) {
    // Signs and blanks are refused too, so "-5" gives nothing rather than a negative number.
    if (c < L'0' || c > L'9')
      return std::nullopt;
    // Past the 32-bit range the number only needs to stay past every cycle count.
    value = std::min<long long>(value * 10 + (c - L'0'), INT_MAX);
  }
  return static_cast<int>(value);
}

std::optional<CycleRange> DialogRange(int from, int to, int count)
{
  if (count < 1)
    return std::nullopt;
  if (from > to)
    std::swap(from, to);
  // count is at least 1 here, as std::clamp needs its lower bound not above the upper. From 120 to
  // 90 of 100 cycles is swapped, then cut to 90 to 100, which shows 11.
  from = std::clamp(from, 1, count);
  to = std::clamp(to, 1, count);
  return CycleRange{count, from, to - from + 1};
}

}  // namespace scope
