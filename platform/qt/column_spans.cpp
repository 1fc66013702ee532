#include "platform/qt/column_spans.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Columns painted through one block picture: a block spans only the rows its columns reach, so
// that a curve that rises or falls across the picture is not painted through its whole height.
constexpr int kBlockColumns = 64;

// The painter's logical coordinates that reach its device, cut by its clip; empty when its
// transformation cannot be inverted.
QRect DrawableRect(const QPainter& painter)
{
  const QPaintDevice* device = painter.device();
  if (device == nullptr)
    return {};
  bool invertible = false;
  const QTransform back = painter.deviceTransform().inverted(&invertible);
  if (!invertible)
    return {};
  QRect area = back.mapRect(QRect(0, 0, device->width(), device->height()));
  if (painter.hasClipping())
    area &= painter.clipBoundingRect().toAlignedRect();
  return area;
}

// The rows of one block of columns inside the drawable area: all that any column reaches
// (top .. bottom) and the middle part that every column reaches (coreTop .. coreBottom).
struct BlockRows {
  int top = 0;
  int bottom = -1;
  int coreTop = 0;
  int coreBottom = -1;
};

BlockRows RowsOf(const ColumnSpan* columns, int width, const QRect& area)
{
  BlockRows rows{area.bottom() + 1, area.top() - 1, area.top(), area.bottom()};
  for (int i = 0; i < width; ++i) {
    const ColumnSpan& c = columns[i];
    // An empty span empties the middle part too, as its top lies below its bottom.
    rows.coreTop = std::max(rows.coreTop, c.top);
    rows.coreBottom = std::min(rows.coreBottom, c.bottom);
    if (c.IsEmpty())
      continue;
    rows.top = std::min(rows.top, std::max(c.top, area.top()));
    rows.bottom = std::max(rows.bottom, std::min(c.bottom, area.bottom()));
  }
  return rows;
}

// Paints the rows from .. to of the block through the block picture: ink where a column reaches,
// transparent elsewhere.
void PaintRows(QPainter& painter, QImage& block, int x, const ColumnSpan* columns, int width,
               int from, int to, QRgb ink)
{
  if (from > to)
    return;
  for (int row = from; row <= to; ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(block.scanLine(row - from));
    for (int i = 0; i < width; ++i)
      line[i] = columns[i].top <= row && row <= columns[i].bottom ? ink : 0;
  }
  painter.drawImage(QPoint(x, from), block, QRect(0, 0, width, to - from + 1));
}

}  // namespace

void FillColumnSpans(DrawContext& dc, int left, std::span<const ColumnSpan> spans, COLORREF color)
{
  QPainter& painter = dc.Painter();
  const QRect area = DrawableRect(painter);
  if (area.isEmpty() || spans.empty())
    return;
  // Only the columns inside the area are looked at.
  const int64_t from = std::max<int64_t>(0, int64_t{area.left()} - left);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(spans.size()),
                                       int64_t{area.right()} + 1 - left);
  if (from >= to)
    return;
  const QRgb ink = qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
  QImage block(kBlockColumns, area.height(), QImage::Format_ARGB32_Premultiplied);
  if (block.isNull())
    return;
  for (size_t first = static_cast<size_t>(from); first < static_cast<size_t>(to);
       first += kBlockColumns) {
    const int width = static_cast<int>(std::min(static_cast<size_t>(to) - first,
                                                static_cast<size_t>(kBlockColumns)));
    const ColumnSpan* columns = spans.data() + first;
    const int x = left + static_cast<int>(first);
    const BlockRows rows = RowsOf(columns, width, area);
    if (rows.top > rows.bottom)
      continue;
    if (rows.coreTop > rows.coreBottom) {
      PaintRows(painter, block, x, columns, width, rows.top, rows.bottom, ink);
      continue;
    }
    // The rows every column reaches are one rectangle.
    painter.fillRect(QRect(x, rows.coreTop, width, rows.coreBottom - rows.coreTop + 1),
                     QColor::fromRgb(ink));
    PaintRows(painter, block, x, columns, width, rows.top, rows.coreTop - 1, ink);
    PaintRows(painter, block, x, columns, width, rows.coreBottom + 1, rows.bottom, ink);
  }
}

}  // namespace platform
