// A static control that shows a picture from memory or from a file or Qt resource. A GIF of more
// than one frame is decoded frame by frame with Qt's image reader and played on a UI timer with
// the frame delays the GIF gives (gif_scan.h); any other picture, and a single-frame GIF, is
// drawn once at its natural size. The control takes the picture's size.
// User-interface thread only; no thread of its own.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/qt/window.h"
#include "toolkit/controls/gif/gif_scan.h"

namespace NS_ZEQ_WND {

class CPictureEx : public platform::Window {
public:
  static constexpr unsigned kAnimationTimer = 1;
  // The surface's colour before anything is drawn (the menu colour).
  static constexpr COLORREF kSurfaceColor = RGB(240, 240, 240);

  explicit CPictureEx(QWidget* parent = nullptr);
  ~CPictureEx() override;

  // Loads a file or a Qt resource (":/..."); false when it cannot be read or decoded.
  bool Load(const QString& path);
  // Loads picture data (a copy is not kept); false when it is no picture.
  bool Load(std::span<const uint8_t> data);
  // Starts the animation (returns false) or draws the single picture (true); false when nothing
  // is loaded.
  bool Draw();
  // Stops the animation; harmless when none runs.
  void Stop();
  void UnLoad();

  bool IsAnimation() const { return m_frames.size() > 1; }
  bool IsPlaying() const { return m_playing; }
  int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
  int GetCurrentFrame() const { return m_current; }
  // How long each frame stays, in milliseconds.
  std::vector<uint32_t> GetFrameWaits() const;
  platform::Size GetPictureSize() const { return {m_width, m_height}; }

protected:
  void OnPaint(platform::DrawContext& dc) override;
  bool OnEraseBkgnd(platform::DrawContext& dc) override;
  void OnTimer(unsigned id) override;

private:
  struct Frame {
    QImage image;  // the whole logical screen as it shows with this frame
    GifFrameInfo info;
  };
  bool PrepareSurface(int width, int height);
  void ShowFrame(int index);
  // Starts the timer for the current frame; a frame that stays longer than a timer can wait
  // simply stays.
  void ArmTimer();

  std::vector<Frame> m_frames;
  QImage m_single;
  platform::Bitmap m_surface;
  bool m_ready = false;
  bool m_playing = false;
  int m_current = 0;
  int m_width = 0;
  int m_height = 0;
  COLORREF m_background = RGB(255, 255, 255);
};

}  // namespace NS_ZEQ_WND
