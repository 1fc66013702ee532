// CContrastWnd: the curve window of the comparison, the child of the comparison view. It holds the
// plot panel, the X ruler and four Y rulers with their manager, the comparison's curve manager and
// the label formats, and draws the curves of one curve group over every file of the comparison.
//
// Curves. WM_BUILD_CURVES (10100, wParam the group) stops the loading, throws every curve away and
// realises the list of curve specs that BuildContrastCurveSpecs gives for the group, the
// comparison's mode and each file's own layout: one data source and one curve each, attached
// without points. The points then load on the window's one loading thread, which asks every
// curve for its whole series in manager order and posts the end of its load (with the build's
// generation) to the window; the window then fits the rulers to the curves and repaints. A build,
// a stop or the destructor moves the generation on, so that the report of an earlier load is
// dropped. The thread is stopped cooperatively: the window's stop flag ends the load before its
// next curve (a curve's own read runs to its end), and the thread is joined.
//
// Rulers: 21101 runs the grid-line dialog of the ruler and saves every ruler's grid lines; 21102
// runs the unit dialog of the ruler's column, which stores the unit itself; once it is confirmed
// the curves are built again in the new unit, with their titles.
//
// Messages of the comparison: 9127 (a file's colours), 9128 (select a file's curves, all or of one
// cycle or step), 9130 (show a file's curves, all or those of a list of cycles).
//
// Ownership: the window owns its rulers, panel and formats, and through the curve manager the
// curves (each curve its source). The comparison parameters and their items belong to the
// comparison's file list and must outlive the window; a file must stay loaded while its curves
// exist (the sources read its cache and statistics). The flag given with SetExistsFlag is set while
// the window lives. User-interface thread only, except the loading thread, which touches only the
// curves it was given and posts to the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program/comparison/contrast_curve_build.h"
#include "program/comparison/contrast_wnd_layout.h"
#include "program/comparisonview/contrast_panel.h"
#include "program/curves/contrast_curve_mgr.h"
#include "program/curves/curve_classes.h"
#include "program/curves/graph_format.h"
#include "program/curves/ruler_manager_ex.h"
#include "program/curveview/ruler_ctrl_ex.h"
#include "program/settings/curve_group.h"
#include "toolkit/wnd/zeq_wnd.h"

namespace NS_ZEQ {
class CXmlProfile;
}
class CContrastParam;
class CDataSource;
class CKetrinParameter;
class CUnitScheme;
struct ContrastFileItem;

// What the comparison's curves use of the application (each may be null): the parameters' panel
// colour and grid lines (saved after the scale dialog), the unit scheme that the unit dialog
// edits, and the profile in which the curve view's tabs keep their groups. None is owned; all
// outlive the window.
struct ContrastWndServices {
  CKetrinParameter* param = nullptr;
  CUnitScheme* units = nullptr;
  NS_ZEQ::CXmlProfile* profile = nullptr;
};

class CContrastWnd : public NS_ZEQ_WND::CZeqWnd {
  Q_OBJECT
public:
  static constexpr unsigned kControlId = 20001;
  static constexpr COLORREF kBackground = 0x00FFFFFF;
  static constexpr COLORREF kRulerAxisPen = 0x007D7D7D;
  // Posted by the loading thread at its end: wParam the generation of its load.
  static constexpr unsigned kMsgLoadEnded = 0x0473;
  // lParam of 9128 and 9130 that means every curve of the file.
  static constexpr platform::LParam kAllOfFile = -1;
  // The composed picture: its rulers and panel start this far down; legends of an axis without
  // items are drawn in this colour.
  static constexpr int kCopyTop = 25;
  static constexpr COLORREF kLegendFallback = 0x00000000;
  // The axis labels on screen: label i in the box from x = 50 + 150 i, 150 wide, 25 high.
  static constexpr int kLabelLeft = 50;
  static constexpr int kLabelWidth = 150;

  explicit CContrastWnd(QWidget* parent = nullptr);
  ~CContrastWnd() override;

  // Set before Create: the comparison's parameters (not owned), the selected colour of the
  // whole-test auxiliary curves (the profile's CurveSelectedColor) and the flag that tells the
  // application that a comparison window lives.
  void SetParam(CContrastParam* param) { m_param = param; }
  void SetServices(ContrastWndServices services) { m_services = services; }
  void SetProfileSelectedColour(COLORREF colour) { m_profileSelected = colour; }
  void SetExistsFlag(bool* flag);
  // For tests: `gate` runs on the thread that frees a rebuild's removed points, before it frees
  // them, for the rebuilds from now on. It must return for the next rebuild and the destructor.
  void SetReleaseGate(std::function<void()> gate) { m_releaseGate = std::move(gate); }
  bool Create(QWidget* parent, const platform::Rect& rect, unsigned id = kControlId);

