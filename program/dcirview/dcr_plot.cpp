/*
 * Draws the dialog's DCIR rows as a resistance curve and, once enabled, a power curve over a
 * shared time axis. The data sources turn the rows into points on request, so a changed row vector
 * reaches the screen through Reload: it refetches the points, fits the rulers and then builds the
 * screen points. Size changes end in Reload too and refit the view. A wheel turn instead changes
 * the ruler ranges and rebuilds the screen points, which keeps the zoom.
 */
#include "program/dcirview/dcr_plot.h"

#include "program/dcir/dcir_texts.h"

namespace dcirview {

namespace {

using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerLeft;
using NS_ZEQ::NS_ZEQ_GRAPH::kRulerRight;

constexpr unsigned kXRulerId = 1135;
constexpr unsigned kYRulerId = 1314;
constexpr unsigned kPanelId = 1316;
constexpr unsigned kPowerRulerId = 1139;

void ZoomRuler(CRulerCtrl& ruler, int pixel, int delta)
{
  // PixelToValue takes a point, so the pixel goes into the coordinate that runs along the ruler
  // and the other one is 0.
  const NS_ZEQ::NS_ZEQ_GRAPH::stScreenPoint at{ruler.IsVertical() ? 0 : pixel,
                                               ruler.IsVertical() ? pixel : 0};
  const auto [lo, hi] = dcir::WheelZoom(ruler.GetMin(), ruler.GetMax(), ruler.PixelToValue(at), delta);
  double max = hi;
  double min = lo;
  // Both ends travel as pointers to locals, maximum in wParam and minimum in lParam, so the
  // message has to be handled before SendMessage returns.
  ruler.SendMessage(CRulerCtrl::kMsgSetRange, reinterpret_cast<platform::WParam>(&max),
                    reinterpret_cast<platform::LParam>(&min));
}

// Hands a label format to a ruler (message 0x403: the format in wParam).
void GiveFormat(CRulerCtrl& ruler, NS_ZEQ::NS_ZEQ_GRAPH::CClassFormatObject& format)
{
  ruler.SendMessage(CRulerCtrl::kMsgSetFormat, reinterpret_cast<platform::WParam>(&format));
}

}  // namespace

int CDcrDataSource::GetPoints(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint>& out, double from,
                              double to, int mode)
{
  out.clear();
  // Null rows leave the list empty, and the base class still gets the request.
  if (m_rows)
    for (const auto& [x, y] : dcir::DcirPoints(*m_rows))
      out.push_back({x, static_cast<float>(y)});
  return CCurveDataSource::GetPoints(out, from, to, mode);
}

int CDcrPowerSource::GetPoints(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint>& out, double from,
                               double to, int mode)
{
  out.clear();
  if (m_rows)
    for (const auto& [x, y] : dcir::PowerPoints(*m_rows))
      out.push_back({x, static_cast<float>(y)});
  return CCurveDataSource::GetPoints(out, from, to, mode);
}

void CDcrCurve::Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc)
{
  CCurveBase::Draw(dc);
  // The circle is drawn after the base curve so that it lies on top; a negative index means that
  // no point is highlighted.
  if (m_highlight < 0 || (GetStyle() & kStyleDots) == 0)
    return;
  const auto points = GetScreenPoints();
  // The index can outlast the points it was chosen for, so it is checked against the present
  // count.
  if (static_cast<size_t>(m_highlight) >= points.size())
    return;
  const auto p = points[static_cast<size_t>(m_highlight)];
  dc.SelectSolidPen(kHighlightColour, 1);
  dc.SelectSolidBrush(kHighlightColour);
  // The ellipse is given by its bounding box: a point at (50, 30) with radius 4 gives 46, 26 to
  // 54, 34.
  dc.Ellipse(p.x - kHighlightRadius, p.y - kHighlightRadius, p.x + kHighlightRadius,
             p.y + kHighlightRadius);
  dc.RestorePenAndBrush();
}

CDcrPlotArea::CDcrPlotArea(QWidget* parent, const std::vector<dcir::DcirRow>* rows,
                           const int32_t* timeType)
    : platform::Window(parent), m_rows(rows)
{
  setMinimumSize(320, 200);
  const platform::Rect panel = PanelRect();
  m_y.Create(this, {0, panel.top, kRulerWidth, panel.bottom}, kRulerLeft, kYRulerId);
  m_x.Create(this, {panel.left, panel.bottom, panel.right, panel.bottom + kRulerHeight},
             kRulerBottom, kXRulerId);
  platform::Font font = GetFont();
  for (CRulerCtrl* r : {&m_x, &m_y}) {
    r->SetValueLimit(kValueLimit);
    r->SetMinSpan(kMinSpan);
    r->SetRange(0.0, kInitialMax);
    platform::Font f = font;
    r->SendMessage(CRulerCtrl::kMsgSetFont, reinterpret_cast<platform::WParam>(&f));
  }
  m_timeFormat.SetTimeTypeSource(timeType);
  GiveFormat(m_x, m_timeFormat);
  GiveFormat(m_y, m_valueFormat);
  m_rulers.SetXRuler(&m_x);
  m_rulers.AddRuler(&m_y);
  // A resistance span of at most 1 mΩ is shown widened by 20 spans above and below.
  m_rulers.Setting(0).narrowSpan = kNarrowSpan;
  m_rulers.Setting(0).widening = kWidening;
  m_rulers.SetCurveManager(&m_curves);
  m_panel.CreatePanel(this, &m_rulers, &m_curves, panel);
  m_panel.SetDlgCtrlID(kPanelId);
  for (CRulerCtrl* r : {&m_x, &m_y})
    r->SetNotifyWindow(&m_panel);
  m_curve = new CDcrCurve;
  // After a negative result the curve still belongs to this constructor, which frees it; the null
  // pointer makes the other methods skip it.
  if (m_curves.Add(m_curve, std::make_unique<CDcrDataSource>(rows), &m_x, &m_y) < 0) {
    delete m_curve;
    m_curve = nullptr;
  }
}

