// The main window and the font set-up of the application (window-system side).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QLabel;

namespace platform {

// Maps the Windows font families that texts and settings name (SimSun, 宋体, Microsoft YaHei,
// ...) to an installed CJK font and makes that font the application's default.
void InstallFontSubstitutes();

// The family that stands for the Windows CJK families here.
QString CjkFamily();
// The families every text of the program is drawn in, in order: the CJK family, preceded by a
// font that draws "℃" when the CJK family has no drawn glyph for it (the first of DejaVu Sans,
// Noto Sans, ... that is installed and draws it). Empty without either.
QStringList ProgramFamilies();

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
