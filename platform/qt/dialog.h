// The dialog base: a window shown modally (DoModal waits until EndDialog) or modeless, with the
// program's dialog handlers. OK and Cancel arrive as commands kIdOk and kIdCancel (buttons bound
// with BindCommand, Enter and Escape, closing the window) and go to OnOK / OnCancel.
// User-interface thread only. Dialogs keep their checks in plain functions that tests call
// directly; DoModal needs a person (or a test that ends it from a queued call).
#pragma once

#include <QEventLoop>

class QScreen;

#include "platform/qt/message_box.h"
#include "platform/qt/window.h"

namespace platform {

// The screen that holds a window (its owner's top-level window for a dialog): the one under the
// centre of its frame, else the one Qt gives it, else the primary one; may be null without any.
QScreen* ScreenHolding(const QWidget* window);
// Moves a top-level window so that its frame lies within the available area of `screen` (a
// frame larger than the area keeps its top-left corner in it).
void KeepWithinScreen(QWidget& window, const QScreen* screen);

class Dialog : public Window {
  Q_OBJECT
public:
  explicit Dialog(QWidget* parent = nullptr);

  // Runs OnInitDialog, shows the dialog over its parent and waits until EndDialog; returns the
  // code given to it.
  int DoModal();
  // Runs OnInitDialog and shows the dialog without waiting (ShowInPlace).
  void ShowModeless();
  // Shows the dialog without waiting: the first time centred on its owner's window (the parent's
  // top-level window), afterwards where it was left; raised and made the active window each time.
  void ShowInPlace();
  // Ends the dialog with a result code (kIdOk, kIdCancel or the dialog's own).
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int GetResult() const { return result_; }
  void SetWindowText(const std::wstring& title) { setWindowTitle(QString::fromStdWString(title)); }

protected:
  // Before the dialog first shows: fill controls from the data.
  virtual void OnInitDialog();
  // The default ends the dialog with kIdOk / kIdCancel.
  virtual void OnOK();
  virtual void OnCancel();

  bool OnCommand(unsigned id) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  // The first showing's place: centred on the owner's window, or where the window system put
  // it without an owner; kept within the screen that holds the owner either way.
  void PlaceOnFirstShow();

  QEventLoop* loop_ = nullptr;
  bool placed_ = false;
  int result_ = kIdCancel;
  bool ended_ = false;
};

}  // namespace platform