  // Composes the legends, the shown rulers and the panel into dc over `rect` (filled white first),
  // everything 25 pixels down (the clipboard's picture and the view's printout).
  void DrawAll(platform::DrawContext& dc, const platform::Rect& rect);

  // Titles of the rulers (with the unit scheme's unit texts), the label list, the legends and the
  // label formats' unit factors (and the time labels' time type) from the curve group's columns.
  void UpdateRulerTitles();

  // Stops a running load and waits for the thread to end.
  void StopLoading();
  // Removes every curve; their points are freed on m_releaser, not on the window's thread.
  void RemoveCurves();
  bool IsLoading() const { return !m_threadDone.load(std::memory_order_acquire); }

  // --- state, for the view around the window and for tests ---
  const ContrastWndLayout& Layout() const { return m_layout; }
  const ContrastWndMetrics& Metrics() const { return m_metrics; }
  const CurveGroup& GetCurveGroup() const { return m_group; }
  // The axis labels above the panel ("Y1: name(unit)" ...) and the legend of an axis (0..3) in
  // the composed picture ("Y1 name").
  const std::vector<std::wstring>& Labels() const { return m_strList; }
  const std::wstring& Legend(int axis) const { return m_legends[axis]; }
  CContrastCurveMgr& Curves() { return m_curveMgr; }
  CContrastPanel& Panel() { return m_panel; }
  CRulerManagerEx& Rulers() { return m_rulerMgr; }
  uint32_t Generation() const { return m_generation; }
  static CDataSource* SourceOf(const NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase* curve);

protected:
  // The white background, the readout box and the axis labels above the panel.
  void DrawBackground(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  // The curve tools 32987 to 32994 go to the panel's own routing; the rest climbs on.
  bool OnCommand(unsigned id) override;

private:
  void OnCreate();
  platform::LResult OnCopy();
  // The commands of the panel's and the rulers' menus (wParam the id, lParam the ruler's id).
  platform::LResult OnCurveCommand(unsigned id, unsigned sender);
  // Saves the profile's file (what a ruler dialog confirmed).
  void SaveProfile();
  void Relayout();
  void RegisterMessages();
  platform::LResult OnRebuildCurves(const CurveGroup* group);
  void Realise(const ContrastCurveSpec& planned);
  void StartLoading();
  // `columns`: the panel's width in pixels.
  static void LoadPoints(std::vector<NS_ZEQ::NS_ZEQ_GRAPH::CCurveBase*> curves,
                         platform::WindowRef window, uint32_t generation, int columns,
                         std::atomic<bool>* stop, std::atomic<bool>* done);
  void OnLoadEnded(uint32_t generation);
  const ContrastFileItem* FileAt(size_t index) const;
  platform::LResult OnFileColours(size_t index);
  platform::LResult OnSelectFile(const ContrastFileItem* item, platform::LParam which);
  platform::LResult OnShowFile(const ContrastFileItem* item, platform::LParam which);

  ContrastWndMetrics m_metrics;
  ContrastWndLayout m_layout;
  CContrastCurveMgr m_curveMgr;
  CRulerManagerEx m_rulerMgr;
  CRulerCtrlExX m_xRuler;
  CRulerCtrlExY m_yRulers[4];
  CContrastPanel m_panel;
  CJqGrpahFormatTime m_timeFormat;
  // The time unit of the X ruler's title, which its labels follow until the titles are made
  // again (a time format chosen elsewhere changes neither before).
  int32_t m_titleTimeType = 0;
  CJqGrpahFormatCycleID m_cycleFormat;
  CJqGraphFormatFloat m_xFormat;
  CJqGraphFormatFloat m_yFormats[4];

  CurveGroup m_group;
  std::wstring m_legends[4];
  std::wstring m_readout;  // the panel's "X = ..." readout while the mouse hovers  // "Y1 name" ...
                           // of the axes in use
  CContrastParam* m_param = nullptr;
  ContrastWndServices m_services;
  COLORREF m_profileSelected = 0x000000FF;
  bool* m_exists = nullptr;
  bool m_created = false;

  std::thread m_thread;
  // Frees the point sets of the curves a rebuild removed (a comparison of many cycles holds
  // hundreds of megabytes of them); joined before the next one starts and by the destructor.
  std::thread m_releaser;
  std::function<void()> m_releaseGate;
  std::atomic<bool> m_stop{false};  // ends the load before its next curve
  std::atomic<bool> m_threadDone{true};
  uint32_t m_generation = 0;
};
