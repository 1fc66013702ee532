// The application's window-system entry: runs the user-interface loop with the main window.
// Callers outside the platform layer see no window-system type.
#pragma once

#include <string>

namespace platform {

struct MainWindowOptions {
  std::wstring title;       // caption of the main window
  std::wstring openedFile;  // a test-data file handed on the command line, or empty
  std::wstring statusText;  // what the status bar says; empty: the opened file's name
};

// Starts the application on the calling thread (which becomes the user-interface thread), shows
// the main window and returns the loop's exit code when the last window closes.
int RunMainWindow(int& argc, char** argv, const MainWindowOptions& options);

}  // namespace platform
