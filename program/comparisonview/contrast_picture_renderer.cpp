#include "program/comparisonview/contrast_picture_renderer.h"

#include <chrono>
#include <thread>

#include "platform/qt/draw_context.h"
#include "program/curveview/curve_messages.h"

namespace {

// How often the loading window is looked at.
constexpr auto kLoadPoll = std::chrono::milliseconds(2);

}  // namespace

CContrastPictureRenderer::CContrastPictureRenderer(ContrastWndServices services,
                                                   COLORREF profileSelected)
    : m_services(services), m_profileSelected(profileSelected)
{
}

bool CContrastPictureRenderer::DrawGroup(const CContrastParam& param, const CurveGroup& group,
                                         int width, int height, const std::atomic<bool>& stop,
                                         reports::ChartPicture& picture)
{
  picture = {};
  if (width <= 0 || height <= 0 || stop.load(std::memory_order_relaxed))
    return false;
  // A frame that never reaches the screen, holding the window at the picture's size.
  platform::Window frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  frame.resize(width, height);
  CContrastWnd wnd;
  wnd.SetParam(const_cast<CContrastParam*>(&param));  // read only: no file-list message comes
  wnd.SetServices(m_services);
  wnd.SetProfileSelectedColour(m_profileSelected);
  if (!wnd.Create(&frame, {0, 0, width, height}))
    return false;
  // Shown (off the screen) so that its parts hear of their sizes as on the screen.
  frame.show();
  wnd.SendMessage(WM_BUILD_CURVES, reinterpret_cast<platform::WParam>(&group));
  while (wnd.IsLoading()) {
    if (stop.load(std::memory_order_relaxed)) {
      wnd.StopLoading();
      return false;
    }
    std::this_thread::sleep_for(kLoadPoll);
  }
  // The end of the load as the window hears of it: the rulers fitted to the points.
  wnd.SendMessage(CContrastWnd::kMsgLoadEnded, wnd.Generation());
  const int w = wnd.Layout().inner.Width();
  const int h = wnd.Layout().inner.Height() + CContrastWnd::kCopyTop;
  if (w <= 0 || h <= 0)
    return false;
  platform::Bitmap bitmap(w, h);
  // Composed twice: the plot's grid follows the ticks the rulers laid out when they were last
  // drawn, as on the screen, where the rulers were drawn before the picture is taken.
  for (int pass = 0; pass < 2; ++pass) {
    platform::DrawContext dc(bitmap);
    wnd.DrawAll(dc, platform::Rect{0, 0, w, h});
  }
  if (!bitmap.EncodePng(picture.png)) {
    picture = {};
    return false;
  }
  picture.width = w;
  picture.height = h;
  return true;
}
