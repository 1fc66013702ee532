// Walks the blocks of GIF data (outside bytes: every length is checked against the data) and
// lists its frames with their delays, disposal methods and places. The pixels are decoded
// elsewhere (Qt's image reader); this only tells how the animation is timed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace NS_ZEQ_WND {

// A frame without a graphic control extension has this delay: it is shown until stopped.
inline constexpr uint32_t kGifNoDelay = 0xFFFFFFFF;

struct GifFrameInfo {
  uint32_t delay = kGifNoDelay;  // hundredths of a second
  int disposal = 0;              // 0 .. 7
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct GifInfo {
  bool isGif = false;  // the data begins with "GIF"
  int width = 0;       // logical screen
  int height = 0;
  int globalTableSize = 0;           // bytes
  std::vector<GifFrameInfo> frames;  // the frames up to the first block that does not read
};

GifInfo ScanGif(std::span<const uint8_t> data);

// How long a frame stays, in milliseconds: delay x 10 (32-bit arithmetic) for delays of 5 and
// more, else 100. A frame without a graphic control extension stays 4,294,967,286 ms.
uint32_t GifFrameWaitMs(uint32_t delay);

}  // namespace NS_ZEQ_WND
