#include "toolkit/graph/curve_data_source.h"

#include <algorithm>

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

CCurveDataSource::~CCurveDataSource()
{
  // A derived source has stopped its loader before this runs; dropping the flag tells any other
  // reader of the flag that no load is running any more.
  m_loading.store(false, std::memory_order_release);
}

int CCurveDataSource::GetPoints(std::vector<stRealPoint>& out, double, double, int)
{
  if (out.empty())
    return 0;
  // A window's points are a part of the curve: the fit of the axes stays with the whole set.
  if (IsWindowLoad())
    return static_cast<int>(out.size());
  Bounds b{out[0].x, out[0].x, out[0].y, out[0].y};
  for (const stRealPoint& p : out) {
    const double x = p.x;
    const double y = p.y;
    b.xMax = std::max(b.xMax, x);
    b.xMin = std::min(b.xMin, x);
    b.yMax = std::max(b.yMax, y);
    b.yMin = std::min(b.yMin, y);
  }
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  m_bounds = b;
  return static_cast<int>(out.size());
}

void CCurveDataSource::GetFormatCode(int*) {}

void CCurveDataSource::UpdateMinMax(double x, double y)
{
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  m_bounds.xMax = std::max(m_bounds.xMax, x);
  m_bounds.xMin = std::min(m_bounds.xMin, x);
  m_bounds.yMax = std::max(m_bounds.yMax, y);
  m_bounds.yMin = std::min(m_bounds.yMin, y);
}

CCurveDataSource::Bounds CCurveDataSource::GetBounds() const
{
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  return m_bounds;
}

bool CCurveDataSource::TryBeginLoading()
{
  bool expected = false;
  return m_loading.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
