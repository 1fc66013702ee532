/*
 * Decodes a picture into QImages and shows it through an off-screen surface. Loading a file ends
 * in the span overload of Load, which unloads the old picture, decodes the new one and prepares
 * the surface; Draw then puts the single picture or frame 0 on it. For an animation, OnTimer,
 * ShowFrame and ArmTimer carry on from there until Stop. OnPaint only copies the surface, so a
 * successful Load must come before Draw.
 */
#include "toolkit/controls/picture_ex.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <limits>

namespace NS_ZEQ_WND {

CPictureEx::CPictureEx(QWidget* parent) : platform::Window(parent)
{
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CPictureEx::~CPictureEx()
{
  UnLoad();
}

bool CPictureEx::Load(const QString& path)
{
  QFile file(path);
  // A file that cannot be opened returns before the other overload runs, so the picture loaded
  // earlier stays. Data that fails to decode has already unloaded it.
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.readAll();
  return Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size())));
}

bool CPictureEx::Load(std::span<const uint8_t> data)
{
  UnLoad();
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const GifInfo gif = ScanGif(data);
  if (gif.isGif) {
    if (gif.frames.empty())
      return false;
    QImageReader reader(&buffer, "gif");
    // Successive read() calls give successive frames, each paired with the scanned record at the
    // same position. The first bad frame ends the loop but keeps those before it: if the fourth of
    // five fails, three are played.
    for (const GifFrameInfo& info : gif.frames) {
      QImage image = reader.read();
      if (image.isNull())
        break;
      m_frames.push_back({std::move(image), info});
    }
    if (m_frames.empty())
      return false;
    m_width = gif.width;
    m_height = gif.height;
    // A lone frame has to move to m_single: with one entry in m_frames IsAnimation() is false, and
    // Draw would find m_single null.
    if (m_frames.size() == 1) {
      m_single = std::move(m_frames.front().image);
      m_frames.clear();
    }
  } else {
    QImageReader reader(&buffer);
    m_single = reader.read();
    if (m_single.isNull())
      return false;
    m_width = m_single.width();
    m_height = m_single.height();
  }
  return PrepareSurface(m_width, m_height);
}

bool CPictureEx::PrepareSurface(int width, int height)
{
  if (width <= 0 || height <= 0)
    return false;
  resize(width, height);
  m_surface = platform::Bitmap(width, height);
  m_background = platform::kColorButtonFace;
  m_surface.Fill(kSurfaceColor);
  m_ready = true;
  return true;
}

bool CPictureEx::Draw()
{
  if (!m_ready)
    return false;
  if (IsAnimation()) {
    m_current = 0;
    m_playing = true;
    ShowFrame(0);
    ArmTimer();
    return false;
  }
  if (m_single.isNull())
    return false;
  {
    platform::DrawContext dc(m_surface);
    dc.DrawBitmap({0, 0}, platform::Bitmap(m_single.convertToFormat(QImage::Format_RGB32)));
  }
  Invalidate();
  return true;
}

void CPictureEx::ShowFrame(int index)
{
  const Frame& frame = m_frames[static_cast<size_t>(index)];
  {
    platform::DrawContext dc(m_surface);
    if (index == 0)
      dc.FillSolidRect({0, 0, m_width, m_height}, m_background);
    dc.DrawBitmap({0, 0}, platform::Bitmap(frame.image.convertToFormat(QImage::Format_RGB32)));
  }
  Invalidate();
}

void CPictureEx::ArmTimer()
{
  const uint32_t wait = GifFrameWaitMs(m_frames[static_cast<size_t>(m_current)].info.delay);
  if (wait > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    // Without the kill, a timer armed for the frame before could still tick and move on.
    KillTimer(kAnimationTimer);  // stays on this frame until stopped
    return;
  }
  SetTimer(kAnimationTimer, static_cast<int>(wait));
}

void CPictureEx::OnTimer(unsigned id)
{
  // IsAnimation() also keeps the modulo below from dividing by zero when no frames are held. With
  // three frames the index runs 0, 1, 2, 0.
  if (id != kAnimationTimer || !m_playing || !IsAnimation())
    return;
  m_current = (m_current + 1) % GetFrameCount();
  ShowFrame(m_current);
  ArmTimer();
}

void CPictureEx::Stop()
{
  // The surface and m_current stay as they are, so the last frame remains visible; Draw starts
  // again from frame 0.
  KillTimer(kAnimationTimer);
  m_playing = false;
}

void CPictureEx::UnLoad()
{
  // The timer goes first, because its handler indexes m_frames.
  Stop();
  m_frames.clear();
  m_single = QImage();
  m_surface = platform::Bitmap();
  m_ready = false;
  m_current = 0;
  m_width = m_height = 0;
  m_background = RGB(255, 255, 255);
}

std::vector<uint32_t> CPictureEx::GetFrameWaits() const
{
  std::vector<uint32_t> waits;
  for (const Frame& frame : m_frames)
    waits.push_back(GifFrameWaitMs(frame.info.delay));
  return waits;
}

bool CPictureEx::OnEraseBkgnd(platform::DrawContext&)
{
  return true;
}

void CPictureEx::OnPaint(platform::DrawContext& dc)
{
  if (!m_surface.IsNull())
    dc.DrawBitmap({0, 0}, m_surface);
}

}  // namespace NS_ZEQ_WND
