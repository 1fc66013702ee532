// A report-style list whose rows live with its owner: the owner sets the row count and answers
// the text of a cell when the list asks for it, so that the list makes only the texts of the
// rows it paints (or that a caller reads) and holds none of its own. The same look and colour
// hook as ListCtrl. Rows and columns are 0-based. User-interface thread only.
#pragma once

#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/list_ctrl.h"

namespace platform {

class VirtualListCtrl : public QTreeView {
  Q_OBJECT
public:
  // The text of a cell, asked for a row below the item count and a column below the count.
  using TextSource = std::function<std::wstring(int row, int column)>;

  explicit VirtualListCtrl(QWidget* parent = nullptr);
  ~VirtualListCtrl() override;

  // Inserts a column before column (appends when column is the count or beyond); returns its
  // index.
  int InsertColumn(int column, const std::wstring& title, int width = 100,
                   ColumnAlign align = ColumnAlign::kLeft);
  int GetColumnCount() const;
  void SetColumnTitle(int column, const std::wstring& title);
  // The header's text of a column (empty outside the columns).
  std::wstring GetColumnTitle(int column) const;
  // Whether the list shows its column header (a list without one has no header texts).
  void SetHeaderVisible(bool visible) { setHeaderHidden(!visible); }
  bool HasHeader() const { return !isHeaderHidden(); }

  void SetTextSource(TextSource source);
  // The rows become count rows (none below 0), their texts asked again; the selection goes
  // (with a selectionChanged when there was one).
  void SetItemCount(int count);
  int GetItemCount() const;
  // The cell's text from the source; empty outside the rows and columns.
  std::wstring GetItemText(int row, int column) const;
  // The selected rows in row order.
  std::vector<int> GetSelectedRows() const;
  void SelectRows(const std::vector<int>& rows);

  using CellColors = ListCtrl::CellColors;

protected:
  // Chooses the colours of one cell before it is painted; the default keeps the list's own
  // colours (black text on white).
  virtual void OnCustomDraw(int row, int column, CellColors& colors) const;

private:
  class Model;
  class Delegate;
  Model* m_model;
};

}  // namespace platform
