// The plot window between the rulers: a grid at the rulers' tick positions and the curves, drawn
// into a memory bitmap of the plot size and copied in one step, a dotted guide line while a ruler
// is zoom-dragged, and the reactions to the rulers' notifications (message 0x401).
//
// The panel keeps its last picture: the curve manager reads its pixels to find the curve under
// the mouse, and a curve drawn at once (Erase, Redraw) is drawn into it and shown without a full
// repaint. After a resize the panel posts kMsgRebuildWindows to itself; a derived panel handles it
// by rebuilding the curves' windows.
//
// Ownership: the curve manager and the ruler manager are not owned and must outlive the panel.
// User-interface thread only.
#pragma once

#include "platform/qt/window.h"
#include "toolkit/graph/curve_manager.h"
#include "toolkit/graph/ruler_manager.h"
#include "toolkit/graph/ui/plot_painter.h"

namespace NS_ZEQ {
namespace NS_ZEQ_GRAPH {

class CCurvePanel : public platform::Window, public ICurvePanel {
  Q_OBJECT
public:
  static constexpr unsigned kMsgRebuildWindows = 10111;
  static constexpr COLORREF kDefaultBackground = 0x00FFFFFF;
  static constexpr COLORREF kDefaultFrame = 0x00E6E6E6;

  explicit CCurvePanel(QWidget* parent = nullptr);
  ~CCurvePanel() override;

  // Makes the panel a visible child of `parent` over `rect` and becomes the curve manager's panel.
  bool CreatePanel(QWidget* parent, CRulerManager* rulers, CCurveManager* curves,
                   const platform::Rect& rect);

  // ICurvePanel
  bool HasWindow() const override { return m_created; }
  COLORREF GetBackgroundColour() const override { return m_background; }
  void DrawCurveNow(CCurveBase& curve) override;
  COLORREF GetPixelColour(int x, int y) const override;
  void RepaintAll() override { Invalidate(); }

  void SetBackgroundColour(COLORREF colour) { m_background = colour; }
  void SetFrameColour(COLORREF colour) { m_frame = colour; }
  PlotColours GetColours() const { return {m_background, m_frame}; }
  const platform::Rect& GetPlotRect() const { return m_plot; }
  bool HasGuideLine() const { return m_guide; }
  int GetLastLeftPosition() const { return m_leftPosition; }
  int GetRulerUnderMouse() const { return m_rulerUnderMouse; }
  // The last picture of the plot.
  const platform::Bitmap& GetPicture() const { return m_picture; }

  // The plot (PaintPlot) into the kept picture, the guide line over it, and the picture into dc.
  virtual void Draw(platform::DrawContext& dc);

protected:
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  // The rulers' notifications.
  virtual platform::LResult OnRulerNotify(const CRulerAxis::stNotify& record);

  // Ten values for derived panels.
  int m_extra[10] = {};

private:
  void SetGuideStrip(const CRulerAxis::stNotify& record);

  platform::Rect m_plot;
  CCurveManager* m_curves = nullptr;
  CRulerManager* m_rulers = nullptr;
  COLORREF m_background = kDefaultBackground;
  COLORREF m_frame = kDefaultFrame;
  bool m_guide = false;
  platform::Rect m_guideStrip;
  platform::Point m_guideFrom;
  platform::Point m_guideTo;
  int m_leftPosition = 0;
  int m_rulerUnderMouse = 0;
  bool m_created = false;
  bool m_copyOnly = false;  // the next paint shows the kept picture as it is
  platform::Bitmap m_picture;
};

}  // namespace NS_ZEQ_GRAPH
}  // namespace NS_ZEQ
