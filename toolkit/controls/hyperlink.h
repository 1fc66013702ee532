// A static text that works as a link: drawn in the link colour with an underlined font, in the
// hover colour while the mouse is over it and in the visited colour after it was opened; a hand
// cursor and the target as tool tip. A click opens the target with the desktop's URL opener;
// only http and https addresses are opened (IsOpenableLink), anything else (file:, a command
// line, ...) is refused with the warning beep and a message box.
// User-interface thread only.
#pragma once

#include <QUrl>

#include <functional>
#include <string>

#include "platform/qt/window.h"

namespace NS_ZEQ_WND {

// True for an absolute http or https address with a host.
bool IsOpenableLink(const std::wstring& target);
// The message for an opening failure code (the codes of the window system's shell).
std::wstring HyperlinkErrorText(int result);

class CHyperLink : public platform::Window {
public:
  enum class Align { kLeft, kCenter, kRight };
  // Failure codes the control reports (the shell's).
  static constexpr int kErrAccessDenied = 5;
  static constexpr int kErrNoAssociation = 31;
  // How far the fitted control reaches beyond its text.
  static constexpr int kFitExtra = 100;

  explicit CHyperLink(QWidget* parent = nullptr);

  void SetWindowText(const std::wstring& text);
  std::wstring GetWindowText() const { return m_text; }
  void SetURL(const std::wstring& target) { m_target = target; }
  std::wstring GetURL() const { return m_target; }
  // The static's alignment styles (horizontal, and vertical centring).
  void SetAlignment(Align align, bool centerImage);
  void SetFitToText(bool fit) { m_fitToText = fit; }
  void SetUnderline(bool underline);

  // Makes the control a link: target from the text (or text from the target), link font,
  // fitted size, hand cursor and tool tip.
  void Attach();
  // Opens the target; on failure beeps and shows the message. True when opened.
  bool OpenTarget();
  // The opener used for http and https addresses (tests replace it); the desktop's by default.
  using Opener = std::function<bool(const QUrl&)>;
  void SetOpener(Opener opener) { m_opener = std::move(opener); }

  // The colour the text is drawn in now.
  COLORREF GetTextColor() const;
  bool IsHovering() const { return m_hover; }
  bool IsVisited() const { return m_visited; }

  COLORREF m_crLinkColour = RGB(0, 0, 238);
  COLORREF m_crVisitedColour = RGB(85, 26, 139);
  COLORREF m_crHoverColour = platform::kColorHighlight;

protected:
  void OnPaint(platform::DrawContext& dc) override;
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnMouseMove(unsigned flags, platform::Point p) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;

private:
  void FitToText();
  platform::Font LinkFont() const;

  std::wstring m_text;
  std::wstring m_target;
  Align m_align = Align::kLeft;
  bool m_centerImage = false;
  bool m_hover = false;
  bool m_visited = false;
  bool m_underline = true;
  bool m_fitToText = true;
  Opener m_opener;
};

}  // namespace NS_ZEQ_WND
