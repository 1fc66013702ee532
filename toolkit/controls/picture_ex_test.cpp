/*
 * Drives the picture control in a real parent window and checks it from outside: the size it
 * takes, the pixels it shows and the frame index as the timer moves it. The tests load fixture
 * GIFs, a PNG encoded on the spot and broken data, and run the event loop whenever an animation
 * has to advance.
 */
#include "toolkit/controls/picture_ex.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/qt/testing/widget_driver.h"

namespace {

using namespace NS_ZEQ_WND;
namespace ui = platform::uitest;

std::vector<uint8_t> Fixture(const char* name)
{
  QFile file(QString::fromUtf8(KETRIN_CONTROLS_TESTDATA "/") + QString::fromUtf8(name));
  // EXPECT, because googletest's ASSERT macros return without a value and so fit only void
  // functions.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

class PictureTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    // Qt's parent ownership frees the control together with the parent, so the fixture has no
    // delete.
    picture = new CPictureEx(&parent);
    picture->CreateChild(&parent, {4, 4, 50, 50}, 1234);
    ui::ShowWidget(parent, 60, 60);
  }
  // The point (4, 4) lies inside both sizes the tests check, 8x8 and 12x6.
  COLORREF Shown() { return ui::PixelAt(ui::Grab(*picture), 4, 4); }

  QWidget parent;
  CPictureEx* picture = nullptr;
};

TEST_F(PictureTest, AnimationPlaysFramesOnTheTimerWithTheirDelays)
{
  ASSERT_TRUE(picture->Load(Fixture("anim3.gif")));
  EXPECT_EQ(picture->size(), QSize(8, 8));
  EXPECT_EQ(picture->GetFrameWaits(), (std::vector<uint32_t>{100, 100, 200}));
  EXPECT_FALSE(picture->Draw());  // an animation starts and reports false
  EXPECT_TRUE(picture->IsPlaying());
  EXPECT_EQ(Shown(), RGB(255, 0, 0));
  ASSERT_TRUE(ui::WaitUntil([&] { return picture->GetCurrentFrame() == 1; }));
  EXPECT_EQ(Shown(), RGB(0, 160, 0));
  ASSERT_TRUE(ui::WaitUntil([&] { return picture->GetCurrentFrame() == 2; }));
  EXPECT_EQ(Shown(), RGB(0, 0, 255));
  ASSERT_TRUE(ui::WaitUntil([&] { return picture->GetCurrentFrame() == 0; }));
  picture->Stop();
  picture->Stop();
  const int stoppedAt = picture->GetCurrentFrame();
  // 250 ms is longer than the longest wait, 200 ms, so a timer that was still running would have
  // changed the frame by now.
  ui::ProcessEvents(250);
  EXPECT_EQ(picture->GetCurrentFrame(), stoppedAt);
  picture->UnLoad();
  EXPECT_FALSE(picture->Draw());
}

TEST_F(PictureTest, SingleFramesAndOtherPicturesDrawOnce)
{
  ASSERT_TRUE(picture->Load(Fixture("single.gif")));
  EXPECT_FALSE(picture->IsAnimation());
  EXPECT_TRUE(picture->Draw());
  EXPECT_FALSE(picture->IsPlaying());
  EXPECT_EQ(Shown(), RGB(0, 0, 255));

  QImage image(12, 6, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix to take it from. PNG is lossless, so
  // the exact colour can be compared below.
  image.save(&buffer, "PNG");
  const std::vector<uint8_t> bytes(png.begin(), png.end());
  ASSERT_TRUE(picture->Load(bytes));
  EXPECT_EQ(picture->size(), QSize(12, 6));
  EXPECT_TRUE(picture->Draw());
  EXPECT_EQ(Shown(), RGB(10, 200, 30));

  // A GIF signature with two bytes after it holds no frame to decode, so loading fails.
  EXPECT_FALSE(picture->Load(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 2}));
  EXPECT_FALSE(picture->Load(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(picture->Load(QStringLiteral("/no/such/picture.gif")));
  picture->Stop();  // never started
}

TEST_F(PictureTest, AFrameWithoutControlExtensionHoldsUntilStopped)
{
  ASSERT_TRUE(picture->Load(Fixture("nogce.gif")));
  EXPECT_EQ(picture->GetFrameWaits(), (std::vector<uint32_t>{50, 4294967286u}));
  picture->Draw();
  ASSERT_TRUE(ui::WaitUntil([&] { return picture->GetCurrentFrame() == 1; }));
  // The second wait is above 2147483647, the largest int, so ArmTimer sets no timer for it. Had
  // the 50 ms timer of frame 0 lived on, it would have had time for about six ticks here.
  ui::ProcessEvents(300);
  EXPECT_EQ(picture->GetCurrentFrame(), 1);
  EXPECT_EQ(Shown(), RGB(0, 160, 0));
  picture->Stop();
}

}  // namespace
