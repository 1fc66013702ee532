/*
 * Keeps the curve groups in m_entries and mirrors the showable ones as tabs, each tab carrying the
 * address of its group as item data. Loading and editing both turn a text form into groups and
 * pass them through AddCurveGroup, which decides whether a group gets a tab; StoreGroups turns the
 * entries back into text for the profile. Tab indexes and entry indexes differ once a group is
 * hidden, so code goes from one to the other by group address. The profile and column table should
 * be set before groups are loaded, because both steer that work.
 */
#include "program/curveview/graph_tab_ctrl.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "program/curves/curve_group_rules.h"
#include "program/curves/curve_menus.h"
#include "program/curveview/curve_bitmaps.h"
#include "program/settings/ketrin_parameter.h"
#include "toolkit/xml_profile.h"

namespace curveview {

using NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabDrawInfo;
using platform::Point;
using platform::Rect;

namespace {

constexpr COLORREF kTabOutline = 0xCCCCCC;
constexpr COLORREF kCurrentTabWhite = 0xFFFFFF;
constexpr int kTabSlant = 15;  // the tab's left edge leans this far
constexpr int kTabCorner = 2;

// COLORREF holds red in its lowest byte, while QColor takes red, green and blue as separate
// arguments, so the channels are taken apart here rather than passing the number on.
QColor Qc(COLORREF c)
{
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

const wchar_t* Texts(const wchar_t* chinese, const wchar_t* english)
{
  return CurveDisplayLanguage() == 1 ? english : chinese;
}

// A button picture at the button's left edge, centred vertically.
void DrawButtonBitmap(const TabDrawInfo& info, int id)
{
  const platform::Bitmap& bitmap = CurveBitmap(id);
  const Rect& r = info.rect;
  // Half the height left over goes above the picture: a 16-pixel picture in a 20-pixel button
  // starts 2 pixels down. A picture taller than the button gets a negative offset and sticks out
  // at both ends.
  info.dc->DrawBitmap({r.left, r.top + (r.Height() - bitmap.Height()) / 2}, bitmap);
}

// The picture of a button state: normal (0), under the mouse (1), any other.
int ByState(int state, int normal, int hot, int other)
{
  return state == 0 ? normal : state == 1 ? hot : other;
}

}  // namespace

// The function's static is built on the first call and returned by reference, so the program
// installs its dialog by assigning to the result. Until then the std::function is empty and tests
// false, which EditCurveGroups checks before calling it.
CurveGroupEditor& CurveGroupEditorEntry()
{
  static CurveGroupEditor entry;
  return entry;
}

StepSettingEditor& StepSettingEditorEntry()
{
  static StepSettingEditor entry;
  return entry;
}

CJqGraphTabCtrl::CJqGraphTabCtrl(QWidget* parent) : CTabCtrlBase(parent)
{
  m_crBackground = kBackground;
  OnMessage(kMsgRefreshTexts, [this](platform::WParam, platform::LParam) {
    OnRefreshTexts();
    return platform::LResult{0};
  });
}

// Runs while m_entries still owns the groups, so they can be written before the members are
// destroyed. The profile must still exist at this point.
CJqGraphTabCtrl::~CJqGraphTabCtrl()
{
  StoreGroups(!m_comparison);
}

void CJqGraphTabCtrl::SetProfile(NS_ZEQ::CXmlProfile* profile, CKetrinParameter* param)
{
  m_profile = profile;
  m_param = param;
}

// ---------------------------------------------------------------- groups

void CJqGraphTabCtrl::LoadCurveGroups(std::wstring text)
{
  std::vector<CurveGroup> groups;
  // When the text can't be read and there is no profile or parameter object to fall back on, the
  // strip stays without entries, and StoreGroups then leaves the stored text alone.
  if (!tarvox_ConvertToCurveGroups(text, groups)) {
    if (!m_profile || !m_param)
      return;
    m_profile->WriteString(kSection, kKey, L"");
    text = m_param->GetCurveGroups();
    if (!tarvox_ConvertToCurveGroups(text, groups))
      return;
    m_param->SetCurveGroups(text);
  }
  // Each group moves to its own heap object, so the address kept as item data stays valid when
  // m_entries grows or is reordered. Groups are appended; nothing already in the strip is cleared.
  for (CurveGroup& g : groups)
    AddCurveGroup(std::make_unique<CurveGroup>(std::move(g)));
  // Counts tabs, not entries: if three groups load and all three are hidden, the fallback tab is
  // still added behind them.
  if (GetItemCount() == 0)
    AddFallbackGroup();
}

void CJqGraphTabCtrl::AddFallbackGroup()
{
  auto group = std::make_unique<CurveGroup>(curvegroups::FallbackGroup());
  InsertItem(curvegroups::kFallbackTabText, nullptr, reinterpret_cast<std::uintptr_t>(group.get()),
             -1);
  m_entries.push_back({std::move(group), true});
  curvegroups::LogFallbackShown();
}

void CJqGraphTabCtrl::AddCurveGroup(std::unique_ptr<CurveGroup> group)
{
  if (!group)
    return;
  // The text depends on m_layout, so the column table must be in place before groups are added.
  // The shown flag is fixed here; a later text refresh changes the tab's text but not whether the
  // group has a tab.
  const std::wstring text = curvegroups::DisplayText(*group, m_layout);
  const bool shown = !curvegroups::IsRefusedText(text);
  if (shown)
    InsertItem(text, nullptr, reinterpret_cast<std::uintptr_t>(group.get()), -1);
  m_entries.push_back({std::move(group), shown});
}

CurveGroup* CJqGraphTabCtrl::GetGroup(int index) const
{
  return reinterpret_cast<CurveGroup*>(GetItemData(index));
}

// Compares addresses, not contents, so two groups with equal settings are still told apart. A
// hidden group gives -1.
int CJqGraphTabCtrl::TabOfGroup(const CurveGroup* group) const
{
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetGroup(i) == group)
      return i;
  }
  return -1;
}

