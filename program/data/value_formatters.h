// Shared value formatters: step-type names, durations and times in the user's time type,
// date-time texts, the display name of a data-column type and the name of a curve group.
//
// Free functions without state. The language is the display language (0 Chinese, 1 English) of
// the language manager, which start-up and the language commands keep equal to the viewer
// parameters' language. Safe on any thread (the report export calls them from its worker).
#ifndef PROGRAM_DATA_VALUE_FORMATTERS_H
#define PROGRAM_DATA_VALUE_FORMATTERS_H

#include <cstdint>
#include <string>

namespace VYK90 {
struct VarInfoTable;
}

// Name of a step type (codes 0 to 23) in the current language; an empty text for other codes.
std::wstring GetStepTypeName(uint32_t code);

// Formats a duration or time of day given in microseconds by time type 0 to 6; format codes 19,
// 129 and 130 add the microsecond part where the type shows milliseconds. An unknown type logs
// an error line and leaves `out` unchanged.
void FormatTimeByType(std::wstring& out, int timeType, uint64_t timeUs, int formatCode);

// Local date and time "%Y-%m-%d %H:%M:%S" with ":mmm" milliseconds and, for the format codes 19,
// 129 and 130, ".uuu" microseconds. A time that has no local form gives zeros in that shape.
std::wstring FormatDateTimeUs(std::wstring& out, int formatCode, uint64_t timeUs);
// Local date and time to the second.
std::wstring FormatDateTime(std::wstring& out, uint64_t timeUs);

// Display name of a data-column type code (1 to 23) or of a column id; empty when unknown.
std::wstring GetColumnTypeName(uint32_t type);

// The column table that the curve window bound last (process-wide, not owned; null before any
// file is bound). GetColumnTypeName looks up ids that no catalogue names in it.
void SetBoundColumnTable(const VYK90::VarInfoTable* table);
const VYK90::VarInfoTable* GetBoundColumnTable();

// The column types of a curve group: X and the four Y types (0 = no axis).
struct CurveGroupTypes {
  uint32_t xType = 0;
  uint32_t yTypes[4] = {0, 0, 0, 0};
};
// "X--Y1&&Y2..." over the non-zero Y types; empty for a null group.
std::wstring FormatCurveGroupName(const CurveGroupTypes* group);

// Record-layer title of a column id or small key (catalogue of the current language, then the
// bound column table); cycle-layer short title; step-layer title. Empty when unknown.
std::wstring RecordColumnTitle(uint32_t id);
std::wstring CycleColumnTitleShort(uint32_t id);
std::wstring StepColumnTitle(uint32_t id);

#endif  // PROGRAM_DATA_VALUE_FORMATTERS_H
