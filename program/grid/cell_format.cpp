/*
 * Turns raw record bytes into the text of grid cells. A numeric type code from 0 to 12 drives the
 * work: it gives the byte size, the way the bytes are loaded and which display modes apply.
 * FormatValue checks the field against the buffer, loads it by code and hands it to the small text
 * helpers, while ReadValueAsDouble does the same load for callers that want a number. A second
 * group maps a column id and its layer to such a code and to default decimals. Nothing here keeps
 * state, and input that cannot be read gives an empty text or 0.
 */
#include "program/grid/cell_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/conversions.h"
#include "platform/base/codepage.h"
#include "program/data/data_record.h"
#include "program/data/value_formatters.h"
#include "program/grid/grid_units.h"

namespace {

// Highest code with an entry in the size table; a larger code has size 0, which the readers take
// as unreadable.
constexpr uint32_t kMaxTypeCode = 12;
constexpr int32_t kDefaultDecimals = 6;
constexpr int32_t kMaxRuleDecimals = 8;
constexpr uint32_t kTestTimeColumn = 0x01500010;
constexpr uint32_t kProcessTimeColumn = 0x01500012;
// Columns that lose their sign in FormatValue when absCapacity is set; the energy list below does
// the same for absEnergy.
constexpr uint32_t kAbsCapacityColumns[] = {0x0170002C, 0x0170002E, 0x0170002F, 0x01700031};
constexpr uint32_t kAbsEnergyColumns[] = {0x01700032, 0x01700034};

// Copies the bytes instead of casting the pointer, because a field may start at any offset and
// need not be aligned for T. The caller must have checked that sizeof(T) bytes are there.
template <typename T>
T Load(const uint8_t* p)
{
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <size_t N>
bool Contains(const uint32_t (&ids)[N], uint32_t id)
{
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A zero is shown as "0": a zero worked out with a negative factor (0 over a negative capacity)
// carries a sign that no figure has. A negative value that rounds to zero keeps its "-".
std::wstring FixedText(double value, int32_t precision)
{
  // Fixed notation of the largest double takes 309 digits before the point, plus sign, point and
  // decimals, so the buffer must grow with the precision allowed.
  char buf[32 + kMaxDecimals + 320];
  // Adding 0.0 turns -0.0 into 0.0 and leaves other values alone, so -0.0000001 at six decimals
  // still gives "-0.000000".
  const auto r =
      std::to_chars(buf, buf + sizeof buf, value + 0.0, std::chars_format::fixed, precision);
  if (r.ec != std::errc())
    return L"";
  return std::wstring(buf, r.ptr);
}

template <typename T>
std::wstring IntText(T value)
{
  // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot fail and
  // its error code is not checked.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::wstring(buf, r.ptr);
}

// " 0x" and the value in upper-case hexadecimal, zero-padded to 2 x width digits.
std::wstring HexText(uint64_t value, uint8_t width)
{
  // A width of 255 asks for 510 digits; with " 0x" and the terminator that is 514 bytes. The width
  // only pads, so a longer value is not cut.
  char buf[600];
  std::snprintf(buf, sizeof buf, " 0x%0*llX", 2 * static_cast<int>(width),
                static_cast<unsigned long long>(value));
  return WideOf(buf);
}

std::wstring BitText(const uint8_t* bytes, uint32_t length)
{
  return L" " + WideOf(BytesToBinStr(bytes, length));
}

std::wstring FloatText(double v, const ValueFormat& fmt)
{
  // Conversion comes before rounding, so the decimals count in the unit shown.
  if (fmt.displayUnit != fmt.storedUnit)
    v = ConvertUnit(v, fmt.displayUnit, fmt.storedUnit, fmt.unitKind);
  // Negative decimals mean "not set" and give six; too many are cut to kMaxDecimals, which
  // FixedText's buffer is sized for.
  const int32_t d = fmt.decimals >= 0 ? std::min(fmt.decimals, kMaxDecimals) : kDefaultDecimals;
  return FixedText(v, d);
}

// Picks the time style by column: the two duration columns follow the user's time type, the
// real-time column becomes a date text, and other columns show the plain integer.
std::wstring TimeText(uint64_t us, uint32_t columnId, const CellOptions& o)
{
  std::wstring out;
  if (columnId == kTestTimeColumn || columnId == kProcessTimeColumn)
    FormatTimeByType(out, o.timeType, us, o.recordKind);
  else if (columnId == CDataRecord::kRealTimeColumn)
    out = WideOf(TimeMsToStr(us));
  else
    out = IntText(us);
  return out;
}

// Codes 9 to 12: a text field of `size` bytes.
std::wstring FieldText(const uint8_t* p, uint32_t size, const ValueFormat& v)
{
  switch (v.mode) {
    case kDisplayDecimal: {
      const char* text = reinterpret_cast<const char*>(p);
      // strnlen stops at the first NUL or at the field's end, so a field filled to its last byte
      // without a terminator is not read past.
      return platform::GbkToWide(std::string(text, strnlen(text, size)));
    }
    // The width counts bytes here and is capped at the field size.
    case kDisplayHex: return L" 0x " + WideOf(BytesToHexStr(p, std::min<uint32_t>(v.width, size)));
    case kDisplayBits: return BitText(p, size);
    default: return L"";
  }
}

}  // namespace

uint32_t GetDataTypeSize(uint32_t code)
{
  constexpr uint8_t kSizes[kMaxTypeCode + 1] = {1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 16, 32, 64};
  return code <= kMaxTypeCode ? kSizes[code] : 0;
}

// Codes without a name here, such as 0, 5 and 9 to 12, give "None" even though they have a size.
std::wstring GetDataTypeName(uint32_t code)
{
  switch (code) {
    case 1:
    case 3: return L"int";
    case 2:
    case 4: return L"DWORD";
    case 6: return L"UINT64";
    case 7: return L"float";
    case 8: return L"double";
    default: return L"None";
  }
}

double ReadValueAsDouble(std::span<const uint8_t> buffer, uint32_t code, uint32_t offset)
{
  const uint32_t size = GetDataTypeSize(code);
  // The offset is compared first so that the unsigned subtraction cannot wrap; offset + size could
  // overflow instead.
  if (size == 0 || offset > buffer.size() || size > buffer.size() - offset)
    return 0.0;
  const uint8_t* p = buffer.data() + offset;
  switch (code) {
    case 1: return Load<int16_t>(p);
    case 2: return Load<uint16_t>(p);
    case 3: return Load<int32_t>(p);
    case 4: return Load<uint32_t>(p);
    case 6: return static_cast<double>(Load<uint64_t>(p));
    case 7: return Load<float>(p);
    case 8: return Load<double>(p);
    // Codes 0, 5 and 9 to 12 pass the size check but have no numeric reading here, so they also
    // give 0.
    default: return 0.0;
  }
}

namespace {

// These are the same type codes the loaders switch on: 4 and 6 are unsigned integers, 7 a float, 8
// a double. Code 8 also serves as the answer for an unknown column.
constexpr uint32_t kCounterType = 4;
constexpr uint32_t kTimeType = 6;
constexpr uint32_t kValueType = 7;
constexpr uint32_t kOtherType = 8;

bool InRange(uint32_t id, uint32_t first, uint32_t last)
{
  return id >= first && id <= last;
}

// The main variable's code, or the answer for an auxiliary id of the table; kOtherType for none.
uint32_t VariableType(uint32_t id, int layer, const VYK90::VarInfoTable* table)
{
  if (!table)
    return kOtherType;
  // The main columns are searched first, so their code wins over an auxiliary match on the same
  // id.
  for (const VYK90::VarInfoEntry& e : table->columns) {
    if (e.varId == id)
      return e.info.code;
  }
  uint32_t present = 0;
  for (const VYK90::AuxVarGroup& g : table->groups) {
    for (const VYK90::VarInfo& v : g.slots) {
      if (!v.IsSet())
        continue;
      ++present;
      if (layer == 2 && v.varId == id)
        return kValueType;
    }
  }
  // Layer 1 has two consecutive ids per set auxiliary slot: three set slots cover
  // kFirstRangeColumnId to kFirstRangeColumnId + 5. The full count is needed, hence the test after
  // the loop.
  if (layer == 1 && present > 0 &&
      InRange(id, kFirstRangeColumnId, kFirstRangeColumnId + 2 * present - 1))
    return kValueType;
  return kOtherType;
}

}  // namespace

// Fixed ids are tested before the table, so a table entry cannot change their type. Layer 0 does
// not consult the table at all, and a layer other than 0 to 2 gives kOtherType.
uint32_t GetColumnDataType(uint32_t id, int layer, const VYK90::VarInfoTable* table)
{
  switch (layer) {
    case 0:
      if (id == 0x0D400000 || id == 0x0D400002 || id == 0x0D400003)
        return kCounterType;
      if (id == 0x0D400001 || id == 0x0D400025)
        return kTimeType;
      if (InRange(id, 0x0D400004, 0x0D400009) || InRange(id, 0x0D400017, 0x0D400020) ||
          InRange(id, 0x0D400022, 0x0D400024))
        return kValueType;
      return kOtherType;
    case 1:
      if (id == 0x0E000002 || id == 0x0E400000 || id == 0x0E400001 || id == 0x0E40001D ||
          id == 0x0E40001F)
        return kCounterType;
      if (id == 0x0E400007)
        return kTimeType;
      if (InRange(id, 0x0E400003, 0x0E400006) || InRange(id, 0x0E400008, 0x0E400013) ||
          InRange(id, 0x0E400015, 0x0E40001C) || id == 0x0E40001E)
        return kValueType;
      return VariableType(id, layer, table);
    case 2:
      if (id == 0x01400006 || id == 0x01400007 || id == 0x0140000A)
        return kCounterType;
      if (id == 0x01500012)
        return kTimeType;
      if (id == 0x01700023 || id == 0x01700024 || id == 0x0F400010 || id == 0x0F400011)
        return kValueType;
      return VariableType(id, layer, table);
    default: return kOtherType;
  }
}

int32_t DefaultDecimalsOf(uint32_t id, int layer, const VYK90::VarInfoTable* table)
{
  if ((layer == 0 && id == 0x0D400006) || (layer == 1 && id == 0x0E40001E))
    return kShareDecimals;
  const uint32_t type = GetColumnDataType(id, layer, table);
  // Types other than 7 and 8 get -1; FloatText would read that as six decimals.
  return type == kValueType || type == kOtherType ? kDefaultDecimals : -1;
}

void FormatValue(std::wstring& out, std::span<const uint8_t> buffer, const ValueFormat& v,
                 const CellOptions& o)
{
  // Cleared before the checks, so each early return leaves an empty cell rather than the previous
  // text.
  out.clear();
  const uint32_t size = GetDataTypeSize(v.code);
  if (size == 0 || v.offset > buffer.size() || size > buffer.size() - v.offset)
    return;
  const uint8_t* p = buffer.data() + v.offset;
  const bool known = v.mode <= kDisplayBits;
  // Codes 0, 1, 2 and 7 ignore the display mode and are finished before the mode is checked; the
  // remaining codes stay empty for an unknown mode.
  switch (v.code) {
    case 0: out = IntText(unsigned{p[0]}); return;
    case 1: out = IntText(int{Load<int16_t>(p)}); return;
    case 2: out = IntText(unsigned{Load<uint16_t>(p)}); return;
    case 7: {
      double f = Load<float>(p);
      if ((o.absCapacity && Contains(kAbsCapacityColumns, v.columnId)) ||
          (o.absEnergy && Contains(kAbsEnergyColumns, v.columnId)))
        f = std::fabs(f);
      out = FloatText(f, v);
      return;
    }
    default: break;
  }
  if (!known)
    return;
  if (v.code >= 9) {
    out = FieldText(p, size, v);
    return;
  }
  if (v.mode == kDisplayBits) {
    out = BitText(p, size);
    return;
  }
  switch (v.code) {
    case 3:
      // Hexadecimal loads the value unsigned: -1 shows as FFFFFFFF, where sign extension to 64
      // bits would give sixteen digits.
      out = v.mode == kDisplayHex ? HexText(Load<uint32_t>(p), v.width) : IntText(Load<int32_t>(p));
      return;
    case 4:
      out =
          v.mode == kDisplayHex ? HexText(Load<uint32_t>(p), v.width) : IntText(Load<uint32_t>(p));
      return;
    case 5:
      out = v.mode == kDisplayHex
                ? L" " + WideOf(BytesToHex0x(p))
                : TimeText(uint64_t{Load<uint32_t>(p)} * 1000000u + Load<uint32_t>(p + 4) / 1000u,
                           v.columnId, o);
      return;
    case 6:
      out =
          v.mode == kDisplayHex ? HexText(Load<uint64_t>(p), v.width) : IntText(Load<uint64_t>(p));
      return;
    case 8:
      out = v.mode == kDisplayHex ? L" " + WideOf(BytesToHex0x(p)) : FloatText(Load<double>(p), v);
      return;
    default: return;
  }
}

// The meaning of a unit number depends on the quantity, and an unlisted number returns the value
// unchanged. For capacity and energy, 7200 becomes 2 under unit 0 and 0.002 under unit 1; a
// temperature of 25 becomes 77 under unit 1.
double ApplyUnitRule(Quantity quantity, double value, uint8_t unit)
{
  switch (quantity) {
    case Quantity::kCapacity:
    case Quantity::kEnergy:
      if (unit == 0)
        return value / 3600;
      if (unit == 1)
        return value / 3600 / 1000;
      return value;
    case Quantity::kVoltage: return unit == 0 ? value * 1000 : value;
    case Quantity::kCurrent: return unit == 1 ? value / 1000 : value;
    case Quantity::kTemperature: return unit == 1 ? value * 1.8 + 32 : value;
    case Quantity::kResistance: return unit == 1 ? value / 1000 : value;
  }
  return value;
}

std::wstring NumberText(double value, int32_t decimals)
{
  // Unlike FloatText, an excessive count is not cut to the limit but replaced: 9 decimals give
  // six, not eight.
  const bool inRange = decimals >= 0 && decimals <= kMaxRuleDecimals;
  return FixedText(value, inRange ? decimals : kDefaultDecimals);
}

std::wstring IntegerText(int64_t value)
{
  return IntText(value);
}

std::wstring SixDigitText(double value)
{
  // The format string itself depends on the value, so it is worked out anew for each call.
  return WideOf(FormatStr(SixDigitFormat(value).c_str(), value + 0.0));  // a zero without "-"
}

std::wstring WideOf(const std::string& narrow)
{
  return platform::GbkToWide(narrow);
}
