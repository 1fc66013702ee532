// CDlgDcrStep: the modal step DCIR parameter dialog ("Step DCIR"). It shows the step choices of
// the parameter profile (record kind of each side, all adjacent steps or only step-type
// combinations); OK stores them and leaves them in the members below for the caller. The
// dialog reads no test data. User-interface thread only; the profile is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/dcir/dcir_settings.h"

class QRadioButton;

namespace dcirview {

class CDcrPairBox;
class CDcrSideBox;

// The name of a step type at index type - 1 of the 24 step-type names; a code outside 1..24 (or
// without a name) shows its number.
std::wstring StepTypeShownName(uint8_t type);

// The step types the step-type lists offer, in their order, with their shown names.
std::vector<std::pair<std::wstring, uint8_t>> OfferedStepTypes();
// The same with their names in the language that is not shown.
std::vector<std::pair<std::wstring, uint8_t>> OfferedStepTypesUnshown();
// A combination's line: the earlier type's name, the arrow, the later type's name.
std::wstring StepPairLine(const dcir::CodePair& p, const wchar_t* arrow);

class CDlgDcrStep : public platform::Dialog {
public:
  CDlgDcrStep(QWidget* parent, const dcir::DcirProfile& profile, int language);
  ~CDlgDcrStep() override;

  // Set on OK.
  int32_t m_FirstKind = 0;
  int32_t m_SecondKind = 0;
  int32_t m_StepMode = 0;
  int32_t m_Count1 = 1;  // Nth: 0 becomes 1
  int32_t m_Count2 = 1;
  int32_t m_Ms1 = 0;
  int32_t m_Ms2 = 0;
  std::vector<dcir::CodePair> m_StepTypePairs;

  CDcrSideBox* FirstSide() const { return m_first; }
  CDcrSideBox* SecondSide() const { return m_second; }
  CDcrPairBox* Pairs() const { return m_pairs; }
  QRadioButton* AllStepsRadio() const { return m_all; }
  QRadioButton* TypePairsRadio() const { return m_typePairs; }

  void OnOK() override;

protected:
  void OnInitDialog() override;

private:
  void UpdateStepModeControls();

  dcir::DcirProfile m_profile;
  int m_language = 0;
  CDcrSideBox* m_first = nullptr;
  CDcrSideBox* m_second = nullptr;
  CDcrPairBox* m_pairs = nullptr;
  QRadioButton* m_all = nullptr;
  QRadioButton* m_typePairs = nullptr;
};

}  // namespace dcirview
