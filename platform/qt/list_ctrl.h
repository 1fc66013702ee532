// A report-style list control: rows of texts under a header of columns, one selection mode, with
// a hook that lets a derived list choose each cell's colours before it is painted (OnCustomDraw).
// Rows and columns are 0-based. User-interface thread only; the list owns its items.
#pragma once

#include <QTreeWidget>

#include <string>

#include "platform/base/color.h"

namespace platform {

enum class ColumnAlign { kLeft, kCenter, kRight };
// The alignment of a column's title and cells (vertically centred).
inline Qt::Alignment ColumnAlignment(ColumnAlign align)
{
  const Qt::Alignment h = align == ColumnAlign::kRight    ? Qt::AlignRight
                          : align == ColumnAlign::kCenter ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

class ListCtrl : public QTreeWidget {
  Q_OBJECT
public:
  explicit ListCtrl(QWidget* parent = nullptr);

  // Inserts a column before column (appends when column is the count or beyond); returns its
  // index.
  int InsertColumn(int column, const std::wstring& title, int width = 100,
                   ColumnAlign align = ColumnAlign::kLeft);
  int GetColumnCount() const { return columnCount(); }
  // Whether the list shows its column header (a list without one has no header texts).
  void SetHeaderVisible(bool visible) { setHeaderHidden(!visible); }
  bool HasHeader() const { return !isHeaderHidden(); }
  // The header's text of a column (empty outside the columns).
  std::wstring GetColumnTitle(int column) const;

  // Inserts a row with the text of column 0 before row (appends beyond the end); returns its
  // index.
  int InsertItem(int row, const std::wstring& text);
  bool SetItemText(int row, int column, const std::wstring& text);
  std::wstring GetItemText(int row, int column) const;
  int GetItemCount() const { return topLevelItemCount(); }
  bool DeleteItem(int row);
  void DeleteAllItems() { clear(); }
  int GetSelectedRow() const;  // -1 when none
  void SetSelectedRow(int row);

  struct CellColors {
    COLORREF text;
    COLORREF background;
  };

protected:
  // Chooses the colours of one cell before it is painted; the default keeps the list's own
  // colours (black text on white).
  virtual void OnCustomDraw(int row, int column, CellColors& colors) const;

private:
  friend class ListCtrlDelegate;
};

}  // namespace platform
