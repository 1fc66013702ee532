/*
 * Turns Qt events into calls of the window's virtual handlers and runs numbered messages through a
 * per-window table of functions. A WindowRef checks the shared WindowLink under its mutex and
 * queues a MessageEvent, which Window::event later unpacks on the window's thread for Dispatch. A
 * sender on another thread blocks on a SendState until the handler's result arrives or the event
 * is deleted unhandled. Mouse presses, releases and moves store their flags and position, which
 * the hover timer reports later. TrackMouse arms both hover and leave, and the first leave disarms
 * them.
 */
#include "platform/qt/window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>

#include <condition_variable>
#include <mutex>

#include "platform/qt/queue_handoff.h"

namespace platform {

namespace detail {

// What a WindowRef holds: the window while it lives, null afterwards. The window clears it under
// the mutex in its destructor, so a poster that found it set finishes posting before the window
// is destroyed (and Qt drops events of a destroyed receiver).
struct WindowLink {
  std::mutex mutex;
  Window* window = nullptr;
};

}  // namespace detail

namespace {

// The waiting side of a message sent from another thread.
struct SendState {
  std::mutex mutex;
  std::condition_variable done;
  // Set once and never reset. The sender waits on this flag, so a wake-up without cause, or a
  // Finish that comes before the wait begins, does no harm.
  bool finished = false;
  // Stays empty when the handler did not run, which differs from a handler that returned 0.
  std::optional<LResult> result;

  // The first call wins. After a handled message event() stores, say, 5, and the event's
  // destructor then calls this again with no result; without the check that second call could
  // replace the 5 before the sender reads it.
  void Finish(std::optional<LResult> r)
  {
    {
      std::lock_guard lock(mutex);
      if (finished)
        return;
      finished = true;
      result = r;
    }
    done.notify_all();
  }
};

// The shortest timer period; shorter ones would only keep the user-interface thread busy.
constexpr int kMinimumTimerMs = 10;

// Registered with Qt at start-up, so the number does not collide with Qt's own event types or
// others registered this way.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
  MessageEvent(unsigned message, WParam w, LParam l, std::shared_ptr<SendState> sender)
      : QEvent(kMessageEvent), message(message), wParam(w), lParam(l), sender(std::move(sender))
  {
  }
  // An event dropped unhandled (its window destroyed first) releases a waiting sender.
  ~MessageEvent() override
  {
    QueueTakeOver();  // also when it is dropped unhandled, on the window's thread
    if (sender)
      sender->Finish(std::nullopt);
  }

  const unsigned message;
  const WParam wParam;
  const LParam lParam;
  // Null for a posted message. For a sent one it is shared with the waiting thread, so the state
  // lives until both sides are done with it.
  std::shared_ptr<SendState> sender;
};

Qt::CursorShape ToQtCursor(CursorShape shape)
{
  switch (shape) {
    case CursorShape::kArrow: return Qt::ArrowCursor;
    case CursorShape::kHand: return Qt::PointingHandCursor;
    case CursorShape::kIBeam: return Qt::IBeamCursor;
    case CursorShape::kCross: return Qt::CrossCursor;
    case CursorShape::kSizeWE: return Qt::SizeHorCursor;
    case CursorShape::kSizeNS: return Qt::SizeVerCursor;
    case CursorShape::kSizeAll: return Qt::SizeAllCursor;
    case CursorShape::kWait: return Qt::WaitCursor;
    case CursorShape::kNo: return Qt::ForbiddenCursor;
  }
  return Qt::ArrowCursor;
}

// Drops the fraction towards zero: 12.7 becomes 12 and -0.5 becomes 0.
Point ToPoint(const QPointF& p)
{
  return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

}  // namespace

// Left button with Ctrl held gives 0x1 | 0x8 = 0x9.
unsigned MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
  unsigned flags = 0;
  if (buttons & Qt::LeftButton)
    flags |= kMkLButton;
  if (buttons & Qt::RightButton)
    flags |= kMkRButton;
  if (buttons & Qt::MiddleButton)
    flags |= kMkMButton;
  if (modifiers & Qt::ShiftModifier)
    flags |= kMkShift;
  if (modifiers & Qt::ControlModifier)
    flags |= kMkControl;
  return flags;
}

unsigned VirtualKeyFromQt(int key)
{
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<unsigned>(key);  // same codes as the upper-case characters
  // Relies on both ranges being consecutive: F5 is Key_F1 + 4, which gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return kVkF1 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab: return kVkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Alt: return kVkMenu;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Insert: return kVkInsert;
    case Qt::Key_Delete: return kVkDelete;
    default: return 0;
  }
}

