/*
 * Runs dialogs on top of Window, either in a nested event loop or without waiting. Enter, Escape
 * and closing the window become commands, which OnCommand hands to OnOK or OnCancel; their
 * defaults call EndDialog. That stores the result and either quits the loop DoModal waits in or
 * hides the window.
 */
#include "platform/qt/dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>

#include <algorithm>

namespace platform {

QScreen* ScreenHolding(const QWidget* window)
{
  if (window != nullptr) {
    const QWidget* top = window->window();
    if (QScreen* under = QGuiApplication::screenAt(top->frameGeometry().center()))
      return under;
    if (QScreen* own = top->screen())
      return own;
  }
  return QGuiApplication::primaryScreen();
}

void KeepWithinScreen(QWidget& window, const QScreen* screen)
{
  if (screen == nullptr)
    return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  // QRect::right() is the last column inside, hence the + 1. In an area 1920 wide from 0, a frame
  // 400 wide at 1700 moves to 1520. The outer max wins for a frame that is too wide, so its left
  // edge stays in the area.
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top())
    window.move(x, y);
}

Dialog::Dialog(QWidget* parent) : Window(parent)
{
  setWindowFlags(Qt::Dialog);
  setMouseTracking(false);
}

int Dialog::DoModal()
{
  ended_ = false;
  result_ = kIdCancel;
  OnInitDialog();
  if (ended_)
    return result_;
  setWindowModality(Qt::ApplicationModal);
  PlaceOnFirstShow();
  show();
  QEventLoop loop;
  loop_ = &loop;
  // The dialog may already have ended while it was being shown, and a quit() before exec() would
  // not stop the loop.
  if (!ended_)
    loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  hide();
  return result_;
}

void Dialog::ShowModeless()
{
  ended_ = false;
  OnInitDialog();
  ShowInPlace();
}

void Dialog::ShowInPlace()
{
  PlaceOnFirstShow();
  show();
  raise();
  activateWindow();
}

void Dialog::PlaceOnFirstShow()
{
  if (placed_)
    return;
  placed_ = true;
  // The size the first showing gives it, known now so that the frame can be centred.
  if (!testAttribute(Qt::WA_Resized))
    adjustSize();
  const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  if (owner != nullptr) {
    // move() places the corner of the frame, not of the client area, so the frame rectangle is
    // what gets centred.
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    move(frame.topLeft());
  }
  KeepWithinScreen(*this, ScreenHolding(owner != nullptr ? owner : this));
}

void Dialog::EndDialog(int result)
{
  result_ = result;
  ended_ = true;
  if (loop_)
    loop_->quit();
  else
    hide();
}

void Dialog::OnInitDialog() {}

void Dialog::OnOK()
{
  EndDialog(kIdOk);
}

void Dialog::OnCancel()
{
  EndDialog(kIdCancel);
}

bool Dialog::OnCommand(unsigned id)
{
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::keyPressEvent(QKeyEvent* e)
{
  if (e->key() == Qt::Key_Escape) {
    DispatchCommand(kIdCancel);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    DispatchCommand(kIdOk);
    return;
  }
  Window::keyPressEvent(e);
}

void Dialog::closeEvent(QCloseEvent* e)
{
  if (!ended_) {
    // Refused first, so that an OnCancel that does not end the dialog leaves it open.
    e->ignore();
    DispatchCommand(kIdCancel);  // OnCancel decides; the default ends the dialog
    if (ended_)
      e->accept();
    return;
  }
  e->accept();
}

}  // namespace platform
