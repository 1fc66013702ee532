/*
 * Shows a scrollable grid of tiles, each with a title, a close cross and a shrunken snapshot of
 * one child frame. Adding, removing, rebuilding and resizing all end in LayoutTiles, which
 * recomputes the rectangles in m_tiles, the grid and the scroll bar, then asks for a repaint.
 * Rectangles are kept in content coordinates: painting shifts them by ScrollPos, and mouse points
 * go through ToView before HitTest. Snapshots are fetched from the frame while painting, and their
 * shrunken copies are kept in the tile.
 */
#include "program/shell/thumbnail_view.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "platform/qt/scroll_bar.h"
#include "program/shell/child_frame.h"
#include "program/shell/ketrin_doc.h"

namespace {

constexpr int kTitleHeight = 20;
constexpr int kPictureTop = 28;
constexpr int kCloseSize = 14;
constexpr int kCloseInset = 4;
constexpr int kLineStep = 5;
constexpr int kSelectedWidth = 2;
constexpr int kWheelStep = 60;
constexpr QRgb kAllBits = 0xFFFFFFFFu;

// The first of the source pixels that picture pixel i of n covers, of a source of size pixels.
int SourceStart(int i, int size, int n)
{
  // The product is taken in 64 bits so that a large image cannot overflow it. With size 10 and n 4
  // the starts are 0, 2, 5 and 7, so neighbouring ranges meet without gaps.
  return static_cast<int>(static_cast<int64_t>(i) * size / n);
}

}  // namespace

ThumbnailGrid LayoutThumbnailTiles(std::vector<ThumbnailTile>& tiles, int clientWidth,
                                   int clientHeight)
{
  ThumbnailGrid grid;
  // At least one column is kept, so a very narrow or zero width still gives a valid divisor below.
  grid.columns = std::max(1, clientWidth / (kThumbTileWidth + kThumbGap));
  for (size_t i = 0; i < tiles.size(); ++i) {
    ThumbnailTile& t = tiles[i];
    const int column = static_cast<int>(i) % grid.columns;
    const int row = static_cast<int>(i) / grid.columns;
    const int left = kThumbGap + (kThumbTileWidth + kThumbGap) * column;
    const int top = kThumbGap + (kThumbTileHeight + kThumbGap) * row;
    t.tile = {left, top, left + kThumbTileWidth, top + kThumbTileHeight};
    t.picture = {left + kThumbGap, top + kPictureTop, t.tile.right - kThumbGap,
                 t.tile.bottom - kThumbGap};
    t.titleRect = {left + kThumbGap, top + kThumbGap, t.tile.right - kThumbGap,
                   top + kThumbGap + kTitleHeight};
    // Centres the cross in the title's height: (20 - 14) / 2 puts it 3 pixels below the title's
    // top.
    const int closeTop = t.titleRect.top + (kTitleHeight - kCloseSize) / 2;
    t.closeBox = {t.titleRect.right - kCloseSize - kCloseInset, closeTop,
                  t.titleRect.right - kCloseInset, closeTop + kCloseSize};
    grid.rows = row + 1;
  }
  // Without tiles the content counts as exactly the client height, so taller stays false and no
  // bar appears.
  grid.contentHeight = tiles.empty() ? clientHeight : tiles.back().tile.bottom + kThumbGap;
  grid.taller = clientHeight < grid.contentHeight;
  return grid;
}

QImage ShrinkSnapshot(const QImage& shot, int width, int height)
{
  if (shot.isNull() || width <= 0 || height <= 0)
    return {};
  // One 32-bit format lets the loops read and write whole QRgb values through the scan lines.
  const QImage source = shot.convertToFormat(QImage::Format_RGB32);
  const int sw = source.width();
  const int sh = source.height();
  QImage out(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const int y0 = SourceStart(y, sh, height);
    // At least one source row is taken even when the picture is larger than the source. With 2
    // rows drawn as 4, picture row 0 would otherwise cover the empty range 0 to 0.
    const int y1 = std::max(y0 + 1, SourceStart(y + 1, sh, height));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int x0 = SourceStart(x, sw, width);
      const int x1 = std::max(x0 + 1, SourceStart(x + 1, sw, width));
      // ANDing keeps every bit that is clear in some covered pixel, so a thin dark line on white
      // survives shrinking where averaging would fade it. Differing colours darken: pure red with
      // pure blue gives black.
      QRgb covered = kAllBits;
      for (int sy = y0; sy < y1; ++sy) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        for (int sx = x0; sx < x1; ++sx)
          covered &= from[sx];
      }
      line[x] = covered;
    }
  }
  return out;
}

