// Fuzz target over the reading of the login packets a server sends (its greeting, a switch of the
// authentication method): any bytes as they arrive on the socket. Whatever they hold, a method
// found is a plain name of at most kMaxLoginMethod bytes, and only a greeting or a switch request
// names one.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dblib/support/login_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const VYK90::LoginMethod found = VYK90::LoginMethodOfPacket(bytes);
  if (found.method.size() > VYK90::kMaxLoginMethod)
    __builtin_trap();
  if (found.packet == VYK90::ELoginPacket::kOther && !found.method.empty())
    __builtin_trap();
  if (found.packet == VYK90::ELoginPacket::kSwitch && found.method.empty())
    __builtin_trap();
  for (const char c : found.method)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      __builtin_trap();
  return 0;
}
