// Fuzz target over the PNG header and density readers of the workbook's pictures: they must stay
// within the bytes they are given and state only sizes and densities above 0.
#include <cstddef>
#include <cstdint>

#include "toolkit/workbook/png_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  uint32_t width = 0, height = 0;
  if (NS_ZEQ::ReadPngSize(data, size, width, height) && (width == 0 || height == 0))
    __builtin_trap();
  double xDpi = 0, yDpi = 0;
  if (NS_ZEQ::ReadPngDpi(data, size, xDpi, yDpi) && (xDpi <= 0 || yDpi <= 0))
    __builtin_trap();
  return 0;
}
