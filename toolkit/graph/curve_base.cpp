/*
 * Turns a curve's source data into pixels in three stages: the loaded set, a display set about
 * three screens wide, and the screen points that drawing and hit testing read. Full loads, window
 * builds and direct settings all replace the display set through SwapDisplaySet and then call
 * RebuildScreenPoints. One mutex guards the set pointers and the flags; long work runs without it
 * while a flag marks the data as busy, and m_changed wakes those waiting for a flag to clear.
 * Point sets are shared and constant, so a change replaces the pointer and not the contents.
 * Attach has to supply panel, source and rulers before anything can be built.
 */
#include "toolkit/graph/curve_base.h"

// <chrono> does not compile with a GBK execution character set; <condition_variable> brings
// the durations.
#include <cmath>
#include <cstdlib>

#include "logging/log_file.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

namespace {

using Guard = std::lock_guard<std::mutex>;

constexpr int kErrorLevel = 2;
constexpr const char* kUpdateName = "NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase::UpdateCurveData";
// Half the side of the square around the mouse that a screen point must lie in.
constexpr int kHitRadius = 2;
// Largest distance from a slanted segment that counts as a hit.
constexpr double kHitDistance = 2.0;
// Widening of the box of a vertical or horizontal segment.
constexpr int kHitWiden = 1;

}  // namespace

CCurveBase::CCurveBase(int style)
{
  SetStyle(style);
}

CCurveBase::~CCurveBase() = default;

// Returns 1 only when all four parts are usable. Parts accepted before a failing check stay set: a
// missing y ruler gives 0 but leaves panel, source and x ruler in place.
int CCurveBase::Attach(ICurvePanel* panel, std::unique_ptr<CCurveDataSource> source,
                       CRulerAxis* xRuler, CRulerAxis* yRuler)
{
  m_panel = panel;
  if (panel == nullptr)
    return 0;
  m_source = std::move(source);
  if (!m_source)
    return 0;
  if (xRuler == nullptr || !xRuler->IsLiveWindow())
    return 0;
  m_xRuler = xRuler;
  if (yRuler == nullptr || !yRuler->IsLiveWindow())
    return 0;
  m_yRuler = yRuler;
  return 1;
}

void CCurveBase::SetStyle(int style)
{
  // Values outside the two style bits are ignored and the earlier style stays; from the
  // constructor that is the member's initial value.
  if (style >= 0 && style <= (kStyleDots | kStyleLine))
    m_style = style;
}

COLORREF CCurveBase::DrawColour() const
{
  if (m_highlighted)
    return m_highlightColour;
  if (m_selected == 1)
    return m_selectedColour;
  return m_colour;
}

// Claims m_screen for one reader, which may then read it without the lock, since rebuilding and
// clearing wait for m_inUse. A second reader gets false at once instead of waiting. Each true
// result needs one EndUse.
bool CCurveBase::BeginUse()
{
  Guard hold(m_mutex);
  if (m_screen.empty() || m_inUse)
    return false;
  m_inUse = true;
  return true;
}

void CCurveBase::EndUse()
{
  {
    Guard hold(m_mutex);
    m_inUse = false;
  }
  // Wakes a rebuild or clear that waits to replace the screen points; the lock is already
  // released, so the woken thread can take it.
  m_changed.notify_all();
}

// Callers must have checked both rulers for null. One map serves a whole pass, so its points all
// share the same ranges.
PixelMap CCurveBase::MakePixelMap() const
{
  PixelMap map;
  const CRulerAxis::View x = m_xRuler->GetView();
  const CRulerAxis::View y = m_yRuler->GetView();
  map.horizontalX = IsHorizontalPosition(x.position);
  map.xMin = x.min;
  map.xScale = x.scale;
  map.verticalY = IsVerticalPosition(y.position);
  map.yMax = y.max;
  map.yScale = y.scale;
  return map;
}

// The points are moved out of the caller's vector even when the swap then fails.
bool CCurveBase::SwapDisplay(std::vector<stRealPoint>& points)
{
  return SwapDisplaySet(std::make_shared<const std::vector<stRealPoint>>(std::move(points)));
}

