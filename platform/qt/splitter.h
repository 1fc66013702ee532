// A splitter of two or more panes in a row (columns side by side) or a column (rows one above the
// other), with bars the window draws itself (OnDrawSplitter). Panes keep their ideal sizes when the
// splitter is resized; the last pane takes what is left. Dragging a bar sets new ideal sizes.
// The splitter owns its panes (Qt children). User-interface thread only.
#pragma once

#include <QSplitter>

#include <vector>

#include "platform/base/geometry.h"
#include "platform/qt/draw_context.h"

namespace platform {

class Splitter : public QSplitter {
  Q_OBJECT
public:
  // Qt::Horizontal: panes are columns, bars vertical; Qt::Vertical: panes are rows.
  explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Adds a pane after the others (the splitter takes ownership).
  void AddPane(QWidget* pane);
  QWidget* GetPane(int index) const { return widget(index); }
  int GetPaneCount() const { return count(); }
  // The bar's thickness in pixels (the gap between two panes).
  void SetBarWidth(int pixels) { setHandleWidth(pixels); }
  int GetBarWidth() const { return handleWidth(); }
  // Ideal and minimum size of a pane along the splitter (row height or column width); applied by
  // RecalcLayout. A pane whose ideal size is below its minimum is given 0 pixels.
  void SetPaneInfo(int index, int ideal, int minimum);
  void GetPaneInfo(int index, int& current, int& minimum) const;
  // Lays the panes out from their ideal sizes; the last pane gets the rest.
  void RecalcLayout();

protected:
  // Draws one bar; rect is the bar in its own coordinates. The default fills it with the button
  // face colour.
  virtual void OnDrawSplitter(DrawContext& dc, const Rect& rect);
  // After the splitter's size changed (client size); the default lays the panes out again.
  virtual void OnSize(int cx, int cy);

  QSplitterHandle* createHandle() override;
  void resizeEvent(QResizeEvent* e) override;

private:
  friend class SplitterBar;
  struct PaneInfo {
    int ideal = -1;  // not set: the pane keeps its current size
    int minimum = 0;
  };
  void RememberSizes();

  std::vector<PaneInfo> panes_;
};

}  // namespace platform
