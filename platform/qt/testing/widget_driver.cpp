/*
 * Stands in for the window system in widget tests. The input helpers build Qt events and run the
 * widget's handlers before they return, while timers, posted events and deferred paints need
 * ProcessEvents or WaitUntil. EnsureApplication has to run before a test makes its first widget,
 * as Qt requires. The pixel helpers read an image such as Grab returns.
 */
#include "platform/qt/testing/widget_driver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/main_window.h"

namespace platform::uitest {

namespace {

// The point is also mapped to the screen, since handlers may read either. buttons is the state
// after the event, as Qt defines it: a press includes its button, a release no longer does.
void SendMouse(QWidget& widget, QEvent::Type type, Point p, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
  const QPointF local(p.x, p.y);
  QMouseEvent event(type, local, widget.mapToGlobal(local), button, buttons, modifiers);
  QApplication::sendEvent(&widget, &event);
}

// The offscreen platform without options of its own gets one screen of an engineer's display
// (kScreenWidth x kScreenHeight at 96 dpi), where the windows must fit, instead of its small
// default; its configuration file is returned (empty when none was written).
std::string UseEngineersScreen()
{
  if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
    return std::string();
  // The process id keeps test programs that run at the same time from writing each other's file.
  const std::string file = QDir::temp()
                               .filePath(QStringLiteral("ketrin_screens_%1.json")
                                             .arg(QCoreApplication::applicationPid()))
                               .toStdString();
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr)
    return std::string();
  std::fprintf(out,
               "{\"screens\": [{\"name\": \"Screen1\", \"x\": 0, \"y\": 0, \"width\": %d, "
               "\"height\": %d, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
               kScreenWidth, kScreenHeight);
  // Buffered output can fail as late as the close, so the platform is pointed at the file after
  // that succeeded.
  if (std::fclose(out) != 0)
    return std::string();
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray(file.c_str()));
  return file;
}

}  // namespace

QApplication& EnsureApplication()
{
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    return *app;
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char arg0[] = "ketrin_ui_tests";
  static char* argv[] = {arg0, nullptr};
  // The platform is chosen while QApplication is constructed, so the variable has to be set first.
  const std::string screens = UseEngineersScreen();
  static QApplication* app = new QApplication(argc, argv);
  if (!screens.empty())
    std::remove(screens.c_str());  // read while the application was made
  InstallFontSubstitutes();
  return *app;
}

void ShowWidget(QWidget& widget, int width, int height)
{
  EnsureApplication();
  widget.resize(width, height);
  widget.show();
  ProcessEvents();
}

void ProcessEvents(int ms)
{
  QElapsedTimer clock;
  clock.start();
  // The body runs before the clock is read, so the default of 0 ms still makes one pass.
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (clock.elapsed() < ms);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
  QElapsedTimer clock;
  clock.start();
  // The condition is tested first: one that already holds returns true without running events,
  // even with a timeout of 0.
  while (!condition()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

void MousePress(QWidget& widget, Point p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
  SendMouse(widget, QEvent::MouseButtonPress, p, button, button, modifiers);
}

void MouseRelease(QWidget& widget, Point p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
  SendMouse(widget, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
}

void MouseClick(QWidget& widget, Point p, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
  MousePress(widget, p, button, modifiers);
  MouseRelease(widget, p, button, modifiers);
}

void MouseDoubleClick(QWidget& widget, Point p, Qt::MouseButton button)
{
  // Qt's order for a double click is press, release, double click, release: the second press is
  // replaced, so a handler sees one press and two releases.
  MouseClick(widget, p, button);
  SendMouse(widget, QEvent::MouseButtonDblClick, p, button, button, Qt::NoModifier);
  MouseRelease(widget, p, button);
}

void MouseMove(QWidget& widget, Point p, Qt::MouseButtons buttons)
{
  SendMouse(widget, QEvent::MouseMove, p, Qt::NoButton, buttons, Qt::NoModifier);
}

void MouseLeave(QWidget& widget)
{
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

void Wheel(QWidget& widget, Point p, int delta, Qt::KeyboardModifiers modifiers)
{
  const QPointF local(p.x, p.y);
  // Just the vertical angle delta is filled; the pixel delta stays null, so a widget that reads
  // pixel deltas alone sees no movement.
  QWheelEvent event(local, widget.mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
}

void KeyClick(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  QApplication::sendEvent(&widget, &release);
}

QImage Grab(QWidget& widget)
{
  ProcessEvents();
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

COLORREF PixelAt(const QImage& image, int x, int y)
{
  // RGB leaves the top byte 0, so this value cannot equal the colour of a real pixel.
  if (!image.valid(x, y))
    return 0xFFFFFFFF;
  const QRgb c = image.pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

int CountColor(const QImage& image, const Rect& rect, COLORREF color)
{
  int n = 0;
  // right and bottom are exclusive: 0, 0, 10, 10 covers 100 pixels.
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if (image.valid(x, y) && PixelAt(image, x, y) == color)
        ++n;
  return n;
}

// qGray weights the channels, so strong colours can count too: pure red has grey level 87 and is
// dark, pure yellow with 215 is not.
int CountDark(const QImage& image, const Rect& rect)
{
  int n = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if (image.valid(x, y) && qGray(image.pixel(x, y)) < 128)
        ++n;
  return n;
}

QString ShownTip(const QString& tip)
{
  if (!Qt::mightBeRichText(tip))
    return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

std::string SaveScreenshot(const QImage& image, const std::string& name)
{
  // An empty variable counts as unset.
  const char* env = std::getenv("KETRIN_SCREENSHOT_DIR");
  const QString dir = env && *env ? QString::fromLocal8Bit(env)
                                  : QDir::current().filePath(QStringLiteral("screenshots"));
  if (!QDir().mkpath(dir))
    return {};
  const QString path = QDir(dir).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
  if (!image.save(path, "PNG"))
    return {};
  return path.toStdString();
}

}  // namespace platform::uitest
