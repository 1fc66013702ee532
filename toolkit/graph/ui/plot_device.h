// The curves' drawing operations over the platform's drawing context.
#pragma once

#include <vector>

#include "platform/qt/draw_context.h"
#include "toolkit/graph/curve_base.h"
#include "toolkit/graph/curve_spans.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// Borrows a drawing context for one drawing pass; made on the stack around it.
// A line with a solid pen is drawn in pieces (curve_spans.h): its dense stretches as filled column
// spans, the rest as lines; other pens draw the whole line as a line.
class CDrawContextDevice : public IPlotDevice {
public:
  explicit CDrawContextDevice(platform::DrawContext& dc) : m_dc(dc) {}

  void SelectSolidPen(COLORREF colour, int width) override;
  void SelectSolidBrush(COLORREF colour) override;
  void Polyline(const stScreenPoint* points, size_t count) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void RestorePenAndBrush() override;

private:
  void FillDensePiece(const stScreenPoint* points, const stLinePiece& piece, bool endsLine);

  platform::DrawContext& m_dc;
  platform::Pen m_oldPen;
  platform::Brush m_oldBrush;
  bool m_penSaved = false;
  bool m_brushSaved = false;
  std::vector<stColumnSpan> m_spans;  // reused by the dense pieces of one pass
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
