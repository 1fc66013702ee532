/*
 * Turns a tree widget into a flat table: each row is a top-level item, and a column's title and
 * alignment live on the header item. The delegate installed by the constructor reads that
 * alignment and asks OnCustomDraw for colours whenever a cell's style is prepared, so no colours
 * are stored in the rows. Insertion clamps its index, while text access outside the rows or
 * columns gives an empty text or false.
 */
#include "platform/qt/list_ctrl.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

QString ToQ(const std::wstring& s)
{
  return QString::fromStdWString(s);
}

}  // namespace

// Asks the list for each cell's colours as it is painted.
class ListCtrlDelegate : public QStyledItemDelegate {
public:
  explicit ListCtrlDelegate(ListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    // The base fills the option from the model, background included, so it has to run before the
    // changes below.
    QStyledItemDelegate::initStyleOption(option, index);
    // A column's cells take its alignment, as its title does.
    const QVariant align = list_->headerItem()->data(index.column(), Qt::TextAlignmentRole);
    if (align.isValid())
      option->displayAlignment = Qt::Alignment(align.toInt());
    // Starting values, kept when the override leaves a cell alone.
    ListCtrl::CellColors colors{kColorWindowText, kColorWindow};
    list_->OnCustomDraw(index.row(), index.column(), colors);
    option->backgroundBrush = ToQColor(colors.background);
    option->palette.setColor(QPalette::Text, ToQColor(colors.text));
  }

private:
  ListCtrl* list_;
};

ListCtrl::ListCtrl(QWidget* parent) : QTreeWidget(parent)
{
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setItemDelegate(new ListCtrlDelegate(this));
  // QTreeWidget starts with one column; removing it lets the first InsertColumn create column 0.
  setColumnCount(0);
  header()->setStretchLastSection(false);
}

int ListCtrl::InsertColumn(int column, const std::wstring& title, int width, ColumnAlign align)
{
  const int count = columnCount();
  column = std::clamp(column, 0, count);
  QTreeWidgetItem* head = headerItem();
  QStringList titles;
  for (int c = 0; c < count; ++c)
    titles << head->text(c);
  titles.insert(column, ToQ(title));
  setColumnCount(count + 1);
  setHeaderLabels(titles);
  // Shift the row texts right of the new column.
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    // count is now the last column's index. Going right to left reads each text before it is
    // overwritten: with three old columns and column 1, text 2 moves to 3, then 1 to 2.
    for (int c = count; c > column; --c)
      item->setText(c, item->text(c - 1));
    item->setText(column, QString());
  }
  head->setTextAlignment(column, ColumnAlignment(align));
  setColumnWidth(column, width);
  return column;
}

std::wstring ListCtrl::GetColumnTitle(int column) const
{
  if (column < 0 || column >= columnCount())
    return {};
  return headerItem()->text(column).toStdWString();
}

int ListCtrl::InsertItem(int row, const std::wstring& text)
{
  row = std::clamp(row, 0, topLevelItemCount());
  auto* item = new QTreeWidgetItem;
  item->setText(0, ToQ(text));
  insertTopLevelItem(row, item);
  return row;
}

bool ListCtrl::SetItemText(int row, int column, const std::wstring& text)
{
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount())
    return false;
  item->setText(column, ToQ(text));
  return true;
}

std::wstring ListCtrl::GetItemText(int row, int column) const
{
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount())
    return {};
  return item->text(column).toStdWString();
}

bool ListCtrl::DeleteItem(int row)
{
  // Taking the item out passes its ownership here; a row outside the list gives null, which delete
  // accepts.
  QTreeWidgetItem* item = takeTopLevelItem(row);
  delete item;
  return item != nullptr;
}

int ListCtrl::GetSelectedRow() const
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

void ListCtrl::SetSelectedRow(int row)
{
  // Clearing first means a row outside the list, such as -1, leaves nothing selected.
  clearSelection();
  if (QTreeWidgetItem* item = topLevelItem(row))
    item->setSelected(true);
}

void ListCtrl::OnCustomDraw(int, int, CellColors&) const {}

}  // namespace platform
