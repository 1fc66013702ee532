#include "program/comparisonview/contrast_wnd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/qt/clipboard.h"
#include "program/comparison/contrast_param.h"
#include "program/comparisonview/contrast_ids.h"
#include "program/curves/contrast_cycle_data_source.h"
#include "program/curves/contrast_file_item.h"
#include "program/curves/contrast_series.h"
#include "program/curves/contrast_step_data_source.h"
#include "program/curves/curve_column_type.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_data_source.h"
#include "program/curves/ruler_units.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/ruler_dlg_scale.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "program/data/value_formatters.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;
using platform::LParam;
using platform::LResult;
using platform::Rect;
using platform::WParam;

namespace {

constexpr double kDefaultRangeMax = 100.0;
constexpr double kRulerValueLimit = 1e9;
constexpr double kRulerMinSpan = 1e-6;

// One file's layout and auxiliary-channel count, read the way its sources read them.
struct FileProbe {
  std::unique_ptr<CDataSource> source;
  ContrastFileLayout Layout() const
  {
    return source ? ContrastFileLayout{&source->Layout(), source->AuxChannelCount()}
                  : ContrastFileLayout{};
  }
};

// A row still loading belongs to its index build's worker: it is neither probed nor drawn
// until it is loaded.
FileProbe ProbeFile(const ContrastFileItem* item)
{
  if (item == nullptr || !item->statistics || item->loaded == 0)
    return {};
  return {std::make_unique<CDataSource>(kCurveTestTime, kCurveTestTime, item->cache.get(),
                                        item->statistics.get(), CDataSource::kGraphSource)};
}

// A cycle's or step's series against time comes in the order of its X (the records of its steps
// in turn), as a whole test's does. (The series against the cycle number is drawn with a mark at
// every point: it is not thinned.)
bool SeriesAscends(const CDataSource* source)
{
  return source != nullptr && contrast::IsTimeKey(source->GetXKey()) &&
         (dynamic_cast<const CContrastCycleDataSource*>(source) != nullptr ||
          dynamic_cast<const CContrastStepDataSource*>(source) != nullptr);
}

// The X extent of a curve's loaded points (for a series of ascending X its ends, else the extremes
// its source delivered); false when it has none.
bool LoadedExtent(const CCurveBase& curve, bool ascending, double& from, double& to)
{
  const CCurveBase::PointSet points = curve.ShareOverviewPoints();
  if (points->empty())
    return false;
  if (ascending) {
    from = points->front().x;
    to = points->back().x;
  } else {
    const NS_ZEQ::NS_ZEQ_GRAPH::CCurveDataSource::Bounds b = curve.GetSource()->GetBounds();
    from = b.xMin;
    to = b.xMax;
  }
  return std::isfinite(from) && std::isfinite(to) && from <= to;
}

// Whether a curve of ascending X holds more points than its column thinning keeps (at most four a
// pixel column) of the columns it covers when [from, to] spans `columns` columns. A long test's
// cycles lie a fraction of a column apart on one time axis, thousands of points each; cycles on a
// common relative time cover the whole width with a few points a column and are drawn as they are.
bool ThinningPays(const CCurveBase& curve, double from, double to, int columns)
{
  constexpr double kKeptPerColumn = 4.0;
  double first = 0.0;
  double last = 0.0;
  if (columns <= 0 || !(to > from) || !LoadedExtent(curve, true, first, last))
    return false;
  const double covered = (last - first) / (to - from) * columns + 1.0;
  return static_cast<double>(curve.GetLoadedCount()) > kKeptPerColumn * covered;
}

std::unique_ptr<CDataSource> MakeSource(const ContrastCurveSpec& planned, const ContrastFileItem& f,
                                        int absoluteTime)
{
  CDataCache* cache = f.cache.get();
  CDataStatistics* statistics = f.statistics.get();
  switch (planned.source) {
    case ContrastSourceKind::kCycle:
      return std::make_unique<CContrastCycleDataSource>(planned.xKey, planned.yKey, cache,
                                                        statistics, f.excludedSteps, planned.index,
                                                        absoluteTime, planned.auxIndex);
    case ContrastSourceKind::kStep:
      return std::make_unique<CContrastStepDataSource>(planned.xKey, planned.yKey, cache,
                                                       statistics, planned.index, absoluteTime,
                                                       planned.auxIndex);
    case ContrastSourceKind::kWhole: break;
  }
  auto whole = std::make_unique<CGraphDataSource>(planned.xKey, planned.yKey, cache, statistics,
                                                  planned.auxIndex);
  whole->SetCycleRange(static_cast<uint32_t>(f.firstCycle), static_cast<uint32_t>(f.lastCycle));
  return whole;
}

CCurveBase* MakeCurve(ContrastCurveClass kind)
{
  switch (kind) {
    case ContrastCurveClass::kFloat: return new CFloatCurve(CCurveBase::kStyleLine);
    case ContrastCurveClass::kCycle: return new CCycleCurve();
    case ContrastCurveClass::kBase: break;
  }
  // A line over time that draws a curve on one pixel (a cycle, step or test of one record) as a
  // dot, as the test's curve window does.
  return new CLineCurve(CCurveBase::kStyleLine);
}

}  // namespace

