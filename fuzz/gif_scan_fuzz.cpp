// Fuzz target over the GIF block walker of the animated picture: it must stay within the bytes it
// is given, and every frame it lists must have a disposal method of three bits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/controls/gif/gif_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const NS_ZEQ_WND::GifInfo info = NS_ZEQ_WND::ScanGif(std::span<const uint8_t>(data, size));
  for (const NS_ZEQ_WND::GifFrameInfo& frame : info.frames) {
    if (frame.disposal < 0 || frame.disposal > 7)
      __builtin_trap();
  }
  if (!info.isGif && !info.frames.empty())
    __builtin_trap();
  return 0;
}
