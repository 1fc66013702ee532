// Renders the main window off screen and checks that Chinese text reaches the pixels in a real
// CJK font (not in boxes for missing glyphs).
#include "platform/qt/main_window.h"
#include "platform/qt/testing/widget_driver.h"
#include "platform/base/codepage.h"
#include "platform/qt/draw_context.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// fontconfig keeps a few bytes of its parsed system configuration unreachable for the life of
// the process (a leak inside libfontconfig, reached through QFontDatabase): a leak-checking
// build of these tests must not report it as ours.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}

namespace {

int InkPixels(const QImage& img)
{
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128)
        ++n;
  return n;
}

QImage RenderText(const QString& text, const QFont& font)
{
  QImage img(200, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(img.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
  return img;
}

class QtWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

TEST_F(QtWindow, ChineseTextRendersInTheCjkFont)
{
  ASSERT_FALSE(platform::CjkFamily().isEmpty()) << "no CJK font installed";
  QFont simsun(QStringLiteral("SimSun"), 12);  // a family the texts name, mapped here
  const QString text = QString::fromUtf8("电池测试");
  QFontMetrics fm(simsun);
  for (QChar c : text)
    EXPECT_TRUE(fm.inFont(c)) << int(c.unicode());

  // Different characters give different glyph pixels; missing glyphs would all be one box.
  QImage a = RenderText(QString::fromUtf8("电"), simsun);
  QImage b = RenderText(QString::fromUtf8("池"), simsun);
  EXPECT_GT(InkPixels(a), 20);
  EXPECT_GT(InkPixels(b), 20);
  EXPECT_NE(a, b);
}

// "℃" (the temperature unit of menus, settings and cells) has its glyph in every font the program
// draws with: the application's font, the families the texts name, and a family installed
// without it (DejaVu Sans Mono lacks U+2103), which draws it in the fallback.
TEST_F(QtWindow, TheDegreeCelsiusSignHasAGlyphInEveryFontTheProgramDrawsWith)
{
  const QString celsius = QString::fromUtf8("℃");
  std::vector<std::pair<std::string, QFont>> fonts = {{"application", QApplication::font()}};
  for (const wchar_t* family :
       {L"Arial", L"SimSun", L"MS Shell Dlg", L"Tahoma", L"Microsoft YaHei", L"DejaVu Sans Mono"})
    fonts.emplace_back(platform::WideToUtf8(family), platform::ToQFont(platform::Font{family, -16}));
  for (const auto& [name, font] : fonts) {
    SCOPED_TRACE(name);
    const QImage shown = RenderText(celsius, font);
    EXPECT_GT(InkPixels(shown), 20);
    EXPECT_NE(shown, RenderText(QString(QChar(0xE000)), font)) << "not the missing-glyph box";
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(0x2103));
  }
}

// A menu of the temperature units, as the grid's and the settings' menus offer them: the "℃" item
// shows its sign.
TEST_F(QtWindow, AMenuItemOfTheDegreeCelsiusSignShowsIt)
{
  QMenu menu;
  QAction* celsius = menu.addAction(QString::fromUtf8("℃"));
  QAction* blank = menu.addAction(QStringLiteral(" "));
  menu.addAction(QString::fromUtf8("温度 (℃)"));
  menu.popup(QPoint(0, 0));
  QApplication::processEvents();
  const QImage shot = menu.grab().toImage();
  platform::uitest::SaveScreenshot(shot, "celsius_menu");
  const QRect one = menu.actionGeometry(celsius);
  const QRect none = menu.actionGeometry(blank);
  EXPECT_GT(InkPixels(shot.copy(one)), InkPixels(shot.copy(none)) + 10);
  menu.close();
}

TEST_F(QtWindow, MainWindowShowsTitleAndOpenedFile)
{
  platform::MainWindow w(QString::fromUtf8("Ketrin 数据分析"), QStringLiteral("/data/电池.qdr"));
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Ketrin 数据分析"));
  EXPECT_EQ(w.StatusText(), QString::fromUtf8("文件: 电池.qdr"));

  QImage shot = w.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The status bar carries the Chinese text: it must hold dark text pixels.
  QRect bar = w.statusBar()->geometry();
  EXPECT_GT(InkPixels(shot.copy(bar)), 30);
}

}  // namespace