CContrastWnd::CContrastWnd(QWidget* parent) : CZeqWnd(parent)
{
  SetBackgroundColor(kBackground);
  RegisterMessages();
}

CContrastWnd::~CContrastWnd()
{
  StopLoading();
  m_panel.StropThreadLoading3ScrnPoints();
  m_curveMgr.RemoveAll();
  if (m_releaser.joinable())
    m_releaser.join();
  if (m_exists != nullptr)
    *m_exists = false;
}

void CContrastWnd::RemoveCurves()
{
  std::vector<CCurveBase::PointSet> sets;
  for (const CCurveBase* curve : m_curveMgr.GetCurves()) {
    for (CCurveBase::PointSet& set : curve->SharePointSets())
      sets.push_back(std::move(set));
  }
  m_curveMgr.RemoveAll();
  if (m_releaser.joinable())
    m_releaser.join();
  // Freeing the pages of millions of points takes most of a second: a worker does it. Without a
  // thread the sets are freed here, with the lambda.
  try {
    m_releaser = std::thread([sets = std::move(sets), gate = m_releaseGate]() mutable {
      if (gate)
        gate();
      sets.clear();
    });
  } catch (const std::system_error&) {
  }
}

void CContrastWnd::SetExistsFlag(bool* flag)
{
  m_exists = flag;
  if (m_exists != nullptr)
    *m_exists = true;
}

bool CContrastWnd::Create(QWidget* parent, const Rect& rect, unsigned id)
{
  CreateChild(parent, rect, id);
  OnCreate();
  return m_created;
}

CDataSource* CContrastWnd::SourceOf(const CCurveBase* curve)
{
  return curve ? dynamic_cast<CDataSource*>(curve->GetSource()) : nullptr;
}

// --- creation and layout ----------------------------------------------------------------------