// A running rebuild reads m_display without the lock, so the swap waits for it, at most
// kRebuildWaitMs. On false the old set stays and the new one is dropped. The screen points are not
// touched; that is left to the caller.
bool CCurveBase::SwapDisplaySet(PointSet points)
{
  std::unique_lock<std::mutex> lock(m_mutex);
  // While this count is above zero a running rebuild ends after its current pass and no new one
  // starts, so steady rebuild requests cannot hold the swap off.
  ++m_swapsWaiting;
  const bool free = m_changed.wait_for(lock, std::chrono::milliseconds(kRebuildWaitMs),
                                       [this] { return !m_rebuilding; });
  --m_swapsWaiting;
  if (free)
    m_display.swap(points);
  lock.unlock();
  // The set swapped out may be the last reference; it is freed outside the lock.
  points.reset();
  return free;
}

bool CCurveBase::SetDisplayPoints(PointSet points)
{
  if (!points || !SwapDisplaySet(std::move(points)))
    return false;
  RebuildScreenPoints();
  return true;
}

bool CCurveBase::IsBuildingWindow() const
{
  Guard hold(m_mutex);
  return m_windowBuild;
}

bool CCurveBase::IsRebuilding() const
{
  Guard hold(m_mutex);
  return m_rebuilding;
}

// A range of 0 to 0 means a full load, which also replaces the loaded and overview sets; any other
// range replaces only the display set. An empty answer from the source changes nothing.
void CCurveBase::UpdateCurveData(double from, double to, int mode)
{
  if (!m_source)
    return;
  std::vector<stRealPoint> work;
  m_source->GetPoints(work, from, to, mode);
  if (work.empty())
    return;
  // Loaded, overview and display pointers can share this one set, so a full load makes no copies
  // of the points.
  PointSet points = std::make_shared<const std::vector<stRealPoint>>(std::move(work));
  if (from == 0.0 && to == 0.0) {
    PointSet loaded = points;
    PointSet overview = points;
    {
      // A window build reads the loaded set without the lock and ends by putting its window on
      // display: a full load waits for it, so that the stale window cannot take the place of the
      // new points (left out, the new set would be lost for good).
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_changed.wait_for(lock, std::chrono::milliseconds(kInUseWaitMs),
                             [this] { return !m_windowBuild; })) {
        m_loaded.swap(loaded);
        m_overview.swap(overview);
      }
    }
    // The sets swapped out may be the last references; they are freed outside the lock.
  }
  if (!SwapDisplaySet(std::move(points))) {
    CLogFile::GetInstance().WriteLog(kErrorLevel, kBusyLogCode, "%s:正在更新3屏点，无法再次更新",
                                     kUpdateName);
    // No rebuild here: the screen points still belong to the display set that stayed.
    return;
  }
  RebuildScreenPoints();
}

void CCurveBase::ClearPoints()
{
  std::vector<stRealPoint> none;
  const bool displayCleared = SwapDisplay(none);
  std::unique_lock<std::mutex> lock(m_mutex);
  // A window build reads the loaded set without the lock, so the set must not be replaced under
  // it.
  if (!m_windowBuild) {
    // Empty sets instead of null pointers, because other methods call empty() and size() on them
    // without a null test.
    m_loaded = std::make_shared<const std::vector<stRealPoint>>();
    m_overview = std::make_shared<const std::vector<stRealPoint>>();
  }
  const auto unused = [this] { return !m_inUse; };
  // The screen points go only when the display set went, and only once no reader holds them.
  if (displayCleared && m_changed.wait_for(lock, std::chrono::milliseconds(kInUseWaitMs), unused))
    m_screen.clear();
}

void CCurveBase::Build3ScreenPoints()
{
  if (m_panel == nullptr || !m_panel->HasWindow() || !m_source || !m_xRuler || !m_yRuler)
    return;
  {
    Guard hold(m_mutex);
    if (m_loaded->empty() || m_windowBuild)
      return;
    // From here until the flag clears, neither a full load nor ClearPoints replaces m_loaded. It
    // also turns away a second window build.
    m_windowBuild = true;
  }
  std::vector<stRealPoint> work;
  if (BuildWindow(work) && !work.empty() && SwapDisplay(work))
    RebuildScreenPoints();
  {
    Guard hold(m_mutex);
    m_windowBuild = false;
  }
  // A full load may be waiting in UpdateCurveData for this build to end.
  m_changed.notify_all();
}

