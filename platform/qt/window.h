// The window base of every window, view, dialog and control of the program: a Qt widget that
// speaks in the handlers the program's window code is written in (OnPaint, OnLButtonDown,
// OnTimer, OnSize, OnCommand, OnNotify, ...) and carries numbered window messages.
//
// Messages. A window message is a number (the program's own ids: 0x401, 10001, 11025, ...) with
// two values, WParam and LParam; a window registers a handler per number with OnMessage. A message
//  - sent (SendMessage) runs the handler before the call returns and returns its result; sent
//    from another thread it is queued to the user-interface thread and the caller waits until the
//    handler ran;
//  - posted (PostMessage) is queued and runs later on the user-interface thread, in posting order.
// A message for a number without a handler returns 0. A message to a window that no longer
// exists fails cleanly: Post returns false, Send returns no result (also while a sender waits and
// the window goes away before it handled the message).
//
// Threads. A Window lives on the user-interface thread and all its members are called there.
// Another thread holds a window only as a WindowRef and only posts or sends messages through it;
// worker threads never touch widgets. A worker that sends must not be waited for by the
// user-interface thread at the same time (the two would wait for each other).
//
// Commands (menu items, buttons) arrive at OnCommand with their command id; a window that does
// not handle a command (OnCommand returns false) passes it on to its parent window.
// Notifications go from a control to its parent window's OnNotify with a NotifyHeader (which
// control, which code), usually the first part of a larger record the control defines.
//
// Coordinates are client pixels of the window unless a name says screen. What a window does when
// it is created goes in its constructor, what it does when destroyed in its destructor.
//
// The rest of the layer: draw_context.h (pens, brushes, fonts, text, bitmaps), scroll_bar.h,
// splitter.h, list_ctrl.h, menu.h, message_box.h, dialog.h, clipboard.h, file_dialog.h,
// printing.h; modal.h lets tests answer menus and dialogs; testing/widget_driver.h drives windows
// in offscreen tests.
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/qt/draw_context.h"

namespace platform {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

class Window;
class ScrollBar;

namespace detail {
struct WindowLink;
}

// A thread-safe weak reference to a window, for posting and sending messages from any thread.
// Copies are cheap; an empty or stale reference reports the window as gone.
class WindowRef {
public:
  WindowRef() = default;

  bool IsAlive() const;
  // Queues the message; false when the window is gone.
  bool PostMessage(unsigned message, WParam wParam = 0, LParam lParam = 0) const;
  // Runs the message's handler on the user-interface thread and returns its result; no result
  // when the window is gone before the handler ran.
  std::optional<LResult> SendMessage(unsigned message, WParam wParam = 0, LParam lParam = 0) const;
  // The window itself, or null when it is gone. User-interface thread only.
  Window* Get() const;

private:
  friend class Window;
  explicit WindowRef(std::shared_ptr<detail::WindowLink> link) : link_(std::move(link)) {}
  std::shared_ptr<detail::WindowLink> link_;
};

// First part of every notification record a control sends to its parent.
struct NotifyHeader {
  Window* from = nullptr;  // the control
  unsigned id = 0;         // its control id
  int code = 0;            // what happened (the control's own codes)
};

// Key and button state of mouse handlers, combined with |.
enum MouseKeyFlag : unsigned {
  kMkLButton = 0x1,
  kMkRButton = 0x2,
  kMkShift = 0x4,
  kMkControl = 0x8,
  kMkMButton = 0x10,
};

// Key codes of OnKeyDown / OnKeyUp (letters and digits are their upper-case characters).
enum VirtualKey : unsigned {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,  // page up
  kVkNext = 0x22,   // page down
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
};

enum class CursorShape { kArrow, kHand, kIBeam, kCross, kSizeWE, kSizeNS, kSizeAll, kWait, kNo };

// One notch of the mouse wheel.
inline constexpr int kWheelDelta = 120;

class Window : public QWidget {
  Q_OBJECT
public:
  explicit Window(QWidget* parent = nullptr);
  ~Window() override;

  // --- identity and placement ---
  WindowRef Ref() const;
  unsigned GetDlgCtrlID() const { return controlId_; }
  void SetDlgCtrlID(unsigned id) { controlId_ = id; }
  // The nearest ancestor that is a Window, or null.
  Window* GetParentWindow() const;
  // Makes the window a child of parent at rect (parent's client coordinates) with a control id,
  // and shows it.
  void CreateChild(QWidget* parent, const Rect& rect, unsigned id);
  Rect GetClientRect() const { return {0, 0, width(), height()}; }
  // The window's rectangle in screen coordinates.
  Rect GetWindowRect() const;
  void MoveWindow(const Rect& rect);  // parent's client coordinates (screen for top-level)
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;