void CDcrPlotArea::EnablePower(COLORREF colour)
{
  // A second call changes nothing, not even the colour.
  if (m_power)
    return;
  // m_power is still null here, so the room for the right ruler is asked for explicitly.
  const platform::Rect panel = PanelRect(true);
  m_p.Create(this, {panel.right, panel.top, panel.right + kRulerWidth, panel.bottom}, kRulerRight,
             kPowerRulerId);
  m_p.SetValueLimit(kValueLimit);
  m_p.SetMinSpan(kMinSpan);
  m_p.SetRange(0.0, kInitialMax);
  platform::Font f = GetFont();
  m_p.SendMessage(CRulerCtrl::kMsgSetFont, reinterpret_cast<platform::WParam>(&f));
  GiveFormat(m_p, m_powerFormat);
  const int index = m_rulers.AddRuler(&m_p);
  m_rulers.Setting(index).narrowSpan = kNarrowSpan;
  m_rulers.Setting(index).widening = kWidening;
  m_p.SetNotifyWindow(&m_panel);
  m_power = new CDcrCurve;
  m_power->SetColour(colour);
  if (m_curves.Add(m_power, std::make_unique<CDcrPowerSource>(m_rows), &m_x, &m_p) < 0) {
    delete m_power;
    m_power = nullptr;
  }
  // With m_power set, the layout narrows the panel by the right ruler's width and reloads the
  // points.
  OnSize(width(), height());
}

void CDcrPlotArea::ShowCurves(bool resistance, bool power)
{
  if (m_curve)
    m_curve->SetVisible(resistance);
  if (m_power)
    m_power->SetVisible(power);
  m_panel.Invalidate();
}

CDcrPlotArea::~CDcrPlotArea()
{
  // m_curves is declared before the rulers and the panel and is destroyed after them, so the
  // curves are removed here while those members still exist.
  m_curves.RemoveAll();
}

platform::Rect CDcrPlotArea::PanelRect(bool power) const
{
  // An area of 800 by 400 with the power ruler gives left 64, top 0, right 736, bottom 364. The
  // lower bounds keep the panel at least one pixel wide and high in a tiny window.
  const int right = power ? kRulerWidth : 0;
  const int w = std::max(width() - right, kRulerWidth + 1);
  const int h = std::max(height(), kRulerHeight + 1);
  return {kRulerWidth, 0, w, h - kRulerHeight};
}

void CDcrPlotArea::OnSize(int, int)
{
  const platform::Rect panel = PanelRect();
  m_y.MoveWindow({0, panel.top, kRulerWidth, panel.bottom});
  m_x.MoveWindow({panel.left, panel.bottom, panel.right, panel.bottom + kRulerHeight});
  m_panel.MoveWindow(panel);
  if (m_power)
    m_p.MoveWindow({panel.right, panel.top, panel.right + kRulerWidth, panel.bottom});
  Reload();
}

void CDcrPlotArea::SetResistanceFactor(double factor)
{
  m_valueFormat.m_dScale = factor;
  GiveFormat(m_y, m_valueFormat);
}

void CDcrPlotArea::Reload()
{
  // Rows deleted, or a new computation that found none, leave no curve behind.
  for (CDcrCurve* c : {m_curve, m_power})
    if (c) {
      c->ClearPoints();
      c->UpdateCurveData(0, 0, 0);
    }
  // The ranges are fitted after the points are refetched and before the screen points are built,
  // because pixel positions depend on the ranges.
  m_rulers.AutoRange();
  for (CDcrCurve* c : {m_curve, m_power})
    if (c)
      c->Build3ScreenPoints();
  m_panel.Invalidate();
}

bool CDcrPlotArea::OnMouseWheel(unsigned, int delta, platform::Point p)
{
  const platform::Rect panel = PanelRect();
  if (delta == 0 || !panel.Contains(p))
    return true;
  // Rulers count pixels from their own origin, so the panel's offset is taken off: x 100 in the
  // area is pixel 36 on the X ruler.
  ZoomRuler(m_y, p.y - panel.top, delta);
  ZoomRuler(m_x, p.x - panel.left, delta);
  if (m_power)
    ZoomRuler(m_p, p.y - panel.top, delta);
  for (CDcrCurve* c : {m_curve, m_power})
    if (c)
      c->RebuildScreenPoints();
  m_panel.Invalidate();
  return true;
}

}  // namespace dcirview
