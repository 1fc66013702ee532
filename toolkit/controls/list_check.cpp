/*
 * Keeps check and enabled states beside the rows of a list box, paints them and changes them on
 * clicks. A state entry has the same index as its row, so adding, deleting and clearing must
 * change the state lists in step with the base. The grouped list stores a Row as item data; a
 * group row owns its group, and its items' states live there, so they outlast the item rows when
 * the group closes. Rows are appended, not inserted, so opening a group takes off the rows from it
 * to the end and adds them again.
 */
#include "toolkit/controls/list_check.h"

#include "toolkit/wnd/draw_shapes.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {

using platform::DrawContext;
using platform::Point;
using platform::Rect;

namespace {

constexpr unsigned kTextFlags =
    platform::kTextLeft | platform::kTextVCenter | platform::kTextSingleLine;

// A square of size at left + 2, centred vertically in the row rectangle.
Rect BoxInRow(const Rect& row, int size)
{
  // In a row 20 high a box of 14 leaves 6, so it starts 3 below the row's top.
  const int top = row.top + (row.Height() - size) / 2;
  return {row.left + 2, top, row.left + 2 + size, top + size};
}

// Centres the mark as 10 by 10: in a box of 14 it starts (14 - 10) / 2 = 2 pixels in.
void DrawMark(DrawContext& dc, const Rect& box, COLORREF color)
{
  NS_ZEQ::NS_ZEQ_GRAPH::CDrawShapes(&dc).DrawCheckMark(color, box.left + (box.Width() - 10) / 2,
                                                       box.top + (box.Height() - 10) / 2);
}

// Fills a selected row and returns the colour its text is drawn in.
COLORREF PaintRowBack(DrawContext& dc, const ListBoxItem& item, bool enabled)
{
  COLORREF text = CListBoxBase::kNormalText;
  if (item.selected) {
    dc.FillSolidRect(item.rect, CListBoxBase::kSelectedBack);
    text = CListBoxBase::kSelectedText;
  }
  // A disabled row that is selected keeps the selected background and loses just its text colour.
  return enabled ? text : kDisabledText;
}

void DrawRowText(DrawContext& dc, const std::wstring& text, Rect r, COLORREF color,
                 unsigned options)
{
  dc.SetTextColor(color);
  r.left += 5;
  dc.DrawText(text, r,
              (options & kTextAsWritten) ? kTextFlags | platform::kTextNoPrefix : kTextFlags);
}

}  // namespace

// ---------------------------------------------------------------- CListCheckBox

CListCheckBox::CListCheckBox(QWidget* parent) : CListBoxBase(parent) {}

void CListCheckBox::AddItem(const wchar_t* text, std::uintptr_t data, int ownsData)
{
  CListBoxBase::AddItem(text, data, ownsData);
  // A new item starts unchecked and enabled; one entry in both lists keeps them as long as the
  // list.
  m_checks.PushBack(0);
  m_enabled.PushBack(1);
}

void CListCheckBox::DeleteItem(int index)
{
  // Checked first, so that the erases below run just for a row that existed.
  if (!GetItem(index))
    return;
  CListBoxBase::DeleteItem(index);
  m_checks.Erase(index);
  m_enabled.Erase(index);
}

void CListCheckBox::DeleteAllItems()
{
  m_checks.Clear();
  m_enabled.Clear();
  CListBoxBase::DeleteAllItems();
}

// Changes disabled items too, and sends one record with item -1 instead of one per row.
void CListCheckBox::CheckAll(bool check)
{
  for (int i = 0; i < m_checks.GetCount(); ++i)
    check ? m_checks.Set(i) : m_checks.Reset(i);
  InvalidateList();
  Notify(check ? kLbnCheckedAll : kLbnUncheckedAll, -1);
}

// Sends the record even when the check already had this value, and does not look at the enabled
// state.
void CListCheckBox::SetCheckAndNotify(int index, bool check)
{
  check ? m_checks.Set(index) : m_checks.Reset(index);
  Notify(kLbnCheckChanged, index);
  InvalidateList();
}

// The check is left alone: a checked item keeps its mark, drawn grey.
void CListCheckBox::DisableItem(int index)
{
  m_enabled.Reset(index);
  InvalidateList();
}

Rect CListCheckBox::GetCheckBoxRect(int index) const
{
  return BoxInRow(ItemRect(index), kBoxSize);
}

