// The comparison report's pictures: drawn by an off-screen comparison curve window, they hold the
// same pixels as the picture the user's window composes of the same group at the same size, in
// the files' colours; a stop leaves no picture.
#include "program/comparisonview/contrast_picture_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/draw_context.h"
#include "platform/qt/testing/widget_driver.h"
#include "program/comparison/contrast_file_list.h"
#include "program/curves/curve_column_type.h"
#include "program/curveview/curve_messages.h"
#include "tests/support/contrast_list_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/three_cycle_cell_writer.h"

namespace {

namespace ui = platform::uitest;
constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 500;

CurveGroup PictureGroup()
{
  // Colours hold red in the low byte: voltage on Y1 is given red and current on Y2 blue.
  CurveGroup g;
  g.xType = kCurveTestTime;
  g.yTypes[0] = static_cast<int32_t>(curve_columns::kVoltage);
  g.items[0].push_back({0x000000FF, 1, L"", -1});
  g.yTypes[1] = static_cast<int32_t>(curve_columns::kCurrent);
  g.items[1].push_back({0x00FF0000, 1, L"", -1});
  return g;
}

QImage DecodedPicture(const reports::ChartPicture& picture)
{
  QImage image;
  // Both pictures are brought to RGB32, so that the comparison does not depend on the format the
  // PNG decodes to.
  image.loadFromData(picture.png.data(), static_cast<int>(picture.png.size()), "PNG");
  return image.convertToFormat(QImage::Format_RGB32);
}

TEST(ContrastPictureRenderer, TheWindowsPictureOfTheGroupOffScreen)
{
  ui::EnsureApplication();
  testsupport::TempDir dir("contrast_picture");
  testsupport::ImmediateContrastHost host;
  ContrastFileList list(&host);
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir.Path() + "cell " + std::to_string(i) + ".qdr";
    ASSERT_TRUE(testsupport::WriteCycledCell(path, 2 + i));
    ASSERT_TRUE(list.AddFile(platform::FsPathToWide(path)));
    list.SetCheck(i, true);
  }
  // The index builds must have run: the curve window neither probes nor draws a file that is not
  // loaded.
  host.RunBuilds(list);
  list.SetMode(kContrastCycles);
  // A cycle of each file, each at its own time: every file's curves in sight.
  for (uint32_t i = 0; i < 3; ++i)
    list.Row(static_cast<int>(i)).item->cycles = {i};
  const CurveGroup group = PictureGroup();

  // The user's window, shown at the picture's size, composes its picture as its copy does.
  platform::Window frame;
  ui::ShowWidget(frame, kPictureWidth, kPictureHeight);
  CContrastWnd wnd;
  wnd.SetParam(&list.Param());
  ASSERT_TRUE(wnd.Create(&frame, {0, 0, kPictureWidth, kPictureHeight}));
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  ASSERT_TRUE(ui::WaitUntil([&] { return !wnd.IsLoading(); }, 30000));
  // The loading thread posts its end message before it reports itself done. Handling events here
  // delivers that message, which fits the rulers to the points; without it the window would still
  // show its default ranges.
  ui::ProcessEvents(50);
  // The size is worked out as the renderer does it: the inner area plus the legend strip above.
  const int w = wnd.Layout().inner.Width();
  const int h = wnd.Layout().inner.Height() + CContrastWnd::kCopyTop;
  platform::Bitmap shown(w, h);
  {
    platform::DrawContext dc(shown);
    wnd.DrawAll(dc, {0, 0, w, h});
  }

  CContrastPictureRenderer renderer;
  const std::atomic<bool> go{false};
  reports::ChartPicture picture;
  // The same parameters are passed, so cycles and file colours agree with the window above.
  ASSERT_TRUE(renderer.DrawGroup(list.Param(), group, kPictureWidth, kPictureHeight, go, picture));
  EXPECT_EQ(picture.width, w);
  EXPECT_EQ(picture.height, h);
  const QImage image = DecodedPicture(picture);
  ui::SaveScreenshot(image, "contrast_report_picture");
  const QImage own = shown.Image().convertToFormat(QImage::Format_RGB32);
  int differ = 0;
  // Starts empty and grows around each differing pixel: differences at (3,4) and (10,6) give a box
  // at 3,4 of 8x3, which shows where to look.
  QRect box;
  // The smaller size bounds the loops, so that neither image is read outside its edges.
  for (int y = 0; y < std::min(image.height(), own.height()); ++y)
    for (int x = 0; x < std::min(image.width(), own.width()); ++x)
      if (image.pixel(x, y) != own.pixel(x, y)) {
        ++differ;
        box |= QRect(x, y, 1, 1);
      }
  EXPECT_EQ(differ, 0) << "the same pixels as the window's own picture; differing in " << box.x()
                       << "," << box.y() << " " << box.width() << "x" << box.height();
  // The Y1 curves in each file's colour.
  for (int i = 0; i < 3; ++i) {
    // The bytes are taken apart because QRgb keeps red in the high byte: 0x00FF0000 becomes the
    // blue 0x0000FF.
    const QRgb colour =
        qRgb(list.Row(i).item->colours[0] & 0xFF, (list.Row(i).item->colours[0] >> 8) & 0xFF,
             (list.Row(i).item->colours[0] >> 16) & 0xFF);
    int count = 0;
    // The mask drops the alpha byte. Only exact matches count, so blended edge pixels add nothing.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    EXPECT_GT(count, 50) << "file " << i;
  }

  // Set before the call, so DrawGroup returns before it makes a window; a stop in the middle of
  // loading is not exercised here.
  const std::atomic<bool> stop{true};
  reports::ChartPicture stopped;
  EXPECT_FALSE(
      renderer.DrawGroup(list.Param(), group, kPictureWidth, kPictureHeight, stop, stopped));
  EXPECT_TRUE(stopped.png.empty());
}

}  // namespace