  // --- messages, commands, notifications ---
  using MessageHandler = std::function<LResult(WParam, LParam)>;
  // Registers (or replaces) the handler of a message number.
  void OnMessage(unsigned message, MessageHandler handler);
  // Runs the handler now (user-interface thread) and returns its result.
  LResult SendMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);
  bool PostMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);
  // Offers the command to this window, then to its parents; true when one handled it.
  bool DispatchCommand(unsigned id);
  // Fills the header's sender and control id and hands it to the parent window's OnNotify;
  // returns the parent's result (0 without a parent).
  LResult SendNotify(NotifyHeader& header);

  // --- painting ---
  void Invalidate() { update(); }
  void InvalidateRect(const Rect& r) { update(r.left, r.top, r.Width(), r.Height()); }
  // Paints what is invalid now, before returning.
  void UpdateWindow() { repaint(); }
  // The window's font, as the program describes fonts.
  Font GetFont() const { return FromQFont(font()); }
  void SetFont(const Font& f) { setFont(ToQFont(f)); }

  // --- keyboard focus (a click does not move it; a window that wants keys takes it) ---
  void SetFocus() { setFocus(Qt::OtherFocusReason); }
  bool HasFocus() const { return hasFocus(); }

  // --- timers ---
  // Starts (or restarts) timer id: OnTimer(id) runs every ms milliseconds (at least every 10)
  // until KillTimer.
  void SetTimer(unsigned id, int ms);
  void KillTimer(unsigned id);

  // --- mouse ---
  // All mouse input goes to this window, wherever the pointer is, until ReleaseCapture.
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const { return capture_; }
  // Asks for one OnMouseHover after the pointer rested hoverMs milliseconds in the window and
  // for one OnMouseLeave when it leaves (the mouse-move handler usually asks again each time).
  // While a button is held the window that got the press keeps getting the mouse moves, also
  // outside it, and hears of the leave only after the release.
  void TrackMouse(int hoverMs);
  // After a popup menu, which took the pointer's events while it was open: a window still
  // tracking the pointer that no longer has it over it gets its OnMouseLeave, as a move out of
  // it would have given (the platform tells it nothing when the menu closes elsewhere).
  void LeaveIfPointerGone();
  void SetCursorShape(CursorShape shape);
  // The pointer's position in client coordinates.
  Point GetCursorPos() const;

protected:
  // --- handlers; the defaults do nothing unless said ---
  // Fills the window's background; the default fills the client area with the button face
  // colour. Return true when the background counts as erased (a double-buffered window returns
  // true without drawing).
  virtual bool OnEraseBkgnd(DrawContext& dc);
  virtual void OnPaint(DrawContext& dc);
  virtual void OnSize(int cx, int cy);
  virtual void OnLButtonDown(unsigned flags, Point p);
  virtual void OnLButtonUp(unsigned flags, Point p);
  virtual void OnLButtonDblClk(unsigned flags, Point p);
  virtual void OnRButtonDown(unsigned flags, Point p);
  virtual void OnRButtonUp(unsigned flags, Point p);
  virtual void OnRButtonDblClk(unsigned flags, Point p);
  virtual void OnMouseMove(unsigned flags, Point p);
  // delta: multiples of kWheelDelta, positive away from the user; p in client coordinates.
  // Return true when handled (otherwise the parent gets the wheel).
  virtual bool OnMouseWheel(unsigned flags, int delta, Point p);
  virtual void OnMouseHover(unsigned flags, Point p);
  virtual void OnMouseLeave();
  virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
  virtual void OnKeyUp(unsigned key, unsigned repeat, unsigned flags);
  virtual void OnChar(wchar_t ch);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual void OnTimer(unsigned id);
  virtual bool OnCommand(unsigned id);  // false: not handled, the parent gets it
  virtual LResult OnNotify(const NotifyHeader& header);
  // Scroll bar actions (ScrollBar codes kSbLineUp ...); pos is the tracking position for
  // kSbThumbTrack / kSbThumbPosition.
  virtual void OnVScroll(unsigned code, int pos, ScrollBar* bar);
  virtual void OnHScroll(unsigned code, int pos, ScrollBar* bar);
  virtual void OnContextMenu(Point screen);

  // --- Qt events, mapped to the handlers above ---
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  friend class ScrollBar;
  using ButtonHandler = void (Window::*)(unsigned, Point);
  LResult Dispatch(unsigned message, WParam wParam, LParam lParam);
  void FireHover();
  void NoteMouse(const QMouseEvent* e);
  void RouteButton(const QMouseEvent* e, ButtonHandler left, ButtonHandler right);

  std::shared_ptr<detail::WindowLink> link_;
  std::map<unsigned, MessageHandler> handlers_;
  std::map<unsigned, int> timers_;  // program's timer id -> Qt timer id
  unsigned controlId_ = 0;
  bool capture_ = false;
  bool trackLeave_ = false;
  QTimer hoverTimer_;
  unsigned lastFlags_ = 0;
  Point lastMouse_;
};

// A button's clicks arrive as command id at owner's OnCommand (and climb on from there).
void BindCommand(QAbstractButton* button, Window* owner, unsigned id);

// The size of the primary screen in pixels (where pop-up windows are placed).
Size GetScreenSize();

// Key and button flags of a Qt input event, as mouse handlers get them.
unsigned MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The key code of OnKeyDown for a Qt key (0 for keys the program has no code for).
unsigned VirtualKeyFromQt(int qtKey);

}  // namespace platform
