// The configuration items that the library keeps in database rows for the test system's server:
// the item set that holds items by group and key path, its packed form, the split of a list text
// and the slash conversions of the stored key paths, defaults, regular expressions and values.
//
// These items never feed the library's own settings. An item set is a plain value owned by one
// caller at a time (readers build a fresh set per call); nothing here locks or logs: failures
// come back through the caller's error text.
//
// Packed item set (little-endian, no padding): u32 item count, then per item, groups in byte
// order of GroupStr and items in byte order of Path:
//   u8 type, GroupStr, GroupName, Path, Name, Des, DefaultValue, Value, Regex, FileSuffix,
//   i32 Decimal, f64 Max, f64 Min, Options joined with ";", OptionsForUI joined with ";",
//   u8 ShowInUI
// where each text is a length byte followed by its bytes (no terminator). An entry takes 33 bytes
// plus the lengths of its eleven texts; a text longer than 255 bytes cannot be packed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/cnfg_item.h"

// Items by GroupStr, then by Path (byte-wise order at both levels).
using CnfgItemGroups = std::map<std::string, std::map<std::string, CCnfgItem>>;

class CCnfgItemSet {
public:
  // The longest text a packed entry can carry.
  static constexpr size_t kMaxPackedText = 255;

  // Validates the item (CCnfgItem::Validate; a text longer than kMaxPackedText fails too) and
  // stores it in the validated map. A new group or
  // path adds a copy; an existing path takes every field of the new item except its keys and
  // GroupName. On a failed check the set is unchanged, `err` becomes "配置项无效: " + the item's
  // description + ", 错误: " + the check's text, and the result is false.
  bool SetItem(const CCnfgItem& item, std::string& err);

  // Writes the packed validated map into dest (size bytes); returns the bytes written, or 0 with
  // the reason in `err` (the buffer's content is then undefined).
  uint32_t Pack(uint8_t* dest, uint32_t size, std::string& err) const;

  // Number of items over all groups of the validated map.
  uint32_t ItemCount() const;

  const CnfgItemGroups& Validated() const { return m_validated; }
  // The items as defined; SetItem never changes them.
  CnfgItemGroups& Defined() { return m_defined; }
  const CnfgItemGroups& Defined() const { return m_defined; }

private:
  CnfgItemGroups m_validated;
  CnfgItemGroups m_defined;
};

// Packs one entry at dest (size bytes) in the order above; the bytes of the entry, or 0 with the
// reason in `err` when the room or a text's length does not allow it (bytes before the failing
// field stay written).
uint32_t PackCnfgItem(const CCnfgItem& item, uint8_t* dest, uint32_t size, std::string& err);

// A list text split at ";": empty for an item without a Path; otherwise every part before a ";"
// (possibly empty) and a non-empty remainder.
std::vector<std::string> SplitList(const CCnfgItem& item, const std::string& text);

// The stored form of a key path, default, regular expression or value: every backslash turned
// into "/", except the second byte of a two-byte code page 936 character (which may be 0x5C).
std::string ToForwardSlashes(const std::string& text);
// The item form of a stored text: every "/" turned into a backslash (0x2F is never part of a
// two-byte character).
std::string ToBackSlashes(const std::string& text);
