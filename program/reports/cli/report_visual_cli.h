// The grid of the visual report on the command line: reportcli has no window, so it binds the
// access's fold tree as a grid binds it (cycles open over folded steps and middle records),
// opens levels and picks the shown columns as options say, and prepares the writer with that
// snapshot.
//
// Options (each a name and its value):
//   "--open" N        opens every node of level N (0 cycles, 1 steps, 2 middle records) and above;
//   "--show" L:P,...  the shown columns of layer L (0 to 2), in display order, by their positions
//                     in the layer's column list (without it a layer shows all in list order).
// Single thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "program/reports/report_visual.h"

class CGridDataAccess;

using VisualCliOptions = std::vector<std::pair<std::string, std::string>>;

// True when the name is one of the visual report's options.
bool IsVisualCliOption(const std::string& name);
// Binds, folds and takes the snapshot; false, with what is wrong in `wrong`, for a bad option
// value (the text begins with the option's name) or an access without rows.
bool PrepareVisualCli(const VisualCliOptions& options, CGridDataAccess& access,
                      reports::CReportVisual& writer, std::string& wrong);
