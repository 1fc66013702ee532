// The record grid's setting commands, plugged into its command table (GridCommandHooks) by
// InstallGridSettingsCommands:
//   - 45070 "参数设置": the display settings dialog (CGridDlgSetVision);
//   - 45018 log: the device-log window with the log follow;
//   - 3481 and 5120 to 5123: the auxiliary channel dialog and the four step-value switches, which
//     no menu carries; the grid carries them out whenever they reach it.
//
// What reaches beyond the grid (the curve window's threads and statistics, the cycle-range bar,
// the other test windows, the unit scheme) goes through GridSettingsEntries, which the shell
// fills; an empty entry does nothing (no curve statistics: the new division is logged as having
// no curve window).
//
// Per grid, the commands keep a small state object as a child of the grid (found by its object
// name, destroyed with the grid): the two auxiliary channel maps, the four switches (all on at
// first) and the log follow with its timer. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "program/grid/grid_settings_rules.h"

class CDataStatistics;

namespace gridview {

class CGridView;

// Commands of this module without a menu item.
enum class GridSettingsCommand : unsigned {
  kAuxDataShow = 3481,
  kTemperatureFirstValue = 5120,
  kTemperatureSecondValue = 5121,
  kVoltageFirstValue = 5122,
  kVoltageSecondValue = 5123,
};
// The log-follow timer (timer 3 of the grid) and its period.
inline constexpr unsigned kLogFollowTimer = 3;
inline constexpr int kLogFollowPeriodMs = 500;

struct GridSettingsEntries {
  // Stops the curve window's loading and 3-screen threads of the grid's test window.
  std::function<void(CGridView&)> stopCurveLoading;
  // The statistics the curve window of the grid's test window reads; null without one.
  std::function<CDataStatistics*(CGridView&)> curveStatistics;
  // Reloads the curves after a new division.
  std::function<void(CGridView&)> reloadCurves;
  // Sets the cycle-range bar of the active test window: first cycle (1-based) and count; the
  // bar tells the grid and the curves and redraws.
  std::function<void(CGridView&, int first, int count)> setCycleRange;
  // The last cycle index (0-based) that the cycle-range bar of the grid's test window shows;
  // empty without a bar. The show-end command goes to that cycle's end.
  std::function<std::optional<int>(CGridView&)> barLastCycle;
  // Sends WM_GRID_REDRAW to the grid and curve panes of every test window.
  std::function<void()> redrawAllWindows;
  // Stores the unit scheme (CUnitScheme::Save).
  std::function<void()> saveUnitScheme;
};
GridSettingsEntries& SettingsEntries();

// Puts the handlers of 45070, 45018, 3481 and 5120 to 5123 into GridCommandHooks.
void InstallGridSettingsCommands();

// --- the commands ---
void OnParameterSetting(CGridView& grid);
void OnMenuData_Log(CGridView& grid);
void OnAuxDataShow(CGridView& grid);
void OnAuxColumnRange(CGridView& grid, unsigned command);
// Brings the auxiliary columns of the record and step layers in line with the maps and switches.
void ApplyAuxColumns(CGridView& grid);
// Hides / appends (at the right end) one column of a layer by its catalogue position.
void RemoveLayerColumn(CGridView& grid, int position, int layer);
void AppendLayerColumn(CGridView& grid, int position, int layer);

// The grid's auxiliary choice and log follow.
struct GridAuxChoice {
  ChannelStates temperature;
  ChannelStates voltage;
  bool switches[kAuxSwitchCount] = {true, true, true, true};
};
GridAuxChoice& AuxChoiceOf(CGridView& grid);
// Fills both maps from the record layer's shown columns.
void FillAuxMapsFromRecordLayer(CGridView& grid);

// One tick of the log follow: stops when the dialog's open mark is cleared; sends the locate
// message with the time of the record that carries the chosen entry's record number (its
// sequence number, PositionOfSeq) when the chosen entry differs from the one followed last, and
// sets the
// grid's follow click (CGridView::SetFollowClick), so that the curves follow too. An entry that
// names a record after the last step's end (one the file does not hold) moves nothing and says
// "定位的记录位置无效" / "Invalidate record position!". True while the follow runs.
bool FollowLogOnce(CGridView& grid);
bool IsLogFollowRunning(CGridView& grid);

}  // namespace gridview