void BindCommand(QAbstractButton* button, Window* owner, unsigned id)
{
  if (!button || !owner)
    return;
  // With owner as the context object, Qt drops the connection when owner is destroyed, so the
  // captured pointer is not used afterwards.
  QObject::connect(button, &QAbstractButton::clicked, owner,
                   [owner, id] { owner->DispatchCommand(id); });
}

Size GetScreenSize()
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return {};
  return {screen->geometry().width(), screen->geometry().height()};
}

// --- WindowRef ---

bool WindowRef::IsAlive() const
{
  // Asked from another thread, the answer can be out of date once the lock is released.
  // PostMessage and SendMessage therefore make their own check.
  if (!link_)
    return false;
  std::lock_guard lock(link_->mutex);
  return link_->window != nullptr;
}

bool WindowRef::PostMessage(unsigned message, WParam wParam, LParam lParam) const
{
  if (!link_)
    return false;
  std::lock_guard lock(link_->mutex);
  if (!link_->window)
    return false;
  auto* event = new MessageEvent(message, wParam, lParam, nullptr);
  // Comes before postEvent, because the window's thread may handle and delete the event as soon as
  // it is queued. For the same reason the event is not touched after posting.
  QueueHandOff();
  // Still under the lock: the window's destructor has to wait for it, so the receiver cannot
  // vanish between the check and the post.
  QCoreApplication::postEvent(link_->window, event);
  return true;
}

std::optional<LResult> WindowRef::SendMessage(unsigned message, WParam wParam, LParam lParam) const
{
  if (!link_)
    return std::nullopt;
  auto state = std::make_shared<SendState>();
  Window* sameThread = nullptr;
  {
    std::lock_guard lock(link_->mutex);
    Window* window = link_->window;
    if (!window)
      return std::nullopt;
    if (window->thread() == QThread::currentThread())
      sameThread = window;  // only this thread can destroy it: safe to call after unlocking
    else {
      auto* event = new MessageEvent(message, wParam, lParam, state);
      QueueHandOff();
      QCoreApplication::postEvent(window, event);
    }
  }
  // Called without the lock, since the handler may itself post to this window and the mutex cannot
  // be locked twice by one thread. Queuing here instead would block the very thread that has to
  // run the handler.
  if (sameThread)
    return sameThread->SendMessage(message, wParam, lParam);
  std::unique_lock wait(state->mutex);
  state->done.wait(wait, [&] { return state->finished; });
  return state->result;
}

Window* WindowRef::Get() const
{
  if (!link_)
    return nullptr;
  std::lock_guard lock(link_->mutex);
  return link_->window;
}

// --- Window ---

Window::Window(QWidget* parent) : QWidget(parent), link_(std::make_shared<detail::WindowLink>())
{
  // Needs no lock, as no WindowRef to this window exists yet.
  link_->window = this;
  // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss
  // plain pointer movement.
  setMouseTracking(true);
  hoverTimer_.setSingleShot(true);
  connect(&hoverTimer_, &QTimer::timeout, this, &Window::FireHover);
}

Window::~Window()
{
  // The lock ends with this body, before the QWidget base drops the events still queued. Deleting
  // those releases their waiting senders.
  std::lock_guard lock(link_->mutex);
  link_->window = nullptr;
}

WindowRef Window::Ref() const
{
  return WindowRef(link_);
}

Window* Window::GetParentWindow() const
{
  // Steps over plain Qt widgets in between, so commands and notifications pass through container
  // widgets to the next Window.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* win = qobject_cast<Window*>(w))
      return win;
  return nullptr;
}

void Window::CreateChild(QWidget* parent, const Rect& rect, unsigned id)
{
  setParent(parent);
  SetDlgCtrlID(id);
  MoveWindow(rect);
  // Needed last, because setParent hides the widget.
  show();
}

Rect Window::GetWindowRect() const
{
  const QPoint tl = mapToGlobal(QPoint(0, 0));
  // Right and bottom lie just past the last pixel: a 200 by 80 window at (100, 50) gives 100, 50,
  // 300, 130.
  return {tl.x(), tl.y(), tl.x() + width(), tl.y() + height()};
}

