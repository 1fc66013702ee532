// The texts of the record grid's context menu in both display languages (0 Chinese, 1 English),
// in the order the menu shows them, and the menu states that depend on the clicked row and the
// selection. The grid view builds its menus from these; tests read them directly.
//
// Constant tables; safe on any thread.
#pragma once

#include <span>
#include <string>

#include "program/grid/grid_view_ids.h"

namespace gridview {

// One entry of a menu: an item, a separator or a submenu (whose entries follow in its own list).
struct GridMenuEntry {
  enum Kind { kItem, kSeparator, kFoldMenu, kTimeMenu, kShowMenu } kind = kItem;
  unsigned id = 0;
  const wchar_t* chinese = L"";
  const wchar_t* english = L"";

  const wchar_t* Text(int language) const { return language == 1 ? english : chinese; }
};

// The main popup menu, the fold, time-format and show-mode submenus.
std::span<const GridMenuEntry> MainMenuEntries();
std::span<const GridMenuEntry> FoldMenuEntries();
std::span<const GridMenuEntry> TimeMenuEntries();
std::span<const GridMenuEntry> ShowMenuEntries();

// The label of a submenu entry of the main menu.
std::wstring SubMenuLabel(GridMenuEntry::Kind kind, int language);
// The text of any item of the four menus; empty for an id none of them holds.
std::wstring GridMenuText(unsigned id, int language);

// The command of the time format index 0 .. 6 and of the show mode 0 .. 3.
inline unsigned TimeFormatCommand(int timeType)
{
  return Id(GridCommand::kTimeAuto) + timeType;
}
inline unsigned ShowModeCommand(int showMode)
{
  return Id(GridCommand::kShowCycleOnly) + showMode;
}

// Menu states before the popup. clickedLayer: -1 when no row was clicked; processStep: the step
// the step-process window would show (-1 when the last clicked row names none: a cycle row, or
// no row yet); hasStepProgram: the file holds the step program the window draws (a file cut short
// before its step section holds none); so that "工步过程" is greyed where it could not show
// anything.
struct GridMenuState {
  bool foldUp = false;
  bool markDcir = false;
  bool copy = false;
  bool stepProcess = false;
  bool stepProgramMissing = false;  // why "工步过程" is greyed: no step program to draw
};
GridMenuState MenuStateFor(int clickedLayer, int selectedRows, int highlightedColumns,
                           int processStep, bool hasStepProgram);
// Why an item the state disables is disabled, in the language; empty while it is enabled.
std::wstring DisabledItemTip(unsigned id, const GridMenuState& state, int language);

}  // namespace gridview
