/*
 * Builds the chooser of one side's record and the list of code pairs, and converts both between
 * widgets and settings values. In the side box every radio toggle runs UpdateControls, which
 * derives the state of both number edits from the checked kind, so no copy of the choice is kept.
 * The pair box holds its pairs twice, as codes in m_pairs and as lines in the list widget, tied
 * together by row number, so a change has to reach both in the same order. Texts and choices come
 * after construction, through the Set methods.
 */
#include "program/dcirview/dcr_choice_boxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "program/settings/setting_text.h"

namespace dcirview {

namespace {

using dcir::DcrRecordKind;

// Side() reports both numbers whatever the kind, so an untouched edit still yields 2 or 200 while
// another radio is checked.
constexpr const char* kCountPreset = "2";
constexpr const char* kMsPreset = "200";

// The pattern also matches an empty text, so the user can clear the edit. The validator restrains
// typing only; setText goes past it.
QLineEdit* DigitEdit(QWidget* parent, const char* preset)
{
  auto* edit = new QLineEdit(QString::fromLatin1(preset), parent);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  edit->setMaximumWidth(60);
  edit->setEnabled(false);
  return edit;
}

}  // namespace

int32_t EditNumber(const QLineEdit* edit)
{
  return setting_text::ReadInt(edit->text().toStdWString());
}

// The boxes belong to `parent`, and `layout` takes over the inner row layout; the two references
// only hand the pointers back.
void AddSideBoxes(QBoxLayout& layout, QWidget* parent, CDcrSideBox*& first, CDcrSideBox*& second)
{
  auto* sides = new QHBoxLayout;
  first = new CDcrSideBox(parent);
  second = new CDcrSideBox(parent);
  sides->addWidget(first);
  sides->addWidget(second);
  layout.addLayout(sides);
}

CDcrSideBox::CDcrSideBox(QWidget* parent) : QGroupBox(parent)
{
  auto* grid = new QGridLayout(this);
  // A radio's index is its kind's enum value and also its grid row. The edits sit in rows 1 and 2,
  // so reordering DcrRecordKind means moving them too.
  for (int k = 0; k < dcir::kRecordKindCount; ++k) {
    m_radios[static_cast<size_t>(k)] = new QRadioButton(this);
    grid->addWidget(m_radios[static_cast<size_t>(k)], k, 0);
    // One switch emits twice, for the radio going off and the one coming on. UpdateControls reads
    // the current state instead of the signal's argument, so the last call settles it.
    connect(m_radios[static_cast<size_t>(k)], &QRadioButton::toggled, this,
            [this] { UpdateControls(); });
  }
  m_count = DigitEdit(this, kCountPreset);
  m_ms = DigitEdit(this, kMsPreset);
  for (size_t i = 0; i < m_labels.size(); ++i)
    m_labels[i] = new QLabel(this);
  grid->addWidget(m_count, 1, 1);
  grid->addWidget(m_labels[0], 1, 2);
  grid->addWidget(m_ms, 2, 1);
  grid->addWidget(m_labels[1], 2, 2);
  grid->setColumnStretch(3, 1);
}

QRadioButton* CDcrSideBox::Radio(DcrRecordKind kind) const
{
  return m_radios[static_cast<size_t>(kind)];
}

void CDcrSideBox::SetTexts(int language, const std::wstring& title)
{
  setTitle(Q(title));
  Radio(DcrRecordKind::First)->setText(Q(Tr(language, L"第一条记录", L"First Record")));
  Radio(DcrRecordKind::Nth)->setText(Q(Tr(language, L"第", L"At")));
  Radio(DcrRecordKind::AtMs)->setText(Q(Tr(language, L"第", L"At")));
  Radio(DcrRecordKind::Last)->setText(Q(Tr(language, L"最后一条记录", L"Last Record")));
  m_labels[0]->setText(Q(Tr(language, L"条记录", L"the Record")));
  m_labels[1]->setText(Q(Tr(language, L"ms记录", L"ms's Record")));
}

void CDcrSideBox::SetSide(const dcir::SideSetting& side)
{
  Radio(side.kind)->setChecked(true);
  if (side.kind == DcrRecordKind::Nth)
    m_count->setText(QString::number(side.count));
  else if (side.kind == DcrRecordKind::AtMs)
    m_ms->setText(QString::number(side.ms));
  // setChecked emits nothing when the radio was already checked, so the edits are brought in line
  // here in any case.
  UpdateControls();
}

DcrRecordKind CDcrSideBox::Kind() const
{
  for (int k = 0; k < dcir::kRecordKindCount; ++k)
    if (m_radios[static_cast<size_t>(k)]->isChecked())
      return static_cast<DcrRecordKind>(k);
  // No radio is checked between construction and the first SetSide; that state counts as First.
  return DcrRecordKind::First;
}

dcir::SideSetting CDcrSideBox::Side() const
{
  return {Kind(), EditNumber(m_count), EditNumber(m_ms)};
}

void CDcrSideBox::UpdateControls()
{
  m_count->setEnabled(Kind() == DcrRecordKind::Nth);
  m_ms->setEnabled(Kind() == DcrRecordKind::AtMs);
}

// `line` must be callable, since OnAddPair uses it untested; `repeat` may be empty.
CDcrPairBox::CDcrPairBox(QWidget* parent, LineOf line, OnRepeat repeat)
    : QWidget(parent), m_line(std::move(line)), m_repeat(std::move(repeat))
{
  auto* grid = new QGridLayout(this);
  m_earlierLabel = new QLabel(this);
  m_laterLabel = new QLabel(this);
  m_earlier = new QComboBox(this);
  m_later = new QComboBox(this);
  m_add = new QPushButton(this);
  m_delete = new QPushButton(this);
  m_list = new QListWidget(this);
  grid->addWidget(m_earlierLabel, 0, 0);
  grid->addWidget(m_earlier, 0, 1);
  grid->addWidget(m_laterLabel, 1, 0);
  grid->addWidget(m_later, 1, 1);
  grid->addWidget(m_add, 0, 2);
  grid->addWidget(m_delete, 1, 2);
  grid->addWidget(m_list, 2, 0, 1, 3);
  m_list->setMaximumHeight(90);
  connect(m_add, &QPushButton::clicked, this, [this] { OnAddPair(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDeletePair(); });
  // The row is -1 when the list loses its current line, for example when SetPairs clears it.
  connect(m_list, &QListWidget::currentRowChanged, this,
          [this](int row) { m_delete->setEnabled(row >= 0 && m_list->isEnabled()); });
  m_delete->setEnabled(false);
}

void CDcrPairBox::SetTexts(const std::wstring& earlier, const std::wstring& later,
                           const std::wstring& add, const std::wstring& remove)
{
  m_earlierLabel->setText(Q(earlier));
  m_laterLabel->setText(Q(later));
  m_add->setText(Q(add));
  m_delete->setText(Q(remove));
}

void CDcrPairBox::SetChoices(const std::vector<Choice>& choices, int selected)
{
  for (QComboBox* box : {m_earlier, m_later}) {
    box->clear();
    for (const Choice& c : choices)
      box->addItem(Q(c.name), int{c.code});
    // An index outside the list leaves nothing selected, and OnAddPair then adds nothing.
    box->setCurrentIndex(selected);
  }
}

void CDcrPairBox::SetPairs(const std::vector<dcir::CodePair>& pairs, const LineOf& line)
{
  m_pairs = pairs;
  m_list->clear();
  // A given `line` words this filling only; pairs added later by hand use m_line.
  for (const dcir::CodePair& p : pairs)
    m_list->addItem(Q(line ? line(p) : m_line(p)));
}

void CDcrPairBox::EnableChoice(bool on)
{
  for (QWidget* w : std::initializer_list<QWidget*>{m_earlierLabel, m_laterLabel, m_earlier,
                                                    m_later, m_add, m_list})
    w->setEnabled(on);
  m_delete->setEnabled(false);
}

void CDcrPairBox::OnAddPair()
{
  // Without a selection currentData() is invalid and would read as code 0, adding a pair nobody
  // chose.
  if (m_earlier->currentIndex() < 0 || m_later->currentIndex() < 0)
    return;
  const dcir::CodePair pair{static_cast<uint8_t>(m_earlier->currentData().toInt()),
                            static_cast<uint8_t>(m_later->currentData().toInt())};
  if (std::find(m_pairs.begin(), m_pairs.end(), pair) != m_pairs.end()) {
    if (m_repeat)
      m_repeat();
    return;
  }
  m_pairs.push_back(pair);
  m_list->addItem(Q(m_line(pair)));
}

void CDcrPairBox::OnDeletePair()
{
  const int row = m_list->currentRow();
  if (row >= 0 && static_cast<size_t>(row) < m_pairs.size()) {
    // takeItem gives up ownership, hence the delete. It can also move the current row, so the
    // erase uses the row read beforehand: deleting row 1 of three leaves old pair 2 at index 1 in
    // both lists.
    delete m_list->takeItem(row);
    m_pairs.erase(m_pairs.begin() + row);
  }
  // Comes last because taking the item may have made a neighbour current and so enabled Delete
  // again.
  m_delete->setEnabled(false);
}

}  // namespace dcirview
