/*
 * Steps through GIF data block by block without decoding pixels. ScanGif reads the fixed header,
 * places a Walker behind the global colour table and calls NextFrame until it yields nothing,
 * which happens at the trailer as well as at a block that is unknown or cut off. The Walker's
 * `pos` is the shared state: Kind and Length look at the block there, and Skip moves past it only
 * when its length fits the data.
 */
#include "toolkit/controls/gif/gif_scan.h"

#include <optional>

namespace NS_ZEQ_WND {

namespace {

enum class Block { kApplication, kComment, kControl, kPlainText, kImage, kTrailer, kUnknown };

// Six bytes of signature and version plus the seven of the logical screen descriptor.
constexpr size_t kHeaderSize = 13;

class Walker {
public:
  explicit Walker(std::span<const uint8_t> data) : data_(data) {}

  size_t pos = 0;

  Block Kind() const
  {
    if (pos >= data_.size())
      return Block::kUnknown;
    if (data_[pos] == 0x2C)
      return Block::kImage;
    if (data_[pos] == 0x3B)
      return Block::kTrailer;
    if (data_[pos] != 0x21 || pos + 1 >= data_.size())
      return Block::kUnknown;
    switch (data_[pos + 1]) {
      case 0xFF: return Block::kApplication;
      case 0xFE: return Block::kComment;
      case 0xF9: return Block::kControl;
      case 0x01: return Block::kPlainText;
      default: return Block::kUnknown;
    }
  }

  // Byte and Word do not check bounds; call them only once Length has accepted the block. Word
  // reads the low byte first.
  uint8_t Byte(size_t offset) const { return data_[pos + offset]; }
  int Word(size_t offset) const { return Byte(offset) | (Byte(offset + 1) << 8); }

  // The length of the block here; none when it is unknown or runs beyond the data.
  std::optional<size_t> Length() const
  {
    // The starts passed on are the fixed parts before the sub-blocks: 14 is two marker bytes, a
    // size byte and 11 bytes of application data, and 15 is the same with 12 bytes for plain text.
    switch (Kind()) {
      case Block::kApplication: return WithSubBlocks(14);
      case Block::kComment: return WithSubBlocks(2);
      case Block::kControl: return Fits(8) ? std::optional<size_t>(8) : std::nullopt;
      case Block::kPlainText: return WithSubBlocks(15);
      case Block::kImage: {
        if (!Fits(10))
          return std::nullopt;
        const uint8_t packed = Byte(9);
        // The low three bits n stand for 2^(n+1) colours of three bytes: n = 1 gives 3 << 2 = 12
        // bytes.
        const size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
        // Ten bytes of image descriptor and one for the LZW code size, with the local colour table
        // between them.
        return WithSubBlocks(11 + table);
      }
      case Block::kTrailer: return 1;
      default: return std::nullopt;
    }
  }

  bool Skip()
  {
    const auto length = Length();
    if (!length)
      return false;
    pos += *length;
    return true;
  }

private:
  bool Fits(size_t n) const { return pos + n <= data_.size(); }

  // Follows size-prefixed pieces up to a zero size. From start 2, a piece of 3 bytes and the
  // terminator give 2 + 4 + 1 = 7.
  std::optional<size_t> WithSubBlocks(size_t start) const
  {
    size_t at = pos + start;
    while (true) {
      if (at >= data_.size())
        return std::nullopt;
      const size_t size = data_[at];
      at += size + 1;
      if (size == 0)
        break;
    }
    if (at > data_.size())
      return std::nullopt;
    return at - pos;
  }

  std::span<const uint8_t> data_;
};

// Reads the next frame from the walker's position; none when a block does not read.
std::optional<GifFrameInfo> NextFrame(Walker& w)
{
  GifFrameInfo frame;
  while (w.Kind() == Block::kApplication || w.Kind() == Block::kComment) {
    if (!w.Skip())
      return std::nullopt;
  }
  if (w.Kind() == Block::kControl) {
    if (!w.Length())
      return std::nullopt;
    frame.delay = static_cast<uint32_t>(w.Word(4));
    frame.disposal = (w.Byte(3) >> 2) & 7;
    w.Skip();
    // Further control blocks before the image are skipped, so the first one sets delay and
    // disposal.
    while (w.Kind() == Block::kApplication || w.Kind() == Block::kComment ||
           w.Kind() == Block::kControl) {
      if (!w.Skip())
        return std::nullopt;
    }
  }
  if (w.Kind() != Block::kImage && w.Kind() != Block::kPlainText)
    return std::nullopt;
  // Ensures that the descriptor bytes read below lie within the data. A plain-text block also
  // counts as a frame, but keeps its zero rectangle.
  if (!w.Length())
    return std::nullopt;
  if (w.Kind() == Block::kImage) {
    frame.left = w.Word(1);
    frame.top = w.Word(3);
    frame.width = w.Word(5);
    frame.height = w.Word(7);
  }
  w.Skip();
  return frame;
}

}  // namespace

GifInfo ScanGif(std::span<const uint8_t> data)
{
  GifInfo info;
  if (data.size() < 3 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
    return info;
  info.isGif = true;
  if (data.size() < kHeaderSize)
    return info;
  info.width = data[6] | (data[7] << 8);
  info.height = data[8] | (data[9] << 8);
  info.globalTableSize = (data[10] & 0x80) ? 3 << ((data[10] & 7) + 1) : 0;
  Walker w(data);
  // May point beyond short data; Kind then answers kUnknown and the list of frames stays empty.
  w.pos = kHeaderSize + static_cast<size_t>(info.globalTableSize);
  while (const auto frame = NextFrame(w))
    info.frames.push_back(*frame);
  return info;
}

uint32_t GifFrameWaitMs(uint32_t delay)
{
  return delay >= 5 ? delay * 10u : 100u;
}

}  // namespace NS_ZEQ_WND
