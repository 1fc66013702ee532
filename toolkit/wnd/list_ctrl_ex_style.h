// A list over its owner's rows, its texts made as they are shown, whose odd rows have a
// light-blue background (the DC internal resistance dialogs), and the header text of a list
// column for their copy commands.
// User-interface thread only.
#pragma once

#include <string>

#include "platform/qt/virtual_list_ctrl.h"

class CListCtrlExStyle : public platform::VirtualListCtrl {
public:
  using platform::VirtualListCtrl::VirtualListCtrl;

  static constexpr COLORREF kOddRowColor = RGB(220, 232, 255);

protected:
  void OnCustomDraw(int row, int column, CellColors& colors) const override;
};

// The header text of the list's column, at most 255 characters; empty when the list shows no
// column header or has no such column.
std::wstring GetHeaderItemText(const platform::VirtualListCtrl& list, int column);
