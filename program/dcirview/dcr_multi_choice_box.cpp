/*
 * Lets the user pick several records for each of two pulse sections and stores that choice in a
 * settings file. Key presses and text changes in a slot edit go to m_slots, whose SlotEffect says
 * what text and caret to set; m_own marks texts set by the program. A new count refills both edits
 * of its side with a template. Controls() takes one snapshot of all widgets, on which Check and
 * the default saving build, while Apply writes loaded sections back. SetFileSections replaces what
 * is saved and how a loaded file is applied.
 */
#include "program/dcirview/dcr_multi_choice_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/reports/report_output.h"

namespace dcirview {

namespace {

// Digits map to Other like letters do, so keyPressEvent has to tell them apart by the typed text.
dcir::SlotKey KeyOf(int key)
{
  switch (key) {
    case Qt::Key_Backspace: return dcir::SlotKey::Backspace;
    case Qt::Key_Delete: return dcir::SlotKey::Delete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return dcir::SlotKey::Enter;
    case Qt::Key_Comma: return dcir::SlotKey::Comma;
    default: return dcir::SlotKey::Other;
  }
}

constexpr const wchar_t* kFileFilter = L"xml files(*.xml)|*.xml|";
constexpr const wchar_t* kFileExtension = L"xml";

// Starting folder of both file dialogs; empty when HOME is not set.
std::wstring HomeFolder()
{
  const char* home = std::getenv("HOME");
  return home ? platform::Utf8ToWide(home) : std::wstring();
}

// Keys that type no digit but must still reach QLineEdit, so that the caret can be moved.
bool IsEditingKey(const QKeyEvent* e)
{
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab: return true;
    default: return false;
  }
}

// `side` is 0 or 1, while the control fields are numbered 1 and 2. The drop-down's item index is
// one less than the count: item 0 means one record. The slot texts are not copied; Check passes
// them separately.
dcir::SideChoices SideOf(const dcir::ChoiceControls& c, int side)
{
  dcir::SideChoices s;
  s.count = (side == 0 ? c.count1Item : c.count2Item) + 1;
  s.first = side == 0 ? c.first1 : c.first2;
  s.last = side == 0 ? c.last1 : c.last2;
  s.useNth = side == 0 ? c.useNth1 : c.useNth2;
  s.useMs = side == 0 ? c.useMs1 : c.useMs2;
  return s;
}

}  // namespace

std::wstring ParamSaveFailedText(int language, int error)
{
  return std::wstring(Tr(language, L"保存失败", L"Save failed")) + L"\r\n" +
         reports::OutputCauseText(error, language);
}

CDcrSlotEdit::CDcrSlotEdit(QWidget* parent) : QLineEdit(parent)
{
  // textChanged fires for typing, pasting and setText alike, so m_own is passed along to tell the
  // program's texts from the user's.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
    Apply(m_slots.TextChanged(now.toStdWString(), m_own));
  });
}

// setText emits textChanged before it returns, so the flag needs to be up only around this call.
void CDcrSlotEdit::SetOwnText(const std::wstring& text)
{
  m_own = true;
  setText(QString::fromStdWString(text));
  m_own = false;
}

void CDcrSlotEdit::Apply(const dcir::SlotEffect& effect)
{
  // The text goes first: setText moves the caret to the end and would undo a position set earlier.
  if (effect.text)
    SetOwnText(*effect.text);
  if (effect.caret)
    setCursorPosition(static_cast<int>(*effect.caret));
}

void CDcrSlotEdit::keyPressEvent(QKeyEvent* e)
{
  const dcir::SlotKey key = KeyOf(e->key());
  const std::wstring text = this->text().toStdWString();
  // The selection as a half-open range: with characters 2 and 3 selected, start is 2 and end is 4.
  // Without a selection both are the caret.
  const size_t start = static_cast<size_t>(hasSelectedText() ? selectionStart() : cursorPosition());
  const size_t end = hasSelectedText() ? start + static_cast<size_t>(selectedText().size()) : start;
  const dcir::SlotEffect effect = m_slots.KeyDown(key, text, start, end);
  // A consumed key must not reach QLineEdit as well, or it would edit the text a second time.
  if (effect.consumed) {
    Apply(effect);
    e->accept();
    return;
  }
  // Ctrl+V ends here too, as its text is no digit; pasting from the context menu arrives through
  // textChanged. Backspace, Delete, Enter and comma go on to QLineEdit when m_slots did not
  // consume them.
  const QString typed = e->text();
  const bool digit = typed.size() == 1 && typed[0].isDigit();
  if (key == dcir::SlotKey::Other && !digit && !IsEditingKey(e)) {
    e->accept();  // digits only from the keyboard
    return;
  }
  QLineEdit::keyPressEvent(e);
}

