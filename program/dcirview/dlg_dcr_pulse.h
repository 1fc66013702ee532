// CDlgDcrPulse: the modal pulse DCIR parameter dialog ("Pulse DCIR"). It shows the pulse choices
// of the parameter profile (record kind of each side, which pulse steps, which sections are
// paired, the class combinations, the precision filter); OK stores them, cuts every pulse step of
// the test into sections and fills the chosen steps' record pairs (m_PulseSteps), which the
// caller reads. Cancel changes nothing.
//
// The test (cache, statistics, channel information) and the profile are the caller's and must
// outlive the dialog; the dialog owns its vectors. User-interface thread only.
#pragma once

#include <array>
#include <vector>

#include "platform/qt/dialog.h"
#include "program/dcir/dcir_settings.h"
#include "program/dcir/pulse_detection.h"

class CDataCache;
class CDataChlInfo;
class CDataStatistics;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dcirview {

class CDcrPairBox;
class CDcrSideBox;

// The test and settings a DCIR dialog works on.
struct DcirDocument {
  CDataCache* cache = nullptr;
  CDataStatistics* statistics = nullptr;
  CDataChlInfo* channelInfo = nullptr;  // null: no current range (threshold 0)
  dcir::DcirProfile profile;
  int language = 0;
};

class CDlgDcrPulse : public platform::Dialog {
public:
  CDlgDcrPulse(QWidget* parent, const DcirDocument& doc);
  ~CDlgDcrPulse() override;

  // After OK: every pulse step of the test, the chosen ones with their pairs.
  std::vector<dcir::DcrPulseStep> m_PulseSteps;

  // The choices as the controls hold them.
  dcir::PulseSettings Settings() const;

  CDcrSideBox* FirstSide() const { return m_first; }
  CDcrSideBox* SecondSide() const { return m_second; }
  CDcrPairBox* Pairs() const { return m_pairs; }
  QRadioButton* StepRadio(dcir::PulseStepChoice c) const;
  QRadioButton* ModeRadio(dcir::PulsePairingMode m) const;
  QLineEdit* SectionEdit(int which) const { return which == 0 ? m_u : m_v; }
  QCheckBox* FilterCheck() const { return m_filter; }
  QLineEdit* FilterRangeEdit() const { return m_range; }

  void OnOK() override;

protected:
  void OnInitDialog() override;
  // The checks before anything is stored; false keeps the dialog open (nothing here).
  virtual bool CheckBeforeStore() { return true; }
  // Fills m_PulseSteps' pairs by the choices (one record kind per side here).
  virtual void MakePairs(dcir::DcirRecordReader& reader, const dcir::PulseChoices& choices)
  {
    dcir::ApplyRecordKinds(reader, m_PulseSteps, choices);
  }
  const DcirDocument& Doc() const { return m_doc; }
  // The texts of the controls in the document's language; a derived dialog may set its own.
  virtual void SetTexts();
  // The boxes and labels whose texts SetTexts sets, and the two buttons.
  enum TextOwner { kStepsBox, kSectionsBox, kSectionsAt, kSectionsDcir, kFilterBox, kRangeLabel };
  QWidget* TextOwnerOf(TextOwner owner) const { return m_textOwners[owner]; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }

private:
  void Build();
  void LoadSettings();
  void UpdatePairingControls();
  void BuildPulseSteps();

  DcirDocument m_doc;
  CDcrSideBox* m_first = nullptr;
  CDcrSideBox* m_second = nullptr;
  CDcrPairBox* m_pairs = nullptr;
  std::array<QRadioButton*, 3> m_stepRadios{};
  std::array<QRadioButton*, 3> m_modeRadios{};
  QLineEdit* m_u = nullptr;
  QLineEdit* m_v = nullptr;
  QCheckBox* m_filter = nullptr;
  QLineEdit* m_range = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  dcir::PulsePairingMode m_storedMode = dcir::PulsePairingMode::AllAdjacent;
  std::vector<QWidget*> m_textOwners;  // group boxes and labels whose texts SetTexts sets
};

}  // namespace dcirview
