/*
 * Keeps a label's text, style, colours and font, and paints them in two parts: OnEraseBkgnd fills
 * the client area and OnPaint draws the text inside the margins. The setters store their value and
 * request a repaint. Those for colours go through RedrawNow, which also updates a visible window
 * at once.
 */
#include "toolkit/wnd/x_color_static.h"

#include <cmath>

namespace {

constexpr size_t kFaceNameLimit = 31;
constexpr int kPointsPerInch = 72;

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c)
{
  if (c == 0)
    return -1;
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

CXColorStatic::CXColorStatic(QWidget* parent) : platform::Window(parent)
{
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  m_font = GetFont();
}

void CXColorStatic::SetWindowText(const std::wstring& text)
{
  m_strText = text;
  Invalidate();
}

void CXColorStatic::SetStyle(unsigned style)
{
  m_nStyle = style;
  Invalidate();
}

void CXColorStatic::SetTextFont(const wchar_t* face, int points)
{
  platform::Font font;
  if (face)
    font.family = std::wstring(face).substr(0, kFaceNameLimit);
  else
    font = GetFont();
  // At 96 dpi, 9 points become -(9 * 96 / 72) = -12.
  font.height = -MulDiv(points, platform::ScreenDpiY(), kPointsPerInch);
  font.weight = m_bBold ? platform::Font::kBold : platform::Font::kNormal;
  m_font = font;
  Invalidate();
}

void CXColorStatic::SetBold(bool bold)
{
  m_bBold = bold;
  // Starts from the control's font, so a face or size from an earlier SetTextFont is lost. To have
  // both, call SetBold first; SetTextFont then applies the flag.
  platform::Font font = GetFont();
  font.weight = bold ? platform::Font::kBold : platform::Font::kNormal;
  m_font = font;
  Invalidate();
}

void CXColorStatic::SetTextColor(COLORREF color)
{
  m_crText = color;
  RedrawNow();
}

void CXColorStatic::SetBackgroundColor(COLORREF color)
{
  m_crBackground = color;
  RedrawNow();
}

void CXColorStatic::RedrawNow()
{
  Invalidate();
  if (isVisible())
    UpdateWindow();
}

bool CXColorStatic::OnEraseBkgnd(platform::DrawContext& dc)
{
  dc.FillSolidRect(GetClientRect(), m_crBackground);
  return true;
}

void CXColorStatic::OnPaint(platform::DrawContext& dc)
{
  dc.SaveDC();
  dc.SetTextColor(m_crText);
  dc.SetBkColor(m_crBackground);
  dc.SetBkMode(platform::BkMode::kOpaque);
  dc.SetFont(m_font);
  platform::Rect rect = GetClientRect();
  // Only the left and top edges move, so a margin of 10 shifts centred text by 5 and right-aligned
  // text not at all.
  rect.left += m_nXMargin;
  rect.top += m_nYMargin;
  unsigned flags = platform::kTextLeft;
  // Centring wins when both alignment bits are set; left, being 0, is what remains when neither
  // is.
  if (m_nStyle & kStyleCenter)
    flags = platform::kTextCenter;
  else if (m_nStyle & kStyleRight)
    flags = platform::kTextRight;
  if (m_nStyle & kStyleCenterImage)
    flags |= platform::kTextVCenter | platform::kTextSingleLine;
  else
    flags |= platform::kTextWordBreak;
  dc.DrawText(m_strText, rect, flags);
  dc.RestoreDC();
}
