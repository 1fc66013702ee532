// A stored block of step information or images: a 32-bit length L and L bytes, as the binary
// columns of the test tables hold them.
//
// ByteBlock refers to a byte buffer that its caller owns (it never allocates or frees it) and
// states the buffer's capacity. Read and DecodeSteps are bounded twice: by the capacity of the
// block's buffer and by the bytes of the stored form that are actually there; a length beyond
// either fails (0) and nothing past the stored bytes is read. After a failure the length word
// holds the stored L and the buffer's content is not to be used.
#pragma once

#include <cstdint>

namespace VYK90 {

struct ByteBlock {
  // The readers' and writers' buffer size; a longer block is refused.
  static constexpr uint32_t kMaxSize = 0x50000;

  uint32_t length = 0;  // L
  uint32_t reserved0 = 0;
  uint8_t* buffer = nullptr;  // caller's buffer, not owned
  uint32_t capacity = 0;      // bytes of the buffer
  uint32_t reserved[2] = {};

  // Zeroes every word, the buffer reference included.
  void Clear() { *this = ByteBlock(); }
  // Attaches the caller's buffer.
  void Attach(uint8_t* data, uint32_t bytes)
  {
    buffer = data;
    capacity = bytes;
  }

  // Writes L and (with a buffer) the L bytes to `out` (room for 4 + L bytes); returns 4 + L, or
  // 4 without a buffer.
  uint32_t Write(uint8_t* out) const;
  // Reads a stored block of `stored` bytes: L into `length`; fails (0) without a buffer, when L
  // exceeds `cap` or the buffer's capacity, or when fewer than 4 + L bytes are stored. Otherwise
  // copies the bytes and returns 4 + L.
  uint32_t Read(const uint8_t* src, uint64_t stored, uint32_t cap);
  // Read, then checks that the bytes form a valid step section (version, step count, CRC-32s,
  // item types); returns 4 + L when they do, else 0. The steps are not kept.
  uint32_t DecodeSteps(const uint8_t* src, uint64_t stored, uint32_t cap);
};

}  // namespace VYK90
