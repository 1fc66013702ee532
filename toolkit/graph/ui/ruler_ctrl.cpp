/*
 * Joins a child window to the axis logic it inherits: mouse events and registered messages are
 * handed to CRulerAxis, while the overrides Repaint, ApplyCursor and SendNotify turn its requests
 * into window calls. The constructor registers the messages, and Create makes the window and then
 * gives the axis its size. Each picture runs through DrawBackground, which rebuilds the tick lists
 * before announcing them.
 */
#include "toolkit/graph/ui/ruler_ctrl.h"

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
  // Set before Resize, so that IsLiveWindow already answers true while the axis takes its first
  // size.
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
    // A cursor change is dropped while the button is down; the bound keeps w inside m_cursors,
    // which has entries 0 to 2.
    if (!IsButtonDown() && w < kZoneCount)
      m_cursors[w] = static_cast<platform::CursorShape>(l);
    return platform::LResult{0};
  });
  OnMessage(kMsgSetFont, [this](platform::WParam w, platform::LParam) {
    if (w == 0)
      return platform::LResult{0};
    auto* font = reinterpret_cast<platform::Font*>(w);
    // The swap leaves the former font in the sender's object, so sending the same object a second
    // time restores it.
    std::swap(m_font, *font);
    Invalidate();
    return platform::LResult{1};
  });
  OnMessage(kMsgSetRange, [this](platform::WParam w, platform::LParam l) {
    // Both ends must be given; with either address null the range stays as it was.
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
    // Band and guide colours are only stored here and show with the next repaint, whereas
    // background, axis and text invalidate at once.
    case kColourInnerBand: m_colours.innerBand = c; break;
    case kColourOuterBand: m_colours.outerBand = c; break;
    case kColourAxis:
      m_colours.axis = c;
      Invalidate();
      break;
    case kColourGuide: m_colours.guide = c; break;
    case kColourText:
      m_colours.text = c;
      Invalidate();
      break;
    default: break;
  }
  return 0;
}

RulerColours CRulerCtrl::GetColours() const
{
  RulerColours colours = m_colours;
  // The background lives in the window base, not in m_colours, so it is filled in on each call.
  colours.background = GetBackgroundColor();
  return colours;
}

void CRulerCtrl::DrawBackground(platform::DrawContext& dc)
{
  PaintRuler(dc, *this, GetColours(), m_font, platform::Window::GetClientRect());
  // Must follow PaintRuler, which rebuilds the tick lists; earlier, the notice would announce
  // those of the previous picture.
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
  // The button counts as held only when its flag is the sole one set.
  CRulerAxis::OnMouseMove(p, flags == platform::kMkLButton);
  TrackMouse(kHoverMs);
}

void CRulerCtrl::OnMouseHover(unsigned flags, platform::Point p)
{
  OnHover(p, flags == platform::kMkLButton);
}

void CRulerCtrl::OnMouseLeave()
{
  // The qualifier is needed: a plain call would find this override again and recurse without end.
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
  // Chosen anew for each notice, so SetNotifyWindow takes effect at once; with neither window the
  // notice is dropped.
  platform::Window* target = m_notifyWindow != nullptr ? m_notifyWindow : GetParentWindow();
  if (target != nullptr)
    target->SendMessage(kMsgRulerNotify, reinterpret_cast<platform::WParam>(&record),
                        reinterpret_cast<platform::LParam>(lParam));
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
