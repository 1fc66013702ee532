// The arithmetic of the comparison's curve window that needs no window: where its rulers, plot
// panel, readout strip and legends sit for a client size.
// Plain values and functions; safe on any thread.
#pragma once

#include "platform/base/geometry.h"

// Widths of the four Y rulers (70 shown, 0 hidden) and the sizes below which the layout stops
// following the client area.
struct ContrastWndMetrics {
  static constexpr int kShownRulerWidth = 70;
  static constexpr int kMinHeight = 170;
  static constexpr int kMinPanelBase = 100;  // the panel's own share of the minimum width
  static constexpr int kInitialMinWidth = 380;

  int w[4] = {kShownRulerWidth, kShownRulerWidth, kShownRulerWidth, kShownRulerWidth};
  int minWidth = kInitialMinWidth;
  int minHeight = kMinHeight;

  // Widths from the shown flags of the four Y rulers, and the minimum width that follows.
  static ContrastWndMetrics FromShown(const bool shown[4]);
};

// The layout rectangles of the window for a client rectangle `client`.
struct ContrastWndLayout {
  platform::Rect inner;
  platform::Rect xRuler;
  platform::Rect yRuler[4];
  platform::Rect panel;
  platform::Rect readout;  // the strip above the panel
  platform::Rect legend[4];
};

ContrastWndLayout CalcContrastWndLayout(const platform::Rect& client, const ContrastWndMetrics& m);
