/*
 * Builds and runs a curve window in which one X ruler and four Y rulers stand around a plot panel,
 * with axis titles and a readout strip painted by the window itself. OnCreate wires the rulers,
 * the curve and ruler managers and the panel together, and sets a flag that later calls test
 * before they touch the child windows. After that, nearly all control arrives as messages:
 * RegisterMessages maps each one to a handler, which updates the shared curve group, forwards to
 * the panel or reports to the parent. Layout follows from metrics of the visible rulers and their
 * titles, so a title change can move every child. The data source may be set before or after
 * creation.
 */
#include "program/curveview/graph_wnd.h"

#include <algorithm>
#include <array>

#include "platform/qt/clipboard.h"
#include "platform/qt/message_box.h"
#include "program/curves/curve_menus.h"
#include "program/curves/graph_data_source.h"
#include "program/curves/ruler_units.h"
#include "program/curveview/curve_messages.h"
#include "program/curveview/ruler_dlg_scale.h"
#include "program/curveview/ruler_dlg_unit.h"
#include "program/data/data_cache.h"
#include "program/data/data_statistics.h"
#include "program/data/value_formatters.h"
#include "program/settings/ketrin_parameter.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/xml_profile.h"

// The compiled-in pictures of the curve windows (a static library keeps its resources only when
// they are named).
static void InitCurvePictures()
{
  // The macro declares a function in the scope where it is expanded, so this helper has to stay
  // outside any namespace, including the unnamed one below, or the link fails.
  Q_INIT_RESOURCE(curve_pictures);
}

using NS_ZEQ::NS_ZEQ_GRAPH::CRulerCtrl;
using platform::LParam;
using platform::LResult;
using platform::Rect;
using platform::WParam;

namespace {

// The panel's own message that the rulers' notifications travel in.
constexpr unsigned kPanelMessage = CRulerCtrl::kMsgRulerNotify;
// Microseconds in one hour: 3600 seconds times 1,000,000. WM_LOCATE_TIME divides by it to get the
// hours of the X axis.
constexpr double kHourUs = 3600000000.0;

}  // namespace

void CGraphWndSourceMgr::RemoveAt(size_t index)
{
  // An index past the end is ignored. Sources behind the removed one move down by one place, so
  // indexes kept elsewhere must be adjusted.
  if (index < m_sources.size())
    m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(index));
}

CGraphWnd::CGraphWnd(QWidget* parent) : CZeqWnd(parent)
{
  // Only handlers are set up here. The rulers and the panel get their windows in OnCreate, and
  // m_sources stays null until then.
  SetBackgroundColor(kBackground);
  RegisterMessages();
}

CGraphWnd::~CGraphWnd()
{
  // Both loaders are stopped before the sources and curves are emptied, so that no loader is still
  // at work on what is removed below.
  StopPWinLoadingPointsThread();
  m_panel.StropThreadLoading3ScrnPoints();
  if (m_pictureLoaded)
    m_picture.UnLoad();
  // Null when the window was constructed but never created.
  if (m_sources)
    m_sources->RemoveAll();
  m_curveMgr.RemoveAll();
}

bool CGraphWnd::Create(QWidget* parent, const Rect& rect, unsigned id)
{
  CreateChild(parent, rect, id);
  OnCreate();
  return m_created;
}

// --- creation and layout ----------------------------------------------------------------------

std::array<CRulerCtrlEx*, 5> CGraphWnd::AllRulers()
{
  // X comes first, then the Y rulers in axis order. The pointers refer to members and are good as
  // long as the window lives.
  return {&m_xRuler, &m_yRulers[0], &m_yRulers[1], &m_yRulers[2], &m_yRulers[3]};
}

