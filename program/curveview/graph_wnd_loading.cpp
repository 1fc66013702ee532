// CGraphWnd: building the curves of a curve group and loading their points.
#include <chrono>
#include <system_error>

#include "program/curves/curve_column_type.h"
#include "program/curves/graph_data_source.h"
#include "program/curves/ruler_units.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/record_file.h"
#include "program/settings/ketrin_parameter.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using platform::LParam;
using platform::LResult;
using platform::WParam;

namespace {

// How often the loading thread looks whether a window build of the plot panel has ended.
constexpr auto kWindowBuildPoll = std::chrono::milliseconds(1);

bool IsCapacityOrEnergy(uint32_t key)
{
  // Both ends count, and the test relies on the numbering of the column keys: a key numbered
  // between these two is taken as capacity or energy as well.
  return key >= kCurveCapacity && key <= kCurveSpecificEnergy;
}

}  // namespace

// What the loading thread works with: the curves (alive until the window has joined the thread),
// the file's record count, where to report, and the window's stop signals.
struct CGraphWnd::LoadJob {
  std::vector<CCurveBase*> curves;
  uint64_t records = 0;
  bool loadable = false;
  uint32_t generation = 0;
  platform::WindowRef window;
  CGraphWnd* owner = nullptr;  // only for BeforeLoadPass and the end signal
};

CGraphDataSource* CGraphWnd::SourceOf(const CCurveBase* curve)
{
  // The cast is unchecked, so a curve added to this window must carry a CGraphDataSource, as
  // NewSource makes them.
  return curve != nullptr ? static_cast<CGraphDataSource*>(curve->GetSource()) : nullptr;
}

void CGraphWnd::BeforeLoadPass(int) {}

// --- building ---------------------------------------------------------------------------------

LResult CGraphWnd::OnBuildCurves(const CurveGroup* group)
{
  // Both loaders must be at rest before the curves go, since they work on the curve objects. This
  // happens even for a null group, so such a call still ends a running load.
  m_panel.StropThreadLoading3ScrnPoints();
  StopPWinLoadingPointsThread();
  ShowLoading(false);
  EnableDataButtons(true);
  if (group == nullptr || !m_created)
    return 0;
  // The group is copied, so the caller may pass a local one, as OnUnitsChanged does.
  m_group = *group;
  if (m_services.units != nullptr)
    m_rangeUnits = *m_services.units;
  // The readout of the previous group's values goes with its curves.
  m_tip.clear();
  InvalidateRect(m_layout.tip);
  SetCursorShape(platform::CursorShape::kWait);
  // The list only lends the sources and the curves delete them, so it is emptied before the curves
  // go and holds no dangling pointers. The cycle range must be in the list before any curve is
  // built, because NewSource reads it from there.
  m_sources->RemoveAll();
  m_sources->SetCycleRange(m_firstCycle, m_lastCycle);
  m_curveMgr.RemoveAll();
  m_panel.ClearMarkers();
  const GraphCurveTargets targets = CurveTargets();
  for (int i = 0; i < 4; ++i) {
    // Relies on the four Y ruler ids being consecutive from kRulerIdY1.
    const int id = static_cast<int>(kRulerIdY1) + i;
    const bool used = m_group.yTypes[i] != 0;
    m_rulerMgr.ShowRulerById(used ? 1 : 0, id);
    m_yRulers[i].m_nColumnType = m_group.yTypes[i];
    // No hints of an earlier group stay behind (the time axis sets its own below).
    SetGraphScaleHints(targets, i, 0, m_hints);
  }
  m_xRuler.SetFormatter(m_formats.ForX(static_cast<uint32_t>(m_group.xType)));
  const GraphSourceMaker make = [this](int axis, int32_t aux) { return NewSource(axis, aux); };
  for (int i = 0; i < 4; ++i) {
    if (m_group.yTypes[i] == 0)
      continue;
    m_yRulers[i].SetFormatter(&m_formats.y[i]);
    BuildGraphAxisCurves(m_group, i, targets, m_hints, make);
  }
  // The new group's own ranges: a cycle-number group loads no further pass that would set them,
  // and the previous group's zoom is of no use to other columns.
  m_savedRanges = RangesOfCurveGroup(m_group);
  m_rulerMgr.ApplyRanges(m_savedRanges);
  RebuildAllScreenPoints();
  // Relayout sizes the rulers for the titles set at that moment, so the new group's titles have to
  // be made before it.
  UpdateRulerTitles();
  Relayout();
  UpdateRulerTitles();
  SetCursorShape(platform::CursorShape::kArrow);
  // Only the overview is in now. Nothing here requests the finer levels; the caller posts
  // WM_LOAD_POINTS afterwards.
  return 0;
}