std::wstring ThumbnailTitleOf(const std::wstring& path)
{
  const size_t sep = path.find_last_of(L"/\\");
  // "dir/a.txt" gives "a.txt"; a path without a separator is returned whole.
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

CThumbnailView::CThumbnailView(FrameList frames, QWidget* parent)
    : platform::Window(parent), m_frames(std::move(frames))
{
  m_bar = new platform::ScrollBar(Qt::Vertical, this, 0);
  // The bar must exist before this call, because LayoutTiles uses it.
  OnRebuild();
}

CThumbnailView::~CThumbnailView() = default;

bool CThumbnailView::AddOneDocument(CChildFrame* frame)
{
  if (frame == nullptr)
    return false;
  // One tile per frame: repeated adds are dropped here, which lets OnRebuild pass the whole frame
  // list every time.
  const auto same = [frame](const ThumbnailTile& t) { return t.frameId == frame; };
  if (std::any_of(m_tiles.begin(), m_tiles.end(), same))
    return false;
  CKetrinDoc* doc = frame->GetDocument();
  if (doc == nullptr)
    return false;
  ThumbnailTile tile;
  tile.path = doc->GetPathName();
  tile.title = ThumbnailTitleOf(tile.path);
  tile.frame = frame;
  tile.frameId = frame;
  m_tiles.push_back(std::move(tile));
  return true;
}

void CThumbnailView::OnAddDocument(CChildFrame* frame)
{
  AddOneDocument(frame);
  LayoutTiles();
}

void CThumbnailView::OnRemoveDocument(const CChildFrame* frame)
{
  // The pointer is only compared with frameId, never dereferenced. A frame whose tile was already
  // removed by its close box is simply not found.
  auto it = std::find_if(m_tiles.begin(), m_tiles.end(),
                         [frame](const ThumbnailTile& t) { return t.frameId == frame; });
  if (it != m_tiles.end())
    m_tiles.erase(it);
  LayoutTiles();
}

void CThumbnailView::OnRebuild()
{
  // Only adds what is missing, at the end; existing tiles keep their order and selection.
  if (m_frames) {
    for (CChildFrame* frame : m_frames())
      AddOneDocument(frame);
  }
  LayoutTiles();
}

int CThumbnailView::ClientWidth(bool withBar) const
{
  return withBar ? std::max(0, width() - m_bar->sizeHint().width()) : width();
}

void CThumbnailView::LayoutTiles()
{
  // Content taller than the window brings the scroll bar, whose room is taken from the tiles'.
  m_grid = LayoutThumbnailTiles(m_tiles, ClientWidth(false), height());
  // Narrowing can only keep or reduce the number of columns, so the content stays taller than the
  // window and two passes are enough.
  if (m_grid.taller)
    m_grid = LayoutThumbnailTiles(m_tiles, ClientWidth(true), height());
  // Read before the bar's range changes, then limited to the new maximum, so the view stays in
  // place where it can. It is 0 once everything fits.
  const int keep = ScrollPos();
  m_bar->SetScrollInfo(0, std::max(0, m_grid.contentHeight - 1), height(), 0);
  m_bar->SetScrollPos(std::min(keep, m_bar->maximum()));
  m_bar->setSingleStep(kLineStep);
  m_bar->setVisible(m_grid.taller);
  Invalidate();
}

int CThumbnailView::ScrollPos() const
{
  return m_grid.taller ? m_bar->GetScrollPos() : 0;
}

void CThumbnailView::SetScrollPos(int pos)
{
  // Does not limit pos itself; the callers here clamp it to the bar's range first.
  m_bar->SetScrollPos(pos);
  Invalidate();
}

platform::Point CThumbnailView::ToView(platform::Point p) const
{
  return {p.x, p.y + ScrollPos()};
}

int CThumbnailView::HitTest(platform::Point p) const
{
  // Expects content coordinates; a point in the gaps between tiles gives -1.
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    if (m_tiles[i].tile.Contains(p))
      return static_cast<int>(i);
  }
  return -1;
}

bool CThumbnailView::OnEraseBkgnd(platform::DrawContext&)
{
  return true;  // OnPaint covers the whole client area
}

void CThumbnailView::OnPaint(platform::DrawContext& dc)
{
  // Off screen first, as high as the content seen from the scroll position.
  const int scroll = ScrollPos();
  // Tiles are drawn at their content positions, so the canvas needs the scrolled-off part too.
  // With height 600 and scroll 200 it is 800 high, and rows 200 to 800 are copied to the window.
  platform::Bitmap canvas(std::max(1, width()), std::max(1, height() + scroll));
  canvas.Fill(kThumbBackground);
  {
    platform::DrawContext mem(canvas);
    mem.SetBkMode(platform::BkMode::kTransparent);
    for (const ThumbnailTile& tile : m_tiles) {
      if (tile.selected) {
        const platform::Rect& r = tile.tile;
        // Nested frames, each one pixel further in, make up the border's width.
        for (int i = 0; i < kSelectedWidth; ++i)
          mem.FrameRect({r.left + i, r.top + i, r.right - i, r.bottom - i}, kThumbSelected);
      }
      DrawTitle(mem, tile);
      // Comes after the title, whose rectangle reaches under the close box, so the cross stays on
      // top of a long name.
      DrawCloseBox(mem, tile);
      DrawSnapshot(mem, tile);
    }
  }
  dc.DrawBitmap({0, 0}, canvas, {0, scroll, width(), scroll + height()});
}

