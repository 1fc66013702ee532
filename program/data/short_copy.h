// A copy of a few bytes to a few hundred (a record's variable part), for the build's per-record
// copies, and a comparison of two such ranges. With a length known to be short, the compiler
// writes std::memcpy as a string move instruction, whose start-up is dear beside the copy of a
// part of 20 to 40 bytes (four times the library's copy, which moves such a part in two
// overlapping 16-byte pieces); this copy does what the library's does, without the call. Same
// contract as std::memcpy: the two ranges do not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

[[gnu::always_inline]] inline void CopyShort(void* to, const void* from, size_t n)
{
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  // Pieces of a fixed length, which the compiler copies with plain moves; the last piece
  // overlaps the one before where n is not a multiple of the piece's length.
  auto pieces = [&](auto piece) {
    constexpr size_t k = sizeof piece;
    for (size_t i = 0; i + k < n; i += k) {
      std::memcpy(&piece, s + i, k);
      std::memcpy(d + i, &piece, k);
    }
    std::memcpy(&piece, s + n - k, k);
    std::memcpy(d + n - k, &piece, k);
  };
  struct Wide {
    uint64_t a, b;
  };
  if (n >= sizeof(Wide))
    pieces(Wide{});
  else if (n >= sizeof(uint64_t))
    pieces(uint64_t{});
  else if (n >= sizeof(uint32_t))
    pieces(uint32_t{});
  else
    for (size_t i = 0; i < n; ++i)
      d[i] = s[i];
}

// Whether the n bytes at a and b are the same (std::memcmp(a, b, n) == 0), for the build's
// per-step comparisons of variable parts: in pieces as CopyShort copies them, without the call
// to the library's comparison, whose start-up is dear beside a part of 20 to 40 bytes.
inline bool EqualShort(const void* a, const void* b, size_t n)
{
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  auto pieces = [&](auto piece) {
    constexpr size_t k = sizeof piece;
    auto other = piece;
    for (size_t i = 0; i + k < n; i += k) {
      std::memcpy(&piece, x + i, k);
      std::memcpy(&other, y + i, k);
      if (piece != other)
        return false;
    }
    std::memcpy(&piece, x + n - k, k);
    std::memcpy(&other, y + n - k, k);
    return piece == other;
  };
  if (n >= sizeof(uint64_t))
    return pieces(uint64_t{});
  if (n >= sizeof(uint32_t))
    return pieces(uint32_t{});
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i])
      return false;
  return true;
}
