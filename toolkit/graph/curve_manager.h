// The curves of one panel: ids, attachment, the curve under the mouse, selection.
//
// Ownership: the manager owns the curves it added and deletes them in RemoveAll and in its
// destructor. The panel (set by the panel when it is created) and the rulers are not owned.
// User-interface thread only; the curves' own locks guard their points against worker threads.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "toolkit/graph/curve_base.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CCurveManager {
public:
  CCurveManager() = default;
  virtual ~CCurveManager();

  CCurveManager(const CCurveManager&) = delete;
  CCurveManager& operator=(const CCurveManager&) = delete;

  // Attaches the curve to the panel, the source and the rulers, loads its whole point set and
  // gives it the next id, which is returned. -1 when the curve is null or cannot be attached; the
  // manager then does not take the curve (the caller keeps it).
  virtual int Add(CCurveBase* curve, std::unique_ptr<CCurveDataSource> source, CRulerAxis* xRuler,
                  CRulerAxis* yRuler);
  // Add without the load: the owner loads the points later (on a worker of its own).
  int AddUnloaded(CCurveBase* curve, std::unique_ptr<CCurveDataSource> source, CRulerAxis* xRuler,
                  CRulerAxis* yRuler);

  CCurveBase* FindCurve(int id) const;
  // Deletes every curve and starts the ids at 0 again.
  void RemoveAll();
  // RebuildScreenPoints on every curve whose Y ruler has the control id.
  void RebuildForRuler(int rulerId);
  // The curves whose Y ruler is `ruler`, in order.
  void CurvesOfRuler(std::vector<CCurveBase*>& out, const CRulerAxis* ruler) const;
  CCurveBase* GetHighlightedCurve() const;
  // The first curve hit at the pixel, asked only when a pixel of the 5 x 5 square around it is
  // not of the background colour; null when none.
  CCurveBase* CurveAtPoint(int x, int y) const;
  // Draws the curve under the mouse two pixels wide in its own colour and the one before it
  // normally again.
  void OnHoverCurve(int x, int y);
  // Unselects every selected curve; with redraw set each is erased before and redrawn after.
  void ClearSelection(bool redraw);

  const std::vector<CCurveBase*>& GetCurves() const { return m_curves; }
  ICurvePanel* GetPanel() const { return m_panel; }
  void SetPanel(ICurvePanel* panel) { m_panel = panel; }

private:
  std::vector<CCurveBase*> m_curves;  // owned
  std::map<int, CCurveBase*> m_byId;
  ICurvePanel* m_panel = nullptr;
  int m_nextId = 0;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
