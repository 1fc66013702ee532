#include "toolkit/graph/ui/plot_device.h"

#include <span>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

void CDrawContextDevice::SelectSolidPen(COLORREF colour, int width)
{
  const platform::Pen old = m_dc.SetPen(platform::Pen::Solid(colour, width));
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
  m_dc.Polyline(std::span<const platform::Point>(points, count));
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
  m_penSaved = m_brushSaved = false;
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
