// The channel-information record (`VYK90::ChlInfoS`) and its packed form: a head and optional
// blocks chosen by the bits of a flags byte. The database library returns lists of such records,
// the program unpacks them; the record grid packs one record for the test-building program.
//
// Packed head (little-endian, unaligned), 32 bytes from record version 8 on, 24 for 2 to 7:
//   0 version u16 (12 written) | 2 MidDevID u16 | 4 DevType | 5 MidNuid u32 | 9 UnitNuid u32 |
//   13 chl_type | 14 UnitID | 15 PhyChlID | 16 ChlIDRow | 17 ChlIDCol | 18 ChlIDAuxChlIndex |
//   19 chl_workstatus u32 | 23 ext_words[6] u32 | 27 ext_words[7] u32 | 31 flags
//   (versions 2 to 7: the flags at 23; versions 0 and 1 are refused)
// Blocks, back to back after the head in this order when their bit is set:
//   0x01 range table   2 + 4 n (n = mask bits 0..12 set)
//   0x02 sub-record    u32 count, items of 60 + L bytes
//   0x04 barcodes      ChlBarcodeS packed form
//   0x08 steps         NewStepInfo packed form
//   0x10 test info     385-byte TestInfo (the 381-byte older form for its versions below 8)
//   0x20 transfer      16 bytes: test_id_dftrans, test_datasn_dftrans, dftrans_words[2]
// List form: u16 record count, then the packed records.
//
// Results are the bytes written or consumed, 0 on failure with the reason in the caller's
// message (the failing operation replaces it, each enclosing one puts its prefix in front).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "records/barcode.h"
#include "records/chl_identity.h"
#include "records/step_info.h"
#include "records/test_info.h"

namespace VYK90 {

#pragma pack(push, 1)
// The measuring ranges of a channel (54 bytes, byte-packed; the unit body and the device
// information carry this image). Bit i of the mask (i = 0..12) says that value i is present:
// 0-3 voltage ranges, 4-7 charge-current ranges, 8-11 discharge-current ranges, 12 temperature.
// Packed form: the mask, then the present values in index order (4 bytes each).
struct ChlRangeInfoS {
  static constexpr uint32_t kValueCount = 13;
  static constexpr uint32_t kSize = 54;

  uint16_t unit_range_mask = 0;
  float unit_range_volt0 = 0;
  float unit_range_volt1 = 0;
  float unit_range_volt2 = 0;
  float unit_range_volt3 = 0;
  float unit_range_ccurr0 = 0;
  float unit_range_ccurr1 = 0;
  float unit_range_ccurr2 = 0;
  float unit_range_ccurr3 = 0;
  float unit_range_dcurr0 = 0;
  float unit_range_dcurr1 = 0;
  float unit_range_dcurr2 = 0;
  float unit_range_dcurr3 = 0;
  float unit_range_temp = 0;

  // Value i (0..12) in the order of the mask bits.
  float Value(uint32_t i) const;
  void SetValue(uint32_t i, float v);
  // Number of mask bits 0 to 12 that are set.
  uint32_t PresentCount() const
  {
    return static_cast<uint32_t>(std::popcount(unit_range_mask & 0x1FFFu));
  }
  uint32_t PackedSize() const { return 2 + 4 * PresentCount(); }
  // Packed size named by the mask at src (2 when fewer than 2 bytes are there).
  static uint64_t PackedSizeAt(const uint8_t* src, uint64_t available);

  // Both return 2 + 4 n, or 0 when the bytes do not suffice; they leave no text.
  uint32_t Pack(uint8_t* dest, uint64_t capacity) const;
  // Values whose bit is clear keep their previous content.
  uint32_t Unpack(const uint8_t* src, uint64_t available);
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ChlRangeInfoS) == ChlRangeInfoS::kSize);
static_assert(std::is_trivially_copyable_v<ChlRangeInfoS>);
static_assert(offsetof(ChlRangeInfoS, unit_range_volt0) == 2);
static_assert(offsetof(ChlRangeInfoS, unit_range_ccurr0) == 18);
static_assert(offsetof(ChlRangeInfoS, unit_range_dcurr0) == 34);
static_assert(offsetof(ChlRangeInfoS, unit_range_temp) == 50);

// One item of the sub-record. The system carries its fields without interpreting them.
// Packed form: 0 word0 | 4 bytes8[8] | 12 word1 | 16 word2 | 20 words[9] | 56 data_len | 60 data
// (data_len bytes, at most 768).
struct ChlSubItem {
  static constexpr uint32_t kHeadSize = 60;
  static constexpr uint32_t kMaxData = 768;

  uint32_t word0 = 0;
  std::array<uint8_t, 8> bytes8{};
  uint32_t word1 = 0;
  uint32_t word2 = 0;
  std::array<uint32_t, 2> hidden{};  // not packed
  std::array<uint32_t, 9> words{};
  uint32_t data_len = 0;
  std::array<uint8_t, kMaxData> data{};

  // 60 + data_len; fails when the capacity is short or data_len is above 768.
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // Reads the head and the data_len data bytes; the data bytes after them become 0.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);

  bool operator==(const ChlSubItem&) const = default;
};
static_assert(sizeof(ChlSubItem) == 836);

// The sub-record (block 0x02): a queue of items and two words that are not packed.
// Packed form: u32 item count, then the items.
struct ChlSubS {
  std::deque<ChlSubItem> items;
  std::array<uint32_t, 2> words{};

  ChlSubS() = default;
  ChlSubS(const ChlSubS&) = default;
  ChlSubS(ChlSubS&&) = default;
  // Assignment from a sub-record that holds items copies the items and the two words; from an
  // empty one, the target keeps its first item (if any), drops the others and keeps its words.
  ChlSubS& operator=(const ChlSubS& other);
  ChlSubS& operator=(ChlSubS&& other);

  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // The count is checked against the bytes left (60 bytes per item at least) before the queue is
  // resized.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);
};