// True means that work is ready for the caller to display. False means stopped, too few points, or
// a window that was reloaded and displayed on the way.
bool CCurveBase::BuildWindow(std::vector<stRealPoint>& work)
{
  const CRulerAxis::View view = m_xRuler->GetView();
  const PixelMap map = MakePixelMap();
  // One screen is added on either side: a view of 100 to 200 gives w = 100 and a window of 0 to
  // 300.
  const double w = view.max - view.min;
  const double start = view.min - w;
  const double end = view.max + w;
  // The loaded set changes only while no window build runs, so it is read here without the lock.
  const std::vector<stRealPoint>& loaded = *m_loaded;
  if (loaded.size() < 3 || IsStopped())
    return false;
  // The index of the last point, not the count.
  const size_t n = loaded.size() - 1;
  const stRealPoint* p = loaded.data();
  bool complete = true;
  if (m_source->GetXKind() == CCurveDataSource::kXAscending) {
    const size_t first = LastBelow(p, 0, n, start);
    if (IsStopped())
      return false;
    const size_t last = FirstAbove(p, first, n, end);
    const size_t span = last - first;
    if (span > kThinLimit) {
      complete = ThinColumns(p, first, last, map, work, m_stop);
    } else if (span < kThinLimit && (last < n || first > 0) && m_source->TryBeginLoading()) {
      // A narrow window comes back at full detail and is displayed as it comes.
      m_source->SetWindowLoad(true);
      UpdateCurveData(start, end, CCurveDataSource::kModeWindow);
      m_source->SetWindowLoad(false);
      m_source->SetLoading(false);
      // UpdateCurveData has already put its points on display, so the caller must not swap in the
      // empty work.
      return false;
    } else {
      complete = DedupePixels(p, first, last, map, work, m_stop);
    }
  } else {
    complete = BuildRuns(loaded, start, end, map, work);
  }
  if (!complete)
    return false;
  if (!work.empty() && view.min == view.fullMin && view.max == view.fullMax) {
    // A copy, since the caller still displays work. It is declared before the guard, so the old
    // set it receives is freed after the lock is released.
    auto overview = std::make_shared<const std::vector<stRealPoint>>(work);
    Guard hold(m_mutex);
    m_overview.swap(overview);
  }
  return true;
}

bool CCurveBase::BuildRuns(const std::vector<stRealPoint>& loaded, double start, double end,
                           const PixelMap& map, std::vector<stRealPoint>& work)
{
  const size_t n = loaded.size() - 1;
  const stRealPoint* p = loaded.data();
  // A snapshot: a loading thread may put new runs in meanwhile.
  const std::shared_ptr<const CCurveDataSource::RunList> runs = m_source->GetRuns();
  for (const auto& [a, bRaw] : *runs) {
    if (IsStopped())
      return false;
    // Runs can reach past the loaded points. With n = 99 a run of 90 to 120 is cut to 90 to 99,
    // and one of 110 to 130 is skipped.
    const size_t b = std::min<size_t>(bRaw, n);
    if (a > b)
      continue;
    size_t first = 0;
    size_t last = 0;
    // A run's ends give its direction: a discharge's voltage falls over positive values.
    if (p[b].x >= p[a].x) {
      first = LastBelow(p, a, b, start);
      last = FirstAbove(p, first, b, end);
    } else {
      // With x falling, the run meets the window's upper end first, so end and start change roles.
      first = LastAboveDescending(p, a, b, end);
      last = FirstBelowDescending(p, first, b, start);
    }
    work.push_back(p[first]);
    if (!ThinColumns(p, first, last, map, work, m_stop))
      return false;
  }
  return true;
}

