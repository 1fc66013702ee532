// Texts of single grid cells: the value of a record variable by its data type code and display
// mode (FormatValue), the number texts and unit rules of the statistics columns, and the data
// type operations the grid display settings dialog uses.
//
// Free functions without state, safe on any thread. Every text is wide. Values are read from a
// caller's buffer that is given with its length: nothing is read past it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "records/var_info.h"

// Data type codes (bits 20..23 of a column id): their size in bytes (0 for codes above 12),
// their name ("None", "int", "DWORD", "UINT64", "float", "double"), and the value at `offset`
// of a buffer read as a double (0 for the codes 0, 5 and 9 to 12, for unknown codes and for a
// value that passes the end of the buffer). Code 1 is sign-extended.
uint32_t GetDataTypeSize(uint32_t code);
std::wstring GetDataTypeName(uint32_t code);
double ReadValueAsDouble(std::span<const uint8_t> buffer, uint32_t code, uint32_t offset);

// The data type code a column of a grid layer (0 cycle, 1 step, 2 record) is shown with: 4 for
// the counters, 6 for the times, 7 for the measured and derived values; a main variable of the
// file's table its own code; a step range column (31, 32, ...) or a record auxiliary column of a
// present auxiliary descriptor 7; anything else, and any other layer, 8.
uint32_t GetColumnDataType(uint32_t id, int layer, const VYK90::VarInfoTable* table);

// The decimals a column of a grid layer prints while its setting chooses none: two for the
// cycle's constant-current share and a step's capacity retention, six for the other
// floating-point columns (GetColumnDataType 7 or 8); -1 for a column that prints no decimals.
inline constexpr int32_t kShareDecimals = 2;
int32_t DefaultDecimalsOf(uint32_t id, int layer, const VYK90::VarInfoTable* table);

// Display modes of a variable.
enum ValueDisplayMode : uint8_t {
  kDisplayDecimal = 0,
  kDisplayHex = 1,
  kDisplayBits = 2,
};

// One variable value to print: where it is, how it is stored and how the layout shows it.
struct ValueFormat {
  uint32_t columnId = 0;
  uint32_t code = 0;    // data type code
  uint32_t offset = 0;  // of the value in the buffer
  uint8_t mode = kDisplayDecimal;
  uint8_t width = 0;      // hexadecimal digits / 2, or bytes of a text field
  int32_t decimals = -1;  // negative: six
  uint8_t displayUnit = 0xFF;
  uint8_t storedUnit = 0xFF;
  int unitKind = 0;
};

// What every cell of a row is printed with: the absolute-value switches, the time format index
// and the file's record kind (for the times).
struct CellOptions {
  bool absCapacity = false;
  bool absEnergy = false;
  int timeType = 0;
  int recordKind = 130;
};

// The text of one variable value of a record's variable part. Empty for a data type of size 0,
// a value past the buffer, and a display mode other than 0, 1 and 2 for the codes 3 to 6 and 8
// to 12. Floats and doubles convert from the stored to the displayed unit and print with the
// given decimals (any number up to kMaxDecimals; negative: six).
void FormatValue(std::wstring& out, std::span<const uint8_t> buffer, const ValueFormat& value,
                 const CellOptions& options);
inline constexpr int32_t kMaxDecimals = 100;

// --- Number texts of the statistics columns ------------------------------------------------------

// Quantities of the statistics and records, in their stored units (capacity mAs, energy mWs,
// voltage V, current mA, temperature degrees Celsius, resistance milliohms).
enum class Quantity : uint8_t {
  kCapacity,
  kEnergy,
  kVoltage,
  kCurrent,
  kTemperature,
  kResistance,
};

// A stored value in the display unit of a column's unit choice (mAh / Ah, mWh / Wh, mV, A, °F,
// ohm); any other choice leaves it unchanged.
double ApplyUnitRule(Quantity quantity, double value, uint8_t unitChoice);
// "%.<d>f" for decimals 0 to 8, six decimals otherwise.
std::wstring NumberText(double value, int32_t decimals);
// The decimal text of an integer.
std::wstring IntegerText(int64_t value);
// The value printed with six significant digits of its integer part (SixDigitFormat).
std::wstring SixDigitText(double value);
// Narrow ASCII or code page 936 text as wide text.
std::wstring WideOf(const std::string& narrow);
