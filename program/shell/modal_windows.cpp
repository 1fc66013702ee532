#include "program/shell/modal_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMdiSubWindow>
#include <QThread>
#include <QTimer>

#include "platform/qt/dialog.h"
#include "program/reportview/dlg_report.h"

namespace {

// How often a closed window looks whether the event loops over it have returned.
constexpr int kUnwindCheckMs = 20;

bool IsModalWindow(const QWidget& widget)
{
  return widget.isWindow() && widget.isVisible() &&
         (widget.isModal() || widget.windowType() == Qt::Popup);
}

// Ends one modal window as its Cancel or Escape would; ending it again does no more.
void EndModalWindow(QWidget& window)
{
  if (auto* report = dynamic_cast<reportview::CDlgReport*>(&window))
    report->OnTestClosing();
  else if (auto* dialog = dynamic_cast<platform::Dialog*>(&window))
    dialog->EndDialog(platform::kIdCancel);
  else if (auto* box = qobject_cast<QDialog*>(&window))
    box->reject();
  else
    window.close();  // a menu
}

// Watches the close of one window of the area; see GuardCloseDuringModalWindows.
class CloseGuard : public QObject {
public:
  explicit CloseGuard(QMdiSubWindow& window) : QObject(&window), m_window(window)
  {
    m_check.setInterval(kUnwindCheckMs);
    connect(&m_check, &QTimer::timeout, this, [this] { FreeOnceUnwound(); });
    window.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == &m_window && event->type() == QEvent::Close)
      OnClosing();
    return false;
  }

private:
  // Before the window's own close: with modal windows over it, they end, and the window is
  // freed later instead of as it closes.
  void OnClosing()
  {
    if (m_check.isActive() || !m_window.testAttribute(Qt::WA_DeleteOnClose))
      return;
    if (EndModalWindowsOver(m_window).empty())
      return;
    m_window.setAttribute(Qt::WA_DeleteOnClose, false);
    m_closeLevel = QThread::currentThread()->loopLevel();
    m_check.start();
  }

  // Frees the window once no modal window runs over it (a handler whose dialog ended may show
  // another: it ends too) and control is back below the event loop the close came from.
  void FreeOnceUnwound()
  {
    if (!EndModalWindowsOver(m_window).empty())
      return;
    if (QThread::currentThread()->loopLevel() >= m_closeLevel ||
        QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr)
      return;
    m_check.stop();
    if (m_window.isHidden())
      m_window.deleteLater();
    else
      m_window.setAttribute(Qt::WA_DeleteOnClose, true);  // its close was refused
  }

  QMdiSubWindow& m_window;
  QTimer m_check;
  int m_closeLevel = 0;
};

}  // namespace

std::vector<QPointer<QWidget>> ModalWindowsOver(const QWidget& owner)
{
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* widget : owner.findChildren<QWidget*>()) {
    if (IsModalWindow(*widget))
      windows.emplace_back(widget);
  }
  return windows;
}

std::vector<QPointer<QWidget>> EndModalWindowsOver(const QWidget& owner)
{
  std::vector<QPointer<QWidget>> windows = ModalWindowsOver(owner);
  for (const QPointer<QWidget>& window : windows) {
    if (window)
      EndModalWindow(*window);
  }
  return windows;
}

void ReleaseModalWindowsOver(const QWidget& owner)
{
  for (const QPointer<QWidget>& window : EndModalWindowsOver(owner)) {
    if (window)
      window->setParent(nullptr);
  }
}

void GuardCloseDuringModalWindows(QMdiSubWindow& window)
{
  new CloseGuard(window);
}
