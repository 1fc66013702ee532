// The rulers of one panel: the X ruler and the vertical Y rulers with their grid settings, the
// fit of their ranges to the curves' data, and showing or hiding a Y ruler with its curves.
//
// AutoRange stacks the visible Y rulers in bands: with n visible rulers, the k-th visible one has
// its data in the k-th of n bands from the top, each with a 5 % margin. FitRanges does the same
// fits but restores saved ranges where they are valid, and reports the fitted ones.
//
// Ownership: the rulers and the curve manager are not owned. User-interface thread only.
#pragma once

#include <utility>
#include <vector>

#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ruler_axis.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

// Grid and fit settings of one ruler.
struct stRulerSetting {
  int visible = 1;
  int majorGrid = 1;
  int minorGrid = 0;
  COLORREF majorColour = 0x00D2D2D2;
  COLORREF minorColour = 0x00D2D2D2;
  // When positive and not smaller than the data span, the fit widens the span by `widening` of
  // it above and below.
  double narrowSpan = -1.0;
  double widening = 1.0;
};
static_assert(sizeof(stRulerSetting) == 40, "a ruler setting is 40 bytes");

// Saved ranges to restore and where to report the fitted ones (null pointers report nothing).
struct stFitRangesParams {
  static constexpr int kSavedRulers = 4;
  double savedYMin[kSavedRulers] = {};
  double savedYMax[kSavedRulers] = {};
  double savedXMin = 0.0;
  double savedXMax = 0.0;
  double* fittedYMin[kSavedRulers] = {};
  double* fittedYMax[kSavedRulers] = {};
  double* fittedXMin = nullptr;
  double* fittedXMax = nullptr;
};

class CRulerManager {
public:
  CRulerManager() = default;
  virtual ~CRulerManager() = default;

  CRulerManager(const CRulerManager&) = delete;
  CRulerManager& operator=(const CRulerManager&) = delete;

  virtual void FitRanges(stFitRangesParams params);
  // Shows or hides Y ruler `index` and the curves on it (erased when hidden, redrawn when shown).
  virtual void ShowRuler(int show, int index);
  // ShowRuler for the Y ruler with the control id; its index, or -1 when there is none.
  virtual int ShowRulerById(int show, int id);

  // Appends a vertical ruler with default settings; 1, or 0 for a null or horizontal ruler.
  int AddRuler(CRulerAxis* ruler);
  int FindRulerById(int id) const;
  CRulerAxis* GetRulerById(int id) const;
  CRulerAxis* GetRuler(int index) const;
  int GetRulerCount() const { return static_cast<int>(m_yRulers.size()); }
  void SetGridLines(int majorOn, int minorOn, int id);
  void SetGridColours(COLORREF major, COLORREF minor, int id);
  // Fits every ruler's range to the curves' data; a fitted end past a ruler's value limit is
  // cut to the limit.
  void AutoRange();

  CRulerAxis* GetXRuler() const { return m_xRuler; }
  void SetXRuler(CRulerAxis* ruler) { m_xRuler = ruler; }
  CCurveManager* GetCurveManager() const { return m_curves; }
  void SetCurveManager(CCurveManager* curves) { m_curves = curves; }
  stRulerSetting& XSetting() { return m_xSetting; }
  const stRulerSetting& XSetting() const { return m_xSetting; }
  // The setting of Y ruler `index` (which must be valid).
  stRulerSetting& Setting(int index) { return m_ySettings[index]; }
  const stRulerSetting& Setting(int index) const { return m_ySettings[index]; }

private:
  // The fitted range (min, max) of Y ruler `index` as the k-th of n bands.
  std::pair<double, double> FitY(int index, int k, int n) const;
  // The fitted ranges of every Y ruler, the visible ones in bands.
  std::vector<std::pair<double, double>> FitAllY() const;
  std::pair<double, double> FitX() const;
  bool HasCurves() const;
  int VisibleCount() const;
  stRulerSetting* SettingOfId(int id);
  void RepaintPanel();

  CRulerAxis* m_xRuler = nullptr;
  std::vector<CRulerAxis*> m_yRulers;
  CCurveManager* m_curves = nullptr;
  stRulerSetting m_xSetting;
  std::vector<stRulerSetting> m_ySettings;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