std::vector<CurveGroup> CJqGraphTabCtrl::StoredGroups() const
{
  std::vector<CurveGroup> groups;
  groups.reserve(m_entries.size());
  for (const Entry& e : m_entries)
    groups.push_back(*e.group);
  return groups;
}

// The visitor gets the same objects the tabs point to. Changing them neither redraws tab texts nor
// stores anything; those are separate steps.
void CJqGraphTabCtrl::ForEachGroup(const std::function<void(CurveGroup&)>& visit)
{
  for (Entry& e : m_entries)
    visit(*e.group);
}

void CJqGraphTabCtrl::StoreGroups(bool clearRanges)
{
  // A strip that never got its groups (its pane could not read the file) must not wipe the
  // stored ones.
  if (!m_profile || m_entries.empty())
    return;
  // Works on copies, so clearing the ranges for the file leaves the groups on screen untouched.
  // WriteString is the only profile call here; OnDeleteGroup calls Save itself.
  std::vector<CurveGroup> groups = StoredGroups();
  if (clearRanges) {
    for (CurveGroup& g : groups)
      curvegroups::ClearRanges(g);
  }
  m_profile->WriteString(kSection, m_comparison ? kContrastKey : kKey,
                         CurveGroupsToString(groups).c_str());
}

void CJqGraphTabCtrl::SayNotAvailable()
{
  platform::MessageBox(this, Texts(L"该设置暂不可用。", L"These settings are not available yet."),
                       L"", platform::kMbOk);
}

bool CJqGraphTabCtrl::EditCurveGroups(bool addNew)
{
  const CurveGroupEditor& editor = CurveGroupEditorEntry();
  if (!editor) {
    SayNotAvailable();
    return false;
  }
  // Only groups with tabs go to the dialog, in tab order, so oldIndex is also the current group's
  // position in this list.
  std::vector<CurveGroup> shown;
  for (int i = 0; i < GetItemCount(); ++i)
    shown.push_back(*GetGroup(i));
  const int oldIndex = GetCurSel();
  const std::optional<CurveGroupEditResult> result =
      editor(*this, {m_comparison, addNew, CurveGroupsToString(shown), oldIndex, m_layout});
  if (!result)
    return false;

  std::vector<CurveGroup> edited;
  tarvox_ConvertToCurveGroups(result->groups, edited);
  // The search must come before the old entries are cleared, since current points into them, and
  // before the edited groups are moved out below.
  std::optional<int> found;
  if (const CurveGroup* current = GetGroup(oldIndex))
    found = curvegroups::FindGroup(*current, oldIndex, edited);

  // The hidden groups stay behind the edited ones; the shown ones are replaced.
  std::vector<Entry> hidden;
  for (Entry& e : m_entries) {
    if (!e.shown)
      hidden.push_back(std::move(e));
  }
  // The tabs go before the entries, so no tab is left holding the address of a freed group. The
  // quiet form is used because the selection is settled only after the new tabs exist.
  DeleteAllItemsQuietly();
  m_entries.clear();
  std::vector<const CurveGroup*> added;
  for (CurveGroup& g : edited) {
    auto group = std::make_unique<CurveGroup>(std::move(g));
    added.push_back(group.get());
    AddCurveGroup(std::move(group));
  }
  for (Entry& e : hidden)
    m_entries.push_back(std::move(e));

  // An index into the edited list isn't a tab index. If edited groups 0, 1 and 2 come back and 1
  // is hidden, found = 2 leads through added[2] to tab 1. A found group that is itself hidden
  // gives -1 and takes the other branch.
  const int foundTab = found ? TabOfGroup(added[static_cast<size_t>(*found)]) : -1;
  if (foundTab != -1) {
    SetCurSelQuietly(foundTab);  // the curves on screen still show that group
  } else {
    if (GetItemCount() == 0)
      AddFallbackGroup();
    // Keeps the old position if it still exists, else takes the first tab: with oldIndex 4 and
    // three tabs left, target is 0. The notice is sent even when target equals oldIndex, because
    // the group behind that tab has changed.
    const int target = oldIndex >= 0 && oldIndex < GetItemCount() ? oldIndex : 0;
    SetCurSelQuietly(target);
    NotifyChange(target, oldIndex);
  }
  if (platform::Window* parent = GetParentWindow())
    parent->SendMessage(kMsgSetPanelColor, result->panelColor, 0);
  return true;
}

