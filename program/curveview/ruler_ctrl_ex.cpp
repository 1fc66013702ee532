#include "program/curveview/ruler_ctrl_ex.h"

#include "program/curves/ruler_manager_ex.h"
#include "program/curveview/curve_messages.h"

namespace {

// The "X" sits this far left of the ruler's middle, in a box this wide.
constexpr int kXLetterOffset = 60;
constexpr int kXLetterWidth = 30;
constexpr int kXLetterMargin = 2;
// Space between the tick labels and the title.
constexpr int kTitleGap = 2;

}  // namespace

CRulerCtrlEx::CRulerCtrlEx(QWidget* parent) : CRulerCtrl(parent) {}

CRulerCtrlEx::~CRulerCtrlEx() = default;

bool CRulerCtrlEx::Create(QWidget* parent, const platform::Rect& rect, int position, unsigned id)
{
  if (!CRulerCtrl::Create(parent, rect, position, id))
    return false;
  FillMenu();
  return true;
}

void FillCurveMenu(platform::PopupMenu& menu, std::span<const CurveMenuItem> items)
{
  menu.RemoveAll();
  const int language = CurveDisplayLanguage();
  for (const CurveMenuItem& item : items) {
    if (item.id == 0)
      menu.AppendSeparator();
    else
      menu.AppendItem(item.id, CurveMenuText(item, language));
  }
}

void CRulerCtrlEx::FillMenu()
{
  FillCurveMenu(m_menu, RulerMenu());
}

void CRulerCtrlEx::OnRButtonDown(unsigned flags, platform::Point p)
{
  FillMenu();
  m_menu.Track(this, ClientToScreen(p), platform::PopupMenu::kAlignLeft);
  CRulerCtrl::OnRButtonDown(flags, p);
}

bool CRulerCtrlEx::OnCommand(unsigned id)
{
  if (id >= kCmdRulerScale && id <= kCmdRulerHideCurves) {
    if (platform::Window* parent = GetParentWindow())
      parent->SendMessage(WM_CURVE_COMMAND, id, static_cast<platform::LParam>(GetDlgCtrlID()));
    return true;
  }
  return CRulerCtrl::OnCommand(id);
}

void CRulerCtrlExX::DrawBackground(platform::DrawContext& dc)
{
  CRulerCtrlEx::DrawBackground(dc);
  const platform::Font old = dc.SetFont(GetLabelFont());
  dc.SetTextColor(GetTextColour());
  dc.SetBkMode(platform::BkMode::kTransparent);
  const platform::Rect client = platform::Window::GetClientRect();
  // The title band starts below the tick labels.
  const int labelsBottom = GetAxisStart().y + kMajorTickLength + dc.GetTextMetrics().height;
  const int top = labelsBottom + kTitleGap;
  dc.DrawText(m_strTitle, platform::Rect{client.left, top, client.right, client.bottom},
              platform::kTextCenter | platform::kTextSingleLine);
  int x = (client.left + client.right) / 2 - kXLetterOffset;
  if (x < 0)
    x = client.left + kXLetterMargin;
  dc.DrawText(L"X", platform::Rect{x, top, x + kXLetterWidth, client.bottom},
              platform::kTextLeft | platform::kTextSingleLine);
  dc.SetFont(old);
}

void CRulerCtrlExY::DrawBackground(platform::DrawContext& dc)
{
  CRulerCtrlEx::DrawBackground(dc);
}

void AttachRulers(CRulerManagerEx& manager, NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager& curves,
                  CRulerCtrlExX& xRuler, CRulerCtrlExY* yRulers)
{
  manager.SetCurveManager(&curves);
  manager.SetXRuler(&xRuler);
  for (int i = 0; i < 4; ++i)
    manager.AddRuler(&yRulers[i]);
}

void ShowCurvesOfRulers(CRulerManagerEx& manager, CRulerCtrlExY* yRulers, unsigned sender,
                        bool show)
{
  for (int i = 0; i < 4; ++i) {
    const unsigned id = kRulerIdY1 + static_cast<unsigned>(i);
    if (sender != kRulerIdX && sender != id)
      continue;
    if (!yRulers[i].isVisible())
      continue;
    manager.ShowRulerById(show ? 1 : 0, static_cast<int>(id));
    yRulers[i].show();
  }
}