// Returns a raw pointer that the curve built on it takes over. Settings are passed on only when
// both the parameters and the unit scheme are there.
CGraphDataSource* CGraphWnd::NewSource(int axis, int32_t auxIndex)
{
  auto* source = new CGraphDataSource(static_cast<uint32_t>(m_group.xType),
                                      static_cast<uint32_t>(m_group.yTypes[axis]), m_cache,
                                      m_statistics, auxIndex);
  source->SetCycleRange(m_sources->FirstCycle(), m_sources->LastCycle());
  if (m_services.param != nullptr && m_services.units != nullptr)
    source->SetSettings(CurveValueSettingsOf(*m_services.param, *m_services.units));
  return source;
}

GraphCurveTargets CGraphWnd::CurveTargets()
{
  return GraphCurveTargetsOf(m_curveMgr, m_rulerMgr, m_xRuler, m_yRulers, m_sources.get());
}

// --- the loading thread -----------------------------------------------------------------------

bool CGraphWnd::IsLoadingThreadRunning() const
{
  // A thread that has finished stays joinable until it is joined, so joinable() alone would report
  // an ended load as running.
  return m_thread.joinable() && !m_threadDone.load(std::memory_order_acquire);
}

bool CGraphWnd::WaitLoadingDone(int ms)
{
  // m_threadDone starts out true, so without a load the wait returns at once. The predicate also
  // covers a thread that ended before the wait began.
  std::unique_lock<std::mutex> lock(m_threadLock);
  return m_threadEnded.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return m_threadDone.load(std::memory_order_acquire); });
}

void CGraphWnd::SetAllLoading(bool on)
{
  for (CCurveBase* curve : m_curveMgr.GetCurves()) {
    if (CGraphDataSource* s = SourceOf(curve))
      s->SetLoading(on);
  }
}

void CGraphWnd::SetCurvesLoadingFlag(int)
{
  SetAllLoading(true);
}

void CGraphWnd::ResetCurvesLevel(int)
{
  for (CCurveBase* curve : m_curveMgr.GetCurves()) {
    if (CGraphDataSource* s = SourceOf(curve))
      s->SetDetailLevel(kFirstLoadLevel);
  }
}

void CGraphWnd::StopPWinLoadingPointsThread()
{
  // Moves on even when no thread exists, so that a load request still waiting in the message queue
  // becomes stale too.
  ++m_generation;
  if (!m_thread.joinable())
    return;
  if (!m_threadDone.load(std::memory_order_acquire)) {
    // The cleared flags are what RunLoadPass polls. A thread that is already done skips this and
    // is merely joined.
    SetAllLoading(false);
    if (!WaitLoadingDone(m_stopWaitMs)) {
      LogLoadingStopOverrun();
      SetAllLoading(false);
    }
  }
  // A thread past the wait is waited out, never cut short.
  m_thread.join();
}

void CGraphWnd::ShowLoading(bool on)
{
  if (!m_created)
    return;
  if (on) {
    if (!m_pictureLoaded)
      return;
    if (!m_picture.IsPlaying())
      m_picture.Draw();
    m_picture.show();
  } else {
    m_picture.Stop();
    m_picture.hide();
  }
}

void CGraphWnd::EnableDataButtons(bool enable)
{
  if (m_services.enableDataButtons)
    m_services.enableDataButtons(enable);
}

LResult CGraphWnd::OnLoadPoints(WParam w, LParam l)
{
  // If a build moved the generation from 4 to 5, a queued request carrying 4 is dropped here.
  // Requests from elsewhere carry no generation and are not checked.
  if (w == kSelfRequest && static_cast<uint32_t>(l) != m_generation)
    return 0;  // a request of an earlier build or range
  if (!m_curveMgr.GetCurves().empty() && m_thread.joinable()) {
    StopPWinLoadingPointsThread();
    ShowLoading(false);
    EnableDataButtons(true);
  }
  const std::vector<CCurveBase*>& curves = m_curveMgr.GetCurves();
  if (curves.empty())
    return 0;
  // The flags must be up before the thread starts: RunLoadPass takes a cleared flag as a cancel
  // and would end at once.
  SetAllLoading(true);
  CGraphDataSource* first = SourceOf(curves.front());
  // With the cycle number as X the overview from the build is all there is, so no thread starts.
  // The first curve can speak for the others because all sources of a group are made with the same
  // X type.
  if (first->GetXKey() == kCycleNumberX) {
    // No thread holds the flags: the panel's window reloads may take them again.
    SetAllLoading(false);
    ShowLoading(false);
    EnableDataButtons(true);
    return 1;
  }
  if (m_thread.joinable())
    m_thread.join();
  LoadJob job;
  job.curves = curves;
  job.records = first->Records() ? first->Records()->RecordCount() : 0;
  job.loadable = first->FormatCode() == kLoadedFormat;
  // Taken after the stop above, which moves the generation on; an earlier value would make the
  // window drop this load's own reports.
  job.generation = m_generation;
  job.window = Ref();
  job.owner = this;
  // Set before the thread exists. Set afterwards, it could overwrite the true of a thread that
  // ended quickly, and a later stop would sit out its whole wait.
  m_threadDone.store(false, std::memory_order_release);
  try {
    m_thread = std::thread(&CGraphWnd::ThreadLoadingPoints, std::move(job));
  } catch (const std::system_error&) {
    // No thread came into being, so the done flag goes back to true; otherwise waiting for the
    // load would run into its timeout.
    m_threadDone.store(true, std::memory_order_release);
    SetAllLoading(false);
    ShowLoading(false);
    EnableDataButtons(true);
    return 0;
  }
  // The thread's end report is posted to this same thread and handled only after this method
  // returns, so the picture cannot be hidden before it is shown.
  ShowLoading(true);
  EnableDataButtons(false);
  return 0;
}

