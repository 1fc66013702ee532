/*
 * Collects the settings for computing DCIR from pulse sections and, on OK, stores them and
 * computes the pairs. The constructor builds the controls; OnInitDialog names them, loads the
 * stored settings and lists the pulse steps of the test. OnOK validates, reads the controls
 * through Settings, saves, and has MakePairs fill the listed steps with results. SetTexts,
 * CheckBeforeStore and MakePairs are the points where a derived dialog changes this course.
 */
#include "program/dcirview/dlg_dcr_pulse.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/qt/message_box.h"
#include "program/data/data_chl_info.h"
#include "program/data/data_statistics.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dialogs/dialog_parts.h"

namespace dcirview {

namespace {

using dcir::PulsePairingMode;
using dcir::PulseStepChoice;

// The first index is the language, with 1 for English, and the second is the class code that the
// stored combinations use. A stored 2-0 therefore reads as Discharge to Rest.
constexpr const wchar_t* kClassNames[2][dcir::kCurrentClassCount] = {
    {L"搁置", L"充电", L"放电"}, {L"Rest", L"Charge", L"Discharge"}};
// A row in the class lists, which OnInitDialog fills in the order of the codes, so row 2 is
// Discharge.
constexpr int kFirstClassChoice = 2;

// Any language other than 1 gets the Chinese name, and a code outside the table gives an empty
// text instead of reading past its end.
std::wstring ClassName(int language, uint8_t cls)
{
  return cls < dcir::kCurrentClassCount ? kClassNames[language == 1 ? 1 : 0][cls] : L"";
}

}  // namespace

CDlgDcrPulse::CDlgDcrPulse(QWidget* parent, const DcirDocument& doc)
    : platform::Dialog(parent), m_doc(doc)
{
  // Creates the controls only. Texts wait for OnInitDialog because SetTexts is virtual, and a call
  // from this constructor would not reach a derived class's override.
  Build();
}

CDlgDcrPulse::~CDlgDcrPulse() = default;

// The enumerator's value is the index into the radio array, as in ModeRadio, so the order of the
// radios must follow the enumeration.
QRadioButton* CDlgDcrPulse::StepRadio(PulseStepChoice c) const
{
  return m_stepRadios[static_cast<size_t>(c)];
}

QRadioButton* CDlgDcrPulse::ModeRadio(PulsePairingMode m) const
{
  return m_modeRadios[static_cast<size_t>(m)];
}

void CDlgDcrPulse::Build()
{
  auto* top = new QVBoxLayout(this);
  AddSideBoxes(*top, this, m_first, m_second);

  auto* steps = new QGroupBox(this);
  auto* stepRow = new QHBoxLayout(steps);
  for (QRadioButton*& r : m_stepRadios)
    stepRow->addWidget(r = new QRadioButton(steps));
  top->addWidget(steps);

  auto* sections = new QGroupBox(this);
  auto* grid = new QGridLayout(sections);
  for (QRadioButton*& r : m_modeRadios) {
    r = new QRadioButton(sections);
    // UpdatePairingControls uses the two number edits and the pair box, which are created further
    // down. That works because no radio is checked before LoadSettings, so no signal arrives while
    // building.
    connect(r, &QRadioButton::toggled, this, [this] { UpdatePairingControls(); });
  }
  auto digits = [this](QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // Lets only digits through, which rules out a sign, but an empty edit is accepted as well.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    e->setMaximumWidth(50);
    return e;
  };
  m_u = digits(sections);
  m_v = digits(sections);
  auto* uvRow = new QHBoxLayout;
  auto* l1 = new QLabel(sections);
  auto* l2 = new QLabel(sections);
  // This radio sits in a row of its own with the two numbers, yet still excludes the other two
  // modes, because all three have the same parent.
  uvRow->addWidget(m_modeRadios[1]);
  uvRow->addWidget(m_u);
  uvRow->addWidget(l1);
  uvRow->addWidget(m_v);
  uvRow->addWidget(l2);
  uvRow->addStretch();
  // The first function makes the list line of a combination, for example "Discharge ——> Rest" for
  // {2, 0} in English. The second is the notice shown when a combination is added again.
  m_pairs = new CDcrPairBox(
      sections,
      [this](const dcir::CodePair& p) {
        return ClassName(m_doc.language, p.first) + L" ——> " +
               ClassName(m_doc.language, p.second);
      },
      [this] {
        platform::MessageBox(this, Tr(m_doc.language, L"重复", L"Repeat"), L"");
      });
  grid->addWidget(m_modeRadios[0], 0, 0);
  grid->addLayout(uvRow, 1, 0);
  grid->addWidget(m_modeRadios[2], 2, 0);
  grid->addWidget(m_pairs, 3, 0);
  top->addWidget(sections);

  auto* filter = new QGroupBox(this);
  auto* filterRow = new QHBoxLayout(filter);
  m_filter = new QCheckBox(filter);
  auto* rangeLabel = new QLabel(filter);
  // Has no validator, unlike the section numbers, so a negative range can be typed and OnOK has to
  // refuse it.
  m_range = new QLineEdit(filter);
  filterRow->addWidget(m_filter);
  filterRow->addWidget(rangeLabel);
  filterRow->addWidget(m_range);
  top->addWidget(filter);
  top->addLayout(MakeOkCancelRow(this, Q(Tr(m_doc.language, L"确定", L"OK")),
                                 Q(Tr(m_doc.language, L"取消", L"Cancel")), &m_ok, &m_cancel));
  // SetTexts and derived dialogs reach these by position and cast them without a check: places 0,
  // 1 and 4 are group boxes; 2, 3 and 5 are labels. A new owner belongs at the end.
  m_textOwners = {steps, sections, l1, l2, filter, rangeLabel};
}

void CDlgDcrPulse::SetTexts()
{
  const int lang = m_doc.language;
  setWindowTitle(Q(Tr(lang, L"脉冲DCIR", L"Pulse DCIR")));
  m_first->SetTexts(lang, std::wstring(Tr(lang, L"前一个脉冲段", L"Front Pulse ")) + L"V1 && I1");
  m_second->SetTexts(lang, std::wstring(Tr(lang, L"后一个脉冲段", L"Next Pulse")) + L"V2 && I2");
  static_cast<QGroupBox*>(m_textOwners[0])->setTitle(Q(Tr(lang, L"脉冲工步的选择", L"Choose Pulse Step")));
  static_cast<QGroupBox*>(m_textOwners[1])->setTitle(Q(Tr(lang, L"脉冲段的选择", L"Choose Pulse Part")));
  static_cast<QLabel*>(m_textOwners[2])->setText(Q(Tr(lang, L"段 和第", L"section&at")));
  static_cast<QLabel*>(m_textOwners[3])->setText(Q(Tr(lang, L"段 计算dcir", L"section compute dcir")));
  static_cast<QGroupBox*>(m_textOwners[4])->setTitle(Q(Tr(lang, L"精度过滤记录数据", L"Precision Filter Record Data")));
  static_cast<QLabel*>(m_textOwners[5])->setText(Q(Tr(lang, L"精度范围", L"Precision Range")));
  StepRadio(PulseStepChoice::AllPulseSteps)->setText(Q(Tr(lang, L"所有的脉冲工步", L"All Pulse Step")));
  StepRadio(PulseStepChoice::FirstPulseStep)->setText(Q(Tr(lang, L"第一个脉冲工步", L"First Pulse Step")));
  StepRadio(PulseStepChoice::LastPulseStep)->setText(Q(Tr(lang, L"最后一个脉冲工步", L"Last Pulse Step")));
  ModeRadio(PulsePairingMode::AllAdjacent)->setText(Q(Tr(lang, L"所有相邻的脉冲段计算dcir", L"Compute DCIR with all pulse section nearby")));
  ModeRadio(PulsePairingMode::TwoSections)->setText(Q(Tr(lang, L"第", L"At")));
  ModeRadio(PulsePairingMode::ClassPairs)->setText(Q(Tr(lang, L"采用符合以下组合模式的相邻脉冲段计算dcir", L"Use nearby pulse sections of below mode to compute")));
  m_pairs->SetTexts(Tr(lang, L"前一个脉冲段", L"Front Pulse "), Tr(lang, L"后一个脉冲段", L"Next Pulse"),
                    Tr(lang, L"添加组合", L"Add Group"), Tr(lang, L"删除组合", L"Delete Group"));
  m_filter->setText(Q(Tr(lang, L"启用智能过滤", L"Enable Filter")));
}

// The class lists are filled before LoadSettings sets the stored combinations. The pulse steps are
// listed last, so m_PulseSteps is already filled while the dialog is open, though without sections
// or results until OK.
void CDlgDcrPulse::OnInitDialog()
{
  std::vector<CDcrPairBox::Choice> classes;
  for (uint8_t c = 0; c < dcir::kCurrentClassCount; ++c)
    classes.push_back({ClassName(m_doc.language, c), c});
  m_pairs->SetChoices(classes, kFirstClassChoice);
  SetTexts();
  LoadSettings();
  BuildPulseSteps();
}

void CDlgDcrPulse::LoadSettings()
{
  const dcir::PulseSettings s = dcir::LoadPulseSettings(m_doc.profile);
  m_first->SetSide(s.first);
  m_second->SetSide(s.second);
  // Remembered because a stored mode may have no radio. In that case none is checked, and Settings
  // returns this value so that OK does not overwrite it.
  m_storedMode = s.mode;
  if (static_cast<size_t>(s.mode) < m_modeRadios.size())
    ModeRadio(s.mode)->setChecked(true);
  m_u->setText(QString::number(s.u));
  m_v->setText(QString::number(s.v));
  m_pairs->SetPairs(s.classPairs);
  // Called directly as well, since with no mode radio checked no toggled signal would have set the
  // enabled states.
  UpdatePairingControls();
  // An unknown step choice is not remembered as the mode is: no radio gets checked, and Settings
  // then yields AllPulseSteps.
  if (static_cast<size_t>(s.steps) < m_stepRadios.size())
    StepRadio(s.steps)->setChecked(true);
  m_filter->setChecked(s.filterEnabled);
  m_range->setText(Q(dcir::FilterRangeText(s.filterRange)));
}

void CDlgDcrPulse::UpdatePairingControls()
{
  // The section numbers and the combinations belong to one mode each, so at most one of the two
  // groups is enabled.
  const bool two = ModeRadio(PulsePairingMode::TwoSections)->isChecked();
  m_u->setEnabled(two);
  m_v->setEnabled(two);
  m_pairs->EnableChoice(ModeRadio(PulsePairingMode::ClassPairs)->isChecked());
}

void CDlgDcrPulse::BuildPulseSteps()
{
  // Starts from an empty list, which is also the outcome when the document has no statistics or no
  // step index.
  m_PulseSteps.clear();
  if (!m_doc.statistics || !m_doc.statistics->Index())
    return;
  for (const StepStatRecord& step : m_doc.statistics->Index()->Steps()) {
    if (step.type != dcir::kPulseStepType)
      continue;
    dcir::DcrPulseStep entry;
    // Copies only the step's index and its first and last record positions. Sections and Results
    // stay empty until MakePairs runs.
    entry.StepIndex = static_cast<int32_t>(step.index);
    entry.FirstRecord = static_cast<int32_t>(step.startPos);
    entry.LastRecord = static_cast<int32_t>(step.endPos);
    m_PulseSteps.push_back(std::move(entry));
  }
}

dcir::PulseSettings CDlgDcrPulse::Settings() const
{
  dcir::PulseSettings s;
  s.first = m_first->Side();
  s.second = m_second->Side();
  s.mode = m_storedMode;  // a stored mode without a radio stays as it was
  // A checked radio overrides the remembered mode; its place in the array is the mode's value.
  for (size_t m = 0; m < m_modeRadios.size(); ++m)
    if (m_modeRadios[m]->isChecked())
      s.mode = static_cast<PulsePairingMode>(m);
  s.u = EditNumber(m_u);
  s.v = EditNumber(m_v);
  s.classPairs = m_pairs->Pairs();
  // All pulse steps is the fallback when neither the last nor the first is checked.
  s.steps = StepRadio(PulseStepChoice::LastPulseStep)->isChecked()    ? PulseStepChoice::LastPulseStep
            : StepRadio(PulseStepChoice::FirstPulseStep)->isChecked() ? PulseStepChoice::FirstPulseStep
                                                                      : PulseStepChoice::AllPulseSteps;
  s.filterEnabled = m_filter->isChecked();
  s.filterRange = dcir::FilterRangeOf(m_range->text().toStdWString());
  return s;
}

// The order matters: both refusals return before anything is saved or computed, and the dialog
// closes only after the results are in m_PulseSteps, so a caller that sees kIdOk can read them.
void CDlgDcrPulse::OnOK()
{
  // A negative range would make every record a jump of its own and every record pair a section.
  if (dcir::FilterRangeOf(m_range->text().toStdWString()) < 0) {
    platform::MessageBox(
        this,
        Tr(m_doc.language, L"精度范围不能为负数", L"The precision range must not be negative."),
        L"");
    m_range->setFocus();
    m_range->selectAll();
    return;
  }
  // A derived dialog that refuses shows its own message, so this returns silently and leaves the
  // dialog open.
  if (!CheckBeforeStore())
    return;
  const dcir::PulseSettings typed = Settings();
  // Saving can change the range: a typed 0.0000001 is kept as 0.000000, so the reload below gives
  // 0 and every change of level counts as a jump. Without a profile there is nothing to reload and
  // the typed values are used.
  dcir::SavePulseSettings(m_doc.profile, typed);
  // The filter's range and switch as stored (a range below the stored precision acts as 0).
  const dcir::PulseSettings stored = m_doc.profile.profile ? dcir::LoadPulseSettings(m_doc.profile) : typed;
  dcir::PulseChoices choices;
  choices.first = typed.first.Choice();
  choices.second = typed.second.Choice();
  choices.mode = typed.mode;
  choices.u = typed.u;
  choices.v = typed.v;
  choices.classPairs = typed.classPairs;
  choices.steps = typed.steps;
  // Without channel information the threshold is worked out from a current range of 0.
  const double range = m_doc.channelInfo ? m_doc.channelInfo->GetMaxCurrentRange() : 0.0;
  choices.threshold = dcir::PulseThreshold(range, typed.filterEnabled, stored.filterRange);
  choices.startsAtJump = stored.filterEnabled;
  // Record values are read unscaled, with a factor of 1, when the document has no statistics.
  const double scale = m_doc.statistics ? m_doc.statistics->GetValueScale() : 1.0;
  dcir::DcirRecordReader reader(m_doc.cache, scale);
  // Virtual, so a derived dialog can pair by its own record choices. The reader lives only until
  // OnOK returns and must not be kept.
  MakePairs(reader, choices);
  EndDialog(platform::kIdOk);
}

}  // namespace dcirview
