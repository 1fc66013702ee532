/*
 * Adds a context menu to the toolkit ruler and passes its commands to the parent window, which can
 * tell the rulers apart by the control id sent along. The menu is built at creation and again
 * before a right click shows it, so a changed display language reaches its texts. Two free
 * functions hand a window's rulers to their manager and switch their curves.
 */
#include "program/curveview/ruler_ctrl_ex.h"

#include "program/curves/ruler_manager_ex.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_painter.h"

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
    // An item with id 0 stands for a separator, so a command cannot use that id.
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
  // The forwarded commands form one closed id range; a new ruler command outside it would go to
  // the toolkit ruler instead.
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
  PaintXRulerTitle(dc, *this, GetLabelFont(), GetTextColour(), m_strTitle,
                   platform::Window::GetClientRect());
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
    // Sender kRulerIdX passes for all four rulers, while sender kRulerIdY1 + 2 passes only at i =
    // 2.
    if (sender != kRulerIdX && sender != id)
      continue;
    // Also false while a parent window is hidden; the manager's state for such a ruler is then
    // left as it is.
    if (!yRulers[i].isVisible())
      continue;
    manager.ShowRulerById(show ? 1 : 0, static_cast<int>(id));
    yRulers[i].show();
  }
}
