/*
 * Paints the plot into a kept bitmap, copies it to the window and reacts to the rulers' messages.
 * OnRulerNotify moves the guide line, rebuilds curve points or notes the ruler under the mouse,
 * and invalidates what must be painted again. The paint that follows runs through OnPaint and
 * Draw, which renews the whole picture. DrawCurveNow is the shorter path: it adds one curve to the
 * kept picture and has OnPaint copy that unchanged.
 */
#include "toolkit/graph/ui/curve_panel.h"

#include "toolkit/graph/ui/plot_device.h"
#include "toolkit/graph/ui/plot_painter.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

constexpr COLORREF kGuideColour = 0;

}  // namespace

CCurvePanel::CCurvePanel(QWidget* parent) : platform::Window(parent)
{
  // The message carries the record's address, so the record must stay alive until the handler has
  // run.
  OnMessage(CRulerCtrl::kMsgRulerNotify, [this](platform::WParam w, platform::LParam) {
    return w == 0 ? 0 : OnRulerNotify(*reinterpret_cast<const CRulerAxis::stNotify*>(w));
  });
}

CCurvePanel::~CCurvePanel()
{
  // Another panel may have registered with the manager since; its registration must stay.
  if (m_curves != nullptr && m_curves->GetPanel() == this)
    m_curves->SetPanel(nullptr);
}

bool CCurvePanel::CreatePanel(QWidget* parent, CRulerManager* rulers, CCurveManager* curves,
                              const platform::Rect& rect)
{
  m_rulers = rulers;
  m_curves = curves;
  m_plot = {0, 0, rect.Width(), rect.Height()};
  CreateChild(parent, rect, 0);
  // Set before SetPanel, so that HasWindow() is already true when the manager gets the panel.
  m_created = true;
  if (curves != nullptr)
    curves->SetPanel(this);
  return true;
}

bool CCurvePanel::OnEraseBkgnd(platform::DrawContext&)
{
  // Reports the erasing as done: Draw covers the whole plot, and a separate erase would flicker.
  return true;
}

void CCurvePanel::OnPaint(platform::DrawContext& dc)
{
  if (m_copyOnly && !m_picture.IsNull()) {
    dc.DrawBitmap({0, 0}, m_picture);
    return;
  }
  Draw(dc);
}

void CCurvePanel::Draw(platform::DrawContext& dc)
{
  if (m_plot.IsEmpty())
    return;
  if (m_picture.GetSize() != m_plot.GetSize())
    m_picture = platform::Bitmap(m_plot.Width(), m_plot.Height());
  {
    // The inner scope ends the memory context before the bitmap is used as the source of the copy.
    platform::DrawContext memory(m_picture);
    PaintPlot(memory, m_plot, GetColours(), m_rulers, m_curves);
    if (m_guide) {
      memory.SetPen(platform::Pen::Dotted(kGuideColour));
      memory.SetBkMode(platform::BkMode::kTransparent);
      memory.MoveTo(m_guideFrom);
      memory.LineTo(m_guideTo);
    }
  }
  dc.DrawBitmap({m_plot.left, m_plot.top}, m_picture);
}

void CCurvePanel::DrawCurveNow(CCurveBase& curve)
{
  if (!m_created)
    return;
  if (m_picture.IsNull()) {
    UpdateWindow();
    return;
  }
  {
    platform::DrawContext memory(m_picture);
    CDrawContextDevice device(memory);
    curve.Draw(device);
  }
  m_copyOnly = true;
  UpdateWindow();
  m_copyOnly = false;
}

COLORREF CCurvePanel::GetPixelColour(int x, int y) const
{
  // A point without a picture pixel counts as background, so a search for a curve finds none
  // there.
  const COLORREF c = m_picture.GetPixel(x, y);
  return c == platform::kInvalidColor ? m_background : c;
}

void CCurvePanel::OnSize(int cx, int cy)
{
  m_plot.right = cx;
  m_plot.bottom = cy;
  if (m_curves != nullptr) {
    for (CCurveBase* c : m_curves->GetCurves())
      c->RebuildScreenPoints();
  }
  PostMessage(kMsgRebuildWindows);
}

void CCurvePanel::SetGuideStrip(const CRulerAxis::stNotify& record)
{
  // The bottom ruler gives a vertical line, other rulers a horizontal one. At x = 300 the strip
  // runs from 299 to 301. Height() and Width() serve as the far edges because the plot starts at
  // 0, 0.
  if (record.ruler != nullptr && record.ruler->GetPosition() == kRulerBottom) {
    m_guideFrom = {record.x, m_plot.top};
    m_guideTo = {record.x, m_plot.Height()};
    m_guideStrip = {record.x - 1, m_plot.top, record.x + 1, m_plot.Height()};
  } else {
    m_guideFrom = {m_plot.left, record.y};
    m_guideTo = {m_plot.Width(), record.y};
    m_guideStrip = {m_plot.left, record.y - 1, m_plot.Width(), record.y + 1};
  }
}

platform::LResult CCurvePanel::OnRulerNotify(const CRulerAxis::stNotify& record)
{
  switch (record.code) {
    case CRulerAxis::kNotifyZoomStart:
      m_guide = true;
      // The strip still holds the old position here. Without this call the old line would stay on
      // the screen when the guide moves.
      InvalidateRect(m_guideStrip);
      SetGuideStrip(record);
      InvalidateRect(m_guideStrip);
      break;
    case CRulerAxis::kNotifyGuideEnd:
      m_guide = false;
      InvalidateRect(m_guideStrip);
      break;
    case CRulerAxis::kNotifyMinorTicks:
    case CRulerAxis::kNotifyMajorTicks: Invalidate(); break;
    case CRulerAxis::kNotifyRangeChanged:
      // A new X range moves the points of every curve, a new Y range just those on that ruler.
      if (record.ruler != nullptr && record.ruler->GetPosition() == kRulerBottom) {
        if (m_curves != nullptr) {
          for (CCurveBase* c : m_curves->GetCurves())
            c->RebuildScreenPoints();
        }
      } else if (m_curves != nullptr) {
        m_curves->RebuildForRuler(record.id);
      }
      Invalidate();
      break;
    case CRulerAxis::kNotifyLeftToPanel:
      if (record.ruler != nullptr)
        m_leftPosition = record.ruler->GetPosition();
      break;
    case CRulerAxis::kNotifyHover: m_rulerUnderMouse = record.id; break;
    case CRulerAxis::kNotifyLeave: m_rulerUnderMouse = 0; break;
    case CRulerAxis::kNotifyButtonUp:
      if (m_curves != nullptr) {
        for (CCurveBase* c : m_curves->GetCurves())
          c->Build3ScreenPoints();
      }
      break;
    default: break;
  }
  return 0;
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
