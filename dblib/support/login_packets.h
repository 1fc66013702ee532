// The authentication method a MySQL-protocol server names while a client logs in: in its greeting
// (the first packet of a session) or in a switch request (its answer to the client's login when
// the account wants another method). A connection reads it from the bytes that arrive, so that a
// refused login names the method the server asked for.
//
// The bytes come from the server, which may be anything: every length and offset is checked
// against what is there, and a method is a name of 1 to kMaxLoginMethod letters, digits and '_'
// or nothing. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VYK90 {

inline constexpr size_t kMaxLoginMethod = 64;

enum class ELoginPacket { kOther, kGreeting, kSwitch };

struct LoginMethod {
  ELoginPacket packet = ELoginPacket::kOther;
  std::string method;  // "" for kOther, and for a greeting that names none
};

// The method named by the packet at the start of `bytes` (3-byte length, sequence number,
// payload): a greeting (sequence 0, protocol 10) or a switch request (later sequence, 0xFE and
// the method's name; 0xFE alone asks for the old method "mysql_old_password"). kOther for any
// other packet, a packet not whole in `bytes`, or a name that is not plain.
LoginMethod LoginMethodOfPacket(std::string_view bytes);

}  // namespace VYK90
