/*
 * A text label that behaves like a web link: it changes colour under the mouse, opens its target
 * on a click and remembers whether that worked. Attach completes the setup once text and target
 * are set. Mouse moves keep `m_hover` and the mouse capture in step, and a release inside the
 * control leads to OpenTarget, which passes only http and https links to `m_opener` and otherwise
 * shows a message. GetTextColor turns the hover and visited flags into the colour that OnPaint
 * uses.
 */
#include "toolkit/controls/hyperlink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>

#include <map>

#include "platform/qt/message_box.h"

namespace NS_ZEQ_WND {

using platform::Rect;

// Accepts a target only with an http or https scheme and a host, ignoring outer spaces and the
// case of the scheme. A file: link or a bare host name without a scheme is refused.
bool IsOpenableLink(const std::wstring& target)
{
  const QUrl url(QString::fromStdWString(target).trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::wstring HyperlinkErrorText(int result)
{
  static const std::map<int, const wchar_t*> kTexts = {
      {0, L"The operating system is out\nof memory or resources."},
      {2, L"The specified file was not found."},
      {3, L"The specified path was not found."},
      {5, L"The operating system denied\naccess to the specified file."},
      {8, L"There was not enough memory to complete the operation."},
      {11, L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, L"A sharing violation occurred. "},
      {27, L"The filename association is\nincomplete or invalid."},
      {28, L"The DDE transaction could not\nbe completed because the request timed out."},
      {29, L"The DDE transaction failed."},
      {30,
       L"The DDE transaction could not\nbe completed because other DDE transactions\n"
       L"were being processed."},
      {31, L"There is no application associated\nwith the given filename extension."},
      {32, L"The specified dynamic-link library was not found."},
  };
  const auto it = kTexts.find(result);
  // Codes outside the table still give a message, with the number in it.
  if (it != kTexts.end())
    return it->second;
  return L"Unknown Error(" + std::to_wstring(result) + L") occurred.";
}

// The default opener hands the link to the desktop's handler and returns whether that succeeded,
// which OpenTarget relies on.
CHyperLink::CHyperLink(QWidget* parent)
    : platform::Window(parent),
      m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

void CHyperLink::SetWindowText(const std::wstring& text)
{
  m_text = text;
  Invalidate();
}

// Neither repaints nor refits, so call it before Attach when the control is to be sized to its
// text.
void CHyperLink::SetAlignment(Align align, bool centerImage)
{
  m_align = align;
  m_centerImage = centerImage;
}

platform::Font CHyperLink::LinkFont() const
{
  platform::Font f = GetFont();
  f.underline = m_underline;
  return f;
}

void CHyperLink::SetUnderline(bool underline)
{
  m_underline = underline;
  SetFont(LinkFont());
  Invalidate();
}

void CHyperLink::Attach()
{
  // Text and target stand in for each other when one is empty, so setting either is enough.
  if (m_target.empty())
    m_target = m_text;
  if (m_text.empty())
    m_text = m_target;
  // The font must be set before fitting, as FitToText measures with the widget's font.
  SetFont(LinkFont());
  if (m_fitToText)
    FitToText();
  SetCursorShape(platform::CursorShape::kHand);
  setToolTip(QString::fromStdWString(m_target));
  Invalidate();
}

void CHyperLink::FitToText()
{
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(QString::fromStdWString(m_text));
  const int textHeight = metrics.height();
  Rect r{x(), y(), x() + width(), y() + height()};
  // Keeps the vertical middle: edges 10 and 40 with a text height of 16 give a middle of 25 and
  // new edges 17 and 33. Without centring, the top edge stays.
  if (m_centerImage) {
    const int mid = (r.top + r.bottom) / 2;
    r.top = mid - textHeight / 2;
  }
  r.bottom = r.top + textHeight;
  switch (m_align) {
    case Align::kCenter: {
      const int mid = (r.left + r.right) / 2;
      r.left = mid - textWidth / 2;
      r.right = r.left + textWidth;
      break;
    }
    case Align::kRight: r.left = r.right - textWidth; break;
    case Align::kLeft: r.right = r.left + textWidth; break;
  }
  // Added on the right for every alignment, so a right-aligned link ends this much beyond its
  // former edge.
  r.right += kFitExtra;
  MoveWindow(r);
}

COLORREF CHyperLink::GetTextColor() const
{
  // Hovering outranks the visited colour.
  if (m_hover)
    return m_crHoverColour;
  return m_visited ? m_crVisitedColour : m_crLinkColour;
}

bool CHyperLink::OnEraseBkgnd(platform::DrawContext&)
{
  return true;  // transparent: the parent's background shows
}

void CHyperLink::OnPaint(platform::DrawContext& dc)
{
  dc.SetFont(LinkFont());
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(GetTextColor());
  const unsigned align = m_align == Align::kCenter  ? platform::kTextCenter
                         : m_align == Align::kRight ? platform::kTextRight
                                                    : platform::kTextLeft;
  dc.DrawText(m_text, GetClientRect(),
              align | platform::kTextSingleLine |
                  (m_centerImage ? platform::kTextVCenter : platform::kTextTop));
}

void CHyperLink::OnMouseMove(unsigned, platform::Point p)
{
  if (!m_hover) {
    m_hover = true;
    UpdateWindow();
    // With the mouse captured, moves outside the control still arrive here, and that is how the
    // branch below notices that the pointer has left.
    SetCapture();
  } else if (!GetClientRect().Contains(p)) {
    m_hover = false;
    ReleaseCapture();
    UpdateWindow();
  }
}

void CHyperLink::OnLButtonUp(unsigned, platform::Point p)
{
  // Because of the capture, a button can also be released outside the control; that must not open
  // the link.
  if (GetClientRect().Contains(p))
    OpenTarget();
}

bool CHyperLink::OpenTarget()
{
  // Stands when the target is refused before the opener is tried; a failing opener replaces it
  // with kErrNoAssociation.
  int result = kErrAccessDenied;
  if (IsOpenableLink(m_target)) {
    // Parsed exactly as in IsOpenableLink, so the link that was checked is the one that is opened.
    const QUrl url(QString::fromStdWString(m_target).trimmed(), QUrl::StrictMode);
    if (m_opener(url)) {
      m_visited = true;
      Invalidate();
      return true;
    }
    result = kErrNoAssociation;
  }
  // A failed attempt also clears the mark left by an earlier success.
  m_visited = false;
  Invalidate();
  QApplication::beep();
  platform::MessageBox(this, L"Unable to open hyperlink:\n\n" + HyperlinkErrorText(result),
                       std::wstring(), platform::kMbOk | platform::kMbIconWarning);
  return false;
}

}  // namespace NS_ZEQ_WND
