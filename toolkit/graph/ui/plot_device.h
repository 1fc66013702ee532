// The curves' drawing operations over the platform's drawing context.
#pragma once

#include "platform/qt/draw_context.h"
#include "toolkit/graph/curve_base.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// Borrows a drawing context for one drawing pass; made on the stack around it.
class CDrawContextDevice : public IPlotDevice {
public:
  explicit CDrawContextDevice(platform::DrawContext& dc) : m_dc(dc) {}

  void SelectSolidPen(COLORREF colour, int width) override;
  void SelectSolidBrush(COLORREF colour) override;
  void Polyline(const stScreenPoint* points, size_t count) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void RestorePenAndBrush() override;

private:
  platform::DrawContext& m_dc;
  platform::Pen m_oldPen;
  platform::Brush m_oldBrush;
  bool m_penSaved = false;
  bool m_brushSaved = false;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