void CContrastWnd::OnCreate()
{
  Relayout();
  CRulerCtrlEx* all[5] = {&m_xRuler, &m_yRulers[0], &m_yRulers[1], &m_yRulers[2], &m_yRulers[3]};
  for (CRulerCtrlEx* r : all) {
    r->SetValueLimit(kRulerValueLimit);
    r->SetMinSpan(kRulerMinSpan);
    r->SetRange(0.0, kDefaultRangeMax);
  }
  m_xRuler.Create(this, m_layout.xRuler, NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, kRulerIdX);
  for (int i = 0; i < 4; ++i) {
    m_yRulers[i].Create(this, m_layout.yRuler[i], kYRulerPositions[i], kRulerIdY1 + i);
    m_yRulers[i].SetFormatter(&m_yFormats[i]);
  }
  m_xRuler.SetFormatter(&m_xFormat);
  for (CRulerCtrlEx* r : all) {
    platform::Font f = GetFont();
    r->SendMessage(CRulerCtrl::kMsgSetFont, reinterpret_cast<WParam>(&f));
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourBackground, kBackground);
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourAxis, kRulerAxisPen);
    r->SetNotifyWindow(&m_panel);
  }
  AttachRulers(m_rulerMgr, m_curveMgr, m_xRuler, m_yRulers);
  m_panel.Create(this, &m_rulerMgr, &m_curveMgr, m_layout.panel);
  m_panel.SetOwnerLoading([this] { return IsLoading(); });
  if (m_services.param != nullptr)
    m_panel.SetBackgroundColour(m_services.param->GetPanelBk());
  m_rulerMgr.ApplyRanges(AxisRanges{});
  if (m_services.param != nullptr)
    LoadRulerGridLines(m_rulerMgr, *m_services.param);
  m_created = true;
}

void CContrastWnd::Relayout()
{
  bool shown[4] = {true, true, true, true};
  if (m_created)
    for (int i = 0; i < 4; ++i) {
      const int index = m_rulerMgr.FindRulerById(static_cast<int>(kRulerIdY1) + i);
      shown[i] = index >= 0 && m_rulerMgr.Setting(index).visible != 0;
    }
  m_metrics = ContrastWndMetrics::FromShown(shown);
  m_layout = CalcContrastWndLayout(GetClientRect(), m_metrics);
  if (!m_created)
    return;
  m_xRuler.MoveWindow(m_layout.xRuler);
  for (int i = 0; i < 4; ++i)
    m_yRulers[i].MoveWindow(m_layout.yRuler[i]);
  m_panel.MoveWindow(m_layout.panel);
  Invalidate();
}

void CContrastWnd::OnSize(int, int)
{
  Relayout();
}

void CContrastWnd::RegisterMessages()
{
  OnMessage(WM_BUILD_CURVES, [this](WParam w, LParam) {
    return OnRebuildCurves(reinterpret_cast<const CurveGroup*>(w));
  });
  OnMessage(WM_DATA_CHANGED, [this](WParam, LParam) {
    UpdateRulerTitles();
    return LResult{0};
  });
  OnMessage(WM_GRAPH_TIP, [this](WParam w, LParam) {
    m_readout = w != 0 ? std::wstring(reinterpret_cast<const wchar_t*>(w)) : std::wstring();
    InvalidateRect(m_layout.readout);
    return LResult{0};
  });
  OnMessage(WM_CURVE_COMMAND, [this](WParam w, LParam l) {
    return OnCurveCommand(static_cast<unsigned>(w), static_cast<unsigned>(l));
  });
  OnMessage(WM_GRAPH_COPY, [this](WParam, LParam) { return OnCopy(); });
  OnMessage(kMsgLoadEnded, [this](WParam w, LParam) {
    OnLoadEnded(static_cast<uint32_t>(w));
    return LResult{0};
  });
  OnMessage(CRulerCtrl::kMsgRulerNotify, [this](WParam w, LParam l) {
    return m_panel.SendMessage(CRulerCtrl::kMsgRulerNotify, w, l);
  });
  OnMessage(WM_SET_PANEL_COLOR, [this](WParam w, LParam) {
    m_panel.SetBackgroundColour(static_cast<COLORREF>(w));
    m_panel.Invalidate();
    return LResult{0};
  });
  OnMessage(contrastview::WM_CONTRAST_COLOUR_CHANGED,
            [this](WParam w, LParam) { return OnFileColours(static_cast<size_t>(w)); });
  OnMessage(contrastview::WM_CONTRAST_SELECT, [this](WParam w, LParam l) {
    return OnSelectFile(reinterpret_cast<const ContrastFileItem*>(w), l);
  });
  OnMessage(contrastview::WM_CONTRAST_SHOW, [this](WParam w, LParam l) {
    return OnShowFile(reinterpret_cast<const ContrastFileItem*>(w), l);
  });
}