bool CJqGraphTabCtrl::EditStepSetting(std::vector<ContrastFileItem*> files,
                                      std::shared_ptr<const StepChoiceLists> choices)
{
  const StepSettingEditor& editor = StepSettingEditorEntry();
  if (!editor) {
    SayNotAvailable();
    return false;
  }
  // The members are replaced only on OK; after a cancel the earlier files and choices stay as they
  // were.
  std::optional<StepSettingResult> result = editor(*this, files, choices);
  if (!result)
    return false;
  m_chosenFiles = std::move(result->files);
  m_stepChoices = std::move(result->choices);
  return true;
}

void CJqGraphTabCtrl::OnDeleteGroup()
{
  const int current = GetCurSel();
  if (current < 0 || GetItemCount() <= 1)
    return;
  // The tab is removed first, while its entry still owns the group; the returned address then
  // serves only to find that entry, which frees the group when erased.
  const auto* group = reinterpret_cast<const CurveGroup*>(DeleteItem(current));
  std::erase_if(m_entries, [group](const Entry& e) { return e.group.get() == group; });
  StoreGroups(false);
  // The deletion the user chose is in the file at once, not only when the program ends.
  if (m_profile != nullptr)
    m_profile->Save();
}

void CJqGraphTabCtrl::OnCurveGroupCommand(unsigned id)
{
  if (const std::optional<int> tab = curvegroups::TabOfCommand(id))
    SetCurSel(*tab);
}

void CJqGraphTabCtrl::OnRefreshTexts()
{
  for (int i = 0; i < GetItemCount(); ++i) {
    if (const CurveGroup* group = GetGroup(i))
      SetItemText(i, curvegroups::DisplayText(*group, m_layout));
  }
}

// Relies on there being as many shown entries as tabs. Groups are first moved out into tab order,
// then dealt back into the shown slots, while hidden entries keep their places. Entries A, hidden
// H, B with tabs B, A become B, H, A, so the stored order follows the drag.
void CJqGraphTabCtrl::FollowTabOrder()
{
  std::vector<std::unique_ptr<CurveGroup>> byTab(static_cast<size_t>(GetItemCount()));
  for (Entry& e : m_entries) {
    if (!e.shown)
      continue;
    const int tab = TabOfGroup(e.group.get());
    if (tab >= 0)
      byTab[static_cast<size_t>(tab)] = std::move(e.group);
  }
  size_t next = 0;
  for (Entry& e : m_entries) {
    if (e.shown && next < byTab.size())
      e.group = std::move(byTab[next++]);
  }
}

// ---------------------------------------------------------------- input

bool CJqGraphTabCtrl::OnCommand(unsigned id)
{
  if (id == curvegroups::kDeleteGroupCommand) {
    OnDeleteGroup();
    return true;
  }
  if (curvegroups::TabOfCommand(id)) {
    OnCurveGroupCommand(id);
    return true;
  }
  return CTabCtrlBase::OnCommand(id);
}

void CJqGraphTabCtrl::OnRButtonDown(unsigned flags, Point p)
{
  const int hit = HitTest(p.x, p.y);
  if (hit != -1) {
    // Selecting first matters because OnDeleteGroup works on the current tab, not on the one that
    // was hit.
    SetCurSel(hit);
    platform::PopupMenu menu;
    const bool onlyTab = GetItemCount() == 1;
    menu.AppendItem(curvegroups::kDeleteGroupCommand, Texts(L"删除", L"Delete"), false, !onlyTab);
    if (onlyTab)
      menu.SetItemTip(
          curvegroups::kDeleteGroupCommand,
          Texts(L"只有一个曲线组时不能删除", L"The only curve group cannot be deleted"));
    const unsigned picked =
        menu.Track(this, ClientToScreen(p), platform::PopupMenu::kReturnCommand);
    // The count is checked again because the menu was built from the count taken before it was
    // shown.
    if (picked == curvegroups::kDeleteGroupCommand && GetItemCount() != 1)
      OnDeleteGroup();
  }
  CTabCtrlBase::OnRButtonDown(flags, p);
}

