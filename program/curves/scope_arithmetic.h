// The cycle-range bar's arithmetic without a window: where the scale and the window over the
// shown cycles lie, where the ticks and labels go, how far a dragged window moves the range, the
// clamps of the end buttons and of the range dialog, and the range a change announces.
// Cycles are counted from 1 here, as the bar shows them; announced ranges are 0-based indexes.
// Plain functions; safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace scope {

inline constexpr int kButtonWidth = 12;   // each end button, and the scale's margin at each side
inline constexpr int kButtonHeight = 25;  // height of the end buttons
inline constexpr int kBarBottomGap = 5;   // the scale stops this far above the bottom at first
inline constexpr double kMinTickPixels = 4.0;

// The shown range of a test: 1 <= first <= count - show + 1 keeps the window on the scale.
struct CycleRange {
  int count = 1;  // cycles of the test, the scale's last cycle number
  int first = 1;  // first shown cycle
  int show = 1;   // shown cycles
};

// The scale: tickPixels between two ticks, a tick every 2^tickPower cycles, cyclePixels per cycle.
struct ScaleStep {
  double tickPixels = 0;
  int tickPower = 0;
  double cyclePixels = 0;
};

// The scale of the client: the client less the end buttons' width at both sides; bottomGap is
// taken off the bottom (the first layout leaves kBarBottomGap, a repaint none).
platform::Rect BarRect(const platform::Rect& client, int bottomGap);
platform::Rect LeftButtonRect();
platform::Rect RightButtonRect(const platform::Rect& client);

// Starts from one tick per cycle and doubles the cycles per tick until ticks stand at least
// kMinTickPixels apart. count must be at least 1.
ScaleStep ComputeScale(int barWidth, int count);
// The window over cycles first .. first + show - 1 on the bar, at least kMinWindowWidth wide and
// then held on the scale.
inline constexpr int kMinWindowWidth = 4;
platform::Rect WindowRect(const platform::Rect& bar, const ScaleStep& scale, int first, int show);

// One tick of the scale: a line up from the bar's bottom, with a label on the long ones.
struct Tick {
  int x = 0;
  int height = 0;  // 8 for labelled ticks, 5 for the others
  std::optional<int> label;
};
inline constexpr int kLongTick = 8;
inline constexpr int kShortTick = 5;
inline constexpr int kLabelOffsetX = 3;
inline constexpr int kLabelOffsetY = 20;
// Ticks of a scale of count cycles; none at the scale's left edge.
std::vector<Tick> Ticks(const platform::Rect& bar, const ScaleStep& scale, int count);
// Pixels kept free between the texts of two neighbouring labels of the scale.
inline constexpr int kScaleLabelGap = 4;
// Leaves out, from the left, the label of a tick whose text (drawn from x - kLabelOffsetX,
// labelWidth pixels wide in the bar's font) would come closer than kScaleLabelGap pixels to the
// text of the last label kept before it: on a scale of hundreds of cycles the labels of every
// fifth tick stand about 20 pixels apart and would run together into one line of digits. The
// ticks themselves stay as they are.
void DropCrowdedLabels(std::vector<Tick>& ticks, const std::function<int(int label)>& labelWidth);

// A window dragged by dx pixels from its left edge dragLeft, held inside the bar, and the cycles
// by which the range moves: to the first position when a move to the left reaches the left end,
// to the last when a move to the right reaches the right end, else dx / cyclePixels truncated
// toward zero (none for a move without dx).
struct DragResult {
  platform::Rect window;
  int shift = 0;
};
DragResult DragWindow(const platform::Rect& bar, const platform::Rect& window, int dragLeft, int dx,
                      const ScaleStep& scale, const CycleRange& range);

// first raised to 1, then lowered to the last position count - show + 1.
int ClampFirst(int first, const CycleRange& range);
// The range after a released drag of shift cycles (unchanged for 0).
CycleRange ApplyShift(const CycleRange& range, int shift);
// The end buttons: one cycle back (not below 1) or on (not past the last position).
CycleRange StepLeft(const CycleRange& range);
CycleRange StepRight(const CycleRange& range);

// The 0-based first and last cycle index a change announces.
struct Announcement {
  int first = 0;
  int last = 0;
};
// The range cut to the statistics' statisticsCount cycles; nothing to announce when no cycle
// remains shown (an empty test), so that last is never first - 2.
std::optional<Announcement> Announce(const CycleRange& range, int statisticsCount);
// The shown count cut to the statistics' cycles, as announcing leaves it.
int CutShowCount(int show, int statisticsCount);

// A cycle field of the range dialog: only the digits 0 to 9 (an empty text reads 0); a number
// beyond the 32-bit range reads as its largest value. Nothing for any other character.
std::optional<int> ParseCycleField(const std::wstring& text);
// The range the dialog's two numbers give: swapped when from > to, each clamped to 1 .. count.
// Nothing for a test without cycles (no range can be shown).
std::optional<CycleRange> DialogRange(int from, int to, int count);

}  // namespace scope