// --- commands ---------------------------------------------------------------------------------

bool CContrastWnd::OnCommand(unsigned id)
{
  if (id >= kCmdToolHand && id <= kCmdToolCopy)
    return m_panel.OnCommand(id);
  return NS_ZEQ_WND::CZeqWnd::OnCommand(id);
}

void CContrastWnd::SaveProfile()
{
  // What a ruler dialog confirmed is in the file at once; a file that cannot be written keeps
  // the writes for the next save (the profile logs why).
  if (m_services.profile != nullptr)
    m_services.profile->Save();
}

LResult CContrastWnd::OnCurveCommand(unsigned id, unsigned sender)
{
  switch (id) {
    case kCmdGraphSetting:
    case kCmdCycleStepSetting:
    case kCmdExportCycleData:
    case kCmdFilePrint:
    case kCmdFilePrintPreview:
      if (platform::Window* parent = GetParentWindow())
        parent->SendMessage(WM_CURVE_COMMAND, id, 0);
      return 1;
    case kCmdRulerScale:
      if (EditRulerGridLines(this, m_rulerMgr, sender))
        m_panel.Invalidate();
      if (m_services.param != nullptr)
        SaveRulerGridLines(m_rulerMgr, *m_services.param);
      SaveProfile();
      return 1;
    case kCmdRulerUnit: {
      CRulerDlgUnit dlg(m_services.units, this);
      dlg.m_nColumnType = RulerColumnType(m_group, sender);
      // The sources convert some columns themselves (accumulated and per-cycle capacities and
      // energies): the curves are made again, so that titles and values take the new unit
      // together.
      if (dlg.DoModal() == platform::kIdOk) {
        SaveProfile();
        const CurveGroup group = m_group;
        OnRebuildCurves(&group);
      }
      return 1;
    }
    case kCmdRulerShowCurves:
    case kCmdRulerHideCurves:
      ShowCurvesOfRulers(m_rulerMgr, m_yRulers, sender, id == kCmdRulerShowCurves);
      m_panel.Invalidate();
      return 1;
    default: return 0;
  }
}

// --- titles -----------------------------------------------------------------------------------

void CContrastWnd::UpdateRulerTitles()
{
  // Variable columns are named as the compared files name them: by the first file that holds
  // the column, since a file before it may be of another layout without it.
  const std::vector<const VYK90::VarInfoTable*> layouts =
      m_param != nullptr ? ComparedLayouts(*m_param) : std::vector<const VYK90::VarInfoTable*>();
  const auto title = [&](uint32_t type) {
    if (type == 0)
      return std::wstring();
    for (const VYK90::VarInfoTable* layout : layouts) {
      std::wstring name = GetColumnTypeName(type, ShownTitles(layout));
      if (!name.empty())
        return name;
    }
    return GetColumnTypeName(type, ShownTitles(nullptr));
  };
  m_strList.clear();
  for (int i = 0; i < 4; ++i) {
    const auto type = static_cast<uint32_t>(m_group.yTypes[i]);
    const std::wstring name = title(type);
    const std::wstring withUnit = name + ColumnUnitText(m_services.units, type);
    m_legends[i] = name.empty() ? std::wstring() : L"Y" + std::to_wstring(i + 1) + L" " + name;
    if (!name.empty())
      m_strList.push_back(L"Y" + std::to_wstring(i + 1) + L": " + withUnit);
    m_yRulers[i].m_strTitle = withUnit;
    m_yRulers[i].m_nColumnType = m_group.yTypes[i];
    m_yFormats[i].m_dScale = ColumnUnitScale(m_services.units, type);
    m_yFormats[i].m_dOffset = ColumnUnitOffset(m_services.units, type);
    if (!m_group.items[i].empty())
      m_yRulers[i].SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourAxis,
                               m_group.items[i].front().color);
    m_yRulers[i].Invalidate();
  }
  const auto x = static_cast<uint32_t>(m_group.xType);
  m_xRuler.m_strTitle = title(x) + (x == 0 ? std::wstring() : ColumnUnitText(m_services.units, x));
  m_xRuler.m_nColumnType = m_group.xType;
  m_xFormat.m_dScale = ColumnUnitScale(m_services.units, x);
  m_xFormat.m_dOffset = ColumnUnitOffset(m_services.units, x);
  m_titleTimeType = m_services.units != nullptr ? m_services.units->m_nTimeType : 0;
  m_timeFormat.SetTimeTypeSource(&m_titleTimeType);
  m_xRuler.Invalidate();
  Invalidate();
}

