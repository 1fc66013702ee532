#include "toolkit/graph/ruler_manager.h"

#include <algorithm>
#include <cmath>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

// Margin added to a fitted range, as a fraction of its span.
constexpr double kMargin = 0.05;
// Range of a ruler whose data are all zero.
constexpr double kEmptyDataMax = 100.0;
// Fraction of a value by which a flat Y range is opened.
constexpr double kFlatWidening = 0.01;

struct DataRange {
  double max = 0.0;
  double min = 0.0;
};

// The data bounds of the curves that have loaded points; the first curve's source bounds when
// none has any. Both 0 without curves. A curve without points keeps its source's default or
// earlier bounds, which are no data of the panel.
template <class Pick>
DataRange BoundsOf(const std::vector<CCurveBase*>& curves, Pick pick)
{
  DataRange r;
  if (curves.empty())
    return r;
  bool seeded = false;
  for (const CCurveBase* curve : curves) {
    if (!curve->HasLoadedPoints())
      continue;
    const DataRange c = pick(curve->GetSource()->GetBounds());
    r.max = seeded ? std::max(r.max, c.max) : c.max;
    r.min = seeded ? std::min(r.min, c.min) : c.min;
    seeded = true;
  }
  if (!seeded)
    r = pick(curves.front()->GetSource()->GetBounds());
  return r;
}

// A fitted range cut to the ends a ruler takes: a fit past its value limit (data bands stacked
// far apart, or data near the limit with their margin) would be refused whole and leave the ruler
// on its earlier range.
std::pair<double, double> Takeable(const CRulerAxis* ruler, double low, double high)
{
  if (ruler == nullptr)
    return {low, high};
  const double limit = ruler->GetValueLimit();
  return {std::clamp(low, -limit, limit), std::clamp(high, -limit, limit)};
}

}  // namespace

int CRulerManager::AddRuler(CRulerAxis* ruler)
{
  if (ruler == nullptr || !ruler->IsVertical())
    return 0;
  m_yRulers.push_back(ruler);
  m_ySettings.emplace_back();
  return 1;
}

int CRulerManager::FindRulerById(int id) const
{
  for (size_t i = 0; i < m_yRulers.size(); ++i) {
    if (m_yRulers[i]->GetId() == id)
      return static_cast<int>(i);
  }
  return -1;
}

CRulerAxis* CRulerManager::GetRulerById(int id) const
{
  return GetRuler(FindRulerById(id));
}

CRulerAxis* CRulerManager::GetRuler(int index) const
{
  if (index < 0 || index >= GetRulerCount())
    return nullptr;
  return m_yRulers[index];
}

stRulerSetting* CRulerManager::SettingOfId(int id)
{
  const int index = FindRulerById(id);
  if (index >= 0)
    return &m_ySettings[index];
  if (m_xRuler != nullptr && m_xRuler->GetId() == id)
    return &m_xSetting;
  return nullptr;
}

void CRulerManager::RepaintPanel()
{
  if (m_curves != nullptr && m_curves->GetPanel() != nullptr)
    m_curves->GetPanel()->RepaintAll();
}

void CRulerManager::SetGridLines(int majorOn, int minorOn, int id)
{
  if (stRulerSetting* s = SettingOfId(id)) {
    s->majorGrid = majorOn;
    s->minorGrid = minorOn;
    RepaintPanel();
  }
}

void CRulerManager::SetGridColours(COLORREF major, COLORREF minor, int id)
{
  if (stRulerSetting* s = SettingOfId(id)) {
    s->majorColour = major;
    s->minorColour = minor;
    RepaintPanel();
  }
}

void CRulerManager::ShowRuler(int show, int index)
{
  CRulerAxis* ruler = GetRuler(index);
  if (ruler == nullptr)
    return;
  ruler->ShowAxisWindow(show != 0);
  m_ySettings[index].visible = show;
  if (m_curves == nullptr)
    return;
  std::vector<CCurveBase*> curves;
  m_curves->CurvesOfRuler(curves, ruler);
  for (CCurveBase* curve : curves) {
    if (curve->IsVisible() == (show != 0))
      continue;
    if (show != 0) {
      curve->SetVisible(true);
      curve->Redraw();
    } else {
      curve->Erase();
      curve->SetVisible(false);
    }
  }
}

int CRulerManager::ShowRulerById(int show, int id)
{
  const int index = FindRulerById(id);
  if (index >= 0)
    ShowRuler(show, index);
  return index;
}