void CGraphWnd::OnCreate()
{
  // The order matters: the rectangles must exist before the children are created from them, and
  // the rulers are attached to the managers before the panel receives those managers.
  CalcLayout();
  SetupRulers();
  m_xRuler.Create(this, m_layout.xRuler, NS_ZEQ::NS_ZEQ_GRAPH::kRulerBottom, kRulerIdX);
  // Control ids run on from kRulerIdY1, so the ruler of axis 2 has the id kRulerIdY1 + 2.
  for (int i = 0; i < 4; ++i)
    m_yRulers[i].Create(this, m_layout.yRuler[i], kYRulerPositions[i], kRulerIdY1 + i);
  platform::Font font = GetFont();
  for (CRulerCtrlEx* r : AllRulers()) {
    // The message carries the address of this copy, which lives for one pass of the loop only.
    // That suffices because SendMessage returns after the ruler has handled it.
    platform::Font f = font;
    r->SendMessage(CRulerCtrl::kMsgSetFont, reinterpret_cast<WParam>(&f));
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourAxis, kRulerAxisGrey);
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourBackground, kBackground);
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourInnerBand, kRulerBand);
    r->SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourOuterBand, kRulerBand);
    // Notifications go straight to the panel. Those that reach this window instead are passed on
    // by the kPanelMessage handler.
    r->SetNotifyWindow(&m_panel);
  }
  AttachRulers(m_rulerMgr, m_curveMgr, m_xRuler, m_yRulers);
  m_panel.Create(this, &m_rulerMgr, &m_curveMgr, m_layout.panel);
  m_panel.SetOwnerLoading([this] { return IsLoadingThreadRunning(); });
  m_panel.SetOnReloaded([this] { NoticeLostRecords(); });
  if (m_services.param != nullptr)
    m_panel.SetBackgroundColour(m_services.param->GetPanelBk());
  m_panel.Invalidate();
  m_rulerMgr.ApplyRanges(AxisRanges{});
  // A data source set before creation was only stored in m_cache and m_statistics; it reaches a
  // source manager here.
  m_sources = std::make_unique<CGraphWndSourceMgr>(m_cache, m_statistics);
  m_sources->SetCycleRange(CGraphDataMgr::kInitialFirstCycle, CGraphDataMgr::kInitialLastCycle);
  ReadGridLines();
  m_picture.CreateChild(this, kPictureRect, kPictureId);
  m_picture.hide();
  InitCurvePictures();
  // The picture resources are registered just before this, since a path into them can be resolved
  // only afterwards.
  m_pictureLoaded = m_picture.Load(QString::fromLatin1(kLoadingPicture));
  // Set last, because Relayout, UpdateRulerTitles and SetDataSource take it to mean that the
  // children and m_sources exist.
  m_created = true;
}

void CGraphWnd::SetupRulers()
{
  for (CRulerCtrlEx* r : AllRulers()) {
    SetupGraphRuler(*r);
  }
  // The rulers are handed the addresses of these formatters. UpdateRulerTitles later changes scale
  // and offset in the same objects without setting them again, so m_formats must not be replaced
  // by temporaries.
  m_xRuler.SetFormatter(&m_formats.x);
  for (int i = 0; i < 4; ++i)
    m_yRulers[i].SetFormatter(&m_formats.y[i]);
}

void CGraphWnd::ReadGridLines()
{
  if (m_services.param == nullptr)
    return;
  LoadRulerGridLines(m_rulerMgr, *m_services.param);
  m_panel.Invalidate();
}

void CGraphWnd::SaveGridLines()
{
  // Hands the grid lines to the parameters only; writing the file is left to SaveProfile, which
  // therefore has to be called afterwards.
  if (m_services.param != nullptr)
    SaveRulerGridLines(m_rulerMgr, *m_services.param);
}

void CGraphWnd::SaveProfile()
{
  // A file that cannot be written keeps the writes for the next save (the profile logs why).
  if (m_services.profile != nullptr)
    m_services.profile->Save();
}

void CGraphWnd::CalcLayout()
{
  const Rect client = GetClientRect();
  m_layout = CalcGraphWndLayout(client.right, client.bottom, m_metrics);
}

void CGraphWnd::Relayout()
{
  // Without children there is nothing to move, so only the rectangles are refreshed, using the
  // metrics already held.
  if (!m_created) {
    CalcLayout();
    return;
  }
  // CalcLayout reads m_metrics, so the metrics have to be renewed first.
  m_metrics = MetricsNow();
  CalcLayout();
  m_xRuler.MoveWindow(m_layout.xRuler);
  for (int i = 0; i < 4; ++i)
    m_yRulers[i].MoveWindow(m_layout.yRuler[i]);
  m_panel.MoveWindow(m_layout.panel);
  Invalidate();
}

GraphWndMetrics CGraphWnd::MetricsNow()
{
  bool shown[4] = {};
  // Axes for which the manager has no ruler stay false and count as hidden.
  for (int i = 0; i < 4 && i < m_rulerMgr.GetRulerCount(); ++i)
    shown[i] = m_rulerMgr.Setting(i).visible != 0;
  return GraphMetricsFor(shown, m_labels, GetFont());
}

