// The barcodes scanned for one channel, and their packed forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VYK90 {

// One scanned barcode. Packed form (42 bytes): 0 number u16 | 2 barcode char[32] | 34 scan time
// u64.
struct ChlBarcodeItem {
  static constexpr size_t kPackedSize = 42;
  static constexpr size_t kBarcodeSize = 32;

  uint16_t Number = 0;              // 0..250 or 1001..9999
  char Barcode[kBarcodeSize] = {};  // code page 936, not terminated when it fills the field
  uint64_t ScanTime = 0;            // microseconds since 1970 UTC; never 0 in a valid record

  bool operator==(const ChlBarcodeItem&) const = default;
};

// The barcode record of one channel.
//
// Current packed form: 82-byte head then 42 bytes per entry:
//   0 DevType | 1 Flag (0) | 2 version u16 (12) | 4 MidDevID u16 | 6 MidNuid u32 |
//   10 UnitNuid u32 | 14 UnitID | 15 PhyChlID | 16 Block[64] | 80 entry count u16 | 82 entries
// Older short forms (read only): a non-zero byte 1 (then the byte is the NUID), or version word 0
// or 1, introduce a body of UnitID, PhyChlID, Block[64], count u16, entries, starting at byte 2
// (byte 1 non-zero, or version 0) or 4 (version 1).
struct ChlBarcodeS {
  static constexpr size_t kHeadSize = 82;
  static constexpr size_t kBlockSize = 64;
  static constexpr uint32_t kMaxListCount = 10000;

  uint8_t DevType = 0;
  uint8_t Flag = 0;  // packed at byte 1
  uint16_t VerSWJ = 12;
  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t ExtByte[2] = {};   // copied, never packed
  uint32_t ExtWord[2] = {};  // copied, never packed
  uint8_t Block[kBlockSize] = {};
  std::vector<ChlBarcodeItem> Items;

  // Size of the current packed form of this record.
  uint64_t PackedSize() const
  {
    return kHeadSize + uint64_t{ChlBarcodeItem::kPackedSize} * Items.size();
  }

  // Writes the current packed form. Returns its size, or 0 with a message when the capacity is
  // too small (or the entries do not fit the 16-bit count).
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // Reads the current form or one of the short forms. Returns the bytes consumed, or 0 with a
  // message; a failed unpack may leave the record partly filled. VerSWJ never changes.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
  // True when the fields are valid; otherwise false with the reason in message.
  bool Check(std::string& message) const;
  std::string ToStr() const;

  // A list: u32 count (at most 10000) followed by the records.
  static uint32_t UnpackList(std::vector<ChlBarcodeS>& list, const uint8_t* src, uint64_t available,
                             std::string& message);
  static bool CheckList(const std::vector<ChlBarcodeS>& list, std::string& message);
  static std::string ToStr(const std::vector<ChlBarcodeS>& list);

  bool operator==(const ChlBarcodeS&) const = default;
};

}  // namespace VYK90