bool CCurveBase::MakeScreenPoints(std::vector<stScreenPoint>& out)
{
  // The display set does not change while the rebuild flag is set.
  const std::vector<stRealPoint>& d = *m_display;
  // The set is not empty here, or the subtraction would wrap: RebuildScreenPoints checks that
  // before it sets the flag, and the flag keeps the set in place.
  const size_t n = d.size() - 1;
  const CRulerAxis::View view = m_xRuler->GetView();
  const PixelMap map = MakePixelMap();
  size_t first = 0;
  size_t last = n;
  if (m_source->GetXKind() == CCurveDataSource::kXAscending) {
    first = LastBelow(d.data(), 0, n, view.min);
    last = FirstAbove(d.data(), first, n, view.max);
  } else {
    // x may rise and fall here, so both ends are scanned and widened by one point to keep lines
    // that cross the edge. For x = 0, 1, 3, 6, 4, 9, 8 and a view of 2 to 5, first is 1 and last
    // is 5.
    size_t i = 0;
    while (i <= n && d[i].x < view.min)
      ++i;
    first = i == 0 ? 0 : (i > n ? n : i - 1);
    last = first;
    // Testing before the decrement lets j run from n down to first without wrapping below zero.
    for (size_t j = n + 1; j-- > first;) {
      if (d[j].x <= view.max) {
        last = std::min(j + 1, n);
        break;
      }
    }
  }
  out.reserve(last - first + 1);
  for (size_t i = first; i <= last; ++i) {
    // The stop request is looked up once per kStopStride points to keep the loop cheap; a stopped
    // pass leaves m_screen as it was.
    if ((i - first) % kStopStride == 0 && IsStopped())
      return false;
    out.push_back(map.Of(d[i]));
  }
  return true;
}

// One thread rebuilds at a time. A call that arrives meanwhile only sets m_rebuildAgain and
// returns, and the running thread makes another pass with the newer ranges, so many requests merge
// into one.
void CCurveBase::RebuildScreenPoints()
{
  if (m_panel == nullptr || !m_panel->HasWindow() || !m_source || !m_xRuler || !m_yRuler)
    return;
  {
    Guard hold(m_mutex);
    if (m_display->empty())
      return;
    if (m_rebuilding) {
      m_rebuildAgain = true;
      return;
    }
    // A display swap that waits goes first; the rebuild that follows it reads the newest ranges.
    if (m_swapsWaiting > 0)
      return;
    m_rebuilding = true;
  }
  for (;;) {
    std::vector<stScreenPoint> spare;
    const bool built = MakeScreenPoints(spare);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The new points were built without the lock; only this exchange needs it, and it waits for a
    // reader to finish. After a timeout the old pixels stay.
    if (built && m_changed.wait_for(lock, std::chrono::milliseconds(kInUseWaitMs),
                                    [this] { return !m_inUse; }))
      m_screen.swap(spare);
    // A waiting swap also ends the loop, as another pass would work on a display set about to be
    // replaced.
    if (!built || !m_rebuildAgain || m_swapsWaiting > 0) {
      m_rebuilding = false;
      m_rebuildAgain = false;
      lock.unlock();
      m_changed.notify_all();
      return;
    }
    m_rebuildAgain = false;
  }
}

void CCurveBase::Draw(IPlotDevice& dc)
{
  if (!BeginUse())
    return;
  const std::vector<stScreenPoint>& pts = m_screen;
  const COLORREF colour = DrawColour();
  dc.SelectSolidPen(colour, m_penWidth);
  if ((m_style & kStyleLine) != 0 && pts.size() >= 2)
    dc.Polyline(pts.data(), pts.size());
  if ((m_style & kStyleDots) != 0) {
    dc.SelectSolidBrush(colour);
    const int d = m_diameter;
    // Right and bottom are the left and top plus d, which keeps odd sizes exact: d = 5 at x = 10
    // gives 8 to 13, while 10 + d / 2 would stop at 12.
    for (const stScreenPoint& p : pts)
      dc.Ellipse(p.x - d / 2, p.y - d / 2, p.x - d / 2 + d, p.y - d / 2 + d);
  }
  dc.RestorePenAndBrush();
  EndUse();
}

