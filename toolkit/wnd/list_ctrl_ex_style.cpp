/*
 * Tints every second row of a list and returns column titles cut to 255 characters.
 */
#include "toolkit/wnd/list_ctrl_ex_style.h"

namespace {

constexpr size_t kHeaderTextLimit = 255;

}  // namespace

void CListCtrlExStyle::OnCustomDraw(int row, int, CellColors& colors) const
{
  // Rows count from 0, so rows 1, 3 and 5 are tinted.
  if (row % 2 == 1)
    colors.background = kOddRowColor;
}

std::wstring GetHeaderItemText(const platform::VirtualListCtrl& list, int column)
{
  if (!list.HasHeader())
    return {};
  std::wstring text = list.GetColumnTitle(column);
  if (text.size() > kHeaderTextLimit)
    text.resize(kHeaderTextLimit);
  return text;
}