// Channel information.
//
// Copy and move construction take every field. Assignment (copy or move) takes the identity
// fields, the record version, chl_type, the range table, chl_workstatus, the sub-record (by its
// own rule), the barcodes, the steps, the test information, the four words of block 0x20, the
// flags and store_mark; the target keeps its ext_blocks, ext_words and sub_item.
struct ChlInfoS {
  static constexpr uint32_t kHeadSize = 32;
  static constexpr uint32_t kOldHeadSize = 24;  // record versions 2 to 7
  static constexpr uint16_t kFirstLongHeadVersion = 8;
  static constexpr uint32_t kTransferSize = 16;

  static constexpr uint8_t kFlagRange = 0x01;
  static constexpr uint8_t kFlagSub = 0x02;
  static constexpr uint8_t kFlagBarcode = 0x04;
  static constexpr uint8_t kFlagSteps = 0x08;
  static constexpr uint8_t kFlagTestInfo = 0x10;
  static constexpr uint8_t kFlagTransfer = 0x20;

  // Bits of chl_workstatus.
  static constexpr uint32_t kStatusOnline = 0x1;
  static constexpr uint32_t kStatusDisabled = 0x2;
  static constexpr uint32_t kStatusRollback = 0x4;
  static constexpr uint32_t kStatusHistoryAux = 0x80000000u;

  uint8_t DevType = 0;
  uint16_t MidDevID = 0;
  uint32_t MidNuid = 0;
  uint32_t UnitNuid = 0;
  uint16_t VerSWJ = 12;  // not taken from the packed form
  uint8_t chl_type = 0;  // 1 = main channel
  uint8_t UnitID = 0;
  uint8_t PhyChlID = 0;
  uint8_t ChlIDRow = 0;
  uint8_t ChlIDCol = 0;
  uint8_t ChlIDAuxChlIndex = 0;
  ChlRangeInfoS chl_range;
  // Bit 0 online, 1 disabled, 2 needs a rollback, 31 historical auxiliary channel; bits 3 to 30
  // a value that the unit's channel list carries as well.
  uint32_t chl_workstatus = 0;
  ChlSubS chl_sub;
  ChlBarcodeS chl_barcode;
  NewStepInfo step_info;
  TestInfo test_info;
  std::array<std::array<uint32_t, 6>, 3> ext_blocks{};  // not packed
  uint32_t test_id_dftrans = 0;
  uint32_t test_datasn_dftrans = 0;
  std::array<uint32_t, 2> dftrans_words{};  // rest of block 0x20
  // Words 6 and 7 travel in the head from record version 8 on; the others are not packed.
  std::array<uint32_t, 13> ext_words{0, 0, 1};
  ChlSubItem sub_item;  // not packed
  uint8_t flags = 0;
  uint8_t store_mark = 0;  // set and read by the database library when it stores tests

  ChlInfoS() = default;
  ChlInfoS(const ChlInfoS&) = default;
  ChlInfoS(ChlInfoS&&) = default;
  ChlInfoS& operator=(const ChlInfoS& other);
  ChlInfoS& operator=(ChlInfoS&& other);
  ~ChlInfoS() = default;

  // The 32-byte head (version 12) and the blocks that the flags select.
  uint32_t Pack(uint8_t* dest, uint64_t capacity, std::string& message) const;
  // One packed record of any version from 2 on. Blocks whose bit is clear keep their content.
  uint32_t Unpack(const uint8_t* src, uint64_t available, std::string& message);

  // List form without channel prefixes: u16 count, then each record with its own flags.
  static uint32_t PackList(const std::vector<ChlInfoS>& list, uint8_t* dest, uint64_t capacity,
                           std::string& message);
  // Channel list of a packed unit: u16 count, then per channel a 9-byte prefix taken from
  // chl_workstatus (u8 bit 31, u32 bit 0, u32 bits 3 to 30) and the packed record.
  static uint32_t PackUnitList(const std::vector<ChlInfoS>& list, uint8_t* dest, uint64_t capacity,
                               std::string& message);

  // The packed identity of the record's channel: a fresh ChlTestIdS (version 12, all else 0)
  // with device type, device id, NUIDs, unit id, physical channel, row, column and auxiliary
  // index of the head. Fills `out` and returns it.
  ChlTestIdS& GetTestId(ChlTestIdS& out) const;
  // "<channel type name>, PhyChlID: n, ChlIDRow: n, ChlIDCol: n, ChlIDAuxChlIndex: n, <state>".
  // Replaces the content of `out` and returns it (code page 936).
  std::string& ToStr(std::string& out) const;
  // The text of a state word: "在线" or "离线", then ", 通道禁用", ", 通道需要回滚" and
  // ", 历史辅助通道" for bits 1, 2 and 31. Replaces the content of `out` and returns it.
  static std::string& StateToStr(uint32_t state, std::string& out);

private:
  void AssignHead(const ChlInfoS& other);
  // Block 0x10 in the form that its version names (385 bytes, 381 below version 8).
  uint32_t PackTestInfo(uint8_t* dest, uint64_t capacity, std::string& message) const;
};

// The name of a channel type: "主通道" (1), "带温度电压辅助通道" (2), otherwise
// "逻辑错误, 无效通道类型" and "(0x%02X)" of the code's low byte.
std::string ChlTypeName(uint32_t code);

// Reads the list form into `list` (emptied first). Each element is built in place, so it keeps
// every field that its packed record carries. On failure the vector ends empty.
uint32_t UnpackChlInfoList(std::vector<ChlInfoS>& list, const uint8_t* src, uint64_t available,
                           std::string& message);

}  // namespace VYK90
