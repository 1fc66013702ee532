// The plot panel of the curve windows: the toolkit curve panel with everything the user does
// inside the plot: four mouse tools (arrow, hand, zoom rectangle, flex), wheel zoom and pan, a
// zoom history with undo, redo and reset to the home ranges, point markers, the hover read-out,
// the context menu, and the 3-screen reload of the curves after every change of the X range.
//
// Ranges. The panel keeps a range table (the five ranges at the last press, following every
// SetXRange and SetYRange). Every range change goes to the parent (WM_GRAPH_XRANGE,
// WM_GRAPH_Y1RANGE + n, wParam and lParam pointing to the minimum and maximum) and to the ruler.
// The home ranges come from the ruler manager's set-all-ranges (CRulerManagerEx::ApplyRanges),
// which forgets the history; before that, undo and redo stay off.
//
// Wheel. A plain notch zooms X about the pointer (0.9 in, 1.1 out); the reload and the history
// entry wait until the wheel has been still for a whole tick of the 80 ms settle timer, so a burst
// makes one of each. Shift pans X by a tenth of its width; Control zooms the Y rulers (only the
// one under the pointer when the pointer is on a Y ruler) with no reload and no entry. The settle
// timer can be replaced (ISettleTimer) so tests drive its ticks.
//
// Reload. Every change that needs new points posts WM_LOAD_3SCREEN_POINTS to the panel; its
// handler restarts the reload thread (C3ScreenReloader), which rebuilds each curve's points for
// three screens and posts a repaint. Requests that arrive after the panel began to close are
// dropped. The owner stops the reload (StropThreadLoading3ScrnPoints) before it destroys the
// panel or its curves, since the thread asks the panel whether its window exists; the destructor
// stops it as well, as a last resort.
//
// Comparison panels derive from this one and replace four handlers: OnLButtonDown,
// OnLButtonDblClk, OnRButtonDown and OnLocateX.
//
// Ownership: the panel owns its history, markers and reload thread; the ruler manager and the
// curve manager are not owned and must outlive it. User-interface thread only; the reload thread
// touches only the curves (under their own locks) and posts to the panel.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "program/curves/axis_ranges.h"
#include "program/curves/ruler_manager_ex.h"
#include "program/curves/screen_reloader.h"
#include "program/curves/zoom_history.h"
#include "toolkit/graph/ui/curve_panel.h"
#include "toolkit/status_manage.h"

// One point marker: the curve's position in the panel's curve list, the point's index, its values.
struct GraphMarker {
  int32_t curve = 0;
  int32_t point = 0;
  double x = 0.0;
  double y = 0.0;
};

// The timer that settles a wheel burst: Start asks for OnSettleTick every `ms` until Kill.
class ISettleTimer {
public:
  virtual ~ISettleTimer() = default;
  virtual void Start(int ms) = 0;
  virtual void Kill() = 0;
};

class CGraphPanel : public NS_ZEQ::NS_ZEQ_GRAPH::CCurvePanel, public IHomeRanges {
  Q_OBJECT
public:
  // The tool states (the selected state is the mouse mode).
  enum ToolState : int {
    kStateArrow = 0,
    kStateHand = 1,
    kStateZoomIn = 2,
    kStateFlex = 3,
    kStateReset = 4,
    kStateUndo = 5,
    kStateRedo = 6,
    kStateCopy = 7,
    kStateCount = 8,
  };
  static constexpr unsigned kSettleTimerId = 0;
  static constexpr int kSettleMs = 80;
  static constexpr int kMinZoomPixels = 10;
  static constexpr double kWheelIn = 0.9;
  static constexpr double kWheelOut = 1.1;
  static constexpr double kShiftPan = 0.1;
  static constexpr uint32_t kFormatCode9022 = 130;
  static constexpr COLORREF kMarkerPen = 0x0020C4F0;
  static constexpr COLORREF kMarkerFill = 0x000AFFFF;
  // The panel's own message: the reload thread finished, repaint.
  static constexpr unsigned kMsgReloaded = 0x0470;

  explicit CGraphPanel(QWidget* parent = nullptr);
  ~CGraphPanel() override;

  // Makes the panel a child of `parent` over `rect` and the rulers' home-range target.
  bool Create(QWidget* parent, CRulerManagerEx* rulers, NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* curves,
              const platform::Rect& rect);

  void SetXRange(double min, double max);
  // Axis n (0 to 3) of the ruler manager's Y rulers.
  void SetYRange(int n, double min, double max);
  // Records the rulers' ranges and the curves' point sets as a new history entry.
  void PushZoomHistory();
  // Stops the reload thread (cooperatively; see C3ScreenReloader).
  void StropThreadLoading3ScrnPoints();
  // The wheel, also forwarded by the views around the panel.
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;
  // A tick of the settle timer (timer 0).
  void OnSettleTick();

  // IHomeRanges: the ruler manager set all ranges.
  void SetHomeRanges(const AxisRanges& ranges) override;

