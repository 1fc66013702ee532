/*
 * Turns mouse input on the comparison's plot into curve selection and reports a clicked curve to
 * the table. A press is tested against the curves first; a hit updates the selection and sends the
 * message, and the base panel gets the press in either case. Without a curve manager no curve is
 * hit, and without a table window the selection still works but nothing is reported.
 */
#include "program/comparisonview/contrast_panel.h"

#include "platform/qt/menu.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/contrast_step_data_source.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_data_source.h"
#include "program/curveview/ruler_ctrl_ex.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;

CContrastPanel::CContrastPanel(QWidget* parent) : CGraphPanel(parent)
{
  m_ToolState.ResetAll();
}

void CContrastPanel::OnLButtonDblClk(unsigned, platform::Point p)
{
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves = Curves();
  // A double click on a curve leaves the selection alone.
  if (curves == nullptr || curves->CurveAtPoint(p.x, p.y) != nullptr)
    return;
  curves->ClearSelection(true);
  Invalidate();
}

void CContrastPanel::OnRButtonDown(unsigned, platform::Point p)
{
  platform::PopupMenu menu;
  FillCurveMenu(menu, ContrastPanelMenu());
  menu.Track(this, ClientToScreen(p), platform::PopupMenu::kAlignLeft);
}

platform::LResult CContrastPanel::OnLocateX(platform::WParam, platform::LParam)
{
  return 0;
}

void CContrastPanel::OnLButtonDown(unsigned flags, platform::Point p)
{
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves = Curves();
  CCurveBase* hit = curves != nullptr ? curves->CurveAtPoint(p.x, p.y) : nullptr;
  if (hit != nullptr) {
    // Clearing must come before SetSelected below, or it would undo the new selection.
    if ((flags & platform::kMkControl) == 0)
      curves->ClearSelection(false);
    hit->SetHighlighted(false);
    hit->SetSelected(1);
    Invalidate();
    TellTable(*hit);
  }
  CGraphPanel::OnLButtonDown(flags, p);
}

void CContrastPanel::TellTable(const CCurveBase& curve)
{
  if (m_table == nullptr)
    return;
  // The cast also gives null for a curve without a source, so one check covers both cases.
  const auto* source = dynamic_cast<const CDataSource*>(curve.GetSource());
  if (source == nullptr)
    return;
  platform::LParam index = 0;
  // The source's type decides the index: the cycle at index 4 sends 4, a plain CGraphDataSource
  // keeps 0, and any other type sends nothing.
  if (const auto* cycle = dynamic_cast<const CContrastCycleDataSource*>(source))
    index = cycle->GetCycle();
  else if (const auto* step = dynamic_cast<const CContrastStepDataSource*>(source))
    index = step->GetStep();
  else if (dynamic_cast<const CGraphDataSource*>(source) == nullptr)
    return;
  m_table->SendMessage(contrastview::WM_CONTRAST_CURVE_CLICKED,
                       reinterpret_cast<platform::WParam>(source->GetStatistics()), index);
}