CDcrMultiChoiceBox::CDcrMultiChoiceBox(QWidget* parent, int language) : QWidget(parent)
{
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  auto* sides = new QHBoxLayout;
  // Qt shows the doubled ampersand as one; a single one would mark a shortcut letter.
  BuildSide(m_sides[0], language, L"前一个脉冲段 V1 && I1", L"Prev pulse sec V1 && I1");
  BuildSide(m_sides[1], language, L"后一个脉冲段 V2 && I2", L"Next pulse sec V2 && I2");
  for (Side& s : m_sides)
    sides->addWidget(s.box);
  top->addLayout(sides);
  auto* row = new QHBoxLayout;
  m_dcir = new QCheckBox(Q(Tr(language, L"计算DCIR值", L"Compute DCIR")), this);
  m_p = new QCheckBox(Q(Tr(language, L"计算P值", L"Compute P")), this);
  m_save = new QPushButton(Q(Tr(language, L"保存参数设置数据", L"Save Setting")), this);
  m_load = new QPushButton(Q(Tr(language, L"载入参数设置数据", L"Load Setting")), this);
  for (QWidget* w : std::initializer_list<QWidget*>{m_dcir, m_p, m_save, m_load})
    row->addWidget(w);
  row->addStretch();
  top->addLayout(row);
  // At least one of DCIR and P stays chosen.
  connect(m_dcir, &QCheckBox::toggled, this, [this](bool on) {
    // The other box then emits toggled(true), which both handlers ignore, so the two cannot
    // trigger each other endlessly.
    if (!on)
      m_p->setChecked(true);
  });
  connect(m_p, &QCheckBox::toggled, this, [this](bool on) {
    if (!on)
      m_dcir->setChecked(true);
  });
  m_dcir->setChecked(true);
  m_p->setChecked(true);
  m_sides[0].last->setChecked(true);
  m_sides[1].first->setChecked(true);
  m_language = language;
  // The defaults cover this box alone. Controls() runs when Save is clicked, not now, so the file
  // gets the state of that moment.
  m_sectionsToSave = [this] { return dcir::ChoiceSections(Controls()); };
  m_applyLoaded = [this](const dcir::ParamSections& loaded) { Apply(loaded); };
  connect(m_save, &QPushButton::clicked, this, [this] { OnSaveSettingFile(); });
  connect(m_load, &QPushButton::clicked, this, [this] { OnLoadSettingFile(); });
}

// Both functions must be callable, as the buttons' handlers call them untested, and `apply` should
// understand the sections that `save` writes.
void CDcrMultiChoiceBox::SetFileSections(SectionsToSave save, ApplyLoaded apply)
{
  m_sectionsToSave = std::move(save);
  m_applyLoaded = std::move(apply);
}

void CDcrMultiChoiceBox::OnSaveSettingFile()
{
  const auto path = platform::GetSaveFileName(this, L"", kFileFilter, HomeFolder(), kFileExtension);
  if (!path)
    return;
  int error = 0;
  const bool saved = dcir::SaveParamFile(platform::PosixFiles(), platform::WideToUtf8(*path),
                                         m_sectionsToSave(), dcir::LocalTimeNow(), &error);
  platform::MessageBox(this, saved ? L"保存完毕" : ParamSaveFailedText(m_language, error), L"");
}

void CDcrMultiChoiceBox::OnLoadSettingFile()
{
  const auto path = platform::GetOpenFileName(this, L"", kFileFilter, HomeFolder());
  if (!path)
    return;
  const dcir::ParamFileRead read =
      dcir::LoadParamFile(platform::PosixFiles(), platform::WideToUtf8(*path));
  // Tested before the general status so that this case gets its own message. The controls change
  // only after a read that ended as Loaded.
  if (dcir::IsNotStepParamFile(read)) {
    platform::MessageBox(this, dcir::NotStepParamMessage(read), L"");
    return;
  }
  if (read.status != dcir::ParamLoad::Loaded)
    return;
  m_applyLoaded(read.sections);
  platform::MessageBox(this, L"读取完毕", L"");
}

