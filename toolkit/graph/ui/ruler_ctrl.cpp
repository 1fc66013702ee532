#include "toolkit/graph/ui/ruler_ctrl.h"

#include <string>
#include <vector>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

constexpr int kHoverMs = 1;
constexpr int kZoneCount = 3;

}  // namespace

namespace {
constexpr COLORREF kRulerBackground = 0x00E6E6E6;
}  // namespace

CRulerCtrl::CRulerCtrl(QWidget* parent) : NS_ZEQ_WND::CZeqWnd(parent)
{
  SetBackgroundColor(kRulerBackground);
  RegisterMessages();
}

CRulerCtrl::~CRulerCtrl() = default;

bool CRulerCtrl::Create(QWidget* parent, const platform::Rect& rect, int position, unsigned id)
{
  SetIdentity(position, static_cast<int>(id));
  setWindowTitle(QStringLiteral("CRulerCtrl"));
  CreateChild(parent, rect, id);
  m_font = GetFont();
  m_created = true;
  Resize(platform::Window::GetClientRect());
  return true;
}

void CRulerCtrl::RegisterMessages()
{
  OnMessage(kMsgSetColour,
            [this](platform::WParam w, platform::LParam l) { return OnSetColour(w, l); });
  OnMessage(kMsgSetFormat, [this](platform::WParam w, platform::LParam) {
    if (w != 0) {
      SetFormatter(reinterpret_cast<CClassFormatObject*>(w));
      Invalidate();
    }
    return platform::LResult{0};
  });
  OnMessage(kMsgSetCursor, [this](platform::WParam w, platform::LParam l) {
    if (!IsButtonDown() && w < kZoneCount)
      m_cursors[w] = static_cast<platform::CursorShape>(l);
    return platform::LResult{0};
  });
  OnMessage(kMsgSetFont, [this](platform::WParam w, platform::LParam) {
    if (w == 0)
      return platform::LResult{0};
    auto* font = reinterpret_cast<platform::Font*>(w);
    std::swap(m_font, *font);
    Invalidate();
    return platform::LResult{1};
  });
  OnMessage(kMsgSetRange, [this](platform::WParam w, platform::LParam l) {
    if (w != 0 && l != 0)
      SetRange(*reinterpret_cast<const double*>(w), *reinterpret_cast<const double*>(l));
    return platform::LResult{0};
  });
  auto cancel = [this](platform::WParam, platform::LParam) {
    CancelDrag();
    return platform::LResult{0};
  };
  OnMessage(kMsgCancelDrag, cancel);
  OnMessage(kMsgCancelDrag2, cancel);
  OnMessage(kMsgHoverAt, [this](platform::WParam w, platform::LParam) {
    if (w != 0)
      ContinueDrag(*reinterpret_cast<const platform::Point*>(w));
    return platform::LResult{0};
  });
}

platform::LResult CRulerCtrl::OnSetColour(platform::WParam which, platform::LParam colour)
{
  const auto c = static_cast<COLORREF>(colour);
  switch (which) {
    case kColourBackground:
      SetBackgroundColor(c);
      Invalidate();
      break;
    case kColourInnerBand: m_innerBand = c; break;
    case kColourOuterBand: m_outerBand = c; break;
    case kColourAxis:
      m_axis = c;
      Invalidate();
      break;
    case kColourGuide: m_guide = c; break;
    case kColourText:
      m_text = c;
      Invalidate();
      break;
    default: break;
  }
  return 0;
}

void CRulerCtrl::DrawBackground(platform::DrawContext& dc)
{
  FillBackground(dc);
  if (GetHoverZone() == kZoneInner)
    dc.FillSolidRect(GetInnerBand(), m_innerBand);
  else if (GetHoverZone() == kZoneOuter)
    dc.FillSolidRect(GetOuterBand(), m_outerBand);
  dc.SetPen(platform::Pen::Solid(m_axis));
  dc.MoveTo(GetAxisStart());
  dc.LineTo(GetAxisEnd());
  DrawTicks(dc);
  if (GetHoverZone() == kZoneOuter && IsZoomDragging()) {
    const platform::Rect client = platform::Window::GetClientRect();
    const platform::Point a = GetAnchor();
    dc.SetPen(platform::Pen::Dotted(m_guide));
    dc.SetBkMode(platform::BkMode::kTransparent);
    if (IsVertical()) {
      dc.MoveTo({client.left, a.y});
      dc.LineTo({client.right, a.y});
    } else {
      dc.MoveTo({a.x, client.top});
      dc.LineTo({a.x, client.bottom});
    }
  }
}

void CRulerCtrl::DrawTicks(platform::DrawContext& dc)
{
  RebuildTicks();
  const std::vector<platform::Point> minor = GetMinorTicks();
  const std::vector<platform::Point> major = GetMajorTicks();
  const std::vector<double> values = GetMajorValues();
  dc.SetPen(platform::Pen::Solid(m_axis));
  for (const platform::Point& t : minor) {
    dc.MoveTo(t);
    dc.LineTo(TickEnd(t, kMinorTickLength));
  }
  dc.SetFont(m_font);
  dc.SetTextColor(m_text);
  dc.SetBkMode(platform::BkMode::kTransparent);
  const int h = dc.GetTextMetrics().height;
  for (size_t i = 0; i < major.size(); ++i) {
    dc.MoveTo(major[i]);
    dc.LineTo(TickEnd(major[i], kMajorTickLength));
    const LabelBox box = LabelBoxOf(major[i], h);
    const unsigned align = box.align == kAlignLeft    ? platform::kTextLeft
                           : box.align == kAlignRight ? platform::kTextRight
                                                      : platform::kTextCenter;
    dc.DrawText(LabelOf(values[i]), box.rect,
                align | platform::kTextSingleLine | platform::kTextVCenter | platform::kTextNoClip);
  }
  NotifyTicksDrawn();
}

void CRulerCtrl::OnSize(int cx, int cy)
{
  Resize({0, 0, cx, cy});
}

void CRulerCtrl::OnLButtonDown(unsigned, platform::Point p)
{
  OnButtonDown(p);
}

void CRulerCtrl::OnLButtonUp(unsigned, platform::Point p)
{
  OnButtonUp(p);
}

void CRulerCtrl::OnMouseMove(unsigned flags, platform::Point p)
{
  CRulerAxis::OnMouseMove(p, flags == platform::kMkLButton);
  TrackMouse(kHoverMs);
}

void CRulerCtrl::OnMouseHover(unsigned flags, platform::Point p)
{
  OnHover(p, flags == platform::kMkLButton);
}

void CRulerCtrl::OnMouseLeave()
{
  CRulerAxis::OnMouseLeave();
}

void CRulerCtrl::Repaint(const stGraphRect* area)
{
  if (area == nullptr)
    Invalidate();
  else
    InvalidateRect(*area);
}

void CRulerCtrl::ApplyCursor(int zone)
{
  if (zone >= 0 && zone < kZoneCount)
    SetCursorShape(m_cursors[zone]);
}

void CRulerCtrl::SendNotify(const stNotify& record, const void* lParam)
{
  platform::Window* target = m_notifyWindow != nullptr ? m_notifyWindow : GetParentWindow();
  if (target != nullptr)
    target->SendMessage(kMsgRulerNotify, reinterpret_cast<platform::WParam>(&record),
                        reinterpret_cast<platform::LParam>(lParam));
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