  void Draw(platform::DrawContext& dc) override;

  // Commands: the tools 32987-32994 and the context menu's 21001-21008.
  bool OnCommand(unsigned id) override;
  bool CanUndo() const { return m_History.CanUndo(); }
  bool CanRedo() const { return m_History.CanRedo(); }

  // The settle timer (not owned; null: the panel's own window timer).
  void SetSettleTimer(ISettleTimer* timer) { m_settleTimer = timer; }
  // Whether hovering highlights the curve under the pointer (the comparison window's panel).
  void SetHoverHighlight(bool on) { m_hoverHighlight = on; }
  // Tells the reload whether the curve window's own loading thread runs.
  void SetOwnerLoading(C3ScreenReloader::OwnerLoading probe);
  // Called on the panel's thread once a reload of the shown window is in.
  void SetOnReloaded(std::function<void()> onReloaded) { m_onReloaded = std::move(onReloaded); }

  int GetToolState() const { return m_ToolState.GetSelected(); }
  const CZoomHistory& GetHistory() const { return m_History; }
  const AxisRanges& GetRangeTable() const { return m_rangeTable; }
  std::vector<GraphMarker> GetMarkers() const;
  // Removes every point marker and repaints (the curves they point at are going).
  void ClearMarkers() { ReplaceMarkers({}); }
  int GetWheelCount() const { return m_nWheelCount; }
  bool IsReloading() const { return m_reloader.IsRunning(); }
  // The read-out text at a pixel (what hover sends as WM_GRAPH_TIP).
  std::wstring ReadOutAt(platform::Point p) const;

protected:
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnMouseHover(unsigned flags, platform::Point p) override;
  void OnMouseLeave() override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  void OnTimer(unsigned id) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
  platform::LResult OnRulerNotify(
      const NS_ZEQ::NS_ZEQ_GRAPH::CRulerAxis::stNotify& record) override;

  // A drag update from (x0, y0) to (x1, y1), and the end of a drag.
  virtual void OnDragMove(int x0, int y0, int x1, int y1);
  virtual void ApplyZoomRect(int x0, int y0, int x1, int y1);
  // WM_GRAPH_LOCATE_X and WM_GRAPH_LOCATE_CYCLE: wParam points to the X value.
  virtual platform::LResult OnLocateX(platform::WParam w, platform::LParam l);
  virtual platform::LResult OnLocateCycle(platform::WParam w, platform::LParam l);

  void OnSetMouseMode(unsigned command);
  void OnResetRange();
  void OnUndoZoom();
  void OnRedoZoom();
  void OnCopyGraph();
  void OnLoading3ScrnPoints();

  CRulerManagerEx* Rulers() const { return m_rulers; }
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* Curves() const { return m_curves; }
  // The Y rulers that take part (the manager shows them), by index.
  bool IsYShown(int index) const;
  void SendToParent(unsigned message, platform::WParam w, platform::LParam l);
  void PostReload();

  NS_ZEQ::CStatusManageSingle m_ToolState;
  platform::Point m_ptStart;
  platform::Point m_ptPress;
  bool m_bPressed = false;
  bool m_bShowRect = false;
  platform::Point m_ptCurrent;
  platform::CursorShape m_hCursor = platform::CursorShape::kArrow;
  CZoomHistory m_History;
  uint32_t m_nDataKind = 0;
  bool m_bShiftDown = false;
  bool m_bCtrlDown = false;
  int m_nWheelCount = -1;
  int m_nWheelSeen = -1;

private:
  void SelectState(int state, platform::CursorShape cursor);
  void ApplyTarget(const ZoomTarget& target);
  void SetYRanges(const AxisRanges& ranges);
  void SendXRange();
  void RecentreX(double a);
  void SendRulerMessage(unsigned message, platform::WParam w, bool yRulers, bool xRuler);
  void ForwardDragToRulers(platform::Point p);
  void DrawMarkers(platform::DrawContext& dc);
  // Makes `markers` the panel's markers and repaints.
  void ReplaceMarkers(std::vector<GraphMarker> markers);
  void StartSettle();
  void KillSettle();

  CRulerManagerEx* m_rulers = nullptr;
  NS_ZEQ::NS_ZEQ_GRAPH::CCurveManager* m_curves = nullptr;
  AxisRanges m_rangeTable;
  mutable std::mutex m_markerLock;  // guards m_Markers
  std::vector<GraphMarker> m_Markers;
  int m_dragKind = 0;    // position of the ruler whose drag went on into the panel, 0 none
  int m_rulerUnder = 0;  // control id of the Y ruler under the pointer, 0 none
  ISettleTimer* m_settleTimer = nullptr;
  bool m_hoverHighlight = false;
  // Cleared when the panel starts to close: late reload requests and reports are dropped.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
  C3ScreenReloader m_reloader;
  std::function<void()> m_onReloaded;
};
