// A static text with its own text colour, background colour, font and text margins (the About
// dialog's labels). Colour changes redraw it at once.
// User-interface thread only.
#pragma once

#include <string>

#include "platform/qt/window.h"

class CXColorStatic : public platform::Window {
public:
  // Style bits of a static text.
  enum Style : unsigned {
    kStyleLeft = 0x0,
    kStyleCenter = 0x1,
    kStyleRight = 0x2,
    kStyleCenterImage = 0x200,  // one line, centred vertically
  };

  // Takes a copy of the control's font (inherited from the parent, else the application's).
  explicit CXColorStatic(QWidget* parent = nullptr);

  void SetWindowText(const std::wstring& text);
  const std::wstring& GetWindowText() const { return m_strText; }
  void SetStyle(unsigned style);
  unsigned GetStyle() const { return m_nStyle; }

  // Own font: face (null: the control's font's face) at a point size; bold when the bold flag is
  // set. A face is cut to 31 characters.
  void SetTextFont(const wchar_t* face, int points);
  // Sets the bold flag and rebuilds the own font from the control's font with that weight.
  void SetBold(bool bold);
  void SetTextColor(COLORREF color);
  void SetBackgroundColor(COLORREF color);
  const platform::Font& GetTextFont() const { return m_font; }
  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBackgroundColor() const { return m_crBackground; }

  // Text margins in pixels, set directly by the owner.
  int m_nXMargin = 0;
  int m_nYMargin = 0;

protected:
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnPaint(platform::DrawContext& dc) override;

private:
  void RedrawNow();

  std::wstring m_strText;
  unsigned m_nStyle = kStyleLeft;
  platform::Font m_font;
  COLORREF m_crText = platform::kColorButtonText;
  COLORREF m_crBackground = platform::kColorButtonFace;
  bool m_bBold = false;
};
