// Drives windows in tests without a display (QT_QPA_PLATFORM=offscreen): one application object
// per test program, synthetic mouse, wheel and key input delivered straight to a widget, grabs of
// a widget as an image, pixels as COLORREF values and screenshots written into the build folder.
// Everything here runs on the test's main thread, which is the user-interface thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

class QApplication;

namespace platform::uitest {

// The screen the offscreen platform shows the windows on: an engineer's display.
inline constexpr int kScreenWidth = 1680;
inline constexpr int kScreenHeight = 1050;

// The process's application object, made on first use with the program's font set-up; on the
// offscreen platform (without options of its own) its one screen is kScreenWidth x
// kScreenHeight.
QApplication& EnsureApplication();

// Resizes the widget, shows it and lets it lay out and paint.
void ShowWidget(QWidget& widget, int width, int height);
// Runs the event loop for about ms milliseconds (timers, posted messages, deferred paints).
void ProcessEvents(int ms = 0);
// Runs the event loop until the condition holds or timeoutMs passed; returns the condition. The
// bound only limits how long a failing test hangs: it is wide enough for a loaded machine and the
// slower sanitizer builds, so that a passing wait never depends on the machine's speed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

// Mouse input at a point in the widget's client coordinates. buttons/modifiers are the state
// during the event (for Press the pressed button is added).
void MousePress(QWidget& widget, Point p, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseRelease(QWidget& widget, Point p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseClick(QWidget& widget, Point p, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseDoubleClick(QWidget& widget, Point p, Qt::MouseButton button = Qt::LeftButton);
void MouseMove(QWidget& widget, Point p, Qt::MouseButtons buttons = Qt::NoButton);
// The pointer leaves the widget.
void MouseLeave(QWidget& widget);
// delta in eighths of a degree: 120 is one notch away from the user, -120 one towards.
void Wheel(QWidget& widget, Point p, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key press and release (text: what the key types, if anything).
void KeyClick(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString());

// The text a tip shows for this tip text: a text Qt takes for rich text as its document reads,
// any other as it stands.
QString ShownTip(const QString& tip);

// The widget as it paints now, 32 bits per pixel (after processing pending paints).
QImage Grab(QWidget& widget);
// The colour of a pixel as COLORREF; 0xFFFFFFFF outside the image.
COLORREF PixelAt(const QImage& image, int x, int y);
// How many pixels in the rectangle have exactly this colour.
int CountColor(const QImage& image, const Rect& rect, COLORREF color);
// How many pixels in the rectangle are dark (grey level below 128), as text and lines are.
int CountDark(const QImage& image, const Rect& rect);
// Writes the image as NAME.png into the screenshot folder (KETRIN_SCREENSHOT_DIR, or
// "screenshots" under the test's working folder, which is the build folder of the test) and
// returns the file's path; empty on failure.
std::string SaveScreenshot(const QImage& image, const std::string& name);

}  // namespace platform::uitest
