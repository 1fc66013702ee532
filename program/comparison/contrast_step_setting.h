// The step setting of a comparison without a dialog: the entry lists the file and step choice
// dialog is shown for the included files, and the steps each file then leaves out.
//
// Each entry is a step of the file's test program except the last (the program's end): its
// step-type name, its step number and a check set unless the number is among the file's
// excludedSteps. On OK a file's excludedSteps become the step numbers of its unchecked entries.
// Plain functions over the caller's items; user-interface thread (the items are the rows').
#pragma once

#include <vector>

#include "program/curves/graph_step_choice.h"

class CContrastParam;
struct ContrastFileItem;

// The included items in list order.
std::vector<ContrastFileItem*> StepSettingFiles(const CContrastParam& param);
// The entry list of one file (empty without channel information or with one step or none).
GraphStepChoices StepSettingEntries(const ContrastFileItem& item);
// Stores the edited lists: file k of `files` takes lists[k]'s unchecked step numbers (files
// without a list are left as they are).
void ApplyStepSetting(const std::vector<ContrastFileItem*>& files,
                      const std::vector<GraphStepChoices>& lists);
