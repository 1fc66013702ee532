// The ruler window: an axis (CRulerAxis) beside a curve panel that draws its axis line, ticks and
// labels, highlights the band under the mouse and turns mouse input into pans and zoom drags.
//
// Painting is double-buffered by the window base: the whole picture (DrawBackground) is drawn into
// a memory bitmap and copied in one step; the background is never erased on its own.
//
// Messages it handles (wParam, lParam as listed; results 0 unless said):
//   kMsgSetColour   0x402  which colour (kColour*), COLORREF
//   kMsgSetFormat   0x403  CClassFormatObject* (not owned; null ignored)
//   kMsgSetCursor   0x404  zone (0 none, 1 inner band, 2 outer band), platform::CursorShape
//   kMsgSetFont     0x405  platform::Font* in: the new label font, out: the previous one
//   kMsgSetRange    0x406  double*, double* (the two ends in either order)
//   kMsgCancelDrag  0x407 and 0x409
//   kMsgHoverAt     0x408  platform::Point* in the ruler's client coordinates: a hover as if the
//                          left button were held (a drag continued from outside)
// Notifications go to the notify window (the parent window unless set) as message
// kMsgRulerNotify 0x401 with wParam the CRulerAxis::stNotify record and lParam the tick list
// (const std::vector<platform::Point>*) for codes 39 and 40, else 0.
//
// User-interface thread only, except CRulerAxis::GetView (worker threads of the curves).
#pragma once

#include "platform/qt/window.h"
#include "toolkit/graph/ruler_axis.h"
#include "toolkit/graph/ui/ruler_painter.h"
#include "toolkit/wnd/zeq_wnd.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CRulerCtrl : public NS_ZEQ_WND::CZeqWnd, public CRulerAxis {
  Q_OBJECT
public:
  static constexpr unsigned kMsgRulerNotify = 0x401;
  static constexpr unsigned kMsgSetColour = 0x402;
  static constexpr unsigned kMsgSetFormat = 0x403;
  static constexpr unsigned kMsgSetCursor = 0x404;
  static constexpr unsigned kMsgSetFont = 0x405;
  static constexpr unsigned kMsgSetRange = 0x406;
  static constexpr unsigned kMsgCancelDrag = 0x407;
  static constexpr unsigned kMsgHoverAt = 0x408;
  static constexpr unsigned kMsgCancelDrag2 = 0x409;

  enum ColourSelector : int {
    kColourBackground = 1,
    kColourInnerBand = 2,
    kColourOuterBand = 3,
    kColourAxis = 4,
    kColourGuide = 5,
    kColourText = 6,
  };

  explicit CRulerCtrl(QWidget* parent = nullptr);
  ~CRulerCtrl() override;

  // Makes the ruler a visible child of `parent` over `rect` at a position (RulerPosition) with a
  // control id, and takes the window's font as the label font.
  bool Create(QWidget* parent, const platform::Rect& rect, int position, unsigned id);
  // The window that gets the notifications instead of the parent (null: the parent again).
  void SetNotifyWindow(platform::Window* window) { m_notifyWindow = window; }

  bool IsLiveWindow() const override { return m_created; }
  COLORREF GetTextColour() const { return m_colours.text; }
  // The colours of the ruler's picture (the window's background colour included).
  RulerColours GetColours() const;
  const platform::Font& GetLabelFont() const { return m_font; }
  void ShowAxisWindow(bool show) override { setVisible(show); }

protected:
  // The whole ruler picture into the memory context (PaintRuler), then notifications 40 and 39.
  void DrawBackground(platform::DrawContext& dc) override;

  void OnSize(int cx, int cy) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnMouseHover(unsigned flags, platform::Point p) override;
  void OnMouseLeave() override;

  void Repaint(const stGraphRect* area) override;
  void ApplyCursor(int zone) override;
  void SendNotify(const stNotify& record, const void* lParam) override;

private:
  void RegisterMessages();
  platform::LResult OnSetColour(platform::WParam which, platform::LParam colour);

  bool m_created = false;
  platform::Window* m_notifyWindow = nullptr;
  RulerColours m_colours;  // its background is the window's (GetBackgroundColor)
  platform::Font m_font;
  platform::CursorShape m_cursors[3] = {platform::CursorShape::kArrow, platform::CursorShape::kHand,
                                        platform::CursorShape::kHand};
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
