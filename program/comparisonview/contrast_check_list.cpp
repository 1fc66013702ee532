/*
 * Shows the file list with its colour swatches and turns clicks, the Delete key and menu commands
 * into calls on the ContrastFileList. A row has the same index here and in that list, so rows must
 * be added and removed on both sides in step. Each row's data is the address of its item, from
 * which DrawItem reads the colours when it paints. Commands arrive through OnCommand and act on
 * the rows selected at that moment.
 */
#include "program/comparisonview/contrast_check_list.h"

#include <QApplication>
#include <QCursor>

#include "language/multi_lang.h"
#include "program/comparisonview/contrast_dlg_color.h"
#include "program/comparisonview/contrast_dlg_cycle.h"
#include "program/comparisonview/contrast_dlg_step.h"
#include "program/comparisonview/contrast_ids.h"

using platform::Rect;

CContrastCheckBoxListCtrl::CContrastCheckBoxListCtrl(ContrastFileList* files, QWidget* parent)
    : CListCheckBox(parent), m_files(files)
{
  SetMultipleSelection();
  SetOptions(NS_ZEQ_WND::NS_ZEQ_WND_LIST::kTextAsWritten);
  BuildMenus();
}

void CContrastCheckBoxListCtrl::Create(const Rect& rect, QWidget* parent, unsigned id,
                                       const platform::Font& font)
{
  SetListFont(font);
  CreateChild(parent, rect, id);
  SetCursorShape(platform::CursorShape::kArrow);
}

// Both menus are built once with the same command ids, so a language switch only changes which one
// OnRButtonDown opens, and OnCommand need not know the language.
void CContrastCheckBoxListCtrl::BuildMenus()
{
  const struct {
    platform::PopupMenu* menu;
    const wchar_t* load;
    const wchar_t* remove;
    const wchar_t* options;
  } menus[] = {{&m_menuCh, L"加载", L"删除", L"配置"},
               {&m_menuEn, L"Loading", L"Delete", L"Option"}};
  for (const auto& m : menus) {
    m.menu->AppendItem(contrastview::kCmdLoadRows, m.load);
    m.menu->AppendSeparator();
    m.menu->AppendItem(contrastview::kCmdDeleteRows, m.remove);
    m.menu->AppendItem(contrastview::kCmdRowOptions, m.options);
  }
}

void CContrastCheckBoxListCtrl::ShowAddedRow(int row)
{
  const ContrastRow& r = m_files->Row(row);
  // The address stored here is what DrawItem later casts back to the item. ShowRow then sets the
  // check and enabled bits, which are kept outside the row.
  AddItem(r.text.c_str(), reinterpret_cast<std::uintptr_t>(r.item.get()), 0);
  ShowRow(row);
}

void CContrastCheckBoxListCtrl::ShowRow(int row)
{
  // The row must exist both in the control and in the file list; otherwise nothing changes.
  if (!GetItem(row) || !m_files->IsRow(row))
    return;
  const ContrastRow& r = m_files->Row(row);
  SetItemText(row, r.text.c_str());
  r.checked ? m_checks.Set(row) : m_checks.Reset(row);
  r.enabled ? m_enabled.Set(row) : m_enabled.Reset(row);
  InvalidateList();
}

void CContrastCheckBoxListCtrl::RemoveRow(int row)
{
  DeleteItem(row);
}

Rect CContrastCheckBoxListCtrl::GetSwatchRect(int row, int axis) const
{
  const Rect box = GetCheckBoxRect(row);
  // For a box whose right edge is at 16, axis 0 spans 20 to 26 and axis 3 spans 38 to 44, which is
  // where the text starts (16 + 28).
  const int left = box.right + kSwatchGap + axis * kSwatchWidth;
  return {left, box.top - 1, left + kSwatchWidth, box.bottom + 1};
}

Rect CContrastCheckBoxListCtrl::GetTextRect(int index) const
{
  Rect r = ItemRect(index);
  r.left = GetCheckBoxRect(index).right + kTextIndent;
  return r;
}

void CContrastCheckBoxListCtrl::DrawItem(platform::DrawContext& dc,
                                         NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListBoxItem* item)
{
  // The base paints first, so that the swatches end up on top of the row it draws.
  CListCheckBox::DrawItem(dc, item);
  const auto* file = reinterpret_cast<const ContrastFileItem*>(item->data);
  if (file == nullptr)
    return;
  for (int axis = 0; axis < ContrastFileItem::kAxes; ++axis)
    dc.FillSolidRect(GetSwatchRect(item->index, axis), file->colours[axis]);
}

