// The device tree of the test system: middle machines (`VYK90::MidInfoS`) with their units
// (`VYK90::UnitInfoS`), each unit with its channels (`VYK90::ChlInfoS`), and the unit body
// (`VYK90::ChlMapInfoS`), the unit's own fields, which also travels alone (device-information
// sections of test-data files, the block handed to the test-building program).
//
// Packed unit body, extended form (every packer writes it; 46 bytes and the range table):
//   0 unit_nuid u32 | 4 unit_type u16 | 6 unit_sub_type u16 | 8 unit_firm_ware_ver u16 |
//   10 unit_hard_ware_ver u16 | 12 unit_id | 13 127 | 14 unit_chl_mask u16 | 16 ext_block[16] |
//   32 ext_word1 u32 | 36 ext_half1 u16 | 38 ext_byte1 | 39 ext_word2 u32 | 43 ext_half2 u16 |
//   45 ext_byte2 | 46 range table (2 + 4 n)
// Short form (read only): bytes 0..12 as above, byte 13 (not 127) the channel mask, the range
// table at 14.
//
// Packed unit:      u32 bit 0 of unit_workstatus | u32 unit_workstatus >> 1 | unit body |
//                   u16 channel count | per channel: 9-byte prefix, packed ChlInfoS
// Channel prefix:   u8 bit 31 | u32 bit 0 | u32 bits 3..30 of the channel's chl_workstatus
// Packed middle machine (126-byte head): u32 bit 0 of mid_workstatus | u32 mid_workstatus >> 1 |
//   8 mid_nuid u32 | 12 mid_dev_type u16 | 14 mid_sub_type u16 | 16 mid_firm_ware_ver u16 |
//   18 mid_hard_ware_ver u16 | 20..27 reserved (written 0, not read) | 28 mid_sn[16] |
//   44 mid_dev_id u16 | 46 mid_dev_name[16] | 62 mid_dev_ip[64] | 126 u32 unit count | units
//
// Results are the bytes written or consumed, 0 on failure with the reason in the caller's
// message; each level that a failure passes puts "解包失败: " / "打包失败: " in front.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "records/chl_info.h"

namespace VYK90 {

#pragma pack(push, 1)
// The unit body: 108 bytes, byte-packed (the in-memory device information holds this image).
struct ChlMapInfoS {
  static constexpr uint32_t kSize = 108;
  static constexpr uint32_t kExtendedHeadSize = 46;
  static constexpr uint32_t kShortHeadSize = 14;
  static constexpr uint8_t kExtendedMark = 127;

  uint16_t MidDevID = 0;  // not packed with the body
  uint32_t MidNuid = 0;   // not packed with the body
  uint32_t unit_nuid = 0;
  uint16_t unit_type = 0;  // its low byte is the channels' device type
  uint16_t unit_sub_type = 0;
  uint16_t unit_firm_ware_ver = 0;
  uint16_t unit_hard_ware_ver = 0;
  uint8_t unit_id = 0;
  uint8_t form_byte = 0;  // byte 13 as last read (127 after the extended form)
  uint16_t unit_chl_mask = 0;
  uint8_t ext_block[16] = {};  // carried by the extended form, not interpreted
  uint32_t ext_word1 = 0;
  uint16_t ext_half1 = 0;
  uint8_t ext_byte1 = 0;
  uint32_t ext_word2 = 0;
  uint16_t ext_half2 = 0;
  uint8_t ext_byte2 = 0;
  ChlRangeInfoS range;
  uint8_t tail[2] = {};  // not packed

