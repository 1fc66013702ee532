// The record grid's entries that reach beyond the grid (gridview::SettingsEntries): each grid
// finds its test window (CChildFrame::OfPane) and through it the curve window and the cycle-range
// bar; the redraw after a setting reaches every test window of the main frame. Installed once at
// start; user-interface thread.
#pragma once

void InstallTestWindowEntries();
