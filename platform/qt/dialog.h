// The dialog base: a window shown modally (DoModal waits until EndDialog) or modeless, with the
// program's dialog handlers. OK and Cancel arrive as commands kIdOk and kIdCancel (buttons bound
// with BindCommand, Enter and Escape, closing the window) and go to OnOK / OnCancel.
// User-interface thread only. Dialogs keep their checks in plain functions that tests call
// directly; DoModal needs a person (or a test that ends it from a queued call).
#pragma once

#include <QEventLoop>

#include "platform/qt/message_box.h"
#include "platform/qt/window.h"

namespace platform {

class Dialog : public Window {
  Q_OBJECT
public:
  explicit Dialog(QWidget* parent = nullptr);

  // Runs OnInitDialog, shows the dialog over its parent and waits until EndDialog; returns the
  // code given to it.
  int DoModal();
  // Runs OnInitDialog and shows the dialog without waiting.
  void ShowModeless();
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
  QEventLoop* loop_ = nullptr;
  int result_ = kIdCancel;
  bool ended_ = false;
};

}  // namespace platform
