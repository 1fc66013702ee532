/*
 * Lets the user pick steps per file in a tree of cycles. The step tree m_steps is the authority on
 * what is checked, and the list control only displays it. Clicks in the list, the kind boxes and
 * the pick buttons all change m_steps first, then ShowChecks copies the result to the control.
 * SaveCurrentFile likewise stores from m_steps, not from the rows. Switching files stores the old
 * choice, rebuilds m_steps and the boxes, and refills the list with one group per cycle in cycle
 * order, which the row arithmetic depends on.
 */
#include "program/comparisonview/contrast_dlg_step.h"

#include "common/win_format.h"

using contrastview::DlgControl;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CheckRadioGroup;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckRadioCtrl;
namespace choice = contrast_choice;

namespace {

constexpr contrastview::DlgItem kStepDlgItems[] = {
    {platform::kIdOk, DlgControl::kDefaultButton, L"OK", 283, 241, 50, 14},
    {platform::kIdCancel, DlgControl::kButton, L"Cancel", 378, 241, 50, 14},
    {1282, DlgControl::kLabel, L"通道:", 21, 18, 20, 8},
    {contrastview::kIdFileBox, DlgControl::kDropList, nullptr, 46, 16, 122, 30},
    {contrastview::kIdCopyToOthers, DlgControl::kButton, L"复制当前参数给其它通道", 173, 15, 123,
     14},
    {0, DlgControl::kEtchedLine, nullptr, 7, 37, 302, 1},
    {contrastview::kIdListHolder, DlgControl::kPlaceHolder, nullptr, 6, 47, 144, 182},
    {CContrastDlgStep::kIdCheckAll, DlgControl::kCheckBox, L"全选", 156, 47, 32, 10},
    {CContrastDlgStep::kIdCharge, DlgControl::kCheckBox, L"全部充电工步", 156, 60, 64, 10},
    {CContrastDlgStep::kIdDischarge, DlgControl::kCheckBox, L"全部放电工步", 156, 74, 64, 10},
    {CContrastDlgStep::kIdCcCharge, DlgControl::kCheckBox, L"全部恒流充电工步", 156, 88, 80, 10},
    {CContrastDlgStep::kIdCcDischarge, DlgControl::kCheckBox, L"全部恒流放电工步", 156, 103, 80,
     10},
    {0, DlgControl::kGroupBox, L"自定义选取", 155, 120, 268, 97},
    {0, DlgControl::kLabel, L"循环：", 165, 134, 42, 8},
    {CContrastDlgStep::kIdCycleBox, DlgControl::kDropList, nullptr, 209, 132, 48, 30},
    {0, DlgControl::kLabel, L"工步：", 270, 134, 42, 8},
    {CContrastDlgStep::kIdStepBox, DlgControl::kDropList, nullptr, 314, 132, 61, 30},
    {CContrastDlgStep::kIdPickStep, DlgControl::kButton, L"选取", 384, 131, 34, 14},
    {0, DlgControl::kLabel, L"所有循环的某个工步：", 166, 154, 101, 8},
    {CContrastDlgStep::kIdReferenceBox, DlgControl::kDropList, nullptr, 291, 152, 84, 30},
    {CContrastDlgStep::kIdPickSameStep, DlgControl::kButton, L"选取", 384, 151, 34, 14},
    {CContrastDlgStep::kIdExpandAll, DlgControl::kButton, L"展开所有循环", 5, 233, 62, 14},
    {CContrastDlgStep::kIdFoldAll, DlgControl::kButton, L"折叠所有循环", 76, 233, 62, 14},
};

// Ties a check box to the kind of step it picks; the check-all box is not among them because it is
// handled apart.
struct KindBox {
  unsigned id;
  choice::StepKind kind;
};
constexpr KindBox kKindBoxes[] = {
    {CContrastDlgStep::kIdCharge, choice::StepKind::kCharge},
    {CContrastDlgStep::kIdDischarge, choice::StepKind::kDischarge},
    {CContrastDlgStep::kIdCcCharge, choice::StepKind::kCcCharge},
    {CContrastDlgStep::kIdCcDischarge, choice::StepKind::kCcDischarge}};

// The group record of one cycle: folded, its steps' texts, every step unchecked and enabled.
std::unique_ptr<CheckRadioGroup> CycleGroup(const choice::StepTree& steps, size_t cycle)
{
  std::unique_ptr<CheckRadioGroup> group = CheckRadioGroup::MakeEmpty();
  group->open = 0;
  const size_t count = steps.Groups()[cycle].types.size();
  // The four containers run in parallel, so each step adds exactly one entry to every one of them.
  for (size_t p = 0; p < count; ++p) {
    group->itemTexts.push_back(steps.StepText(cycle, p));
    group->itemData.push_back(0);
    group->itemStates->PushBack(0);
    group->itemEnabled->PushBack(1);
  }
  return group;
}

}  // namespace

