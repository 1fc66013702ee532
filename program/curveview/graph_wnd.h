// CGraphWnd: the curve window of a test document, the child of the curve pane. It holds the plot
// panel, the X ruler and four Y rulers with their manager, the curve manager, the label formats,
// the data sources of the shown curve group and the animated "loading" picture, lays them out,
// draws the tip strip and the axis titles, draws the whole graph into a foreign device context
// (printing, reports, the clipboard), and carries out the rulers' commands.
//
// Curves. WM_BUILD_CURVES makes one data source and one curve per curve of a group; the first
// picture is the level-0 overview read on the user-interface thread; WM_LOAD_POINTS then starts
// the loading thread, which reads level 1 and then level 4 of every curve and swaps each result
// in while the user keeps working. WM_CYCLE_RANGE, WM_RELOAD_CAPACITY_CURVES and WM_GRID_REDRAW
// reload; WM_LOAD_FULL_DETAIL loads level 4 at once on the calling thread (for the reports).
//
// The loading thread. At most one per window. It reads through the sources (never the document's
// cache), swaps points in under each curve's own lock and posts the ruler fit and the repaint to
// the window; it never touches a window. It is stopped cooperatively: StopPWinLoadingPointsThread
// clears every source's loading flag (which ends a running read at its next record) and joins the
// thread; a wait beyond 5 s is logged (level 2, code 652) and waited out, never cut short.
// Every build, range change and stop moves the window's generation on; a load request or a report
// of the thread that carries an older generation is dropped, so that nothing runs a nested
// message loop.
//
// Ownership: the window owns its rulers, panel, picture, curves (through the curve manager, and
// each curve its source) and the thread. The cache, statistics, parameters and unit scheme are
// the caller's and must outlive the window (or be set again). User-interface thread only, except
// ThreadLoadingPoints and BeforeLoadPass.
#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/curves/axis_ranges.h"
#include "program/curves/curve_classes.h"
#include "program/curves/data_source_mgr.h"
#include "program/curves/graph_curve_builder.h"
#include "program/curves/graph_format.h"
#include "program/curves/graph_wnd_layout.h"
#include "program/curves/ruler_manager_ex.h"
#include "program/curveview/graph_painter.h"
#include "program/curveview/graph_panel.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "program/settings/curve_group.h"
#include "program/settings/unit_scheme.h"
#include "toolkit/controls/picture_ex.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/wnd/zeq_wnd.h"

class CDataCache;
class CDataStatistics;
class CGraphDataSource;
class CKetrinParameter;
class CUnitScheme;
namespace NS_ZEQ {
class CXmlProfile;
}

// What the window uses of the application (all optional; null or empty: defaults).
struct GraphWndServices {
  CKetrinParameter* param = nullptr;  // cycle show count, panel colour, grid lines, units
  CUnitScheme* units = nullptr;       // unit texts and scales of the axis titles; the unit dialog's
  // The profile behind param and units: what the ruler dialogs confirm is saved into its file
  // at once (null: left to the program's end).
  NS_ZEQ::CXmlProfile* profile = nullptr;
  // The main frame's data buttons: disabled while points load.
  std::function<void(bool)> enableDataButtons;
  // Told once, on the window's thread, when a point load found records of the file gone that it
  // held when it was opened (the file was cut short while open): the curves miss them.
  std::function<void()> recordsLost;
};

// The window's data-source list: it knows the shown cycle range and hands it to the sources, but
// the curves own the sources (each curve deletes its own), so the list only lends them.
class CGraphWndSourceMgr : public CGraphDataMgr {
public:
  using CGraphDataMgr::CGraphDataMgr;
  ~CGraphWndSourceMgr() override { m_sources.clear(); }
  void RemoveAll() override { m_sources.clear(); }
  void RemoveAt(size_t index) override;
};

// The readout box of a curve window: the text in a box at the left of `strip`, as wide as the text
// (at most the strip), its bottom 2 pixels above the strip's bottom, filled 0xDEF5FF and framed
// 0x999999.
void DrawReadoutBox(platform::DrawContext& dc, const platform::Font& font, const std::wstring& text,
                    const platform::Rect& strip);

