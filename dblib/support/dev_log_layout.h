// Where the database library keeps the fields of a device-log entry inside the 451-byte record
// VYK90::LogRecordS when it stores entries into the device-log tables and reads them back.
//
// The library's byte offsets (little-endian; the first 96 bytes and the last word are zero in
// records the library fills):
//   96 u16 device id          98 u32 middle-machine NUID   102 u32 unit NUID
//  106 u8 log type           107 u8 device type            108 u8 unit id   109 u8 channel
//  110 u8 row  111 u8 column  112 u8 auxiliary index
//  113 u32 step id  117 u8 step type  119 u32 test id  123 u32 data serial number
//  127 u32 work status  131 u32 step-time seconds  135 u32 step-time nanoseconds
//  171 u64 time (microseconds)  183 u32 log code  187 u32 row number
//  191 user name (32)  223 host address (32)  255 host name (64)  319 description (128)
// Texts are code page 936 and carry no terminator when they fill their field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/conversions.h"
#include "records/log_record.h"

namespace VYK90::DevLog {

inline constexpr uint32_t kDevId = 96;
inline constexpr uint32_t kMidNuid = 98;
inline constexpr uint32_t kUnitNuid = 102;
inline constexpr uint32_t kLogType = 106;
inline constexpr uint32_t kDevType = 107;
inline constexpr uint32_t kUnitId = 108;
inline constexpr uint32_t kPhyChl = 109;
inline constexpr uint32_t kRow = 110;
inline constexpr uint32_t kCol = 111;
inline constexpr uint32_t kAux = 112;
inline constexpr uint32_t kStepId = 113;
inline constexpr uint32_t kStepType = 117;
inline constexpr uint32_t kTestId = 119;
inline constexpr uint32_t kDataSn = 123;
inline constexpr uint32_t kWorkStatus = 127;
inline constexpr uint32_t kStepSec = 131;
inline constexpr uint32_t kStepNsec = 135;
inline constexpr uint32_t kTime = 171;
inline constexpr uint32_t kLogCode = 183;
inline constexpr uint32_t kRowNo = 187;
inline constexpr uint32_t kUserName = 191;
inline constexpr uint32_t kHostAddr = 223;
inline constexpr uint32_t kHostName = 255;
inline constexpr uint32_t kDescription = 319;
inline constexpr uint32_t kUserNameSize = 32;
inline constexpr uint32_t kHostAddrSize = 32;
inline constexpr uint32_t kHostNameSize = 64;
inline constexpr uint32_t kDescriptionSize = 128;

template <class T>
T Get(const LogRecordS& r, uint32_t offset)
{
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
  return v;
}

template <class T>
void Set(LogRecordS& r, uint32_t offset, T v)
{
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &v, sizeof v);
}

// The text of a field: its bytes up to the first zero or the field's end.
inline std::string Text(const LogRecordS& r, uint32_t offset, uint32_t size)
{
  return FixedFieldToStr(reinterpret_cast<const char*>(&r) + offset, size);
}

// Writes at most `size` bytes of the text; the rest of the field becomes zero.
inline void SetText(LogRecordS& r, uint32_t offset, uint32_t size, const char* text, size_t length)
{
  uint8_t* field = reinterpret_cast<uint8_t*>(&r) + offset;
  std::memset(field, 0, size);
  if (text)
    std::memcpy(field, text, length < size ? length : size);
}

}  // namespace VYK90::DevLog