void Window::MoveWindow(const Rect& rect)
{
  setGeometry(rect.left, rect.top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
}

Point Window::ClientToScreen(Point p) const
{
  const QPoint g = mapToGlobal(QPoint(p.x, p.y));
  return {g.x(), g.y()};
}

Point Window::ScreenToClient(Point p) const
{
  const QPoint c = mapFromGlobal(QPoint(p.x, p.y));
  return {c.x(), c.y()};
}

void Window::OnMessage(unsigned message, MessageHandler handler)
{
  handlers_[message] = std::move(handler);
}

LResult Window::Dispatch(unsigned message, WParam wParam, LParam lParam)
{
  const auto it = handlers_.find(message);
  // An empty function registered for a number counts as no handler, so OnMessage with an empty
  // handler switches the message off.
  if (it == handlers_.end() || !it->second)
    return 0;
  // A copy: the handler may replace itself or destroy other handlers while it runs.
  MessageHandler handler = it->second;
  return handler(wParam, lParam);
}

LResult Window::SendMessage(unsigned message, WParam wParam, LParam lParam)
{
  // Makes no thread check, unlike WindowRef::SendMessage, and runs the handler on the calling
  // thread.
  return Dispatch(message, wParam, lParam);
}

bool Window::PostMessage(unsigned message, WParam wParam, LParam lParam)
{
  return Ref().PostMessage(message, wParam, lParam);
}

bool Window::DispatchCommand(unsigned id)
{
  for (Window* w = this; w; w = w->GetParentWindow())
    if (w->OnCommand(id))
      return true;
  return false;
}

LResult Window::SendNotify(NotifyHeader& header)
{
  // Overwrites whatever the caller put in from and id; only code and the rest of the record are
  // the caller's to fill.
  header.from = this;
  header.id = controlId_;
  Window* parent = GetParentWindow();
  return parent ? parent->OnNotify(header) : 0;
}

void Window::SetTimer(unsigned id, int ms)
{
  // Without this, restarting an id would leave the old Qt timer running with no entry to stop it
  // by.
  KillTimer(id);
  // Raises short periods, so 3 ms becomes 10. Qt returns 0 when it cannot start a timer, and then
  // no entry is made.
  const int qtId = startTimer(std::max(ms, kMinimumTimerMs));
  if (qtId != 0)
    timers_[id] = qtId;
}

void Window::KillTimer(unsigned id)
{
  const auto it = timers_.find(id);
  if (it == timers_.end())
    return;
  killTimer(it->second);
  timers_.erase(it);
}

void Window::SetCapture()
{
  capture_ = true;
  grabMouse();
}

void Window::ReleaseCapture()
{
  if (!capture_)
    return;
  capture_ = false;
  releaseMouse();
}

void Window::TrackMouse(int hoverMs)
{
  trackLeave_ = true;
  // Restarts a running countdown, so asking again on each move delays the hover until the pointer
  // rests.
  hoverTimer_.start(std::max(hoverMs, 0));
}

void Window::LeaveIfPointerGone()
{
  if (!trackLeave_)
    return;
  // A hidden window counts as left even when the pointer is over its rectangle.
  if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos())))
    return;
  // Cleared before the handler runs, so OnMouseLeave comes once and may call TrackMouse again.
  trackLeave_ = false;
  hoverTimer_.stop();
  OnMouseLeave();
}

void Window::FireHover()
{
  // Leaves trackLeave_ set, so the leave is still reported after the hover.
  if (trackLeave_)
    OnMouseHover(lastFlags_, lastMouse_);
}

void Window::SetCursorShape(CursorShape shape)
{
  setCursor(ToQtCursor(shape));
}

Point Window::GetCursorPos() const
{
  const QPoint p = mapFromGlobal(QCursor::pos());
  return {p.x(), p.y()};
}

// --- default handlers ---

bool Window::OnEraseBkgnd(DrawContext& dc)
{
  // paintEvent goes on to OnPaint whatever this returns.
  dc.FillSolidRect(GetClientRect(), kColorButtonFace);
  return true;
}

void Window::OnPaint(DrawContext&) {}
void Window::OnSize(int, int) {}
void Window::OnLButtonDown(unsigned, Point) {}
void Window::OnLButtonUp(unsigned, Point) {}
void Window::OnLButtonDblClk(unsigned, Point) {}
void Window::OnRButtonDown(unsigned, Point) {}
void Window::OnRButtonUp(unsigned, Point) {}
void Window::OnRButtonDblClk(unsigned, Point) {}
void Window::OnMouseMove(unsigned, Point) {}
bool Window::OnMouseWheel(unsigned, int, Point)
{
  return false;
}
void Window::OnMouseHover(unsigned, Point) {}
void Window::OnMouseLeave() {}
void Window::OnKeyDown(unsigned, unsigned, unsigned) {}
void Window::OnKeyUp(unsigned, unsigned, unsigned) {}
void Window::OnChar(wchar_t) {}
void Window::OnSetFocus() {}
void Window::OnKillFocus() {}
void Window::OnTimer(unsigned) {}
bool Window::OnCommand(unsigned)
{
  return false;
}
LResult Window::OnNotify(const NotifyHeader&)
{
  return 0;
}
void Window::OnVScroll(unsigned, int, ScrollBar*) {}
void Window::OnHScroll(unsigned, int, ScrollBar*) {}
void Window::OnContextMenu(Point) {}

// --- Qt events ---