class CGraphWnd : public NS_ZEQ_WND::CZeqWnd {
  Q_OBJECT
public:
  static constexpr COLORREF kBackground = kGraphBackground;
  static constexpr COLORREF kTipFill = 0x00DEF5FF;
  static constexpr COLORREF kTipFrame = 0x00999999;
  static constexpr COLORREF kRulerAxisGrey = kGraphRulerAxisGrey;
  static constexpr COLORREF kRulerBand = kGraphRulerBand;
  static constexpr COLORREF kDefaultGridColour = 0x00E6E6E6;
  static constexpr int kTipBottomGap = 2;
  static constexpr int kCopyExtraHeight = 25;
  static constexpr double kRulerValueLimit = kGraphRulerValueLimit;
  static constexpr double kRulerMinSpan = kGraphRulerMinSpan;
  static constexpr int kPictureId = 1234;
  static constexpr platform::Rect kPictureRect{10, 0, 50, 40};
  static constexpr int kStopWaitMs = 5000;
  static constexpr int kStopLogCode = 652;
  static constexpr int kStopLogLevel = 2;
  static constexpr uint32_t kCycleNumberX = 0x0D400003;
  static constexpr uint16_t kLoadedFormat = 130;
  static constexpr int kPasses = 2;
  // The window's own messages: a pass of the loading thread is in, the thread has ended (wParam
  // the generation of the load).
  static constexpr unsigned kMsgPassLoaded = 0x0471;
  static constexpr unsigned kMsgLoadEnded = 0x0472;
  // wParam of a WM_LOAD_POINTS the window posts to itself (lParam its generation); any other
  // WM_LOAD_POINTS loads at once.
  static constexpr platform::WParam kSelfRequest = 0x4B47;

  explicit CGraphWnd(QWidget* parent = nullptr);
  ~CGraphWnd() override;

  void SetServices(GraphWndServices services) { m_services = std::move(services); }
  // The window's own loading picture, compiled in; Create loads it.
  static constexpr const char* kLoadingPicture = ":/curveview/pictures/loading.gif";
  // Loads another animated "loading" picture (a GIF file or Qt resource) into the picture window,
  // which the window has after Create; without a picture nothing shows while points load.
  bool SetLoadingPicture(const QString& path);
  // Creates the window as a child of `parent` over `rect` (OnCreate); false when it failed.
  bool Create(QWidget* parent, const platform::Rect& rect, unsigned id);

  // Binds the document's (second) cache and statistics and chooses the first and last shown
  // cycle from the profile's cycle show count. Marks the data as reloaded, so that the next
  // WM_CYCLE_RANGE reloads even with an unchanged range.
  void SetDataSource(CDataCache* cache, CDataStatistics* statistics);

  // Draws the graph (labels, rulers, panel; not the tip box) into dc, at the window positions,
  // over `rect` filled white first.
  void DrawAll(platform::DrawContext& dc, const platform::Rect& rect);
  // Titles, colours and formats of the axes from the curve group and the unit scheme; false at
  // the first used axis whose column has no name.
  bool UpdateRulerTitles();

  void StopPWinLoadingPointsThread();
  // Sets every source's loading flag / level word 1 (the main frame's reload of a file).
  void SetCurvesLoadingFlag(int unused = 0);
  void ResetCurvesLevel(int unused = 0);

  // --- state, for the views around the window and for tests ---
  const GraphWndLayout& Layout() const { return m_layout; }
  const GraphWndMetrics& Metrics() const { return m_metrics; }
  const CurveGroup& GetCurveGroup() const { return m_group; }
  // What an off-screen picture of a group over this window's test takes (chart_picture_renderer.h).
  CDataCache* Cache() const { return m_cache; }
  CDataStatistics* Statistics() const { return m_statistics; }
  const GraphWndServices& Services() const { return m_services; }
  const GraphScaleHints& Hints() const { return m_hints; }
  const std::wstring& GetAxisLabel(int i) const { return m_labels[i]; }
  COLORREF GetAxisColour(int i) const { return m_labelColours[i]; }
  const std::wstring& GetTipText() const { return m_tip; }
  uint32_t FirstCycle() const { return m_firstCycle; }
  uint32_t LastCycle() const { return m_lastCycle; }
  const AxisRanges& SavedRanges() const { return m_savedRanges; }
  bool IsLoadingThreadRunning() const;
  // Waits (bounded) for a running loading thread to end by itself; true when none runs.
  bool WaitLoadingDone(int ms);
  uint32_t Generation() const { return m_generation; }
  // The stop wait before the log line, for tests of the overrun (kStopWaitMs unless set).
  void SetStopWaitMs(int ms) { m_stopWaitMs = ms; }
  CGraphPanel& Panel() { return m_panel; }
  CRulerManagerEx& Rulers() { return m_rulerMgr; }
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager& Curves() { return m_curveMgr; }
  CRulerCtrlExX& XRuler() { return m_xRuler; }
  CRulerCtrlExY& YRuler(int i) { return m_yRulers[i]; }
  // The X axis of the shown group is a time (the test time or the flow time), in hours.
  bool IsTimeX() const;
  CGraphWndSourceMgr* Sources() { return m_sources.get(); }
  NS_ZEQ_WND::CPictureEx& LoadingPicture() { return m_picture; }
  // The source of a curve (every curve of this window has a graph source).
  static CGraphDataSource* SourceOf(const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase* curve);

protected:
  // Called on the loading thread before each of its passes (0 and 1); nothing here. Tests hold
  // the thread in it.
  virtual void BeforeLoadPass(int pass);
  // The ruler dialogs (CRulerDlgScale over the ruler's grid lines, CRulerDlgUnit over its
  // column's unit); each returns true when the user confirmed.
  virtual bool RunRulerScaleDialog(unsigned rulerId);
  virtual bool RunRulerUnitDialog(unsigned rulerId);

