// What every record grid of the program shares, and the hooks through which later parts of the
// program plug into it without touching its drawing:
//   - GridSharedState: the process-wide view values (display language, show mode, time format,
//     auxiliary channel counts), one for every open test window; the shell changes them.
//   - GridCommandHooks: handlers of context-menu commands by id; a command without a handler
//     goes on to the window's parents.
//   - GridDialogEntries: the entry points that create the DCIR and DCIR-P dialogs and refresh
//     them before they show, and the one that runs the report export dialog; while they are
//     empty the grid says that the analysis or the export is not yet available.
// User-interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

class QWidget;
namespace platform {
class Dialog;
}

namespace gridview {

class CGridView;

struct GridSharedState {
  int language = 0;   // 0 Chinese, 1 English
  int showMode = 3;   // 0 cycles, 1 steps, 2 records, 3 all layers
  int timeType = 0;   // 0 automatic .. 6 microseconds
  int auxCount = 0;   // auxiliary channels of the grid bound last
  int auxCount2 = 0;  // twice that
};
GridSharedState& SharedGridState();

using GridCommandHandler = std::function<void(CGridView& grid)>;
// Handlers of the grid's context-menu commands by command id.
std::map<unsigned, GridCommandHandler>& GridCommandHooks();

using GridDialogEntry = std::function<std::unique_ptr<QWidget>(CGridView& owner)>;
using GridDialogRefresh = std::function<void(QWidget& dialog, CGridView& owner)>;
struct GridDialogEntries {
  GridDialogEntry dcir;
  GridDialogEntry dcirP;
  GridDialogRefresh refreshDcir;    // rebuilds the DCIR list from the grid's marks
  GridDialogRefresh refreshDcirP;   // refreshes the DCIR-P curves
  GridCommandHandler exportDialog;  // the report export dialog, run modally
};
GridDialogEntries& DialogEntries();

}  // namespace gridview