CContrastDlgStep::CContrastDlgStep(QWidget* parent)
    : CContrastChoiceDlg(parent, L"工步对比", 431, 262)
{
  AddControls(kStepDlgItems);
}

void CContrastDlgStep::OnInitDialog()
{
  // The tree is made once, and before the base call, since that call shows the first file and
  // fills the tree.
  if (m_tree == nullptr) {
    const platform::Rect place = TakePlaceHolder(contrastview::kIdListHolder);
    m_tree = new CContrastCheckRadioCtrl();
    m_tree->SetListFont(platform::FromQFont(font()));
    m_tree->Create(place, this, contrastview::kIdListHolder, CListCheckRadioCtrl::kGroupCheck);
  }
  CContrastChoiceDlg::OnInitDialog();
}

void CContrastDlgStep::ShowFile(int index)
{
  // m_steps still belongs to the file at m_shown here, so its choice is stored before anything is
  // replaced.
  SaveCurrentFile();
  const ContrastFileItem& copy = m_copies.Copy(static_cast<size_t>(index));
  // Past this point there is at least one cycle, which the indexing by the reference cycle below
  // needs. A file without cycles leaves the tree and m_shown as they are.
  if (index == m_shown || !copy.statistics || copy.statistics->Cycles().empty())
    return;
  m_shown = index;
  m_steps = choice::StepTree(copy.statistics.get());
  std::vector<std::wstring> cycles;
  for (size_t c = 1; c <= m_steps.Size(); ++c)
    cycles.push_back(NS_ZEQ::FormatW(L"%d", static_cast<int>(c)));
  FillCombo(kIdCycleBox, cycles, 0);
  // FillCombo is silent, so selecting cycle 0 above does not fill the step box by itself.
  FillStepCombo(0);
  const size_t reference = choice::ReferenceCycle(m_steps.Size());
  std::vector<std::wstring> positions;
  for (size_t p = 0; p < m_steps.Groups()[reference].types.size(); ++p)
    positions.push_back(m_steps.PositionText(reference, p));
  FillCombo(kIdReferenceBox, positions, 0);
  // A reference cycle without steps offers no position to pick.
  ButtonOf(kIdPickSameStep)->setEnabled(!positions.empty());
  // The groups are made unchecked, then the copy's steps are put into m_steps, and only then can
  // ShowChecks bring both together.
  FillTree();
  m_steps.Show(copy.steps);
  ShowChecks();
}

void CContrastDlgStep::FillStepCombo(int cycle)
{
  std::vector<std::wstring> texts;
  // No selected cycle, or one out of range, gives an empty step box.
  if (cycle >= 0 && static_cast<size_t>(cycle) < m_steps.Size())
    for (size_t p = 0; p < m_steps.Groups()[static_cast<size_t>(cycle)].types.size(); ++p)
      texts.push_back(m_steps.PositionText(static_cast<size_t>(cycle), p));
  FillCombo(kIdStepBox, texts, 0);
}

void CContrastDlgStep::FillTree()
{
  m_tree->DeleteAllItems();
  for (size_t c = 0; c < m_steps.Size(); ++c)
    m_tree->AddGroup(m_steps.HeaderText(c).c_str(), 0, CycleGroup(m_steps, c));
}

void CContrastDlgStep::ShowChecks()
{
  size_t cycle = 0;
  // Rows without a group record are skipped, so the n-th row that has one stands for cycle n,
  // whatever rows lie between.
  for (int row = 0; row < m_tree->GetCount() && cycle < m_steps.Size(); ++row) {
    CheckRadioGroup* group = m_tree->GetGroup(row);
    if (group == nullptr)
      continue;
    m_tree->SetRowCheck(row, m_steps.Header(cycle));
    for (size_t p = 0; p < m_steps.Groups()[cycle].checks.size(); ++p) {
      const int entry = static_cast<int>(p);
      // The state goes straight into the group's record, past the control, which is why the list
      // is invalidated once at the end.
      m_steps.Step(cycle, p) ? group->itemStates->Set(entry) : group->itemStates->Reset(entry);
    }
    ++cycle;
  }
  m_tree->InvalidateList();
}

