/*
 * Paints a window without flicker: OnPaint has DrawBackground, which subclasses override, build
 * the picture in a bitmap and then copies it to the window in one step.
 */
#include "toolkit/wnd/zeq_wnd.h"

namespace NS_ZEQ_WND {

CZeqWnd::CZeqWnd(QWidget* parent) : platform::Window(parent)
{
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CZeqWnd::DrawBackground(platform::DrawContext& dc)
{
  FillBackground(dc);
}

void CZeqWnd::FillBackground(platform::DrawContext& dc)
{
  dc.FillSolidRect(GetClientRect(), m_crBackground);
}

bool CZeqWnd::OnEraseBkgnd(platform::DrawContext&)
{
  return true;  // the picture covers the whole client area
}

void CZeqWnd::OnPaint(platform::DrawContext& dc)
{
  const platform::Rect client = GetClientRect();
  if (client.IsEmpty())
    return;
  platform::Bitmap frame(client.Width(), client.Height());
  {
    // The inner block ends the bitmap's context before the frame is copied.
    platform::DrawContext memory(frame);
    DrawBackground(memory);
  }
  dc.DrawBitmap({0, 0}, frame);
}

}  // namespace NS_ZEQ_WND