bool Window::event(QEvent* e)
{
  QueueTakeOver();  // the event may have been posted by another thread
  // Other events go to QWidget::event, which calls the specific overrides below.
  if (e->type() != kMessageEvent)
    return QWidget::event(e);
  auto* m = static_cast<MessageEvent*>(e);
  const LResult r = Dispatch(m->message, m->wParam, m->lParam);
  if (m->sender)
    m->sender->Finish(r);
  return true;
}

void Window::paintEvent(QPaintEvent*)
{
  // Declared before dc, so that it outlives the context drawing through it.
  QPainter painter(this);
  DrawContext dc(painter);
  OnEraseBkgnd(dc);
  OnPaint(dc);
}

void Window::resizeEvent(QResizeEvent* e)
{
  QWidget::resizeEvent(e);
  OnSize(width(), height());
}

void Window::NoteMouse(const QMouseEvent* e)
{
  // For a release, Qt's buttons() no longer includes the button let go, so OnLButtonUp gets its
  // flags without kMkLButton.
  lastFlags_ = MouseKeyFlags(e->buttons(), e->modifiers());
  lastMouse_ = ToPoint(e->position());
}

void Window::RouteButton(const QMouseEvent* e, ButtonHandler left, ButtonHandler right)
{
  NoteMouse(e);
  // The pointers name virtual methods, so a derived class's override runs. Other buttons only
  // update the stored flags and position.
  if (e->button() == Qt::LeftButton)
    (this->*left)(lastFlags_, lastMouse_);
  else if (e->button() == Qt::RightButton)
    (this->*right)(lastFlags_, lastMouse_);
}

void Window::mousePressEvent(QMouseEvent* e)
{
  RouteButton(e, &Window::OnLButtonDown, &Window::OnRButtonDown);
}

void Window::mouseReleaseEvent(QMouseEvent* e)
{
  RouteButton(e, &Window::OnLButtonUp, &Window::OnRButtonUp);
}

void Window::mouseDoubleClickEvent(QMouseEvent* e)
{
  RouteButton(e, &Window::OnLButtonDblClk, &Window::OnRButtonDblClk);
}

void Window::mouseMoveEvent(QMouseEvent* e)
{
  NoteMouse(e);
  OnMouseMove(lastFlags_, lastMouse_);
}

void Window::wheelEvent(QWheelEvent* e)
{
  // Qt also counts 120 per notch, so the value needs no scaling. A purely horizontal turn has 0
  // here and is ignored, which lets the parent have it.
  const int delta = e->angleDelta().y();
  const unsigned flags = MouseKeyFlags(e->buttons(), e->modifiers());
  if (delta != 0 && OnMouseWheel(flags, delta, ToPoint(e->position())))
    e->accept();
  else
    e->ignore();
}

void Window::leaveEvent(QEvent* e)
{
  QWidget::leaveEvent(e);
  if (!trackLeave_)
    return;
  trackLeave_ = false;
  hoverTimer_.stop();
  OnMouseLeave();
}

void Window::keyPressEvent(QKeyEvent* e)
{
  const unsigned key = VirtualKeyFromQt(e->key());
  // The repeat count is 1 here, with 0x4000 marking a press that comes from holding the key.
  if (key != 0)
    OnKeyDown(key, 1, e->isAutoRepeat() ? 0x4000u : 0u);
  const QString text = e->text();
  // Keeps control characters such as those of Enter and Backspace out of OnChar; they arrive
  // through OnKeyDown alone.
  if (text.size() == 1 && text[0].isPrint())
    OnChar(static_cast<wchar_t>(text[0].unicode()));
}

void Window::keyReleaseEvent(QKeyEvent* e)
{
  const unsigned key = VirtualKeyFromQt(e->key());
  // A held key can produce releases marked as auto-repeat; skipping them leaves one OnKeyUp for
  // the real release.
  if (key != 0 && !e->isAutoRepeat())
    OnKeyUp(key, 1, 0);
}

void Window::focusInEvent(QFocusEvent* e)
{
  QWidget::focusInEvent(e);
  OnSetFocus();
}

void Window::focusOutEvent(QFocusEvent* e)
{
  QWidget::focusOutEvent(e);
  OnKillFocus();
}

void Window::timerEvent(QTimerEvent* e)
{
  for (const auto& [id, qtId] : timers_)
    if (qtId == e->timerId()) {
      OnTimer(id);
      // Leaves the loop at once, since OnTimer may call SetTimer or KillTimer and change the map
      // being walked.
      return;
    }
  QWidget::timerEvent(e);
}

void Window::contextMenuEvent(QContextMenuEvent* e)
{
  // Passes screen coordinates, where the mouse handlers get client ones.
  OnContextMenu({e->globalPos().x(), e->globalPos().y()});
}

}  // namespace platform
