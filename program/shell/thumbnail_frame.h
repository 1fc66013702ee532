// CThumbnailFrame: the thumbnail window, a child window of the main window's MDI area whose only
// pane is CThumbnailView. The test windows' messages reach the view through it: a tile for a
// window that was activated, the removal of a window's tile when it is destroyed, and the
// rebuild of the tiles when the thumbnail window itself is activated. Closing it makes the main
// window forget it. User-interface thread only.
#pragma once

#include <QWidget>

#include "program/shell/thumbnail_view.h"

// Private messages of the thumbnail window (wParam: the test window concerned).
inline constexpr unsigned WM_THUMB_REMOVE = 11024;
inline constexpr unsigned WM_THUMB_ADD = 11025;
inline constexpr unsigned WM_THUMB_REBUILD = 11027;

class CThumbnailFrame : public QWidget {
public:
  explicit CThumbnailFrame(CThumbnailView::FrameList frames, QWidget* parent = nullptr);

  CThumbnailView* View() const { return m_view; }
  // "Thumbnail" or "缩略图" by the display language.
  static std::wstring TitleFor(int language);

  void OnThumbAdd(CChildFrame* frame);
  void OnThumbRemove(const CChildFrame* frame);
  // The frame was activated: tiles for every test window that has none.
  void OnActivate();

private:
  CThumbnailView* m_view = nullptr;
};
