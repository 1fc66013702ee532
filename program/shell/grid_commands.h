// The shell's handlers of the record grid's commands that reach beyond the grid: the hand-over of
// a channel to the test-building program (45030) and of a report task to the report-setting
// program (45040), and the report export dialog (45035); and the comparison table's cycle export
// (32790). Installed once at start into the grid's command table; user-interface thread.
#pragma once

#include <vector>

#include "program/grid/handover_blocks.h"

// The running programs with their executable names as spelled, for the exact look for a
// running sibling.
std::vector<handover::RunningProgram> RunningPrograms();

void InstallGridCommands();

namespace gridview {
class CGridView;
}
// The grid's test is closing (its window goes, possibly while the export dialog shows modally
// over the grid, through a hand-over): the dialog's export stops and its thread has ended when
// this returns, and the dialog ends; it stays the object of the call that shows it, not a child
// the grid's going would destroy. Call before the grid and the test's data go.
void EndExportDialogsOver(gridview::CGridView& grid);
