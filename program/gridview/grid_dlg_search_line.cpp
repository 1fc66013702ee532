/*
 * Lets the user pick one of four search conditions and keeps it as a SearchRequest. The
 * constructor sets the Chinese texts; OnInitDialog replaces them for language 1, fills the step
 * and cycle lists and selects the record number. Each radio click goes through OnChooseCondition,
 * which keeps the checked radio, the enabled input and the focus together. OnOK refuses unreadable
 * text, otherwise stores Request() in m_chosen and closes.
 */
#include "program/gridview/grid_dlg_search_line.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "platform/qt/message_box.h"
#include "program/data/data_statistics.h"
#include "program/dialogs/dialog_parts.h"

namespace gridview {

namespace {

QString Text(const wchar_t* text)
{
  return QString::fromWCharArray(text);
}

// Gives a list the entries "1" to count without an item each, and a width for the longest of
// them without measuring every entry.
void FillNumberList(QComboBox& list, size_t count)
{
  // Qt counts model rows in int, so a larger count is capped before the cast.
  const int entries = static_cast<int>(std::min<size_t>(count, INT_MAX));
  list.setModel(new NumberListModel(entries, &list));  // the list deletes the model it had
  // With uniform sizes the view measures one entry and uses its size for the others, instead of
  // asking for each text.
  if (auto* view = qobject_cast<QListView*>(list.view()))
    view->setUniformItemSizes(true);
  list.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The last entry has the most digits, so it sets the width: 1200 entries give 4 + 1 = 5
  // characters.
  list.setMinimumContentsLength(static_cast<int>(QString::number(entries).size()) + 1);
  if (entries > 0)
    list.setCurrentIndex(0);
}

}  // namespace

// The list is flat: a valid parent is an entry, and entries have no children.
int NumberListModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : m_count;
}

// Row 0 reads "1": the texts count from 1, while the index passed on by Request() counts from 0. A
// role other than display or edit gets an empty QVariant and is not counted in m_textsMade.
QVariant NumberListModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() < 0 || index.row() >= m_count ||
      (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  ++m_textsMade;
  return QString::number(index.row() + 1);
}

// The statistics are only kept by reference here; their sizes are read in OnInitDialog.
GridDlgSearchLine::GridDlgSearchLine(CDataStatistics& statistics, int language, QWidget* parent)
    : platform::Dialog(parent), m_statistics(statistics), m_language(language)
{
  auto* column = new QVBoxLayout(this);
  m_prompt = new QLabel(Text(L"选择一项进行搜索:"), this);
  column->addWidget(m_prompt);
  auto* grid = new QGridLayout;
  m_byNumber = new QRadioButton(Text(L"数据序号:"), this);
  m_byTime = new QRadioButton(Text(L"测试时间:"), this);
  m_byStep = new QRadioButton(Text(L"工步号:"), this);
  m_byCycle = new QRadioButton(Text(L"循环号:"), this);
  m_number = new QLineEdit(this);
  m_time = new QLineEdit(this);
  m_steps = new QComboBox(this);
  m_cycles = new QComboBox(this);
  grid->addWidget(m_byNumber, 0, 0);
  grid->addWidget(m_number, 0, 1);
  grid->addWidget(m_byTime, 1, 0);
  grid->addWidget(m_time, 1, 1);
  grid->addWidget(new QLabel(Text(L"ms"), this), 1, 2);
  grid->addWidget(m_byStep, 2, 0);
  grid->addWidget(m_steps, 2, 1);
  grid->addWidget(m_byCycle, 3, 0);
  grid->addWidget(m_cycles, 3, 1);
  column->addLayout(grid);
  column->addLayout(MakeOkCancelRow(this, Text(L"确定"), Text(L"取消"), &m_ok, &m_cancel));
  setWindowTitle(Text(L"搜索"));
  const std::pair<QRadioButton*, SearchBy> radios[] = {{m_byNumber, SearchBy::kRecordNumber},
                                                       {m_byTime, SearchBy::kTestTime},
                                                       {m_byStep, SearchBy::kStep},
                                                       {m_byCycle, SearchBy::kCycle}};
  // The init capture gives each lambda its own copy of the condition. clicked comes from the user
  // and not from setChecked, so OnChooseCondition can check the radio without being called again.
  for (const auto& [radio, by] : radios)
    connect(radio, &QRadioButton::clicked, this, [this, by = by] { OnChooseCondition(by); });
}

