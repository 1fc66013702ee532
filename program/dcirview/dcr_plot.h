// The DCIR window's curve area: an X ruler of test time below, a Y ruler of resistance on the
// left (for the power twin also one of watts on the right, with the power curve over
// CDcrPowerSource) and the curve panel between them, with the resistance curve (CDcrCurve) over
// the rows of the dialog (CDcrDataSource: the second rows that carry a resistance, test time in
// hours against mΩ). A wheel turn over the panel zooms every ruler about the pointer (0.9 in, 1.1 out).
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

// The power twin's second curve: (test time in hours, W) of every row with a power above 0.
class CDcrPowerSource : public NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource {
public:
  explicit CDcrPowerSource(const std::vector<dcir::DcirRow>* rows) : m_rows(rows) {}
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

  // Adds the power ruler on the right (range 0 to 100 W at first) and the power curve on it.
  void EnablePower(COLORREF colour);
  // Re-reads the points, fits the rulers and repaints.
  void Reload();
  // Shows or hides the curves (the power curve only once enabled).
  void ShowCurves(bool resistance, bool power);
  // The Y ruler's labels show mΩ times this factor.
  void SetResistanceFactor(double factor);
  CDcrCurve* Curve() const { return m_curve; }
  CDcrCurve* PowerCurve() const { return m_power; }
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& PowerRuler() { return m_p; }
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& XRuler() { return m_x; }
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl& YRuler() { return m_y; }
  NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel& Panel() { return m_panel; }

protected:
  void OnSize(int cx, int cy) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

private:
  platform::Rect PanelRect() const { return PanelRect(m_power != nullptr); }
  platform::Rect PanelRect(bool power) const;

  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager m_curves;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerManager m_rulers;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl m_x;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl m_y;
  NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl m_p;  // made by EnablePower
  NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel m_panel;
  CJqGrpahFormatTime m_timeFormat;
  CJqGraphFormatFloat m_valueFormat;
  CJqGraphFormatFloat m_powerFormat;
  const std::vector<dcir::DcirRow>* m_rows;  // the dialog's
  CDcrCurve* m_curve = nullptr;  // owned by m_curves
  CDcrCurve* m_power = nullptr;  // owned by m_curves; null until EnablePower
};

}  // namespace dcirview
