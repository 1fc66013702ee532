// Device information of a test-data file: the hardware that ran the channel.
//
// Packed entry (the bytes of the device-information section; little-endian, unaligned):
//   0 DevType | 1 not read | 2 UnitID | 3 ChlID | 4 record version u16 (0..12 accepted) |
//   6 MidNuid u32 | 10 UnitNuid u32 | 14 DevID u16 | 16 MidVerInfo (128) | 144 LowVerInfo (128) |
//   272 unit block, chosen by the record version of MidVerInfo:
//         2      older 74-byte form (below)
//         5..    packed unit body, either form (unit_info.h)
//         other  none
//   then the 19-byte stream form of the channel key, then the barcode list (u32 count, records).
// Older 74-byte unit block -> unit body offsets:
//   0 MidDevID u16 -> 0 | 2 MidNuid u32 -> 2 | 6 unit_nuid u32 -> 6 | 10 unit_type -> 10 |
//   12 unit_sub_type -> 12 | 14 firmware -> 14 | 16 hardware -> 16 | 18 unit_id -> 18 |
//   19 channel mask (u8, widened) -> 20 | 20..73 range table, fixed 54-byte image -> 52..105;
//   body bytes 22..37 become 0, the other extended-form fields keep their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "records/barcode.h"
#include "records/chl_identity.h"
#include "records/unit_info.h"

namespace VYK90 {

#pragma pack(push, 1)
// The version block of one machine: 128 bytes, the same in memory and packed.
struct st_DeviceVerInfo {
  static constexpr uint32_t kSize = 128;

  uint16_t DevVer = 0;     // version number of the machine's software
  uint32_t DevSN = 0;      // serial number of the machine
  uint16_t VerSWJ = 12;    // record version; in the middle-machine block it names the unit block
  uint8_t Rest[120] = {};  // carried unchanged

  std::string ToStr() const;
};
#pragma pack(pop)

static_assert(sizeof(st_DeviceVerInfo) == st_DeviceVerInfo::kSize);
static_assert(std::is_trivially_copyable_v<st_DeviceVerInfo>);
static_assert(offsetof(st_DeviceVerInfo, DevSN) == 2);
static_assert(offsetof(st_DeviceVerInfo, VerSWJ) == 6);
static_assert(offsetof(st_DeviceVerInfo, Rest) == 8);

// One device-information entry.
struct st_DeviceInfo {
  static constexpr uint32_t kMinSize = 6;
  static constexpr uint32_t kFixedSize = 272;
  static constexpr uint32_t kOldUnitBlockSize = 74;

  uint8_t DevType = 0;
  uint8_t Reserved = 0;  // not taken from the packed form
  uint8_t UnitID = 0;
  uint8_t ChlID = 0;
  uint16_t VerSWJ = 12;  // not taken from the packed form
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint16_t DevID = 0;
  st_DeviceVerInfo MidVerInfo;
  st_DeviceVerInfo LowVerInfo;
  ChlMapInfoS UnitInfo;    // unit body with the channel range table
  uint16_t Reserved2 = 0;  // not packed
  ChlTestIdS ChlTestId;
  std::vector<ChlBarcodeS> BarcodeList;

  // Unpacks one entry; returns 272 + unit block + 19 + barcode list, or 0 with the reason in
  // message (replacing its content). Fields copied before a failing step keep their new values.
  uint32_t Unpack(const uint8_t* src, uint32_t length, std::string& message);
  // Three lines: identity, middle-machine version, lower-machine version.
  std::string ToStr() const;
};

}  // namespace VYK90
