/*
 * Edits the step choices of a parameter profile in a modal dialog. The constructor builds the
 * controls; OnInitDialog then gives them their texts and the stored settings. OnOK gathers the
 * controls into one StepSettings, mirrors them in the public members, saves them to the profile
 * and closes. The two radio buttons decide the pairing mode, which also switches the choice in the
 * pair box on or off.
 */
#include "program/dcirview/dlg_dcr_step.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "program/data/value_formatters.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dialogs/dialog_parts.h"

namespace dcirview {

namespace {

using dcir::DcrRecordKind;

constexpr uint8_t kLastNamedType = 24;
// The step types the two lists offer, in their order.
constexpr uint8_t kOfferedTypes[] = {1, 2, 3, 4, 7, 8, 9, 10, 11};

}  // namespace

std::wstring StepPairLine(const dcir::CodePair& p, const wchar_t* arrow)
{
  // Both sides fall back to the number, so with the arrow L"-->" a second code of 30 makes the
  // line end in "-->30".
  return StepTypeShownName(p.first) + arrow + StepTypeShownName(p.second);
}

std::vector<std::pair<std::wstring, uint8_t>> OfferedStepTypes()
{
  std::vector<std::pair<std::wstring, uint8_t>> types;
  for (uint8_t type : kOfferedTypes)
    types.emplace_back(StepTypeShownName(type), type);
  return types;
}

std::vector<std::pair<std::wstring, uint8_t>> OfferedStepTypesUnshown()
{
  std::vector<std::pair<std::wstring, uint8_t>> types;
  // The language is flipped: shown language 1 asks for 0, any other value asks for 1. There is no
  // fallback to the number here, so an empty name stays empty.
  for (uint8_t type : kOfferedTypes)
    types.emplace_back(GetStepTypeName(type, ShownLanguage() == 1 ? 0 : 1), type);
  return types;
}

std::wstring StepTypeShownName(uint8_t type)
{
  // The range test comes before the lookup, so 0 and codes above 24 are not passed on as an index.
  // They take the empty name and end as their number: 25 gives "25".
  const std::wstring name = type >= 1 && type <= kLastNamedType ? GetStepTypeName(type) : L"";
  return name.empty() ? std::to_wstring(type) : name;
}

CDlgDcrStep::CDlgDcrStep(QWidget* parent, const dcir::DcirProfile& profile, int language)
    : platform::Dialog(parent), m_profile(profile), m_language(language)
{
  auto* top = new QVBoxLayout(this);
  AddSideBoxes(*top, this, m_first, m_second);
  m_all = new QRadioButton(this);
  m_typePairs = new QRadioButton(this);
  for (QRadioButton* r : {m_all, m_typePairs}) {
    top->addWidget(r);
    // The slot uses m_pairs, which is created only further down. Neither button is checked before
    // OnInitDialog, so the slot does not run too early.
    connect(r, &QRadioButton::toggled, this, [this] { UpdateStepModeControls(); });
  }
  m_pairs = new CDcrPairBox(
      this, [](const dcir::CodePair& p) { return StepPairLine(p, L" -->"); }, nullptr);
  top->addWidget(m_pairs);
  top->addLayout(MakeOkCancelRow(this, Q(Tr(language, L"确定", L"OK")),
                                 Q(Tr(language, L"取消", L"Cancel"))));
}

CDlgDcrStep::~CDlgDcrStep() = default;

void CDlgDcrStep::OnInitDialog()
{
  const int lang = m_language;
  setWindowTitle(Q(Tr(lang, L"工步DCIR", L"Step DCIR")));
  m_first->SetTexts(lang, L"V1 && I1");
  m_second->SetTexts(lang, L"V2 && I2");
  m_all->setText(Q(Tr(lang, L"所有相邻的工步计算dcir", L"Compute all steps's DCIR")));
  m_typePairs->setText(Q(Tr(lang, L"采用符合以下组合模式的相邻工步计算dcir",
                            L"Compute the steps's DCIR that accord to following groups")));
  m_pairs->SetTexts(Tr(lang, L"前一个工步", L"Previous Step"), Tr(lang, L"下一个工步", L"Next Step"),
                    Tr(lang, L"添加组合", L"Add Group"), Tr(lang, L"删除组合", L"Delete Group"));
  const dcir::StepSettings s = dcir::LoadStepSettings(m_profile);
  m_first->SetSide(s.first);
  m_second->SetSide(s.second);
  (s.mode == dcir::StepPairingMode::StepTypePairs ? m_typePairs : m_all)->setChecked(true);
  std::vector<CDcrPairBox::Choice> types;
  for (const auto& [name, type] : OfferedStepTypes())
    types.push_back({name, type});
  m_pairs->SetChoices(types, 0);
  // setChecked signals only when the state changes, so this call brings m_StepMode and the pair
  // box in line with the buttons in either case.
  UpdateStepModeControls();
  m_pairs->SetPairs(s.typePairs, [](const dcir::CodePair& p) { return StepPairLine(p, L"-->"); });
}

void CDlgDcrStep::UpdateStepModeControls()
{
  m_StepMode = static_cast<int32_t>(m_typePairs->isChecked() ? dcir::StepPairingMode::StepTypePairs
                                                             : dcir::StepPairingMode::AllAdjacentSteps);
  m_pairs->EnableChoice(m_typePairs->isChecked());
}

void CDlgDcrStep::OnOK()
{
  dcir::StepSettings s;
  s.first = m_first->Side();
  s.second = m_second->Side();
  m_FirstKind = static_cast<int32_t>(s.first.kind);
  m_SecondKind = static_cast<int32_t>(s.second.kind);
  // The count is taken over only for the Nth kind, with 0 raised to 1 in both the saved settings
  // and the member. With another kind the member keeps its earlier value; the milliseconds below
  // follow the same pattern for AtMs.
  if (s.first.kind == DcrRecordKind::Nth)
    m_Count1 = s.first.count = s.first.count == 0 ? 1 : s.first.count;
  if (s.second.kind == DcrRecordKind::Nth)
    m_Count2 = s.second.count = s.second.count == 0 ? 1 : s.second.count;
  if (s.first.kind == DcrRecordKind::AtMs)
    m_Ms1 = s.first.ms;
  if (s.second.kind == DcrRecordKind::AtMs)
    m_Ms2 = s.second.ms;
  UpdateStepModeControls();
  s.mode = static_cast<dcir::StepPairingMode>(m_StepMode);
  s.typePairs = m_StepTypePairs = m_pairs->Pairs();
  dcir::SaveStepSettings(m_profile, s);
  EndDialog(platform::kIdOk);
}

}  // namespace dcirview
