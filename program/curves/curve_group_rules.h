// What the curve-group tab strip decides without a window: a group's display text and whether
// this file can show it, the fallback group, the title a tab's text gives the curve window, where
// the current group stands after an edit, and which list-menu command picks which tab.
// Plain functions; user-interface thread (the display texts follow the display language and the
// column table of the file the strip shows).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "program/data/value_formatters.h"
#include "program/settings/curve_group.h"

namespace VYK90 {
struct VarInfoTable;
}

namespace curvegroups {

// The log line number of the curve pane and its tab strip.
inline constexpr int kLogCode = 653;
// Text of the fallback group's tab.
inline constexpr const wchar_t* kFallbackTabText = L"time_current_voltage";
// The list-button menu's commands: item i is kFirstGroupCommand + i.
inline constexpr unsigned kFirstGroupCommand = 10100;
inline constexpr unsigned kLastGroupCommand = 10500;
// The tab menu's delete command.
inline constexpr unsigned kDeleteGroupCommand = 10002;

// The group's name, or when it has none "X--Y1&&Y2..." in the display language, the columns that
// no catalogue holds named by `table` (the file's column table, not owned; null: none).
std::wstring DisplayText(const CurveGroup& group, const VYK90::VarInfoTable* table);
// The same in the language and with the table of `titles` (any thread: a report's).
std::wstring DisplayText(const CurveGroup& group, const TitleSource& titles);
// A display text holding "&&&" names a Y column this file lacks: no tab is shown for it.
bool IsRefusedText(const std::wstring& text);

// Time against current (red) and voltage (green) on the first and third Y axes.
CurveGroup FallbackGroup();
// The five ranges set to 0, so fixed zooms do not outlive a test window.
void ClearRanges(CurveGroup& group);

// The title handed to the curve window for a tab's text: what follows the first "-" and the
// character after it (the Y names of a generated text); a text without "-" loses its first
// character; an empty text stays empty.
std::wstring TitleFromTabText(const std::wstring& text);

// Where the current group stands in an edited list: at its old index when it is still equal
// there (its Y3 and Y4 ranges too), else at the first such group; nothing when the list lost
// it or changed it.
std::optional<int> FindGroup(const CurveGroup& current, int oldIndex,
                             const std::vector<CurveGroup>& groups);
// The tab a list-menu command picks; nothing outside the command range.
std::optional<int> TabOfCommand(unsigned id);

// The error line (code kLogCode) written when only the fallback group can be shown.
void LogFallbackShown();

}  // namespace curvegroups
