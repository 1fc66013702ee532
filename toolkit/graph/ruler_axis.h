// The axis of a curve panel without its window: value range, scale, tick walk, label texts and
// the pan and zoom-drag state machine of the ruler window (CRulerCtrl, in ui/) that derives from
// it.
//
// A ruler sits on one side of its panel (RulerPosition). It owns a visible range [min, max] that
// maps to the length of its axis line, and a full range that the ruler manager sets to the range
// fitted to the data (the ruler only stores it). The range changes only through SetRange, pans
// and zoom drags; no end may exceed the value limit in magnitude and the span may not shrink
// below the minimum span.
//
// Pixels are in the ruler's client coordinates. Pressing the left button in the inner band (next
// to the axis line) and dragging pans the range; pressing in the outer band and dragging zooms
// around the point where the drag started. Every change is reported to the parent window (the
// panel) through SendNotify with a notification record; the window class turns that into its
// message. The window class also supplies repainting and cursors through the other hooks; this
// class calls them and does nothing else of a window.
//
// Threads: the user-interface thread calls everything. Worker threads of the curves may read the
// visible range, the full range and the scale at any time through GetView: range, scale and tick
// lists change only under the ruler's lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "logging/locks.h"
#include "toolkit/graph/graph_types.h"
#include "toolkit/graph/label_format.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CRulerAxis {
public:
  static constexpr double kDefaultValueLimit = 1000000.0;
  static constexpr double kDefaultMinSpan = 0.000001;
  static constexpr int kDefaultBandSplit = 50;  // percent of the width left to the outer band
  static constexpr int kMajorTickLength = 7;
  static constexpr int kMinorTickLength = 4;
  static constexpr int kLabelGap = 4;  // pixels kept free between two neighbouring labels

  // Notification codes sent to the parent.
  enum NotifyCode : int {
    kNotifyZoomStart = 37,     // a zoom drag starts
    kNotifyGuideEnd = 38,      // a guide line ends
    kNotifyMinorTicks = 39,    // after the ticks were drawn; lParam: the minor tick list
    kNotifyMajorTicks = 40,    // after the ticks were drawn, before 39; lParam: the major list
    kNotifyRangeChanged = 41,  // the visible range changed
    kNotifyLeftToPanel = 48,   // the mouse left towards the panel with the button down
    kNotifyHover = 49,         // a hover over one of the bands
    kNotifyLeave = 50,         // the mouse left the ruler
    kNotifyButtonUp = 51,      // the left button went up on a bottom ruler
  };

  enum Zone : int { kZoneNone = 0, kZoneInner = 1, kZoneOuter = 2 };

  // The record sent with every notification.
  struct stNotify {
    int id = 0;
    int code = 0;
    CRulerAxis* ruler = nullptr;
    int x = 0;
    int y = 0;
  };

  // What the curves read of a ruler, taken under its lock.
  struct View {
    int position = 0;
    double min = 0.0;
    double max = 100.0;
    double fullMin = 0.0;
    double fullMax = 0.0;
    double scale = 0.0;
  };

  // A label box: where a major tick's text goes and how it is aligned in it.
  enum LabelAlign : int { kAlignLeft, kAlignCentre, kAlignRight };
  struct LabelBox {
    stGraphRect rect;
    LabelAlign align = kAlignCentre;
  };

  CRulerAxis() = default;
  CRulerAxis(int position, int id) : m_position(position), m_id(id) {}
  virtual ~CRulerAxis() = default;

  CRulerAxis(const CRulerAxis&) = delete;
  CRulerAxis& operator=(const CRulerAxis&) = delete;

  // --- the window seen from the library (overridden by the window class) ---
  // True while the ruler's window exists. A plain axis counts as live.
  virtual bool IsLiveWindow() const { return true; }
  // Shows or hides the ruler's window.
  virtual void ShowAxisWindow(bool) {}

  int GetId() const { return m_id; }
  int GetPosition() const { return m_position; }
  // Moves the ruler to another side of its panel (a RulerPosition of the same orientation, which
  // decides the edge its axis line runs along): bands and axis line are laid out again, the scale
  // recomputed and the ruler repainted. The same position changes nothing.
  void SetPosition(int position);
  bool IsVertical() const { return IsVerticalPosition(m_position); }
  bool IsHorizontal() const { return IsHorizontalPosition(m_position); }

  View GetView() const;
  double GetMin() const { return GetView().min; }
  double GetMax() const { return GetView().max; }
  double GetScale() const { return GetView().scale; }
  double GetTickStep() const;
  // Ticks a label: CalcScale's choice, as the last RebuildTicks widened it.
  double GetLabelInterval() const;
  void SetFullRange(double min, double max);

  double GetValueLimit() const { return m_valueLimit; }
  void SetValueLimit(double limit) { m_valueLimit = limit; }
  double GetMinSpan() const { return m_minSpan; }
  void SetMinSpan(double span) { m_minSpan = span; }

  // The label formatter (not owned); a null pointer is ignored. The default is the ruler's own.
  void SetFormatter(CClassFormatObject* formatter);
  CClassFormatObject* GetFormatter() const { return m_formatter; }
  // The label of a major tick's value, through the formatter's FormatLabel.
  std::wstring LabelOf(double value) const;
  // The number of the label being formatted in the current drawing (1 for the first): the count
  // starts again at every RebuildTicks and goes up by one before each LabelOf.
  int GetLabelNumber() const { return m_labelNumber; }

  // Stores the client rectangle, lays out bands and axis line and recomputes the scale.
  void Resize(const stGraphRect& client);
  // Bands and axis line from the client rectangle.
  void Layout();
  // Tick step, label interval and scale from the visible range, the axis length and the
  // formatter's step ladder: the coarsest tick step of the ladder whose ticks lie 4 to 48 pixels
  // apart (the finest when none does), and the smallest label step of the ladder that is whole
  // ticks and puts labels 24 pixels apart or more.
  void CalcScale();
  // The value at a pixel (0.0 for a ruler of no valid position).
  double PixelToValue(stScreenPoint pixel) const;
  // Sets the visible range to the two values in either order; equal values give [-1, 1]. Refused
  // (false, nothing changes) when an end exceeds the value limit, or when the span would shrink
  // while it is already below the minimum span. Repaints and notifies kNotifyRangeChanged.
  bool SetRange(double a, double b);

  // Rebuilds the tick lists from the range (under the lock): minor ticks, and major ticks with the
  // values of their labels. The lists hold axis-line points; only the coordinate along the axis
  // counts. An axis of no length or a step below one pixel gets no ticks.
  void RebuildTicks();
  // The pixels along the axis that a label text takes: its width on a horizontal ruler, its
  // height on a vertical one (the painter measures them with its font).
  using LabelExtent = std::function<int(const std::wstring&)>;
  // RebuildTicks, then the labels' texts through LabelOf. A text longer than the ruler along the
  // axis is left out (made empty), and so is the first or last label when, shifted inward to lie
  // whole within the ruler, it would crowd its neighbour. While two neighbouring labels that have a
  // text would come closer than kLabelGap pixels (each where LabelStartAlong puts it), the label
  // interval widens to the next label step of the formatter's ladder that is whole ticks and the
  // major ticks and texts are made again; the tick step, the minor ticks and the texts' form stay.
  // Ends at the first interval whose labels fit, at the latest when the label step passes the span
  // (one label).
  void RebuildTicks(const LabelExtent& extent);
  // The same, and on a vertical ruler `across` (the width of a label's text) keeps every label
  // within the room beside the ticks (LabelRoomAcross): while one is wider, the tick step takes
  // the next coarser step of the ladder, whose labels need fewer decimals, and the labels are
  // made and fitted along the axis again. Ends at the ladder's coarsest step.
  void RebuildTicks(const LabelExtent& extent, const LabelExtent& across);
  // The pixels a vertical ruler's label may take across it, between the client's outer edge and
  // its major ticks (0 for a horizontal ruler).
  int LabelRoomAcross() const;
  // Where a label `size` pixels long along the axis starts (its left or top pixel): centred on
  // the pixel `at` along the axis, then shifted inward as far as needed to lie whole within the
  // client, so that the first and last labels are not cut by the ruler's ends.
  double LabelStartAlong(int at, int size) const;
  // Whether a label `size` pixels long along the axis fits within the client at all.
  bool LabelFitsAlong(int size) const;
  std::vector<stScreenPoint> GetMajorTicks() const;
  std::vector<stScreenPoint> GetMinorTicks() const;
  std::vector<double> GetMajorValues() const;
  // The texts of the major ticks made by the last RebuildTicks(extent), one a tick (empty after
  // the plain RebuildTicks).
  std::vector<std::wstring> GetMajorLabels() const;
  // The outer end of a tick that starts at `tick` on the axis line.
  stScreenPoint TickEnd(stScreenPoint tick, int length) const;
  // The box of a major tick's label for a font of text height h and a text `width` pixels wide:
  // the box of the ruler's position, moved to the client's end for a label that LabelStartAlong
  // shifts inward (aligned to that end).
  LabelBox LabelBoxOf(stScreenPoint tick, int h, int width) const;
  // Sends the tick-list notifications (major, then minor) after a drawing.
  void NotifyTicksDrawn();

  const stGraphRect& GetAxisClient() const { return m_client; }
  const stGraphRect& GetInnerBand() const { return m_inner; }
  const stGraphRect& GetOuterBand() const { return m_outer; }
  stScreenPoint GetAxisStart() const { return m_axisFrom; }
  stScreenPoint GetAxisEnd() const { return m_axisTo; }
  int ZoneAt(stScreenPoint pt) const;

  // --- mouse input of the drag state machine ---
  void OnButtonDown(stScreenPoint pt);
  // Records the mouse position; `leftOnly` is true when the left button alone is held.
  void OnMouseMove(stScreenPoint pt, bool leftOnly);
  void OnHover(stScreenPoint pt, bool leftOnly);
  void OnButtonUp(stScreenPoint pt);
  void OnMouseLeave();
  // Cancels a drag (button-down, pan and zoom-drag states cleared, guide line ended).
  void CancelDrag();
  // A drag continued from outside the ruler: a hover as if the left button were held.
  void ContinueDrag(stScreenPoint pt) { OnHover(pt, true); }
  void EndGuideLine();

  int GetHoverZone() const { return m_hoverZone; }
  int GetPressedZone() const { return m_pressedZone; }
  stScreenPoint GetAnchor() const { return m_anchor; }
  bool IsButtonDown() const { return m_buttonDown; }
  bool IsPanning() const { return m_panning; }
  bool IsZoomDragging() const { return m_zoomDrag; }

