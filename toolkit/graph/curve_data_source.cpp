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
  // A window's points are a part of the curve: the fit of the axes stays with the whole set.
  if (out.empty() || IsWindowLoad())
    return static_cast<int>(out.size());
  Bounds b{out[0].x, out[0].x, out[0].y, out[0].y};
  for (const stRealPoint& p : out)
    b.Widen(p.x, p.y);
  return DeliverPoints(out, b);
}

int CCurveDataSource::DeliverPoints(const std::vector<stRealPoint>& out, const Bounds& bounds)
{
  if (out.empty() || IsWindowLoad())
    return static_cast<int>(out.size());
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  m_bounds = bounds;
  return static_cast<int>(out.size());
}

void CCurveDataSource::GetFormatCode(int*) {}

void CCurveDataSource::UpdateMinMax(double x, double y)
{
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  m_bounds.Widen(x, y);
}

CCurveDataSource::Bounds CCurveDataSource::GetBounds() const
{
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  return m_bounds;
}

std::shared_ptr<const CCurveDataSource::RunList> CCurveDataSource::GetRuns() const
{
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  return m_runs;
}

void CCurveDataSource::SetRuns(std::shared_ptr<const RunList> runs)
{
  if (!runs)
    runs = std::make_shared<const RunList>();
  CAutoLock<TARVOX::CCriticalSection> hold(m_lock);
  m_runs.swap(runs);
  // The list replaced goes when `runs` does, outside the lock, or with its last reader.
}

bool CCurveDataSource::TryBeginLoading()
{
  bool expected = false;
  return m_loading.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
