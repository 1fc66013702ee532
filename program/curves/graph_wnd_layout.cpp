/*
 * Turns the shown flags and title widths into metrics, and the metrics with a client size into
 * rectangles. FromShown comes first, because CalcGraphWndLayout takes its minimum sizes and title
 * room as given and fails nothing. LeftOfPanel and RightOfPanel repeat the gap sums of the wide
 * layout, so a change to a gap must reach both places. The colour, pick, level and log functions
 * stand apart from the layout and share no state with it.
 */
#include "program/curves/graph_wnd_layout.h"

#include <algorithm>
#include <cmath>

#include "logging/log_file.h"

namespace {

constexpr int kInnerMargin = 5;
constexpr int kTop = 30;
constexpr int kFirstLeft = 1;
// Space a ruler takes beside its width: 31 for the outer rulers, 10 or 40 between.
constexpr int kOuterGap = 31;
constexpr int kPairGap = 10;
constexpr int kSingleGap = 40;
constexpr int kNarrowPanelWidth = 100;
constexpr int kShortPanelBottom = 130;
constexpr int kShortXRulerBottom = 190;
constexpr int kXRulerSpace = 61;
constexpr int kTipTop = 5;
constexpr int kLabelGap = 5;
constexpr int kLabelHeight = 25;
constexpr double kHourUs = 3600000000.0;
constexpr int kStopLogLevel = 2;
constexpr int kStopLogCode = 652;

// The space between the window's left edge and the panel (the title boxes of Y1 and Y2), and
// between the panel and the right edge on a wide client (those of Y3 and Y4), before any room is
// made for the titles.
int LeftOfPanel(const GraphWndMetrics& m)
{
  // Must equal y2.right in CalcGraphWndLayout without title room. Y1 alone on the left gives 50 +
  // 31 + 0 + 10 = 91; Y2 alone gives 1 + 50 + 40, also 91.
  return m.w[0] > 0 ? m.w[0] + kOuterGap + m.w[1] + kPairGap : kFirstLeft + m.w[1] + kSingleGap;
}

int RightOfPanel(const GraphWndMetrics& m)
{
  return m.w[3] > 0 ? kOuterGap + m.w[3] + m.w[2] + kPairGap : 1 + m.w[2] + kSingleGap;
}

}  // namespace

GraphWndMetrics GraphWndMetrics::FromShown(const bool shown[4], const int titleWidths[2])
{
  GraphWndMetrics m;
  m.minWidth = kMinPanelBase;
  for (int i = 0; i < 4; ++i) {
    m.w[i] = shown[i] ? kShownRulerWidth : 0;
    m.minWidth += m.w[i];
  }
  // Read only after the loop has settled all four widths, since each side's sum depends on two of
  // them.
  const int space[2] = {LeftOfPanel(m), RightOfPanel(m)};
  for (int side = 0; side < 2 && titleWidths != nullptr; ++side) {
    // A title 120 wide beside 91 pixels gives 120 + 5 + 4 - 91 = 38; one that already fits is
    // clamped to 0, so rulers never move outward.
    if (titleWidths[side] > 0)
      m.titleRoom[side] =
          std::max(0, titleWidths[side] + kTitleMargin + kTitleInset - space[side]);
    m.minWidth += m.titleRoom[side];
  }
  m.minHeight = kMinPanelHeight;
  return m;
}

