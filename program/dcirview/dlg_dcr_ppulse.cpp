/*
 * Adapts the pulse DCIR dialog so that each side takes several record choices at once. The base
 * class still builds, loads, stores and closes the dialog; the overrides here are steps it calls.
 * On OK the base first calls CheckBeforeStore, which fills m_checked, and later MakePairs, which
 * reads it.
 */
#include "program/dcirview/dlg_dcr_ppulse.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/message_box.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_multi_choice_box.h"

namespace dcirview {

// The base constructor has already built the layout, so the new box can go in at its top. The side
// boxes are hidden, not removed, because the base still loads them from the profile and writes
// their values back on OK.
CDlgDcrPPulse::CDlgDcrPPulse(QWidget* parent, const DcirDocument& doc) : CDlgDcrPulse(parent, doc)
{
  m_choices = new CDcrMultiChoiceBox(this, doc.language);
  FirstSide()->hide();
  SecondSide()->hide();
  if (auto* top = qobject_cast<QBoxLayout*>(layout()))
    top->insertWidget(0, m_choices);
}

void CDlgDcrPPulse::OnInitDialog()
{
  CDlgDcrPulse::OnInitDialog();
  // Set after the base call, whose SetTexts gives the window the plain pulse DCIR title.
  setWindowTitle(Q(Tr(Doc().language, L"脉冲DCIR-P", L"Pulse DCIR-P")));
}

void CDlgDcrPPulse::SetTexts()
{
  CDlgDcrPulse::SetTexts();
  if (Doc().language != 1)
    return;
  using dcir::PulsePairingMode;
  using dcir::PulseStepChoice;
  // The casts here and below depend on the order in which Build fills the list of text owners:
  // group boxes and labels must stay at their places.
  static_cast<QGroupBox*>(TextOwnerOf(kStepsBox))->setTitle(QStringLiteral("Choice of pulse step"));
  StepRadio(PulseStepChoice::AllPulseSteps)->setText(QStringLiteral("All pulse step"));
  StepRadio(PulseStepChoice::FirstPulseStep)->setText(QStringLiteral("First pulse step"));
  StepRadio(PulseStepChoice::LastPulseStep)->setText(QStringLiteral("Last pulse step"));
  static_cast<QGroupBox*>(TextOwnerOf(kSectionsBox))
      ->setTitle(QStringLiteral("Pulse section of choice"));
  ModeRadio(PulsePairingMode::AllAdjacent)->setText(QStringLiteral("All near pulse section DCIR"));
  ModeRadio(PulsePairingMode::TwoSections)->setText(QStringLiteral("At"));
  static_cast<QLabel*>(TextOwnerOf(kSectionsAt))->setText(QStringLiteral("Section and At"));
  static_cast<QLabel*>(TextOwnerOf(kSectionsDcir))->setText(QStringLiteral("Section DCIR"));
  ModeRadio(PulsePairingMode::ClassPairs)->setText(QStringLiteral("As follow near pulse section "));
  Pairs()->SetTexts(L"Prev pulse section", L"Next pulse section", L"Add Combination",
                    L"Delete Combination ");
  static_cast<QGroupBox*>(TextOwnerOf(kFilterBox))->setTitle(QStringLiteral("Precision_Filter"));
  FilterCheck()->setText(QStringLiteral("Smartly Filter"));
  static_cast<QLabel*>(TextOwnerOf(kRangeLabel))->setText(QStringLiteral("Precision_Range"));
  m_choices->UseMs(0)->setText(QStringLiteral("AT"));
  OkButton()->setText(QStringLiteral("Ok"));
  CancelButton()->setText(QStringLiteral("Cancle"));
}

bool CDlgDcrPPulse::CheckBeforeStore()
{
  std::wstring message;
  // The two section numbers matter in this mode only; in the others their edits are disabled and
  // their contents are not checked.
  if (ModeRadio(dcir::PulsePairingMode::TwoSections)->isChecked())
    message = dcir::CheckSectionNumbers(EditNumber(SectionEdit(0)), EditNumber(SectionEdit(1)));
  // A section message takes precedence, so one refusal shows one message. An empty message means
  // that the check passed.
  if (message.empty())
    message = m_choices->Check(m_checked);
  if (!message.empty()) {
    platform::MessageBox(this, message, L"");
    return false;
  }
  m_ComputeDcir = m_checked.computeDcir;
  m_ComputeP = m_checked.computeP;
  return true;
}

void CDlgDcrPPulse::MakePairs(dcir::DcirRecordReader& reader, const dcir::PulseChoices& choices)
{
  // Uses the choices that CheckBeforeStore validated in the same OK, not a fresh reading of the
  // controls.
  dcir::ApplyRecordKindsEx(reader, m_PulseSteps, choices, m_checked.side1.Ordered(),
                           m_checked.side2.Ordered());
}

}  // namespace dcirview