void CGraphWnd::OnSize(int, int)
{
  // The size passed in is not needed, as CalcLayout reads the client rectangle itself.
  Relayout();
}

// --- painting ---------------------------------------------------------------------------------

void CGraphWnd::DrawBackground(platform::DrawContext& dc)
{
  CZeqWnd::DrawBackground(dc);
  // The fill covers the whole client area, so the readout and the titles must be drawn after it.
  dc.FillSolidRect(GetClientRect(), kBackground);
  DrawTip(dc);
  DrawAxisLabels(dc);
}

void CGraphWnd::DrawTip(platform::DrawContext& dc)
{
  DrawReadoutBox(dc, GetFont(), m_tip, m_layout.tip);
}

void DrawReadoutBox(platform::DrawContext& dc, const platform::Font& font, const std::wstring& text,
                    const Rect& strip)
{
  const platform::Font old = dc.SetFont(font);
  const platform::Size size = dc.GetTextExtent(text);
  // The box hangs from the bottom of the strip and is as wide as the text, but no wider than the
  // strip. With a strip from 10 to 110, a text 150 wide gives a box from 10 to 110, and a text 40
  // wide one from 10 to 50.
  Rect box{strip.left, strip.bottom - CGraphWnd::kTipBottomGap - size.cy,
           strip.left + std::min(size.cx, strip.Width()), strip.bottom - CGraphWnd::kTipBottomGap};
  dc.FillSolidRect(box, CGraphWnd::kTipFill);
  dc.FrameRect(box, CGraphWnd::kTipFrame);
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.DrawText(text, box, platform::kTextLeft | platform::kTextSingleLine);
  dc.SetFont(old);
}

void CGraphWnd::DrawAxisLabels(platform::DrawContext& dc)
{
  PaintGraphAxisLabels(dc, PaintParts());
}

GraphPaintParts CGraphWnd::PaintParts()
{
  // Gathers what both the screen titles and the copied picture are painted from, so the two agree.
  // Several parts are pointers to members, so the result should be used at once and not stored.
  GraphPaintParts parts;
  parts.layout = &m_layout;
  parts.font = GetFont();
  parts.labels = m_labels;
  parts.labelColours = m_labelColours;
  parts.rulers = &m_rulerMgr;
  parts.curves = &m_curveMgr;
  parts.xRuler = &m_xRuler;
  parts.xColours = m_xRuler.GetColours();
  parts.xTitle = m_xRuler.m_strTitle;
  for (int i = 0; i < 4; ++i) {
    parts.yRulers[i] = &m_yRulers[i];
    parts.yColours[i] = m_yRulers[i].GetColours();
  }
  parts.plot = m_panel.GetColours();
  return parts;
}

void CGraphWnd::DrawAll(platform::DrawContext& dc, const Rect& rect)
{
  PaintGraph(dc, PaintParts(), rect);
}

LResult CGraphWnd::OnGraphCopy()
{
  const Rect inner = m_layout.inner;
  const int width = inner.Width();
  const int height = inner.Height() + kCopyExtraHeight;
  // A window squeezed to nothing has no picture to copy, and the clipboard keeps its content.
  if (width <= 0 || height <= 0)
    return 0;
  platform::Bitmap bitmap(width, height);
  {
    // The inner block ends the drawing context before the bitmap is handed to the clipboard.
    platform::DrawContext dc(bitmap);
    DrawAll(dc, Rect{0, 0, width, height});
  }
  platform::SetClipboardBitmap(bitmap);
  return 0;
}

// --- titles -----------------------------------------------------------------------------------

void CGraphWnd::SetAxisTitle(int axis, uint32_t type, const std::wstring& title, COLORREF colour)
{
  CRulerCtrlExY& ruler = m_yRulers[axis];
  // The title is kept twice: m_labels feeds the window's own painting and the width metrics, while
  // the ruler holds its own copy.
  m_labels[axis] = title;
  ruler.m_strTitle = title;
  ruler.m_nColumnType = static_cast<int32_t>(type);
  ruler.Invalidate();
  m_labelColours[axis] = colour;
  // An axis without curves keeps its present ruler colours; only the title and label colour
  // change.
  if (!m_group.items[axis].empty()) {
    const NS_ZEQ::NS_ZEQ_GRAPH::RulerColours c = AxisGraphRulerColours(ruler.GetColours(), colour);
    ruler.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourAxis, c.axis);
    ruler.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourText, c.text);
    ruler.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourBackground, c.background);
    ruler.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourOuterBand, c.outerBand);
    ruler.SendMessage(CRulerCtrl::kMsgSetColour, CRulerCtrl::kColourInnerBand, c.innerBand);
  }
}

