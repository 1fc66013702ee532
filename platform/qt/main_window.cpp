/*
 * Picks the fonts the program draws with, then builds and runs the main window. The installed
 * fonts are searched once, on first use, and the result is kept for the life of the process, so
 * fonts added later go unnoticed. InstallFontSubstitutes passes that result to Qt as substitutes
 * and as the default font. The font database needs a QApplication, so RunMainWindow creates one
 * before anything else.
 */
#include "platform/qt/main_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QPainterPath>
#include <QRawFont>
#include <QStatusBar>

#include "platform/base/codepage.h"
#include "platform/qt/app.h"

namespace platform {

QString CjkFamily()
{
  // The order of preferred decides, not that of the installed fonts. An empty string means none of
  // them is installed, and ProgramFamilies tests for it.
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

namespace {

// The temperature unit the menus, settings and cells show.
constexpr char32_t kDegreeCelsius = 0x2103;
// Fonts with Latin letters, figures and a drawn "℃", tried in order when the CJK font lacks it.
const char* const kSignFamilies[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans", "FreeSans",
                                     "Noto Sans CJK SC"};

// Whether the family has a glyph with an outline for c (some CJK fonts map "℃" to an empty
// glyph, which draws nothing).
bool DrawsCharacter(const QString& family, char32_t c)
{
  QFont font(family);
  font.setPixelSize(16);
  const QRawFont raw = QRawFont::fromFont(font);
  // Qt gives its nearest match for a family it cannot find; comparing the names keeps that font's
  // glyph from being credited to family.
  if (!raw.isValid() || raw.familyName() != family || !raw.supportsCharacter(c))
    return false;
  const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
  // Glyph index 0 is the font's missing-glyph shape, so it does not count as drawing c.
  return !glyphs.isEmpty() && glyphs.front() != 0 && !raw.pathForGlyph(glyphs.front()).isEmpty();
}

}  // namespace

QStringList ProgramFamilies()
{
  // If the CJK family is "Noto Sans SC" without a drawn sign and DejaVu Sans draws it, the result
  // is DejaVu Sans, Noto Sans SC: the first serves what it has, the second the Chinese.
  static const QStringList families = [] {
    const QString cjk = CjkFamily();
    if (!cjk.isEmpty() && DrawsCharacter(cjk, kDegreeCelsius))
      return QStringList{cjk};
    for (const char* name : kSignFamilies) {
      const QString family = QString::fromLatin1(name);
      if (family != cjk && DrawsCharacter(family, kDegreeCelsius))
        return cjk.isEmpty() ? QStringList{family} : QStringList{family, cjk};
    }
    // Last resort: any installed family that draws the sign.
    for (const QString& family : QFontDatabase::families()) {
      if (family != cjk && DrawsCharacter(family, kDegreeCelsius))
        return cjk.isEmpty() ? QStringList{family} : QStringList{family, cjk};
    }
    return cjk.isEmpty() ? QStringList() : QStringList{cjk};
  }();
  return families;
}

void InstallFontSubstitutes()
{
  const QStringList families = ProgramFamilies();
  if (families.isEmpty())
    return;
  for (const char* name : {"SimSun", "NSimSun", "SimHei", "Microsoft YaHei", "宋体", "新宋体",
                           "黑体", "微软雅黑", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma"})
    QFont::insertSubstitutions(QString::fromUtf8(name), families);
  QFont font;
  font.setFamilies(families);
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
  // An empty option keeps the text the constructor chose from openedFile.
  if (!options.statusText.empty())
    window.SetStatusText(QString::fromStdWString(options.statusText));
  window.show();
  return app.exec();
}

}  // namespace platform