// --- painting ---------------------------------------------------------------------------------

void CContrastWnd::DrawBackground(platform::DrawContext& dc)
{
  CZeqWnd::DrawBackground(dc);
  DrawReadoutBox(dc, GetFont(), m_readout, m_layout.readout);
  const platform::Font old = dc.SetFont(GetFont());
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(kLegendFallback);
  for (size_t i = 0; i < m_strList.size(); ++i) {
    const int left = kLabelLeft + kLabelWidth * static_cast<int>(i);
    const Rect box{left, 0, left + kLabelWidth, kCopyTop};
    dc.FillSolidRect(box, kBackground);
    dc.DrawText(m_strList[i], box, platform::kTextLeft | platform::kTextSingleLine);
  }
  dc.SetFont(old);
}

// --- the composed picture ---------------------------------------------------------------------

void CContrastWnd::DrawAll(platform::DrawContext& dc, const Rect& rect)
{
  dc.FillSolidRect(rect, kBackground);
  const platform::Font old = dc.SetFont(GetFont());
  dc.SetBkMode(platform::BkMode::kTransparent);
  for (int i = 0; i < 4; ++i) {
    const std::vector<CurveGroupItem>& items = m_group.items[i];
    dc.SetTextColor(items.empty() ? kLegendFallback : items.front().color);
    dc.DrawText(m_legends[i], m_layout.legend[i], platform::kTextLeft | platform::kTextSingleLine);
  }
  dc.SetFont(old);
  const auto paint = [&dc](QWidget& child, platform::Point at) {
    const Rect r = static_cast<platform::Window&>(child).GetClientRect();
    if (r.Width() <= 0 || r.Height() <= 0)
      return;
    platform::Bitmap bitmap(r.Width(), r.Height());
    bitmap.Fill(kBackground);
    child.render(&bitmap.Image());
    dc.DrawBitmap(at, bitmap);
  };
  const int* w = m_metrics.w;
  const int panelWidth = m_layout.panel.Width();
  const int xs[4] = {0, w[0], w[0] + w[1] + panelWidth, w[0] + w[1] + panelWidth + w[2]};
  for (int i = 0; i < 4; ++i)
    if (w[i] > 0)
      paint(m_yRulers[i], {xs[i], kCopyTop});
  paint(m_panel, {w[0] + w[1], kCopyTop});
  paint(m_xRuler, {w[0] + w[1], kCopyTop + m_layout.panel.Height()});
}

LResult CContrastWnd::OnCopy()
{
  const int width = m_layout.inner.Width();
  const int height = m_layout.inner.Height() + kCopyTop;
  if (width <= 0 || height <= 0)
    return 0;
  platform::Bitmap bitmap(width, height);
  {
    platform::DrawContext dc(bitmap);
    DrawAll(dc, Rect{0, 0, width, height});
  }
  platform::SetClipboardBitmap(bitmap);
  return 0;
}

// --- building and loading ---------------------------------------------------------------------