void CContrastDlgStep::SaveCurrentFile()
{
  if (m_shown >= 0)
    m_copies.Copy(static_cast<size_t>(m_shown)).steps = m_steps.Chosen();
}

void CContrastDlgStep::OnComboChanged(unsigned id, int index)
{
  // The file box is left to the base, which switches files.
  if (id == kIdCycleBox)
    FillStepCombo(index);
  else
    CContrastChoiceDlg::OnComboChanged(id, index);
}

void CContrastDlgStep::OnKindPick(unsigned id)
{
  const bool check = ButtonOf(id)->isChecked();
  if (id == kIdCheckAll) {
    // The four kind boxes follow the check-all box, so they agree with a tree that is wholly
    // checked or wholly cleared.
    for (const KindBox& box : kKindBoxes)
      ButtonOf(box.id)->setChecked(check);
    m_steps.CheckAll(check);
  } else {
    // The box's new state decides whether steps of its kind are checked or cleared.
    for (const KindBox& box : kKindBoxes)
      if (box.id == id)
        m_steps.PickKind(box.kind, check);
  }
  ShowChecks();
}

void CContrastDlgStep::OnSameStepPick()
{
  const int position = Combo(kIdReferenceBox)->currentIndex();
  if (position < 0)
    return;
  const int count = m_steps.PickSameStep(static_cast<size_t>(position));
  // The tree is brought up to date before the modal message, so the user sees the picked steps
  // behind it.
  ShowChecks();
  Say(NS_ZEQ::FormatW(choice::kSameStepResult, count), choice::kHintCaption,
      platform::kMbIconInformation);
}

bool CContrastDlgStep::OnCommand(unsigned id)
{
  switch (id) {
    case kIdCheckAll:
    case kIdCharge:
    case kIdDischarge:
    case kIdCcCharge:
    case kIdCcDischarge: OnKindPick(id); return true;
    case kIdExpandAll:
    // Both buttons share one call, and the comparison yields true only for the expand button.
    case kIdFoldAll: m_tree->SetAllGroupsExpanded(id == kIdExpandAll); return true;
    case kIdPickStep:
      if (const int cycle = Combo(kIdCycleBox)->currentIndex(); cycle >= 0) {
        m_steps.PickStep(static_cast<size_t>(cycle), Combo(kIdStepBox)->currentIndex());
        ShowChecks();
      }
      return true;
    case kIdPickSameStep: OnSameStepPick(); return true;
    case contrastview::kIdCopyToOthers:
      if (m_shown >= 0) {
        // m_steps may be ahead of the copy, and the copy is what goes to the other files.
        SaveCurrentFile();
        choice::CopyStepsToOthers(m_copies, static_cast<size_t>(m_shown));
      }
      return true;
    default: return CContrastChoiceDlg::OnCommand(id);
  }
}

platform::LResult CContrastDlgStep::OnNotify(const platform::NotifyHeader& header)
{
  const auto& note = reinterpret_cast<const NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListNotify&>(header);
  // The id is tested first, so the fields beyond the common header are read only for a
  // notification from the tree.
  if (header.id == contrastview::kIdListHolder &&
      note.hdr.code == NS_ZEQ_WND::NS_ZEQ_WND_LIST::kLbnCheckChanged && note.item >= 0)
    OnTreeCheck(note.item);
  return 0;
}

void CContrastDlgStep::OnTreeCheck(int row)
{
  const int groupRow = m_tree->FindGroupOfRow(row);
  if (groupRow < 0)
    return;
  // The cycle is the number of group rows above. With groups at rows 0 and 4, a click on row 6
  // finds group row 4, cycle 1 and step 6 - 4 - 1 = 1.
  size_t cycle = 0;
  for (int r = 0; r < groupRow; ++r)
    cycle += m_tree->IsGroupRow(r) ? 1 : 0;
  if (cycle >= m_steps.Size())
    return;
  // The control has already changed the row's check, so its new state is passed on to m_steps.
  if (row == groupRow)
    m_steps.HeaderClicked(cycle, m_tree->GetRowCheck(row));
  else
    m_steps.StepClicked(cycle, static_cast<size_t>(row - groupRow - 1), m_tree->GetRowCheck(row));
  // One click can alter other checks, such as a header those of its steps, so the whole tree is
  // refreshed.
  ShowChecks();
}

void CContrastDlgStep::OnOK()
{
  // Only the file on screen is still unsaved; the others were stored when the user left them.
  SaveCurrentFile();
  m_copies.WriteBack(choice::ChoiceField::kSteps);
  EndDialog(platform::kIdOk);
}