bool CGraphWnd::UpdateRulerTitles()
{
  // Columns beyond the catalogues are named by the window's own file.
  const GraphAxisTitles t =
      GraphTitlesOf(m_group, m_services.units,
                    ShownTitles(m_cache != nullptr ? m_cache->RecordLayout() : nullptr));
  // Only the axes that could be named are visited, and an axis of type 0 is cleared and not
  // titled.
  for (int i = 0; i < t.named; ++i) {
    const uint32_t type = static_cast<uint32_t>(m_group.yTypes[i]);
    if (type == 0) {
      // An axis the group does not use keeps no title of an earlier group (the range dialog
      // names its row by it).
      m_labels[i].clear();
      m_yRulers[i].m_strTitle.clear();
      continue;
    }
    SetAxisTitle(i, type, t.y[i], t.yColour[i]);
    m_formats.y[i].m_dScale = t.yScale[i];
    m_formats.y[i].m_dOffset = t.yOffset[i];
  }
  // Titles of another width (another language or unit) take another room beside the rulers.
  if (m_created) {
    // The children are moved only when the room for titles on either side really changes, which
    // spares a full relayout on every data change.
    const GraphWndMetrics metrics = MetricsNow();
    if (metrics.titleRoom[0] != m_metrics.titleRoom[0] ||
        metrics.titleRoom[1] != m_metrics.titleRoom[1])
      Relayout();
  }
  // With incomplete titles the Y axes handled above stay updated, while the X title, X scale and
  // time type keep their earlier values.
  if (!t.complete)
    return false;
  Invalidate();
  m_formats.x.m_dScale = t.xScale;
  m_formats.x.m_dOffset = t.xOffset;
  m_xRuler.m_strTitle = t.x;
  // Copied into a member because the time formatter is given its address, which must stay valid
  // after this call. Without a unit scheme the type is 0.
  m_titleTimeType = m_services.units != nullptr ? m_services.units->m_nTimeType : 0;
  m_formats.time.SetTimeTypeSource(&m_titleTimeType);
  m_xRuler.m_nColumnType = m_group.xType;
  m_xRuler.Invalidate();
  return true;
}

// --- messages ---------------------------------------------------------------------------------

