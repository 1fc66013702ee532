// The DCIR window's curve area: an X ruler of test time below, a Y ruler of resistance on the
// left and the curve panel between them, with the one resistance curve (CDcrCurve) over the rows
// of the dialog (CDcrDataSource: the second rows that carry a resistance, test time in hours
// against mΩ). A wheel turn over the panel zooms every ruler about the pointer (0.9 in, 1.1 out).
//
// Ownership: the area owns its rulers, panel, managers (the curve manager owns the curve and its
// source) and formatters; the rows belong to the dialog and outlive the area. User-interface
// thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/qt/window.h"
#include "program/curves/graph_format.h"
#include "program/dcir/dcir_types.h"
#include "toolkit/graph/curve_base.h"
#include "toolkit/graph/curve_data_source.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ruler_manager.h"
#include "toolkit/graph/ui/curve_panel.h"
#include "toolkit/graph/ui/ruler_ctrl.h"

namespace dcirview {

class CDcrDataSource : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource {
public:
  explicit CDcrDataSource(const std::vector<dcir::DcirRow>* rows) : m_rows(rows) {}
  int GetPoints(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::stRealPoint>& out, double from, double to,
                int mode) override;

private:
  const std::vector<dcir::DcirRow>* m_rows;  // the dialog's
};

// The resistance curve with one highlighted point (a red circle of radius 4 while the style
// shows points).
class CDcrCurve : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase {
public:
  static constexpr COLORREF kHighlightColour = RGB(255, 0, 0);
  static constexpr int kHighlightRadius = 4;
  CDcrCurve() : CCurveBase(3) {}
  void Draw(NS_ZEQ::NS_ZEQ_GRAPH::IPlotDevice& dc) override;
  int m_highlight = -1;
};

class CDcrPlotArea : public platform::Window {
public:
  static constexpr int kRulerWidth = 64;
  static constexpr int kRulerHeight = 36;
  static constexpr double kInitialMax = 100.0;
  static constexpr double kValueLimit = 1e10;
  static constexpr double kMinSpan = 1e-6;
  static constexpr double kNarrowSpan = 1.0;
  static constexpr double kWidening = 20.0;

  CDcrPlotArea(QWidget* parent, const std::vector<dcir::DcirRow>* rows, const int32_t* timeType);
  ~CDcrPlotArea() override;

  // Re-reads the points, fits the rulers and repaints.
  void Reload();
  // The Y ruler's labels show mΩ times this factor.
  void SetResistanceFactor(double factor);
  CDcrCurve* Curve() const { return m_curve; }
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& XRuler() { return m_x; }
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& YRuler() { return m_y; }
  NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel& Panel() { return m_panel; }

protected:
  void OnSize(int cx, int cy) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

private:
  platform::Rect PanelRect() const;

  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager m_curves;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerManager m_rulers;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl m_x;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl m_y;
  NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel m_panel;
  CJqGrpahFormatTime m_timeFormat;
  CJqGraphFormatFloat m_valueFormat;
  CDcrCurve* m_curve = nullptr;  // owned by m_curves
};

}  // namespace dcirview