void GridDlgSearchLine::OnInitDialog()
{
  if (m_language == 1) {
    setWindowTitle(Text(L"Search"));
    m_byNumber->setText(Text(L"Record No.:"));
    m_byTime->setText(Text(L"Run Time:"));
    m_byStep->setText(Text(L"StepID:"));
    m_byCycle->setText(Text(L"CycleID"));
    m_ok->setText(Text(L"OK"));
    m_cancel->setText(Text(L"CANCEL"));
    m_prompt->setText(Text(L"Choose One Condition to search"));
  }
  FillNumberList(*m_steps, m_statistics.Steps().size());
  FillNumberList(*m_cycles, m_statistics.Cycles().size());
  OnChooseCondition(SearchBy::kRecordNumber);
}

// kNone has no radio button and gives null, so callers must test the result.
QRadioButton* GridDlgSearchLine::Radio(SearchBy by) const
{
  switch (by) {
    case SearchBy::kRecordNumber: return m_byNumber;
    case SearchBy::kTestTime: return m_byTime;
    case SearchBy::kStep: return m_byStep;
    case SearchBy::kCycle: return m_byCycle;
    case SearchBy::kNone: break;
  }
  return nullptr;
}

void GridDlgSearchLine::OnChooseCondition(SearchBy by)
{
  if (QRadioButton* radio = Radio(by))
    radio->setChecked(true);
  m_number->setEnabled(by == SearchBy::kRecordNumber);
  m_time->setEnabled(by == SearchBy::kTestTime);
  m_steps->setEnabled(by == SearchBy::kStep);
  m_cycles->setEnabled(by == SearchBy::kCycle);
  // The inputs have different types, so each is cast to QWidget* to give the conditional
  // expression one common type.
  QWidget* input = by == SearchBy::kRecordNumber ? static_cast<QWidget*>(m_number)
                   : by == SearchBy::kTestTime   ? static_cast<QWidget*>(m_time)
                   : by == SearchBy::kStep       ? static_cast<QWidget*>(m_steps)
                                                 : static_cast<QWidget*>(m_cycles);
  input->setFocus();
}

// Steps and cycles are passed as list indexes from 0: the entry "5" gives the value 4. A chosen
// but empty list has index -1 and leaves the request as it was constructed. Unreadable text
// becomes 0 here, but OnOK refuses such text first, so Chosen() does not hold that substitute.
SearchRequest GridDlgSearchLine::Request() const
{
  SearchRequest request;
  if (m_byNumber->isChecked()) {
    request.by = SearchBy::kRecordNumber;
    request.value = ParseSearchNumber(m_number->text().toStdWString()).value_or(0);
  } else if (m_byTime->isChecked()) {
    request.by = SearchBy::kTestTime;
    request.value = ParseSearchNumber(m_time->text().toStdWString()).value_or(0);
  } else if (m_byStep->isChecked() && m_steps->currentIndex() >= 0) {
    request.by = SearchBy::kStep;
    request.value = m_steps->currentIndex();
  } else if (m_byCycle->isChecked() && m_cycles->currentIndex() >= 0) {
    request.by = SearchBy::kCycle;
    request.value = m_cycles->currentIndex();
  }
  return request;
}

void GridDlgSearchLine::OnOK()
{
  // An empty or unreadable number names no record: the dialog stays open on its edit.
  QLineEdit* edit = m_byNumber->isChecked() ? m_number : m_byTime->isChecked() ? m_time : nullptr;
  if (edit && !ParseSearchNumber(edit->text().toStdWString())) {
    platform::MessageBox(this, BadSearchNumberText(m_language), L"", platform::kMbOk);
    edit->setFocus();
    // With the text selected, the next key typed replaces the refused entry.
    edit->selectAll();
    return;
  }
  // Stored before the dialog ends, so the caller finds the condition as soon as the modal call
  // returns.
  m_chosen = Request();
  EndDialog(platform::kIdOk);
}

}  // namespace gridview
