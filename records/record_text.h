// Texts shared by the record codecs: language texts by id, the failure texts of the codec family
// (short buffer, newer and older record versions) and the small conversions the dumps use.
// All results are narrow code page 936 texts.
#pragma once

#include <cstdint>
#include <string>

namespace VYK90 {

// The record version that this build writes.
constexpr uint16_t kRecordVersion = 12;

namespace records_detail {

// Leads of the codecs' failure texts: "打包失败: " and "解包失败: ".
extern const char kPackFailedLead[];
extern const char kUnpackFailedLead[];
// Puts `lead` in front of a failure text.
inline void PrefixFailure(std::string& message, const char* lead)
{
  message.insert(0, lead);
}
// The largest count or length a 32-bit field of a packed record holds.
inline constexpr uint64_t kUint32Max = 0xFFFFFFFFu;

// Text of a language text id in the current language (the language manager).
std::string LangText(int id);

// Short-buffer failure: text `firstTextId` (841, or 1082/1083 for the barcode operations), the
// given length, ", ", text 842, the needed length.
std::string ShortBufferText(uint64_t given, uint64_t needed, int firstTextId = 841);
// Version newer than the one this build writes (texts 759, 760, 761).
std::string NewerVersionText(uint32_t found);
// Older version form that the reader does not support (texts 762, 763).
std::string OlderVersionText(uint32_t found);

// Conversions used by the dumps.
std::string SwjVerName(uint32_t code);
std::string DevTypeName(uint32_t code);
bool IsValidDataKind(uint32_t code);
std::string TimeMsText(uint64_t microseconds);
std::string FixedField(const char* field, size_t width);
std::string Dec(uint64_t v);

}  // namespace records_detail
}  // namespace VYK90
