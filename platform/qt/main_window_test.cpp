// Renders the main window off screen and checks that Chinese text reaches the pixels in a real
// CJK font (not in boxes for missing glyphs).
#include "platform/qt/main_window.h"
#include "platform/qt/testing/widget_driver.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStatusBar>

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
