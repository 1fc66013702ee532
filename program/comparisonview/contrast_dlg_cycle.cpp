/*
 * Lets the user choose cycles per file, either as single checks or as a first and last cycle. In
 * both dialogs ShowFile first stores the controls' state into the copy of the file shown before,
 * then loads the new file and moves m_shown to it. Copying to other files and OK also store the
 * shown file first, because the controls, not the copy, hold the latest choice. The check list
 * accepts any set of checks, whereas the range dialog can refuse what is selected, and its callers
 * act on that result.
 */
#include "program/comparisonview/contrast_dlg_cycle.h"

#include "common/win_format.h"
#include "language/multi_lang.h"

using contrastview::DlgControl;
using contrastview::kIdCopyToOthers;
using contrastview::kIdRangeFrom;
using contrastview::kIdRangeTo;
using NS_ZEQ_WND::NS_ZEQ_WND_LIST::CListCheckBox;
namespace choice = contrast_choice;

namespace {

constexpr contrastview::DlgItem kCycleDlgItems[] = {
    {platform::kIdOk, DlgControl::kDefaultButton, L"确定", 205, 241, 50, 14},
    {platform::kIdCancel, DlgControl::kButton, L"取消", 266, 241, 50, 14},
    {1282, DlgControl::kLabel, L"通道:", 21, 18, 20, 8},
    {contrastview::kIdFileBox, DlgControl::kDropList, nullptr, 46, 16, 122, 30},
    {kIdCopyToOthers, DlgControl::kButton, L"复制当前参数给其它通道", 173, 15, 123, 14},
    {0, DlgControl::kEtchedLine, nullptr, 0, 37, 316, 1},
    {contrastview::kIdListHolder, DlgControl::kPlaceHolder, nullptr, 15, 47, 97, 182},
    {CContrastDlgCycle::kIdCheckAll, DlgControl::kButton, L"全选", 131, 49, 50, 14},
    {CContrastDlgCycle::kIdInvert, DlgControl::kButton, L"反选", 131, 71, 50, 14},
    {CContrastDlgCycle::kIdRangePick, DlgControl::kButton, L"范围选取", 131, 93, 50, 14},
    {0, DlgControl::kLabel, L"From:", 197, 95, 20, 8},
    {kIdRangeFrom, DlgControl::kDropList, nullptr, 221, 93, 48, 30},
    {0, DlgControl::kLabel, L"to:", 197, 119, 10, 8},
    {kIdRangeTo, DlgControl::kDropList, nullptr, 221, 118, 48, 30},
};

constexpr contrastview::DlgItem kWholeDlgItems[] = {
    {platform::kIdOk, DlgControl::kDefaultButton, L"确定", 205, 122, 50, 14},
    {platform::kIdCancel, DlgControl::kButton, L"取消", 259, 122, 50, 14},
    {1282, DlgControl::kLabel, L"通道:", 21, 18, 20, 8},
    {contrastview::kIdFileBox, DlgControl::kDropList, nullptr, 46, 16, 122, 30},
    {kIdCopyToOthers, DlgControl::kButton, L"复制当前参数给其它通道", 173, 15, 123, 14},
    {0, DlgControl::kEtchedLine, nullptr, 7, 37, 302, 1},
    {0, DlgControl::kLabel, L"循环范围:", 22, 52, 36, 8},
    {0, DlgControl::kLabel, L"From:", 69, 53, 20, 8},
    {kIdRangeFrom, DlgControl::kDropList, nullptr, 93, 51, 48, 30},
    {0, DlgControl::kLabel, L"to:", 70, 74, 10, 8},
    {kIdRangeTo, DlgControl::kDropList, nullptr, 93, 73, 48, 30},
};

// " %d" for the cycles 1 to n: the rows of the cycle list and the entries of the range boxes.
std::vector<std::wstring> CycleTexts(size_t n)
{
  // The entry at index i names cycle i + 1, so list rows and combo indexes serve directly as
  // zero-based cycle numbers.
  std::vector<std::wstring> texts;
  texts.reserve(n);
  for (size_t k = 1; k <= n; ++k)
    texts.push_back(NS_ZEQ::FormatW(L" %d", static_cast<int>(k)));
  return texts;
}

size_t CyclesOf(const ContrastFileItem& item)
{
  // A file without statistics counts as having no cycles, which leaves its list and range boxes
  // empty.
  return item.statistics ? item.statistics->Cycles().size() : 0;
}

}  // namespace

