// ContrastTableModel: the comparison table's rows (ContrastTable, program/comparison) as a Qt table
// model: one display text per cell, the column's alignment, and the header texts, which a language
// switch replaces without touching the cells.
//
// The model holds a copy of the table (texts, and item pointers that the comparison's file list
// owns and that live as long as the model shows them). User-interface thread only.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "program/comparison/contrast_table.h"

class ContrastTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;

  // Shows a new table with the headers of its mode.
  void SetTable(ContrastTable table, std::vector<std::wstring> headers);
  // Replaces the header texts (as many as there are columns).
  void SetHeaders(std::vector<std::wstring> headers);
  const ContrastTable& Table() const { return m_table; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

private:
  QVariant Alignment(int column) const;

  ContrastTable m_table;
  std::vector<std::wstring> m_headers;
};
