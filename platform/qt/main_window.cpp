#include "platform/qt/main_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

#include "platform/base/codepage.h"
#include "platform/qt/app.h"

namespace platform {

QString CjkFamily()
{
  static const QString family = [] {
    const QStringList preferred = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                   "Noto Sans SC", "AR PL UMing CN"};
    const QStringList installed = QFontDatabase::families();
    for (const QString& f : preferred)
      if (installed.contains(f))
        return f;
    return QString();
  }();
  return family;
}

void InstallFontSubstitutes()
{
  const QString cjk = CjkFamily();
  if (cjk.isEmpty())
    return;
  for (const char* name : {"SimSun", "NSimSun", "SimHei", "Microsoft YaHei", "宋体", "新宋体",
                           "黑体", "微软雅黑", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma"})
    QFont::insertSubstitution(QString::fromUtf8(name), cjk);
  QFont font(cjk);
  font.setPointSize(10);
  QApplication::setFont(font);
}

MainWindow::MainWindow(const QString& title, const QString& openedFile, QWidget* parent)
    : QMainWindow(parent), m_status(new QLabel(this))
{
  setWindowTitle(title);
  auto* area = new QMdiArea(this);
  area->setViewMode(QMdiArea::SubWindowView);
  setCentralWidget(area);
  if (openedFile.isEmpty())
    m_status->setText(QString::fromUtf8("就绪"));
  else
    m_status->setText(QString::fromUtf8("文件: ") + QFileInfo(openedFile).fileName());
  statusBar()->addWidget(m_status, 1);
  resize(1024, 700);
}

void MainWindow::SetStatusText(const QString& text)
{
  m_status->setText(text);
}

QString MainWindow::StatusText() const
{
  return m_status->text();
}

int RunMainWindow(int& argc, char** argv, const MainWindowOptions& options)
{
  QApplication app(argc, argv);
  InstallFontSubstitutes();
  MainWindow window(QString::fromStdWString(options.title),
                    QString::fromStdWString(options.openedFile));
  if (!options.statusText.empty())
    window.SetStatusText(QString::fromStdWString(options.statusText));
  window.show();
  return app.exec();
}

}  // namespace platform
