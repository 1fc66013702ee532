// The method a server names in the packets of a login, from bytes as they arrive: whole packets
// only, every length checked, plain names only.
#include "dblib/support/login_packets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VYK90::ELoginPacket;

// Puts the 4-byte header before a payload: its length in three bytes, lowest first, then the
// sequence number. A 300-byte payload starts with 0x2C, 0x01, 0x00.
std::string Packet(uint8_t sequence, const std::string& payload)
{
  std::string out(4, '\0');
  out[0] = static_cast<char>(payload.size() & 0xFF);
  out[1] = static_cast<char>((payload.size() >> 8) & 0xFF);
  out[2] = static_cast<char>((payload.size() >> 16) & 0xFF);
  out[3] = static_cast<char>(sequence);
  return out + payload;
}

// A greeting as a MariaDB 10.11 server sends it: `caps` low and high words, a 21-byte challenge.
std::string Greeting(uint32_t caps, const std::string& method)
{
  std::string g = "\x0a" + std::string("5.5.5-10.11.19-MariaDB") + '\0';
  // Strings with zero bytes inside are built with an explicit length, because a plain literal
  // would end at the first zero. This line adds the session id, the first 8 challenge bytes and
  // the filler.
  g += std::string("\x2a\x00\x00\x00", 4) + "01234567" + '\0';
  g += static_cast<char>(caps & 0xFF);
  g += static_cast<char>((caps >> 8) & 0xFF);
  // One byte of character set and two of status separate the two halves of the flags.
  g += std::string("\x2d\x02\x00", 3);
  g += static_cast<char>((caps >> 16) & 0xFF);
  g += static_cast<char>((caps >> 24) & 0xFF);
  // Announced challenge length: 8 bytes in the first part, 12 in the second and a closing zero
  // make 21.
  g += static_cast<char>(21);
  g += std::string(10, '\0');
  g += std::string("89abcdefghij") + '\0';
  // The method is appended as given, so the caller decides whether a zero byte ends it. Both forms
  // are tested.
  return g + method;
}

// 0x8000 makes the parser skip the second challenge part and 0x80000 makes it read a name. The
// case without a method uses 0x8200, which leaves the latter out.
constexpr uint32_t kCaps = 0x0008'8200u;  // 4.1 protocol, secure connection, methods named

TEST(LoginPackets, TheGreetingAndTheSwitchRequestNameTheirMethod)
{
  const std::string greeting = Greeting(kCaps, std::string("mysql_native_password") + '\0');
  // The failing cases differ in where they break. The greeting cut to 40 bytes has a header
  // announcing more than is there, while the one cut inside the challenge has a correct header but
  // holds 3 of the 13 bytes to skip. The 65-character name is one over the limit. Literals such as
  // "\xfe" and "dialog" are split because a hexadecimal escape would take the 'd' as another
  // digit.
  struct Case {
    const char* what;
    std::string bytes;
    ELoginPacket packet;
    const char* method;
  } cases[] = {
      {"greeting", Packet(0, greeting), ELoginPacket::kGreeting, "mysql_native_password"},
      {"greeting and more bytes after it", Packet(0, greeting) + "\x01\x02",
       ELoginPacket::kGreeting, "mysql_native_password"},
      {"name to the packet's end", Packet(0, Greeting(kCaps, "client_ed25519")),
       ELoginPacket::kGreeting, "client_ed25519"},
      {"greeting that names no method", Packet(0, Greeting(0x8200u, "")), ELoginPacket::kGreeting,
       ""},
      {"greeting not whole yet", Packet(0, greeting).substr(0, 40), ELoginPacket::kOther, ""},
      {"greeting too short for its fields",
       Packet(0,
              "\x0a"
              "v" +
                  std::string(1, '\0') + "12"),
       ELoginPacket::kOther, ""},
      {"greeting whose challenge runs past its end",
       Packet(0, greeting.substr(0, greeting.find("89abc") + 3)), ELoginPacket::kOther, ""},
      {"switch request",
       Packet(2, std::string("\xfe"
                             "dialog") +
                     '\0' + "\x04Password: "),
       ELoginPacket::kSwitch, "dialog"},
      {"switch to the old method", Packet(2, "\xfe"), ELoginPacket::kSwitch, "mysql_old_password"},
      {"switch naming no plain name",
       Packet(2, std::string("\xfe"
                             "a b") +
                     '\0'),
       ELoginPacket::kOther, ""},
      {"switch naming an overlong name", Packet(2, "\xfe" + std::string(65, 'x') + '\0'),
       ELoginPacket::kOther, ""},
      {"0xFE as the first packet",
       Packet(0, std::string("\xfe"
                             "dialog") +
                     '\0'),
       ELoginPacket::kOther, ""},
      {"an OK packet", Packet(2, std::string("\x00\x00\x00\x02\x00\x00\x00", 7)),
       ELoginPacket::kOther, ""},
      {"an error packet", Packet(2, "\xff\x15\x04#28000Access denied"), ELoginPacket::kOther, ""},
      {"a length past the bytes", std::string("\xff\xff\xff\x00\x0a", 5), ELoginPacket::kOther, ""},
      {"an empty packet", std::string(4, '\0'), ELoginPacket::kOther, ""},
      {"less than a header", std::string("\x01\x00", 2), ELoginPacket::kOther, ""},
  };
  // Both members are compared in every case, so a refused packet must also leave the method empty.
  // The case's description is printed on failure.
  for (const Case& c : cases) {
    const VYK90::LoginMethod found = VYK90::LoginMethodOfPacket(c.bytes);
    EXPECT_EQ(found.packet, c.packet) << c.what;
    EXPECT_EQ(found.method, c.method) << c.what;
  }
}

}  // namespace
