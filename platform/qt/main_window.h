// The main window and the font set-up of the application (window-system side).
#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;

namespace platform {

// Maps the Windows font families that texts and settings name (SimSun, 宋体, Microsoft YaHei,
// ...) to an installed CJK font and makes that font the application's default.
void InstallFontSubstitutes();

// The family that stands for the Windows CJK families here.
QString CjkFamily();

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  MainWindow(const QString& title, const QString& openedFile, QWidget* parent = nullptr);

  QString StatusText() const;
  void SetStatusText(const QString& text);

private:
  QLabel* m_status;
};

}  // namespace platform