// With the box from 2 to 16 the rectangle starts at 18; DrawRowText then indents the text to 23.
Rect CListCheckBox::GetTextRect(int index) const
{
  Rect r = ItemRect(index);
  r.left = GetCheckBoxRect(index).right + 2;
  return r;
}

void CListCheckBox::OnLButtonDown(unsigned flags, Point p)
{
  // The base goes first, so a disabled item can still be selected and the selection records come
  // before kLbnCheckChanged.
  CListBoxBase::OnLButtonDown(flags, p);
  const int hit = HitTest(p.x, p.y);
  if (hit < 0 || !m_enabled.IsSet(hit))
    return;
  // The margin of 2 makes a box of 14 take clicks over 18 by 18 pixels.
  const bool onBox = GetCheckBoxRect(hit).Inflated(2, 2).Contains(p);
  if ((m_options & kClickAnywhere) || onBox) {
    m_checks.Toggle(hit);
    Notify(kLbnCheckChanged, hit);
  }
  InvalidateRect(ItemRect(hit));
}

void CListCheckBox::DrawItem(DrawContext& dc, ListBoxItem* item)
{
  PrepareItemDC(dc);
  const bool enabled = m_enabled.IsSet(item->index);
  const COLORREF text = PaintRowBack(dc, *item, enabled);
  DrawRowText(dc, item->text, GetTextRect(item->index), text, m_options);
  const Rect box = GetCheckBoxRect(item->index);
  dc.FillSolidRect(box, enabled ? RGB(255, 255, 255) : kDisabledBoxFill);
  dc.FrameRect(box, text);
  if (m_checks.IsSet(item->index))
    DrawMark(dc, box, enabled ? kCheckGreen : kDisabledText);
}

// ---------------------------------------------------------------- CListCheckRadioCtrl

std::unique_ptr<CheckRadioGroup> CheckRadioGroup::MakeEmpty()
{
  // AddGroup refuses a group without both lists, so a caller that fills its own group can start
  // from this one.
  auto group = std::make_unique<CheckRadioGroup>();
  group->itemStates = std::make_unique<NS_ZEQ::CStatusManageMul>();
  group->itemEnabled = std::make_unique<NS_ZEQ::CStatusManageMul>();
  return group;
}

// A row's item data: a group row owns its group, an item row points at nothing it owns.
struct CListCheckRadioCtrl::Row {
  bool isGroup = false;
  std::unique_ptr<CheckRadioGroup> group;
  std::uintptr_t itemData = 0;
};

CListCheckRadioCtrl::~CListCheckRadioCtrl()
{
  // Done here because in the base destructor a virtual call no longer reaches this class's
  // FreeItemData, which knows that the data is a Row.
  ReleaseOwnedData();
}

int CListCheckRadioCtrl::Create(const Rect& rect, QWidget* parent, unsigned id, int groupMode)
{
  // The single-state list holds one set entry at most, which is what makes the group rows act as
  // radio buttons.
  if (groupMode == kGroupRadio)
    m_groupStates = std::make_unique<NS_ZEQ::CStatusManageSingle>();
  else if (groupMode == kGroupCheck)
    m_groupStates = std::make_unique<NS_ZEQ::CStatusManageMul>();
  else
    return 0;
  m_options |= kClickAnywhere;
  m_groupMode = groupMode;
  m_itemMode = 0;
  // Both state lists are empty from here, so Create has to run before rows are added.
  m_rowEnabled.Clear();
  CreateChild(parent, rect, id);
  return 1;
}

CListCheckRadioCtrl::Row* CListCheckRadioCtrl::RowAt(int row) const
{
  // The cast holds because AddGroup stores a Row for group rows and item rows alike.
  return GetItem(row) ? reinterpret_cast<Row*>(GetItemData(row)) : nullptr;
}

void CListCheckRadioCtrl::FreeItemData(std::uintptr_t data)
{
  // Destroys the group along with its Row, unless TakeGroupsFrom has moved it out before.
  delete reinterpret_cast<Row*>(data);
}

// Item data must be a Row here, so the caller's data is dropped and the text becomes a group
// without items, with value 0.
void CListCheckRadioCtrl::AddItem(const wchar_t* text, std::uintptr_t, int)
{
  AddGroup(text, 0, nullptr);
}

