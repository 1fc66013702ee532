#include "platform/qt/dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace platform {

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
  show();
  QEventLoop loop;
  loop_ = &loop;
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
  show();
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
    e->ignore();
    DispatchCommand(kIdCancel);  // OnCancel decides; the default ends the dialog
    if (ended_)
      e->accept();
    return;
  }
  e->accept();
}

}  // namespace platform