void CJqGraphTabCtrl::OnListButton()
{
  if (GetItemCount() == 0)
    return;
  platform::PopupMenu menu;
  for (int i = 0; i < GetItemCount(); ++i) {
    // The command id carries the tab index, which TabOfCommand recovers after the pick. A result
    // of 0 means nothing was chosen.
    menu.AppendItem(curvegroups::kFirstGroupCommand + static_cast<unsigned>(i),
                    curvegroups::DisplayText(*GetGroup(i), m_layout), i == GetCurSel());
  }
  const unsigned picked =
      menu.Track(this, ClientToScreen(GetCursorPos()), platform::PopupMenu::kReturnCommand);
  if (picked != 0)
    OnCurveGroupCommand(picked);
}

int CJqGraphTabCtrl::OnAddButton(int how)
{
  return EditCurveGroups(how != 0) ? 1 : 0;
}

// The base handles the release first so that the tabs have their final order before the entries
// are matched to it. After a plain click the order is unchanged and the entries come out as they
// were.
void CJqGraphTabCtrl::OnLButtonUp(unsigned flags, Point p)
{
  CTabCtrlBase::OnLButtonUp(flags, p);
  FollowTabOrder();
}

// ---------------------------------------------------------------- drawing

void CJqGraphTabCtrl::DrawLeftButton(const TabDrawInfo& info)
{
  DrawButtonBitmap(info, ByState(info.state, kBmpPrev, kBmpPrevHot, kBmpPrevOff));
}

void CJqGraphTabCtrl::DrawListButton(const TabDrawInfo& info)
{
  // The list button has two pictures, so any state other than normal shows the hot one; the add
  // button does the same, while the left and right buttons have a third.
  DrawButtonBitmap(info, ByState(info.state, kBmpList, kBmpListHot, kBmpListHot));
}

void CJqGraphTabCtrl::DrawRightButton(const TabDrawInfo& info)
{
  DrawButtonBitmap(info, ByState(info.state, kBmpNext, kBmpNextHot, kBmpNextOff));
}

void CJqGraphTabCtrl::DrawAddButton(const TabDrawInfo& info)
{
  DrawButtonBitmap(info, ByState(info.state, kBmpAdd, kBmpAddHot, kBmpAddHot));
}

int CJqGraphTabCtrl::TabExtraWidth() const
{
  return kTabSlant;
}

void CJqGraphTabCtrl::DrawTab(const TabDrawInfo& info)
{
  const Rect& r = info.rect;
  platform::DrawContext& dc = *info.dc;
  QPainter& painter = dc.Painter();
  // Saving and restoring keeps this tab's pen and brush from leaking into whatever is drawn next
  // with the same painter.
  painter.save();
  QPainterPath outline;
  // Clockwise from the top left. For a tab spanning 0 to 100 across and 0 to 24 down, the corners
  // are (15,0), (98,0), (100,2), (100,24) and (0,24), so the left edge slants and the top right
  // corner is cut.
  outline.moveTo(r.left + kTabSlant, r.top);
  outline.lineTo(r.right - kTabCorner, r.top);
  outline.lineTo(r.right, r.top + kTabCorner);
  outline.lineTo(r.right, r.bottom);
  outline.lineTo(r.left, r.bottom);
  outline.closeSubpath();
  // State 0 is the current tab here and gets plain white; the others use the pattern picture as a
  // texture brush, which repeats across the shape.
  const QBrush fill =
      info.state == 0 ? QBrush(Qc(kCurrentTabWhite)) : QBrush(CurveBitmap(kBmpTabPattern).Image());
  painter.setPen(QPen(Qc(kTabOutline), 1));
  painter.setBrush(fill);
  painter.drawPath(outline);
  painter.restore();

  dc.SetFont(GetTabFont());
  dc.SetBkMode(platform::BkMode::kTransparent);
  dc.SetTextColor(RGB(0, 0, 0));
  // Right-aligned, clear of the cut corner by the padding the tab was measured with.
  const Rect textRect{r.left + kTabSlant, r.top,
                      r.right - NS_ZEQ_WND::NS_ZEQ_WND_TAB::TabMetrics::kTextPadding, r.bottom};
  dc.DrawText(GetItemText(info.index), textRect,
              platform::kTextRight | platform::kTextVCenter | platform::kTextSingleLine);
}

}  // namespace curveview