void CListCheckRadioCtrl::AddGroup(const wchar_t* text, int value,
                                   std::unique_ptr<CheckRadioGroup> group)
{
  // A refused group is destroyed on return, as the parameter owns it.
  if (group && (!group->itemStates || !group->itemEnabled))
    return;
  if (!group)
    group = CheckRadioGroup::MakeEmpty();
  // Counted from itemStates, whatever the caller put in hasItems.
  group->hasItems = group->itemStates->GetCount() > 0;
  group->value = value;
  // group is moved into the row below; this pointer stays good because the listed Row owns the
  // group.
  CheckRadioGroup* g = group.get();
  auto row = std::make_unique<Row>();
  row->isGroup = true;
  row->group = std::move(group);
  CListBoxBase::AddItem(text, reinterpret_cast<std::uintptr_t>(row.release()), 1);
  m_rowEnabled.PushBack(1);
  m_groupStates->PushBack(0);
  if (!g->hasItems || !g->open)
    return;
  for (size_t i = 0; i < static_cast<size_t>(g->itemStates->GetCount()); ++i) {
    auto item = std::make_unique<Row>();
    // Data and texts may be shorter than the states: with three states and two texts the third row
    // is blank.
    item->itemData = i < g->itemData.size() ? g->itemData[i] : 0;
    const std::wstring itemText = i < g->itemTexts.size() ? g->itemTexts[i] : std::wstring();
    CListBoxBase::AddItem(itemText.c_str(), reinterpret_cast<std::uintptr_t>(item.release()), 1);
    // Placeholders that keep entries and rows aligned; the item's real states are in the group's
    // own lists.
    m_rowEnabled.PushBack(1);
    m_groupStates->PushBack(0);
  }
}

void CListCheckRadioCtrl::DeleteItem(int index)
{
  if (!GetItem(index))
    return;
  CListBoxBase::DeleteItem(index);
  m_rowEnabled.Erase(index);
  m_groupStates->Erase(index);
}

void CListCheckRadioCtrl::DeleteAllItems()
{
  m_rowEnabled.Clear();
  m_groupStates->Clear();
  CListBoxBase::DeleteAllItems();
}

bool CListCheckRadioCtrl::IsGroupRow(int row) const
{
  const Row* r = RowAt(row);
  return r && r->isGroup;
}

CheckRadioGroup* CListCheckRadioCtrl::GetGroup(int row) const
{
  const Row* r = RowAt(row);
  return r && r->isGroup ? r->group.get() : nullptr;
}

int CListCheckRadioCtrl::FindGroupOfRow(int row) const
{
  if (!GetItem(row))
    return -1;
  // Item rows sit right below their group, so in A, a1, a2 row 2 walks up to row 0.
  while (row >= 0 && !IsGroupRow(row))
    --row;
  return row;
}

int CListCheckRadioCtrl::GetGroupRow(int n) const
{
  for (int row = 0; row < GetCount(); ++row) {
    // The && lets n drop at group rows alone: in A, a1, a2, B, C with n = 2 the result is row 4.
    if (IsGroupRow(row) && n-- == 0)
      return row;
  }
  return -1;
}

int CListCheckRadioCtrl::GetCheckedGroups(std::vector<int>& rows) const
{
  rows.clear();
  for (int row = 0; row < GetCount(); ++row) {
    if (IsGroupRow(row) && m_groupStates->IsSet(row))
      rows.push_back(row);
  }
  return static_cast<int>(rows.size());
}

bool CListCheckRadioCtrl::GetRowCheck(int row) const
{
  if (IsGroupRow(row))
    return m_groupStates->IsSet(row);
  const int groupRow = FindGroupOfRow(row);
  const CheckRadioGroup* group = GetGroup(groupRow);
  // Entries count from the row under the group: row 2 below group row 0 is entry 2 - 0 - 1 = 1.
  // Without a group the row reads as unchecked.
  return group && group->itemStates->IsSet(row - groupRow - 1);
}

// Chooses the state list and the entry in it, then sets or resets. In radio mode setting a group
// also clears the one set before. No record is sent.
void CListCheckRadioCtrl::SetRowCheck(int row, bool check)
{
  NS_ZEQ::CStatusManage* states = m_groupStates.get();
  int entry = row;
  if (!IsGroupRow(row)) {
    const int groupRow = FindGroupOfRow(row);
    CheckRadioGroup* group = GetGroup(groupRow);
    if (!group)
      return;
    states = group->itemStates.get();
    entry = row - groupRow - 1;
  }
  check ? states->Set(entry) : states->Reset(entry);
  Invalidate();
}

