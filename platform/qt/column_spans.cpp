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

// The rows of the block [first, end) inside `area`, as top and bottom; top > bottom when none.
void BlockRows(std::span<const ColumnSpan> spans, size_t first, size_t end, const QRect& area,
               int& top, int& bottom)
{
  top = area.bottom() + 1;
  bottom = area.top() - 1;
  for (size_t i = first; i < end; ++i) {
    if (spans[i].IsEmpty())
      continue;
    top = std::min(top, std::max(spans[i].top, area.top()));
    bottom = std::max(bottom, std::min(spans[i].bottom, area.bottom()));
  }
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
    const size_t end = std::min(static_cast<size_t>(to), first + kBlockColumns);
    int top = 0;
    int bottom = 0;
    BlockRows(spans, first, end, area, top, bottom);
    if (top > bottom)
      continue;
    const int width = static_cast<int>(end - first);
    const ColumnSpan* columns = spans.data() + first;
    for (int row = top; row <= bottom; ++row) {
      QRgb* line = reinterpret_cast<QRgb*>(block.scanLine(row - top));
      for (int i = 0; i < width; ++i)
        line[i] = columns[i].top <= row && row <= columns[i].bottom ? ink : 0;
    }
    painter.drawImage(QPoint(left + static_cast<int>(first), top), block,
                      QRect(0, 0, width, bottom - top + 1));
  }
}

}  // namespace platform