void CGraphWnd::RegisterMessages()
{
  OnMessage(kPanelMessage, [this](WParam w, LParam l) {
    m_panel.SendMessage(kPanelMessage, w, l);
    return LResult{0};
  });
  OnMessage(WM_GRAPH_COPY, [this](WParam, LParam) { return OnGraphCopy(); });
  OnMessage(WM_BUILD_CURVES, [this](WParam w, LParam) {
    return OnBuildCurves(reinterpret_cast<const CurveGroup*>(w));
  });
  OnMessage(WM_GRAPH_TIP, [this](WParam w, LParam) {
    // The text is copied, so the sender's buffer need only last for the call. A null pointer
    // empties the readout, and only its strip is repainted.
    m_tip = w != 0 ? std::wstring(reinterpret_cast<const wchar_t*>(w)) : std::wstring();
    InvalidateRect(m_layout.tip);
    return LResult{0};
  });
  OnMessage(WM_SET_PANEL_COLOR, [this](WParam w, LParam) {
    m_panel.SetBackgroundColour(static_cast<COLORREF>(w));
    m_panel.Invalidate();
    return LResult{0};
  });
  OnMessage(WM_DATA_CHANGED, [this](WParam, LParam) {
    UpdateRulerTitles();
    return LResult{0};
  });
  OnMessage(WM_GRID_REDRAW, [this](WParam, LParam) { return OnUnitsChanged(); });
  OnMessage(WM_GRAPH_POINT_PICKED,
            [this](WParam w, LParam) { return OnPointPicked(reinterpret_cast<const double*>(w)); });
  OnMessage(WM_LOCATE_TIME, [this](WParam w, LParam l) {
    if (m_curveMgr.GetCurves().empty() || !IsTimeX())
      return LResult{0};
    // The time arrives in microseconds, low 32 bits in w and high 32 bits in l. The casts to 32
    // bits keep a negative l from spreading its sign. For example, l = 1 and w = 0 give
    // 4294967296, about 1.193 hours.
    const uint64_t us =
        (static_cast<uint64_t>(static_cast<uint32_t>(l)) << 32) | static_cast<uint32_t>(w);
    double hours = static_cast<double>(us) / kHourUs;
    return m_panel.SendMessage(WM_GRAPH_LOCATE_X, reinterpret_cast<WParam>(&hours), l);
  });
  OnMessage(WM_CURVE_LOCATE_CYCLE, [this](WParam w, LParam) {
    if (m_curveMgr.GetCurves().empty() || static_cast<uint32_t>(m_group.xType) != kCycleNumberX)
      return LResult{0};
    // The message counts cycles from 0 and the axis from 1, so w = 4 locates 5.0.
    double cycle = static_cast<double>(w) + 1.0;
    return m_panel.SendMessage(WM_GRAPH_LOCATE_CYCLE, reinterpret_cast<WParam>(&cycle), 0);
  });
  OnMessage(WM_CYCLE_RANGE, [this](WParam w, LParam l) {
    return OnCycleRangeChanged(static_cast<uint32_t>(w), static_cast<uint32_t>(l));
  });
  OnMessage(WM_RELOAD_CAPACITY_CURVES, [this](WParam, LParam) { return OnReloadCapacityCurves(); });
  OnMessage(WM_GRAPH_RESET,
            [this](WParam w, LParam l) { return m_panel.SendMessage(WM_GRAPH_RESET, w, l); });
  // Relies on the X and Y range messages having consecutive numbers. Each handler captures its own
  // m by value, since OnAxisRange derives the axis from it.
  for (unsigned m = WM_GRAPH_XRANGE; m <= WM_GRAPH_Y4RANGE; ++m) {
    OnMessage(m, [this, m](WParam w, LParam l) {
      return OnAxisRange(m, reinterpret_cast<const double*>(w), reinterpret_cast<const double*>(l));
    });
  }
  OnMessage(WM_LOAD_POINTS, [this](WParam w, LParam l) { return OnLoadPoints(w, l); });
  OnMessage(WM_LOAD_FULL_DETAIL, [this](WParam, LParam) { return OnLoadFullDetail(); });
  OnMessage(WM_CURVE_COMMAND, [this](WParam w, LParam l) {
    return OnCurveCommand(static_cast<unsigned>(w), static_cast<unsigned>(l));
  });
  OnMessage(kMsgPassLoaded, [this](WParam w, LParam) {
    OnPassLoaded(static_cast<uint32_t>(w));
    return LResult{0};
  });
  OnMessage(kMsgLoadEnded, [this](WParam w, LParam) {
    OnLoadEnded(static_cast<uint32_t>(w));
    return LResult{0};
  });
}

bool CGraphWnd::IsTimeX() const
{
  const uint32_t x = static_cast<uint32_t>(m_group.xType);
  return x == kCurveTestTime || x == curve_columns::kFlowTime;
}

LResult CGraphWnd::OnPointPicked(const double* x)
{
  platform::Window* parent = Parent();
  if (x == nullptr || parent == nullptr)
    return 0;
  if (IsTimeX()) {
    // The time is split into low and high halves, the same packing that WM_LOCATE_TIME takes. A
    // time of 4294967301 is sent as 5 and 1. With an X axis that is neither time nor cycle number,
    // nothing is sent.
    const uint64_t us = PickedRecordTime(*x);
    parent->SendMessage(WM_LOCATE_RECORD, static_cast<WParam>(us & 0xFFFFFFFFu),
                        static_cast<LParam>(us >> 32));
  } else if (static_cast<uint32_t>(m_group.xType) == kCycleNumberX) {
    parent->SendMessage(WM_LOCATE_CYCLE, PickedCycleIndex(*x), 0);
  }
  return 0;
}

LResult CGraphWnd::OnAxisRange(unsigned message, const double* min, const double* max)
{
  if (min == nullptr || max == nullptr)
    return 0;
  // Axis 0 is X, and higher numbers are Y axes stored one place lower: message WM_GRAPH_XRANGE + 2
  // gives axis 2 and changes yRanges[1].
  const int axis = static_cast<int>(message - WM_GRAPH_XRANGE);
  CurveGroup::Range& range = axis == 0 ? m_group.xRange : m_group.yRanges[axis - 1];
  range.start = *min;
  range.end = *max;
  // The group is updated first, so a parent that looks at it while handling the message finds the
  // new range.
  if (platform::Window* parent = Parent())
    parent->SendMessage(message, reinterpret_cast<WParam>(min), reinterpret_cast<LParam>(max));
  return 0;
}

