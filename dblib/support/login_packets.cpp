/*
 * Finds the authentication method in one packet by walking its fields in wire order.
 * LoginMethodOfPacket checks the 4-byte header, cuts out the payload and picks the greeting or
 * switch parser by sequence number and first byte. Both parsers read through PayloadReader and
 * pass the name through Named, so a field that runs past the end or an odd name ends as kOther
 * with no method.
 */
#include "dblib/support/login_packets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace VYK90 {

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr uint8_t kProtocol10 = 0x0A;
constexpr uint8_t kSwitchRequest = 0xFE;
constexpr uint32_t kSecureConnection = 0x8000;  // a second part of the challenge follows
constexpr uint32_t kPluginAuth = 0x80000;       // the greeting names its method
constexpr size_t kChallengeOne = 8;
constexpr size_t kChallengeTwoLeast = 13;
constexpr size_t kReservedBytes = 10;
constexpr const char* kOldMethod = "mysql_old_password";

// A bounded reader over a packet's payload that fails and stays failed.
class PayloadReader {
public:
  explicit PayloadReader(std::string_view payload) : m_rest(payload) {}
  bool Ok() const { return m_ok; }
  uint8_t Byte()
  {
    // A failed read returns 0 and consumes nothing, so the parser can read several fields in a row
    // and ask Ok() once afterwards.
    if (!Need(1))
      return 0;
    const auto b = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
  }
  uint32_t Word16()
  {
    const uint32_t low = Byte();
    return low | (uint32_t{Byte()} << 8);
  }
  void Skip(size_t n)
  {
    if (Need(n))
      m_rest.remove_prefix(n);
  }
  // Up to the next zero byte (taken too), or to the end when the text is the payload's last.
  std::string_view TextToZero()
  {
    const size_t zero = m_rest.find('\0');
    const std::string_view text = m_rest.substr(0, zero);
    m_rest.remove_prefix(zero == std::string_view::npos ? m_rest.size() : zero + 1);
    return text;
  }
  bool AtEnd() const { return m_rest.empty(); }

private:
  bool Need(size_t n)
  {
    if (m_ok && m_rest.size() >= n)
      return true;
    m_ok = false;
    return false;
  }
  std::string_view m_rest;
  bool m_ok = true;
};

bool PlainName(std::string_view name)
{
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which
  // bytes from 0x80 up become where char is signed.
  return !name.empty() && name.size() <= kMaxLoginMethod &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
         });
}

LoginMethod Named(ELoginPacket packet, std::string_view name)
{
  if (!PlainName(name))
    return {};
  return {packet, std::string(name)};
}

LoginMethod Greeting(std::string_view payload)
{
  PayloadReader r(payload);
  r.Byte();        // protocol
  r.TextToZero();  // server version
  r.Skip(4);       // session id
  // The first 8 challenge bytes and one filler byte.
  r.Skip(kChallengeOne + 1);
  // Low half of the capability flags; the high half comes later, so kPluginAuth (bit 19) cannot be
  // tested until both are joined.
  uint32_t caps = r.Word16();
  if (!r.Ok())
    return {};
  // A greeting may end after the low flags. That is a valid greeting without a method, not a
  // broken one.
  if (r.AtEnd())
    return {ELoginPacket::kGreeting, ""};
  r.Skip(1 + 2);  // character set, status
  caps |= r.Word16() << 16;
  const size_t challenge = r.Byte();
  r.Skip(kReservedBytes);
  // The second part takes at least 13 bytes even if the announced length is smaller. An announced
  // 21 gives 21 - 8 = 13; 5 also gives 13, because the subtraction is guarded against wrapping
  // below zero.
  if (caps & kSecureConnection)
    r.Skip(std::max(kChallengeTwoLeast, challenge > kChallengeOne ? challenge - kChallengeOne : 0));
  if (!r.Ok())
    return {};
  if (!(caps & kPluginAuth))
    return {ELoginPacket::kGreeting, ""};
  return Named(ELoginPacket::kGreeting, r.TextToZero());
}

LoginMethod Switch(std::string_view payload)
{
  // A lone 0xFE carries no name and stands for the old method.
  if (payload.size() == 1)
    return {ELoginPacket::kSwitch, kOldMethod};
  PayloadReader r(payload.substr(1));
  return Named(ELoginPacket::kSwitch, r.TextToZero());
}

}  // namespace

LoginMethod LoginMethodOfPacket(std::string_view bytes)
{
  if (bytes.size() < kHeaderBytes)
    return {};
  // Little-endian, three bytes. Each goes through uint8_t first, as a negative char would
  // otherwise spread its sign over the higher bits.
  const size_t length = static_cast<uint8_t>(bytes[0]) |
                        (size_t{static_cast<uint8_t>(bytes[1])} << 8) |
                        (size_t{static_cast<uint8_t>(bytes[2])} << 16);
  const auto sequence = static_cast<uint8_t>(bytes[3]);
  // A zero length is refused because the payload's first byte is read below. The subtraction
  // cannot wrap, since the header size was checked above.
  if (length == 0 || bytes.size() - kHeaderBytes < length)
    return {};
  // Bytes after this packet are cut off, so a following packet cannot be read as part of the name.
  const std::string_view payload = bytes.substr(kHeaderBytes, length);
  const auto kind = static_cast<uint8_t>(payload[0]);
  if (sequence == 0 && kind == kProtocol10)
    return Greeting(payload);
  if (sequence != 0 && kind == kSwitchRequest)
    return Switch(payload);
  return {};
}

}  // namespace VYK90
