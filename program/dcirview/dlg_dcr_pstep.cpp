/*
 * Lets the user pick record choices for both sides and which neighbouring steps to pair, and keeps
 * them between runs. The constructor builds the controls, and OnInitDialog fills them from the
 * profile and then lays the parameter file over them. Sections and ApplyFile turn the controls
 * into file sections and back, both for this dialog and for the choice box, which gets them as
 * callbacks. OnOK checks the choices, sets the result members, then writes the profile and the
 * file.
 */
#include "program/dcirview/dlg_dcr_pstep.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

#include "platform/base/file_io.h"
#include "platform/qt/message_box.h"
#include "program/dcirview/dcr_choice_boxes.h"
#include "program/dcirview/dcr_multi_choice_box.h"
#include "program/dcirview/dlg_dcr_step.h"
#include "program/dialogs/dialog_parts.h"

namespace dcirview {

namespace {

// Goes between the two step names of a combination line. The line is also what Sections hands to
// the parameter file, so changing the arrow changes the text written there.
constexpr const wchar_t* kLineArrow = L" -->";

}  // namespace

CDlgDcrPstep::CDlgDcrPstep(QWidget* parent, const dcir::DcirProfile& profile, int language,
                           std::string paramFile)
    : platform::Dialog(parent), m_profile(profile), m_language(language),
      m_paramFile(std::move(paramFile))
{
  auto* top = new QVBoxLayout(this);
  m_choices = new CDcrMultiChoiceBox(this, language);
  // The sides are a step's records here, not a pulse's sections: in both languages.
  m_choices->SideBox(0)->setTitle(QStringLiteral("V1 && I1"));
  m_choices->SideBox(1)->setTitle(QStringLiteral("V2 && I2"));
  top->addWidget(m_choices);
  m_all = new QRadioButton(Q(Tr(language, L"所有相邻的工步", L"All near step")), this);
  m_typePairs = new QRadioButton(
      Q(Tr(language, L"采用符合以下组合模式的相邻工步", L"Near step contain follow contidition")), this);
  for (QRadioButton* r : {m_all, m_typePairs}) {
    top->addWidget(r);
    // m_pairs is created only after this loop. The handler may still use it, because neither radio
    // is checked during construction and so toggled is not emitted before m_pairs exists.
    connect(r, &QRadioButton::toggled, this,
            [this] { m_pairs->EnableChoice(m_typePairs->isChecked()); });
  }
  // Passes no handler as the last argument, where the pulse dialog passes one that reports a
  // repeated combination.
  m_pairs = new CDcrPairBox(
      this, [](const dcir::CodePair& p) { return StepPairLine(p, kLineArrow); }, nullptr);
  m_pairs->SetTexts(Tr(language, L"前一个工步:", L"Pev step"),
                    Tr(language, L"后一个工步:", L"Next step"),
                    Tr(language, L"添加组合", L"Add Combination "),
                    Tr(language, L"删除组合", L"Delete Combination "));
  top->addWidget(m_pairs);
  top->addLayout(MakeOkCancelRow(this, Q(Tr(language, L"确认", L"OK")),
                                 Q(Tr(language, L"取消", L"CANCLE"))));
  m_choices->SetFileSections([this] { return Sections(); },
                             [this](const dcir::ParamSections& s) { ApplyFile(s); });
}

void CDlgDcrPstep::OnInitDialog()
{
  setWindowTitle(Q(Tr(m_language, L"工步DCIR-P", L"Step DCIR-P")));
  std::vector<CDcrPairBox::Choice> types;
  for (const auto& [name, type] : OfferedStepTypes())
    types.push_back({name, type});
  m_pairs->SetChoices(types, 0);
  m_all->setChecked(true);
  m_pairs->EnableChoice(false);
  // The profile's combinations come first so that they remain when the parameter file is absent or
  // has no lines of its own.
  m_pairs->SetPairs(dcir::LoadStepSettings(m_profile).typePairs);
  const dcir::ParamFileRead read = dcir::LoadParamFile(platform::PosixFiles(), m_paramFile);
  // A file that is not a step parameter file is reported and not applied. Any other status except
  // Loaded passes silently and leaves the controls as set above.
  if (dcir::IsNotStepParamFile(read))
    platform::MessageBox(this, dcir::NotStepParamMessage(read), L"");
  else if (read.status == dcir::ParamLoad::Loaded)
    ApplyFile(read.sections);
}

// Takes the combination lines as the list shows them, not rebuilt from the codes, so lines loaded
// by ApplyFile are saved again in the wording they had in the file.
dcir::ParamSections CDlgDcrPstep::Sections() const
{
  std::vector<std::wstring> lines;
  for (int k = 0; k < m_pairs->List()->count(); ++k)
    lines.push_back(m_pairs->List()->item(k)->text().toStdWString());
  return dcir::StepSections(m_choices->Controls(), m_pairs->Earlier()->currentIndex(),
                            m_pairs->Later()->currentIndex(), m_all->isChecked(), lines);
}

// Each section is optional: one that the file lacks leaves its controls as they are.
void CDlgDcrPstep::ApplyFile(const dcir::ParamSections& s)
{
  m_choices->Apply(s);
  if (s.selectCom) {
    QComboBox* lists[] = {m_pairs->Earlier(), m_pairs->Later()};
    // Entries 2 and 3 hold the rows of the earlier and later step lists, hence lists[k - 2]. A row
    // outside its list is ignored: with 9 types, 8 is selected, while 9 or -1 leaves the current
    // row.
    for (size_t k = 2; k < 4 && k < s.selectCom->size(); ++k)
      if ((*s.selectCom)[k] >= 0 && (*s.selectCom)[k] < lists[k - 2]->count())
        lists[k - 2]->setCurrentIndex((*s.selectCom)[k]);
  }
  // Any value but 0 means all adjacent steps. Checking one radio unchecks the other, since both
  // have the dialog as parent.
  if (s.nearStep)
    (*s.nearStep != 0 ? m_all : m_typePairs)->setChecked(true);
  // Needed even after setChecked, which emits no toggled signal when the radio was already
  // checked.
  m_pairs->EnableChoice(m_typePairs->isChecked());
  if (s.lines) {
    // The file's lines replace the list and its pairs; lines naming unknown types are skipped.
    const dcir::TypeLines made =
        dcir::LinesToPairs(*s.lines, OfferedStepTypes(), OfferedStepTypesUnshown());
    // made.lines runs parallel to made.pairs, so a pair's position finds the line it came from. If
    // a pair occurs twice, the first line is used for both.
    m_pairs->SetPairs(made.pairs, [&made](const dcir::CodePair& p) {
      const auto at = std::find(made.pairs.begin(), made.pairs.end(), p);
      return made.lines[static_cast<size_t>(at - made.pairs.begin())];
    });
  }
}

void CDlgDcrPstep::OnOK()
{
  // Fills m_Choices and returns a message when the choices cannot be used. The dialog then stays
  // open, with neither the profile nor the file written.
  const std::wstring message = m_choices->Check(m_Choices);
  if (!message.empty()) {
    platform::MessageBox(this, message, L"");
    return;
  }
  m_StepMode = static_cast<int32_t>(m_typePairs->isChecked() ? dcir::StepPairingMode::StepTypePairs
                                                             : dcir::StepPairingMode::AllAdjacentSteps);
  m_StepTypePairs = m_pairs->Pairs();
  // Loads the stored settings first and replaces only the combinations, so the other step settings
  // go back as they were. The pairing mode chosen here reaches the parameter file through
  // Sections, not the profile.
  dcir::StepSettings stored = dcir::LoadStepSettings(m_profile);
  stored.typePairs = m_StepTypePairs;
  dcir::SaveStepSettings(m_profile, stored);
  // A failed file write is reported but does not keep the dialog open: the result members are
  // already set, so the caller still gets OK.
  int error = 0;
  if (!dcir::SaveParamFile(platform::PosixFiles(), m_paramFile, Sections(), dcir::LocalTimeNow(),
                           &error))
    platform::MessageBox(this, ParamSaveFailedText(m_language, error), L"");
  EndDialog(platform::kIdOk);
}

}  // namespace dcirview