// ------------------------------------------------------------------------- CContrastDlgCycle

CContrastDlgCycle::CContrastDlgCycle(QWidget* parent)
    : CContrastChoiceDlg(parent, L"循环对比参数设置", 316, 258)
{
  AddControls(kCycleDlgItems);
}

void CContrastDlgCycle::OnInitDialog()
{
  // The list has to exist before the base call below, which shows the first file and fills it. The
  // test keeps a repeated initialisation from making a second list.
  if (m_list == nullptr) {
    const platform::Rect place = TakePlaceHolder(contrastview::kIdListHolder);
    m_list = new CListCheckBox(this);
    m_list->SetOptions(NS_ZEQ_WND::NS_ZEQ_WND_LIST::kClickAnywhere);
    m_list->CreateChild(this, place, contrastview::kIdListHolder);
  }
  CContrastChoiceDlg::OnInitDialog();
}

void CContrastDlgCycle::ShowFile(int index)
{
  // Has to run while the rows still belong to the file at m_shown; after DeleteAllItems its checks
  // would be gone.
  SaveCurrentFile();
  m_list->DeleteAllItems();
  const ContrastFileItem& copy = m_copies.Copy(static_cast<size_t>(index));
  const std::vector<std::wstring> texts = CycleTexts(CyclesOf(copy));
  for (const std::wstring& text : texts)
    m_list->AddItem(text.c_str(), 0, 0);
  FillCombo(kIdRangeFrom, texts, 0);
  // Five cycles preselect indexes 0 and 4, the whole range; with no cycles the index is -1 and
  // nothing is selected.
  FillCombo(kIdRangeTo, texts, static_cast<int>(texts.size()) - 1);
  // Stored cycles are zero-based. One past the file's count has no row and is passed over: with
  // five cycles, 4 checks the last row and 5 is skipped.
  for (uint32_t cycle : copy.cycles)
    if (cycle < texts.size())
      m_list->SetCheckAndNotify(static_cast<int>(cycle), true);
  m_shown = index;
}

std::vector<uint8_t> CContrastDlgCycle::Checks() const
{
  // One entry per row, 1 for checked, in the form the choice functions and ApplyChecks work with.
  std::vector<uint8_t> checks(static_cast<size_t>(m_list->GetCount()));
  for (size_t row = 0; row < checks.size(); ++row)
    checks[row] = m_list->GetCheck(static_cast<int>(row)) ? 1 : 0;
  return checks;
}

void CContrastDlgCycle::ApplyChecks(const std::vector<uint8_t>& checks)
{
  // Rows already in the wanted state are left alone, so they send no change notification. `checks`
  // must not be longer than the list.
  for (size_t row = 0; row < checks.size(); ++row)
    if (m_list->GetCheck(static_cast<int>(row)) != (checks[row] != 0))
      m_list->SetCheckAndNotify(static_cast<int>(row), checks[row] != 0);
}

void CContrastDlgCycle::SaveCurrentFile()
{
  // Before the first file is shown there is no copy to store into.
  if (m_shown >= 0)
    m_copies.Copy(static_cast<size_t>(m_shown)).cycles = choice::CheckedCycles(Checks());
}

void CContrastDlgCycle::OnRangePick()
{
  // The pick works on a snapshot, so a refused range leaves the list's checks untouched.
  std::vector<uint8_t> checks = Checks();
  if (!choice::PickRange(checks, Combo(kIdRangeFrom)->currentIndex(),
                         Combo(kIdRangeTo)->currentIndex())) {
    Say(choice::kStartAfterEnd);
    return;
  }
  ApplyChecks(checks);
}

