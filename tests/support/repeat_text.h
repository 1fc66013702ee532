// A text made of one piece repeated, for the hostile inputs of tests and benchmarks (deep,
// wide and large files). Header only.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

inline std::string Repeat(const std::string& piece, size_t times)
{
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

}  // namespace testsupport
