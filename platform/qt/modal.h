// Modal interactions (popup menus, message boxes, file and folder dialogs, printing) and how tests
// answer them. Normally each shows its window and waits for a person; with a responder installed
// (tests) nothing is shown and the responder answers every such interaction instead.
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace platform {

class PopupMenu;

enum class ModalKind {
  kMenu,
  kMessageBox,
  kOpenFile,
  kOpenFiles,
  kSaveFile,
  kFolder,
  kPrint,
  kPrintPreview,
  kPrintSetup
};

struct ModalRequest {
  ModalKind kind = ModalKind::kMessageBox;
  std::wstring caption;             // window title
  std::wstring text;                // message text, or the file filter of a file dialog
  std::wstring initial;             // initial file or folder of a dialog
  unsigned style = 0;               // message box type
  const PopupMenu* menu = nullptr;  // the menu shown
  Point at;                         // where a menu opens, in screen coordinates
};

struct ModalAnswer {
  int code = 0;                     // command id (menu), button id (message box), 1 accepted / 0
  std::vector<std::wstring> paths;  // chosen files or folder
};

using ModalResponder = std::function<ModalAnswer(const ModalRequest&)>;

// Installs the responder (an empty one restores interaction with a person); returns the previous.
ModalResponder SetModalResponder(ModalResponder responder);

namespace detail {
// The installed responder, or null.
const ModalResponder* CurrentResponder();
}  // namespace detail

}  // namespace platform
