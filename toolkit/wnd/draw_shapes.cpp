/*
 * Paints a check mark and right-aligned text shortened to fit, both through a borrowed drawing
 * context, and does nothing when that context is null.
 */
#include "toolkit/wnd/draw_shapes.h"

namespace NS_ZEQ::NS_ZEQ_GRAPH {

namespace {

constexpr wchar_t kEllipsis[] = L"...";
constexpr int kCheckPenWidth = 2;

}  // namespace

void CDrawShapes::DrawCheckMark(COLORREF color, int x, int y)
{
  if (!m_pDC)
    return;
  const platform::Pen old = m_pDC->SetPen(platform::Pen::Solid(color, kCheckPenWidth));
  m_pDC->MoveTo({x, y + 4});
  m_pDC->LineTo({x + 4, y + 8});
  // With x = 10 and y = 20 the strokes run from (10, 24) to (14, 28) and from (14, 27) to (19,
  // 22).
  m_pDC->MoveTo({x + 4, y + 7});
  m_pDC->LineTo({x + 9, y + 2});
  m_pDC->SetPen(old);
}

void CDrawShapes::DrawTextEllipsis(const std::wstring& text, const platform::Rect* rect)
{
  if (!m_pDC || !rect)
    return;
  const int width = rect->Width();
  if (m_pDC->GetTextExtent(text).cx <= width) {
    m_pDC->DrawText(text, *rect, platform::kTextRight);
    return;
  }
  const int ellipsis = m_pDC->GetTextExtent(kEllipsis).cx;
  if (ellipsis >= width) {
    m_pDC->DrawText(kEllipsis, *rect, platform::kTextRight);
    return;
  }
  const int room = width - ellipsis;
  int sum = 0;
  size_t fits = 0;
  while (fits < text.size()) {
    // Adds up single-character widths: a width of 50 and an ellipsis of 12 leave 38, so characters
    // of 10 stop at the sum 40 and three are kept.
    sum += m_pDC->GetTextExtent(std::wstring_view(text).substr(fits, 1)).cx;
    if (sum > room)
      break;
    ++fits;
  }
  m_pDC->DrawText(text.substr(0, fits) + kEllipsis, *rect, platform::kTextRight);
}

}  // namespace NS_ZEQ::NS_ZEQ_GRAPH
