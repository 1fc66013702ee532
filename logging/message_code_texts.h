// The built-in texts of the message-code catalogue: 1,530 codes, each with a fixed narrow text
// (code page 936), in ascending order of the code as a signed 32-bit int.
#pragma once

#include <cstdint>
#include <span>

struct MessageCodeText {
  int32_t code;
  const char* text;
};

std::span<const MessageCodeText> MessageCodeTexts();
