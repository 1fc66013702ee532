#include "program/curveview/chart_picture_renderer.h"

#include <algorithm>
#include <array>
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

// What a lone ruler on a side of the plot gives back to the plot in a picture: the window keeps a
// wide gap beside it, a picture needs only the ruler's own width.
constexpr int kLoneRulerGapGiven = 30;

// The window's layout with the plot widened over the gaps beside lone rulers, as far as the
// side's widest title (`titleWidths`, left and right) still fits beside the plot; the X ruler,
// the tip strip and the titles follow the plot's edges.
void WidenPlot(GraphWndLayout& l, const bool shown[4], const int titleWidths[2], int width)
{
  const auto given = [](int room, int title) {
    return std::clamp(room - GraphWndMetrics::kTitleInset - GraphWndMetrics::kTitleMargin - title,
                      0, kLoneRulerGapGiven);
  };
  if (shown[1] && !shown[0]) {
    const int g = given(l.panel.left, titleWidths[0]);
    l.yRuler[1].right -= g;
    l.panel.left -= g;
  }
  if (shown[2] && !shown[3]) {
    const int g = given(width - l.panel.right, titleWidths[1]);
    l.yRuler[2].left += g;
    l.panel.right += g;
  }
  l.xRuler.left = l.tip.left = l.panel.left;
  l.xRuler.right = l.tip.right = l.panel.right;
  for (int i : {0, 1})
    l.label[i].right = l.panel.left - GraphWndMetrics::kTitleInset;
  for (int i : {2, 3})
    l.label[i].left = l.panel.right + GraphWndMetrics::kTitleInset;
}

// The X labels of a picture: every major tick labelled (the window thins a bottom ruler's labels
// to every other or every third); the ruler itself widens its ticks' spacing when labels would
// not fit, so that none overlap.
class CPictureTimeFormat : public CJqGrpahFormatTime {
public:
  std::wstring& FormatLabel(std::wstring& out, double value, int /*flag*/,
                            const CRulerAxis& ruler) override
  {
    if (IsZeroTick(value, ruler.GetTickStep()))
      out = L"0";
    else if (value < 0.0)
      out = L"-0";
    else
      Format(out, value, ruler);
    return out;
  }
};

class CPictureFloatFormat : public CJqGraphFormatFloat {
public:
  std::wstring& FormatLabel(std::wstring& out, double value, int /*flag*/,
                            const CRulerAxis& ruler) override
  {
    Format(out, ToLabel(value), ruler);
    return out;
  }
};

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
  COffscreenGraph(const ChartPictureSetup& setup, int width, int height, bool printed)
      : m_setup(setup), m_width(width), m_height(height), m_printed(printed),
        m_panel(setup.plot.background)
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
  std::array<int, 2> TitleWidths() const;  // of the widest title left and right of the plot
  void RebuildScreenPoints();

  const ChartPictureSetup& m_setup;
  int m_width;
  int m_height;
  bool m_printed;
  COffscreenPanel m_panel;
  COffscreenAxis m_x;
  COffscreenAxis m_y[4];
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager m_curves;
  CRulerManagerEx m_rulers;
  GraphAxisFormats m_formats;
  CPictureTimeFormat m_pictureTime;
  CPictureFloatFormat m_pictureX;
  GraphWndLayout m_layout;
  std::wstring m_labels[4];
  COLORREF m_labelColours[4] = {};
  std::wstring m_xTitle;
  NS_ZEQ::NS_ZEQ_GRAPH::RulerColours m_yColours[4];
  bool m_carries[4] = {};  // the Y ruler carries curves of the group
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
  for (int i = 0; i < 4; ++i)
    m_carries[i] = group.yTypes[i] != 0;
  for (int i = 0; i < 4; ++i) {
    m_rulers.ShowRulerById(group.yTypes[i] != 0 ? 1 : 0, static_cast<int>(kRulerIdY1) + i);
    SetGraphScaleHints(targets, i, 0, m_setup.hints);
  }
  CJqGraphFormat* x = m_formats.ForX(static_cast<uint32_t>(group.xType));
  if (m_printed && x == &m_formats.time)
    x = &m_pictureTime;
  else if (m_printed && x == &m_formats.x)
    x = &m_pictureX;
  m_x.SetFormatter(x);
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
    m_formats.y[i].m_dOffset = t.yOffset[i];
    if (!group.items[i].empty())
      m_yColours[i] = AxisGraphRulerColours(m_yColours[i], t.yColour[i]);
  }
  // A picture names each axis once: a title whose side's outer box stays empty moves into it
  // (the window shows it in both boxes then).
  for (int outer : {0, 2}) {
    if (m_printed && m_labels[outer].empty() && !m_labels[outer + 1].empty()) {
      m_labels[outer] = m_labels[outer + 1];
      m_labelColours[outer] = m_labelColours[outer + 1];
      m_labels[outer + 1].clear();
    }
  }
  if (!t.complete)
    return;
  m_formats.x.m_dScale = t.xScale;
  m_formats.x.m_dOffset = t.xOffset;
  m_pictureX.m_dScale = t.xScale;
  m_pictureX.m_dOffset = t.xOffset;
  m_xTitle = t.x;
}

void COffscreenGraph::Layout()
{
  // Only the rulers that carry curves take room: the plot uses the rest of the picture's width.
  bool shown[4] = {};
  for (int i = 0; i < 4; ++i)
    shown[i] = m_rulers.Setting(i).visible != 0 && (m_carries[i] || !m_printed);
  m_layout = CalcGraphWndLayout(m_width, m_height, GraphMetricsFor(shown, m_labels, m_setup.font));
  if (m_printed)
    WidenPlot(m_layout, shown, TitleWidths().data(), m_width);
  const auto size = [](const Rect& r) { return Rect{0, 0, r.Width(), r.Height()}; };
  m_x.Resize(size(m_layout.xRuler));
  for (int i = 0; i < 4; ++i)
    m_y[i].Resize(size(m_layout.yRuler[i]));
}

std::array<int, 2> COffscreenGraph::TitleWidths() const
{
  platform::Bitmap scratch(1, 1);
  platform::DrawContext dc(scratch);
  dc.SetFont(m_setup.font);
  std::array<int, 2> widths = {0, 0};
  for (int i = 0; i < 4; ++i) {
    int& side = widths[i < 2 ? 0 : 1];
    side = std::max(side, m_labels[i].empty() ? 0 : dc.GetTextExtent(m_labels[i]).cx);
  }
  return widths;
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
                                                        int height, const std::atomic<bool>& stop,
                                                        bool printed)
{
  if (width <= 0 || height <= 0 || stop.load(std::memory_order_relaxed))
    return {};
  COffscreenGraph graph(m_setup, width, height, printed);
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
  return Draw(group, width, height, stop, false, picture);
}

bool CChartPictureRenderer::DrawPrintedGroup(const CurveGroup& group, int width, int height,
                                             const std::atomic<bool>& stop,
                                             reports::ChartPicture& picture)
{
  return Draw(group, width, height, stop, true, picture);
}

bool CChartPictureRenderer::Draw(const CurveGroup& group, int width, int height,
                                 const std::atomic<bool>& stop, bool printed,
                                 reports::ChartPicture& picture)
{
  picture = {};
  const platform::Bitmap bitmap = DrawGroupBitmap(group, width, height, stop, printed);
  if (bitmap.IsNull() || !bitmap.EncodePng(picture.png)) {
    picture = {};
    return false;
  }
  picture.width = width;
  picture.height = height;
  return true;
}
