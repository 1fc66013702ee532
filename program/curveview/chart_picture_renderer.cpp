#include "program/curveview/chart_picture_renderer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "program/curves/graph_data_source.h"
#include "program/curves/graph_wnd_layout.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/graph_painter.h"
#include "program/curveview/graph_wnd.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "program/data/value_formatters.h"

using NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase;
using NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis;
using platform::Rect;

namespace {

// How often the watcher looks at the stop flag while points are read.
constexpr auto kStopPoll = std::chrono::milliseconds(5);

// An axis without a window, given its side and control id.
class COffscreenAxis : public CRulerAxis {
public:
  void Identify(int position, int id) { SetIdentity(position, id); }
};

// The panel as the curves see it, without a window: it draws nothing at once.
class COffscreenPanel : public NS_ZEQ::NS_ZEQ_GRAPH::ICurvePanel {
public:
  explicit COffscreenPanel(COLORREF background) : m_background(background) {}
  bool HasWindow() const override { return true; }
  COLORREF GetBackgroundColour() const override { return m_background; }
  void DrawCurveNow(CCurveBase&) override {}
  COLORREF GetPixelColour(int, int) const override { return m_background; }
  void RepaintAll() override {}

private:
  COLORREF m_background;
};

// Clears every source's loading flag once `stop` is set, until it is dismissed.
class CStopWatcher {
public:
  CStopWatcher(const std::atomic<bool>& stop, const std::vector<CCurveBase*>& curves)
      : m_thread([this, &stop, curves] { Watch(stop, curves); })
  {
  }
  ~CStopWatcher()
  {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

private:
  void Watch(const std::atomic<bool>& stop, const std::vector<CCurveBase*>& curves)
  {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_done) {
      if (stop.load(std::memory_order_relaxed)) {
        for (CCurveBase* c : curves)
          CGraphWnd::SourceOf(c)->SetLoading(false);
        return;
      }
      m_wake.wait_for(hold, kStopPoll);
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

// The window's parts for one picture: rulers, managers, formats, titles and layout.
class COffscreenGraph {
public:
  COffscreenGraph(const ChartPictureSetup& setup, int width, int height)
      : m_setup(setup), m_width(width), m_height(height), m_panel(setup.plot.background)
  {
    m_x.Identify(NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, static_cast<int>(kRulerIdX));
    SetupGraphRuler(m_x);
    m_x.SetFormatter(&m_formats.x);
    m_rulers.SetCurveManager(&m_curves);
    m_rulers.SetXRuler(&m_x);
    m_rulers.XSetting() = setup.xGrid;
    for (int i = 0; i < 4; ++i) {
      m_y[i].Identify(kYRulerPositions[i], static_cast<int>(kRulerIdY1) + i);
      SetupGraphRuler(m_y[i]);
      m_y[i].SetFormatter(&m_formats.y[i]);
      m_rulers.AddRuler(&m_y[i]);
      m_rulers.Setting(i) = setup.yGrid[i];
      m_yColours[i] = PlainGraphRulerColours();
    }
    m_curves.SetPanel(&m_panel);
  }

  // The curves, titles and layout of the group, with the level-0 overview fitted.
  void Build(const CurveGroup& group);
  // Every curve's points at full detail; false when `stop` ended the reading.
  bool Load(const std::atomic<bool>& stop);
  void Paint(platform::Bitmap& bitmap);

private:
  GraphCurveTargets Targets();
  CGraphDataSource* NewSource(const CurveGroup& group, int axis, int32_t auxIndex) const;
  void ApplyTitles(const CurveGroup& group);
  void Layout();
  void RebuildScreenPoints();

  const ChartPictureSetup& m_setup;
  int m_width;
  int m_height;
  COffscreenPanel m_panel;
  COffscreenAxis m_x;
  COffscreenAxis m_y[4];
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager m_curves;
  CRulerManagerEx m_rulers;
  GraphAxisFormats m_formats;
  GraphWndLayout m_layout;
  std::wstring m_labels[4];
  COLORREF m_labelColours[4] = {};
  std::wstring m_xTitle;
  NS_ZEQ::NS_ZEQ_GRAPH::RulerColours m_yColours[4];
};

GraphCurveTargets COffscreenGraph::Targets()
{
  return GraphCurveTargetsOf(m_curves, m_rulers, m_x, m_y, nullptr);
}

CGraphDataSource* COffscreenGraph::NewSource(const CurveGroup& group, int axis,
                                             int32_t auxIndex) const
{
  auto* source = new CGraphDataSource(static_cast<uint32_t>(group.xType),
                                      static_cast<uint32_t>(group.yTypes[axis]), m_setup.file,
                                      auxIndex);
  source->SetCycleRange(m_setup.firstCycle, m_setup.lastCycle);
  source->SetSettings(m_setup.settings);
  return source;
}

void COffscreenGraph::Build(const CurveGroup& group)
{
  const GraphCurveTargets targets = Targets();
  for (int i = 0; i < 4; ++i) {
    m_rulers.ShowRulerById(group.yTypes[i] != 0 ? 1 : 0, static_cast<int>(kRulerIdY1) + i);
    SetGraphScaleHints(targets, i, 0, m_setup.hints);
  }
  m_x.SetFormatter(m_formats.ForX(static_cast<uint32_t>(group.xType)));
  const GraphSourceMaker make = [this, &group](int axis, int32_t aux) {
    return NewSource(group, axis, aux);
  };
  for (int i = 0; i < 4; ++i) {
    if (group.yTypes[i] != 0)
      BuildGraphAxisCurves(group, i, targets, m_setup.hints, make);
  }
  m_rulers.ApplyRanges(AxisRanges{});
  ApplyTitles(group);
  Layout();
  RebuildScreenPoints();
}

void COffscreenGraph::ApplyTitles(const CurveGroup& group)
{
  const GraphAxisTitles t =
      GraphTitlesOf(group, m_setup.hasUnits ? &m_setup.units : nullptr,
                    TitleSource{m_setup.language, &m_setup.file.layout});
  for (int i = 0; i < t.named; ++i) {
    if (group.yTypes[i] == 0)
      continue;
    m_labels[i] = t.y[i];
    m_labelColours[i] = t.yColour[i];
    m_formats.y[i].m_dScale = t.yScale[i];
    if (!group.items[i].empty())
      m_yColours[i] = AxisGraphRulerColours(m_yColours[i], t.yColour[i]);
  }
  if (!t.complete)
    return;
  m_formats.x.m_dScale = t.xScale;
  m_xTitle = t.x;
}

void COffscreenGraph::Layout()
{
  bool shown[4] = {};
  for (int i = 0; i < 4; ++i)
    shown[i] = m_rulers.Setting(i).visible != 0;
  m_layout = CalcGraphWndLayout(m_width, m_height, GraphMetricsFor(shown, m_labels, m_setup.font));
  const auto size = [](const Rect& r) { return Rect{0, 0, r.Width(), r.Height()}; };
  m_x.Resize(size(m_layout.xRuler));
  for (int i = 0; i < 4; ++i)
    m_y[i].Resize(size(m_layout.yRuler[i]));
}

void COffscreenGraph::RebuildScreenPoints()
{
  for (CCurveBase* curve : m_curves.GetCurves())
    curve->RebuildScreenPoints();
}

bool COffscreenGraph::Load(const std::atomic<bool>& stop)
{
  const std::vector<CCurveBase*>& curves = m_curves.GetCurves();
  bool stopped = false;
  {
    CStopWatcher watcher(stop, curves);
    for (CCurveBase* curve : curves) {
      CGraphDataSource* s = CGraphWnd::SourceOf(curve);
      s->SetLoading(true);
      stopped = stop.load(std::memory_order_relaxed);
      if (stopped)
        break;
      curve->UpdateCurveData(0.0, 0.0, kLastLoadLevel);
      stopped = stop.load(std::memory_order_relaxed);
      if (stopped)
        break;
      s->CommitSegments();
      curve->Build3ScreenPoints();
    }
  }
  for (CCurveBase* curve : curves)
    CGraphWnd::SourceOf(curve)->SetLoading(false);
  if (stopped)
    return false;
  // The fit moves the view: each curve's display window follows it, as the window's panel
  // reloads its curves after a fit.
  m_rulers.ApplyRanges(AxisRanges{});
  for (CCurveBase* curve : curves)
    curve->Build3ScreenPoints();
  RebuildScreenPoints();
  return true;
}

void COffscreenGraph::Paint(platform::Bitmap& bitmap)
{
  GraphPaintParts parts;
  parts.layout = &m_layout;
  parts.font = m_setup.font;
  parts.labels = m_labels;
  parts.labelColours = m_labelColours;
  parts.rulers = &m_rulers;
  parts.curves = &m_curves;
  parts.xRuler = &m_x;
  parts.xColours = PlainGraphRulerColours();
  parts.xTitle = m_xTitle;
  for (int i = 0; i < 4; ++i) {
    parts.yRulers[i] = &m_y[i];
    parts.yColours[i] = m_yColours[i];
  }
  parts.plot = m_setup.plot;
  platform::DrawContext dc(bitmap);
  PaintGraph(dc, parts, Rect{0, 0, m_width, m_height});
}

}  // namespace

ChartPictureSetup ChartPictureSetupOf(CGraphWnd& wnd)
{
  const GraphWndServices& services = wnd.Services();
  ChartPictureSetup setup =
      ChartPictureSetupOf(wnd.Cache(), wnd.Statistics(), services.units, wnd.GetFont());
  if (services.param != nullptr && services.units != nullptr)
    setup.settings = CurveValueSettingsOf(*services.param, *services.units);
  CGraphDataMgr range(wnd.Cache(), wnd.Statistics());
  range.SetCycleRange(wnd.FirstCycle(), wnd.LastCycle());
  setup.firstCycle = range.FirstCycle();
  setup.lastCycle = range.LastCycle();
  setup.hints = wnd.Hints();
  setup.xGrid = wnd.Rulers().XSetting();
  for (int i = 0; i < 4 && i < wnd.Rulers().GetRulerCount(); ++i)
    setup.yGrid[i] = wnd.Rulers().Setting(i);
  setup.plot = wnd.Panel().GetColours();
  return setup;
}

ChartPictureSetup ChartPictureSetupOf(CDataCache* cache, CDataStatistics* statistics,
                                      const CUnitScheme* units, const platform::Font& font)
{
  ChartPictureSetup setup;
  setup.file = TakeSourceFileSnapshot(cache, statistics);
  if (units != nullptr) {
    setup.units = *units;
    setup.units.SetProfile(nullptr);
    setup.hasUnits = true;
  }
  setup.language = ShownTitles(nullptr).language;
  const uint32_t cycles = setup.file.index ? static_cast<uint32_t>(setup.file.index->Cycles().size()) : 0;
  setup.firstCycle = 0;
  setup.lastCycle = cycles == 0 ? 0 : cycles - 1;
  setup.hints = ScaleHintsOf(cache);
  setup.plot.background = NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel::kDefaultBackground;
  setup.plot.frame = NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel::kDefaultFrame;
  setup.font = font;
  return setup;
}

CChartPictureRenderer::CChartPictureRenderer(ChartPictureSetup setup) : m_setup(std::move(setup))
{
}

CChartPictureRenderer::~CChartPictureRenderer() = default;

platform::Bitmap CChartPictureRenderer::DrawGroupBitmap(const CurveGroup& group, int width,
                                                        int height, const std::atomic<bool>& stop)
{
  if (width <= 0 || height <= 0 || stop.load(std::memory_order_relaxed))
    return {};
  COffscreenGraph graph(m_setup, width, height);
  graph.Build(group);
  if (!graph.Load(stop))
    return {};
  platform::Bitmap bitmap(width, height);
  graph.Paint(bitmap);
  return bitmap;
}

bool CChartPictureRenderer::DrawGroup(const CurveGroup& group, int width, int height,
                                      const std::atomic<bool>& stop,
                                      reports::ChartPicture& picture)
{
  picture = {};
  const platform::Bitmap bitmap = DrawGroupBitmap(group, width, height, stop);
  if (bitmap.IsNull() || !bitmap.EncodePng(picture.png)) {
    picture = {};
    return false;
  }
  picture.width = width;
  picture.height = height;
  return true;
}
