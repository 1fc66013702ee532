// CContrastPanel: the plot panel of the comparison's curve window. A left click on a curve selects
// it (Ctrl keeps the curves selected before) and tells the comparison's table which file and which
// cycle or step it belongs to (9129: wParam the source's CDataStatistics, lParam the cycle index of
// a cycle source, the step index of a step source, 0 for the whole test); the plot panel's own
// left-button handling (drag and zoom) follows. The panel starts with no mouse tool chosen (a drag
// does nothing until the user picks one), has the comparison's context menu, clears every
// selection on a double click beside the curves (the point markers of the test's panel are not
// used here) and ignores the request to move its X range to a value (10012).
//
// Ownership: the table window is not owned and must outlive the panel (or be set to null).
// User-interface thread only.
#pragma once

#include "program/curveview/graph_panel.h"

class CContrastPanel : public CGraphPanel {
public:
  explicit CContrastPanel(QWidget* parent = nullptr);

  void SetTableWindow(platform::Window* table) { m_table = table; }

protected:
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  platform::LResult OnLocateX(platform::WParam w, platform::LParam l) override;

private:
  void TellTable(const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase& curve);

  platform::Window* m_table = nullptr;
};
