/*
 * Keeps a panel's curves in two containers that hold the same pointers: a vector in order of
 * adding, which the walks and hit tests follow, and a map for lookup by id. Adding a curve fills
 * both and RemoveAll empties both, so they must change together. The hover state is not stored
 * here but read back from the curves' highlight flags on each mouse move. SetPanel has to come
 * before curves are attached or hit-tested.
 */
#include "toolkit/graph/curve_manager.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// Half the side of the square of pixels looked at around the mouse.
constexpr int kPixelProbe = 2;
constexpr int kHoverPenWidth = 2;

}  // namespace

CCurveManager::~CCurveManager()
{
  RemoveAll();
}

int CCurveManager::Add(CCurveBase* curve, std::unique_ptr<CCurveDataSource> source,
                       CRulerAxis* xRuler, CRulerAxis* yRuler)
{
  const int id = AddUnloaded(curve, std::move(source), xRuler, yRuler);
  if (id >= 0)
    curve->UpdateCurveData(0.0, 0.0, CCurveDataSource::kModeOverview);
  return id;
}

int CCurveManager::AddUnloaded(CCurveBase* curve, std::unique_ptr<CCurveDataSource> source,
                               CRulerAxis* xRuler, CRulerAxis* yRuler)
{
  // A refusal returns before the counter moves, so failed adds leave no gap in the ids. The source
  // is passed by value, so the caller's pointer to it is empty even after -1.
  if (curve == nullptr || curve->Attach(m_panel, std::move(source), xRuler, yRuler) == 0)
    return -1;
  const int id = m_nextId++;
  curve->SetId(id);
  m_curves.push_back(curve);
  m_byId[id] = curve;
  return id;
}

CCurveBase* CCurveManager::FindCurve(int id) const
{
  const auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

void CCurveManager::RemoveAll()
{
  for (CCurveBase* curve : m_curves)
    delete curve;
  m_curves.clear();
  m_byId.clear();
  // Ids are reused from here on: an id kept from before may find a different curve.
  m_nextId = 0;
}

void CCurveManager::RebuildForRuler(int rulerId)
{
  for (CCurveBase* curve : m_curves) {
    if (curve->GetYRuler() != nullptr && curve->GetYRuler()->GetId() == rulerId)
      curve->RebuildScreenPoints();
  }
}

void CCurveManager::CurvesOfRuler(std::vector<CCurveBase*>& out, const CRulerAxis* ruler) const
{
  out.clear();
  for (CCurveBase* curve : m_curves) {
    // A null `ruler` collects the curves that have no Y ruler.
    if (curve->GetYRuler() == ruler)
      out.push_back(curve);
  }
}

CCurveBase* CCurveManager::GetHighlightedCurve() const
{
  for (CCurveBase* curve : m_curves) {
    if (curve->IsHighlighted())
      return curve;
  }
  return nullptr;
}

CCurveBase* CCurveManager::CurveAtPoint(int x, int y) const
{
  if (m_panel == nullptr)
    return nullptr;
  const COLORREF background = m_panel->GetBackgroundColour();
  for (int i = -kPixelProbe; i <= kPixelProbe; ++i) {
    for (int j = -kPixelProbe; j <= kPixelProbe; ++j) {
      if (m_panel->GetPixelColour(x + i, y + j) == background)
        continue;
      for (CCurveBase* curve : m_curves) {
        if (curve->HitTest(x, y) != 0)
          return curve;
      }
      // The hit test uses the mouse position, not the probed pixel, so further coloured pixels
      // would only repeat the same answer.
      return nullptr;
    }
  }
  return nullptr;
}

void CCurveManager::OnHoverCurve(int x, int y)
{
  CCurveBase* previous = GetHighlightedCurve();
  CCurveBase* hovered = CurveAtPoint(x, y);
  if (previous == hovered)
    return;
  if (previous != nullptr) {
    // Erased while its pen is still wide and its highlight set, before both are reset for the
    // redraw.
    previous->Erase();
    previous->SetPenWidth(1);
    previous->SetHighlighted(false);
    previous->Redraw();
  }
  if (hovered != nullptr) {
    hovered->SetPenWidth(kHoverPenWidth);
    hovered->SetHighlightColour(hovered->GetColour());
    hovered->SetHighlighted(true);
    hovered->Redraw();
  }
}

void CCurveManager::ClearSelection(bool redraw)
{
  for (CCurveBase* curve : m_curves) {
    if (curve->GetSelected() != 1)
      continue;
    if (redraw)
      curve->Erase();
    curve->SetSelected(0);
    if (redraw)
      curve->Redraw();
  }
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
