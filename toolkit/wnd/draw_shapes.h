// Small drawings shared by the check lists, the curve-set list and the record grid: a check mark
// and right-aligned text cut with "...". Made on the stack around a drawing pass; it borrows the
// drawing context, which must outlive it.
#pragma once

#include <string>

#include "platform/qt/draw_context.h"

namespace NS_ZEQ::NS_ZEQ_GRAPH {

class CDrawShapes {
public:
  explicit CDrawShapes(platform::DrawContext* dc) : m_pDC(dc) {}
  virtual ~CDrawShapes() = default;

  // A check mark in the colour with a solid pen of width 2: from (x, y + 4) to (x + 4, y + 8)
  // and from (x + 4, y + 7) to (x + 9, y + 2). The context's pen is kept.
  void DrawCheckMark(COLORREF color, int x, int y);
  // The text right-aligned in the rectangle, with the context's font; when it does not fit, the
  // longest prefix that fits before "..." followed by "...", or "..." alone when even a single
  // character does not fit beside it (or "..." itself is not narrower than the rectangle).
  void DrawTextEllipsis(const std::wstring& text, const platform::Rect* rect);

private:
  platform::DrawContext* m_pDC;
};

}  // namespace NS_ZEQ::NS_ZEQ_GRAPH
