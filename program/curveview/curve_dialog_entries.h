// Connects the curve-group tab strip to its two dialogs: the curve-group settings dialog and the
// file, cycle and step choice dialog. The program installs them once at start-up; until then
// the strip says that the settings are not available. User-interface thread only.
#pragma once

namespace curveview {

void InstallCurveDialogEntries();

}  // namespace curveview