LResult CContrastWnd::OnRebuildCurves(const CurveGroup* group)
{
  if (group == nullptr || !m_created)
    return 0;
  StopLoading();
  m_panel.StropThreadLoading3ScrnPoints();
  m_group = *group;
  // The readout of the previous group's values goes with its curves.
  m_readout.clear();
  InvalidateRect(m_layout.readout);
  RemoveCurves();
  for (int i = 0; i < 4; ++i)
    m_rulerMgr.ShowRulerById(m_group.yTypes[i] != 0 ? 1 : 0, static_cast<int>(kRulerIdY1) + i);
  const auto x = static_cast<uint32_t>(m_group.xType);
  m_xRuler.SetFormatter(contrast::IsTimeKey(x) ? static_cast<CJqGraphFormat*>(&m_timeFormat)
                        : x == curve_columns::kCycleNumber
                            ? static_cast<CJqGraphFormat*>(&m_cycleFormat)
                            : static_cast<CJqGraphFormat*>(&m_xFormat));
  if (m_param != nullptr) {
    std::vector<FileProbe> probes;
    std::vector<ContrastFileLayout> layouts;
    for (const ContrastFileItem* item : m_param->items) {
      probes.push_back(ProbeFile(item));
      layouts.push_back(probes.back().Layout());
    }
    for (const ContrastCurveSpec& planned : BuildContrastCurveSpecs(m_group, *m_param, layouts))
      Realise(planned);
  }
  m_rulerMgr.ApplyRanges(AxisRanges{});
  UpdateRulerTitles();
  Relayout();
  m_panel.Invalidate();
  StartLoading();
  return 0;
}

void CContrastWnd::Realise(const ContrastCurveSpec& planned)
{
  const ContrastFileItem* file = FileAt(planned.file);
  if (file == nullptr || !file->statistics || file->loaded == 0)
    return;
  CCurveBase* curve = MakeCurve(planned.curveClass);
  curve->SetColour(planned.colour);
  curve->SetVisible(planned.shown);
  if (planned.profileSelectedColour)
    curve->SetSelectedColour(m_profileSelected);
  std::unique_ptr<CDataSource> source = MakeSource(planned, *file, m_param->absoluteTime);
  // The columns a source converts itself (accumulated and per-cycle capacities, energies and
  // voltages) come in the unit their ruler's title names.
  if (m_services.param != nullptr && m_services.units != nullptr)
    source->SetSettings(CurveValueSettingsOf(*m_services.param, *m_services.units));
  if (m_curveMgr.AddUnloaded(curve, std::move(source), &m_xRuler, &m_yRulers[planned.axis]) < 0)
    delete curve;  // the curve took the source and frees it
}

void CContrastWnd::StartLoading()
{
  const std::vector<CCurveBase*>& curves = m_curveMgr.GetCurves();
  if (curves.empty())
    return;
  m_stop.store(false, std::memory_order_release);
  m_threadDone.store(false, std::memory_order_release);
  try {
    m_thread = std::thread(&CContrastWnd::LoadPoints, curves, Ref(), m_generation,
                           m_layout.panel.Width(), &m_stop, &m_threadDone);
  } catch (const std::system_error&) {
    m_threadDone.store(true, std::memory_order_release);
  }
}

void CContrastWnd::LoadPoints(std::vector<CCurveBase*> curves, platform::WindowRef window,
                              uint32_t generation, int columns, std::atomic<bool>* stop,
                              std::atomic<bool>* done)
{
  double from = std::numeric_limits<double>::infinity();
  double to = -from;
  for (CCurveBase* curve : curves) {
    if (stop->load(std::memory_order_acquire))
      break;
    // A whole-test source reads every record of its cycles (its overview would start each step
    // at its end record); the cycle and step sources read all of theirs at any level.
    auto* whole = dynamic_cast<CGraphDataSource*>(curve->GetSource());
    curve->UpdateCurveData(
        0.0, 0.0,
        whole != nullptr ? CGraphDataSource::kEveryRecordLevel : CCurveDataSource::kModeOverview);
    if (whole != nullptr)
      whole->CommitSegments();
    double a = 0.0;
    double b = 0.0;
    const CDataSource* source = SourceOf(curve);
    const bool ascending =
        source != nullptr &&
        (SeriesAscends(source) || source->GetXKind() == CCurveDataSource::kXAscending);
    if (source != nullptr && LoadedExtent(*curve, ascending, a, b)) {
      from = std::min(from, a);
      to = std::max(to, b);
    }
  }
  // The rulers are fitted to the curves' extent: a cycle's or step's curve that holds many points
  // a pixel column there is thinned and windowed by X from now on, as a whole test's is.
  for (CCurveBase* curve : curves) {
    if (stop->load(std::memory_order_acquire))
      break;
    CDataSource* source = SourceOf(curve);
    if (SeriesAscends(source) && ThinningPays(*curve, from, to, columns))
      source->SetXKind(CCurveDataSource::kXAscending);
    // Thinned here, off the window's thread, before a paint can draw the whole load.
    curve->Build3ScreenPoints();
  }
  window.PostMessage(kMsgLoadEnded, generation);
  done->store(true, std::memory_order_release);
}

