// The pixel size of a PNG image from its header (signature and IHDR chunk), its stated density,
// and the sheet picture made of PNG bytes. The bytes are stored as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/workbook/workbook_model.h"

namespace NS_ZEQ {

// False when the bytes do not start with a PNG signature and a well-formed IHDR chunk, or a
// side is 0 or larger than 2^31 - 1.
bool ReadPngSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// The density of the image's pHYs chunk (before its image data) in dots per inch, as the
// spreadsheet writer reads it; false when it states none in metres. Chunk lengths are checked
// against the bytes there are.
bool ReadPngDpi(const uint8_t* data, size_t size, double& xDpi, double& yDpi);

// A picture of PNG bytes for CWorksheet::AddPicture; false for bytes that are not a PNG image.
bool MakeSheetPicture(std::vector<uint8_t> png, CSheetPicture& picture);

}  // namespace NS_ZEQ
