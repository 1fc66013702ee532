/*
 * Reads the pixel size and the resolution of a PNG held in memory from its header chunks, without
 * decoding the image. Both readers check the length and signature first, and they set their
 * outputs only on success. MakeSheetPicture relies on the size reader to accept the bytes before
 * it takes them over.
 */
#include "toolkit/workbook/png_size.h"

#include <cstring>

namespace NS_ZEQ {

namespace {

// Signature (8 bytes), then the IHDR chunk: length 13 (4 bytes, big-endian), "IHDR", width and
// height (4 bytes each, big-endian).
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kLengthOffset = 8;
constexpr size_t kTypeOffset = 12;
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeightOffset = 20;
// Ends just after the height (20 + 4), so one length check covers all the fixed offsets above.
constexpr size_t kHeaderBytes = 24;
constexpr uint32_t kIhdrLength = 13;
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

uint32_t BigEndian32(const uint8_t* p)
{
  // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int. Bytes 00 00 01 00 give 256.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Chunks: length (4 bytes), type (4), data, CRC (4). pHYs data: pixels per unit along X and Y
// (4 bytes each), unit (1 byte; 1 = metre).
constexpr size_t kChunkHead = 8;
constexpr size_t kChunkCrc = 4;
constexpr uint32_t kPhysLength = 9;
constexpr uint8_t kUnitMetre = 1;
constexpr double kInchesPerMetre = 0.0254;

}  // namespace

bool ReadPngDpi(const uint8_t* data, size_t size, double& xDpi, double& yDpi)
{
  if (!data || size < kHeaderBytes || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return false;
  // The 64-bit position cannot wrap when a chunk claims a length near 4 GiB; the loop just ends.
  for (uint64_t at = sizeof kSignature; at + kChunkHead <= size;) {
    const uint8_t* chunk = data + at;
    const uint64_t length = BigEndian32(chunk);
    // The PNG standard puts pHYs before the first IDAT, so the search can stop here.
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0)
      return false;
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0) {
      // Without the metre unit the two values give only an aspect ratio, not a resolution.
      if (length != kPhysLength || at + kChunkHead + length > size ||
          chunk[kChunkHead + 8] != kUnitMetre)
        return false;
      const uint32_t x = BigEndian32(chunk + kChunkHead);
      const uint32_t y = BigEndian32(chunk + kChunkHead + 4);
      if (x == 0 || y == 0)
        return false;
      // Pixels per metre become pixels per inch: 3,780 gives about 96.
      xDpi = x * kInchesPerMetre;
      yDpi = y * kInchesPerMetre;
      return true;
    }
    // IHDR at 8 leads to 8 + 8 + 13 + 4 = 33.
    at += kChunkHead + length + kChunkCrc;
  }
  return false;
}

bool ReadPngSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
  if (!data || size < kHeaderBytes || std::memcmp(data, kSignature, sizeof kSignature) != 0 ||
      BigEndian32(data + kLengthOffset) != kIhdrLength ||
      std::memcmp(data + kTypeOffset, "IHDR", 4) != 0)
    return false;
  const uint32_t w = BigEndian32(data + kWidthOffset);
  const uint32_t h = BigEndian32(data + kHeightOffset);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
    return false;
  width = w;
  height = h;
  return true;
}

bool MakeSheetPicture(std::vector<uint8_t> png, CSheetPicture& picture)
{
  uint32_t w = 0, h = 0;
  // Checked before the move, so a refused PNG leaves the picture unchanged.
  if (!ReadPngSize(png.data(), png.size(), w, h))
    return false;
  picture.png = std::move(png);
  picture.widthPx = w;
  picture.heightPx = h;
  return true;
}

}  // namespace NS_ZEQ