GraphWndLayout CalcGraphWndLayout(int right, int bottom, const GraphWndMetrics& m)
{
  GraphWndLayout l;
  const int R = right;
  const int B = bottom;
  l.inner = platform::Rect{0, 0, R, B}.Deflated(kInnerMargin, kInnerMargin);
  // Equality counts as narrow: with minWidth 200, R = 210 is narrow and R = 211 is wide.
  const bool wide = R - 2 * kInnerMargin > m.minWidth;
  const bool tall = B - 2 * kInnerMargin > m.minHeight;
  const int panelBottom = tall ? B - kXRulerSpace : kShortPanelBottom;

  platform::Rect& y1 = l.yRuler[0];
  platform::Rect& y2 = l.yRuler[1];
  platform::Rect& y3 = l.yRuler[2];
  platform::Rect& y4 = l.yRuler[3];
  const int leftEdge = m.titleRoom[0];
  const int rightEdge = R - m.titleRoom[1];  // the right edge the wide layout keeps to
  y1 = {leftEdge + kFirstLeft, kTop, leftEdge + m.w[0] + kOuterGap, panelBottom};
  // With Y1 hidden, Y2 starts at the left edge instead of after Y1's gap. Y1's rectangle still
  // spans that gap, so the two overlap.
  y2.left = leftEdge + (m.w[0] > 0 ? m.w[0] + kOuterGap : kFirstLeft);
  y2.right = y2.left + m.w[1] + (m.w[0] > 0 ? kPairGap : kSingleGap);
  l.panel.left = y2.right;
  if (wide) {
    // The right side is built from the edge inward, each step using the one before. With R = 1000
    // and all rulers shown, Y4 starts at 919, Y3 at 859, and the panel ends there.
    y4.left = rightEdge - kOuterGap - m.w[3];
    y4.right = rightEdge - 1;
    y3.right = m.w[3] > 0 ? y4.left : rightEdge - 1;
    y3.left = y3.right - m.w[2] - (m.w[3] > 0 ? kPairGap : kSingleGap);
    l.panel.right = y3.left;
  } else {
    // The panel keeps a fixed width from Y2's right edge whatever R is, so the right title room
    // moves nothing in this branch.
    l.panel.right = y2.right + kNarrowPanelWidth;
    y3.left = m.w[3] > 0 ? l.panel.right - kPairGap : R - kSingleGap - 1 - m.w[2];
    y3.right = m.w[3] > 0 ? y3.left + m.w[2] : R - 1;
    y4.left = y3.right;
    y4.right = R - 1;
  }
  for (platform::Rect* y : {&y2, &y3, &y4}) {
    y->top = kTop;
    y->bottom = panelBottom;
  }
  l.panel.top = kTop;
  l.panel.bottom = panelBottom;
  // On a tall client the ruler ends one pixel above the bottom; on a short one it stays at 130 to
  // 190 whatever B is.
  l.xRuler = {l.panel.left, panelBottom, l.panel.right, tall ? B - 1 : kShortXRulerBottom};
  l.tip = {l.panel.left, kTipTop, l.panel.right, kTop};
  const int firstLabel = panelBottom + kLabelGap;
  // The titles sit beside the X ruler's label band, kept clear of its end labels.
  const int leftTitlesEnd = l.panel.left - GraphWndMetrics::kTitleInset;
  const int rightTitlesStart = l.panel.right + GraphWndMetrics::kTitleInset;
  l.label[0] = {0, firstLabel, leftTitlesEnd, firstLabel + kLabelHeight};
  l.label[1] = {0, firstLabel + kLabelHeight, leftTitlesEnd, firstLabel + 2 * kLabelHeight};
  l.label[2] = {rightTitlesStart, firstLabel, R - 1, firstLabel + kLabelHeight};
  l.label[3] = {rightTitlesStart, firstLabel + kLabelHeight, R - 1, firstLabel + 2 * kLabelHeight};
  return l;
}

COLORREF LightenRulerColour(COLORREF colour)
{
  // The division comes first and drops its remainder: 0 gives 42 * 5 = 210, where multiplying
  // first would give 212.
  const auto lighten = [](int c) { return c + (255 - c) / 6 * 5; };
  return RGB(lighten(GetRValue(colour)), lighten(GetGValue(colour)), lighten(GetBValue(colour)));
}

uint64_t PickedRecordTime(double hours)
{
  // With 0.0 as the first argument, std::max also turns NaN into 0.
  const double us = std::max(0.0, hours) * kHourUs;
  // The literal rounds to 2^64 as a double, so what passes fits the cast, which would be undefined
  // beyond it.
  if (!(us < 18446744073709551615.0))
    return UINT64_MAX;
  return static_cast<uint64_t>(us);
}

uint32_t PickedCycleIndex(double x)
{
  // The negated test also catches NaN. Whatever passes rounds to at least 1, so the final minus
  // one cannot wrap.
  if (!(x > 0.5))
    return 0;
  const double n = std::floor(x);
  const double rounded = x - n > 0.5 ? n + 1.0 : n;
  if (rounded > 4294967296.0)
    return UINT32_MAX;
  return static_cast<uint32_t>(rounded) - 1;
}

bool LoadsLevel(int level, uint64_t records)
{
  if (level == kFirstLoadLevel)
    return true;
  if (level < kFirstLoadLevel || level > kLastLoadLevel)
    return false;
  // Level 2 needs 25.6 records, so 26 are enough and 25 are not; comparing as doubles keeps that
  // fraction.
  return kLevelRecordsBase * std::pow(10.0, level - 3) <= static_cast<double>(records);
}

void LogLoadingStopOverrun()
{
  CLogFile::GetInstance().WriteLog(kStopLogLevel, kStopLogCode, "%s: 线程退出失败",
                                   "CGraphWnd::StopPWinLoadingPointsThread");
}
