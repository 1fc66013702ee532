// A pop-up tip beside the mouse pointer: a light-yellow box with a one-pixel outline and
// multi-line text, used by the record grid. It opens below and to the right of the pointer, or
// above / to the left where the screen ends. Shown without taking the focus.
// User-interface thread only; the owner window outlives the tip (it is the tip's Qt parent).
#pragma once

#include <string>

#include "platform/qt/window.h"

class CGridTipWnd : public platform::Window {
public:
  CGridTipWnd() = default;

  // Makes the (hidden) pop-up window with the owner as parent and the tip font. True when made.
  bool Create(QWidget* owner);
  // Stores the text; nothing is redrawn until the tip is shown.
  void SetTipText(const std::wstring& text) { m_strTip = text; }
  const std::wstring& GetTipText() const { return m_strTip; }
  // Measures the text, sizes the tip and shows it near the pointer at (x, y), screen coordinates.
  void ShowTip(int x, int y);
  void HideTip();
  // The text rectangle last measured, grown by the 5-pixel margin (its size is the tip's size).
  const platform::Rect& GetTipRect() const { return m_rcText; }

  static constexpr COLORREF kFillColor = RGB(255, 246, 200);
  static constexpr int kMargin = 5;

protected:
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;

private:
  platform::Rect MeasureTip();

  std::wstring m_strTip;
  platform::Font m_font;
  platform::Rect m_rcText;
  bool m_created = false;
};
