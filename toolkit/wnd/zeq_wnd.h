// The window base of the toolkit's custom-drawn windows (rulers, list boxes, curve windows):
// every frame is drawn into a memory bitmap of the client size and copied to the screen in one
// step, and the background is never erased separately. A derived window overrides only
// DrawBackground with its whole picture.
// User-interface thread only; the window owns its string list.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

namespace NS_ZEQ_WND {

class CZeqWnd : public platform::Window {
public:
  explicit CZeqWnd(QWidget* parent = nullptr);

  COLORREF GetBackgroundColor() const { return m_crBackground; }
  void SetBackgroundColor(COLORREF color) { m_crBackground = color; }

protected:
  // Draws the window's whole picture into the memory context; the base fills the background.
  virtual void DrawBackground(platform::DrawContext& dc);
  // Fills the client rectangle with the background colour.
  virtual void FillBackground(platform::DrawContext& dc);

  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;

  std::vector<std::wstring> m_strList;
  COLORREF m_crBackground = platform::kColorButtonFace;
};

}  // namespace NS_ZEQ_WND