void CGraphWnd::ThreadLoadingPoints(LoadJob job)
{
  bool completed = true;
  // A file of another format runs no pass but still reports its end below, which hides the picture
  // and enables the buttons again.
  if (!job.curves.empty() && job.loadable) {
    for (int pass = 0; pass < kPasses && completed; ++pass) {
      job.owner->BeforeLoadPass(pass);
      completed = RunLoadPass(job);
      if (completed)
        job.window.PostMessage(kMsgPassLoaded, job.generation);
    }
  }
  for (CCurveBase* curve : job.curves)
    SourceOf(curve)->SetLoading(false);
  // Posted, not sent: the window's thread may be blocked in the join at this moment and could not
  // answer.
  job.window.PostMessage(kMsgLoadEnded, job.generation);
  CGraphWnd* owner = job.owner;
  {
    // The flag changes under the lock so that WaitLoadingDone cannot test it, miss the
    // notification and then sleep on. The owner is still alive here because the window joins the
    // thread even after it has seen the flag.
    std::lock_guard<std::mutex> hold(owner->m_threadLock);
    owner->m_threadDone.store(true, std::memory_order_release);
  }
  owner->m_threadEnded.notify_all();
}

bool CGraphWnd::RunLoadPass(const LoadJob& job)
{
  CGraphDataSource* first = SourceOf(job.curves.front());
  // The first curve's flag counts for the whole pass and the curve's own flag for its read, so
  // clearing either one ends the pass.
  const auto cancelled = [first](const CGraphDataSource* s) {
    return !first->IsLoading() || !s->IsLoading();
  };
  if (cancelled(first))
    return false;
  for (CCurveBase* curve : job.curves) {
    CGraphDataSource* s = SourceOf(curve);
    if (cancelled(s))
      return false;
    const int level = s->GetDetailLevel();
    // A skipped curve keeps its level, so the next pass tests the same level again.
    if (!LoadsLevel(level, job.records))
      continue;
    // A window build of the plot panel reads the curve's whole point set: let it end first.
    while (curve->IsBuildingWindow() && !cancelled(s))
      std::this_thread::sleep_for(kWindowBuildPoll);
    curve->UpdateCurveData(0.0, 0.0, level);
    // A cleared flag ends a read midway, so the points may be incomplete; leaving here keeps their
    // segments from being committed and the level from moving on.
    if (cancelled(s))
      return false;
    s->CommitSegments();
    curve->Build3ScreenPoints();
    // The level lives in the source and is what makes the passes differ: pass 0 reads level 1 and
    // leaves 4 behind for pass 1.
    s->SetDetailLevel(level + kLevelStep);
  }
  return !cancelled(first);
}

void CGraphWnd::OnPassLoaded(uint32_t generation)
{
  if (generation != m_generation)
    return;
  // The rulers are fitted before the screen points are rebuilt, because those depend on the ruler
  // ranges.
  m_rulerMgr.ApplyRanges(m_savedRanges);
  RebuildAllScreenPoints();
  NoticeLostRecords();
  // The windows the thread built were for the view before the fit: the panel builds them anew.
  m_panel.PostMessage(WM_LOAD_3SCREEN_POINTS);
}

void CGraphWnd::RebuildAllScreenPoints()
{
  for (CCurveBase* curve : m_curveMgr.GetCurves())
    curve->RebuildScreenPoints();
  m_panel.Invalidate();
}

void CGraphWnd::NoticeLostRecords()
{
  if (m_lostRecordsTold || m_cache == nullptr || !m_services.recordsLost)
    return;
  const std::shared_ptr<const RecordFile> file = m_cache->GetRecordFile();
  if (!file || !file->LostRecords())
    return;
  // Set before the call, so a callback that leads back here does not tell twice.
  m_lostRecordsTold = true;
  m_services.recordsLost();
}

