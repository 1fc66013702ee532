// The numbers the record grid's window speaks: its private window messages, the commands of its
// context menus and of its column menus, and its control ids. Each kind has an enum of its own, so
// that a message number can never be taken for a command id (10001, for one, is a message here and
// an id of other kinds elsewhere).
//
// Constants only; safe on any thread.
#pragma once

namespace gridview {

// Window messages the grid receives or sends (decimal numbers of the test window's panes).
enum class GridMessage : unsigned {
  kDataChanged = 10001,       // texts or data changed: rebuild and redraw
  kLocateRecord = 10002,      // show the record at a time (low 32 bits wParam, high lParam)
  kLocateTime = 10013,        // to the curve pane: centre on a record time
  kLocateCycle = 10014,       // show a cycle's row
  kCurveLocateCycle = 10015,  // to the curve pane: centre on a cycle
  kCycleRange = 10103,        // first and last shown cycle index
  kExport = 10104,
  kDcir = 10105,
  kSearch = 10106,
  kJumpBegin = 10108,
  kJumpEnd = 10122,
  kRedraw = 8524,     // rebuild rows, headers and curves after a setting
  kRebind = 11025,    // bind the data access again (the folding list's own message)
  kAuxCount = 11027,  // store the auxiliary channel count
};
// wParam of kRedraw from the curve pane beside the grid: its curves took a program-wide setting
// (a ruler's unit), which every test window is to show; answered 1 when every window was told, the
// sending one included (0: from a setting of the grid's own, for this grid only).
inline constexpr unsigned kRedrawEveryWindow = 1;

// Commands of the grid's context menu and of the standard print commands.
enum class GridCommand : unsigned {
  kFoldUp = 45000,
  kFoldCycle = 45001,  // "+": the level's nodes show folded
  kFoldStep = 45002,
  kFoldRecord = 45003,
  kUnfoldCycle = 45004,  // "-": the level's nodes (and those above) show open
  kUnfoldStep = 45005,
  kUnfoldRecord = 45006,
  kShowCycleOnly = 45007,
  kShowStepOnly = 45008,
  kShowRecordOnly = 45009,
  kShowAll = 45010,
  kLog = 45018,
  kTimeAuto = 45021,
  kTimeDay = 45022,
  kTimeHour = 45023,
  kTimeMinute = 45024,
  kTimeSecond = 45025,
  kTimeMillisecond = 45026,
  kTimeMicrosecond = 45027,
  kChannelInfo = 45030,
  kCopy = 45031,
  kPrint = 45033,
  kPrintPreview = 45034,
  kExport = 45035,
  kDcir = 45036,
  kStepProcess = 45037,
  kDcirP = 45038,
  kExportReport = 45040,  // no menu item: runs when the command reaches the grid
  kResetView = 45041,
  kShowEnd = 45042,
  kMarkDcir = 45065,
  kParameterSetting = 45070,
  kSearch = 32875,
  kToggleCycleLevel = 32816,  // toolbar fold toggles
  kToggleStepLevel = 32817,
  kToggleRecordLevel = 32996,
  kMarkDcirKey = 32864,      // Ctrl+D
  kCopyKey = 32892,          // Ctrl+C
  kReloadLogLights = 10109,  // no menu item: after the log-light settings
  kFilePrint = 57607,
  kFilePrintPreview = 57609,
};

// The first command id of the column menus; ids count on over the layers' catalogues.
inline constexpr unsigned kFirstColumnMenuCommand = 2100;

// Control ids of the layers' header controls (1010 + layer).
enum class GridControl : unsigned {
  kCycleHeader = 1010,
  kStepHeader = 1011,
  kRecordHeader = 1012,
};

constexpr unsigned Id(GridMessage m)
{
  return static_cast<unsigned>(m);
}
constexpr unsigned Id(GridCommand c)
{
  return static_cast<unsigned>(c);
}
constexpr unsigned Id(GridControl c)
{
  return static_cast<unsigned>(c);
}

}  // namespace gridview