void CListCheckRadioCtrl::CheckRowAndNotify(int row, bool check)
{
  SetRowCheck(row, check);
  Notify(kLbnCheckChanged, row);
}

// An item answers by its own flag, so disabling a group row does not disable its items.
bool CListCheckRadioCtrl::IsRowEnabled(int row) const
{
  if (IsGroupRow(row))
    return m_rowEnabled.IsSet(row);
  const int groupRow = FindGroupOfRow(row);
  const CheckRadioGroup* group = GetGroup(groupRow);
  return group && group->itemEnabled->IsSet(row - groupRow - 1);
}

// An item's flag goes into its group, so it survives closing and reopening.
void CListCheckRadioCtrl::DisableRow(int row)
{
  if (IsGroupRow(row)) {
    m_rowEnabled.Reset(row);
  } else {
    const int groupRow = FindGroupOfRow(row);
    if (CheckRadioGroup* group = GetGroup(groupRow))
      group->itemEnabled->Reset(row - groupRow - 1);
  }
  InvalidateList();
}

std::vector<CListCheckRadioCtrl::Kept> CListCheckRadioCtrl::TakeGroupsFrom(int first)
{
  std::vector<Kept> kept;
  for (int row = first; row < GetCount(); ++row) {
    // The group is moved out before DeleteItem would free it with its Row. Item rows need no copy,
    // since AddGroup rebuilds them from the group.
    if (Row* r = RowAt(row); r->isGroup) {
      kept.push_back({GetItemText(row), std::move(r->group), m_rowEnabled.IsSet(row),
                      m_groupStates->IsSet(row)});
    }
  }
  while (GetCount() > first)
    DeleteItem(GetCount() - 1);
  return kept;
}

void CListCheckRadioCtrl::AddKept(std::vector<Kept>& kept)
{
  for (Kept& k : kept) {
    // AddGroup appends, so the count before the call is the index of the group row, ahead of its
    // items.
    const int row = GetCount();
    // Read before the call: the order in which arguments are evaluated is not fixed, and the move
    // could empty k.group first.
    const int value = k.group->value;
    AddGroup(k.text.c_str(), value, std::move(k.group));
    // AddGroup starts the row enabled and off, so the kept states are put back here.
    if (!k.enabled)
      m_rowEnabled.Reset(row);
    if (k.checked)
      m_groupStates->Set(row);
  }
  InvalidateList();
}

void CListCheckRadioCtrl::ExpandGroup(int row, bool open)
{
  CheckRadioGroup* group = GetGroup(row);
  if (!group || (group->open != 0) == open)
    return;
  if (open) {
    // Opening A in A, B, C takes off rows 0 to 2 and adds A, a1, a2, B, C, which moves B from row
    // 1 to row 3.
    std::vector<Kept> kept = TakeGroupsFrom(row);
    // Must precede AddKept, as AddGroup lists items just for an open group. The pointer is still
    // good because kept now owns the group.
    group->open = 1;
    AddKept(kept);
    return;
  }
  const int items = group->hasItems ? group->itemStates->GetCount() : 0;
  // The index stays at row + 1 because the next item moves up into it; a group row or the end of
  // the list stops the loop early.
  for (int i = 0; i < items && row + 1 < GetCount() && !IsGroupRow(row + 1); ++i)
    DeleteItem(row + 1);
  group->open = 0;
}

void CListCheckRadioCtrl::SetAllGroupsExpanded(bool open)
{
  std::vector<Kept> kept = TakeGroupsFrom(0);
  for (Kept& k : kept)
    k.group->open = open;
  // Rows are about to get other numbers, so a selection kept by row would land on different ones.
  m_selection->ResetAll();
  AddKept(kept);
}

Rect CListCheckRadioCtrl::GetCheckBoxRect(int row) const
{
  return BoxInRow(ItemRect(row), kGlyphSize);
}

// From the row's left edge, an item's box spans 11 to 25 and an arrow 18 to 32. A group without
// items has no arrow and returns its check box, so its text starts right after that.
Rect CListCheckRadioCtrl::GetGlyphRect(int row) const
{
  const Rect box = GetCheckBoxRect(row);
  if (!IsGroupRow(row))
    return box.Offset(kGlyphSize / 2 + 2, 0);
  if (GetGroup(row)->hasItems)
    return {box.right + 2, box.top, box.right + 2 + kGlyphSize, box.bottom};
  return box;
}