// `s` must be an element of m_sides: its address decides the side number passed to OnCountChange.
void CDcrMultiChoiceBox::BuildSide(Side& s, int language, const wchar_t* zh, const wchar_t* en)
{
  s.box = new QGroupBox(Q(Tr(language, zh, en)), this);
  auto* grid = new QGridLayout(s.box);
  s.count = new QComboBox(s.box);
  for (int k = 1; k <= dcir::kMaxChoiceCount; ++k)
    s.count->addItem(QString::number(k));
  const int side = &s == &m_sides[0] ? 0 : 1;
  // Connected after the items are in: adding the first one already changes the current index, and
  // OnCountChange would then use edits not yet made.
  connect(s.count, &QComboBox::currentIndexChanged, this, [this, side] { OnCountChange(side); });
  grid->addWidget(new QLabel(Q(Tr(language, L"参数个数设置:", L"Param Setting")), s.box), 0, 0);
  grid->addWidget(s.count, 0, 1);
  s.first = new QCheckBox(Q(Tr(language, L"第一条记录", L"First Record")), s.box);
  grid->addWidget(s.first, 1, 0, 1, 3);
  // Makes one check box with its slot edit and stores both through the references. The edit starts
  // disabled like its unchecked box and follows it from then on.
  const auto list = [&](QCheckBox*& use, CDcrSlotEdit*& edit, const wchar_t* tailZh,
                        const wchar_t* tailEn, int row) {
    use = new QCheckBox(Q(Tr(language, L"第", L"At")), s.box);
    edit = new CDcrSlotEdit(s.box);
    edit->setEnabled(false);
    connect(use, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    grid->addWidget(use, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(Q(Tr(language, tailZh, tailEn)), s.box), row, 2);
  };
  list(s.useNth, s.nth, L"条记录", L"The Record", 2);
  list(s.useMs, s.ms, L"ms记录", L"Ms's Record", 3);
  s.last = new QCheckBox(Q(Tr(language, L"最后一条记录", L"Last Record")), s.box);
  grid->addWidget(s.last, 4, 0, 1, 3);
}

// Item 2 asks for a template of three slots. It replaces whatever was typed in both edits,
// including one that is disabled.
void CDcrMultiChoiceBox::OnCountChange(int side)
{
  const std::wstring slots = dcir::SlotTemplate(m_sides[side].count->currentIndex() + 1);
  m_sides[side].nth->SetOwnText(slots);
  m_sides[side].ms->SetOwnText(slots);
}

dcir::ChoiceControls CDcrMultiChoiceBox::Controls() const
{
  dcir::ChoiceControls c;
  const Side& a = m_sides[0];
  const Side& b = m_sides[1];
  c.count1Item = a.count->currentIndex();
  c.count2Item = b.count->currentIndex();
  c.first1 = a.first->isChecked();
  c.first2 = b.first->isChecked();
  c.last1 = a.last->isChecked();
  c.last2 = b.last->isChecked();
  c.useNth1 = a.useNth->isChecked();
  c.useMs1 = a.useMs->isChecked();
  c.useNth2 = b.useNth->isChecked();
  c.useMs2 = b.useMs->isChecked();
  c.nth1 = a.nth->text().toStdWString();
  c.ms1 = a.ms->text().toStdWString();
  c.nth2 = b.nth->text().toStdWString();
  c.ms2 = b.ms->text().toStdWString();
  c.computeDcir = m_dcir->isChecked();
  c.computeP = m_p->isChecked();
  return c;
}

// `choices` is filled before CheckChoices runs, so it is overwritten whatever text comes back. The
// four texts go in the order N-th then ms, side 1 before side 2.
std::wstring CDcrMultiChoiceBox::Check(dcir::MultiChoices& choices) const
{
  const dcir::ChoiceControls c = Controls();
  choices.side1 = SideOf(c, 0);
  choices.side2 = SideOf(c, 1);
  choices.computeDcir = c.computeDcir;
  choices.computeP = c.computeP;
  return dcir::CheckChoices(choices, {c.nth1, c.ms1, c.nth2, c.ms2});
}

// A section missing from the file leaves its controls as they are, and a short one sets only the
// entries it has.
void CDcrMultiChoiceBox::Apply(const dcir::ParamSections& s)
{
  const auto setCheck = [](QCheckBox* box, const std::vector<int32_t>& v, size_t k) {
    if (k < v.size())
      box->setChecked(v[k] != 0);
  };
  // One item index per side, counted from 0. An index the drop-down lacks is skipped without
  // stopping the other side.
  if (s.selectCom)
    for (size_t k = 0; k < 2 && k < s.selectCom->size(); ++k) {
      const int item = (*s.selectCom)[k];
      if (item < 0 || item >= m_sides[k].count->count())
        continue;
      const QSignalBlocker quiet(m_sides[k].count);  // the edits keep the file's texts
      m_sides[k].count->setCurrentIndex(item);
    }
  for (size_t k = 0; k < 2; ++k) {
    if (s.firstChoice)
      setCheck(m_sides[k].first, *s.firstChoice, k);
    if (s.lastChoice)
      setCheck(m_sides[k].last, *s.lastChoice, k);
  }
  const auto setTexts = [](const std::optional<std::vector<std::wstring>>& texts,
                           CDcrSlotEdit* nth, CDcrSlotEdit* ms) {
    if (texts && !texts->empty())
      nth->SetOwnText((*texts)[0]);
    if (texts && texts->size() > 1)
      ms->SetOwnText((*texts)[1]);
  };
  // Here first and last name the side, each with its N-th text and then its ms text. In
  // firstChoice and lastChoice they name the record, and the index is the side.
  setTexts(s.firstEdit, m_sides[0].nth, m_sides[0].ms);
  setTexts(s.lastEdit, m_sides[1].nth, m_sides[1].ms);
  // The rule that one box stays on also holds here: for a file with 0 and 0, clearing DCIR turns P
  // on, then clearing P turns DCIR back on, leaving DCIR alone.
  if (s.calculate) {
    setCheck(m_dcir, *s.calculate, 0);
    setCheck(m_p, *s.calculate, 1);
  }
  if (s.checks) {
    // The order of the file's entries: N-th and ms of side 1, then of side 2. Each toggle also
    // enables or disables its edit.
    const std::array<QCheckBox*, 4> boxes{m_sides[0].useNth, m_sides[0].useMs, m_sides[1].useNth,
                                          m_sides[1].useMs};
    for (size_t k = 0; k < boxes.size(); ++k)
      setCheck(boxes[k], *s.checks, k);
  }
}

}  // namespace dcirview
