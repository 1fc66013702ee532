/*
 * Serves the comparison table to a Qt view as flat rows of text. The column count comes from the
 * headers, the alignment from the table's mode and the texts from the row's cells, so SetTable
 * must receive headers that fit the mode.
 */
#include "program/comparisonview/contrast_table_model.h"

#include <utility>

void ContrastTableModel::SetTable(ContrastTable table, std::vector<std::wstring> headers)
{
  // Both members change inside the reset, so that a view never sees new rows with old headers.
  beginResetModel();
  m_table = std::move(table);
  m_headers = std::move(headers);
  endResetModel();
}

void ContrastTableModel::SetHeaders(std::vector<std::wstring> headers)
{
  // Another count would change the number of columns without a reset, so such a list is ignored.
  if (headers.size() != m_headers.size())
    return;
  m_headers = std::move(headers);
  if (!m_headers.empty())
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_headers.size()) - 1);
}

int ContrastTableModel::rowCount(const QModelIndex& parent) const
{
  // A valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int ContrastTableModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ContrastTableModel::Alignment(int column) const
{
  const std::vector<ContrastTableColumn>& columns = ContrastTableColumns(m_table.mode);
  // A column outside the mode's list gets no alignment of its own.
  if (column < 0 || static_cast<size_t>(column) >= columns.size())
    return {};
  switch (columns[static_cast<size_t>(column)].align) {
    case ContrastAlign::kLeft: return int(Qt::AlignLeft | Qt::AlignVCenter);
    case ContrastAlign::kRight: return int(Qt::AlignRight | Qt::AlignVCenter);
    case ContrastAlign::kCenter: break;
  }
  return int(Qt::AlignCenter);
}

QVariant ContrastTableModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  if (role == Qt::TextAlignmentRole)
    return Alignment(index.column());
  if (role != Qt::DisplayRole)
    return {};
  const std::vector<std::wstring>& cells = m_table.rows[static_cast<size_t>(index.row())].cells;
  const auto column = static_cast<size_t>(index.column());
  // A row may hold fewer cells than there are headers; the rest show as empty text.
  return column < cells.size() ? QString::fromStdWString(cells[column]) : QString();
}

QVariant ContrastTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  // Row headers and sections out of range fall back to Qt's default, which numbers them from 1.
  if (orientation != Qt::Horizontal || section < 0 ||
      static_cast<size_t>(section) >= m_headers.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::TextAlignmentRole)
    return Alignment(section);
  if (role != Qt::DisplayRole)
    return {};
  return QString::fromStdWString(m_headers[static_cast<size_t>(section)]);
}
