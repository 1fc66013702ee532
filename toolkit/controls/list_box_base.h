// The toolkit's own list box: a custom-drawn, double-buffered window of text items of fixed
// height with a single selection, its own vertical scroll bar, keyboard and wheel scrolling, and
// a notification to the parent window (ListNotify) for every user action. The check lists derive
// from it.
// User-interface thread only. The list owns its item records; an item's data belongs to the
// owner unless the item was added with ownsData set, in which case the list hands it to
// FreeItemData when the item goes away (deleted, all deleted, or the list destroyed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/scroll_bar.h"
#include "toolkit/status_manage.h"
#include "toolkit/wnd/zeq_wnd.h"

namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST {

// Notification codes of the list box family (ListNotify::hdr.code).
enum ListNotifyCode : int {
  kLbnSelChanged = 1,
  kLbnItemDeleting = 10,
  kLbnItemDeleted = 11,
  kLbnAllDeleted = 12,
  kLbnRButtonDown = 13,
  kLbnRButtonDblClk = 14,
  kLbnLButtonDown = 15,
  kLbnLButtonDblClk = 16,
  kLbnCheckChanged = 100,  // the check lists
  kLbnCheckedAll = 101,
  kLbnUncheckedAll = 102,
};

// The record the list hands to its parent's OnNotify (the header comes first).
struct ListNotify {
  platform::NotifyHeader hdr;
  int otherItem = -1;
  int item = -1;
  int reserved1 = 0;
  int reserved2 = 0;
};

struct ListBoxItem {
  int index = 0;  // kept equal to the item's place in the list
  std::wstring text;
  platform::Rect rect;  // set when the item is drawn
  int selected = 0;
  std::uintptr_t data = 0;
  int ownsData = 0;
};

class CListBoxBase : public CZeqWnd {
public:
  static constexpr int kItemHeight = 20;
  static constexpr int kFrameWidth = 1;
  static constexpr int kScrollWidth = 14;
  static constexpr unsigned kScrollBarId = 10001;
  static constexpr COLORREF kSelectedBack = 0xC56A31;
  static constexpr COLORREF kNormalText = 0;
  static constexpr COLORREF kSelectedText = 0xFFFFFF;
  static constexpr COLORREF kFrameColor = 0xEED2C1;

  explicit CListBoxBase(QWidget* parent = nullptr);
  ~CListBoxBase() override;

  // Appends an item (a null text counts as empty).
  virtual void AddItem(const wchar_t* text, std::uintptr_t data, int ownsData);
  // Nothing for an index outside the list.
  virtual void DeleteItem(int index);
  virtual void DeleteAllItems();

  // Index below 0 or beyond the list changes nothing; otherwise selects that item alone and
  // sends code 1.
  void SelectItem(int index);
  // The selected item; with several selected, the last one clicked if it still is, else the
  // first; -1 for none.
  int GetSelected() const;
  // Lets several items be selected: a click with Ctrl adds or removes its item, a click with
  // Shift selects the run from the item clicked last. Call while the list is empty.
  void SetMultipleSelection();
  // The selected items in rising order.
  std::vector<int> GetSelectedItems() const;
  int HitTest(int x, int y) const;
  void SetItemText(int index, const wchar_t* text);
  int FindItem(const wchar_t* text, bool ignoreCase) const;
  void InvalidateList();
  // Shows or hides the scroll bar for the item count; 1 when shown.
  int UpdateScroll();

  int GetCount() const { return static_cast<int>(m_items.size()); }
  const ListBoxItem* GetItem(int index) const;
  std::wstring GetItemText(int index) const;
  std::uintptr_t GetItemData(int index) const;
  int GetFirstVisible() const { return m_firstVisible; }
  // Items that fit in the list's height.
  int GetPage() const { return m_listRect.Height() / kItemHeight; }
  // Where item index stands (or would stand) relative to the first visible item.
  platform::Rect ItemRect(int index) const;
  platform::ScrollBar* GetScrollBar() const { return m_scrollBar; }
  void SetListFont(const platform::Font& font)
  {
    m_font = font;
    m_hasFont = true;
  }

protected:
  virtual void DrawItem(platform::DrawContext& dc, ListBoxItem* item);
  virtual void NotifyItemDeleting(int index);
  virtual void NotifyItemDeleted(int index);
  virtual void FreeItemData(std::uintptr_t data);

  void DrawBackground(platform::DrawContext& dc) override;
  void OnSize(int cx, int cy) override;
  void OnLButtonDown(unsigned flags, platform::Point p) override;
  void OnRButtonDown(unsigned flags, platform::Point p) override;
  void OnLButtonDblClk(unsigned flags, platform::Point p) override;
  void OnRButtonDblClk(unsigned flags, platform::Point p) override;
  void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
  void OnVScroll(unsigned code, int pos, platform::ScrollBar* bar) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point p) override;

  // Sends a notification record with the code and items to the parent.
  void Notify(int code, int item, int otherItem = -1);
  // Selects the font (when one is set) and a transparent background.
  void PrepareItemDC(platform::DrawContext& dc) const;
  // Removes item index without freeing its data, renumbers the rest; the caller notifies.
  std::unique_ptr<ListBoxItem> TakeItem(int index);
  void RefreshSelectedFlags();
  // A click on item hit (-1: outside the items) of a list with several selectable items.
  void ClickMultiple(unsigned flags, int hit);
  void SetFirstVisible(int first);
  // Hands every owned data value to FreeItemData once (the list going away). A derived list
  // whose FreeItemData does work calls it from its own destructor.
  void ReleaseOwnedData();

  std::vector<std::unique_ptr<ListBoxItem>> m_items;
  platform::Rect m_listRect;
  platform::Font m_font;
  bool m_hasFont = false;
  int m_firstVisible = 0;
  platform::ScrollBar* m_scrollBar = nullptr;  // a Qt child of the list
  // One entry per item; a CStatusManageSingle unless several items may be selected.
  std::unique_ptr<NS_ZEQ::CStatusManage> m_selection =
      std::make_unique<NS_ZEQ::CStatusManageSingle>();
  bool m_multiple = false;
  int m_anchor = -1;  // the item clicked last, where a Shift click's run starts
};

}  // namespace NS_ZEQ_WND::NS_ZEQ_WND_LIST
