// The window messages, control ids, commands and notification codes of the comparison window.
#pragma once

namespace contrastview {

// The caption of the comparison's message boxes that name none of their own.
inline constexpr const wchar_t* kProgramCaption = L"KETRIN";

// Messages between the comparison window's panes (sent on the user-interface thread).
inline constexpr unsigned WM_CONTRAST_REBUILD = 9126;         // 0, 0: rebuild from the file list
inline constexpr unsigned WM_CONTRAST_COLOUR_CHANGED = 9127;  // row, 0: that file's colours
// Item pointer, cycle or step index or -1: select that file's curves (all of them with -1).
inline constexpr unsigned WM_CONTRAST_SELECT = 9128;
// Data statistics pointer, cycle or step index: a curve was clicked (to the table).
inline constexpr unsigned WM_CONTRAST_CURVE_CLICKED = 9129;
// Item pointer, -1 or a pointer to a list of cycle indexes: show that file's curves.
inline constexpr unsigned WM_CONTRAST_SHOW = 9130;
inline constexpr unsigned WM_CONTRAST_LANGUAGE = 10001;      // 0, 0: the language changed
inline constexpr unsigned WM_CONTRAST_CYCLE_EXPORT = 10104;  // relayed by the frame
// Posted by a row's index build to the left pane at its end: build id, 1 when built.
inline constexpr unsigned WM_CONTRAST_BUILD_ENDED = 10110;

// The table's command "导出循环的记录数据": the comparison's cycle export dialog over the table.
inline constexpr unsigned kCmdExportCycleRecords = 32790;

// Controls of the left pane.
inline constexpr unsigned kIdCycleMode = 1171;
inline constexpr unsigned kIdStepMode = 1173;
inline constexpr unsigned kIdWholeMode = 20004;
inline constexpr unsigned kIdFileList = 20005;
inline constexpr unsigned kIdRelativeTime = 20006;

// The left pane's popup menu.
inline constexpr unsigned kCmdLoadAll = 1001;
inline constexpr unsigned kCmdCheckAll = 1002;
inline constexpr unsigned kCmdUncheckAll = 1003;
inline constexpr unsigned kCmdDeleteAll = 1004;

// The file list's row menu.
inline constexpr unsigned kCmdDeleteRows = 10001;
inline constexpr unsigned kCmdRowOptions = 10002;
inline constexpr unsigned kCmdLoadRows = 10003;

// Notifications of the file list beyond the check lists' own.
inline constexpr int kNotifyColourChanged = 1000;
inline constexpr int kNotifyOptionChanged = 1001;

// The table's popup menu (cycle comparison only).
inline constexpr unsigned kCmdHideOtherCurves = 32788;
inline constexpr unsigned kCmdShowAllCurves = 32789;
// (and kCmdExportCycleRecords above, which climbs to the frame)

}  // namespace contrastview
