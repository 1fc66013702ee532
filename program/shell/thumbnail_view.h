// CThumbnailView: the pane of the thumbnail window. One tile per open test window: the file name,
// a close cross and the window's last snapshot, laid out in rows of 350 x 300 tiles that scroll
// vertically. A click selects or deselects a tile, a click on its cross closes that test window,
// a double click brings the window to the front.
//
// The layout is the plain function LayoutThumbnailTiles; the view keeps the tiles and paints
// them. Tiles refer to their test windows weakly: a window that went away leaves a tile whose
// clicks do nothing until the window's removal message removes it. User-interface thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/window.h"

class CChildFrame;
namespace platform {
class ScrollBar;
}

struct ThumbnailTile {
  std::wstring title;  // the file name
  std::wstring path;   // the document's file
  platform::Rect tile;
  platform::Rect picture;
  platform::Rect titleRect;
  platform::Rect closeBox;
  bool selected = false;
  QPointer<CChildFrame> frame;
  const CChildFrame* frameId = nullptr;  // identity only, also after the window went away
  // The snapshot as last shrunk for the picture rectangle, and the snapshot it was made from.
  mutable QImage shrunk;
  mutable qint64 shrunkFrom = 0;
};

struct ThumbnailGrid {
  int columns = 1;
  int rows = 0;
  int contentHeight = 0;
  bool taller = false;  // the content is taller than the window
};

inline constexpr int kThumbTileWidth = 350;
inline constexpr int kThumbTileHeight = 300;
inline constexpr int kThumbGap = 8;
inline constexpr COLORREF kThumbSelected = RGB(193, 209, 238);
inline constexpr COLORREF kThumbBackground = RGB(160, 160, 160);

// Places the tiles in rows for a client area and gives the grid they make.
ThumbnailGrid LayoutThumbnailTiles(std::vector<ThumbnailTile>& tiles, int clientWidth,
                                   int clientHeight);
// A test window's snapshot shrunk to a tile's picture of width x height pixels. Each pixel of the
// picture is the bitwise AND of the snapshot pixels it covers, so that the one-pixel lines of the
// curves, the grid's rules and text stay in the picture (dark on light wins) instead of falling
// between the sampled pixels. A null picture for an empty snapshot or size.
QImage ShrinkSnapshot(const QImage& shot, int width, int height);
// The file name of a path: after its last "/" or "\" (the whole path when it has none).
std::wstring ThumbnailTitleOf(const std::wstring& path);

class CThumbnailView : public platform::Window {
public:
  // frames: the open test windows, in the main window's order.
  using FrameList = std::function<std::vector<CChildFrame*>()>;
  explicit CThumbnailView(FrameList frames, QWidget* parent = nullptr);
  ~CThumbnailView() override;

  // A tile for a test window that has none; false when nothing was added.
  bool AddOneDocument(CChildFrame* frame);
  // The window messages of the thumbnail frame.
  void OnAddDocument(CChildFrame* frame);
  void OnRemoveDocument(const CChildFrame* frame);
  void OnRebuild();
  void LayoutTiles();

  // The first tile whose rectangle holds the point (view coordinates); -1 for none.
  int HitTest(platform::Point p) const;
  const std::vector<ThumbnailTile>& Tiles() const { return m_tiles; }
  const ThumbnailGrid& Grid() const { return m_grid; }
  int ScrollPos() const;
  void SetScrollPos(int pos);

protected:
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnVScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

  virtual void DrawCloseBox(platform::DrawContext& dc, const ThumbnailTile& tile);
  virtual void DrawTitle(platform::DrawContext& dc, const ThumbnailTile& tile);
  virtual void DrawSnapshot(platform::DrawContext& dc, const ThumbnailTile& tile);

private:
  platform::Point ToView(platform::Point p) const;
  // The width the tiles have, beside the scroll bar when it shows.
  int ClientWidth(bool withBar) const;

  FrameList m_frames;
  std::vector<ThumbnailTile> m_tiles;
  ThumbnailGrid m_grid;
  platform::ScrollBar* m_bar = nullptr;
};
