// CLogModDlg: the device-log window of an opened test. It lists the device-log records of the file
// in 18 columns (columns 1 to 4 hidden but copied and exported), filters them by log kind, sorts
// on a header click (the title of the sort column carries ▲ or ▼), copies the selected rows to the
// clipboard and exports every row to a text file (code page 936, CR LF), and remembers the record
// last double-clicked for its owner (the record grid), which moves its cursor there.
//
// The rules are the plain functions of log_rows.h; this window keeps the records, the rows shown
// and the sort state. The list reads its cells on demand, so large logs (100,000 records and more)
// fill at once. The window lives as long as its owner and is hidden, not destroyed, when closed;
// Enter and Escape do not close it. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/dialogs/log_rows.h"

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class CLogListModel;

class CLogModDlg : public platform::Dialog {
public:
  static constexpr unsigned kIdCopy = 10503;
  static constexpr unsigned kIdExport = 10504;

  explicit CLogModDlg(QWidget* owner = nullptr);
  ~CLogModDlg() override;

  // The channel of the test (the first query condition), shown in the query fields.
  void SetQueryChannel(unsigned deviceNo, unsigned unitId, unsigned channel);
  // Takes a copy of the records (numbered in this order) and fills the list with the chosen kind.
  void SetLogRecords(const std::vector<DeviceLogRecord>& records);
  // Disables the query fields and buttons; the kind list and the record list stay enabled.
  void EnableQueryControls();
  // Runs the dialog initialisation once more: every text, the column titles and the date fields
  // in the current language, the kind list back to all records, no record chosen. The owner
  // calls it when the program's language or data changed.
  void InitDialogAgain();

  // Chooses an entry of the kind list (0 all, 1 client, 2 server, 3 hardware) as the user does.
  void SelectKind(int index);
  // A click on a column header.
  void OnColumnClick(int column);
  // A double click on a shown row (-1: beside the rows, which changes nothing).
  void OnRowDoubleClick(int row);
  // Commands of the context menu.
  void OnCopy();
  void OnExport();

  // The record (position in the records) last double-clicked; -1 for none.
  int ChosenPosition() const { return m_chosen; }
  bool IsShownFlag() const { return m_shown; }
  void SetShownFlag(bool shown) { m_shown = shown; }

  // What the list shows, for the owner and tests.
  int RowCount() const;
  std::wstring CellText(int row, int column) const;
  std::wstring HeaderText(int column) const;
  int SortColumn() const { return m_sortColumn; }
  bool SortAscending() const { return m_ascending; }
  void SelectRows(const std::vector<int>& rows);
  QTreeView* List() const { return m_list; }
  QLineEdit* UnitEdit() const { return m_unit; }
  QLineEdit* ChannelEdit() const { return m_channel; }
  // The query column, for tests: its group, its seven labels, fields and two buttons.
  QWidget* QueryGroup() const;
  std::vector<QWidget*> QueryLabels() const;
  std::vector<QWidget*> QueryFields() const;
  std::vector<QWidget*> QueryButtons() const;

protected:
  void OnInitDialog() override;
  void OnCancel() override;
  void OnSize(int cx, int cy) override;
  bool OnCommand(unsigned id) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  void InitControls();
  // Widens the query column's labels, fields and buttons to their texts in the current language.
  void FitQueryColumn();
  void FilterAndFill();
  void FitColumns();
  void OnKindChanged();
  void ShowContextMenu(const QPoint& at);
  std::vector<LogRowTexts> RowsOf(const std::vector<int>& rows) const;
  void Say(const std::wstring& text, int titleId, unsigned icon);

  std::vector<DeviceLogRecord> m_records;
  std::unique_ptr<CLogListModel> m_model;
  int m_sortColumn = 0;
  bool m_ascending = true;
  int m_chosen = -1;
  bool m_shown = false;
  int m_groupWidth = 0;   // the query column's width (FitQueryColumn)
  int m_buttonWidth = 0;  // the width of its two buttons

  QGroupBox* m_group = nullptr;
  QLineEdit* m_device = nullptr;
  QLineEdit* m_unit = nullptr;
  QLineEdit* m_channel = nullptr;
  QDateTimeEdit* m_begin = nullptr;
  QDateTimeEdit* m_end = nullptr;
  QComboBox* m_kind = nullptr;
  QLineEdit* m_description = nullptr;
  QPushButton* m_query = nullptr;
  QPushButton* m_reset = nullptr;
  std::vector<QLabel*> m_labels;
  QTreeView* m_list = nullptr;
};
