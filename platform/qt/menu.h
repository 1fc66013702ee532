// Popup menus whose items carry the program's command ids. The item the user picks goes to the
// owner window's command handling (Window::DispatchCommand), or is returned to the caller.
// User-interface thread only; a menu owns its submenus.
#pragma once

#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace platform {

class Window;

class PopupMenu {
public:
  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  void AppendItem(unsigned id, const std::wstring& text, bool checked = false, bool enabled = true);
  void AppendSeparator();
  // A submenu appended as an item; owned by this menu.
  PopupMenu& AppendSubMenu(const std::wstring& text);
  void CheckItem(unsigned id, bool checked);
  void SetItemText(unsigned id, const std::wstring& text);
  void EnableItem(unsigned id, bool enabled);
  // The tip an item shows while the pointer rests on it (why it is disabled, say); an empty text
  // takes the tip away.
  void SetItemTip(unsigned id, const std::wstring& tip);
  std::wstring GetItemTip(unsigned id) const;
  bool IsChecked(unsigned id) const;
  bool IsEnabled(unsigned id) const;
  // Items of this menu (not of its submenus), separators included.
  int GetItemCount() const;
  unsigned GetItemId(int index) const;  // 0 for separators, submenus and indexes outside
  std::wstring GetItemText(int index) const;
  void RemoveAll();

  enum TrackFlag : unsigned {
    kAlignLeft = 0x0,       // the menu's left edge at the point
    kAlignRight = 0x8,      // its right edge at the point
    kReturnCommand = 0x100  // return the picked id instead of sending it to the owner
  };
  // Shows the menu at a screen point and waits for the pick. The picked id goes to
  // owner->DispatchCommand (unless kReturnCommand); returns the id, 0 when nothing was picked.
  // Picking an item changes no check mark: its command sees the item as the menu showed it and
  // sets the mark itself.
  unsigned Track(Window* owner, Point screen, unsigned flags = kAlignLeft);

  QMenu& Menu() { return menu_; }

private:
  QAction* Find(unsigned id) const;

  QMenu menu_;
  std::vector<std::unique_ptr<PopupMenu>> subMenus_;
};

}  // namespace platform