  void DrawBackground(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnMouseLeave() override;

private:
  struct LoadJob;

  // --- the window ---
  std::array<CRulerCtrlEx*, 5> AllRulers();
  void OnCreate();
  void SetupRulers();
  void ReadGridLines();
  void SaveGridLines();
  // Saves the profile's file (what a ruler dialog confirmed).
  void SaveProfile();
  void CalcLayout();
  // Ruler widths from the manager's shown flags, with room for the axis titles, the layout, and
  // every child moved to it.
  void Relayout();
  // The metrics for the rulers shown and the titles set now.
  GraphWndMetrics MetricsNow();
  void DrawTip(platform::DrawContext& dc);
  void DrawAxisLabels(platform::DrawContext& dc);
  void RegisterMessages();
  platform::LResult OnCurveCommand(unsigned id, unsigned sender);
  void ShowCurvesOfRuler(unsigned sender, bool show);
  platform::LResult OnGraphCopy();
  platform::LResult OnPointPicked(const double* x);
  platform::LResult OnAxisRange(unsigned message, const double* min, const double* max);
  platform::Window* Parent() const { return GetParentWindow(); }
  void SetAxisTitle(int axis, uint32_t type, const std::wstring& title, COLORREF colour);
  // The window's parts as the graph painter sees them.
  GraphPaintParts PaintParts();

  // --- curves and loading ---
  platform::LResult OnBuildCurves(const CurveGroup* group);
  CGraphDataSource* NewSource(int axis, int32_t auxIndex);
  GraphCurveTargets CurveTargets();
  platform::LResult OnLoadPoints(platform::WParam w, platform::LParam l);
  platform::LResult OnLoadFullDetail();
  platform::LResult OnCycleRangeChanged(uint32_t first, uint32_t last);
  platform::LResult OnReloadCapacityCurves();
  platform::LResult OnUnitsChanged();
  // Steps shared by a range change and the capacity reload: stop, flags, level 0, fit, post.
  void ReloadFromOverview();
  void OnPassLoaded(uint32_t generation);
  void RebuildAllScreenPoints();
  // After a point load: tells the services once when the reads found records of the file gone.
  void NoticeLostRecords();
  void OnLoadEnded(uint32_t generation);
  void ShowLoading(bool on);
  void EnableDataButtons(bool enable);
  void SetAllLoading(bool on);
  static void ThreadLoadingPoints(LoadJob job);
  static bool RunLoadPass(const LoadJob& job);

  // Layout (W1..W4, MW, MH) and its rectangles.
  GraphWndMetrics m_metrics;
  GraphWndLayout m_layout;
  std::wstring m_labels[4];
  COLORREF m_labelColours[4] = {};
  std::wstring m_tip;
  AxisRanges m_savedRanges;

  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager m_curveMgr;
  CRulerManagerEx m_rulerMgr;
  CRulerCtrlExX m_xRuler;
  CRulerCtrlExY m_yRulers[4];
  CGraphPanel m_panel;

  GraphAxisFormats m_formats;
  // The time unit of the X ruler's title, which its labels follow until the titles are made
  // again (a unit chosen in another window changes neither before).
  int32_t m_titleTimeType = 0;

  CDataCache* m_cache = nullptr;
  CDataStatistics* m_statistics = nullptr;
  uint32_t m_firstCycle = CGraphDataMgr::kInitialFirstCycle;
  uint32_t m_lastCycle = CGraphDataMgr::kInitialLastCycle;
  bool m_dataReloaded = false;
  bool m_lostRecordsTold = false;
  GraphScaleHints m_hints;
  std::unique_ptr<CGraphWndSourceMgr> m_sources;
  CurveGroup m_group;
  // The units the ranges of m_group are in: the scheme's when the group was built.
  CUnitScheme m_rangeUnits;
  GraphWndServices m_services;

  // The loading thread and what the window and the thread share.
  std::thread m_thread;
  std::mutex m_threadLock;
  std::condition_variable m_threadEnded;
  std::atomic<bool> m_threadDone{true};
  uint32_t m_generation = 0;
  int m_stopWaitMs = kStopWaitMs;
  NS_ZEQ_WND::CPictureEx m_picture;
  bool m_pictureLoaded = false;
  bool m_created = false;
};
