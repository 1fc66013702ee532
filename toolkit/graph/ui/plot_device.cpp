/*
 * Carries out the curves' drawing calls on a platform drawing context. Polyline splits a solid
 * line into pieces: dense ones go through FillDensePiece as column spans, the others are drawn as
 * ordinary lines. The Select methods remember what they replace, so a pass ends with
 * RestorePenAndBrush.
 */
#include "toolkit/graph/ui/plot_device.h"

#include <span>

#include "platform/qt/column_spans.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

void CDrawContextDevice::SelectSolidPen(COLORREF colour, int width)
{
  const platform::Pen old = m_dc.SetPen(platform::Pen::Solid(colour, width));
  // Only the first replaced pen is kept. After selecting red and then blue over black, the restore
  // brings back black.
  if (!m_penSaved) {
    m_oldPen = old;
    m_penSaved = true;
  }
}

void CDrawContextDevice::SelectSolidBrush(COLORREF colour)
{
  const platform::Brush old = m_dc.SetBrush(platform::Brush::Solid(colour));
  if (!m_brushSaved) {
    m_oldBrush = old;
    m_brushSaved = true;
  }
}

void CDrawContextDevice::Polyline(const stScreenPoint* points, size_t count)
{
  // Filled spans would close the gaps of a dotted pen.
  if (m_dc.GetPen().style != platform::PenStyle::kSolid) {
    m_dc.Polyline(std::span<const platform::Point>(points, count));
    return;
  }
  for (const stLinePiece& piece : SplitLine(points, count)) {
    // piece.last is inclusive: with 10 points, the piece whose last is 9 ends the line.
    if (piece.dense)
      FillDensePiece(points, piece, piece.last + 1 == count);
    else
      m_dc.Polyline(std::span<const platform::Point>(points + piece.first,
                                                      piece.last - piece.first + 1));
  }
}

void CDrawContextDevice::FillDensePiece(const stScreenPoint* points, const stLinePiece& piece,
                                        bool endsLine)
{
  const platform::Pen& pen = m_dc.GetPen();
  int left = points[piece.first].x;
  if (pen.width <= 1)
    LineColumnSpans(points, piece.first, piece.last, endsLine, m_spans);
  else
    WideLineColumnSpans(points, piece.first, piece.last, pen.width, left, m_spans);
  platform::FillColumnSpans(m_dc, left, m_spans, pen.color);
}

void CDrawContextDevice::Ellipse(int left, int top, int right, int bottom)
{
  m_dc.Ellipse(platform::Rect{left, top, right, bottom});
}

void CDrawContextDevice::RestorePenAndBrush()
{
  if (m_penSaved)
    m_dc.SetPen(m_oldPen);
  if (m_brushSaved)
    m_dc.SetBrush(m_oldBrush);
  // With the flags cleared, a second call changes nothing and the next select saves afresh.
  m_penSaved = m_brushSaved = false;
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
