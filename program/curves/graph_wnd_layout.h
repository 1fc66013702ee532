// The arithmetic of the test's curve window that needs no window: where its rulers, plot panel,
// tip strip and axis labels sit for a client size, the lightened ruler background of an axis
// colour, what a picked X value locates, the first shown cycle after a file is bound, and which
// detail level the loading thread reads for a file of a given size.
// Plain values and functions; safe on any thread.
#pragma once

#include <cstdint>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

// Widths of the four Y rulers (50 shown, 0 hidden), the room the axis titles need beside them and
// the smallest panel size.
struct GraphWndMetrics {
  static constexpr int kShownRulerWidth = 50;
  static constexpr int kMinPanelHeight = 160;
  // The panel's own share of the minimum width; the shown rulers add theirs.
  static constexpr int kMinPanelBase = 100;
  static constexpr int kInitialMinWidth = 300;

  // A title box keeps this far from the window's edge.
  static constexpr int kTitleMargin = 5;
  // A title keeps this far from the panel's side, up to which the X ruler's end labels reach.
  static constexpr int kTitleInset = 4;

  int w[4] = {kShownRulerWidth, kShownRulerWidth, kShownRulerWidth, kShownRulerWidth};
  // The pixels by which the rulers left of the panel (Y1, Y2) and right of it (Y3, Y4) move inward
  // so that the widest title of that side fits between the window's edge and the panel.
  int titleRoom[2] = {0, 0};
  int minWidth = kInitialMinWidth;
  int minHeight = kMinPanelHeight;

  // Widths from the shown flags of the four Y rulers, the room for the widest title drawn left
  // and right of the panel (text widths in pixels, 0 for none), and the minimum sizes that follow.
  static GraphWndMetrics FromShown(const bool shown[4], const int titleWidths[2] = nullptr);
};

// The layout rectangles of the window for a client rectangle (0, 0, R, B).
struct GraphWndLayout {
  platform::Rect inner;
  platform::Rect xRuler;
  platform::Rect yRuler[4];
  platform::Rect panel;
  platform::Rect tip;
  platform::Rect label[4];
};

GraphWndLayout CalcGraphWndLayout(int right, int bottom, const GraphWndMetrics& m);

// The ruler background of an axis colour: each of red, green and blue moved five sixths of the
// way to 255 (c + (255 - c) / 6 x 5, integer arithmetic).
COLORREF LightenRulerColour(COLORREF colour);

// A time-axis pick (hours) as microseconds of record time; negative hours give 0.
uint64_t PickedRecordTime(double hours);
// A cycle-number pick as the 0-based cycle index: X rounded to the nearest number (a half rounds
// down), minus one, never below 0.
uint32_t PickedCycleIndex(double x);

// Records a level reads per range: kLevelRecordsBase x 10^(level - 3) is the least number of
// records a file must have for level `level` above 1 to be worth reading.
inline constexpr double kLevelRecordsBase = 256.0;
inline constexpr int kFirstLoadLevel = 1;
inline constexpr int kLastLoadLevel = 4;
inline constexpr int kLevelStep = 3;
// Whether the loading thread reads level `level` of a file of `records` records: level 1 always,
// a higher level up to 4 when the file has at least 256 x 10^(level - 3) records.
bool LoadsLevel(int level, uint64_t records);

// The log line (level 2, code 652) of a loading thread that did not end within the stop wait.
void LogLoadingStopOverrun();
