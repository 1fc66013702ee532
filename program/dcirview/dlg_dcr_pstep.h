// CDlgDcrPstep: the modal step parameter dialog of the DCIR-and-power window ("工步DCIR-P"): the
// step pairing of the step DCIR dialog (all adjacent steps, or adjacent steps whose types form a
// listed combination) with several record choices per side (CDcrMultiChoiceBox). The
// combinations come from the profile's "StepGroup"; all choices are overlaid from the parameter
// file when it exists. OK writes "StepGroup" and the parameter file (temporary file, then
// rename; a failed write says so). The dialog reads no test data.
//
// The profile is the caller's and must outlive the dialog. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcir/multi_choice.h"
#include "program/dcir/param_file.h"

class QRadioButton;

namespace dcirview {

class CDcrMultiChoiceBox;
class CDcrPairBox;

class CDlgDcrPstep : public platform::Dialog {
public:
  // paramFile: the parameter file read on opening and written on OK.
  CDlgDcrPstep(QWidget* parent, const dcir::DcirProfile& profile, int language,
               std::string paramFile);

  // Set on OK.
  int32_t m_StepMode = 0;
  std::vector<dcir::CodePair> m_StepTypePairs;
  dcir::MultiChoices m_Choices;

  CDcrMultiChoiceBox* Choices() const { return m_choices; }
  CDcrPairBox* Pairs() const { return m_pairs; }
  QRadioButton* AllStepsRadio() const { return m_all; }
  QRadioButton* TypePairsRadio() const { return m_typePairs; }

  // The whole state as the parameter file holds it, and a loaded file applied.
  dcir::ParamSections Sections() const;
  void ApplyFile(const dcir::ParamSections& s);

  void OnOK() override;

protected:
  void OnInitDialog() override;

private:
  dcir::DcirProfile m_profile;
  int m_language = 0;
  std::string m_paramFile;
  CDcrMultiChoiceBox* m_choices = nullptr;
  CDcrPairBox* m_pairs = nullptr;
  QRadioButton* m_all = nullptr;
  QRadioButton* m_typePairs = nullptr;
};

}  // namespace dcirview
