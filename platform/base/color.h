// Colours as the program stores and passes them: 0x00BBGGRR values (red in the low byte), the
// form settings, layout files and window messages carry. Headless: no window-system type here.
#pragma once

#include <cstdint>

using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
  return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
         (static_cast<COLORREF>(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c)
{
  return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
  return static_cast<int>((c >> 16) & 0xFF);
}

namespace platform {

// The system colours the windows name; values of the classic light scheme.
inline constexpr COLORREF kColorButtonFace = RGB(240, 240, 240);
inline constexpr COLORREF kColorButtonText = RGB(0, 0, 0);
inline constexpr COLORREF kColorWindow = RGB(255, 255, 255);
inline constexpr COLORREF kColorWindowText = RGB(0, 0, 0);
inline constexpr COLORREF kColorHighlight = RGB(0, 120, 215);
inline constexpr COLORREF kColorHighlightText = RGB(255, 255, 255);
inline constexpr COLORREF kColorGrayText = RGB(109, 109, 109);

}  // namespace platform
