// Splitters with narrow, flat-drawn bars for the child frame of a test: CJqSplitterWnd between
// the curves and the grid (bars 4 pixels), CJqSplitterWnd_H above the cycle-range bar (bars 5
// pixels high), whose lower row keeps 25 pixels (bar included) whatever the window's height.
// User-interface thread only; each splitter owns its panes.
#pragma once

#include "platform/qt/splitter.h"

class CJqSplitterWnd : public platform::Splitter {
public:
  // Columns side by side by default.
  explicit CJqSplitterWnd(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

  static constexpr int kBarWidth = 4;
  static constexpr int kBarHeight = 4;

protected:
  // Grey bar, a dark line at its right edge - 1 and a light one at right - 3.
  void OnDrawSplitter(platform::DrawContext& dc, const platform::Rect& rect) override;
};

class CJqSplitterWnd_H : public platform::Splitter {
public:
  // Rows one above the other by default.
  explicit CJqSplitterWnd_H(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

  static constexpr int kBarWidth = 4;
  static constexpr int kBarHeight = 5;
  // Height of the lower row plus the bar.
  static constexpr int kLowerBand = 25;

protected:
  // Dark bar, a light line at its top + 2 and a middle-grey one at top + 3.
  void OnDrawSplitter(platform::DrawContext& dc, const platform::Rect& rect) override;
  // Row 0 takes all but the lower band (at least 25 pixels) once the window is 25 pixels high.
  void OnSize(int cx, int cy) override;
};
