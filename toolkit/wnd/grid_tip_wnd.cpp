/*
 * Measures, places and paints a pop-up text box. Create has to come first, since ShowTip and
 * HideTip do nothing before it. A new text takes effect on size and position at the next ShowTip,
 * which measures again, and the same font serves measuring and painting so that the box fits.
 */
#include "toolkit/wnd/grid_tip_wnd.h"

namespace {

// Pixels between the pointer and the tip.
constexpr int kBelowPointer = 20;
constexpr int kRightOfPointer = 15;
constexpr int kScreenEdge = 15;

}  // namespace

bool CGridTipWnd::Create(QWidget* owner)
{
  setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  hide();
  m_font = platform::Font{L"Arial", 14, 100};
  m_created = true;
  return true;
}

platform::Rect CGridTipWnd::MeasureTip()
{
  // The one-pixel bitmap merely supplies a context to measure with.
  platform::Bitmap scratch(1, 1);
  platform::DrawContext dc(scratch);
  dc.SetFont(m_font);
  platform::Rect r{0, 0, 0, 0};
  dc.DrawText(m_strTip, r, platform::kTextCalcRect);
  return r.Inflated(kMargin, kMargin);
}

void CGridTipWnd::ShowTip(int x, int y)
{
  if (!m_created)
    return;
  m_rcText = MeasureTip();
  const int w = m_rcText.Width();
  const int h = m_rcText.Height();
  const platform::Size screen = platform::GetScreenSize();
  // On a screen 1080 high, a 40-pixel tip at y = 1000 passes 40 < 65 and opens at 1020; at y =
  // 1030 it fails 40 < 35 and opens at 990.
  const int top = h < screen.cy - y - kScreenEdge ? y + kBelowPointer : y - h;
  const int left = w < screen.cx - x - kScreenEdge ? x + kRightOfPointer : x - w - kRightOfPointer;
  MoveWindow({left, top, left + w, top + h});
  raise();
  show();
  update();
}

void CGridTipWnd::HideTip()
{
  if (m_created)
    hide();
}

bool CGridTipWnd::OnEraseBkgnd(platform::DrawContext&)
{
  return true;
}

void CGridTipWnd::OnPaint(platform::DrawContext& dc)
{
  const platform::Rect tip = MeasureTip();
  // The measured rectangle starts at (-5, -5), so only its size is used.
  const platform::Rect box{0, 0, tip.Width(), tip.Height()};
  dc.FillSolidRect(box, kFillColor);
  dc.FrameRect(box, platform::kColorWindowText);
  dc.SetFont(m_font);
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.DrawText(m_strTip, GetClientRect().Deflated(kMargin, kMargin), platform::kTextLeft);
}
