// Fuzz target over the cut of the server's error texts before they reach the log: any bytes as a
// server text. A cut text is cut already (cutting it again changes nothing), and the error number
// stands in front of it.
#include "dblib/support/server_error_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string cut = VYK90::CutQuotedValues(text);
  if (VYK90::CutQuotedValues(cut) != cut)
    __builtin_trap();
  const std::string logged = VYK90::ServerErrorText(1062, text);
  if (logged != "[1062] " + cut)
    __builtin_trap();
  return 0;
}