void CContrastWnd::StopLoading()
{
  ++m_generation;
  if (!m_thread.joinable())
    return;
  m_stop.store(true, std::memory_order_release);
  m_thread.join();
}

void CContrastWnd::OnLoadEnded(uint32_t generation)
{
  if (generation != m_generation)
    return;
  if (m_thread.joinable())
    m_thread.join();
  m_rulerMgr.ApplyRanges(AxisRanges{});
  // The displays are thinned to the panel's pixel columns for the fitted view: a whole test keeps
  // up to a million points, which the window's thread would otherwise map and draw at every paint.
  for (CCurveBase* curve : m_curveMgr.GetCurves()) {
    curve->Build3ScreenPoints();
    curve->RebuildScreenPoints();
  }
  m_panel.Invalidate();
}

// --- the comparison's messages ----------------------------------------------------------------

const ContrastFileItem* CContrastWnd::FileAt(size_t index) const
{
  return m_param != nullptr && index < m_param->items.size() ? m_param->items[index] : nullptr;
}

LResult CContrastWnd::OnFileColours(size_t index)
{
  const ContrastFileItem* file = FileAt(index);
  if (file == nullptr)
    return 0;
  std::vector<CCurveBase*> curves;
  m_curveMgr.CollectCurvesOfFile(file->statistics.get(), &curves);
  for (CCurveBase* curve : curves) {
    const int axis = curve->GetYRuler()->GetId() - static_cast<int>(kRulerIdY1);
    if (axis < 0 || axis >= ContrastFileItem::kAxes)
      continue;
    curve->SetColour(file->colours[axis]);
    curve->Redraw();
  }
  return 0;
}

LResult CContrastWnd::OnSelectFile(const ContrastFileItem* item, LParam which)
{
  if (item == nullptr || m_param == nullptr)
    return 0;
  m_curveMgr.ClearSelection(false);
  std::vector<CCurveBase*> curves;
  m_curveMgr.CollectCurvesOfFile(item->statistics.get(), &curves);
  for (CCurveBase* curve : curves)
    if (which == kAllOfFile || CContrastCurveMgr::SourceMatches(*SourceOf(curve), m_param->mode,
                                                                static_cast<uint32_t>(which)))
      curve->SetSelected(1);
  m_panel.Invalidate();
  return 0;
}

LResult CContrastWnd::OnShowFile(const ContrastFileItem* item, LParam which)
{
  if (item == nullptr)
    return 0;
  const auto* cycles = reinterpret_cast<const std::vector<uint32_t>*>(which);
  std::vector<CCurveBase*> curves;
  m_curveMgr.CollectCurvesOfFile(item->statistics.get(), &curves);
  for (CCurveBase* curve : curves) {
    bool shown = true;
    if (which != kAllOfFile) {
      const auto* cycle = dynamic_cast<const CContrastCycleDataSource*>(SourceOf(curve));
      shown = cycle != nullptr && cycles != nullptr &&
              std::find(cycles->begin(), cycles->end(), cycle->GetCycle()) != cycles->end();
    }
    curve->SetVisible(shown);
  }
  m_panel.Invalidate();
  return 0;
}