// Returns 1 for a hit and 0 otherwise, also when there are no screen points or another reader
// holds them. Points are tried first, then the segments between neighbours.
int CCurveBase::HitTest(int x, int y)
{
  if (!BeginUse())
    return 0;
  const std::vector<stScreenPoint>& pts = m_screen;
  // 64-bit values keep the differences of far off-screen coordinates from overflowing.
  const int64_t hx = x;
  const int64_t hy = y;
  int hit = 0;
  for (const stScreenPoint& p : pts) {
    if (p.x >= hx - kHitRadius && p.x < hx + kHitRadius && p.y >= hy - kHitRadius &&
        p.y < hy + kHitRadius) {
      hit = 1;
      break;
    }
  }
  for (size_t i = 0; hit == 0 && i + 1 < pts.size(); ++i) {
    const int64_t px = pts[i].x, py = pts[i].y, qx = pts[i + 1].x, qy = pts[i + 1].y;
    int64_t left = std::min(px, qx), right = std::max(px, qx);
    int64_t top = std::min(py, qy), bottom = std::max(py, qy);
    // A straight segment has a box without width or height, which the half-open tests below could
    // not match. Widened by 1, a vertical segment at x = 10 accepts 9 and 10.
    if (px == qx || py == qy) {
      if (px == qx) {
        left -= kHitWiden;
        right += kHitWiden;
      } else {
        top -= kHitWiden;
        bottom += kHitWiden;
      }
      hit = hx >= left && hx < right && hy >= top && hy < bottom ? 1 : 0;
      continue;
    }
    // The distance below is to the endless line, so the box limits hits to the segment itself.
    if (!(hx >= left && hx < right && hy >= top && hy < bottom))
      continue;
    // Distance of the pixel from the segment's line.
    const double dx = static_cast<double>(qx - px);
    const double dy = static_cast<double>(qy - py);
    // The cross product divided by the segment's length is the distance. From (0, 0) to (30, 40),
    // pixel (10, 10) gives 10 * 40 - 10 * 30 = 100, and 100 / 50 = 2.0 still counts as a hit.
    const double cross = (hx - px) * dy - (hy - py) * dx;
    if (std::fabs(cross) / std::hypot(dx, dy) <= kHitDistance)
      hit = 1;
  }
  EndUse();
  return hit;
}

void CCurveBase::Erase()
{
  if (!m_visible || m_panel == nullptr)
    return;
  const COLORREF normal = m_colour, highlight = m_highlightColour, selected = m_selectedColour;
  const COLORREF background = m_panel->GetBackgroundColour();
  // DrawColour may pick any of the three, so all are lent the background colour. They are put back
  // right after the call, so the drawing has to be done by then.
  m_colour = m_highlightColour = m_selectedColour = background;
  m_panel->DrawCurveNow(*this);
  m_colour = normal;
  m_highlightColour = highlight;
  m_selectedColour = selected;
}

void CCurveBase::Redraw()
{
  if (m_visible && m_panel != nullptr)
    m_panel->DrawCurveNow(*this);
}

std::vector<stRealPoint> CCurveBase::GetDisplayPoints() const
{
  // The temporary pointer keeps the set alive while it is copied outside the lock, even if a swap
  // replaces it meanwhile.
  return *ShareDisplayPoints();
}

std::vector<stRealPoint> CCurveBase::GetOverviewPoints() const
{
  return *ShareOverviewPoints();
}

// Loaded, display and overview, in that order, taken under one lock so that they belong to the
// same moment.
std::vector<CCurveBase::PointSet> CCurveBase::SharePointSets() const
{
  Guard hold(m_mutex);
  return {m_loaded, m_display, m_overview};
}

CCurveBase::PointSet CCurveBase::ShareDisplayPoints() const
{
  Guard hold(m_mutex);
  return m_display;
}

CCurveBase::PointSet CCurveBase::ShareOverviewPoints() const
{
  Guard hold(m_mutex);
  return m_overview;
}

// m_screen is changed only under the lock, so this copy does not need to claim it with BeginUse.
std::vector<stScreenPoint> CCurveBase::GetScreenPoints() const
{
  Guard hold(m_mutex);
  return m_screen;
}

size_t CCurveBase::GetLoadedCount() const
{
  Guard hold(m_mutex);
  return m_loaded->size();
}

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