protected:
  // Sets position and id at creation.
  void SetIdentity(int position, int id)
  {
    m_position = position;
    m_id = id;
  }
  // Repaints part of the ruler (null: all of it).
  virtual void Repaint(const stGraphRect*) {}
  // Shows the cursor of a zone.
  virtual void ApplyCursor(int) {}
  // Hands a notification to the parent window.
  virtual void SendNotify(const stNotify&, const void*) {}

  void Notify(int code, stScreenPoint pt, const void* lParam);
  void UpdateCursor();

  mutable TARVOX::CCriticalSection m_lock;  // range, scale and tick lists

private:
  const stGraphRect* BandOf(int zone) const;
  void SetHoverZone(int zone);
  void Pan(stScreenPoint pt);
  void Zoom(stScreenPoint pt);
  bool WithinLimit(double v) const;
  bool LeftTowardsPanel() const;
  void ClearDrag();
  void WalkTicks(double step, std::vector<stScreenPoint>& ticks, std::vector<double>* values) const;
  // The texts of the current major ticks, the label count started again; a text longer than the
  // ruler, and an end label that crowds its neighbour (DropCrowdedEndLabel), are left out.
  std::vector<std::wstring> FormatMajorLabels(const LabelExtent& extent);
  // Leaves out the first (or the last) label that has a text when, shifted inward at the
  // ruler's end, it would come closer than kLabelGap pixels to its neighbour; the neighbour keeps
  // its place, and the interval is not widened for an end label.
  void DropCrowdedEndLabel(std::vector<std::wstring>& labels, const LabelExtent& extent,
                           bool first) const;
  // The first and the last pixel (past the end) of the client along the axis.
  int ClientLow() const;
  int ClientHigh() const;
  // Whether the labels of the current major ticks keep kLabelGap pixels apart.
  bool LabelsFit(const std::vector<std::wstring>& labels, const LabelExtent& extent) const;
  // The next label interval (the next label step of the formatter's ladder that is whole ticks)
  // and its major ticks; false, changing nothing, once a label step already passes the span.
  bool WidenLabelInterval();
  // The next coarser tick step of the formatter's ladder with a label on every tick, and its
  // ticks; false, changing nothing, at the coarsest.
  bool CoarsenTickStep();
  bool LabelsFitAcross(const std::vector<std::wstring>& labels, const LabelExtent& across) const;

  int m_position = 0;
  int m_id = 0;
  CClassFormatObject m_defaultFormatter;
  CClassFormatObject* m_formatter = &m_defaultFormatter;
  double m_valueLimit = kDefaultValueLimit;
  double m_minSpan = kDefaultMinSpan;
  double m_min = 0.0;
  double m_max = 100.0;
  double m_fullMin = 0.0;
  double m_fullMax = 0.0;
  int m_bandSplit = kDefaultBandSplit;

  stGraphRect m_client;
  stGraphRect m_inner;
  stGraphRect m_outer;
  stScreenPoint m_axisFrom{0, 0};
  stScreenPoint m_axisTo{0, 0};

  int m_hoverZone = kZoneNone;
  int m_pressedZone = kZoneNone;
  stScreenPoint m_downPoint{0, 0};
  stScreenPoint m_anchor{0, 0};
  stScreenPoint m_mouse{0, 0};
  bool m_buttonDown = false;
  bool m_notYetDragged = true;
  bool m_panning = false;
  bool m_zoomDrag = false;
  double m_zoomScale = 0.0;  // scale when the zoom drag started
  double m_zoomValue = 0.0;  // value at the anchor when the zoom drag started

  mutable int m_labelNumber = 0;      // user-interface thread only
  double m_scaleLabelInterval = 1.0;  // as CalcScale chose it
  double m_labelInterval = 1.0;       // as the last tick rebuild widened it
  double m_tickStep = 1.0;
  double m_scale = 0.0;
  std::vector<stScreenPoint> m_majorTicks;
  std::vector<double> m_majorValues;
  std::vector<std::wstring> m_majorLabels;
  std::vector<stScreenPoint> m_minorTicks;
  stNotify m_record;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
