// CDlgDcrPPulse: the modal pulse parameter dialog of the DCIR-and-power window ("脉冲DCIR-P"). It
// is the pulse DCIR dialog (pulse steps, pairing of sections, class combinations, precision
// filter, all stored in the profile as there) with the record choice replaced: each side takes a
// fixed number of choices at once (CDcrMultiChoiceBox), every side-1 choice with every side-2
// choice makes one pair, and DCIR and power can be asked for separately. The record choices are
// not stored in the profile; the buttons save and load them in a parameter file.
//
// The test and the profile are the caller's and must outlive the dialog. User-interface thread
// only.
#pragma once

#include "program/dcir/multi_choice.h"
#include "program/dcirview/dlg_dcr_pulse.h"

namespace dcirview {

class CDcrMultiChoiceBox;

class CDlgDcrPPulse : public CDlgDcrPulse {
public:
  CDlgDcrPPulse(QWidget* parent, const DcirDocument& doc);

  // Set on OK (besides m_PulseSteps).
  bool m_ComputeDcir = true;
  bool m_ComputeP = true;

  CDcrMultiChoiceBox* Choices() const { return m_choices; }

protected:
  void OnInitDialog() override;
  // In English the dialog names its controls in words of its own, not those of the pulse DCIR
  // dialog; the Chinese texts are that dialog's.
  void SetTexts() override;
  bool CheckBeforeStore() override;
  void MakePairs(dcir::DcirRecordReader& reader, const dcir::PulseChoices& choices) override;

private:
  CDcrMultiChoiceBox* m_choices = nullptr;
  dcir::MultiChoices m_checked;  // the choices OK checked
};

}  // namespace dcirview
