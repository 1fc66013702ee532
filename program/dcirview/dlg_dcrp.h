// CDlgDcrp: the DCIR-and-power window of a test's record grid ("DCIR-P"), the twin of CDlgDcr3
// that also gives every row its power P = |V x I| / 1000 W, lists it in an eighth column "P(W)"
// and plots it as a second curve on a watt axis. Its rows come from its pulse parameter dialog
// (CDlgDcrPPulse: several records per side, DCIR and/or P) and its step parameter dialog
// (CDlgDcrPstep: adjacent steps, several records per side); Refresh and grid command 45038 only
// redisplay. A double click on a Y ruler opens CDlgSetRange for its range. The resistance curve
// shows while the resistance option is on, the power curve while the power option is on; both
// options come from the last parameter dialog's OK.
//
// Ownership as CDlgDcr3: the grid creates it hidden and destroys it with itself. User-interface
// thread only.
#pragma once

#include <memory>
#include <string>

#include "program/dcirview/dlg_dcr3.h"
#include "program/dcirview/dlg_set_range.h"

namespace dcirview {

class CDlgDcrp : public CDlgDcr3 {
public:
  explicit CDlgDcrp(gridview::CGridView& grid);

  static std::unique_ptr<QWidget> CreateHidden(gridview::CGridView& grid);

  void OnPulseDcir() override;
  void OnStepDcir() override;
  void OnCopy() override;
  // The report into the report folder; when the template cannot be read or the file cannot be
  // written, the report settings (CDlgDcrPReport) open instead.
  void OnReport() override;
  void OnReportSetting() override;
  static constexpr unsigned kIdPowerColour = 1410;
  // The power curve's colour: shown, drawn and stored ("KetrinParameter\DCR\Curve2").
  void SetPowerColour(COLORREF colour);
  // Both curves take the style.
  void OnCurveKind(int style) override;
  // Re-reads both curves, rewrites the labels and shows the curves by the options.
  void RefreshCurve();
  // The range dialog for a Y ruler (the resistance ruler in the list's unit, the power ruler in
  // watts); a refused text or a start not below the end leaves the axis as it was.
  void OnSetRange(NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl* ruler);

  // The parameter file of the step dialog (beside the parameter profile unless a test sets one).
  void SetParamFile(std::string path) { m_paramFile = std::move(path); }

  bool ComputeDcir() const { return m_computeDcir; }
  bool ComputeP() const { return m_computeP; }

protected:
  void OnRefresh() override;
  void SetTexts() override;
  std::wstring CellTextOf(int row, int column) const override;
  void UpdateStats() override { RefreshCurve(); }
  bool OnCommand(unsigned id) override;
  // The single item "复制" (the rows, with their power).
  void OnRClickList(int column) override;
  int LogCode() const override { return dcir::kDcirPLogCode; }
  // Power and resistance by the options.
  void AdjustRows(std::vector<dcir::DcirRow>& rows) override;
  dcir::StatsLabels LabelsOf(double max, double min, const dcir::DcirUnits& units) const override
  {
    return dcir::StatsLabelsOfP(max, min, units);
  }

private:
  std::unique_ptr<CCObserver> m_observer;  // watches both Y rulers
  std::string m_paramFile;
  QPushButton* m_powerColourButton = nullptr;
  COLORREF m_powerColour = 0;
  bool m_computeDcir = true;
  bool m_computeP = true;
};

}  // namespace dcirview
