// The records that name a channel: the channel identity and the 20-byte channel key.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace VYK90 {

// One channel of the test system and, in its last four fields, the test that the channel runs.
// Packed form (19 bytes, little-endian):
//   0 DevType | 1 MidNuid u32 | 5 MidDevID u16 | 7..9 untouched | 10 UnitNuid u32 | 14 UnitID |
//   15 PhyChlID | 16 ChlIDRow | 17 ChlIDCol | 18 ChlIDAuxChlIndex
// The test fields are not part of the packed form.
struct ChlIdentity {
  static constexpr size_t kPackedSize = 19;

  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint8_t DevType = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t ChlIDRow = 0;
  uint8_t ChlIDCol = 0;
  uint8_t ChlIDAuxChlIndex = 0;
  uint32_t test_id = 0;
  uint64_t bgn_time = 0;
  uint64_t req_time = 0;  // when the identity was filled (microseconds)
  uint32_t test_datasn = 0;

  void Clear() { *this = ChlIdentity(); }
  // Writes the 19-byte packed form to dest (at least kPackedSize bytes); bytes 7 to 9 of dest keep
  // what they held. Returns dest.
  uint8_t* ToPacked(uint8_t* dest) const;
  // Fills the nine channel fields from the 19-byte packed form at src (at least kPackedSize
  // bytes) and sets the four test fields to 0.
  void FromPacked(const uint8_t* src);

  bool operator==(const ChlIdentity&) const = default;
};

#pragma pack(push, 1)
// Channel key: byte-packed, handed over as its memory image (20 bytes, little-endian host).
struct ChlTestIdS {
  static constexpr size_t kStreamSize = 19;

  uint8_t DevType = 0;
  uint32_t MidNuid = 0;
  uint16_t MidDevID = 0;
  uint8_t StreamByte = 0;  // copied from byte 3 of the stream form, not interpreted
  uint16_t VerSWJ = 12;    // record version
  uint32_t UnitNuid = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t ChlIDRow = 0;
  uint8_t ChlIDCol = 0;
  uint8_t ChlIDAuxChlIndex = 0;
  uint8_t Reserved = 0;

  // Reads the 19-byte stream form of a device-information section:
  //   0 MidDevID u16 | 2 DevType | 3 StreamByte | 4..5 skipped | 6 MidNuid u32 |
  //   10 UnitNuid u32 | 14 UnitID | 15 PhyChlID | 16 ChlIDRow | 17 ChlIDCol | 18 ChlIDAuxChlIndex
  // Returns 19, or 0 with the short-buffer text in message when fewer than 19 bytes are
  // available (the record is then unchanged). VerSWJ and Reserved keep their values.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
  std::string ToStr() const;
};
#pragma pack(pop)

// Records handed over as their memory image assume a little-endian host.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ChlTestIdS) == 20);
static_assert(std::is_trivially_copyable_v<ChlTestIdS>);
static_assert(offsetof(ChlTestIdS, DevType) == 0);
static_assert(offsetof(ChlTestIdS, MidNuid) == 1);
static_assert(offsetof(ChlTestIdS, MidDevID) == 5);
static_assert(offsetof(ChlTestIdS, StreamByte) == 7);
static_assert(offsetof(ChlTestIdS, VerSWJ) == 8);
static_assert(offsetof(ChlTestIdS, UnitNuid) == 10);
static_assert(offsetof(ChlTestIdS, UnitID) == 14);
static_assert(offsetof(ChlTestIdS, PhyChlID) == 15);
static_assert(offsetof(ChlTestIdS, ChlIDRow) == 16);
static_assert(offsetof(ChlTestIdS, ChlIDCol) == 17);
static_assert(offsetof(ChlTestIdS, ChlIDAuxChlIndex) == 18);
static_assert(offsetof(ChlTestIdS, Reserved) == 19);

}  // namespace VYK90
