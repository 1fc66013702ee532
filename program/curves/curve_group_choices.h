// The rules of the curve-group settings dialog without a window: which columns an X quantity
// offers on its Y axes, the rows of the five column lists, the groups the dialog makes, the
// group-name check, the reading and showing of the range edits and the texts of the curve list.
//
// The column rows come from a file's variable-information table (its variable columns and its
// auxiliary channel entries); a null table stands for a file without either. Texts follow the
// display language of the language manager and name columns by the table given
// (GetColumnTypeName). Plain functions; the table is read, never kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/data/value_formatters.h"
#include "program/settings/curve_group.h"

namespace VYK90 {
struct VarInfoTable;
}

// What an X quantity is: a time, the cycle number, or a record or variable column.
enum XCategory : int { kXCategoryTime = 0, kXCategoryCycle = 1, kXCategoryRecord = 2 };

// One row of a column list: the type it stands for (0: no axis) and its text.
struct ColumnRow {
  int32_t type = 0;
  std::wstring text;
};

// The X list's fixed rows (test time, cycle number and the eight record columns) come first;
// the flow-timer row among them cannot be chosen.
inline constexpr int kFixedXRows = 10;
inline constexpr int kFlowTimerXRow = 4;
// The Y lists of a time or record X: the empty row and the eight record columns come first.
inline constexpr int kFixedRecordYRows = 9;
// The Y lists of a cycle-number X: the empty row and 24 cycle columns.
inline constexpr int kCycleYRows = 25;

// The colours of the four curves of a new group and of a group whose columns were chosen anew.
inline constexpr uint32_t kNewGroupColors[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFF00FF};
inline constexpr uint32_t kRechosenColors[4] = {0x0000FF, 0x408000, 0xFCC699, 0xFF0000};

// The characters that separate the parts of the stored group text; no group name may hold one.
inline constexpr const wchar_t* kCurveGroupSeparators = L"{[, _;]:";

int GetXCategory(int32_t xType, const VYK90::VarInfoTable* table);
// The Y type an axis keeps under an X: its own type when the column suits that X, else 0.
int32_t FilterYType(int32_t xType, int32_t yType, const VYK90::VarInfoTable* table);
// True for the cycle-layer columns a cycle-number X offers.
bool IsCycleYColumn(int32_t type);

std::vector<ColumnRow> FillXList(const VYK90::VarInfoTable* table);
std::vector<ColumnRow> FillYList(int category, const VYK90::VarInfoTable* table);
// The row of an X type: its place among the fixed rows, else the row of its column's name; row
// 0 when neither fits.
int FindXRow(const std::vector<ColumnRow>& rows, int32_t xType);
// The row of a Y type in a list of FillYList: fixed rows by type, a variable column or an
// auxiliary id by its text; -1 when the list has no row for it (the list then shows none).
int FindYRow(const std::vector<ColumnRow>& rows, int32_t yType, const VYK90::VarInfoTable* table);

// The name of a column type: a variable column or auxiliary id of the table by the table's
// names, anything else by GetColumnTypeName.
std::wstring ColumnTypeName(int32_t type, const VYK90::VarInfoTable* table);
// The generated name of a group (X name, "--", the non-empty Y names joined by "&&").
std::wstring GeneratedGroupName(const CurveGroup& group, const VYK90::VarInfoTable* table);
// The text a group is listed under: its name, or its generated name when it has none.
std::wstring GroupDisplayText(const CurveGroup& group, const VYK90::VarInfoTable* table);

// The group that opening with the add-new flag makes: test time, no Y column, one shown curve on
// every axis.
CurveGroup MakeNewDialogGroup();
// The group that "add new label" makes from the chosen rows; false when none of its Y columns
// has a name (nothing is then added).
bool MakeAddedGroup(const std::wstring& name, int32_t xType, const int32_t (&yTypes)[4],
                    const VYK90::VarInfoTable* table, CurveGroup& group);
// The empty group OK appends when no group is left to return: test time, no axes, no curves.
CurveGroup MakeEmptyTimeGroup();
// New columns for the current group: the X, the Y types filtered for it, one fresh curve per
// axis, and the range of the axis whose list was used (0 X, 1..4 Y1..Y4; -1 none) set to 0.
void ApplyColumnChoice(CurveGroup& group, int32_t xType, const int32_t (&chosenY)[4],
                       int usedAxis, const VYK90::VarInfoTable* table);
bool HasYAxis(const CurveGroup& group);

// The characters of a name that the stored text reserves, in the name's order ("" when none).
std::wstring InvalidNameChars(const std::wstring& name);
// The message that refuses a name with such characters.
std::wstring InvalidNameMessage(const std::wstring& badChars);

// A range edit's text read as a number (LeadingNumber): "12.7" stays 12.7; a text that starts
// with no number, or a value that is not finite, gives 0.
double ParseRangeText(const std::wstring& text);
// A range value as its edit shows it: "%lf" cut to seven characters (right-aligned when
// shorter), never cutting into the digits before the decimal point.
std::wstring RangeEditText(double value);

// The texts of one curve of the curve list: its column's name ("Aux voltage1" style for the
// auxiliary columns with a sub-channel, the infrared temperature's three names), in the
// language of `titles` and named by its table.
std::wstring CurveRowText(int32_t yType, int32_t subChannel, const TitleSource& titles);
