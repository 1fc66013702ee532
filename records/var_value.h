// The one reader of a value of a version-9022 record's variable part.
//
// A variable id's bits 20..23 are its value-type code; the code gives the size of the value and
// how it is read. Every reader of variable parts (the column table's VarInfo::ReadValue, the data
// record of the file readers) reads through these functions:
//
//   code  size  read as                         code    size         read as
//   0     1     not read (0)                    7       4            32-bit float
//   1     2     signed 16-bit integer           8       8            64-bit double
//   2     2     unsigned 16-bit integer         9..12   8,16,32,64   not read (0)
//   3     4     signed 32-bit integer           13..15  0            not read (0)
//   4     4     unsigned 32-bit integer
//   5     8     not read (0)
//   6     8     64-bit integer: low word unsigned, high word signed (two's complement int64)
//
// Values are little-endian and may lie at any offset. A value that would pass the end of the
// variable part (kVarPartSize bytes), a null variable part and any code above 15 give 0.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "variable parts are little-endian");

namespace VYK90 {

// Size of the variable part of a version-9022 data record.
inline constexpr uint32_t kVarPartSize = 768;

// The value-type codes that are read; every other code is stored but not read.
enum VarValueCode : uint8_t {
  kVarCodeByte = 0,  // 1 byte, not read
  kVarCodeInt16 = 1,
  kVarCodeUInt16 = 2,
  kVarCodeInt32 = 3,
  kVarCodeUInt32 = 4,
  kVarCodeTimePair = 5,  // 8 bytes, not read
  kVarCodeInt64 = 6,
  kVarCodeFloat = 7,
  kVarCodeDouble = 8,
};

// Size in bytes of a value of the given value-type code (0 for 13..15 and anything above).
constexpr uint32_t VarValueSize(uint32_t code)
{
  constexpr uint8_t kSizes[16] = {1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 16, 32, 64, 0, 0, 0};
  return code < 16 ? kSizes[code] : 0;
}

// Loads and bounds of the two readers below.
namespace var_value_detail {

template <typename T>
inline T Load(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The start of the value, or null when it is not there to read.
inline const uint8_t* ValueAt(const uint8_t* varPart, uint32_t offset, uint32_t code)
{
  const uint32_t size = VarValueSize(code);
  if (varPart == nullptr || size == 0 || offset > kVarPartSize || size > kVarPartSize - offset)
    return nullptr;
  return varPart + offset;
}

inline int64_t TruncToInt64(double v)
{
  if (std::isnan(v))
    return 0;
  // 2^63 is exact as a double; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit)
    return std::numeric_limits<int64_t>::max();
  if (v < -kLimit)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);  // conversion cuts toward zero
}

}  // namespace var_value_detail

// The value at `offset` of a variable part, as a double (a 64-bit integer rounds to the
// nearest double). Inline: traversals read millions of values.
inline double ReadVarValue(const uint8_t* varPart, uint32_t offset, uint32_t code)
{
  const uint8_t* p = var_value_detail::ValueAt(varPart, offset, code);
  if (p == nullptr)
    return 0.0;
  switch (code) {
    case kVarCodeInt16: return var_value_detail::Load<int16_t>(p);
    case kVarCodeUInt16: return var_value_detail::Load<uint16_t>(p);
    case kVarCodeInt32: return var_value_detail::Load<int32_t>(p);
    case kVarCodeUInt32: return var_value_detail::Load<uint32_t>(p);
    case kVarCodeInt64: return static_cast<double>(var_value_detail::Load<int64_t>(p));
    case kVarCodeFloat: return var_value_detail::Load<float>(p);
    case kVarCodeDouble: return var_value_detail::Load<double>(p);
    default: return 0.0;
  }
}

// The same value as a 64-bit integer: integers exactly; floats and doubles cut toward zero, NaN
// as 0, and values beyond the range of int64 saturate at its bounds.
inline int64_t ReadVarValueInt64(const uint8_t* varPart, uint32_t offset, uint32_t code)
{
  const uint8_t* p = var_value_detail::ValueAt(varPart, offset, code);
  if (p == nullptr)
    return 0;
  switch (code) {
    case kVarCodeInt16: return var_value_detail::Load<int16_t>(p);
    case kVarCodeUInt16: return var_value_detail::Load<uint16_t>(p);
    case kVarCodeInt32: return var_value_detail::Load<int32_t>(p);
    case kVarCodeUInt32: return var_value_detail::Load<uint32_t>(p);
    case kVarCodeInt64: return var_value_detail::Load<int64_t>(p);
    case kVarCodeFloat: return var_value_detail::TruncToInt64(var_value_detail::Load<float>(p));
    case kVarCodeDouble: return var_value_detail::TruncToInt64(var_value_detail::Load<double>(p));
    default: return 0;
  }
}

}  // namespace VYK90