void CThumbnailView::DrawTitle(platform::DrawContext& dc, const ThumbnailTile& tile)
{
  dc.SetTextColor(platform::kColorButtonText);
  // A file's name as written: an '&' in it is no mnemonic mark.
  dc.DrawText(tile.title,
              platform::Rect{tile.titleRect.left + 2, tile.closeBox.top, tile.closeBox.right - 2,
                             tile.closeBox.bottom},
              platform::kTextVCenter | platform::kTextSingleLine | platform::kTextNoPrefix);
}

void CThumbnailView::DrawCloseBox(platform::DrawContext& dc, const ThumbnailTile& tile)
{
  const platform::Rect& b = tile.closeBox;
  dc.SetPen(platform::Pen::Solid(RGB(255, 255, 255), 2));
  dc.MoveTo({b.left, b.top});
  dc.LineTo({b.right, b.bottom});
  dc.MoveTo({b.right, b.top});
  dc.LineTo({b.left, b.bottom});
}

void CThumbnailView::DrawSnapshot(platform::DrawContext& dc, const ThumbnailTile& tile)
{
  if (!tile.frame)
    return;
  const QImage& shot = tile.frame->Snapshot();
  if (shot.isNull())
    return;
  const platform::Rect& r = tile.picture;
  // Shrinking visits every source pixel, so the result is reused until the snapshot's cache key or
  // the picture size changes. The tile is const here; its cached fields are still writable.
  if (tile.shrunkFrom != shot.cacheKey() || tile.shrunk.size() != QSize(r.Width(), r.Height())) {
    tile.shrunk = ShrinkSnapshot(shot, r.Width(), r.Height());
    tile.shrunkFrom = shot.cacheKey();
  }
  dc.Painter().drawImage(QPoint(r.left, r.top), tile.shrunk);
}

void CThumbnailView::OnSize(int, int)
{
  // The bar is placed even while hidden, so LayoutTiles only has to switch its visibility.
  m_bar->setGeometry(width() - m_bar->sizeHint().width(), 0, m_bar->sizeHint().width(), height());
  LayoutTiles();
}

void CThumbnailView::OnLButtonDown(unsigned, platform::Point p)
{
  const platform::Point at = ToView(p);
  const int hit = HitTest(at);
  if (hit < 0)
    return;
  ThumbnailTile& tile = m_tiles[static_cast<size_t>(hit)];
  if (tile.closeBox.Contains(at)) {
    // Copied out first, because erasing the tile leaves the reference dangling. The tile
    // disappears and the view is repainted before the close is posted.
    QPointer<CChildFrame> frame = tile.frame;
    m_tiles.erase(m_tiles.begin() + hit);
    LayoutTiles();
    UpdateWindow();
    if (frame)
      frame->PostClose();
    return;
  }
  // Toggles this tile alone, so several can be selected at once.
  tile.selected = !tile.selected;
  Invalidate();
}

void CThumbnailView::OnLButtonDblClk(unsigned, platform::Point p)
{
  const platform::Point at = ToView(p);
  const int hit = HitTest(at);
  if (hit < 0)
    return;
  const ThumbnailTile& tile = m_tiles[static_cast<size_t>(hit)];
  // After a click on a cross the next tile usually moves under the pointer; a double click there
  // must not activate its window.
  if (tile.closeBox.Contains(at))
    return;
  if (tile.frame)
    tile.frame->ActivateFrame();
}

void CThumbnailView::OnVScroll(unsigned code, int pos, platform::ScrollBar*)
{
  // Only the thumb codes use pos; the others move from the bar's current position, and unknown
  // codes leave it alone. Line up from 3 gives -2, which the clamp brings back to the minimum.
  int position = m_bar->GetScrollPos();
  switch (code) {
    case platform::kSbLineUp: position -= kLineStep; break;
    case platform::kSbLineDown: position += kLineStep; break;
    case platform::kSbPageUp: position -= height(); break;
    case platform::kSbPageDown: position += height(); break;
    case platform::kSbThumbTrack:
    case platform::kSbThumbPosition: position = pos; break;
    case platform::kSbTop: position = m_bar->minimum(); break;
    case platform::kSbBottom: position = m_bar->maximum(); break;
    default: return;
  }
  SetScrollPos(std::clamp(position, m_bar->minimum(), m_bar->maximum()));
}

bool CThumbnailView::OnMouseWheel(unsigned, int delta, platform::Point)
{
  if (!m_grid.taller)
    return false;
  const int notches = delta / platform::kWheelDelta;
  // A positive delta scrolls towards the top: two notches lower the position by 120.
  SetScrollPos(
      std::clamp(m_bar->GetScrollPos() - notches * kWheelStep, m_bar->minimum(), m_bar->maximum()));
  return true;
}