  uint32_t PackedSize() const { return kExtendedHeadSize + range.PackedSize(); }
  // The extended form; 46 + the range table's size, or 0 with the short-buffer text.
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // Either form. Fields that the short form does not carry keep their values.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
};
#pragma pack(pop)

static_assert(sizeof(ChlMapInfoS) == ChlMapInfoS::kSize);
static_assert(std::is_trivially_copyable_v<ChlMapInfoS>);
static_assert(offsetof(ChlMapInfoS, MidNuid) == 2);
static_assert(offsetof(ChlMapInfoS, unit_nuid) == 6);
static_assert(offsetof(ChlMapInfoS, unit_type) == 10);
static_assert(offsetof(ChlMapInfoS, unit_sub_type) == 12);
static_assert(offsetof(ChlMapInfoS, unit_firm_ware_ver) == 14);
static_assert(offsetof(ChlMapInfoS, unit_hard_ware_ver) == 16);
static_assert(offsetof(ChlMapInfoS, unit_id) == 18);
static_assert(offsetof(ChlMapInfoS, form_byte) == 19);
static_assert(offsetof(ChlMapInfoS, unit_chl_mask) == 20);
static_assert(offsetof(ChlMapInfoS, ext_block) == 22);
static_assert(offsetof(ChlMapInfoS, ext_word1) == 38);
static_assert(offsetof(ChlMapInfoS, ext_half1) == 42);
static_assert(offsetof(ChlMapInfoS, ext_byte1) == 44);
static_assert(offsetof(ChlMapInfoS, ext_word2) == 45);
static_assert(offsetof(ChlMapInfoS, ext_half2) == 49);
static_assert(offsetof(ChlMapInfoS, ext_byte2) == 51);
static_assert(offsetof(ChlMapInfoS, range) == 52);
static_assert(offsetof(ChlMapInfoS, tail) == 106);

// A unit and its channels. Copies are deep; assigning the channel vector assigns its existing
// elements by the channel record's assignment and copy-constructs the rest.
struct UnitInfoS {
  static constexpr uint32_t kStatusSize = 8;
  static constexpr uint32_t kChlPrefixSize = 9;

  uint32_t unit_workstatus = 0;  // bit 0 and a 31-bit value in bits 1 to 31
  std::vector<ChlInfoS> channels;
  ChlMapInfoS body;
  uint16_t tail_half = 0;  // not packed
  uint8_t tail_byte = 0;   // not packed

  // Status words, body, channel list.
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
  // The unit body alone (extended form when packing, either form when unpacking).
  uint32_t PackBody(uint8_t* dest, uint64_t capacity, std::string& message) const
  {
    return body.Pack(dest, capacity, message);
  }
  uint32_t UnpackBody(const uint8_t* src, uint64_t available, std::string& message)
  {
    return body.Unpack(src, available, message);
  }
  // The channel list: u16 count, then prefix and record per channel. The vector is replaced;
  // each channel takes MidDevID, MidNuid, unit_nuid, the low byte of unit_type, unit_id and the
  // range table from the body before its own record is read over them. The count is checked
  // against the bytes left (33 bytes per channel at least) before the vector is sized.
  uint32_t UnpackChannels(const uint8_t* src, uint64_t available, std::string& message);
  // The first channel in list order with this physical channel id, or null (unit_find.cpp).
  ChlInfoS* FindChlByPhyId(uint8_t phyChlId);
};

// A middle machine and its units.
struct MidInfoS {
  static constexpr uint32_t kHeadSize = 126;

  uint16_t head_half = 0;       // not packed
  uint32_t mid_workstatus = 0;  // bit 0 and a 31-bit value in bits 1 to 31
  uint32_t mid_nuid = 0;
  uint16_t mid_dev_type = 0;
  uint16_t mid_sub_type = 0;
  uint16_t mid_firm_ware_ver = 0;
  uint16_t mid_hard_ware_ver = 0;
  char mid_sn[16] = {};  // texts: code page 936, not terminated when they fill the field
  uint16_t mid_dev_id = 0;
  char mid_dev_name[16] = {};
  char mid_dev_ip[64] = {};
  std::array<uint8_t, 16> ext_block{};  // not packed
  uint32_t mid_max_test_id = 0;         // not packed
  std::vector<UnitInfoS> units;
  uint32_t tail_word = 0;  // not packed

  // The 126-byte head and the unit list.
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // The unit list alone: u32 count, then the packed units.
  uint32_t PackUnits(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // Fields that are not packed keep their values; the units are replaced.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
  // The first unit in list order with this NUID, or null; the channel of a unit NUID and
  // physical channel id, or null (unit_find.cpp). Plain searches without a lock of their own.
  UnitInfoS* FindUnitByNuid(uint32_t unitNuid);
  ChlInfoS* FindChl(uint32_t unitNuid, uint8_t phyChlId);
};

// Replaces mid.units with the units of a packed unit list; each unit's body takes mid_dev_id and
// mid_nuid of the middle machine. On failure the units read before the failing one stay.
uint32_t UnpackUnitInfoList(MidInfoS& mid, const uint8_t* src, uint64_t available,
                            std::string& message);

}  // namespace VYK90
