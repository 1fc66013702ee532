// Clipboard text in both widths and pictures, through the real (in-process) clipboard.
#include "platform/qt/clipboard.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/testing/widget_driver.h"

namespace {

class ClipboardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { platform::uitest::EnsureApplication(); }
};

TEST_F(ClipboardTest, CodePage936TextBecomesUnicodeAndComesBackTheSame)
{
  const std::string gbk = platform::Utf8ToGbk("循环\t容量(Ah)\n1\t2.5\n");
  ASSERT_TRUE(platform::SetClipboardGbkText(gbk + std::string(2, '\0') + "junk"));
  EXPECT_EQ(platform::GetClipboardText(), L"循环\t容量(Ah)\n1\t2.5\n");  // up to the zero byte
  EXPECT_EQ(platform::GetClipboardGbkText(), gbk);

  ASSERT_TRUE(platform::SetClipboardText(L"电压"));
  EXPECT_EQ(platform::GetClipboardText(), L"电压");
}

// The text made ready off the user-interface thread reads as the code page's decoder reads the
// bytes: trail bytes that look like ASCII stay inside their character, bad bytes become U+FFFD.
TEST_F(ClipboardTest, TextMadeReadyOnAWorkerIsTheDecodedBytes)
{
  const std::string cases[] = {
      "",
      "1\t2.5\r\n",
      platform::Utf8ToGbk("循环\t容量(Ah)\r\n1\t2.5\t\r\n"),
      "\xD5\x5C\xD5\x5C|\\",   // 誠誠|\ : 0x5C as a trail byte and as itself
      "a\xFF" "b\xCD",            // a bad byte, a lead byte cut off at the end
  };
  for (const std::string& gbk : cases) {
    QString ready;
    std::thread worker([&] { ready = platform::ClipboardTextOfGbk(gbk + std::string(1, '\0') + "junk"); });
    worker.join();
    EXPECT_EQ(ready.toStdWString(), platform::GbkToWide(gbk)) << gbk;
    ASSERT_TRUE(platform::SetClipboardQText(ready));
    EXPECT_EQ(platform::GetClipboardText(), ready.toStdWString());
  }
}

TEST_F(ClipboardTest, PicturesKeepTheirPixels)
{
  platform::Bitmap picture(8, 6);
  {
    platform::DrawContext dc(picture);
    dc.FillSolidRect({0, 0, 4, 6}, RGB(200, 10, 20));
  }
  ASSERT_TRUE(platform::SetClipboardBitmap(picture));
  const platform::Bitmap back = platform::GetClipboardBitmap();
  ASSERT_FALSE(back.IsNull());
  EXPECT_EQ(back.GetSize(), (platform::Size{8, 6}));
  EXPECT_EQ(back.GetPixel(1, 1), RGB(200, 10, 20));
  EXPECT_EQ(back.GetPixel(6, 1), RGB(255, 255, 255));
  EXPECT_FALSE(platform::SetClipboardBitmap(platform::Bitmap()));
}

}  // namespace
