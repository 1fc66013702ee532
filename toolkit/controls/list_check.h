// The two check lists on the list box base:
//  - CListCheckBox: items with a check box each, which can be disabled;
//  - CListCheckRadioCtrl: a list of groups, each group row with a check box (several groups may
//    be checked) or a radio button (one group), and, when the group has items, an arrow that
//    opens or closes it to list its items, each with its own check box.
// Check, enabled and group states are state lists (toolkit/status_manage.h), one entry per row.
// Both send ListNotify records: codes 100 (a row's check changed, item = the row), 101 (all
// checked) and 102 (all unchecked) besides those of the base.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls/list_box_base.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {

// Bit of the options: a click anywhere on a row acts on its box.
inline constexpr unsigned kClickAnywhere = 0x100;
// Bit of the options: the rows' texts are drawn as they stand, an '&' in them no mnemonic mark
// (a list of file names).
inline constexpr unsigned kTextAsWritten = 0x200;
inline constexpr COLORREF kDisabledText = 0xA1A1A1;
inline constexpr COLORREF kCheckGreen = 0x00B000;

class CListCheckBox : public CListBoxBase {
public:
  static constexpr int kBoxSize = 14;
  static constexpr COLORREF kDisabledBoxFill = 0xEBEBEB;

  explicit CListCheckBox(QWidget* parent = nullptr);

  void AddItem(const wchar_t* text, std::uintptr_t data, int ownsData) override;
  void DeleteItem(int index) override;
  void DeleteAllItems() override;
  virtual void CheckAll(bool check);
  virtual platform::Rect GetCheckBoxRect(int index) const;
  virtual platform::Rect GetTextRect(int index) const;

  void SetCheckAndNotify(int index, bool check);
  bool GetCheck(int index) const { return m_checks.IsSet(index); }
  void DisableItem(int index);
  bool IsItemEnabled(int index) const { return m_enabled.IsSet(index); }
  void SetOptions(unsigned options) { m_options = options; }

protected:
  void DrawItem(platform::DrawContext& dc, ListBoxItem* item) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;

  NS_ZEQ::CStatusManageMul m_checks;
  NS_ZEQ::CStatusManageMul m_enabled;
  unsigned m_options = 0;
};

// A group of the grouped list, filled by the owning view before it is added. The list owns it
// once added (and keeps it, with its item states, while the group is closed).
struct CheckRadioGroup {
  int hasItems = 0;  // true when the item states are not empty
  int open = 0;      // true while the group's items are listed under it
  int reserved = 0;
  int value = 0;  // the owner's
  std::unique_ptr<NS_ZEQ::CStatusManageMul> itemStates;
  std::unique_ptr<NS_ZEQ::CStatusManageMul> itemEnabled;
  std::vector<std::wstring> itemTexts;
  std::vector<std::uintptr_t> itemData;

  // A group with empty item and enabled state lists.
  static std::unique_ptr<CheckRadioGroup> MakeEmpty();
};

class CListCheckRadioCtrl : public CListBoxBase {
public:
  static constexpr int kGlyphSize = 14;
  static constexpr COLORREF kDisabledBoxFill = 0xDEDEDE;
  enum GroupMode : int { kGroupCheck = 0, kGroupRadio = 1 };

  CListCheckRadioCtrl() = default;
  ~CListCheckRadioCtrl() override;

  // Makes the list a visible child of parent with check boxes (mode 0) or radio buttons (mode
  // 1) on its group rows; any other mode returns 0 and creates nothing. Returns 1.
  int Create(const platform::Rect& rect, QWidget* parent, unsigned id, int groupMode);

  // Adds a group row (and, when the group is open, its item rows). Without a group an empty one
  // is made; a group without both state lists is refused.
  virtual void AddGroup(const wchar_t* text, int value, std::unique_ptr<CheckRadioGroup> group);
  void AddItem(const wchar_t* text, std::uintptr_t data, int ownsData) override;
  void DeleteItem(int index) override;
  // Every row goes with its enabled and group state: rows added afterwards start enabled and off.
  void DeleteAllItems() override;
  virtual platform::Rect GetCheckBoxRect(int row) const;
  virtual platform::Rect GetGlyphRect(int row) const;
  virtual platform::Rect GetTextRect(int row) const;

  bool GetRowCheck(int row) const;
  void SetRowCheck(int row, bool check);
  void CheckRowAndNotify(int row, bool check);
  bool IsRowEnabled(int row) const;
  void DisableRow(int row);
  bool IsGroupRow(int row) const;
  // The group record of a group row; null for an item row or outside the list.
  CheckRadioGroup* GetGroup(int row) const;
  // For an item row, the nearest group row above it; a group row is its own group row.
  int FindGroupOfRow(int row) const;
  // The row of the n-th group, -1 when there are fewer groups.
  int GetGroupRow(int n) const;
  // Clears rows and appends every group row whose group state is set; returns the count.
  int GetCheckedGroups(std::vector<int>& rows) const;
  void ExpandGroup(int row, bool open);
  void SetAllGroupsExpanded(bool open);

protected:
  virtual void DrawCheckBox(platform::DrawContext& dc, const platform::Rect& box, COLORREF color,
                            bool checked, bool enabled);
  virtual void DrawRadio(platform::DrawContext& dc, const platform::Rect& box, COLORREF color,
                         bool selected, bool enabled);
  virtual void DrawArrow(platform::DrawContext& dc, const platform::Rect& box, bool up,
                         COLORREF color);
  void DrawItem(platform::DrawContext& dc, ListBoxItem* item) override;
  void FreeItemData(std::uintptr_t data) override;
  void OnLButtonUp(unsigned flags, platform::Point p) override;

private:
  struct Row;
  struct Kept {
    std::wstring text;
    std::unique_ptr<CheckRadioGroup> group;
    bool enabled;
    bool checked;
  };
  Row* RowAt(int row) const;
  // Takes the rows from first to the end off the list, keeping their groups and states.
  std::vector<Kept> TakeGroupsFrom(int first);
  void AddKept(std::vector<Kept>& kept);

  int m_groupMode = kGroupCheck;
  int m_itemMode = 0;  // item rows carry check boxes
  std::unique_ptr<NS_ZEQ::CStatusManage> m_groupStates =
      std::make_unique<NS_ZEQ::CStatusManageMul>();
  NS_ZEQ::CStatusManageMul m_rowEnabled;
  unsigned m_options = 0;
};

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST
