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
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

TEST(GifScanTest, FramesDelaysAndBrokenData)
{
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool isGif;
    std::vector<uint32_t> delays;
  };
  const std::vector<uint8_t> anim = Fixture("anim3.gif");
  std::vector<uint8_t> badLength = anim;
  badLength[13 + 12 + 14] = 0xF0;  // the loop extension's sub-block runs past the data
  std::vector<uint8_t> noTrailer(anim.begin(), anim.end() - 1);
  std::vector<uint8_t> cutImage(anim.begin(), anim.end() - 20);
  std::vector<uint8_t> unknown = anim;
  unknown[13 + 12] = 0x99;
  const Case cases[] = {
      {"three frames", anim, true, {10, 2, 20}},
      {"one frame", Fixture("single.gif"), true, {10}},
      {"a frame without control extension", Fixture("nogce.gif"), true, {5, kGifNoDelay}},
      {"sub-block beyond the data", badLength, true, {}},
      {"no trailer keeps the frames", noTrailer, true, {10, 2, 20}},
      {"last image cut off", cutImage, true, {10, 2}},
      {"unknown first block", unknown, true, {}},
      {"header only", {'G', 'I', 'F', '8', '9', 'a'}, true, {}},
      {"not a gif", {0x89, 'P', 'N', 'G'}, false, {}},
      {"empty", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GifInfo info = ScanGif(c.data);
    EXPECT_EQ(info.isGif, c.isGif);
    std::vector<uint32_t> delays;
    for (const GifFrameInfo& f : info.frames)
      delays.push_back(f.delay);
    EXPECT_EQ(delays, c.delays);
  }
  const GifInfo info = ScanGif(anim);
  EXPECT_EQ(info.width, 8);
  EXPECT_EQ(info.globalTableSize, 12);
  EXPECT_EQ(info.frames[1].disposal, 1);
  EXPECT_EQ(info.frames[1].width, 8);
}

TEST(GifScanTest, FrameWaits)
{
  struct Case {
    uint32_t delay;
    uint32_t ms;
  };
  for (const Case c : {Case{0, 100}, Case{4, 100}, Case{5, 50}, Case{10, 100}, Case{20, 200},
                       Case{kGifNoDelay, 4294967286u}}) {
    SCOPED_TRACE(c.delay);
    EXPECT_EQ(GifFrameWaitMs(c.delay), c.ms);
  }
}

class PictureTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override
  {
    picture = new CPictureEx(&parent);
    picture->CreateChild(&parent, {4, 4, 50, 50}, 1234);
    ui::ShowWidget(parent, 60, 60);
  }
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
  image.save(&buffer, "PNG");
  const std::vector<uint8_t> bytes(png.begin(), png.end());
  ASSERT_TRUE(picture->Load(bytes));
  EXPECT_EQ(picture->size(), QSize(12, 6));
  EXPECT_TRUE(picture->Draw());
  EXPECT_EQ(Shown(), RGB(10, 200, 30));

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
  ui::ProcessEvents(300);
  EXPECT_EQ(picture->GetCurrentFrame(), 1);
  EXPECT_EQ(Shown(), RGB(0, 160, 0));
  picture->Stop();
}

}  // namespace
