// GridDlgSearchLine: the record grid's search dialog. One of four conditions is chosen by its
// radio button (record number, test time in milliseconds, step, cycle) and only its input is
// enabled; OK closes with OK and the condition (an empty or unreadable number or time is refused
// with a message, and the dialog stays open), which the grid then looks up in the test's
// statistics (FindSearchPosition) on its worker.
//
// The statistics (for the numbers of steps and cycles) are borrowed and must outlive the dialog.
// User-interface thread only.
#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <optional>

#include "platform/qt/dialog.h"
#include "program/grid/grid_search.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gridview {

// The entries "1" to count of a drop-down list, each text made when the list asks for it: a test
// of a million steps opens its search dialog without a million items.
class NumberListModel : public QAbstractListModel {
public:
  NumberListModel(int count, QObject* parent) : QAbstractListModel(parent), m_count(count) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // How many entry texts the list has asked for so far.
  uint64_t TextsMade() const { return m_textsMade; }

private:
  int m_count;
  mutable uint64_t m_textsMade = 0;
};

class GridDlgSearchLine : public platform::Dialog {
public:
  GridDlgSearchLine(CDataStatistics& statistics, int language, QWidget* parent = nullptr);

  // The condition the controls describe now.
  SearchRequest Request() const;
  // The condition OK closed with; empty before OK.
  std::optional<SearchRequest> Chosen() const { return m_chosen; }
  // Checks a condition's radio button and enables only its input.
  void OnChooseCondition(SearchBy by);

  QRadioButton* Radio(SearchBy by) const;
  QLineEdit* NumberEdit() const { return m_number; }
  QLineEdit* TimeEdit() const { return m_time; }
  QComboBox* StepList() const { return m_steps; }
  QComboBox* CycleList() const { return m_cycles; }

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  CDataStatistics& m_statistics;
  int m_language = 0;
  std::optional<SearchRequest> m_chosen;
  QLabel* m_prompt = nullptr;
  QRadioButton* m_byNumber = nullptr;
  QRadioButton* m_byTime = nullptr;
  QRadioButton* m_byStep = nullptr;
  QRadioButton* m_byCycle = nullptr;
  QLineEdit* m_number = nullptr;
  QLineEdit* m_time = nullptr;
  QComboBox* m_steps = nullptr;
  QComboBox* m_cycles = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace gridview
