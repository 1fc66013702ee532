#include "program/dcirview/dlg_dcr_ppulse.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/qt/message_box.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_multi_choice_box.h"

namespace dcirview {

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
  setWindowTitle(Q(Tr(Doc().language, L"脉冲DCIR-P", L"Pulse DCIR-P")));
}

bool CDlgDcrPPulse::CheckBeforeStore()
{
  std::wstring message;
  if (ModeRadio(dcir::PulsePairingMode::TwoSections)->isChecked())
    message = dcir::CheckSectionNumbers(EditNumber(SectionEdit(0)), EditNumber(SectionEdit(1)));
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
  dcir::ApplyRecordKindsEx(reader, m_PulseSteps, choices, m_checked.side1.Ordered(),
                           m_checked.side2.Ordered());
}

}  // namespace dcirview
