/*
 * Shows a flat table whose cell texts come from a function on demand, so a long list stores no
 * texts. Column titles, row count and source live in Model, which the tree view reads through data
 * and headerData; Delegate asks OnCustomDraw for the colours of a cell. Changes to the columns,
 * the row count or the source sit between beginResetModel and endResetModel, so the view drops
 * what it derived from the old state.
 */
#include "platform/qt/virtual_list_ctrl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelection>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/qt/draw_context.h"

namespace platform {

class VirtualListCtrl::Model : public QAbstractTableModel {
public:
  explicit Model(QObject* parent) : QAbstractTableModel(parent) {}

  struct Column {
    QString title;
    Qt::Alignment align;
  };

  // A tree view also asks for the children of a row; answering 0 keeps the table flat.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
  int columnCount(const QModelIndex& parent) const override
  {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!Inside(index.row(), index.column()))
      return {};
    // A column's cells take its alignment, as its title does.
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(columns[static_cast<size_t>(index.column())].align);
    if (role != Qt::DisplayRole)
      return {};
    // Nothing is cached here: each display request calls the source, so it must be quick and stay
    // callable while it is set.
    return QString::fromStdWString(source(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size()))
      return {};
    if (role == Qt::DisplayRole)
      return columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(columns[static_cast<size_t>(section)].align);
    return {};
  }
  // Guards the calls of source: without one, rows still count but their cells stay blank.
  bool Inside(int row, int column) const
  {
    return source && row >= 0 && row < rows && column >= 0 &&
           column < static_cast<int>(columns.size());
  }

  std::vector<Column> columns;
  int rows = 0;
  TextSource source;

  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endResetModel;
};

// Asks the list for each cell's colours as it is painted.
class VirtualListCtrl::Delegate : public QStyledItemDelegate {
public:
  explicit Delegate(VirtualListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    // The base class sets the background brush from the model, so it must run before the colours
    // below.
    QStyledItemDelegate::initStyleOption(option, index);
    CellColors colors{kColorWindowText, kColorWindow};
    m_list->OnCustomDraw(index.row(), index.column(), colors);
    option->backgroundBrush = ToQColor(colors.background);
    option->palette.setColor(QPalette::Text, ToQColor(colors.text));
  }

private:
  VirtualListCtrl* m_list;
};

VirtualListCtrl::VirtualListCtrl(QWidget* parent) : QTreeView(parent), m_model(new Model(this))
{
  setModel(m_model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // With equal heights the view need not measure each row, which matters for long lists.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setItemDelegate(new Delegate(this));
  header()->setStretchLastSection(false);
}

VirtualListCtrl::~VirtualListCtrl() = default;

int VirtualListCtrl::InsertColumn(int column, const std::wstring& title, int width,
                                  ColumnAlign align)
{
  const int count = GetColumnCount();
  column = std::clamp(column, 0, count);
  // The view holds widths by position, so they are read before the reset and set again around the
  // new one: 80 and 120 with 50 inserted at 1 become 80, 50, 120.
  std::vector<int> widths;
  for (int c = 0; c < count; ++c)
    widths.push_back(columnWidth(c));
  widths.insert(widths.begin() + column, width);
  m_model->beginResetModel();
  m_model->columns.insert(m_model->columns.begin() + column,
                          Model::Column{QString::fromStdWString(title), ColumnAlignment(align)});
  m_model->endResetModel();
  for (int c = 0; c <= count; ++c)
    setColumnWidth(c, widths[static_cast<size_t>(c)]);
  return column;
}

int VirtualListCtrl::GetColumnCount() const
{
  return static_cast<int>(m_model->columns.size());
}

void VirtualListCtrl::SetColumnTitle(int column, const std::wstring& title)
{
  if (column < 0 || column >= GetColumnCount())
    return;
  m_model->columns[static_cast<size_t>(column)].title = QString::fromStdWString(title);
  // Refreshes the title without a reset, so the selection survives.
  Q_EMIT m_model->headerDataChanged(Qt::Horizontal, column, column);
}

std::wstring VirtualListCtrl::GetColumnTitle(int column) const
{
  if (column < 0 || column >= GetColumnCount())
    return {};
  return m_model->columns[static_cast<size_t>(column)].title.toStdWString();
}

void VirtualListCtrl::SetTextSource(TextSource source)
{
  m_model->beginResetModel();
  m_model->source = std::move(source);
  m_model->endResetModel();
}

// Selection watchers run while the old row count is still in place. A negative count becomes 0,
// and an unchanged count still resets, which makes the view fetch its texts anew.
void VirtualListCtrl::SetItemCount(int count)
{
  // A reset drops the selection without a word; cleared first, its watchers hear of it.
  selectionModel()->clearSelection();
  m_model->beginResetModel();
  m_model->rows = std::max(count, 0);
  m_model->endResetModel();
}

int VirtualListCtrl::GetItemCount() const
{
  return m_model->rows;
}

std::wstring VirtualListCtrl::GetItemText(int row, int column) const
{
  return m_model->Inside(row, column) ? m_model->source(row, column) : std::wstring();
}

std::vector<int> VirtualListCtrl::GetSelectedRows() const
{
  // Ranges come in no fixed order: 5 to 6 before 2 to 3 yields 2, 3, 5, 6 after the sort, and a
  // row found in two ranges is kept once.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r)
      rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Replaces the selection; rows out of range are skipped, and an empty list clears it. The
// selection model is addressed directly, so several rows can be selected although the view's mode
// allows the user one.
void VirtualListCtrl::SelectRows(const std::vector<int>& rows)
{
  QItemSelection selection;
  const int last = GetColumnCount() - 1;
  for (int r : rows)
    if (r >= 0 && r < m_model->rows && last >= 0)
      selection.select(m_model->index(r, 0), m_model->index(r, last));
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Leaves the window colours that Delegate filled in before the call; an override changes them for
// one cell.
void VirtualListCtrl::OnCustomDraw(int, int, CellColors&) const {}

}  // namespace platform