int CRulerManager::VisibleCount() const
{
  return static_cast<int>(std::count_if(m_ySettings.begin(), m_ySettings.end(),
                                        [](const stRulerSetting& s) { return s.visible != 0; }));
}

std::pair<double, double> CRulerManager::FitY(int index, int k, int n) const
{
  std::vector<CCurveBase*> curves;
  m_curves->CurvesOfRuler(curves, m_yRulers[index]);
  DataRange r = BoundsOf(curves, [](const CCurveDataSource::Bounds& b) {
    return DataRange{b.yMax, b.yMin};
  });
  if (r.max == 0.0 && r.min == 0.0)
    r.max = kEmptyDataMax;
  const stRulerSetting& s = m_ySettings[index];
  if (r.max != r.min) {
    const double d = std::fabs(r.max - r.min);
    if (s.narrowSpan > 0.0 && s.narrowSpan >= d) {
      const double f = s.widening * d;
      r.max += f;
      r.min -= f;
    }
  } else {
    r.max += std::fabs(r.max) * kFlatWidening;
    r.min -= std::fabs(r.min) * kFlatWidening;
  }
  const double d = std::fabs(r.max - r.min);
  const double m = kMargin * d;
  const double top = r.max + m + k * (d + m);
  const double bottom = top - n * (d + m) - m;
  return Takeable(m_yRulers[index], bottom, top);
}

std::pair<double, double> CRulerManager::FitX() const
{
  DataRange r = BoundsOf(m_curves->GetCurves(), [](const CCurveDataSource::Bounds& b) {
    return DataRange{b.xMax, b.xMin};
  });
  if (r.max == 0.0 && r.min == 0.0)
    r.max = kEmptyDataMax;
  if (r.max != r.min) {
    const double m = kMargin * (r.max - r.min);
    return Takeable(m_xRuler, r.min - m, r.max + m);
  }
  const double lo = r.min - std::fabs(r.min);
  const double hi = r.max + std::fabs(r.max);
  const double m = kMargin * (hi - lo);
  return Takeable(m_xRuler, lo - m, hi + m);
}

std::vector<std::pair<double, double>> CRulerManager::FitAllY() const
{
  std::vector<std::pair<double, double>> fits;
  const int n = VisibleCount();
  int k = 0;
  for (int i = 0; i < GetRulerCount(); ++i) {
    fits.push_back(FitY(i, k, n));
    if (m_ySettings[i].visible != 0)
      ++k;
  }
  return fits;
}

bool CRulerManager::HasCurves() const
{
  return m_curves != nullptr && !m_curves->GetCurves().empty();
}

void CRulerManager::AutoRange()
{
  if (!HasCurves())
    return;
  const std::vector<std::pair<double, double>> fits = FitAllY();
  for (size_t i = 0; i < fits.size(); ++i)
    m_yRulers[i]->SetRange(fits[i].second, fits[i].first);
  if (m_xRuler != nullptr) {
    const auto [low, high] = FitX();
    m_xRuler->SetFullRange(low, high);
    m_xRuler->SetRange(high, low);
  }
}

void CRulerManager::FitRanges(stFitRangesParams params)
{
  if (!HasCurves())
    return;
  const std::vector<std::pair<double, double>> fits = FitAllY();
  for (int i = 0; i < GetRulerCount() && i < stFitRangesParams::kSavedRulers; ++i) {
    const auto [low, high] = fits[i];
    if (params.fittedYMin[i] != nullptr)
      *params.fittedYMin[i] = low;
    if (params.fittedYMax[i] != nullptr)
      *params.fittedYMax[i] = high;
    if (params.savedYMax[i] > params.savedYMin[i])
      m_yRulers[i]->SetRange(params.savedYMax[i], params.savedYMin[i]);
    else
      m_yRulers[i]->SetRange(high, low);
  }
  if (m_xRuler == nullptr)
    return;
  const auto [low, high] = FitX();
  if (params.fittedXMin != nullptr)
    *params.fittedXMin = low;
  if (params.fittedXMax != nullptr)
    *params.fittedXMax = high;
  double sendMin = low;
  double sendMax = high;
  // A saved range that begins outside the curves' span (another cycle range's zoom) would show
  // none of them.
  if (params.savedXMin < params.savedXMax && params.savedXMin >= low && params.savedXMin < high) {
    sendMin = params.savedXMin;
    sendMax = params.savedXMax;
  }
  m_xRuler->SetFullRange(sendMin, sendMax);
  m_xRuler->SetRange(sendMax, sendMin);
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