void CGraphWnd::OnLoadEnded(uint32_t generation)
{
  if (generation != m_generation)
    return;
  // The thread posts this report before it sets its done flag, so the flag may still be false
  // here. The thread then stays joinable and the next load or stop joins it, without blocking this
  // handler.
  if (m_thread.joinable() && m_threadDone.load(std::memory_order_acquire))
    m_thread.join();
  ShowLoading(false);
  EnableDataButtons(true);
  NoticeLostRecords();
}

// --- reloads ----------------------------------------------------------------------------------

LResult CGraphWnd::OnLoadFullDetail()
{
  const std::vector<CCurveBase*>& curves = m_curveMgr.GetCurves();
  if (curves.empty())
    return 0;
  StopPWinLoadingPointsThread();
  m_panel.StropThreadLoading3ScrnPoints();
  for (CCurveBase* curve : curves) {
    CGraphDataSource* s = SourceOf(curve);
    // The stop may have left the flags cleared, and a read ends early without its flag.
    s->SetLoading(true);
    curve->UpdateCurveData(0.0, 0.0, kLastLoadLevel);
    s->CommitSegments();
    curve->Build3ScreenPoints();
  }
  SetAllLoading(false);
  // Unlike OnPassLoaded, this applies default ranges rather than m_savedRanges, which stay
  // unchanged.
  m_rulerMgr.ApplyRanges(AxisRanges{});
  RebuildAllScreenPoints();
  NoticeLostRecords();
  return 0;
}

LResult CGraphWnd::OnCycleRangeChanged(uint32_t first, uint32_t last)
{
  if (!m_created)
    return 0;
  // With cycles 1 to 3 shown, a request for 1 to 3 reads nothing, unless SetDataSource has marked
  // the data as reloaded since.
  if (!m_dataReloaded && first == m_firstCycle && last == m_lastCycle &&
      first == m_sources->FirstCycle() && last == m_sources->LastCycle())
    return 0;
  m_firstCycle = first;
  m_lastCycle = last;
  m_sources->SetCycleRange(first, last);
  ReloadFromOverview();
  m_dataReloaded = false;
  return 0;
}

void CGraphWnd::ReloadFromOverview()
{
  StopPWinLoadingPointsThread();
  m_panel.StropThreadLoading3ScrnPoints();
  ShowLoading(false);
  EnableDataButtons(true);
  // Raised again after the stop so that the level 0 reads below run through; the level is reset so
  // that the next thread starts from the first load level.
  SetAllLoading(true);
  ResetCurvesLevel();
  std::vector<CCurveBase*> onRuler;
  for (int i = 0; i < 4; ++i) {
    m_curveMgr.CurvesOfRuler(onRuler, &m_yRulers[i]);
    for (CCurveBase* curve : onRuler)
      curve->UpdateCurveData(0.0, 0.0, 0);
  }
  m_rulerMgr.ApplyRanges(AxisRanges{});
  // Kept for OnPassLoaded, which applies the group's own ranges once finer points are in; the
  // overview is fitted with default ranges.
  m_savedRanges = RangesOfCurveGroup(m_group);
  RebuildAllScreenPoints();
  NoticeLostRecords();
  // The generation is read after the stop above has moved it on, so this request is current and
  // any older one in the queue is dropped.
  PostMessage(WM_LOAD_POINTS, kSelfRequest, static_cast<LParam>(m_generation));
}

LResult CGraphWnd::OnReloadCapacityCurves()
{
  bool affected = false;
  for (const CCurveBase* curve : m_curveMgr.GetCurves()) {
    const CGraphDataSource* s = SourceOf(curve);
    affected = affected || IsCapacityOrEnergy(s->GetXKey()) || IsCapacityOrEnergy(s->GetYKey());
  }
  if (affected)
    ReloadFromOverview();
  return 0;
}

LResult CGraphWnd::OnUnitsChanged()
{
  UpdateRulerTitles();
  // The ranges are converted in a copy, still measured against m_rangeUnits; the build then takes
  // over both the copy and the new units. Converting m_group without renewing m_rangeUnits would
  // convert twice at the next change.
  CurveGroup group = m_group;
  // A zoom kept on an axis whose values change their unit keeps showing the same values.
  if (m_services.units != nullptr)
    MoveGroupRangesToUnits(group, m_rangeUnits, *m_services.units);
  // Sent, so the build is finished while the local group still exists, and the generation posted
  // next is the one the build has just set.
  SendMessage(WM_BUILD_CURVES, reinterpret_cast<WParam>(&group));
  PostMessage(WM_LOAD_POINTS, kSelfRequest, static_cast<LParam>(m_generation));
  return 0;
}
