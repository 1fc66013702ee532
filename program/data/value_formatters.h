// Shared value formatters: step-type names, durations and times in the user's time type,
// date-time texts, the display name of a data-column type and the name of a curve group.
//
// Free functions without state. The language is the display language (0 Chinese, 1 English) of
// the language manager, which start-up and the language commands keep equal to the viewer
// parameters' language; column titles and type names take theirs, with the caller's file's column
// table, from a TitleSource. Safe on any thread (the report export calls them from its worker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VYK90 {
struct VarInfoTable;
}

// Which column of a table of Chinese and English texts the current language reads: 1 for English,
// 0 for Chinese (and any other language).
int ShownLanguage();

// Name of a step type (codes 0 to 23) in the current language; an empty text for other codes.
std::wstring GetStepTypeName(uint32_t code);
// The same in the given language (1 English, any other Chinese).
std::wstring GetStepTypeName(uint32_t code, int language);

// Formats a duration or time of day given in microseconds by time type 0 to 6; format codes 19,
// 129 and 130 add the microsecond part where the type shows milliseconds. An unknown type logs
// an error line and leaves `out` unchanged.
void FormatTimeByType(std::wstring& out, int timeType, uint64_t timeUs, int formatCode);
// The same text (ASCII) appended to `out`; false, with the error line and nothing appended, for
// an unknown type.
bool AppendTimeByType(std::string& out, int timeType, uint64_t timeUs, int formatCode);

// Local date and time "%Y-%m-%d %H:%M:%S" with ":mmm" milliseconds and, for the format codes 19,
// 129 and 130, ".uuu" microseconds. A time that has no local form gives zeros in that shape.
std::wstring FormatDateTimeUs(std::wstring& out, int formatCode, uint64_t timeUs);
// Local date and time to the second.
std::wstring FormatDateTime(std::wstring& out, uint64_t timeUs);

// The column types of a curve group: X and the four Y types (0 = no axis).
struct CurveGroupTypes {
  uint32_t xType = 0;
  uint32_t yTypes[4] = {0, 0, 0, 0};
};
// --- Column titles --------------------------------------------------------------------------
// Where a title comes from: the column catalogue of the display language (1 English, any other
// value Chinese) and, for ids no catalogue holds, the variable-information table of a file (not
// owned; null: only the catalogues answer). A caller that has a file passes that file's table, so
// two files with different auxiliary layouts are named each by its own.
struct TitleSource {
  int language = 0;
  const VYK90::VarInfoTable* table = nullptr;
};
// The language manager's current language with a file's column table (null: the catalogues
// only). Every caller names its own file's table; no table is shared between files.
TitleSource ShownTitles(const VYK90::VarInfoTable* table);

// Cycle-layer title: the cycle catalogue only (a cycle id that a table also holds stays empty).
std::wstring GetColumnTitleShort(uint32_t id, const TitleSource& source);
// Record-layer title of a column id, auxiliary channels included: the record catalogue, then the
// table's main variables, then its auxiliary channels (voltage, temperature, pressure of each).
std::wstring GetColumnTitle(uint32_t id, const TitleSource& source);
// Step-layer title: the step catalogue, then the table's main variables, then the start and end
// columns of the auxiliary values. These take the ids 31, 32, ... in table order: per channel a
// pair for its voltage, then its temperature, then its pressure, each when present. Their title is
// the channel's voltage name (empty without one) joined to "Start Voltage", "End Voltage", ...
// in the display language; the numbering follows the table, so one id names different channels
// in files of different layouts.
std::wstring GetRangeColumnTitle(uint32_t id, const TitleSource& source);

// Display name of a data-column type code (1 to 23) or of a column id in the source's language;
// an id that no catalogue holds is named by the source's table. Empty when unknown.
std::wstring GetColumnTypeName(uint32_t type, const TitleSource& source);
// "X--Y1&&Y2..." over the non-zero Y types; empty for a null group.
std::wstring FormatCurveGroupName(const CurveGroupTypes* group, const TitleSource& source);

// The first id of the step layer's auxiliary start and end columns.
inline constexpr uint32_t kFirstRangeColumnId = 31;

// The kinds of auxiliary values, in the order a channel's ranges are numbered.
enum class AuxValueKind { kVoltage, kTemperature, kPressure };
inline constexpr AuxValueKind kAuxValueKinds[] = {
    AuxValueKind::kVoltage, AuxValueKind::kTemperature, AuxValueKind::kPressure};
// The sub-record of a channel that holds a value kind (slot 0 is the pressure's; the file reader
// of this build leaves it empty).
inline constexpr size_t kAuxPressureSlot = 0;
size_t AuxSlotOf(AuxValueKind kind);

// An auxiliary range column: the channel (index into the table's groups), the value's kind and
// whether it is the end column (else the start column).
struct RangeColumn {
  size_t channel = 0;
  AuxValueKind kind = AuxValueKind::kVoltage;
  bool end = false;
};
// The range column an id names in a table; false when it names none.
bool FindRangeColumn(const VYK90::VarInfoTable& table, uint32_t id, RangeColumn& range);
// "Start Voltage" ... "End Pressure" (language 1) or the Chinese text (any other language).
const wchar_t* RangeText(AuxValueKind kind, bool end, int language);