std::vector<int> CContrastCheckBoxListCtrl::SelectedRows() const
{
  return GetSelectedItems();
}

void CContrastCheckBoxListCtrl::OnLButtonDown(unsigned flags, platform::Point p)
{
  CListCheckBox::OnLButtonDown(flags, p);
  const int row = HitTest(p.x, p.y);
  if (row < 0 || !IsItemEnabled(row))
    return;
  const Rect first = GetSwatchRect(row, 0);
  // The swatches touch each other, so one rectangle from the first to the fourth covers them
  // without gaps; whichever is hit, the dialog opens for the whole file.
  const Rect swatches{first.left, first.top, GetSwatchRect(row, ContrastFileItem::kAxes - 1).right,
                      first.bottom};
  if (swatches.Contains(p))
    OnSwatchClicked(row);
}

void CContrastCheckBoxListCtrl::OnSwatchClicked(int row)
{
  if (!m_files->IsRow(row))
    return;
  CContrastDlgColor dlg(this);
  dlg.SetFileRecord(m_files->Row(row).item.get());
  if (dlg.DoModal() != platform::kIdOk)
    return;
  InvalidateList();
  Notify(contrastview::kNotifyColourChanged, row);
}

void CContrastCheckBoxListCtrl::OnOptions()
{
  const std::vector<int> rows = SelectedRows();
  // One selected file that is not loaded stops the action for all. The row menu disables the
  // command by the same test, but this method can also be called directly.
  if (rows.empty() || !m_files->AllLoaded(rows))
    return;
  std::vector<ContrastFileItem*> items;
  for (int row : rows)
    items.push_back(m_files->Row(row).item.get());
  std::unique_ptr<CContrastChoiceDlg> dlg;
  switch (m_files->Param().mode) {
    case kContrastCycles: dlg = std::make_unique<CContrastDlgCycle>(this); break;
    case kContrastSteps: dlg = std::make_unique<CContrastDlgStep>(this); break;
    default: dlg = std::make_unique<CContrastDlgWhole>(this); break;
  }
  dlg->SetFileRecords(items);
  // The choice covers all selected files, so -1 goes out in place of a row.
  if (dlg->DoModal() == platform::kIdOk)
    Notify(contrastview::kNotifyOptionChanged, -1);
}

void CContrastCheckBoxListCtrl::OnRButtonDown(unsigned flags, platform::Point p)
{
  // The base handles the click first, so the selection read below already includes any change it
  // makes.
  CListCheckBox::OnRButtonDown(flags, p);
  const std::vector<int> rows = SelectedRows();
  if (rows.empty())
    return;
  const bool english = MultiLang::MultiLangMng::Instance().GetCurLangType() == MultiLang::kLangEn;
  platform::PopupMenu& menu = english ? m_menuEn : m_menuCh;
  menu.EnableItem(contrastview::kCmdRowOptions, m_files->AllLoaded(rows));
  menu.Track(this, ClientToScreen(p));
}

void CContrastCheckBoxListCtrl::OnKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
  if (key == platform::kVkDelete) {
    OnDelete();
    return;
  }
  CListCheckBox::OnKeyDown(key, repeat, flags);
}

bool CContrastCheckBoxListCtrl::OnCommand(unsigned id)
{
  switch (id) {
    case contrastview::kCmdLoadRows: OnLoad(); return true;
    case contrastview::kCmdDeleteRows: OnDelete(); return true;
    case contrastview::kCmdRowOptions: OnOptions(); return true;
    default: return false;
  }
}

void CContrastCheckBoxListCtrl::OnLoad()
{
  // Qt stacks override cursors, so this call needs the matching restore after the loop.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int row : SelectedRows())
    m_files->LoadItem(row);
  QApplication::restoreOverrideCursor();
}

void CContrastCheckBoxListCtrl::OnDelete()
{
  const std::vector<int> rows = SelectedRows();
  // From the last row up: deleting row 1 before row 3 would move the latter to 2, and the saved
  // position would then name another file. This relies on the rows being in rising order.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    m_files->DeleteRow(*row);
}