bool CContrastDlgCycle::OnCommand(unsigned id)
{
  std::vector<uint8_t> checks;
  switch (id) {
    case kIdCheckAll:
      ApplyChecks(std::vector<uint8_t>(static_cast<size_t>(m_list->GetCount()), 1));
      return true;
    case kIdInvert:
      checks = Checks();
      // With checks 1, 0, 1 the list ends as 0, 1, 0, and here every row changes.
      for (uint8_t& c : checks)
        c = c ? 0 : 1;
      ApplyChecks(checks);
      return true;
    case kIdRangePick: OnRangePick(); return true;
    case kIdCopyToOthers:
      if (m_shown >= 0) {
        // Stored first so that the other files get the checks on screen, not those the copy had
        // when it was loaded.
        SaveCurrentFile();
        choice::CopyCyclesToOthers(m_copies, static_cast<size_t>(m_shown));
      }
      return true;
    default: return CContrastChoiceDlg::OnCommand(id);
  }
}

void CContrastDlgCycle::OnOK()
{
  // Files shown earlier were stored when the user switched away, so only the current one is
  // outstanding.
  SaveCurrentFile();
  m_copies.WriteBack(choice::ChoiceField::kCycles);
  EndDialog(platform::kIdOk);
}

// ------------------------------------------------------------------------- CContrastDlgWhole

CContrastDlgWhole::CContrastDlgWhole(QWidget* parent)
    : CContrastChoiceDlg(parent, L"整体对比", 316, 143)
{
  AddControls(kWholeDlgItems);
}

void CContrastDlgWhole::ShowFile(int index)
{
  SaveCurrentFile();  // a refused range of the file shown before is dropped; the switch goes on
  const ContrastFileItem& copy = m_copies.Copy(static_cast<size_t>(index));
  const std::vector<std::wstring> texts = CycleTexts(CyclesOf(copy));
  const int entries = static_cast<int>(texts.size());
  // The copy's stored range is turned into box indexes for this file's number of entries.
  const choice::CycleRange shown = choice::ShownRange(copy, entries);
  FillCombo(kIdRangeFrom, texts, shown.first);
  FillCombo(kIdRangeTo, texts, shown.last);
  m_shown = index;
}

bool CContrastDlgWhole::SaveCurrentFile()
{
  // Nothing shown means nothing to refuse, so this counts as success; callers that need a shown
  // file test m_shown themselves.
  if (m_shown < 0)
    return true;
  ContrastFileItem& copy = m_copies.Copy(static_cast<size_t>(m_shown));
  const choice::CycleRange range =
      choice::ChosenRange(Combo(kIdRangeFrom)->currentIndex(), Combo(kIdRangeTo)->currentIndex(),
                          Combo(kIdRangeTo)->count());
  // The copy is changed only in the accepted case, so after a refusal it keeps its previous range.
  switch (choice::CheckRange(range, copy.cycleCount)) {
    case choice::RangeCheck::kAccepted:
      copy.firstCycle = range.first;
      copy.lastCycle = range.last;
      return true;
    case choice::RangeCheck::kBeyondCycles: return false;
    case choice::RangeCheck::kBackwards: break;
  }
  const std::wstring text =
      choice::BackwardsRangeText(MultiLang::MultiLangMng::Instance().GetCurLangType());
  // An empty text only suppresses the message box; the range is refused all the same.
  if (!text.empty())
    Say(text);
  return false;
}

bool CContrastDlgWhole::OnCommand(unsigned id)
{
  if (id != kIdCopyToOthers)
    return CContrastChoiceDlg::OnCommand(id);
  // A refused range is not spread to the other files, but the command still counts as handled.
  if (SaveCurrentFile() && m_shown >= 0)
    choice::CopyRangeToOthers(m_copies, static_cast<size_t>(m_shown));
  return true;
}

void CContrastDlgWhole::OnOK()
{
  // Returning here keeps the dialog open with no file written, since the write-back of all copies
  // comes after the check.
  if (!SaveCurrentFile())
    return;
  m_copies.WriteBack(choice::ChoiceField::kRange);
  EndDialog(platform::kIdOk);
}