Rect CListCheckRadioCtrl::GetTextRect(int row) const
{
  Rect r = ItemRect(row);
  r.left = GetGlyphRect(row).right + 2;
  return r;
}

void CListCheckRadioCtrl::OnLButtonUp(unsigned, Point p)
{
  const int row = HitTest(p.x, p.y);
  if (row < 0)
    return;
  const CheckRadioGroup* group = GetGroup(row);
  // The arrow comes before the enabled test, so a disabled group still opens and closes, and its
  // check is not touched.
  if (group && group->hasItems && GetGlyphRect(row).Contains(p)) {
    ExpandGroup(row, !group->open);
    return;
  }
  const bool onBox = GetCheckBoxRect(row).Contains(p) || GetGlyphRect(row).Contains(p);
  if (!IsRowEnabled(row) || !((m_options & kClickAnywhere) || onBox))
    return;
  // A click on a radio button that is on does nothing and sends nothing, while items can be
  // unchecked in both group modes.
  const bool uncheckable = group ? m_groupMode == kGroupCheck : m_itemMode == 0;
  if (!GetRowCheck(row))
    CheckRowAndNotify(row, true);
  else if (uncheckable)
    CheckRowAndNotify(row, false);
}

void CListCheckRadioCtrl::DrawItem(DrawContext& dc, ListBoxItem* item)
{
  PrepareItemDC(dc);
  const int row = item->index;
  const bool enabled = IsRowEnabled(row);
  const COLORREF text = PaintRowBack(dc, *item, enabled);
  DrawRowText(dc, item->text, GetTextRect(row), text, m_options);
  const CheckRadioGroup* group = GetGroup(row);
  if (group && group->hasItems)
    DrawArrow(dc, GetGlyphRect(row), group->open != 0, kNormalText);
  // Not greyed for a disabled row here; DrawCheckBox replaces the colour itself.
  const COLORREF box = item->selected ? kSelectedText : kNormalText;
  if (!group)
    DrawCheckBox(dc, GetGlyphRect(row), box, GetRowCheck(row), enabled);
  else if (m_groupMode == kGroupCheck)
    DrawCheckBox(dc, GetCheckBoxRect(row), box, GetRowCheck(row), enabled);
  else
    DrawRadio(dc, GetCheckBoxRect(row), box, GetRowCheck(row), enabled);
}

void CListCheckRadioCtrl::DrawCheckBox(DrawContext& dc, const Rect& box, COLORREF color,
                                       bool checked, bool enabled)
{
  dc.FillSolidRect(box, enabled ? RGB(255, 255, 255) : kDisabledBoxFill);
  dc.FrameRect(box, enabled ? color : kDisabledText);
  if (checked)
    DrawMark(dc, box, enabled ? kCheckGreen : kDisabledText);
}

void CListCheckRadioCtrl::DrawRadio(DrawContext& dc, const Rect& box, COLORREF color, bool selected,
                                    bool)
{
  dc.SetPen(platform::Pen::Solid(color));
  dc.SetBrush(platform::Brush::Solid(RGB(255, 255, 255)));
  dc.Ellipse(box);
  if (selected) {
    const int cx = box.left + box.Width() / 2;
    const int cy = box.top + box.Height() / 2;
    dc.SetPen(platform::Pen::Solid(kCheckGreen));
    dc.SetBrush(platform::Brush::Solid(kCheckGreen));
    // A dot 4 across: in a box of 14 it spans 5 to 9.
    dc.Ellipse({cx - 2, cy - 2, cx + 2, cy + 2});
  }
}

void CListCheckRadioCtrl::DrawArrow(DrawContext& dc, const Rect& box, bool up, COLORREF color)
{
  const int left = box.left + (box.Width() - 8) / 2;
  const int top = box.top + (box.Height() - 8) / 2;
  const int mid = left + 4;
  dc.SetPen(platform::Pen::Solid(color, 2));
  const int tipY = up ? top : top + 8;
  const int baseY = up ? top + 8 : top;
  // For a box of 14 at 0, 0 the arrow of an open group runs (3, 11), (7, 3), (11, 11).
  const Point chevron[] = {{left, baseY}, {mid, tipY}, {left + 8, baseY}};
  dc.Polyline(chevron);
}

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST
