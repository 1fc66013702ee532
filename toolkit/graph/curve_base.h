// A curve: the points of one data source, reduced to what the panel can show, as screen points
// drawn into the panel and hit-tested under the mouse.
//
// Point sets (all stRealPoint vectors, shared and never changed once made):
//   loaded    the whole set of the last full load (GetPoints with 0.0, 0.0, overview mode);
//   display   the points of the current window, from which the screen points are made;
//   overview  the last full load, replaced by a window built while the X ruler shows its full
//             range.
// A full load's points are one vector, taken over from the source and shared by all three.
// Build3ScreenPoints makes a new display set for the X ruler's current view: the window is three
// screens wide ([min - w, max + w], w the visible span) so that a pan by up to one screen needs no
// new points. A window of more than kThinLimit points is thinned by pixel column; one of fewer
// points is reloaded from the source at full detail (unless it covers the whole set or the source
// is loading); exactly kThinLimit points are deduplicated by pixel.
// RebuildScreenPoints turns the visible part of the display set into screen points for the
// rulers' current ranges.
//
// Ownership: the curve owns its data source (Attach takes it; the curve deletes it when a new one
// replaces it and in its destructor). The panel and rulers are not owned and must outlive the
// curve, or be detached from it by deleting the curve first.
//
// Threads: Build3ScreenPoints and the window reload run on the owning view's worker thread; Draw,
// HitTest, Erase, Redraw and most RebuildScreenPoints run on the user-interface thread. The
// display and screen point vectors are exchanged only by swapping under the curve's mutex:
//   - a swap of the display set waits until no screen-point rebuild reads it;
//   - a swap of the screen points waits until no Draw or HitTest reads them;
// both waits are bounded (kRebuildWaitMs, kInUseWaitMs) and end at once when the condition
// holds. A rebuild asked for while another runs is not lost: the running one repeats itself once
// with the rulers' newest ranges. A waiting display swap goes before new rebuilds (it is followed
// by a rebuild of its own), so that rebuilds asked for without pause cannot starve it. The stop
// flag ends a running build or rebuild at its next look (every kStopStride points); the owner sets
// it before it stops its worker thread, joins the thread (which then returns promptly), and clears
// it before starting a new one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/graph/curve_data_source.h"
#include "toolkit/graph/curve_reduce.h"
#include "toolkit/graph/graph_types.h"
#include "toolkit/graph/ruler_axis.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CCurveBase;

// The drawing operations a curve uses; the window layer implements them over its device context.
class IPlotDevice {
public:
  virtual ~IPlotDevice() = default;
  // Selects a solid pen / brush of the colour (the device keeps what it had, for Restore).
  virtual void SelectSolidPen(COLORREF colour, int width) = 0;
  virtual void SelectSolidBrush(COLORREF colour) = 0;
  virtual void Polyline(const stScreenPoint* points, size_t count) = 0;
  // An ellipse in the box [left, right) x [top, bottom), outlined with the pen, filled with the
  // brush.
  virtual void Ellipse(int left, int top, int right, int bottom) = 0;
  // Restores the pen and brush selected before the curve's.
  virtual void RestorePenAndBrush() = 0;
};

// The panel as its curves and managers see it; implemented by the panel window.
class ICurvePanel {
public:
  virtual ~ICurvePanel() = default;
  // True while the panel's window exists.
  virtual bool HasWindow() const = 0;
  virtual COLORREF GetBackgroundColour() const = 0;
  // Draws one curve at once through a client device context and shows it.
  virtual void DrawCurveNow(CCurveBase& curve) = 0;
  // The colour of a pixel of the panel's picture (the background colour outside it).
  virtual COLORREF GetPixelColour(int x, int y) const = 0;
  // Repaints the whole panel.
  virtual void RepaintAll() = 0;
};

class CCurveBase {
public:
  // A point set as the curve holds it: never changed once made, so that owners (a zoom history)
  // may keep it beside the curve without a copy.
  using PointSet = std::shared_ptr<const std::vector<stRealPoint>>;

  // Window sizes (last - first) above which a window is thinned, below which it is reloaded.
  static constexpr size_t kThinLimit = 768;
  // Bounded waits: for a running rebuild before a display swap, and for a drawing before a
  // screen-point swap.
  static constexpr int kRebuildWaitMs = 990;
  static constexpr int kInUseWaitMs = 1980;
  // Message code of an update that found a rebuild still running.
  static constexpr int kBusyLogCode = 660;

  enum Style : int { kStyleDots = 1, kStyleLine = 2 };
  static constexpr COLORREF kDefaultHighlight = 0x00FFFF00;
  static constexpr int kDefaultDiameter = 6;

  // The application creates line curves with style 2 and line-and-dot curves with style 3.
  explicit CCurveBase(int style);
  virtual ~CCurveBase();

  CCurveBase(const CCurveBase&) = delete;
  CCurveBase& operator=(const CCurveBase&) = delete;

  // Stores panel, source and rulers; 1 when all are there, else 0 (a null panel drops the
  // source; a null source or a ruler that is null or not a live window leaves the curve partly
  // attached).
  virtual int Attach(ICurvePanel* panel, std::unique_ptr<CCurveDataSource> source,
                     CRulerAxis* xRuler, CRulerAxis* yRuler);
  // Draws the screen points: the line through them (style bit 1, two points or more) and a dot at
  // each (style bit 0), in the highlight, selected or normal colour.
  virtual void Draw(IPlotDevice& dc);
  // 1 when the pixel lies on the curve: within two pixels of a screen point, within one pixel of
  // a vertical or horizontal segment, within 2.0 pixels of another segment inside its box.
  virtual int HitTest(int x, int y);

  // Asks the source for new points and makes them the display set (a source that gives none
  // leaves the sets as they were).
  void UpdateCurveData(double from, double to, int mode);
  // Empties the loaded, overview, display and screen points, as for a source that now has none:
  // the curve draws nothing until its next load. The loaded and overview sets stay while a window
  // build runs, the display and screen sets when the bounded waits run out.
  void ClearPoints();
  // Rebuilds the display set for the X ruler's current view.
  void Build3ScreenPoints();
  // Rebuilds the screen points from the display set for the rulers' current ranges.
  void RebuildScreenPoints();

  void SetStyle(int style);
  int GetStyle() const { return m_style; }
  // Draws the curve once in the panel's background colour (when visible).
  void Erase();
  // Draws the curve at once through the panel (when visible).
  void Redraw();

  void SetStop(bool stop) { m_stop.store(stop, std::memory_order_relaxed); }
  bool IsStopped() const { return m_stop.load(std::memory_order_relaxed); }

  ICurvePanel* GetPanel() const { return m_panel; }
  CRulerAxis* GetXRuler() const { return m_xRuler; }
  CRulerAxis* GetYRuler() const { return m_yRuler; }
  CCurveDataSource* GetSource() const { return m_source.get(); }

  // Copies of the point sets, for owners and tests (taken under the mutex).
  std::vector<stRealPoint> GetDisplayPoints() const;
  std::vector<stRealPoint> GetOverviewPoints() const;
  std::vector<stScreenPoint> GetScreenPoints() const;
  size_t GetLoadedCount() const;
  bool HasLoadedPoints() const { return GetLoadedCount() > 0; }
  // The display and overview sets themselves (never null), shared rather than copied.
  PointSet ShareDisplayPoints() const;
  PointSet ShareOverviewPoints() const;
  // The loaded, display and overview sets, shared: whoever keeps them keeps their points after
  // the curve is gone (an owner frees a large load off its window's thread so).
  std::vector<PointSet> SharePointSets() const;
  // Makes `points` the display set (as a window build does) and rebuilds the screen points;
  // false when a running rebuild kept it out past the bounded wait, or `points` is null.
  bool SetDisplayPoints(PointSet points);
  // True while a window build (Build3ScreenPoints) runs.
  bool IsBuildingWindow() const;
  // True while a RebuildScreenPoints runs (from taking the display set until it lets it go).
  bool IsRebuilding() const;

  COLORREF GetColour() const { return m_colour; }
  void SetColour(COLORREF colour) { m_colour = colour; }
  COLORREF GetHighlightColour() const { return m_highlightColour; }
  void SetHighlightColour(COLORREF colour) { m_highlightColour = colour; }
  COLORREF GetSelectedColour() const { return m_selectedColour; }
  void SetSelectedColour(COLORREF colour) { m_selectedColour = colour; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  int GetSelected() const { return m_selected; }
  void SetSelected(int state) { m_selected = state; }
  bool IsHighlighted() const { return m_highlighted; }
  void SetHighlighted(bool on) { m_highlighted = on; }
  int GetId() const { return m_id; }
  void SetId(int id) { m_id = id; }
  int GetDiameter() const { return m_diameter; }
  void SetDiameter(int d) { m_diameter = d; }
  int GetPenWidth() const { return m_penWidth; }
  void SetPenWidth(int w) { m_penWidth = w; }

protected:
  // The colour the curve is drawn in now.
  COLORREF DrawColour() const;
  // Marks the screen points as read by a drawing or hit test; false when they are empty or
  // already in use. EndUse wakes a waiting swap.
  bool BeginUse();
  void EndUse();
  // The screen points; valid between BeginUse and EndUse.
  const std::vector<stScreenPoint>& ScreenPointsInUse() const { return m_screen; }

private:
  PixelMap MakePixelMap() const;
  // Builds the window's points into `work`; false when the build ended (stopped, reloaded or
  // nothing to build).
  bool BuildWindow(std::vector<stRealPoint>& work);
  bool BuildRuns(const std::vector<stRealPoint>& loaded, double start, double end,
                 const PixelMap& map, std::vector<stRealPoint>& work);
  // Swaps `points` into the display set once no rebuild reads it; false when the wait ran out.
  bool SwapDisplay(std::vector<stRealPoint>& points);
  bool SwapDisplaySet(PointSet points);
  bool MakeScreenPoints(std::vector<stScreenPoint>& out);

  ICurvePanel* m_panel = nullptr;
  CRulerAxis* m_xRuler = nullptr;
  CRulerAxis* m_yRuler = nullptr;
  std::unique_ptr<CCurveDataSource> m_source;

  // Guarded by m_mutex for swaps; readers hold the flag that keeps swaps away (see above).
  PointSet m_loaded = std::make_shared<const std::vector<stRealPoint>>();
  PointSet m_display = std::make_shared<const std::vector<stRealPoint>>();
  PointSet m_overview = std::make_shared<const std::vector<stRealPoint>>();
  std::vector<stScreenPoint> m_screen;

  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_windowBuild = false;   // a window build runs
  bool m_inUse = false;         // Draw or HitTest reads the screen points
  bool m_rebuilding = false;    // RebuildScreenPoints reads the display set
  bool m_rebuildAgain = false;  // a rebuild was asked for while one ran
  int m_swapsWaiting = 0;       // display swaps waiting for a rebuild to end

  COLORREF m_colour = 0;
  COLORREF m_highlightColour = kDefaultHighlight;
  COLORREF m_selectedColour = 0;
  bool m_visible = true;
  int m_selected = 0;
  bool m_highlighted = false;
  int m_id = -1;
  int m_style = 0;
  int m_diameter = kDefaultDiameter;
  int m_penWidth = 1;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
