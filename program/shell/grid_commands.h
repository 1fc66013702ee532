// The shell's handlers of the record grid's commands that reach beyond the grid: the hand-over of
// a channel to the test-building program (45030) and of a report task to the report-setting
// program (45040), and the report export dialog (45035); and the comparison table's cycle export
// (32790). Installed once at start into the grid's command table; user-interface thread.
#pragma once

#include <vector>

#include "program/grid/handover_blocks.h"

// The running programs of this user with their executable names as spelled, for the exact look
// for a running sibling (another user's cannot take a task from this user's blocks).
std::vector<handover::RunningProgram> RunningPrograms();

void InstallGridCommands();
