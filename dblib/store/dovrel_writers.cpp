#include "dblib/store/dovrel_writers.h"

#include <charconv>

namespace DovrelStore {

namespace {

}  // namespace

std::string FixedSix(double value)
{
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000000");
}

}  // namespace DovrelStore
