// The point source behind one curve.
//
// A source hands its curve the points of an X range at a chosen detail. The application's sources
// derive from CCurveDataSource and override GetPoints for the two forms in which curves call it:
//   GetPoints(out, 0.0, 0.0, kModeOverview)  the whole point set at the source's overview detail;
//   GetPoints(out, from, to, kModeWindow)    every point of the X range [from, to] at full detail.
// An override fills `out` (replacing its contents) and then calls the base, which records the
// bounds of what was delivered; an override that works the bounds out while it fills `out` hands
// them over with DeliverPoints instead, sparing the base's pass over the points. A derived source
// also sets the X kind (kXAscending when X ascends over the whole set) and, for any other kind,
// fills the run list with the index ranges within which X is monotonic.
//
// Threads: the bounds and the run list are read and written under the source's lock, so the
// user-interface thread may read them while a worker thread fetches points; a run list is handed
// out as a snapshot that stays whole while its reader holds it, whatever list replaces it. The loading and window-load flags are
// atomic: a derived source's background load holds the loading flag, and a curve claims it for a
// window reload, so that two reloads of one source never overlap. A derived source that runs a
// loading thread stops and joins it in its own destructor; the base destructor only drops the flag.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "logging/locks.h"
#include "toolkit/graph/graph_types.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CCurveDataSource {
public:
  static constexpr int kModeOverview = 0;
  static constexpr int kModeWindow = 4;
  // X kind of a source whose X ascends over the whole point set.
  static constexpr int kXAscending = 1;

  // Bounds of the last delivered point set of the whole curve (a window load leaves them).
  struct Bounds {
    double xMax = 100.0;
    double xMin = 0.0;
    double yMax = 100.0;
    double yMin = 0.0;

    // Takes in one point (a NaN coordinate leaves its bounds as they are).
    void Widen(double x, double y)
    {
      xMax = std::max(xMax, x);
      xMin = std::min(xMin, x);
      yMax = std::max(yMax, y);
      yMin = std::min(yMin, y);
    }
  };

  CCurveDataSource() = default;
  virtual ~CCurveDataSource();

  CCurveDataSource(const CCurveDataSource&) = delete;
  CCurveDataSource& operator=(const CCurveDataSource&) = delete;

  // Records the bounds of `out` (left unchanged when it is empty or a window load delivers it)
  // and returns its size.
  virtual int GetPoints(std::vector<stRealPoint>& out, double from, double to, int mode);
  // Stores the format code of the test-data file behind the source; the base stores nothing.
  virtual void GetFormatCode(int* code);

  // Widens the bounds to include one point.
  void UpdateMinMax(double x, double y);

  Bounds GetBounds() const;

  // The loading flag: 1 at construction; a derived source clears it when its load ends.
  bool IsLoading() const { return m_loading.load(std::memory_order_acquire); }
  void SetLoading(bool on) { m_loading.store(on, std::memory_order_release); }
  // Sets the loading flag when it is clear; true when this call set it.
  bool TryBeginLoading();
  bool IsWindowLoad() const { return m_windowLoad.load(std::memory_order_acquire); }
  void SetWindowLoad(bool on) { m_windowLoad.store(on, std::memory_order_release); }

  int GetDetailLevel() const { return m_detailLevel.load(std::memory_order_relaxed); }
  void SetDetailLevel(int level) { m_detailLevel.store(level, std::memory_order_relaxed); }

  // The kind may be set on a loading thread while a reload thread reads it.
  int GetXKind() const { return m_xKind.load(std::memory_order_relaxed); }
  void SetXKind(int kind) { m_xKind.store(kind, std::memory_order_relaxed); }

  // Index ranges (first, last) of the monotonic runs; read by curves when X does not ascend.
  using RunList = std::vector<std::pair<uint32_t, uint32_t>>;
  // The runs as they stand (never null).
  std::shared_ptr<const RunList> GetRuns() const;
  // Replaces the runs; a null list leaves none.
  void SetRuns(std::shared_ptr<const RunList> runs);
  void SetRuns(RunList runs) { SetRuns(std::make_shared<const RunList>(std::move(runs))); }

protected:
  // What GetPoints does for a derived source that worked out `bounds` (the extremes of every
  // point of `out`, widened from the first point as GetPoints does) while it filled `out`:
  // records them under the same rules and returns out's size.
  int DeliverPoints(const std::vector<stRealPoint>& out, const Bounds& bounds);

  mutable TARVOX::CCriticalSection m_lock;  // guards the bounds and the runs

private:
  Bounds m_bounds;
  std::atomic<bool> m_loading{true};
  std::atomic<bool> m_windowLoad{false};
  std::atomic<int> m_detailLevel{1};
  std::atomic<int> m_xKind{0};
  std::shared_ptr<const RunList> m_runs = std::make_shared<const RunList>();
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