void CGraphWnd::OnMouseLeave()
{
  CZeqWnd::OnMouseLeave();
  // Every ruler is told, so a drag ends whichever ruler it began on.
  m_xRuler.SendMessage(CRulerCtrl::kMsgCancelDrag);
  for (CRulerCtrlExY& y : m_yRulers)
    y.SendMessage(CRulerCtrl::kMsgCancelDrag);
}

// --- ruler commands ---------------------------------------------------------------------------

LResult CGraphWnd::OnCurveCommand(unsigned id, unsigned sender)
{
  platform::Window* parent = Parent();
  // Returns 1 for a command known here, even when there is no parent to forward it to, and 0 for
  // an unknown one.
  switch (id) {
    case kCmdGraphSetting:
    case kCmdCycleStepSetting:
    case kCmdExportCycleData:
    case kCmdGraphRange:
    case kCmdFilePrint:
    case kCmdFilePrintPreview:
      if (parent != nullptr)
        parent->SendMessage(WM_CURVE_COMMAND, id, static_cast<LParam>(sender));
      return 1;
    case kCmdRulerScale:
      // The result of the dialog decides only about the repaint; grid lines and profile are saved
      // either way.
      if (RunRulerScaleDialog(sender))
        m_panel.Invalidate();
      SaveGridLines();
      SaveProfile();
      return 1;
    case kCmdRulerUnit:
      if (RunRulerUnitDialog(sender)) {
        SaveProfile();
        // The scheme is the program's: where the change reached every test window, this one
        // was redrawn with them.
        if (parent == nullptr || parent->SendMessage(WM_GRID_REDRAW, kGridRedrawFromCurves, 0) == 0)
          OnUnitsChanged();
      }
      return 1;
    case kCmdRulerShowCurves: ShowCurvesOfRuler(sender, true); return 1;
    case kCmdRulerHideCurves: ShowCurvesOfRuler(sender, false); return 1;
    default: return 0;
  }
}

void CGraphWnd::ShowCurvesOfRuler(unsigned sender, bool show)
{
  ShowCurvesOfRulers(m_rulerMgr, m_yRulers, sender, show);
  m_panel.Invalidate();
}

bool CGraphWnd::RunRulerScaleDialog(unsigned rulerId)
{
  return EditRulerGridLines(this, m_rulerMgr, rulerId);
}

bool CGraphWnd::RunRulerUnitDialog(unsigned rulerId)
{
  CRulerDlgUnit dlg(m_services.units, this);
  // The column type tells the dialog which quantity the ruler shows, so it must be set before
  // DoModal.
  dlg.m_nColumnType = RulerColumnType(m_group, rulerId);
  return dlg.DoModal() == platform::kIdOk;
}

bool CGraphWnd::SetLoadingPicture(const QString& path)
{
  // The flag follows the latest load, and the destructor unloads only when it is true.
  m_pictureLoaded = m_picture.Load(path);
  return m_pictureLoaded;
}

// --- the document -----------------------------------------------------------------------------

void CGraphWnd::SetDataSource(CDataCache* cache, CDataStatistics* statistics)
{
  m_cache = cache;
  m_statistics = statistics;
  // Null statistics count as zero cycles, from which OpeningCycleRange still has to give a range.
  const uint32_t cycles =
      statistics != nullptr ? static_cast<uint32_t>(statistics->Cycles().size()) : 0;
  const InitialCycles shown = OpeningCycleRange(m_services.param, cycles);
  m_firstCycle = shown.first;
  m_lastCycle = shown.last;
  m_dataReloaded = true;
  m_hints = ScaleHintsOf(cache);
  // Before creation the stored pointers are enough, as OnCreate builds the manager from them.
  if (m_created) {
    // The manager answers for the new document; the curves keep their sources until the next
    // build.
    auto fresh = std::make_unique<CGraphWndSourceMgr>(cache, statistics);
    // The new manager takes over the sources in curve order before the old one is emptied, so the
    // sources of the curves on show are listed by a manager throughout.
    for (const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase* curve : m_curveMgr.GetCurves())
      fresh->Add(SourceOf(curve));
    m_sources->RemoveAll();
    m_sources = std::move(fresh);
  }
}
